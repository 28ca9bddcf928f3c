// 3D Studio scenes built into engine models on a started engine: placement in metres, parts and
// their materials, lights, mirrored meshes, and the keyframer's animation. Real files check the
// placement against the file's own world coordinates.
#include "Chunk3DSBuilder.h"
#include "RenderFixture.h"
#include "TestData.h"
#include "engine/core/MaterialFunctions.h"
#include "engine/import/Animation_.h"
#include "engine/import/Importer3DS.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <iterator>

namespace importtest {
namespace {

struct ModelDeleter {
    void operator()(Model_* model) const { model->Release(); }
};
using ModelPtr = std::unique_ptr<Model_, ModelDeleter>;

using Corner = std::array<float, 5>;  // position, texture coordinate
using Triangle = std::array<Corner, 3>;

// The same triangle with the same winding, whichever corner either starts with.
bool Near(const Triangle& a, const Triangle& b, float tolerance)
{
    for (int start = 0; start < 3; ++start) {
        bool same = true;
        for (int c = 0; c < 3 && same; ++c) {
            for (int k = 0; k < 5; ++k)
                same = same && std::fabs(a[c][k] - b[(c + start) % 3][k]) <= tolerance;
        }
        if (same)
            return true;
    }
    return false;
}

class Model3DSTest : public rendertest::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
    }

    // Reads and builds; the scene stays for the test to look at.
    ModelPtr Build(const std::vector<uint8_t>& bytes, bool meshOnly = false, HRESULT expected = S_OK)
    {
        if (!Import3DS(bytes.data(), static_cast<uint32_t>(bytes.size()), &scene)) {
            ADD_FAILURE() << "not read";
            return nullptr;
        }
        Model_* model = nullptr;
        EXPECT_EQ(expected, Build3DSModel(&scene, meshOnly, nullptr, &model));
        return ModelPtr(model);
    }

    // The part's triangles as the model holds them.
    static std::vector<Triangle> PartTriangles(Model_* model, uint32_t part)
    {
        std::vector<Triangle> out;
        const ModelPart& record = model->m_parts[part];
        for (int32_t f = 0; f < record.faceCount; ++f) {
            float v[30];
            EXPECT_EQ(S_OK, model->GetPartTriangle(part, record.firstFace + f, false, reinterpret_cast<uint8_t*>(v)));
            Triangle t;
            for (int c = 0; c < 3; ++c)
                t[c] = {v[10 * c], v[10 * c + 1], v[10 * c + 2], v[10 * c + 6], v[10 * c + 7]};
            out.push_back(t);
        }
        return out;
    }

    // The triangles of a mesh's faces (or of one group's), placed by the matrix.
    static std::vector<Triangle> Expected(const Mesh3DS& mesh, const MaterialGroup3DS* group, const D3DXMATRIX& m)
    {
        std::vector<uint16_t> faces;
        if (group) {
            faces = group->faces;
        } else {
            for (size_t f = 0; f < mesh.faces.size(); ++f)
                faces.push_back(static_cast<uint16_t>(f));
        }
        std::vector<Triangle> out;
        for (uint16_t f : faces) {
            const Face3DS& face = mesh.faces[f];
            Triangle t;
            const uint16_t corners[3] = {face.a, face.b, face.c};
            for (int c = 0; c < 3; ++c) {
                const D3DXVECTOR3 p(&mesh.vertices[3 * corners[c]]);
                D3DXVECTOR3 placed;
                D3DXVec3TransformCoord(&placed, &p, &m);
                const bool textured = !mesh.texCoords.empty();
                t[c] = {placed.x, placed.y, placed.z, textured ? mesh.texCoords[2 * corners[c]] : 0.0f,
                        textured ? mesh.texCoords[2 * corners[c] + 1] : 0.0f};
            }
            out.push_back(t);
        }
        return out;
    }

    static void ExpectSameTriangles(std::vector<Triangle> expected, std::vector<Triangle> actual, float tolerance)
    {
        ASSERT_EQ(expected.size(), actual.size());
        for (const Triangle& t : expected) {
            const auto match = std::find_if(actual.begin(), actual.end(),
                                            [&](const Triangle& a) { return Near(t, a, tolerance); });
            ASSERT_NE(actual.end(), match) << "missing triangle at " << t[0][0] << ", " << t[0][1] << ", " << t[0][2];
            actual.erase(match);
        }
    }

