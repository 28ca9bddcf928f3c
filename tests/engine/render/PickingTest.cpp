// Picking: the ray through a screen point against the objects' parts and faces.
#include "PassFixture.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/PickObject.h"

namespace rendertest {
namespace {

// The 64 x 64 window shows 4 x 4 units at z = 0: 16 pixels a unit, the origin at (32, 32).
POINT At(float x, float y)
{
    return POINT{LONG(32 + x * 16), LONG(32 - y * 16)};
}

struct Pick {
    HRESULT result = E_FAIL;
    uint8_t hit = 0;
    int32_t object = -1, part = -1, face = -1, partWord = -1;
    float barycentric[2] = {-1, -1};
    float texCoord[2] = {-1, -1};
    Material_* material = nullptr;
    D3DXVECTOR3 point = {0, 0, 0};
    float Distance() const { return 10.0f - point.z; }
};

class PickingTest : public PassFixture {
protected:
    Pick Run(std::vector<Object_*> objects, POINT at, bool opaqueOnly = false)
    {
        Pick pick;
        pick.result = PickObject(&m_params, uint32_t(objects.size()), objects.data(), &at, opaqueOnly, &pick.hit,
                                 &pick.object, &pick.part, &pick.face, pick.barycentric, pick.texCoord, &pick.material,
                                 &pick.partWord, &pick.point);
        if (pick.material) {
            m_materials.push_back(pick.material);  // released at the end of the test
        }
        return pick;
    }

