/*
 * Builds models from raw arrays, DirectX files and blobs, and checks the parts, boxes, normals and
 * reference counts that come out. Loading tests hand the constructor a status variable and then
 * look at the model's public fields; a load that fails still leaves a model object, but an empty
 * one. The crease tests split vertices in place or into a second model and compare vertex counts
 * before and after. The stretching tests call PrepareInstance for one object at a time, which
 * switches the model's current boxes and vertex buffer, so its order relative to the checks
 * matters. Models are put into m_models as soon as they are made.
 */
#include "SceneFixture.h"
#include "TestData.h"

#include "engine/core/AllLoaders_.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Object_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/TLXMesh_.h"

#include <cmath>
#include <cstring>
#include <string>

namespace rendertest {
namespace {

// Needs a model that loaded: m_primary is null after a failed load, and the callers here use the
// result without a test.
DeviceSpecificModelData_* Data(Model_& model)
{
    return static_cast<DeviceSpecificModelData_*>(model.m_primary);
}

// The box is six floats, the minimum corner followed by the maximum corner.
void ExpectBox(const float* box, float x0, float y0, float z0, float x1, float y1, float z1)
{
    const float expected[6] = {x0, y0, z0, x1, y1, z1};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(expected[i], box[i], 1e-5f) << "box component " << i;
}

// The normals of every vertex of the model's meshes.
std::vector<D3DXVECTOR3> Normals(Model_& model)
{
    // EXPECT, not ASSERT, is used in this helper because ASSERT returns without a value and would
    // not compile in a function that returns a vector.
    std::vector<D3DXVECTOR3> normals;
    for (uint32_t m = 0; m < Data(model)->m_meshCount; ++m) {
        ID3DXMesh* mesh = Data(model)->m_meshes[m]->m_mesh;
        BYTE* bytes = nullptr;
        EXPECT_EQ(D3D_OK, mesh->LockVertexBuffer(D3DLOCK_READONLY, &bytes));
        for (DWORD v = 0; v < mesh->GetNumVertices(); ++v) {
            D3DXVECTOR3 n;
            // Vertices are 40 bytes apart: 12 for the position, 12 for the normal, then two
            // texture coordinate pairs of 8 each. The normal thus begins at byte 12, and memcpy
            // reads it without assuming anything about alignment.
            std::memcpy(&n, bytes + v * 40 + 12, sizeof n);
            normals.push_back(n);
        }
        mesh->UnlockVertexBuffer();
    }
    return normals;
}

// The notification is a plain function pointer, so the part it reports has to travel through a
// global. A test clears it first, or a value from an earlier load could pass for a new one.
LoadedPart_* g_notified = nullptr;

void NoteLoad(Loader_*, int32_t, const char*, void*, LoadedPart_* part)
{
    g_notified = part;
}

using ModelTest = SceneFixture;

TEST_F(ModelTest, RawArraysGiveTheModelItsPartsBoundsAndLights)
{
    Material_* red = Color(1, 0, 0);
    Material_* green = Color(0, 1, 0);
    // The cube gives faces 0 to 11 and vertices 0 to 7; the square at z 5 adds faces 12 and 13 and
    // vertices 8 to 11. The two part records below split the faces at exactly that border.
    const MeshArrays mesh = Join(Cube(), Square(2, 2, 3, 4, 5));
    const std::vector<ModelPart> parts = {PartRecord(0, 12, red, 7), PartRecord(12, 2, green, 8)};
    ModelLightInput light = {{0.5f, 0.25f, 1.0f}, {1, 2, 3}, {99, 99}};

    std::vector<uint8_t> bytes(16, 0);
    LoadRecord* record = nullptr;
    ASSERT_EQ(S_OK, g_pAllGlobals->m_loaders.AddFromMemory(LOADER_TYPE_MODEL, bytes.data(), 16, "cube", &record));
    // The callback is installed just around the constructor and taken out again straight after, so
    // that no other load reaches NoteLoad.
    g_pAllGlobals->m_loadNotification = NoteLoad;
    g_notified = nullptr;
    // Starting from a failure code means the S_OK checked below must have been written by the
    // constructor.
    HRESULT status = E_FAIL;
    auto* model = new Model_(false, mesh.vertices.data(), nullptr, mesh.VertexCount(), mesh.indices.data(),
                             mesh.FaceCount(), parts.data(), 2, nullptr, record, &status, true, 1, 1, &light, true);
    // Stored before the first ASSERT, since a failing ASSERT leaves the test at once and the local
    // pointer would be lost.
    m_models.push_back(model);
    g_pAllGlobals->m_loadNotification = nullptr;
    ASSERT_EQ(S_OK, status);
    EXPECT_EQ(record, model->m_record);
    EXPECT_EQ(model, g_notified);

    EXPECT_EQ(2u, model->m_partCount);
    EXPECT_EQ(1u, model->m_meshCount);
    EXPECT_EQ(40u, model->m_vertexSize);
    // In Direct3D terms 0x212 is position (0x002), normal (0x010) and two texture coordinate sets
    // (0x200), which agrees with the 40 bytes above.
    EXPECT_EQ(0x212u, model->m_fvf);
    EXPECT_EQ(1, model->m_turned);
    EXPECT_EQ(red, model->m_parts[0].material);
    // One reference is the one from Color and the other was taken by part 0.
    EXPECT_EQ(2, red->m_refCount);
    EXPECT_EQ(8, model->m_parts[1].sourceId[0]);
    // The union of both shapes: the cube supplies the minimum -1, -1, -1 and the square the
    // maximum 3, 4, 5.
    ExpectBox(model->m_ownBox, -1, -1, -1, 3, 4, 5);
    ExpectBox(model->m_parts[0].ownBox, -1, -1, -1, 1, 1, 1);
    ExpectBox(model->m_parts[1].ownBox, 2, 2, 5, 3, 4, 5);
    EXPECT_NEAR(1.0f, model->m_ownCentre[0], 1e-6f);
    // The radius is half the box diagonal. The sides are 4, 5 and 6 long, so it is sqrt(77) / 2,
    // about 4.39.
    EXPECT_NEAR(std::sqrt(16.0f + 25.0f + 36.0f) / 2, model->m_radius, 1e-5f);

    // Light input: colour first, then position; stored position first, alpha 1.
    ASSERT_EQ(1u, model->m_lightCount);
    EXPECT_EQ(1.0f, model->m_lights[0].position[0]);
    EXPECT_EQ(3.0f, model->m_lights[0].position[2]);
    EXPECT_EQ(0.25f, model->m_lights[0].color[1]);
    EXPECT_EQ(1.0f, model->m_lights[0].alpha);

    // Data that does not fit gives an empty model and the failure.
    const uint32_t bad[] = {0, 1, 99};
    auto* refused = new Model_(false, mesh.vertices.data(), nullptr, mesh.VertexCount(), bad, 1, parts.data(), 1,
                               nullptr, nullptr, &status, false, 0, 0, nullptr, false);
    m_models.push_back(refused);
    EXPECT_EQ(E_FAIL, status);
    EXPECT_EQ(0u, refused->m_partCount);
    EXPECT_EQ(nullptr, refused->m_primary);
}

// The third argument of GetPartTriangle picks the vertices: false reads the source positions, true
// those that the last PrepareInstance made current.
TEST_F(ModelTest, PartTrianglesComeFromTheSourceOrTheCurrentVertices)
{
    Model_* model = MakeModel(Join(Cube(), Square(5, 5, 6, 6)), {PartRecord(0, 12), PartRecord(12, 2)});
    // Room for three whole vertices of 40 bytes.
    uint8_t corners[120];
    // The face number counts from the start of the mesh, not of the part: part 1 begins at face
    // 12.
    ASSERT_EQ(S_OK, model->GetPartTriangle(1, 12, false, corners));
    for (int c = 0; c < 3; ++c) {
        float p[3];
        std::memcpy(p, corners + 40 * c, sizeof p);
        EXPECT_GE(p[0], 5.0f);
        EXPECT_EQ(0.0f, p[2]);
    }
    EXPECT_EQ(E_FAIL, model->GetPartTriangle(2, 0, false, corners));
    // Face 14 is the first one past the end, as the part covers 12 and 13.
    EXPECT_EQ(E_FAIL, model->GetPartTriangle(1, 14, false, corners));
    Model_ empty;
    EXPECT_EQ(E_FAIL, empty.GetPartTriangle(0, 0, true, corners));

    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &object, nullptr));
    // Stretches along z from a rest width of 1 to 3, so a point beyond 0.5 from the middle moves
    // outwards by (3 - 1) / 2 = 1.
    object->m_stretches = {StretchRecord{{0, 0, 1}, 0, 1, 3, 0}};
    // Without this call the current vertices would still be the unstretched ones and the last
    // check below would read -1.
    model->PrepareInstance(object);
    ASSERT_EQ(S_OK, model->GetPartTriangle(1, 12, true, corners));
    float z;
    std::memcpy(&z, corners + 8, sizeof z);
    // The square lies at z 0, the middle of the rest width, where the shift is zero.
    EXPECT_EQ(0.0f, z);  // inside the rest width: not moved
    ASSERT_EQ(S_OK, model->GetPartTriangle(0, 0, true, corners));
    // Byte 8 is the z of the triangle's first corner. It was -1 in the source, below -0.5, so the
    // full shift of 1 applies.
    std::memcpy(&z, corners + 8, sizeof z);
    EXPECT_EQ(-2.0f, z);  // the cube's bottom, moved down by one
    ReleaseObject(&object);
}