    // The texture the file names for the part's material, from the part's material number.
    std::string PartTexture(Model_* model, uint32_t part) const
    {
        const ModelPart& record = model->m_parts[part];
        if (record.sourceId[2] < 0) {
            EXPECT_EQ(nullptr, record.material);
            return "<none>";
        }
        EXPECT_NE(nullptr, record.material);
        return scene.materials.at(record.sourceId[2]).texture.fileName;
    }

    Scene3DS scene;
};

D3DXMATRIX Scaling(float s)
{
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, s, s, s);
    return m;
}

std::vector<uint8_t> ReadBytes(const std::string& name)
{
    std::ifstream in(testdata::shared("3ds/" + name), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The real files' keyframers place each mesh where its editor data has it: every part is its
// mesh's world coordinates in metres.
TEST_F(Model3DSTest, SharedFilesLandAtTheirWorldCoordinatesInMetres)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("3ds"));
    struct Case {
        const char* file;
        uint32_t parts, vertices, faces;
        std::vector<std::string> textures;  // per part; "<none>" without a material
        bool animated;
        // The editor data shows the scene at its first frame (the rotating cube was saved turned).
        bool firstFrame;
    } cases[] = {
        {"RotatingCube.3DS", 1, 26, 12, {"<none>"}, true, false},
        {"cube_with_diffuse_texture.3DS", 1, 32, 12, {"TEST.PNG"}, false, true},
        {"cube_with_specular_texture.3DS", 1, 32, 12, {""}, false, true},
        {"cubes_with_alpha.3DS", 5, 130, 60, {"", "BERETTA_.JPG", "", "", ""}, false, true},
        {"fels.3ds", 1, 386, 768, {""}, false, true},
        {"test1.3ds", 9, 288, 108,
         {"IMAGE1.JPG", "CWALL02.JPG", "CWALL02.JPG", "IMAGE2.JPG", "IMAGE2.JPG", "IMAGE2.JPG", "CWALL02.JPG",
          "CWALL02.JPG", "IMAGE1.JPG"},
         false, true},
        {"CameraRollAnim.3ds", 1, 26, 12, {"<none>"}, false, true},
        {"TargetCameraAnim.3ds", 1, 26, 12, {"<none>"}, false, true},
        // The second box hangs below the camera, which places it by its place and line of sight.
        {"CameraRollAnimWithChildObject.3ds", 2, 52, 24, {"<none>", "<none>"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        scene = Scene3DS();
        ModelPtr model = Build(ReadBytes(c.file));
        ASSERT_TRUE(model);
        ModelStatistics s{};
        ASSERT_EQ(S_OK, ModelGetInfo(model.get(), &s, nullptr));
        EXPECT_EQ(c.vertices, s.vertexCount);
        EXPECT_EQ(c.faces, s.faceCount);
        ASSERT_EQ(c.parts, model->m_partCount);
        EXPECT_EQ(c.animated, model->m_animation != nullptr && model->m_parts[0].animationTrack &&
                                  !model->m_parts[0].animationTrack->isStatic);
        uint32_t part = 0;
        for (const Mesh3DS& mesh : scene.meshes) {
            const D3DXMATRIX metres = Scaling(kInchesToMetres * scene.masterScale);
            std::vector<const MaterialGroup3DS*> groups;
            for (const MaterialGroup3DS& group : mesh.groups)
                groups.push_back(&group);
            if (groups.empty())
                groups.push_back(nullptr);
            for (const MaterialGroup3DS* group : groups) {
                const std::vector<Triangle> triangles = PartTriangles(model.get(), part);
                if (c.firstFrame)
                    ExpectSameTriangles(Expected(mesh, group, metres), triangles, 1e-4f);
                else
                    EXPECT_EQ(Expected(mesh, group, metres).size(), triangles.size());
                EXPECT_EQ(c.textures[part], PartTexture(model.get(), part)) << part;
                ++part;
            }
        }
    }
}

TEST_F(Model3DSTest, EmptyFileAndABoxBelowACamera)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("3ds/empty.3ds"));
    const std::vector<uint8_t> empty = ReadBytes("empty.3ds");
    EXPECT_FALSE(Import3DS(empty.data(), static_cast<uint32_t>(empty.size()), &scene));

    // The second box's parent is the camera: the camera node stays for it, its target does not.
    ModelPtr model = Build(ReadBytes("CameraRollAnimWithChildObject.3ds"));
    ASSERT_TRUE(model);
    ASSERT_EQ(3u, scene.nodes.size());
    EXPECT_EQ(NodeKind3DS::Camera, scene.nodes[1].kind);
    ASSERT_EQ(2u, model->m_partCount);
    ASSERT_TRUE(model->m_animation);
    AnimationNode* box = model->m_parts[1].animationTrack;
    ASSERT_TRUE(box);
    EXPECT_EQ(&model->m_animation->nodes[1], box->parent);
    EXPECT_EQ(1, model->m_parts[0].animationTrack->isStatic);
    // At its first frame the box stays where the editor has it; later it moves and turns with
    // the camera's roll.
    D3DXMATRIX* m = nullptr;
    AnimationGetNodeMatrix(box, nullptr, 0.0f, &m);
    ASSERT_TRUE(m);
    for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(r == col ? 1.0f : 0.0f, m->m[r][col], 1e-4f);
    }
    AnimationGetNodeMatrix(box, nullptr, 3.0f, &m);
    EXPECT_LT(m->_11, 0.999f);
}

