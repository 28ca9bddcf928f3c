/*
 * Checks a mesh that gains and loses detail one vertex split at a time, first on its own and then
 * as what a model part draws. The tests share a small fan: its base has 5 vertices and 4 faces,
 * and its two splits lead to 6 and 6, then 7 and 7. SetLevel moves along that chain, and the face
 * lists must stay consistent on the way. The second split names a face that the first one makes,
 * so their order matters.
 */
#include "SceneFixture.h"

#include "engine/render/DeviceModelData.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Object_.h"
#include "engine/render/ProgressiveMesh.h"
#include "engine/render/TLXMesh_.h"

#include <map>
#include <utility>

namespace rendertest {
namespace {

// A square of four triangles around its centre (position 0), corners 1 to 4 counter-clockwise
// from (1, -1), one wedge per position. The first split moves the centre's +x and +y faces to a
// new vertex with two new faces; the second splits the border corner (1, -1) with one new face.
struct FanMesh {
    std::vector<ProgressiveMeshWedge> wedges;
    std::vector<ProgressiveMeshFace> faces;
    std::vector<float> positions = {0, 0, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0, -1, -1, 0};
    std::vector<VertexSplitRecord> splits;
    uint32_t capacity = 7;

    FanMesh()
    {
        for (int32_t p = 0; p < 5; ++p)
            wedges.push_back({p, {0, 0, 1}, {positions[size_t(p) * 3] * 0.5f + 0.5f, 0.5f}});
        // neighbour[k] is the face across the edge from corner k to the next, or -1 at the border:
        // face 0 meets face 3 at 0-1, the border at 1-2 and face 1 at 2-0.
        faces = {{{0, 1, 2}, {3, -1, 1}, 0}, {{0, 2, 3}, {0, -1, 2}, 0}, {{0, 3, 4}, {1, -1, 3}, 0},
                 {{0, 4, 1}, {2, -1, 0}, 0}};
        // The deltas are subtracted from the old vertex and added to the new one. Attribute 7 must
        // not show up: the flag makes the first new face take the split face's 0.
        VertexSplitRecord centre = {0, 2, VSPLIT_WEDGE_FLAG0 | VSPLIT_FIRST_ATTRIBUTE_FROM_FACE, {7, 0}, {0.25f, 0.25f, 0},
                                    {0, 0, 0, 0.1f, 0}};
        // Face 4 exists only after the centre split. Flags of 1 pick its corner 1, the border
        // position (1, -1).
        VertexSplitRecord corner = {4, -1, 1, {0, 0}, {0, 0.5f, 0}, {}};
        splits = {centre, corner};
    }
    ProgressiveMesh* Create() const { return ProgressiveMesh::Create(wedges, faces, positions, splits, capacity); }
};

const float* PositionOf(const ProgressiveMesh& pm, int32_t wedge)
{
    return &pm.Positions()[size_t(pm.Wedges()[size_t(wedge)].position) * 3];
}

// Every face turns counter-clockwise, every edge with a neighbour is that neighbour's edge the
// other way round, and every border edge belongs to no other face.
void ExpectConsistent(const ProgressiveMesh& pm)
{
    const auto& faces = pm.Faces();
    // Directed edges by position, not by wedge, so faces with different wedges at a shared corner
    // still meet. A second face with the same directed edge makes emplace fail.
    std::map<std::pair<int32_t, int32_t>, int32_t> edges;
    auto position = [&](int32_t f, int k) { return pm.Wedges()[size_t(faces[size_t(f)].wedge[k % 3])].position; };
    for (int32_t f = 0; f < int32_t(faces.size()); ++f) {
        const float* a = PositionOf(pm, faces[size_t(f)].wedge[0]);
        const float* b = PositionOf(pm, faces[size_t(f)].wedge[1]);
        const float* c = PositionOf(pm, faces[size_t(f)].wedge[2]);
        // Twice the signed area in the xy plane: face 0 of the base gives 1 * 1 - (-1) * 1 = 2.
        EXPECT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0.0f) << "face " << f;
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(edges.emplace(std::make_pair(position(f, k), position(f, k + 1)), f).second) << "face " << f;
    }
    for (int32_t f = 0; f < int32_t(faces.size()); ++f) {
        for (int k = 0; k < 3; ++k) {
            const auto reverse = edges.find({position(f, k + 1), position(f, k)});
            const int32_t expected = reverse == edges.end() ? -1 : reverse->second;
            EXPECT_EQ(expected, faces[size_t(f)].neighbour[k]) << "face " << f << " edge " << k;
        }
    }
}

class ProgressiveMeshTest : public SceneFixture {};

TEST_F(ProgressiveMeshTest, LevelsRefineAndCoarsenThroughTheSplits)
{
    ProgressiveMesh* pm = FanMesh().Create();
    ASSERT_NE(nullptr, pm);
    ASSERT_NE(nullptr, pm->GetMesh());  // the base is built at once
    uint32_t minV, maxV, minF, maxF;
    pm->GetCounts(&minV, &maxV, &minF, &maxF);
    EXPECT_EQ(5u, minV);
    EXPECT_EQ(7u, maxV);
    EXPECT_EQ(4u, minF);
    EXPECT_EQ(7u, maxF);
    EXPECT_EQ(7u, pm->GetCapacity());

    struct Step {
        uint32_t target;
        uint32_t positions;
        uint32_t faces;
    };
    // Targets are vertex counts, held within what the mesh has: 0 gives 5 and 100 gives 7. The
    // list also goes back down and then through both splits at once, so undoing a split is tested
    // too.
    const Step steps[] = {{0, 5, 4}, {5, 5, 4}, {6, 6, 6}, {7, 7, 7}, {100, 7, 7}, {6, 6, 6}, {0, 5, 4}, {7, 7, 7}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.target);
        pm->SetLevel(step.target);
        EXPECT_EQ(step.positions, pm->PositionCount());
        EXPECT_EQ(step.faces, pm->Faces().size());
        EXPECT_EQ(step.positions, pm->Wedges().size());
        ExpectConsistent(*pm);
        ASSERT_NE(nullptr, pm->GetMesh());
        EXPECT_EQ(step.faces, pm->GetMesh()->m_mesh->GetNumFaces());
        EXPECT_EQ(step.positions, pm->GetMesh()->m_mesh->GetNumVertices());
    }

