/*
 * Builds models from plain vertex, index and part arrays and checks the meshes, part records and
 * reference counts that come out. Small generators make a grid or a band, Build hands it to
 * BuildFromArrays, and the tests then read the model's fields and lock its mesh buffers. Geometry
 * is compared as sorted lists of triangle positions, because a build may cut parts into pieces,
 * reorder faces and store a vertex more than once. Mesh data is there to read only after a build
 * has succeeded. The last two tests use no fixture and call the geometry functions directly.
 */
#include "RenderFixture.h"

#include "engine/render/DeviceModelData.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/TLXMesh_.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace rendertest {
namespace {

// Both counts come from the array lengths, so vertices must grow by five floats at a time and
// indices by three.
struct Geometry {
    std::vector<float> vertices;  // x, y, z, u, v
    std::vector<uint32_t> indices;
    uint32_t VertexCount() const { return static_cast<uint32_t>(vertices.size() / 5); }
    uint32_t FaceCount() const { return static_cast<uint32_t>(indices.size() / 3); }
};

// n x n vertices on a unit-spaced grid, two triangles per cell.
Geometry Grid(uint32_t n)
{
    Geometry g;
    for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < n; ++x)
            g.vertices.insert(g.vertices.end(), {float(x), float(y), 0.0f, x / float(n), y / float(n)});
    }
    // Faces are laid down row by row, 2 * (n - 1) to a row, and the tests choose their part
    // boundaries by that order. Writing y + 1 < n rather than y < n - 1 keeps n = 0 from wrapping
    // round to a huge bound.
    for (uint32_t y = 0; y + 1 < n; ++y) {
        for (uint32_t x = 0; x + 1 < n; ++x) {
            // For n = 4, the cell at x = 1, y = 2 has v = 9 and gives the triangles 9, 10, 13 and
            // 10, 14, 13.
            const uint32_t v = y * n + x;
            g.indices.insert(g.indices.end(), {v, v + 1, v + n, v + 1, v + n + 1, v + n});
        }
    }
    return g;
}

// A zig-zag band of `vertices` vertices and `faces` faces: face i uses vertices i, i+1 and i+2,
// counted round the band.
Geometry Band(uint32_t vertices, uint32_t faces)
{
    Geometry g;
    // The integer divisions are intended: x = i / 2 and y = i % 2 together give each vertex its
    // own position, so a wrongly mapped index shows up when triangles are compared.
    for (uint32_t i = 0; i < vertices; ++i)
        g.vertices.insert(g.vertices.end(), {float(i / 2), float(i % 2), float(i / 50000), 0.0f, 0.0f});
    // The modulo lets there be as many faces as vertices or more. With 65280 vertices, face 65280
    // wraps to vertices 0, 1, 2 and repeats face 0.
    for (uint32_t i = 0; i < faces; ++i)
        g.indices.insert(g.indices.end(), {i % vertices, (i + 1) % vertices, (i + 2) % vertices});
    return g;
}

// Zeroing the record first leaves every setting that a test does not assign at zero or null. The
// material pointer is stored without adding a reference; the reference counts checked later depend
// on that.
ModelPart Part(int32_t firstFace, int32_t faceCount, Material_* material = nullptr)
{
    ModelPart part;
    std::memset(&part, 0, sizeof part);
    part.firstFace = firstFace;
    part.faceCount = faceCount;
    part.material = material;
    part.sourceId[1] = part.sourceId[2] = -1;
    return part;
}

using Triangle = std::array<float, 9>;

// Corners sorted, so that a triangle compares whatever corner it starts with.
Triangle Corners(const float* a, const float* b, const float* c)
{
    // Arrays compare lexicographically, so corners are ordered by x, then y, then z. This drops
    // the winding too: a triangle and its mirror-wound twin compare equal.
    std::array<std::array<float, 3>, 3> corners = {{{a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]}}};
    std::sort(corners.begin(), corners.end());
    Triangle t;
    for (int i = 0; i < 3; ++i)
        std::copy(corners[i].begin(), corners[i].end(), t.begin() + 3 * i);
    return t;
}