class DirectXFileTest : public SceneFixture {
protected:
    Model_* Load(const std::vector<uint8_t>& bytes, HRESULT* status)
    {
        // The model is kept whether or not the load succeeded, because the constructor reports
        // failure through status and the object exists in both cases.
        auto* model = new Model_(bytes.data(), uint32_t(bytes.size()), nullptr, status);
        m_models.push_back(model);
        return model;
    }
};

TEST_F(DirectXFileTest, EveryEncodingGivesTheSameCube)
{
    for (const char* name : {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x"}) {
        const auto path = testdata::shared(std::string("x/") + name);
        // The file is shared test data, and the macro deals with it being absent before anything
        // is read.
        KORVELIN_REQUIRE_SHARED(path);
        HRESULT status = E_FAIL;
        Model_* model = Load(ReadFile(path.string()), &status);
        ASSERT_EQ(S_OK, status) << name;
        EXPECT_EQ(0x212u, model->m_fvf) << name;
        ASSERT_EQ(1u, model->m_partCount) << name;
        const ModelPart& part = model->m_parts[0];
        // Two triangles for each of the six sides.
        EXPECT_EQ(12, part.faceCount) << name;
        EXPECT_EQ(0, part.sourceId[0]);
        EXPECT_EQ(-1, part.sourceId[2]);
        ASSERT_NE(nullptr, part.material) << name;
        EXPECT_NEAR(0.639216f, part.material->m_d3d.Diffuse.r, 1e-5f) << name;
        EXPECT_EQ(nullptr, part.material->m_baseTexture);
        ExpectBox(model->m_ownBox, -1, -1, -1, 1, 1, 1);
        ExpectBox(part.ownBox, -1, -1, -1, 1, 1, 1);
        // Checks the length only, since the direction of a normal depends on the side it belongs
        // to.
        for (const D3DXVECTOR3& n : Normals(*model))
            EXPECT_NEAR(1.0f, D3DXVec3Length(&n), 1e-4f) << name;
    }
}

TEST_F(DirectXFileTest, MaterialsBecomePartsAndTexturesThatCannotLoadAreLeftOut)
{
    const auto path = testdata::shared("x/kwxport_test_cubewithvcolors.x");
    KORVELIN_REQUIRE_SHARED(path);
    HRESULT status = E_FAIL;
    Model_* model = Load(ReadFile(path.string()), &status);
    ASSERT_EQ(S_OK, status);
    ASSERT_EQ(3u, model->m_partCount);
    // The counts add up to the cube's 12 triangles, so no face is lost or counted twice when they
    // are sorted by material.
    const int faces[3] = {2, 2, 8};
    const float power[3] = {31.0f, 53.0f, 57.0f};
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(faces[k], model->m_parts[k].faceCount);
        // The first source id is the material's place in the file, and here the parts come out in
        // that same order.
        EXPECT_EQ(int32_t(k), model->m_parts[k].sourceId[0]);
        ASSERT_NE(nullptr, model->m_parts[k].material);
        // Reads the kept colour rather than the Direct3D diffuse, which is a derived value.
        EXPECT_NEAR(0.588f, model->m_parts[k].material->m_keptColor.r, 1e-3f);
        EXPECT_EQ(nullptr, model->m_parts[k].material->m_baseTexture);
        EXPECT_NEAR(power[k], model->m_parts[k].material->m_d3d.Power, 1e-3f);
    }
}