TEST_F(Model3DSTest, RotationKeysTurnAboutTheNodesPlace)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("3ds/RotatingCube.3DS"));
    ModelPtr model = Build(ReadBytes("RotatingCube.3DS"));
    ASSERT_TRUE(model);
    AnimationNode* node = model->m_parts[0].animationTrack;
    ASSERT_TRUE(node);
    ASSERT_EQ(1u, model->m_animation->sequences.size());
    const AnimationSequence& sequence = *model->m_animation->sequences[0];
    EXPECT_EQ("3DS-Animation", sequence.name);
    EXPECT_EQ(0.0f, sequence.start);
    EXPECT_FLOAT_EQ(scene.nodes[0].rotation.keys.back().frame / 15.0f, sequence.end);
    const D3DXVECTOR3 centre(scene.nodes[0].restPosition[0] * kInchesToMetres,
                             scene.nodes[0].restPosition[1] * kInchesToMetres, 0.0f);
    for (float t : {0.0f, 0.5f, 3.3f}) {
        D3DXMATRIX* m = nullptr;
        AnimationGetNodeMatrix(node, nullptr, t, &m);
        // A turn (rows of unit length, determinant 1) that keeps the node's place where it is.
        EXPECT_NEAR(1.0f, D3DXMatrixDeterminant(m), 1e-3f) << t;
        D3DXVECTOR3 moved;
        D3DXVec3TransformCoord(&moved, &centre, m);
        const D3DXVECTOR3 offset = moved - centre;
        EXPECT_NEAR(0.0f, D3DXVec3Length(&offset), 1e-4f) << t;
    }
    D3DXMATRIX* m = nullptr;
    AnimationGetNodeMatrix(node, nullptr, 6.0f, &m);
    EXPECT_LT(m->_22, 0.9f);  // it does turn (about x)
}

// Two meshes, one with two material groups; a dummy, a node without mesh and a mesh without node.
std::vector<uint8_t> NodeScene()
{
    const std::vector<float> quad = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
    Chunk red(0xAFFF), blue(0xAFFF);
    red.Add(Chunk(0xA000).Text("Red")).Add(Chunk(0xA020).Add(Chunk(0x0010).F32s({1, 0, 0})));
    blue.Add(Chunk(0xA000).Text("Blue")).Add(Chunk(0xA200).Add(Chunk(0xA300).Text("BLUE.PNG")));
    Chunk spot(0x4600), omni(0x4600), off(0x4600);
    spot.F32s({100, 0, 0}).Add(Chunk(0x0010).F32s({1, 0.5f, 0.25f})).Add(Chunk(0x4610).F32s({0, 0, 0})).Add(
        Chunk(0x465B).F32(2));
    omni.F32s({0, 0, 0});
    off.F32s({0, 0, 0}).Add(Chunk(0x4610).F32s({0, 0, 0})).Add(Chunk(0x4620));
    return File({red, blue, MeshObject("Two", quad, {0, 1, 2, 0, 2, 3}, {MaterialGroup("Red", {0}), MaterialGroup("Blue", {1})}),
                 MeshObject("Mover", {0, 0, 0, 10, 0, 0, 0, 10, 0}, {0, 1, 2}), MeshObject("Unnamed", quad, {0, 1, 2}),
                 Chunk(0x4000).Text("L1").Add(spot), Chunk(0x4000).Text("L2").Add(omni),
                 Chunk(0x4000).Text("L3").Add(off)},
                {ObjectNode(0, "Two", -1), ObjectNode(1, "$$$DUMMY", -1, {Track(0xB020, {{0, 0, 0, 100}})}),
                 ObjectNode(2, "Mover", 1, {Track(0xB020, {{0, 0, 0, 0}, {30, 20, 0, 0}})}),
                 ObjectNode(3, "Nothing", -1)});
}