    // The fully refined mesh: the centre moved to (-0.25, -0.25) and its twin to (0.25, 0.25) with
    // the wedge's texture delta split between them; the corner (1, -1) to (1, -1.5) and (1, -0.5).
    const std::vector<float> positions = {-0.25f, -0.25f, 0, 1, -1.5f, 0, 1, 1, 0, -1, 1, 0,
                                          -1,     -1,     0, 0.25f, 0.25f, 0, 1, -0.5f, 0};
    // Deltas of 0.25 and 0.5 are exact in binary, so the positions compare exactly even after
    // going down and up; 0.1 is not, hence EXPECT_FLOAT_EQ for the texture.
    EXPECT_EQ(positions, pm->Positions());
    EXPECT_FLOAT_EQ(0.4f, pm->Wedges()[0].uv[0]);
    EXPECT_FLOAT_EQ(0.6f, pm->Wedges()[5].uv[0]);
    EXPECT_FLOAT_EQ(1.0f, pm->Wedges()[6].uv[0]);  // no wedge flag: an unchanged copy
    // The first new face took the split face's attribute, the second the record's.
    EXPECT_EQ(0, pm->Faces()[4].attribute);
    pm->Release();
}

TEST_F(ProgressiveMeshTest, TheSameLevelRebuildsNothing)
{
    ProgressiveMesh* pm = FanMesh().Create();
    pm->SetLevel(6);
    TLXMesh_* built = pm->GetMesh();
    // The extra reference keeps the old mesh alive, so a new one cannot get the same address and
    // spoil the EXPECT_NE below.
    built->AddRef();
    pm->SetLevel(6);
    EXPECT_EQ(built, pm->GetMesh());
    pm->SetLevel(7);
    EXPECT_NE(built, pm->GetMesh());
    built->Release();
    pm->Release();
}