TEST_F(DirectXFileTest, MaterialsWithoutFacesLeaveTheirPartsEmpty)
{
    // One triangle and a list of two materials whose single face index is 0, so no face uses the
    // second material. Its part must remain all the same, so that part numbers still match
    // material numbers.
    const std::string text = "xof 0303txt 0032\n"
                              "Mesh {\n 3;\n 0;0;0;, 1;0;0;, 0;1;0;;\n 1;\n 3;0,1,2;;\n"
                              " MeshMaterialList {\n  2;\n  1;\n  0;;\n"
                              "  Material { 1;0;0;1;; 5; 0;0;0;; 0;0;0;; }\n"
                              "  Material { 0;0;1;1;; 5; 0;0;0;; 0;0;0;; }\n }\n}\n";
    HRESULT status = E_FAIL;
    Model_* model = Load(std::vector<uint8_t>(text.begin(), text.end()), &status);
    ASSERT_EQ(S_OK, status);
    ASSERT_EQ(2u, model->m_partCount);
    EXPECT_EQ(1, model->m_parts[0].faceCount);
    EXPECT_EQ(1.0f, model->m_parts[0].material->m_keptColor.r);
    // The second material's part: zeroed, not drawn.
    EXPECT_EQ(0, model->m_parts[1].faceCount);
    EXPECT_EQ(nullptr, model->m_parts[1].material);
    // No normals in the file: computed.
    for (const D3DXVECTOR3& n : Normals(*model))
        EXPECT_NEAR(1.0f, std::fabs(n.z), 1e-5f);
}