TEST_F(Model3DSTest, NodesChooseTheInstancesAndPartsFindTheirNodes)
{
    ModelPtr model = Build(NodeScene());
    ASSERT_TRUE(model);
    // "Two" gives two parts, "Mover" one; the dummy, "Nothing" and "Unnamed" give none.
    ASSERT_EQ(3u, model->m_partCount);
    EXPECT_EQ(0, model->m_parts[0].sourceId[0]);
    EXPECT_EQ(0, model->m_parts[1].sourceId[0]);
    EXPECT_EQ(1, model->m_parts[2].sourceId[0]);
    EXPECT_EQ(0, model->m_parts[0].sourceId[2]);  // "Red", the first material
    EXPECT_EQ(1, model->m_parts[1].sourceId[2]);
    EXPECT_EQ(-1, model->m_parts[2].sourceId[2]);
    EXPECT_EQ(-1, model->m_parts[0].sourceId[1]);
    EXPECT_EQ("", PartTexture(model.get(), 0));
    EXPECT_EQ("BLUE.PNG", PartTexture(model.get(), 1));
    EXPECT_EQ("<none>", PartTexture(model.get(), 2));
    ModelStatistics s{};
    ASSERT_EQ(S_OK, ModelGetInfo(model.get(), &s, nullptr));
    EXPECT_EQ(7u, s.vertexCount);
    EXPECT_EQ(3u, s.faceCount);

    // Every part of an instance follows that instance's node, also after a mesh with two parts.
    Animation_* animation = model->m_animation;
    ASSERT_TRUE(animation);
    EXPECT_EQ(&animation->nodes[0], model->m_parts[0].animationTrack);
    EXPECT_EQ(&animation->nodes[0], model->m_parts[1].animationTrack);
    EXPECT_EQ(&animation->nodes[2], model->m_parts[2].animationTrack);
    EXPECT_EQ(&animation->nodes[1], animation->nodes[2].parent);
    // "Mover" sits under the dummy (lifted by 100 inches) and moves 20 inches along x in 2 s.
    const std::vector<Triangle> mover = PartTriangles(model.get(), 2);
    for (const Corner& c : mover[0])
        EXPECT_NEAR(2.54f, c[2], 1e-5f);
    D3DXMATRIX* m = nullptr;
    AnimationGetNodeMatrix(model->m_parts[2].animationTrack, nullptr, 2.0f, &m);
    EXPECT_NEAR(20 * kInchesToMetres, m->_41, 1e-5f);
    EXPECT_NEAR(0.0f, m->_43, 1e-5f);
    EXPECT_EQ(0.0f, animation->sequences[0]->start);
    EXPECT_EQ(2.0f, animation->sequences[0]->end);  // in seconds, like the keys

    // Spotlights that are on: colour times multiplier, position in metres.
    ASSERT_EQ(1u, model->m_lightCount);
    EXPECT_EQ(0.5f, model->m_lights[0].color[2]);
    EXPECT_NEAR(2.54f, model->m_lights[0].position[0], 1e-5f);

    // Mesh-only: every mesh once, no node placement, nothing bound to a node.
    scene = Scene3DS();
    model = Build(NodeScene(), true);
    ASSERT_TRUE(model);
    ASSERT_EQ(4u, model->m_partCount);
    for (uint32_t p = 0; p < 4; ++p)
        EXPECT_EQ(nullptr, model->m_parts[p].animationTrack);
    const std::vector<Triangle> unplaced = PartTriangles(model.get(), 2);
    for (const Corner& c : unplaced.at(0))
        EXPECT_EQ(0.0f, c[2]);
}