std::vector<Triangle> InputTriangles(const Geometry& g)
{
    // Duplicates stay in the list, so a triangle that is lost or stored twice makes the comparison
    // with ModelTriangles fail.
    std::vector<Triangle> out;
    for (size_t f = 0; f < g.indices.size(); f += 3)
        out.push_back(Corners(&g.vertices[g.indices[f] * 5], &g.vertices[g.indices[f + 1] * 5],
                              &g.vertices[g.indices[f + 2] * 5]));
    std::sort(out.begin(), out.end());
    return out;
}

// Every triangle the model's meshes hold; checks each mesh's indices against its vertex count.
std::vector<Triangle> ModelTriangles(Model_& model)
{
    // A model without primary data yields an empty list. The checks here are EXPECT because the
    // ASSERT macros return without a value and cannot be used in a function that returns one.
    std::vector<Triangle> out;
    auto* data = static_cast<DeviceSpecificModelData_*>(model.m_primary);
    for (uint32_t m = 0; data && m < data->m_meshCount; ++m) {
        ID3DXMesh* mesh = data->m_meshes[m]->m_mesh;
        BYTE* vb = nullptr;
        BYTE* ib = nullptr;
        EXPECT_EQ(D3D_OK, mesh->LockVertexBuffer(D3DLOCK_READONLY, &vb));
        EXPECT_EQ(D3D_OK, mesh->LockIndexBuffer(D3DLOCK_READONLY, &ib));
        const auto* index = reinterpret_cast<const uint16_t*>(ib);
        const DWORD vertices = mesh->GetNumVertices();
        for (DWORD i = 0; i < mesh->GetNumFaces() * 3; i += 3) {
            EXPECT_LT(std::max({index[i], index[i + 1], index[i + 2]}), vertices);
            // Model vertices are 40 bytes apart and begin with the position, unlike the five-float
            // input vertices, so only the first three floats can be compared between the two.
            auto at = [&](uint16_t k) { return reinterpret_cast<const float*>(vb + size_t(k) * 40); };
            out.push_back(Corners(at(index[i]), at(index[i + 1]), at(index[i + 2])));
        }
        mesh->UnlockIndexBuffer();
        mesh->UnlockVertexBuffer();
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Null after a refused build; the tests that dereference the result first assert that Build
// returned S_OK.
DeviceSpecificModelData_* Data(Model_& model)
{
    return static_cast<DeviceSpecificModelData_*>(model.m_primary);
}

class ModelBuildTest : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
    }

    // Covers the common case: no lights and both flags false. Passing null for normals makes the
    // build compute them.
    HRESULT Build(Model_& model, const Geometry& g, const std::vector<ModelPart>& parts, const float* normals = nullptr)
    {
        HRESULT result = S_OK;
        model.BuildFromArrays(false, g.vertices.data(), normals, g.VertexCount(), g.indices.data(), g.FaceCount(),
                              parts.data(), static_cast<uint32_t>(parts.size()), nullptr, &result, 0, nullptr, 0,
                              false);
        return result;
    }

    // Every piece within the 16-bit limits and every part inside its mesh.
    void ExpectPiecesWithinLimits(Model_& model)
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        DeviceSpecificModelData_* data = Data(model);
        ASSERT_NE(nullptr, data);
        for (uint32_t m = 0; m < data->m_meshCount; ++m) {
            EXPECT_LE(data->m_meshes[m]->m_mesh->GetNumVertices(), Model_::kPieceLimit);
            EXPECT_LE(data->m_meshes[m]->m_mesh->GetNumFaces(), Model_::kPieceLimit);
        }
        for (uint32_t p = 0; p < model.m_partCount; ++p) {
            const ModelPart& part = model.m_parts[p];
            // The cast turns a negative mesh index into a huge number, so this one comparison
            // catches both ends of the range. It must pass before the index is used below.
            ASSERT_LT(uint32_t(part.meshIndex), data->m_meshCount);
            // After a build, firstFace counts from the start of the part's own mesh and no longer
            // from the start of the input.
            EXPECT_LE(uint32_t(part.firstFace + part.faceCount),
                      data->m_meshes[part.meshIndex]->m_mesh->GetNumFaces());
        }
    }
};

