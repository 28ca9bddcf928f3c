/*
 * Checks which edges of a model are outlined for a given eye, and how outlines are drawn with the
 * stencil. Use makes an object the model's current one and Look places the eye; both come before a
 * build, since the builders are given only a view. The built index lists are turned back into
 * positions and compared as multisets, so order and direction do not matter but duplicates do. The
 * last test skips the builders and feeds hand-made entries to the drawing function.
 */
#include "SceneFixture.h"

#include "engine/core/View_.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/Material_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Object_.h"
#include "engine/render/Outlines.h"
#include "engine/render/TLXMesh_.h"

#include <array>
#include <set>

namespace rendertest {
namespace {

using Point = std::array<float, 3>;
using Edge = std::pair<Point, Point>;  // the smaller end first

class OutlinesTest : public SceneFixture {
protected:
    void TearDown() override
    {
        // Object and view go before the base fixture's teardown, and are left alone once the
        // globals are gone.
        if (m_object && g_pAllGlobals)
            ReleaseObject(&m_object);
        if (m_view && g_pAllGlobals)
            ReleaseView(&m_view);
        SceneFixture::TearDown();
    }

    // Setting the current object is what lets the object's own materials reach the builders. A
    // failed ASSERT here leaves only this helper, not the test.
    void Use(Model_* model)
    {
        m_model = model;
        ASSERT_EQ(S_OK, CreateObject(model, &m_object, nullptr));
        model->m_currentObject = m_object;
        model->PrepareInstance(m_object);
    }

    // Tests call this once per case, so the earlier view is released before m_view is overwritten.
    void Look(D3DVECTOR eye, BYTE parallel = 0)
    {
        if (m_view)
            ReleaseView(&m_view);
        const D3DVECTOR at = {0, 0, 0}, up = {0, 1, 0};
        ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, parallel, 4, 4, 1, 100, &m_view));
    }

    // Vertices lie kVertexSize bytes apart and begin with the three floats of the position. A
    // failed lock yields (0, 0, 0).
    Point PositionOf(uint16_t index) const
    {
        TLXMesh_* mesh = static_cast<DeviceSpecificModelData_*>(m_model->m_primary)->m_meshes[0];
        BYTE* bytes = nullptr;
        Point p = {};
        if (SUCCEEDED(mesh->m_vertexBuffer->Lock(0, 0, &bytes, D3DLOCK_READONLY))) {
            std::memcpy(p.data(), bytes + size_t(index) * Model_::kVertexSize, sizeof p);
            mesh->m_vertexBuffer->Unlock();
        }
        return p;
    }

    // std::minmax returns references to the two temporaries, and the conversion to Edge copies
    // them before they die. Points compare by x, then y, then z, so both directions of an edge
    // give the same pair.
    Edge EdgeOf(uint16_t a, uint16_t b) const { return std::minmax(PositionOf(a), PositionOf(b)); }

    std::multiset<Edge> Edges(uint32_t part) const
    {
        std::multiset<Edge> edges;
        const ModelPart& p = m_model->m_parts[part];
        const auto* pairs = static_cast<const uint16_t*>(p.silhouetteEdges);
        for (int32_t i = 0; i < p.silhouetteEdgeCount; ++i)
            edges.insert(EdgeOf(pairs[2 * i], pairs[2 * i + 1]));
        return edges;
    }

    // The segments of every entry, as far as its count says.
    std::multiset<Edge> Segments(uint32_t part) const
    {
        std::multiset<Edge> edges;
        const ModelPart& p = m_model->m_parts[part];
        const auto* entries = static_cast<const uint16_t*>(p.outlineEntries);
        const auto* counts = static_cast<const uint8_t*>(p.outlineEdgeCounts);
        for (int32_t i = 0; i < p.outlineCount; ++i) {
            EXPECT_EQ(entries[4 * i], entries[4 * i + 3]) << "the first corner closes the entry";
            // An entry is four indices walked as a strip, and its count says how many steps to
            // take: {4, 6, 5, 4} with 2 gives the edges 4-6 and 6-5. More than 3 would run into
            // the next entry.
            for (int k = 0; k < counts[i]; ++k)
                edges.insert(EdgeOf(entries[4 * i + k], entries[4 * i + k + 1]));
        }
        return edges;
    }

    Model_* m_model = nullptr;
    Object_* m_object = nullptr;
    View_* m_view = nullptr;
};

Edge E(Point a, Point b)
{
    return std::minmax(a, b);
}