// A text DirectX file of two ladder meshes of `rungs` x 2 vertices each, the second one a unit
// higher, with a material of its own.
std::string TwoLadders(int rungs)
{
    std::string text = "xof 0303txt 0032\n"
                       "Material Red { 1;0;0;1;; 5; 0;0;0;; 0;0;0;; }\n"
                       "Material Blue { 0;0;1;1;; 5; 0;0;0;; 0;0;0;; }\n";
    for (int m = 0; m < 2; ++m) {
        text += "Mesh {\n" + std::to_string(rungs * 2) + ";\n";
        for (int i = 0; i < rungs; ++i) {
            // In the text format a list's elements are parted by a comma and its end is marked by
            // a second semicolon. That is why the last vertex, and below the last face, gets a
            // different ending.
            for (int side = 0; side < 2; ++side)
                text += std::to_string(i) + ";" + std::to_string(side) + ";" + std::to_string(m) +
                        (i + 1 == rungs && side == 1 ? ";;\n" : ";,\n");
        }
        // Each gap between two rungs is a square of two triangles, so 3 rungs give 4 faces.
        const int faces = (rungs - 1) * 2;
        text += std::to_string(faces) + ";\n";
        for (int i = 0; i + 1 < rungs; ++i) {
            // a and b are the two ends of rung i, c and d those of the next. With i = 1 they are
            // 2, 3, 4 and 5.
            const int a = i * 2, b = a + 1, c = a + 2, d = a + 3;
            text += "3;" + std::to_string(a) + "," + std::to_string(c) + "," + std::to_string(b) + ";,\n3;" +
                    std::to_string(b) + "," + std::to_string(c) + "," + std::to_string(d) +
                    (i + 2 == rungs ? ";;\n" : ";,\n");
        }
        // The list holds a single face index, 0, which stands for every face of the mesh. The
        // material is named in braces and refers to the definitions at the top of the text.
        text += "MeshMaterialList { 1; 1; 0;; {" + std::string(m == 0 ? "Red" : "Blue") + "} }\n}\n";
    }
    return text;
}