TEST_F(ModelBuildTest, SplitsAtTheSixteenBitLimit)
{
    // The first two cases sit on either side of the face limit. In the third there is one vertex
    // too many, but 100 faces of a band touch only vertices 0 to 101, so unused vertices must not
    // cause a split.
    struct Case {
        uint32_t vertices, faces, meshes;
    } cases[] = {{65280, 65280, 1}, {65280, 65281, 2}, {65281, 100, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertices << " vertices, " << c.faces << " faces");
        const Geometry g = Band(c.vertices, c.faces);
        Model_ model;
        ASSERT_EQ(S_OK, Build(model, g, {Part(0, int32_t(c.faces))}));
        ASSERT_EQ(c.meshes, model.m_meshCount);
        ExpectPiecesWithinLimits(model);
        EXPECT_EQ(InputTriangles(g), ModelTriangles(model));
    }
}

TEST_F(ModelBuildTest, LargeGridKeepsEveryTriangleInValidPieces)
{
    const Geometry g = Grid(360);
    ASSERT_EQ(129600u, g.VertexCount());
    ASSERT_EQ(257762u, g.FaceCount());
    // Three parts, the middle one larger than a piece.
    const std::vector<ModelPart> parts = {Part(0, 1000), Part(1000, 200000), Part(201000, 56762)};
    Model_ model;
    ASSERT_EQ(S_OK, Build(model, g, parts));
    // Three pieces of 65280 faces hold 195840, fewer than the middle part's 200000, so that part
    // alone needs four.
    EXPECT_GE(model.m_meshCount, 4u);
    ExpectPiecesWithinLimits(model);
    EXPECT_EQ(InputTriangles(g), ModelTriangles(model));
    // The middle part was cut into consecutive parts; faces add up.
    uint64_t faces = 0;
    for (uint32_t p = 0; p < model.m_partCount; ++p)
        faces += model.m_parts[p].faceCount;
    EXPECT_EQ(g.FaceCount(), faces);
    EXPECT_GT(model.m_partCount, 3u);
}

TEST_F(ModelBuildTest, VertexSharedByTwoPartsIsStoredForEach)
{
    // 200 x 200 grid, cut between its two halves: the middle row belongs to both parts.
    const Geometry g = Grid(200);
    // This is 19701 faces, or 49.5 rows of 398, so the cut falls inside cell row 49, after the
    // first triangle of its cell 99. Both parts then use vertices 100 to 199 of grid row 49 and 0
    // to 99 of grid row 50, which makes the 200 extra vertices expected below.
    const int32_t half = 99 * 199 * 2 / 2;
    Model_ model;
    ASSERT_EQ(S_OK, Build(model, g, {Part(0, half), Part(half, int32_t(g.FaceCount()) - half)}));
    uint32_t stored = 0;
    for (uint32_t m = 0; m < Data(model)->m_meshCount; ++m)
        stored += Data(model)->m_meshes[m]->m_mesh->GetNumVertices();
    EXPECT_EQ(g.VertexCount() + 200, stored);
    EXPECT_EQ(InputTriangles(g), ModelTriangles(model));
}