    // A square of the given material in the plane z, facing the eye.
    Model_* Pane(float z, Material_* material)
    {
        return MakeModel(Square(-0.5f, -0.5f, 0.5f, 0.5f, z), {PartRecord(0, 2, material)});
    }
};

TEST_F(PickingTest, TheNearestPartAndFaceUnderThePoint)
{
    // Part 0 lies left, part 1 in the middle; the pane in front of the middle.
    Material_* left = Color(1, 0, 0);
    Material_* middle = Color(0, 1, 0);
    Model_* wall = MakeModel(Join(Square(-2, -0.5f, -1, 0.5f), UnitSquare()), {PartRecord(0, 2, left), PartRecord(2, 2, middle)});
    Material_* glass = Color(0, 0, 1);
    Object_* back = Place(wall, 0);
    Object_* front = Place(Pane(1, glass), 0);

    Pick pick = Run({back, front}, At(0, 0));
    ASSERT_EQ(S_OK, pick.result);
    EXPECT_EQ(1, pick.hit);
    EXPECT_EQ(1, pick.object);
    EXPECT_EQ(0, pick.part);
    EXPECT_EQ(glass, pick.material);
    EXPECT_NEAR(1.0f, pick.point.z, 1e-4f);
    EXPECT_EQ(0, pick.partWord);

    pick = Run({back}, At(0.25f, 0.25f));
    EXPECT_EQ(1, pick.hit);
    EXPECT_EQ(0, pick.object);
    EXPECT_EQ(1, pick.part);
    EXPECT_EQ(middle, pick.material);
    EXPECT_NEAR(10.0f, pick.Distance(), 1e-3f);
    EXPECT_NEAR(0.25f, pick.point.x, 1e-4f);
    EXPECT_NEAR(0.25f, pick.point.y, 1e-4f);
    // Faces of part 1 are the mesh's third and fourth; the square's texture runs from (0, 1) at
    // its bottom left to (1, 0) at its top right.
    EXPECT_TRUE(pick.face == 2 || pick.face == 3) << pick.face;
    EXPECT_NEAR(0.75f, pick.texCoord[0], 1e-4f);
    EXPECT_NEAR(0.25f, pick.texCoord[1], 1e-4f);

    pick = Run({back}, At(-1.5f, 0));
    EXPECT_EQ(0, pick.part);
    EXPECT_EQ(left, pick.material);

    // Empty space, and no objects at all.
    for (const std::vector<Object_*>& objects : {std::vector<Object_*>{back, front}, std::vector<Object_*>{}}) {
        pick = Run(objects, At(1.5f, 1.5f));
        ASSERT_EQ(S_OK, pick.result);
        EXPECT_EQ(0, pick.hit);
        EXPECT_EQ(0, pick.object);
        EXPECT_EQ(0, pick.part);
        EXPECT_EQ(0, pick.face);
        EXPECT_EQ(nullptr, pick.material);
        EXPECT_EQ(0.0f, pick.texCoord[0]);
    }
}

TEST_F(PickingTest, EqualDistancesKeepTheFirstAndReplacedMaterialsAreReleased)
{
    Material_* first = Color(1, 0, 0);
    Material_* second = Color(0, 1, 0);
    Object_* a = Place(Pane(0, first), 0);
    Object_* b = Place(Pane(0, second), 0);
    Object_* farther = Place(Pane(-1, Color(0, 0, 1)), 0);
    const Pick pick = Run({farther, a, b}, At(0, 0));
    EXPECT_EQ(1, pick.object);
    EXPECT_EQ(first, pick.material);
    EXPECT_EQ(3, first->m_refCount) << "the test's, the model's and the caller's";
    EXPECT_EQ(2, farther->m_model->m_parts[0].material->m_refCount) << "the replaced hit's was given back";

    // The farthest hit counts back faces too: the farthest pane turned away from the eye.
    uint8_t hit = 0;
    int32_t object = -1;
    const D3DXVECTOR3 centre(0, 0, 0);
    std::vector<Object_*> objects = {a, farther, b};
    D3DXMATRIX turn, down;
    D3DXMatrixRotationY(&turn, D3DX_PI);
    D3DXMatrixTranslation(&down, 0, 0, -2);
    turn *= down;
    ObjectSetTransform(farther, &turn);
    ASSERT_EQ(S_OK, PickObjectCore(true, m_view, false, nullptr, nullptr, 3, objects.data(), &centre, false, &hit,
                                   &object, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, hit);
    EXPECT_EQ(1, object);
}

TEST_F(PickingTest, WhatCannotBeHit)
{
    Material_* opaque = Color(1, 1, 1);
    Material_* halfClear = Color(0, 0, 1, 0.5f);
    Object_* wall = Place(Pane(0, opaque), 0);
    Object_* window = Place(Pane(1, halfClear), 0);
    EXPECT_EQ(1, Run({wall, window}, At(0, 0)).object);
    EXPECT_EQ(0, Run({wall, window}, At(0, 0), true).object) << "opaque only: through the window pane";

    // Seen from behind, a one-sided pane is not there; a two-sided one is.
    Model_* turnedModel = Pane(0, opaque);
    Object_* turned = Place(turnedModel, 0);
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, D3DX_PI);
    ObjectSetTransform(turned, &turn);
    EXPECT_EQ(0, Run({turned}, At(0, 0)).hit);
    turnedModel->m_parts[0].material = Color(1, 1, 1, 1, true);
    EXPECT_EQ(1, Run({turned}, At(0, 0)).hit);
    turnedModel->m_parts[0].material = opaque;

    window->m_model->m_notPickable = 1;
    EXPECT_EQ(0, Run({window}, At(0, 0)).hit);
    window->m_model->m_notPickable = 0;

    // Clip plane between the eye (z = 10) and the window (z = 1) and the wall (z = 0).
    const float keepBelow[4] = {0, 0, -1, 0.5f};  // the eye on its negative side: hits beyond it
    const float keepAbove[4] = {0, 0, 1, -0.5f};  // the eye on its positive side: hits before it
    m_params.clipPlane0 = keepBelow;
    Pick pick = Run({wall, window}, At(0, 0));
    EXPECT_EQ(1, pick.hit);
    EXPECT_EQ(0, pick.object);
    m_params.clipPlane0 = keepAbove;
    pick = Run({wall, window}, At(0, 0));
    EXPECT_EQ(1, pick.object);
    EXPECT_EQ(0, Run({wall}, At(0, 0)).hit);
    const float behindTheEye[4] = {0, 0, 1, -20};  // the eye behind a plane that lies behind it
    m_params.clipPlane0 = behindTheEye;
    EXPECT_EQ(0, Run({wall, window}, At(0, 0)).hit);
    m_params.clipPlane0 = nullptr;
}

TEST_F(PickingTest, Arguments)
{
    Pick pick = Run({}, At(0, 0));
    EXPECT_EQ(S_OK, pick.result);
    POINT at = At(0, 0);
    uint8_t hit = 0;
    EXPECT_EQ(E_INVALIDARG, PickObject(&m_params, 0, nullptr, nullptr, false, &hit, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, PickObject(&m_params, 0, nullptr, &at, false, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, PickObject(nullptr, 0, nullptr, &at, false, &hit, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr));
    BackBuffer_ empty(nullptr);
    m_params.backBuffer = &empty;
    int32_t object = 7;
    EXPECT_EQ(E_FAIL, PickObject(&m_params, 0, nullptr, &at, false, &hit, &object, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(7, object);
}

}  // namespace
}  // namespace rendertest