TEST_F(DirectXFileTest, MeshesTogetherBeyondSixteenBitIndicesAreCutIntoPieces)
{
    // 2 x 32,800 vertices: each mesh fits 16-bit indices, both together do not.
    const int rungs = 16400;
    const std::string text = TwoLadders(rungs);
    HRESULT status = E_FAIL;
    Model_* model = Load(std::vector<uint8_t>(text.begin(), text.end()), &status);
    ASSERT_EQ(S_OK, status);
    ASSERT_GE(model->m_meshCount, 2u);
    uint32_t vertices = 0, meshFaces = 0;
    for (uint32_t m = 0; m < model->m_meshCount; ++m) {
        ID3DXMesh* mesh = Data(*model)->m_meshes[m]->m_mesh;
        EXPECT_EQ(0u, mesh->GetOptions() & D3DXMESH_32BIT);
        EXPECT_LE(mesh->GetNumVertices(), 65535u);
        vertices += mesh->GetNumVertices();
        meshFaces += mesh->GetNumFaces();
    }
    // Not an exact count: a vertex used on both sides of a cut has to exist in both pieces. The
    // faces in the next line are only divided up, so their sum must be exact.
    EXPECT_GE(vertices, uint32_t(rungs) * 4);
    EXPECT_EQ(uint32_t(rungs - 1) * 4, meshFaces);
    // Every face is in the part of its material, red below and blue above.
    int faces[2] = {0, 0};
    for (uint32_t k = 0; k < model->m_partCount; ++k) {
        const ModelPart& part = model->m_parts[k];
        ASSERT_TRUE(part.sourceId[0] == 0 || part.sourceId[0] == 1) << k;
        faces[part.sourceId[0]] += part.faceCount;
        ASSERT_NE(nullptr, part.material) << k;
        EXPECT_EQ(part.sourceId[0] == 0 ? 1.0f : 0.0f, part.material->m_keptColor.r) << k;
        // Component 2 is the lowest z. The red ladder lies at z 0 and the blue one at z 1, so a
        // part holding faces of both would show here.
        EXPECT_EQ(part.sourceId[0] == 0 ? 0.0f : 1.0f, part.ownBox[2]) << k;
    }
    EXPECT_EQ((rungs - 1) * 2, faces[0]);
    EXPECT_EQ((rungs - 1) * 2, faces[1]);
    ExpectBox(model->m_ownBox, 0, 0, 0, float(rungs - 1), 1, 1);
}

TEST_F(DirectXFileTest, FilesThatDoNotLoadLeaveAnEmptyModelWithTheFailure)
{
    // No bytes at all, a file that stops inside its header, and a hundred bytes without any
    // header.
    std::vector<std::vector<uint8_t>> inputs = {{}, {'x', 'o', 'f', ' '}, std::vector<uint8_t>(100, 7)};
    for (const char* name : {"empty.x", "malformed_skinweights_oob.x"}) {
        const auto path = testdata::shared(std::string("x/") + name);
        // A missing file is passed over instead of ending the test, so the three inputs above are
        // tried in any case.
        if (std::filesystem::exists(path))
            inputs.push_back(ReadFile(path.string()));
    }
    for (const std::vector<uint8_t>& bytes : inputs) {
        // If the constructor left status untouched, the model would be taken for a successful load
        // and the part count below would fail the test.
        HRESULT status = S_OK;
        Model_* model = Load(bytes, &status);
        if (SUCCEEDED(status)) {
            // A file the reader repairs still gives sound parts.
            EXPECT_GT(model->m_partCount, 0u);
            continue;
        }
        EXPECT_EQ(0u, model->m_partCount);
        EXPECT_EQ(0u, model->m_meshCount);
        EXPECT_EQ(nullptr, model->m_primary);
    }
}