TEST_F(ModelBuildTest, PartsBecomeAttributeRangesOfOneMesh)
{
    const Geometry g = Grid(4);  // 18 faces
    Material_* red = nullptr;
    ASSERT_EQ(S_OK, CreateMaterialFromColor(1, 0, 0, 1, &red));
    Model_ model;
    ASSERT_EQ(S_OK, Build(model, g, {Part(0, 6, red), Part(6, 12, red)}));
    EXPECT_EQ(3, red->m_refCount);  // ours and one per part
    ASSERT_EQ(1u, model.m_meshCount);
    TLXMesh_* mesh = Data(model)->m_meshes[0];
    EXPECT_EQ(0u, mesh->m_attributeBase);
    ASSERT_EQ(2u, mesh->m_attributeCount);
    EXPECT_EQ(0u, mesh->m_attributes[0].AttribId);
    EXPECT_EQ(6u, mesh->m_attributes[0].FaceCount);
    EXPECT_EQ(1u, mesh->m_attributes[1].AttribId);
    EXPECT_EQ(12u, mesh->m_attributes[1].FaceCount);
    EXPECT_EQ(40u, model.m_vertexSize);
    EXPECT_EQ(0x212u, model.m_fvf);
    // The model box and the part boxes.
    EXPECT_FLOAT_EQ(0.0f, model.m_ownBox[0]);
    // Boxes hold the minimum x, y, z followed by the maximum, so index 4 is the largest y and
    // index 1 the smallest.
    EXPECT_FLOAT_EQ(3.0f, model.m_ownBox[4]);
    EXPECT_FLOAT_EQ(1.0f, model.m_parts[0].ownBox[4]);  // first row of cells
    EXPECT_FLOAT_EQ(1.0f, model.m_parts[1].ownBox[1]);
    ReleaseMaterial(&red);
}

TEST_F(ModelBuildTest, PartRecordsFollowTheAttributeSort)
{
    const Geometry g = Grid(4);  // rows of 6 faces at y 0..1, 1..2, 2..3
    Model_ model;
    // The parts are given in the opposite order to their faces. The build moves part 0's faces 12
    // to 17 to the front, so part 1 starts at 6, yet part 0's box must still be that of the last
    // grid row, y 2 to 3.
    ASSERT_EQ(S_OK, Build(model, g, {Part(12, 6), Part(0, 12)}));
    EXPECT_EQ(0, model.m_parts[0].firstFace);
    EXPECT_EQ(6, model.m_parts[1].firstFace);
    // The boxes come from the faces that belong to each part.
    EXPECT_FLOAT_EQ(2.0f, model.m_parts[0].ownBox[1]);
    EXPECT_FLOAT_EQ(3.0f, model.m_parts[0].ownBox[4]);
    EXPECT_FLOAT_EQ(0.0f, model.m_parts[1].ownBox[1]);
    EXPECT_FLOAT_EQ(2.0f, model.m_parts[1].ownBox[4]);
}

TEST_F(ModelBuildTest, NormalsAreTakenOrComputed)
{
    const Geometry g = Grid(3);
    std::vector<float> normals(g.VertexCount() * 3);
    for (size_t i = 0; i < normals.size(); i += 3)
        normals[i] = 1.0f;  // deliberately along x
    // The supplied normals point along x, which no computed normal of this flat grid could do, so
    // the two cases cannot be mistaken for each other.
    for (const float* given : {static_cast<const float*>(normals.data()), static_cast<const float*>(nullptr)}) {
        Model_ model;
        ASSERT_EQ(S_OK, Build(model, g, {Part(0, int32_t(g.FaceCount()))}, given));
        ID3DXMesh* mesh = Data(model)->m_meshes[0]->m_mesh;
        BYTE* vb = nullptr;
        ASSERT_EQ(D3D_OK, mesh->LockVertexBuffer(D3DLOCK_READONLY, &vb));
        // The normal follows the three position floats.
        const float* normal = reinterpret_cast<const float*>(vb) + 3;
        if (given)
            EXPECT_FLOAT_EQ(1.0f, normal[0]);
        else
            EXPECT_FLOAT_EQ(1.0f, std::fabs(normal[2]));  // the grid's plane normal
        mesh->UnlockVertexBuffer();
    }
}