TEST_F(Model3DSTest, MirroredMeshesKeepFacingOutAndUnitsFollowTheMasterScale)
{
    // A mesh mirrored in x: its matrix has a negative determinant, while its keyframer node places
    // it unmirrored (the node's rest transform is the matrix with its X axis turned back). The
    // file's world corners (0,0) (-10,0) (0,10) wind clockwise seen from +z: mirroring turned the
    // faces inward.
    Chunk matrix(0x4160);
    matrix.F32s({-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    const std::vector<float> vertices = {0, 0, 0, -10, 0, 0, 0, 10, 0};
    const std::vector<uint8_t> bytes =
        File({Chunk(0x0100).F32(2.0f), MeshObject("M", vertices, {0, 1, 2}, {matrix})}, {ObjectNode(0, "M", -1)});
    ModelPtr model = Build(bytes);
    ASSERT_TRUE(model);
    EXPECT_EQ(1.0f, scene.meshes[0].matrix[0][0]);  // the X axis turned back
    const std::vector<Triangle> t = PartTriangles(model.get(), 0);
    ASSERT_EQ(1u, t.size());
    // The corners stay where the file has them, in metres at the master scale, and wind
    // counter-clockwise: the face looks out again.
    const float u = 2.0f * kInchesToMetres;
    const Triangle expected = {Corner{0, 0, 0, 0, 0}, Corner{0, 10 * u, 0, 0, 0}, Corner{-10 * u, 0, 0, 0, 0}};
    EXPECT_TRUE(Near(expected, t[0], 1e-5f));
}

// A model of separate parts as an exporter writes it: every mesh in world coordinates with the
// matrix of its own axes, keyframer nodes with pivots under a group dummy and under each other
// (listed out of order, with ids of their own), rest transforms that turn, scale and move, and a
// part mirrored from another. At rest the parts sit where the editor put them: assembled.
TEST_F(Model3DSTest, PartsUnderParentNodesWithPivotsLandAssembled)
{
    struct Part {
        const char* name;
        int16_t id, parent;
        D3DXVECTOR3 pivot, position, axis;
        float angle;
        D3DXVECTOR3 scale;
        bool mirrored;
    };
    const Part parts[] = {
        {"Canopy", 7, 3, {0, 0, 1}, {2, 0, 3}, {0, 1, 0}, 0.2f, {1, 1, 1}, false},
        {"$$$DUMMY", 1, -1, {5, 0, 0}, {100, 50, 20}, {0, 0, 1}, 0.5f, {2, 2, 2}, false},
        {"Body", 3, 1, {10, 0, 2}, {3, 4, 5}, {1, 0, 0}, 0.3f, {1, 1.5f, 1}, false},
        {"WingR", 4, 3, {0, -2, 0}, {-4, 6, 1}, {0, 1, 1}, -0.7f, {1, 1, 1}, false},
        {"WingL", 5, 3, {0, 2, 0}, {-4, -6, 1}, {0, 1, -1}, 0.7f, {1, 1, 1}, true},
    };
    const float masterScale = 2.0f;
    // World transform of each node at rest (row vectors): scale, turn (the keyframer's angle
    // runs the other way), move, then the parent's.
    std::map<int16_t, D3DXMATRIX> world;
    std::function<D3DXMATRIX(int16_t)> worldOf = [&](int16_t id) {
        if (auto found = world.find(id); found != world.end())
            return found->second;
        const Part& p = *std::find_if(std::begin(parts), std::end(parts), [&](const Part& q) { return q.id == id; });
        D3DXMATRIX s, r, t;
        D3DXMatrixScaling(&s, p.scale.x, p.scale.y, p.scale.z);
        D3DXMatrixRotationAxis(&r, &p.axis, -p.angle);
        D3DXMatrixTranslation(&t, p.position.x, p.position.y, p.position.z);
        D3DXMATRIX m = s * r * t;
        if (p.parent != -1)
            m = m * worldOf(p.parent);
        return world[id] = m;
    };
    // Each mesh: a wedge in its own axes, written in world coordinates. The node's frame sits at
    // the pivot, so the mesh's axes are the node's moved back by it; a mirrored mesh's X axis runs
    // the other way.
    const std::vector<float> local = {0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1};
    const std::vector<uint16_t> faces = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    std::vector<Chunk> meshes, nodes;
    for (const Part& p : parts) {
        D3DXMATRIX unpivot;
        D3DXMatrixTranslation(&unpivot, -p.pivot.x, -p.pivot.y, -p.pivot.z);
        D3DXMATRIX axes = unpivot * worldOf(p.id);
        if (p.mirrored) {
            axes._11 = -axes._11;
            axes._12 = -axes._12;
            axes._13 = -axes._13;
        }
        ASSERT_EQ(p.mirrored, D3DXMatrixDeterminant(&axes) < 0.0f);
        std::vector<float> vertices;
        for (size_t v = 0; v < local.size(); v += 3) {
            const D3DXVECTOR3 corner(local[v], local[v + 1], local[v + 2]);
            D3DXVECTOR3 placed;
            D3DXVec3TransformCoord(&placed, &corner, &axes);
            vertices.insert(vertices.end(), {placed.x, placed.y, placed.z});
        }
        Chunk matrix(0x4160);
        for (int row = 0; row < 4; ++row)
            matrix.F32s({axes.m[row][0], axes.m[row][1], axes.m[row][2]});
        if (std::string(p.name) != "$$$DUMMY")
            meshes.push_back(MeshObject(p.name, vertices, faces, {matrix}));
        Chunk node = ObjectNode(p.id, p.name, p.parent,
                                {Chunk(0xB013).F32s({p.pivot.x, p.pivot.y, p.pivot.z}),
                                 p.parent == -1 ? Track(0xB020, {{0, p.position.x, p.position.y, p.position.z},
                                                                 {30, p.position.x, p.position.y, p.position.z + 50}})
                                                : Track(0xB020, {{0, p.position.x, p.position.y, p.position.z}}),
                                 Track(0xB021, {{0, p.angle, p.axis.x, p.axis.y, p.axis.z}}),
                                 Track(0xB022, {{0, p.scale.x, p.scale.y, p.scale.z}})});
        nodes.push_back(node);
    }
    Chunk editor(0x3D3D), keyframer(0xB000);
    editor.Add(Chunk(0x0100).F32(masterScale));
    for (const Chunk& mesh : meshes)
        editor.Add(mesh);
    for (const Chunk& node : nodes)
        keyframer.Add(node);
    ModelPtr model = Build(Chunk(0x4D4D).Add(editor).Add(keyframer).Bytes());
    ASSERT_TRUE(model);
    ASSERT_EQ(4u, model->m_partCount);
    // Parts follow the nodes' order; each lands on its mesh's world coordinates in metres.
    const char* order[] = {"Canopy", "Body", "WingR", "WingL"};
    for (uint32_t part = 0; part < 4; ++part) {
        SCOPED_TRACE(order[part]);
        const Mesh3DS& mesh = *std::find_if(scene.meshes.begin(), scene.meshes.end(),
                                            [&](const Mesh3DS& m) { return m.name == order[part]; });
        ExpectSameTriangles(Expected(mesh, nullptr, Scaling(masterScale * kInchesToMetres)),
                            PartTriangles(model.get(), part), 1e-4f);
    }
    // The group flies up 50 inches in 2 s: at its start the animation leaves every part where it
    // is, later all of them move together.
    for (uint32_t part = 0; part < 4; ++part) {
        for (float t : {0.0f, 2.0f}) {
            D3DXMATRIX* m = nullptr;
            AnimationGetNodeMatrix(model->m_parts[part].animationTrack, nullptr, t, &m);
            ASSERT_TRUE(m);
            D3DXMATRIX expected;
            D3DXMatrixTranslation(&expected, 0, 0, t == 0.0f ? 0.0f : 50 * masterScale * kInchesToMetres);
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(expected.m[r][c], m->m[r][c], 1e-4f) << order[part] << " at " << t;
            }
        }
    }
}

TEST_F(Model3DSTest, ScenesWithoutInstancesFail)
{
    // A node that names no mesh, and no other node: nothing to build.
    ModelPtr model = Build(File({MeshObject("A", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})}, {ObjectNode(0, "B", -1)}),
                           false, E_FAIL);
    EXPECT_FALSE(model);
    Model_* out = reinterpret_cast<Model_*>(1);
    EXPECT_EQ(E_INVALIDARG, Build3DSModel(nullptr, false, nullptr, &out));
}

}  // namespace
// Meshes hang below a camera, its target and a light: each of them places its child by its own
// transform. The camera at (10, 0, 0) looks along +y at its target, so its x axis points along
// +x, its y axis up (+z) and its z axis back (-y). A spotlight nothing hangs below is left out.
TEST_F(Model3DSTest, CamerasTargetsAndLightsPlaceWhatHangsBelowThem)
{
    // A triangle about the origin of the given axes (rows x, y, z, origin), in world coordinates.
    auto mesh = [](const std::string& name, const std::array<D3DXVECTOR3, 4>& axes) {
        std::vector<float> vertices;
        for (const D3DXVECTOR3& local : {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0)}) {
            const D3DXVECTOR3 world = axes[3] + local.x * axes[0] + local.y * axes[1] + local.z * axes[2];
            vertices.insert(vertices.end(), {world.x, world.y, world.z});
        }
        Chunk matrix(0x4160);
        for (const D3DXVECTOR3& row : axes)
            matrix.F32s({row.x, row.y, row.z});
        return MeshObject(name, vertices, {0, 1, 2}, {matrix});
    };
    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    const std::array<D3DXVECTOR3, 3> camera = {x, z, -y};
    const std::vector<uint8_t> bytes = File(
        {mesh("Offset", {camera[0], camera[1], camera[2], D3DXVECTOR3(13, 20, 4)}),
         mesh("Ahead", {camera[0], camera[1], camera[2], D3DXVECTOR3(10, 20, 0)}),
         mesh("AtTarget", {x, y, z, D3DXVECTOR3(10, 50, 1)}), mesh("ByLight", {x, y, z, D3DXVECTOR3(5, 0, 100)})},
        {KeyframerNode(0xB003, 0, "Cam", -1, {Track(0xB020, {{0, 10, 0, 0}, {30, 10, 0, 10}})}),
         KeyframerNode(0xB004, 1, "Cam", -1, {Track(0xB020, {{0, 10, 50, 0}})}),
         KeyframerNode(0xB005, 2, "Omni", -1, {Track(0xB020, {{0, 0, 0, 100}})}),
         KeyframerNode(0xB007, 5, "Spot", -1, {Track(0xB020, {{0, 0, 0, 50}})}),
         KeyframerNode(0xB006, 8, "Spot", -1, {Track(0xB020, {{0, 0, 0, 0}})}),
         ObjectNode(3, "Offset", 0, {Track(0xB020, {{0, 3, 4, -20}})}),
         ObjectNode(4, "Ahead", 0, {Track(0xB020, {{0, 0, 0, -20}})}),
         ObjectNode(6, "AtTarget", 1, {Track(0xB020, {{0, 0, 0, 1}})}),
         ObjectNode(7, "ByLight", 2, {Track(0xB020, {{0, 5, 0, 0}})})});
    ModelPtr model = Build(bytes);
    ASSERT_TRUE(model);
    ASSERT_EQ(4u, model->m_partCount);
    // The camera, its target and the light stay for their children; the spotlight and its
    // target go.
    ASSERT_EQ(7u, scene.nodes.size());
    for (const Node3DS& node : scene.nodes)
        EXPECT_NE("Spot", node.name);
    for (uint32_t part = 0; part < 4; ++part) {
        SCOPED_TRACE(part);
        ExpectSameTriangles(Expected(scene.meshes[part], nullptr, Scaling(kInchesToMetres)),
                            PartTriangles(model.get(), part), 1e-4f);
    }
    // The camera rises 10 inches in 2 s and keeps looking at its target: the mesh ahead of it on
    // its line of sight goes with it, 20 inches from it along the new line of sight.
    D3DXVECTOR3 sight(0, 50, -10);
    D3DXVec3Normalize(&sight, &sight);
    const D3DXVECTOR3 origin = D3DXVECTOR3(10, 20, 0) * kInchesToMetres;
    const D3DXVECTOR3 expected = (D3DXVECTOR3(10, 0, 10) + 20 * sight) * kInchesToMetres;
    D3DXMATRIX* m = nullptr;
    AnimationGetNodeMatrix(model->m_parts[1].animationTrack, nullptr, 2.0f, &m);
    ASSERT_TRUE(m);
    D3DXVECTOR3 moved;
    D3DXVec3TransformCoord(&moved, &origin, m);
    EXPECT_NEAR(expected.x, moved.x, 1e-4f);
    EXPECT_NEAR(expected.y, moved.y, 1e-4f);
    EXPECT_NEAR(expected.z, moved.z, 1e-4f);
}

}  // namespace importtest