TEST_F(ModelTest, BlobThatCannotBeReadLeavesAnEmptyModel)
{
    // The remaining 60 bytes are zero, so it is the first four that differ from a real header.
    const uint8_t bytes[64] = {'N', 'O', 'P', 'E'};
    HRESULT status = S_OK;
    auto* model = new Model_(false, bytes, sizeof bytes, nullptr, nullptr, &status);
    m_models.push_back(model);
    // Every failing HRESULT is negative; the test does not tie itself to one code.
    EXPECT_LT(status, 0);
    EXPECT_EQ(0u, model->m_partCount);
    EXPECT_EQ(nullptr, model->m_primary);
}

TEST_F(ModelTest, CreaseSplitGivesEachSideOfACubeItsOwnCorners)
{
    Material_* grey = Color(0.5f, 0.5f, 0.5f);
    struct Case {
        float angle;
        uint32_t vertices;
    };
    // 3.0 and -1 rad are out of range and mean 30 degrees.
    for (const Case& c : {Case{0.5235988f, 24}, Case{3.0f, 24}, Case{-1.0f, 24}, Case{0.0f, 8}}) {
        Model_* model = MakeModel(Cube(), {PartRecord(0, 12, grey)});
        ASSERT_EQ(8u, ModelVertexCount(*model));
        // Set before the split because the in-place split builds new geometry, and these settings
        // have to be carried across. Only m_noSplit is expected to be reset.
        model->m_lodFactor = 0.25f;
        model->m_clipOverride = 1;
        model->m_noSplit = 1;
        // A name list is a run of zero-terminated strings closed by an empty one; the literal's
        // own terminator supplies that last zero.
        ModelSetNameList(model, "a\0bc\0");
        model->SplitByCreaseAngle(c.angle, nullptr);
        EXPECT_EQ(c.vertices, ModelVertexCount(*model)) << c.angle;
        EXPECT_EQ(0, model->m_noSplit);
        EXPECT_EQ(12, model->m_parts[0].faceCount);
        EXPECT_EQ(grey, model->m_parts[0].material);
        EXPECT_EQ(0.25f, model->m_lodFactor);
        EXPECT_EQ(1, model->m_clipOverride);
        EXPECT_EQ(2, model->m_nameCount);
        ExpectBox(model->m_ownBox, -1, -1, -1, 1, 1, 1);
        if (c.vertices == 24) {
            // Hard edges: every normal is a side's.
            for (const D3DXVECTOR3& n : Normals(*model))
                EXPECT_NEAR(1.0f, std::max({std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)}), 1e-5f);
        }
    }
    // Every material reference the splits took was given back.
    EXPECT_EQ(5, grey->m_refCount);
}

TEST_F(ModelTest, CreaseSplitKeepsFlatAndSingleFaceVerticesShared)
{
    for (float angle : {0.1f, 1.0f, 2.0f}) {
        // A flat square, and a lone triangle whose vertices have a single face each.
        MeshArrays mesh = Square(0, 0, 1, 1);
        // Five floats for each vertex, the position and one texture coordinate pair. The square
        // already uses vertices 0 to 3, so the triangle's are 4 to 6.
        mesh.vertices.insert(mesh.vertices.end(), {5, 5, 5, 0, 0, 6, 5, 5, 0, 0, 5, 6, 7, 0, 0});
        mesh.indices.insert(mesh.indices.end(), {4, 5, 6});
        Model_* model = MakeModel(mesh, {PartRecord(0, 3)});
        model->SplitByCreaseAngle(angle, nullptr);
        // Both triangles of the square have the same normal, and a vertex with a single face has
        // nothing to be split from, so 4 + 3 vertices remain at each angle.
        EXPECT_EQ(7u, ModelVertexCount(*model)) << angle;
    }
}