// Each case spoils the second split; the first is made, the second stops the refinement and the
// mesh built before stays.
TEST_F(ProgressiveMeshTest, SplitsThatCannotBeMadeStopTheRefinement)
{
    struct Case {
        const char* name;
        void (*spoil)(FanMesh&);
    };
    // After the first split there are six faces, so no face 9. Three of them meet at (1, -1), too
    // few for a walk of three from face 4; four meet at the centre, so a walk of four returns to
    // its start. Corner 0 of face 2 is the centre, which is not on the border. A capacity of 6 is
    // used up by the first split.
    const Case cases[] = {
        {"no such face", [](FanMesh& m) { m.splits[1].face = 9; }},
        {"corner 3", [](FanMesh& m) { m.splits[1].flags = 3; }},
        {"walk into the border", [](FanMesh& m) { m.splits[1].rotation = 3; }},
        {"walk all the way round",
         [](FanMesh& m) {
             m.splits[1] = m.splits[0];
             m.splits[1].face = 2;
             m.splits[1].rotation = 4;
         }},
        {"one face that does not end at the border",
         [](FanMesh& m) {
             m.splits[1].face = 2;
             m.splits[1].flags = 0;
         }},
        {"beyond the capacity", [](FanMesh& m) { m.capacity = 6; }},
        {"missing wedge data", [](FanMesh& m) { m.splits[1].flags |= VSPLIT_WEDGE_FLAG0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FanMesh mesh;
        c.spoil(mesh);
        ProgressiveMesh* pm = mesh.Create();
        ASSERT_NE(nullptr, pm);
        TLXMesh_* base = pm->GetMesh();
        pm->SetLevel(7);
        // One split is applied, yet the mesh is still the one from creation. The consistency check
        // shows that the failed split left nothing half done.
        EXPECT_EQ(1u, pm->AppliedSplits());
        EXPECT_EQ(base, pm->GetMesh());
        ExpectConsistent(*pm);
        pm->Release();
    }
    // A base that names what it does not have makes no mesh.
    FanMesh broken;
    // The base has faces 0 to 3 and positions 0 to 4, so this 4 and the 5 below are each one past
    // the end.
    broken.faces[2].neighbour[1] = 4;
    EXPECT_EQ(nullptr, broken.Create());
    broken = FanMesh();
    broken.wedges[4].position = 5;
    EXPECT_EQ(nullptr, broken.Create());
}

TEST_F(ProgressiveMeshTest, TheModelsDetailFactorPicksTheLevel)
{
    const FanMesh fan;
    MeshArrays arrays;
    for (size_t i = 0; i < fan.positions.size(); i += 3)
        arrays.vertices.insert(arrays.vertices.end(), {fan.positions[i], fan.positions[i + 1], fan.positions[i + 2], 0, 0});
    for (const ProgressiveMeshFace& face : fan.faces)
        arrays.indices.insert(arrays.indices.end(), {uint32_t(face.wedge[0]), uint32_t(face.wedge[1]), uint32_t(face.wedge[2])});
    Model_* model = MakeModel(arrays, {PartRecord(0, 4, Color(1, 1, 1))});
    ProgressiveMesh* pm = fan.Create();
    auto* data = static_cast<DeviceSpecificModelData_*>(model->m_primary);
    ASSERT_EQ(1u, data->m_meshCount);
    data->m_progressive = new ProgressiveMesh*[1]{pm};  // the device data's reference
    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &object, nullptr));

    // Factor and expected faces. The values fit a target of factor times the full 7 vertices: 0.86
    // gives 6.02, so 6 vertices with 6 faces; 0.5 gives 3.5, below the base's 5, so its 4 faces
    // are drawn.
    const std::pair<float, UINT> levels[] = {{0.0f, 4}, {0.86f, 6}, {1.0f, 7}, {0.5f, 4}};
    for (const auto& level : levels) {
        SCOPED_TRACE(level.first);
        ASSERT_EQ(S_OK, ModelSetLodFactor(model, level.first));
        Primary()->ClearRecords();
        ASSERT_EQ(S_OK, object->Draw(DrawPart(), nullptr, 0, nullptr, nullptr, nullptr));
        ASSERT_EQ(1u, Primary()->m_draws.size());
        EXPECT_EQ(level.second, Primary()->m_draws[0].primitiveCount);
        // Asked for after the draw, because a new level can replace the mesh.
        EXPECT_EQ(pm->GetMesh()->m_vertexBuffer, Primary()->m_draws[0].stream);
    }
    ModelStatistics stats = {};
    ASSERT_EQ(S_OK, ModelGetInfo(model, &stats, nullptr));
    EXPECT_EQ(1, stats.hasLevelOfDetail);
    EXPECT_EQ(5u, stats.minimumVertices);
    EXPECT_EQ(7u, stats.maximumVertices);
    EXPECT_EQ(4u, stats.minimumFaces);
    EXPECT_EQ(7u, stats.maximumFaces);
    ReleaseObject(&object);
}

TEST_F(ProgressiveMeshTest, APartWhoseLevelCouldNotBeBuiltDrawsNothing)
{
    const FanMesh fan;
    MeshArrays arrays;
    for (size_t i = 0; i < fan.positions.size(); i += 3)
        arrays.vertices.insert(arrays.vertices.end(), {fan.positions[i], fan.positions[i + 1], fan.positions[i + 2], 0, 0});
    for (const ProgressiveMeshFace& face : fan.faces)
        arrays.indices.insert(arrays.indices.end(), {uint32_t(face.wedge[0]), uint32_t(face.wedge[1]), uint32_t(face.wedge[2])});
    Model_* model = MakeModel(arrays, {PartRecord(0, 4, Color(1, 1, 1))});
    // A base without faces gives no mesh to draw.
    ProgressiveMesh* pm = ProgressiveMesh::Create(fan.wedges, {}, fan.positions, {}, fan.capacity);
    ASSERT_NE(nullptr, pm);
    ASSERT_EQ(nullptr, pm->GetMesh());
    auto* data = static_cast<DeviceSpecificModelData_*>(model->m_primary);
    data->m_progressive = new ProgressiveMesh*[1]{pm};
    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &object, nullptr));
    Primary()->ClearRecords();
    ASSERT_EQ(S_OK, object->Draw(DrawPart(), nullptr, 0, nullptr, nullptr, nullptr));
    EXPECT_TRUE(Primary()->m_draws.empty());

    // Without a progressive mesh the part draws its plain mesh.
    data->m_progressive[0] = nullptr;
    // Gives back the reference the slot held. The slot is emptied first, so the device data no
    // longer points to the released mesh.
    pm->Release();
    ASSERT_EQ(S_OK, object->Draw(DrawPart(), nullptr, 0, nullptr, nullptr, nullptr));
    ASSERT_EQ(1u, Primary()->m_draws.size());
    EXPECT_EQ(4u, Primary()->m_draws[0].primitiveCount);
    ReleaseObject(&object);
}

}  // namespace
}  // namespace rendertest