TEST_F(OutlinesTest, AClosedMeshIsOutlinedWhereFrontAndBackFacesMeet)
{
    Use(MakeModel(Cube(), {PartRecord(0, 12, Color(1, 1, 1))}));
    // Seen from above in perspective the top's edges; in parallel from a little aside a hexagon.
    const std::multiset<Edge> top = {E({-1, -1, 1}, {1, -1, 1}), E({1, -1, 1}, {1, 1, 1}), E({1, 1, 1}, {-1, 1, 1}),
                                     E({-1, 1, 1}, {-1, -1, 1})};
    // In parallel projection the sides +x, +y and +z all face an eye toward (1, 2, 10), so the
    // hexagon leaves out the corners (1, 1, 1) and (-1, -1, -1).
    const std::multiset<Edge> hexagon = {E({-1, -1, 1}, {-1, 1, 1}), E({-1, -1, 1}, {1, -1, 1}),
                                         E({1, -1, -1}, {1, -1, 1}), E({-1, 1, -1}, {-1, 1, 1}),
                                         E({1, -1, -1}, {1, 1, -1}), E({-1, 1, -1}, {1, 1, -1})};
    struct Case {
        D3DVECTOR eye;
        BYTE parallel;
        const std::multiset<Edge>* outline;
    };
    // From (0, 0, 10) in perspective the eye is behind the planes of the four upright sides, so
    // only the top faces it.
    for (const Case& c : {Case{{0, 0, 10}, 0, &top}, Case{{1, 2, 10}, 1, &hexagon}}) {
        SCOPED_TRACE(int(c.parallel));
        Look(c.eye, c.parallel);
        m_model->BuildSilhouetteEdges(m_view, true);
        EXPECT_EQ(*c.outline, Edges(0));
        m_model->FreeSilhouetteEdges();
        EXPECT_EQ(nullptr, m_model->m_parts[0].silhouetteEdges);
        EXPECT_EQ(0, m_model->m_parts[0].silhouetteEdgeCount);

        // Every face judges its own edges: each silhouette edge twice, from the front face and
        // from the back face.
        m_model->BuildSilhouetteSegments(m_view, true);
        std::multiset<Edge> twice = *c.outline;
        twice.insert(c.outline->begin(), c.outline->end());
        EXPECT_EQ(twice, Segments(0));
        m_model->FreeSilhouetteSegments();
        EXPECT_EQ(nullptr, m_model->m_parts[0].outlineEntries);
        EXPECT_EQ(nullptr, m_model->m_parts[0].outlineEdgeCounts);
        EXPECT_EQ(0, m_model->m_parts[0].outlineCount);
    }
    // Without silhouettes a closed mesh has no outline.
    m_model->BuildSilhouetteEdges(m_view, false);
    EXPECT_EQ(nullptr, m_model->m_parts[0].silhouetteEdges);
}