TEST_F(ModelTest, CreaseSplitIntoANewModelLeavesTheSourceAlone)
{
    Model_* model = MakeModel(Cube(), {PartRecord(0, 12)});
    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &object, nullptr));
    ModelSetNameList(model, "x\0");
    model->m_keptWords[2] = 42;
    Model_* split = nullptr;
    // With a second argument the result goes into a new model, which the caller then owns. With
    // null, as in the tests before, the model itself is changed.
    model->SplitByCreaseAngle(0.5f, &split);
    ASSERT_NE(nullptr, split);
    m_models.push_back(split);
    EXPECT_EQ(8u, ModelVertexCount(*model));
    EXPECT_EQ(24u, ModelVertexCount(*split));
    // Objects belong to the model they were made from, so the new model starts with none.
    EXPECT_EQ(1, model->m_objectCount);
    EXPECT_EQ(0, split->m_objectCount);
    EXPECT_EQ(42u, split->m_keptWords[2]);
    ASSERT_NE(nullptr, split->m_nameList);
    EXPECT_STREQ("x", split->m_nameList);
    // Each model needs its own copy of the list, as one of them may replace or free its list while
    // the other is still in use.
    EXPECT_NE(model->m_nameList, split->m_nameList);
    ReleaseObject(&object);
}

TEST_F(ModelTest, SplitInPlaceKeepsTheModelsObjectsAndTaggedBlocks)
{
    Model_* model = MakeModel(Cube(), {PartRecord(0, 12)});
    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &object, nullptr));
    const char tag[] = "tagged";
    // The size includes the terminating zero, which the string comparison after the split relies
    // on.
    model->SetExtraData(20, tag, sizeof tag);
    model->SplitByCreaseAngle(0.5f, nullptr);
    ASSERT_EQ(1u, model->m_taggedBlocks.size());
    EXPECT_EQ(20u, model->m_taggedBlocks[0].tag);
    EXPECT_STREQ(tag, static_cast<const char*>(model->m_taggedBlocks[0].data));
    ASSERT_EQ(1u, model->m_objects.size());
    EXPECT_EQ(object, model->m_objects[0]);
    EXPECT_EQ(1, model->m_objectCount);
    // The object must still be able to sign off from its model after the geometry was replaced.
    ReleaseObject(&object);
    EXPECT_TRUE(model->m_objects.empty());
    EXPECT_EQ(0, model->m_objectCount);
}