TEST_F(ModelBuildTest, DataThatDoesNotFitIsRefused)
{
    Material_* material = nullptr;
    ASSERT_EQ(S_OK, CreateMaterialFromColor(1, 1, 1, 1, &material));
    Geometry badIndex = Grid(3);
    // Grid(3) has vertices 0 to 8, so 9 is the first index out of range.
    badIndex.indices[4] = badIndex.VertexCount();
    const Geometry g = Grid(3);  // 8 faces
    // Each case breaks one thing only. The second part, for example, would end at face 4 + 5 = 9
    // of 8.
    struct Case {
        const char* what;
        const Geometry* geometry;
        ModelPart part;
    } cases[] = {
        {"index beyond the vertices", &badIndex, Part(0, 8, material)},
        {"part beyond the faces", &g, Part(4, 5, material)},
        {"negative first face", &g, Part(-1, 2, material)},
        {"negative face count", &g, Part(0, -3, material)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model_ model;
        EXPECT_EQ(E_FAIL, Build(model, *c.geometry, {c.part}));
        EXPECT_EQ(0u, model.m_partCount);
        EXPECT_EQ(nullptr, model.m_primary);
        // Still one reference, our own: a refused build must not keep any on the materials of its
        // parts.
        EXPECT_EQ(1, material->m_refCount);
    }
    // Starts as success, so the E_FAIL expected below can only have been written by the call.
    HRESULT result = S_OK;
    Model_ model;
    model.BuildFromArrays(false, nullptr, nullptr, 4, g.indices.data(), 1, nullptr, 0, nullptr, &result, 0, nullptr, 0,
                          false);
    EXPECT_EQ(E_FAIL, result);
    ReleaseMaterial(&material);
}

TEST_F(ModelBuildTest, LightRecordsAndPartSettings)
{
    const Geometry g = Grid(2);
    ModelLightInput light = {{0.25f, 0.5f, 0.75f}, {1, 2, 3}, {7, 7}};
    ModelPart part = Part(0, 2);
    part.category = 0x5000;
    part.oneSided = 1;
    part.plane[3] = 4.0f;
    part.settingValue[2] = 9;
    HRESULT result = E_FAIL;
    Model_ model;
    // Called directly because Build passes neither lights nor true flags. The result starts as
    // E_FAIL so that success has to be reported.
    model.BuildFromArrays(true, g.vertices.data(), nullptr, g.VertexCount(), g.indices.data(), g.FaceCount(), &part, 1,
                          nullptr, &result, 1, &light, 1, true);
    ASSERT_EQ(S_OK, result);
    EXPECT_EQ(1, model.m_noSplit);
    EXPECT_EQ(1, model.m_turned);
    ASSERT_EQ(1u, model.m_lightCount);
    // Seven consecutive floats are read from the stored record: the input's second triple, then
    // its first, then a 1 that the input does not supply.
    EXPECT_EQ((std::vector<float>{1, 2, 3, 0.25f, 0.5f, 0.75f, 1.0f}),
              std::vector<float>(&model.m_lights[0].position[0], &model.m_lights[0].position[0] + 7));

    tolmVector<PartSettings> settings;
    settings.PushBack(PartSettings{});  // earlier contents stay
    ASSERT_EQ(S_OK, ModelGetPartSettings(&model, &settings));
    ASSERT_EQ(2u, settings.Size());
    EXPECT_EQ(0x5000, settings.At(1).category);
    EXPECT_EQ(1, settings.At(1).oneSided);
    EXPECT_FLOAT_EQ(4.0f, settings.At(1).plane[3]);
    EXPECT_EQ(9, settings.At(1).settingValue[2]);
    EXPECT_EQ(E_INVALIDARG, ModelGetPartSettings(nullptr, &settings));
}

TEST_F(ModelBuildTest, ExtraDataKeepsOneRecordPerId)
{
    Model_ model;
    const char first[] = "first", second[] = "second!";
    // These ids are refused without any error being reported; the list just stays empty.
    for (uint32_t ignored : {1u, 496u, 497u})
        model.SetExtraData(ignored, first, sizeof first);
    EXPECT_TRUE(model.m_taggedBlocks.empty());
    model.SetExtraData(20, first, sizeof first);
    model.SetExtraData(21, first, sizeof first);
    model.SetExtraData(20, second, sizeof second);
    ASSERT_EQ(2u, model.m_taggedBlocks.size());
    // Id 20 is still first, so its record was replaced in place, here by a longer block (8 bytes
    // against 6, terminators included).
    EXPECT_EQ(20u, model.m_taggedBlocks[0].tag);
    EXPECT_EQ(sizeof second, model.m_taggedBlocks[0].size);
    EXPECT_EQ(0, std::memcmp(second, model.m_taggedBlocks[0].data, sizeof second));
}

TEST_F(ModelBuildTest, FurtherDevicesGetClonesOfTheMeshes)
{
    const Geometry g = Band(70000, 70000);
    Model_ model;
    ASSERT_EQ(S_OK, Build(model, g, {Part(0, 70000)}));
    ASSERT_EQ(2u, model.m_meshCount);
    // Declared after the model and therefore destroyed before it, so the model's data for this
    // device has to be released while the device still exists.
    MemoryDevice other(nullptr, MemoryAdapter{});
    auto* copy = static_cast<DeviceSpecificModelData_*>(model.Find(&other));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(copy, model.Find(&other));  // made once
    // The primary device gets the original data, not a clone.
    EXPECT_EQ(Data(model), model.Find(Primary()));
    ASSERT_EQ(2u, copy->m_meshCount);
    for (uint32_t m = 0; m < 2; ++m) {
        ASSERT_NE(nullptr, copy->m_meshes[m]);
        EXPECT_EQ(&other, copy->m_meshes[m]->m_device);
        EXPECT_EQ(Data(model)->m_meshes[m]->m_attributeBase, copy->m_meshes[m]->m_attributeBase);
        EXPECT_EQ(Data(model)->m_meshes[m]->m_mesh->GetNumFaces(), copy->m_meshes[m]->m_mesh->GetNumFaces());
        EXPECT_EQ(Data(model)->m_meshes[m]->m_attributeCount, copy->m_meshes[m]->m_attributeCount);
    }
    // Drops the clones; the live resource count of zero then shows that none of their buffers was
    // left behind.
    model.ReleaseDeviceData();
    EXPECT_EQ(0, other.m_liveResources.load());
}

TEST(ModelGeometry, RotatedBoundingBoxArea)
{
    const std::vector<ProjectionPoint> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_FLOAT_EQ(1.0f, RotatedBoundingBoxArea(square, 0.0f));
    // Turned by 45 degrees, the unit square spans the square root of 2 along both axes, which
    // gives an area of 2.
    EXPECT_NEAR(2.0f, RotatedBoundingBoxArea(square, 0.78539816f), 1e-5f);
    EXPECT_FLOAT_EQ(0.0f, RotatedBoundingBoxArea({}, 0.3f));
}

TEST(ModelGeometry, ScoreProjectionDirection)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::vector<WeightedNormal> faces = {{{0, 0, 1}, 2.0f}, {{0, 0, -1}, 5.0f}, {{1, 0, 0}, 1.0f}};
    const float up[3] = {0, 0, 3};
    // The nines are marker values that show whether best was written.
    float best[3] = {9, 9, 9};
    float score = -2.0f;
    ScoreProjectionDirection(identity, up, faces, up, best, &score);
    // Had the face pointing away been counted, it would have added 5 x -3 and brought the sum to
    // -9.
    EXPECT_FLOAT_EQ(6.0f, score);  // only the face facing +z counts: 2 x (z . (0,0,3))
    // The direction is stored at unit length, although its length of 3 went into the score.
    EXPECT_FLOAT_EQ(1.0f, best[2]);
    // A lower sum leaves the best alone.
    const float side[3] = {1, 0, 0};
    // Sideways, only the third face counts, with 1 x 1 = 1, which is below 6.
    ScoreProjectionDirection(identity, side, faces, side, best, &score);
    EXPECT_FLOAT_EQ(6.0f, score);
    EXPECT_FLOAT_EQ(1.0f, best[2]);
}

}  // namespace
}  // namespace rendertest