TEST_F(OutlinesTest, FlatPartsShowTheirBorderWhenSeenOrTwoSided)
{
    const std::multiset<Edge> border = {E({0, 0, 0}, {1, 0, 0}), E({1, 0, 0}, {1, 1, 0}), E({1, 1, 0}, {0, 1, 0}),
                                        E({0, 1, 0}, {0, 0, 0})};
    Material_* oneSided = Color(1, 1, 1);
    Material_* twoSided = Color(1, 1, 1, 1, true);
    Use(MakeModel(Square(0, 0, 1, 1), {PartRecord(0, 2, oneSided)}));
    struct Case {
        const char* name;
        D3DVECTOR eye;
        Material_* material;
        bool shown;
    };
    const Case cases[] = {{"in front", {0, 0, 10}, oneSided, true},
                          {"behind", {0, 0, -10}, oneSided, false},
                          {"behind, two-sided", {0, 0, -10}, twoSided, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Look(c.eye);
        // The pointer is swapped without touching a reference count, so oneSided is put back after
        // the loop.
        m_model->m_parts[0].material = c.material;
        m_model->BuildSilhouetteEdges(m_view, true);
        EXPECT_EQ(c.shown ? border : std::multiset<Edge>{}, Edges(0));
        m_model->BuildSilhouetteSegments(m_view, true);
        EXPECT_EQ(c.shown ? border : std::multiset<Edge>{}, Segments(0));
        m_model->FreeSilhouetteEdges();
        m_model->FreeSilhouetteSegments();
    }
    m_model->m_parts[0].material = oneSided;
    // The object's own material decides over the model's.
    ASSERT_NE(nullptr, m_object->m_partMaterials);
    // The eye is still behind the square, where the part's one-sided material shows nothing, so a
    // border can come only from this material. AddRef gives the slot its own reference.
    m_object->m_partMaterials[0] = twoSided;
    twoSided->AddRef();
    m_model->BuildSilhouetteEdges(m_view, true);
    EXPECT_EQ(border, Edges(0));
    m_model->FreeSilhouetteEdges();
}

TEST_F(OutlinesTest, AnEdgeBetweenTwoPartsIsAlwaysDrawn)
{
    // The square's two triangles as two parts, and a part without faces before them.
    Use(MakeModel(Square(0, 0, 1, 1), {PartRecord(0, 0, Color(1, 1, 1)), PartRecord(0, 1, Color(1, 1, 1)),
                                       PartRecord(1, 1, Color(1, 1, 1))}));
    Look({0, 0, 10});
    m_model->BuildSilhouetteEdges(m_view, true);
    EXPECT_EQ(nullptr, m_model->m_parts[0].silhouetteEdges);
    // Both triangles face the eye, so the diagonal is no silhouette; each part still lists it
    // because the face across it belongs to the other part.
    for (uint32_t k : {1u, 2u}) {
        EXPECT_EQ(3, m_model->m_parts[k].silhouetteEdgeCount) << k;
        EXPECT_EQ(1u, Edges(k).count(E({0, 0, 0}, {1, 1, 0}))) << k;
    }
    m_model->FreeSilhouetteEdges();
    // One entry per triangle: all three edges from the first corner.
    m_model->BuildSilhouetteSegments(m_view, true);
    for (uint32_t k : {1u, 2u}) {
        ASSERT_EQ(1, m_model->m_parts[k].outlineCount);
        EXPECT_EQ(3, static_cast<const uint8_t*>(m_model->m_parts[k].outlineEdgeCounts)[0]);
    }
    m_model->FreeSilhouetteSegments();
}

TEST_F(OutlinesTest, SegmentsMarkTheLineThenDrawTheFaceAmongTheMarks)
{
    MemoryDevice* device = Primary();
    Use(MakeModel(Square(0, 0, 1, 1), {PartRecord(0, 2, Color(1, 1, 1))}));
    TLXMesh_* mesh = static_cast<DeviceSpecificModelData_*>(m_model->m_primary)->m_meshes[0];
    const uint16_t entries[8] = {4, 6, 5, 4, 1, 2, 3, 1};
    const uint8_t counts[2] = {2, 3};
    // A copy takes the pointers to the local arrays, so the model's own part never holds memory it
    // does not own.
    ModelPart part = m_model->m_parts[0];
    part.outlineEntries = const_cast<uint16_t*>(entries);
    part.outlineEdgeCounts = const_cast<uint8_t*>(counts);
    part.outlineCount = 2;
    device->ClearRecords();
    DrawOutlineSegments(mesh, part);
    const std::vector<MemoryDraw>& draws = device->m_draws;
    ASSERT_EQ(6u, draws.size());
    struct Expected {
        D3DPRIMITIVETYPE type;
        UINT minIndex, vertexCount, start, count;
        DWORD func, ref;
    };
    // Each entry takes three draws: the strip writes 2 into the stencil, the face is drawn where
    // it finds 2, and the strip writes 0 again to clear its marks. Entry 0 uses vertices 4 to 6,
    // so minimum 4 and count 3; entry 1 starts at index 4, one entry further. A strip's count is
    // its lines, not its indices.
    const Expected expected[] = {{D3DPT_LINESTRIP, 4, 3, 0, 2, D3DCMP_ALWAYS, 2},
                                 {D3DPT_TRIANGLELIST, 4, 3, 0, 1, D3DCMP_EQUAL, 2},
                                 {D3DPT_LINESTRIP, 4, 3, 0, 2, D3DCMP_ALWAYS, 0},
                                 {D3DPT_LINESTRIP, 1, 3, 4, 3, D3DCMP_ALWAYS, 2},
                                 {D3DPT_TRIANGLELIST, 1, 3, 4, 1, D3DCMP_EQUAL, 2},
                                 {D3DPT_LINESTRIP, 1, 3, 4, 3, D3DCMP_ALWAYS, 0}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].type, draws[i].type);
        EXPECT_EQ(expected[i].minIndex, draws[i].minIndex);
        EXPECT_EQ(expected[i].vertexCount, draws[i].vertexCount);
        EXPECT_EQ(expected[i].start, draws[i].startIndex);
        EXPECT_EQ(expected[i].count, draws[i].primitiveCount);
        EXPECT_EQ(1u, draws[i].stencil);
        EXPECT_EQ(expected[i].func, draws[i].stencilFunc);
        EXPECT_EQ(expected[i].ref, draws[i].stencilRef);
    }
    // With REPLACE on depth failure the line is also marked where something nearer hides it. Only
    // the stencil test is switched off afterwards.
    EXPECT_EQ(D3DSTENCILOP_REPLACE, device->RenderState(D3DRS_STENCILZFAIL));
    EXPECT_EQ(0u, device->RenderState(D3DRS_STENCILENABLE));
}

}  // namespace
}  // namespace rendertest
