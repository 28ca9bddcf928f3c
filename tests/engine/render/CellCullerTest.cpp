// The cell-and-portal culler: from the eye's cell through a doorway into the next cell.
#include "PassFixture.h"
#include "engine/render/CellCuller.h"
#include "engine/render/ObjectInterface.h"

#include <algorithm>

namespace rendertest {
namespace {

// Two cells share one doorway in the plane x = 5. Each test adjusts that doorway and then calls
// Visible, which culls from m_room and returns one flag per object.
class CellCullerTest : public PassFixture {
protected:
    void SetUp() override
    {
        PassFixture::SetUp();
        // The eye at the origin looks along +x; 20 x 20 units at distance 10.
        ViewParamsStruct_TYP params = m_view->m_params;
        params.eye = {0, 0, 0};
        params.lookAt = {10, 0, 0};
        params.up = {0, 0, 1};
        // Both rectangles get the same edges. They reach 10 to each side at distance 10, so at
        // distance x the view spans y from -x to x.
        params.windowLeft = params.secondLeft = -10;
        params.windowRight = params.secondRight = 10;
        params.windowTop = params.secondTop = 10;
        params.windowBottom = params.secondBottom = -10;
        m_view->SetParams(params);
        Model_* cube = MakeModel(Cube(), {PartRecord(0, 12)});
        D3DXMATRIX small;
        D3DXMatrixScaling(&small, 0.4f, 0.4f, 0.4f);
        auto place = [&](float x, float y, Cell& cell) {
            D3DXMATRIX at = small, move;
            D3DXMatrixTranslation(&move, x, y, 0);
            // Scale first, then move: with row vectors the reverse order would shrink the offset
            // too, turning x = 3 into 1.2.
            at *= move;
            Object_* object = nullptr;
            CreateObject(cube, &object, &at);
            m_placed.push_back(object);
            cell.members.push_back(object);
            return object;
        };
        m_here = place(3, 0, m_room);           // in the eye's cell
        m_aside = place(3, -30, m_room);        // in the eye's cell, outside the view
        // Seen from the eye, the opening of y -1 to 1 at x = 5 widens to -2 to 2 at x = 10. So y =
        // 0 lies within it and y = 6 does not.
        m_through = place(10, 0, m_next);       // seen through the doorway
        m_hidden = place(10, 6, m_next);        // in the view, but beside the doorway
        m_doorway.points = {{5, 1, -1}, {5, -1, -1}, {5, -1, 1}, {5, 1, 1}};  // facing the eye's cell
        // At the eye this plane evaluates to +5, its positive side. The points wind to match: the
        // cross product of their first two edges also runs along -x.
        m_doorway.plane = D3DXPLANE(-1, 0, 0, 5);
        m_set.portals = {&m_doorway};
        m_room.portalSets = {&m_set};
        m_next.portalSets = {&m_set};
    }

    std::vector<uint8_t> Visible()
    {
        std::vector<Object_*> objects = {m_here, m_aside, m_through, m_hidden};
        CullCells(&m_room, m_view, objects.data(), uint32_t(objects.size()));
        std::vector<uint8_t> visible;
        for (Object_* object : objects) {
            visible.push_back(object->m_selection[0]);
            EXPECT_EQ(0, object->m_selection[1]);
        }
        // The marks must be back at 0 after the walk, or the next case would start from stale
        // ones.
        EXPECT_EQ(0, m_room.visiting);
        EXPECT_EQ(0, m_next.visiting);
        return visible;
    }

    Cell m_room, m_next;
    PortalSet m_set;
    Portal m_doorway;
    Object_* m_here = nullptr;
    Object_* m_aside = nullptr;
    Object_* m_through = nullptr;
    Object_* m_hidden = nullptr;
};

TEST_F(CellCullerTest, ObjectsAreSeenThroughTheDoorwayOnly)
{
    const std::vector<uint8_t> throughDoorway = {1, 0, 1, 0};
    const std::vector<uint8_t> roomOnly = {1, 0, 0, 0};
    struct Case {
        const char* name;
        int32_t kind;
        bool roomIsFront;
        bool facingRoom;
        std::vector<uint8_t> expected;
    };
    // In these cases a one-way doorway blocks the view when m_room is its front cell and the eye
    // is on the plane's positive side; changing either one opens it.
    const Case cases[] = {
        {"open", PORTAL_OPEN, true, true, throughDoorway},
        {"open, seen from behind its plane", PORTAL_OPEN, true, false, throughDoorway},
        {"closed", PORTAL_CLOSED, true, true, roomOnly},
        {"one-way from its front cell", PORTAL_ONE_WAY, true, true, roomOnly},
        {"one-way from its back cell", PORTAL_ONE_WAY, false, true, throughDoorway},
        {"one-way from its front cell, eye behind it", PORTAL_ONE_WAY, true, false, throughDoorway},
    };
    for (const Case& c : cases) {
        m_doorway.kind = c.kind;
        m_set.front = c.roomIsFront ? &m_room : &m_next;
        m_set.back = c.roomIsFront ? &m_next : &m_room;
        m_doorway.plane = c.facingRoom ? D3DXPLANE(-1, 0, 0, 5) : D3DXPLANE(1, 0, 0, -5);
        // The winding has to turn with the plane, or the two would disagree about which way the
        // doorway faces.
        if (!c.facingRoom)
            std::reverse(m_doorway.points.begin(), m_doorway.points.end());
        EXPECT_EQ(c.expected, Visible()) << c.name;
        // The doorway is shared by all cases, so the order is put back before the next one.
        if (!c.facingRoom)
            std::reverse(m_doorway.points.begin(), m_doorway.points.end());
    }
}

TEST_F(CellCullerTest, ADoorwayOutsideTheViewShowsNothing)
{
    // The opening now spans y -41 to -39 at x = 5, where the view reaches only -5. The object in
    // the eye's own cell needs no doorway and stays visible.
    for (D3DXVECTOR3& p : m_doorway.points)
        p.y -= 40;
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0}), Visible());
}

}  // namespace
}  // namespace rendertest