TEST_F(ModelTest, ObjectsWithEqualStretchListsShareStretchedVertices)
{
    Model_* model = MakeModel(Cube(), {PartRecord(0, 12)});
    TLXMesh_* mesh = Data(*model)->m_meshes[0];
    Object_* plain = nullptr;
    Object_* wide = nullptr;
    Object_* alike = nullptr;
    Object_* other = nullptr;
    for (Object_** o : {&plain, &wide, &alike, &other})
        ASSERT_EQ(S_OK, CreateObject(model, o, nullptr));
    // Widened along x from a rest width of 1 to 3: what lies beyond half the rest width moves by 1.
    const StretchRecord stretch = {{1, 0, 0}, 0, 1, 3, 0};
    wide->m_stretches = {stretch};
    alike->m_stretches = {stretch};
    StretchRecord taller = stretch;
    taller.direction[0] = 0;
    taller.direction[2] = 1;
    other->m_stretches = {taller};

    // The first call for a stretched object makes a group for its stretch list, together with one
    // vertex buffer in each mesh, and makes that buffer current.
    model->PrepareInstance(wide);
    ASSERT_EQ(1u, model->m_groups.size());
    ASSERT_EQ(1u, mesh->m_groupBuffers.size());
    EXPECT_EQ(mesh->m_groupBuffers[0].first, mesh->m_currentVertexBuffer);
    ExpectBox(model->m_currentBox, -2, -1, -1, 2, 1, 1);
    ExpectBox(model->m_parts[0].currentBox, -2, -1, -1, 2, 1, 1);
    ExpectBox(model->m_ownBox, -1, -1, -1, 1, 1, 1);

    // An equal list joins the existing group instead of stretching the vertices a second time.
    model->PrepareInstance(alike);
    EXPECT_EQ(1u, model->m_groups.size());
    EXPECT_EQ(2u, model->m_groups[0].objects.size());

    // A different direction needs a second group, and the current box now follows that one: wider
    // in z, at rest in x.
    model->PrepareInstance(other);
    ASSERT_EQ(2u, model->m_groups.size());
    ExpectBox(model->m_currentBox, -1, -1, -2, 1, 1, 2);

    // An object without stretching always gets the model's own vertices and boxes back.
    model->PrepareInstance(plain);
    EXPECT_EQ(mesh->m_vertexBuffer, mesh->m_currentVertexBuffer);
    ExpectBox(model->m_currentBox, -1, -1, -1, 1, 1, 1);
    ExpectBox(model->m_parts[0].currentBox, -1, -1, -1, 1, 1, 1);

    // The world bounds of an object follow its group.
    D3DXVECTOR3 low, high;
    // The model was last prepared for the plain object, so the bounds must come from the group of
    // this object and not from the model's current box.
    ASSERT_EQ(S_OK, ObjectGetBoundingBox(alike, &low, &high));
    EXPECT_NEAR(-2.0f, low.x, 1e-6f);
    EXPECT_NEAR(2.0f, high.x, 1e-6f);

    // The group stays as long as one object uses it, and one still does.
    ReleaseObject(&wide);
    EXPECT_EQ(2u, model->m_groups.size());
    ReleaseObject(&alike);
    ASSERT_EQ(1u, model->m_groups.size());
    ASSERT_EQ(1u, mesh->m_groupBuffers.size());
    // The freed group's entry was removed from the list, so the remaining buffer has moved up to
    // index 0.
    model->PrepareInstance(other);
    EXPECT_EQ(mesh->m_groupBuffers[0].first, mesh->m_currentVertexBuffer);
    // The buffer of this last group is the current one. When it goes, the mesh has to return to
    // its own buffer, or the current pointer would refer to a released one.
    ReleaseObject(&other);
    EXPECT_TRUE(model->m_groups.empty());
    EXPECT_TRUE(mesh->m_groupBuffers.empty());
    EXPECT_EQ(mesh->m_vertexBuffer, mesh->m_currentVertexBuffer);
    ReleaseObject(&plain);
}

TEST(Stretch, RecordsJudgeTheSourcePositionAndAddUp)
{
    // Positions only (stride 12): inside, at the rest edge and beyond it.
    const float source[] = {0.25f, 0, 0, 1, 0, 0, -3, 0, 0};
    float target[9];
    const StretchRecord widen = {{1, 0, 0}, 0, 1, 3, 0};
    StretchVertices(reinterpret_cast<const uint8_t*>(source), reinterpret_cast<uint8_t*>(target), 3, 12,
                    {widen, widen});
    EXPECT_FLOAT_EQ(0.25f + 2 * 0.5f, target[0]);
    EXPECT_FLOAT_EQ(3.0f, target[3]);
    EXPECT_FLOAT_EQ(-5.0f, target[6]);

    // A difference in this one field is enough to make two lists unequal, and so is a different
    // length.
    StretchRecord word = widen;
    word.word = 1;
    EXPECT_TRUE(StretchListsEqual({widen}, {widen}));
    EXPECT_FALSE(StretchListsEqual({widen}, {word}));
    EXPECT_FALSE(StretchListsEqual({widen}, {widen, widen}));

    // Values within a small tolerance count as equal: 1.0 and 1.0001 do, 1.0 and 1.01 do not. In
    // the last check below x alone decides, although y and z of the second vector are smaller.
    const float a[3] = {1.0f, 2.0f, 3.0f}, near[3] = {1.0001f, 2.0f, 2.0f}, far[3] = {1.01f, 0.0f, 0.0f};
    EXPECT_FALSE(Vec3LessApprox(a, a));
    // The same step in x: y decides, then z.
    EXPECT_FALSE(Vec3LessApprox(a, near));
    EXPECT_TRUE(Vec3LessApprox(near, a));
    EXPECT_TRUE(Vec3LessApprox(a, far));
}

}  // namespace
}  // namespace rendertest
