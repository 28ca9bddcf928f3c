#include "EntryFixture.h"
#include "TestData.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/import/VrmlImporter.h"
#include "engine/render/Material_.h"
#include "libs/scenegraph/CommonNodes.h"
#include "libs/scenegraph/GeometryNodes.h"
#include "libs/scenegraph/ParseReason.h"
#include "libs/scenegraph/SceneGraph.h"
#include "libs/scenegraph/SceneLoadFromBuffer.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>

namespace entrytest {
namespace {

using CyberX3D::Node;
using CyberX3D::NodeType;
using CyberX3D::SceneGraph;

std::vector<uint8_t> Vrml(const std::string& body)
{
    const std::string text = "#VRML V2.0 utf8\n" + body;
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::unique_ptr<SceneGraph> Parse(const std::string& body)
{
    const std::vector<uint8_t> bytes = Vrml(body);
    auto scene = std::make_unique<SceneGraph>();
    EXPECT_TRUE(CyberX3D::LoadSceneFromBuffer(scene.get(), bytes.data(), bytes.size(), true, nullptr, nullptr));
    return scene;
}

// A triangle of the file's points (1 2 3), (4 5 6), (7 8 9) with texture coordinates.
const char kTriangle[] =
    "geometry IndexedFaceSet { coord Coordinate { point [1 2 3, 4 5 6, 7 8 9] } coordIndex [0 1 2]"
    " texCoord TextureCoordinate { point [0.25 0.75, 0 0, 1 1] } }";

std::string Shape(const std::string& appearance, const std::string& geometry = kTriangle)
{
    return "Shape { " + appearance + " " + geometry + " }\n";
}

void ExpectColor(const D3DCOLORVALUE& c, float r, float g, float b, float a, const char* what)
{
    EXPECT_FLOAT_EQ(r, c.r) << what;
    EXPECT_FLOAT_EQ(g, c.g) << what;
    EXPECT_FLOAT_EQ(b, c.b) << what;
    EXPECT_FLOAT_EQ(a, c.a) << what;
}

TEST(VrmlAppearance, MaterialFieldsBecomeTheDescriptor)
{
    auto scene = Parse(
        "DEF M Appearance { material Material { diffuseColor 0.5 0.25 1 ambientIntensity 0.5 transparency 0.3"
        " specularColor 0 0.5 0 emissiveColor 0 0 0 shininess 0.2 } }\n"
        "DEF T Appearance { material Material { transparency 1.5 } }\n"
        "DEF D Appearance { }\n");
    MaterialDescStruct_TYP desc = DescribeVrmlAppearance(scene->findNode("M"), 1);
    ExpectColor(desc.color, 0.5f, 0.25f, 1.0f, 0.7f, "color");
    ExpectColor(desc.ambient, 0.25f, 0.125f, 0.5f, 1.0f, "ambient");
    ExpectColor(desc.specular, 0.0f, 0.5f, 0.0f, 1.0f, "specular");
    ExpectColor(desc.emissive, 0.0f, 0.0f, 0.0f, 0.0f, "black emissive");
    EXPECT_FLOAT_EQ(20.0f, desc.power);
    EXPECT_EQ(0, desc.twoSided);
    EXPECT_EQ(0, desc.hasBaseStage);
    EXPECT_EQ(nullptr, desc.baseTextureName);
    FreeDescStrings(desc);

    // A transparency above 1 gives no alpha of its own: the colour is not black, so 1.
    desc = DescribeVrmlAppearance(scene->findNode("T"), 0);
    EXPECT_EQ(1.0f, desc.color.a);
    EXPECT_EQ(1, desc.twoSided);
    FreeDescStrings(desc);

    desc = DescribeVrmlAppearance(scene->findNode("D"), 1);
    ExpectColor(desc.color, 0.8f, 0.8f, 0.8f, 1.0f, "default colour");
    uint32_t ambientBits;
    std::memcpy(&ambientBits, &desc.ambient.r, 4);
    EXPECT_EQ(0x3E23D70Bu, ambientBits);
    ExpectColor(desc.specular, 0, 0, 0, 1, "default specular");
    ExpectColor(desc.emissive, 0, 0, 0, 1, "default emissive");
    EXPECT_EQ(20.0f, desc.power);
    FreeDescStrings(desc);
}

TEST(VrmlAppearance, TexturesTheirRepetitionAndTransform)
{
    auto scene = Parse(
        "DEF A Appearance { texture ImageTexture { url [\"first.png\" \"second.png\"] repeatS FALSE } }\n"
        "DEF B Appearance { texture MovieTexture { url \"clip.mpg\" } textureTransform TextureTransform { } }\n"
        "DEF C Appearance { texture PixelTexture { repeatT FALSE }"
        " textureTransform TextureTransform { translation 0.5 0.25 rotation 1.5707963 scale 2 3 center 1 0 } }\n"
        "DEF E Appearance { textureTransform TextureTransform { translation 1 1 } }\n");
    MaterialDescStruct_TYP desc = DescribeVrmlAppearance(scene->findNode("A"), 1);
    EXPECT_STREQ("first.png", desc.baseTextureName);
    EXPECT_EQ(1, desc.tint);
    EXPECT_EQ(1, desc.hasBaseStage);
    EXPECT_EQ(3u, desc.baseStage.addressU);
    EXPECT_EQ(1u, desc.baseStage.addressV);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(r == c ? 1.0f : 0.0f, desc.baseStage.matrix[r][c]);
    FreeDescStrings(desc);

    desc = DescribeVrmlAppearance(scene->findNode("B"), 1);
    EXPECT_STREQ("clip.mpg", desc.baseTextureName);
    EXPECT_EQ(0, desc.hasBaseStage);  // a default transform changes nothing
    EXPECT_EQ(1u, desc.baseStage.addressU);
    FreeDescStrings(desc);

    // p T(t) T(c) Rz(pi/2) S(2, 3) T(-c), row vectors: translated first, turned and scaled about
    // the centre afterwards.
    desc = DescribeVrmlAppearance(scene->findNode("C"), 1);
    EXPECT_EQ(nullptr, desc.baseTextureName);
    EXPECT_EQ(0, desc.tint);
    EXPECT_EQ(1, desc.hasBaseStage);
    EXPECT_EQ(1u, desc.baseStage.addressU);
    EXPECT_EQ(3u, desc.baseStage.addressV);
    const float(&m)[4][4] = desc.baseStage.matrix;
    // (1, 0) + t = (1.5, 0.25); + c = (2.5, 0.25); turned (-0.25, 2.5); scaled (-0.5, 7.5); - c.
    const float u = 1 * m[0][0] + 0 * m[1][0] + m[3][0];
    const float v = 1 * m[0][1] + 0 * m[1][1] + m[3][1];
    EXPECT_NEAR(-1.5f, u, 1e-5f);
    EXPECT_NEAR(7.5f, v, 1e-5f);
    // The u axis turns onto v, then takes v's scale; v turns onto -u with u's scale.
    EXPECT_NEAR(0.0f, m[0][0], 1e-5f);
    EXPECT_NEAR(3.0f, m[0][1], 1e-5f);
    EXPECT_NEAR(-2.0f, m[1][0], 1e-5f);
    FreeDescStrings(desc);

    // Without a texture a transform is ignored.
    desc = DescribeVrmlAppearance(scene->findNode("E"), 1);
    EXPECT_EQ(0, desc.hasBaseStage);
    EXPECT_EQ(0.0f, desc.baseStage.matrix[3][0]);
    FreeDescStrings(desc);
}

TEST(VrmlMaterialKey, OrdersByColoursThenPower)
{
    MaterialDescStruct_TYP a;
    std::memset(&a, 0, sizeof a);
    MaterialDescStruct_TYP b = a;
    EXPECT_FALSE(CompareMaterialKey(a, b));
    b.power = 1.0f;
    EXPECT_TRUE(CompareMaterialKey(a, b));
    a.emissive.a = 0.5f;  // colours decide before power
    EXPECT_FALSE(CompareMaterialKey(a, b));
    EXPECT_TRUE(CompareMaterialKey(b, a));
    b.color.r = 0.1f;
    EXPECT_TRUE(CompareMaterialKey(a, b));
    b.twoSided = 1;  // not part of the key
    a.color.r = 0.1f;
    a.emissive.a = 0.0f;
    a.power = 1.0f;
    EXPECT_FALSE(CompareMaterialKey(a, b));
    EXPECT_FALSE(CompareMaterialKey(b, a));
}

TEST(VrmlImporterHead, OnlyVrmlIsTaken)
{
    VrmlImporter* importer = reinterpret_cast<VrmlImporter*>(0x10);
    const std::string xml = "<?xml version=\"1.0\"?>";
    EXPECT_FALSE(CreateVrmlImporter(xml.data(), static_cast<uint32_t>(xml.size()), &importer));
    EXPECT_EQ(reinterpret_cast<VrmlImporter*>(0x10), importer);
    EXPECT_FALSE(IsVrmlData("#VRM", 4));
    EXPECT_TRUE(IsVrmlData("#VRML", 5));
    Model_* model = nullptr;
    EXPECT_EQ(E_FAIL, VrmlImporterBuildModel(nullptr, nullptr, &model));
    DestroyVrmlImporter(nullptr);
}

using VrmlImporterModels = EntryTest;

// Loads a VRML text through the model-file entry.
HRESULT LoadVrml(ModelFiles& files, const std::string& body, Model_** model)
{
    files.Add("scene.wrl", Vrml(body));
    return LoadModelEx("scene.wrl", 0, 1, 1, 1, 0, model, 1, 1);
}

TEST_F(VrmlImporterModels, LightsAndVerticesTurnToEngineAxes)
{
    ModelFiles files;
    Model_* model = nullptr;
    ASSERT_EQ(S_OK, LoadVrml(files,
                             "Transform { translation 10 0 0 children [\n"
                             "  PointLight { location 1 2 3 color 1 0.5 0 intensity 0.3 on FALSE }\n"
                             "  DirectionalLight { color 0 0 1 direction 1 0 0 }\n"
                             "] }\n" +
                                 Shape("") + "Transform { translation 0 0 5 children [ " + Shape("") + " ] }\n",
                             &model));
    ASSERT_NE(nullptr, model);
    ASSERT_EQ(2u, model->m_lightCount);
    const ModelLightRecord& point = model->m_lights[0];
    EXPECT_EQ((std::vector<float>{1, -3, 2}), std::vector<float>(point.position, point.position + 3));
    EXPECT_EQ((std::vector<float>{1, 0.5f, 0}), std::vector<float>(point.color, point.color + 3));
    const ModelLightRecord& directional = model->m_lights[1];
    EXPECT_EQ((std::vector<float>{0, 0, 0}), std::vector<float>(directional.position, directional.position + 3));

    ASSERT_EQ(2u, model->m_partCount);
    for (uint32_t part = 0; part < 2; ++part) {
        EXPECT_EQ(1, model->m_parts[part].faceCount);
        EXPECT_EQ(static_cast<int32_t>(part), model->m_parts[part].sourceId[0]);
        EXPECT_EQ(-1, model->m_parts[part].sourceId[1]);
        EXPECT_EQ(nullptr, model->m_parts[part].material);  // a shape without appearance
        const std::vector<D3DXVECTOR3> corners = PartPositions(model, part);
        const float shift = part == 0 ? 0.0f : 5.0f;
        bool found = false;
        for (const D3DXVECTOR3& p : corners)
            found = found || (p.x == 1.0f && p.y == -3.0f - shift && p.z == 2.0f);
        EXPECT_TRUE(found) << "part " << part;
        bool uv = false;
        for (const auto& t : PartTexCoords(model, part))
            uv = uv || (t.first == 0.25f && t.second == -0.75f);
        EXPECT_TRUE(uv) << "part " << part;
    }
    ReleaseModel(model);
}

TEST_F(VrmlImporterModels, AppearancesShareMaterials)
{
    const std::string solid = "geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] }"
                              " coordIndex [0 1 2] }";
    const std::string twoSided = "geometry IndexedFaceSet { solid FALSE coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] }"
                                 " coordIndex [0 1 2] }";
    ModelFiles files;
    Model_* model = nullptr;
    ASSERT_EQ(S_OK, LoadVrml(files,
                             Shape("appearance DEF A Appearance { material Material { diffuseColor 1 0 0 } }", solid) +
                                 Shape("appearance USE A", solid) + Shape("appearance USE A", twoSided) +
                                 Shape("appearance Appearance { material Material { diffuseColor 1 0 0 } }", solid) +
                                 Shape("appearance Appearance { }", solid),
                             &model));
    ASSERT_NE(nullptr, model);
    ASSERT_EQ(5u, model->m_partCount);
    Material_* red = model->m_parts[0].material;
    ASSERT_NE(nullptr, red);
    EXPECT_EQ(red, model->m_parts[1].material);
    EXPECT_NE(red, model->m_parts[2].material);
    EXPECT_TRUE(model->m_parts[2].material->m_flags & MATERIAL_TWO_SIDED);
    EXPECT_FALSE(red->m_flags & MATERIAL_TWO_SIDED);
    EXPECT_EQ(red, model->m_parts[3].material);  // equal content, other node
    EXPECT_EQ(0.8f, Diffuse(model->m_parts[4].material).r);
    // The model's parts hold the only references left.
    EXPECT_EQ(3, red->m_refCount);
    ReleaseModel(model);
}

TEST_F(VrmlImporterModels, CollisionProxiesAreNotDrawn)
{
    // The proxy (a quad of two triangles) only stands in for collisions; the children (one
    // triangle each) are drawn, also where the Collision node is used again.
    const std::string proxy = "proxy Shape { geometry IndexedFaceSet { coord Coordinate {"
                              " point [0 0 0, 9 0 0, 9 9 0, 0 9 0] } coordIndex [0 1 2 3] } }";
    ModelFiles files;
    Model_* model = nullptr;
    ASSERT_EQ(S_OK, LoadVrml(files,
                             "DEF C Collision { " + proxy + " children [ " + Shape("") + " ] }\n" +
                                 "Transform { translation 0 0 5 children USE C }\n" +
                                 "Collision { collide FALSE children [ " + Shape("") + " ] " + proxy + " }\n",
                             &model));
    ASSERT_NE(nullptr, model);
    ASSERT_EQ(3u, model->m_partCount);
    for (uint32_t part = 0; part < model->m_partCount; ++part)
        EXPECT_EQ(1, model->m_parts[part].faceCount) << part;
    ReleaseModel(model);
}

// A unit cube moved to x, its faces wound counter-clockwise seen from outside; with `normals` the
// file gives each corner the normal pointing away from the cube's centre (a rounded look that the
// faces alone do not give).
std::string Cube(int x, bool normals)
{
    std::string geometry =
        "geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 1 1 0, 0 1 0, 0 0 1, 1 0 1, 1 1 1, 0 1 1] }"
        " coordIndex [0 3 2 1 -1 4 5 6 7 -1 0 1 5 4 -1 3 7 6 2 -1 0 4 7 3 -1 1 2 6 5]";
    if (normals)
        geometry += " normal Normal { vector [-1 -1 -1, 1 -1 -1, 1 1 -1, -1 1 -1, -1 -1 1, 1 -1 1, 1 1 1, -1 1 1] }";
    geometry += " }";
    return "Transform { translation " + std::to_string(x) + " 0 0 children [ " + Shape("", geometry) + " ] }\n";
}

// A number as a VRML file writes it, whatever the C library's locale.
std::string Number(double value)
{
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

// The unit normal of a triangle wound counter-clockwise seen from the side it faces.
D3DXVECTOR3 FaceNormal(const D3DXVECTOR3* corners)
{
    const D3DXVECTOR3 e1 = corners[1] - corners[0], e2 = corners[2] - corners[0];
    D3DXVECTOR3 normal;
    D3DXVec3Cross(&normal, &e1, &e2);
    D3DXVec3Normalize(&normal, &normal);
    return normal;
}

// Every shape is lit by its own normals: those the file gives, and where it gives none, those of
// its faces (the cube's default crease angle 0 keeps them apart). A cube left with zero normals is
// drawn by the ambient light alone, a fifth as bright as its neighbour; normals that a later shape
// gives are not dropped because the first shape has none.
TEST_F(VrmlImporterModels, ShapesKeepTheirGivenNormalsAndTheOthersAreComputed)
{
    auto expectNear = [](const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, const std::string& where) {
        EXPECT_NEAR(expected.x, actual.x, 1e-5f) << where;
        EXPECT_NEAR(expected.y, actual.y, 1e-5f) << where;
        EXPECT_NEAR(expected.z, actual.z, 1e-5f) << where;
    };
    ModelFiles files;
    Model_* model = nullptr;
    for (const bool firstGiven : {true, false}) {
        SCOPED_TRACE(firstGiven ? "the first cube gives normals" : "the second cube gives normals");
        ASSERT_EQ(S_OK, LoadVrml(files, Cube(0, firstGiven) + Cube(3, !firstGiven), &model));
        ASSERT_NE(nullptr, model);
        ASSERT_EQ(2u, model->m_partCount);
        for (uint32_t part = 0; part < 2; ++part) {
            const bool given = (part == 0) == firstGiven;
            const float x = part == 0 ? 0.0f : 3.0f;
            const std::vector<D3DXVECTOR3> positions = PartPositions(model, part);
            const std::vector<D3DXVECTOR3> normals = PartNormals(model, part);
            ASSERT_EQ(36u, normals.size()) << part;
            for (size_t c = 0; c < normals.size(); ++c) {
                const std::string where = "part " + std::to_string(part) + ", corner " + std::to_string(c);
                if (given) {
                    // The file's normal of the corner, away from the centre.
                    D3DXVECTOR3 away = positions[c] - D3DXVECTOR3(x + 0.5f, -0.5f, 0.5f);
                    D3DXVec3Normalize(&away, &away);
                    expectNear(away, normals[c], where);
                } else {
                    expectNear(FaceNormal(&positions[c - c % 3]), normals[c], where);
                }
            }
        }
        ReleaseModel(model);
    }
}

// The cube of Cube() centred on the origin, with the normals of its faces when `normals`.
std::string CentredCube(bool normals)
{
    std::string geometry =
        "geometry IndexedFaceSet { coord Coordinate { point [-1 -1 -1, 1 -1 -1, 1 1 -1, -1 1 -1, -1 -1 1, 1 -1 1,"
        " 1 1 1, -1 1 1] } coordIndex [0 3 2 1 -1 4 5 6 7 -1 0 1 5 4 -1 3 7 6 2 -1 0 4 7 3 -1 1 2 6 5]";
    if (normals)
        geometry += " normal Normal { vector [0 0 -1, 0 0 1, 0 -1 0, 0 1 0, -1 0 0, 1 0 0] } normalPerVertex FALSE";
    return Shape("", geometry + " }");
}

// Under every transform, mirroring, uneven or shearing as well, a solid's faces stay wound
// counter-clockwise seen from outside (the side that is drawn) and the normals of its corners are
// those of its faces: given ones turned as normals are, computed ones from the faces as wound.
TEST_F(VrmlImporterModels, FacesAndNormalsFaceOutwardsUnderEveryTransform)
{
    const struct Case {
        const char* name;
        const char* open;
        const char* close;
    } cases[] = {
        {"no transform", "", ""},
        {"mirrored", "Transform { scale -1 1 1 children [ ", " ] }"},
        {"turned inside out", "Transform { scale -1 -1 -1 children [ ", " ] }"},
        {"four times as deep", "Transform { scale 1 1 4 children [ ", " ] }"},
        {"scaled unevenly along turned axes",
         "Transform { rotation 0 1 0 0.7 scale 2 1 0.5 scaleOrientation 1 0 0 0.4 children [ ", " ] }"},
        {"sheared and mirrored", "Transform { scale 1 3 -1 children Transform { rotation 0 0 1 0.6 children [ ",
         " ] } }"},
    };
    ModelFiles files;
    for (const Case& c : cases) {
        for (const bool given : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (given ? ", normals of the faces" : ", computed normals"));
            Model_* model = nullptr;
            ASSERT_EQ(S_OK, LoadVrml(files, c.open + CentredCube(given) + c.close, &model));
            ASSERT_NE(nullptr, model);
            const std::vector<D3DXVECTOR3> positions = PartPositions(model, 0);
            const std::vector<D3DXVECTOR3> normals = PartNormals(model, 0);
            ASSERT_EQ(36u, positions.size());
            int outwards = 0, alongTheFace = 0;
            for (size_t t = 0; t < positions.size(); t += 3) {
                const D3DXVECTOR3 face = FaceNormal(&positions[t]);
                const D3DXVECTOR3 centre = (positions[t] + positions[t + 1] + positions[t + 2]) / 3.0f;
                outwards += D3DXVec3Dot(&face, &centre) > 0.0f ? 1 : 0;
                for (size_t k = t; k < t + 3; ++k)
                    alongTheFace += D3DXVec3Dot(&face, &normals[k]) > 0.9999f ? 1 : 0;
            }
            EXPECT_EQ(12, outwards) << "faces wound outwards";
            EXPECT_EQ(36, alongTheFace) << "corners whose normal is their face's";
            ReleaseModel(model);
        }
    }
}

// The normals of a shape without any are smooth between faces that meet at less than its crease
// angle and hard across the other edges: the distinct normals at each point of the shape, per
// point. Texture coordinates that differ at a point do not part its normals; the order of the
// faces does not matter.
TEST_F(VrmlImporterModels, ComputedNormalsFollowTheCreaseAngle)
{
    using Point = std::tuple<float, float, float>;
    auto normalsPerPoint = [](Model_* model) {
        std::map<Point, std::vector<D3DXVECTOR3>> found;
        const std::vector<D3DXVECTOR3> positions = PartPositions(model, 0);
        const std::vector<D3DXVECTOR3> normals = PartNormals(model, 0);
        for (size_t c = 0; c < positions.size(); ++c) {
            std::vector<D3DXVECTOR3>& list = found[Point(positions[c].x, positions[c].y, positions[c].z)];
            const bool known = std::any_of(list.begin(), list.end(), [&](const D3DXVECTOR3& n) {
                return D3DXVec3Dot(&n, &normals[c]) > 0.9999f;
            });
            if (!known)
                list.push_back(normals[c]);
        }
        return found;
    };
    const std::string cube = "coord Coordinate { point [-1 -1 -1, 1 -1 -1, 1 1 -1, -1 1 -1, -1 -1 1, 1 -1 1, 1 1 1,"
                             " -1 1 1] } coordIndex [0 3 2 1 -1 4 5 6 7 -1 0 1 5 4 -1 3 7 6 2 -1 0 4 7 3 -1 1 2 6 5]";
    const std::string seams = " texCoord TextureCoordinate { point [0 0, 1 0, 1 1, 0 1] }"
                              " texCoordIndex [0 1 2 3 -1 0 1 2 3 -1 0 1 2 3 -1 0 1 2 3 -1 0 1 2 3 -1 0 1 2 3]";
    const struct Case {
        const char* creaseAngle;
        bool textured;
        size_t normals;  // at each corner
    } cases[] = {{"0", false, 3}, {"1.5", false, 3}, {"1.6", false, 1}, {"4", false, 1}, {"4", true, 1}};
    ModelFiles files;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("creaseAngle ") + c.creaseAngle + (c.textured ? ", texture seams at the edges" : ""));
        Model_* model = nullptr;
        ASSERT_EQ(S_OK, LoadVrml(files,
                                 Shape("", std::string("geometry IndexedFaceSet { creaseAngle ") + c.creaseAngle + " " +
                                               cube + (c.textured ? seams : "") + " }"),
                                 &model));
        ASSERT_NE(nullptr, model);
        const auto found = normalsPerPoint(model);
        EXPECT_EQ(8u, found.size());
        for (const auto& [point, normals] : found) {
            EXPECT_EQ(c.normals, normals.size());
            // Smooth or not, every normal leans outwards.
            const D3DXVECTOR3 out(std::get<0>(point), std::get<1>(point), std::get<2>(point));
            for (const D3DXVECTOR3& n : normals)
                EXPECT_GT(D3DXVec3Dot(&n, &out), 0.0f);
        }
        ReleaseModel(model);
    }

    // An octagonal prism, its sides listed out of order, at creaseAngle 1: the sides (45 degrees
    // apart) meet smooth, the top (90 degrees from each) stays flat; no cap below.
    std::string points, faces = "7 6 5 4 3 2 1 0 -1 ";
    for (int ring = 0; ring < 2; ++ring) {
        for (int k = 0; k < 8; ++k) {
            const double angle = k * 3.14159265358979 / 4;
            points += Number(std::cos(angle)) + " " + std::to_string(-ring) + " " + Number(std::sin(angle)) + ", ";
        }
    }
    for (int k : {5, 0, 3, 6, 1, 7, 2, 4})
        faces += std::to_string(k) + " " + std::to_string((k + 1) % 8) + " " + std::to_string(8 + (k + 1) % 8) + " " +
                 std::to_string(8 + k) + " -1 ";
    Model_* model = nullptr;
    ASSERT_EQ(S_OK, LoadVrml(files,
                             Shape("", "geometry IndexedFaceSet { creaseAngle 1 coord Coordinate { point [" + points +
                                           "] } coordIndex [" + faces + "] }"),
                             &model));
    ASSERT_NE(nullptr, model);
    const auto found = normalsPerPoint(model);
    EXPECT_EQ(16u, found.size());
    for (const auto& [point, normals] : found) {
        const bool top = std::get<2>(point) == 0.0f;
        EXPECT_EQ(top ? 2u : 1u, normals.size()) << (top ? "top" : "bottom");
        // The sides' normal is level and points away from the axis, as the point does (to within the
        // weights of the triangles the sides are cut into).
        const D3DXVECTOR3& sides = *std::min_element(normals.begin(), normals.end(), [](const auto& a, const auto& b) {
            return std::fabs(a.z) < std::fabs(b.z);
        });
        EXPECT_NEAR(0.0f, sides.z, 1e-5f);
        EXPECT_GT(std::get<0>(point) * sides.x + std::get<1>(point) * sides.y, 0.98f);
    }
    ReleaseModel(model);
}

TEST_F(VrmlImporterModels, ShapesWithoutTrianglesAndFilesWithoutShapes)
{
    ModelFiles files;
    Model_* model = nullptr;
    // Faces of two corners still make a part, with no face and its material.
    ASSERT_EQ(S_OK,
              LoadVrml(files,
                       Shape("appearance Appearance { }",
                             "geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0] } coordIndex [0 1] }") +
                           Shape("", "geometry Box { }") + Shape("") +
                           Shape("", "geometry IndexedFaceSet { coordIndex [0 1 2] }"),
                       &model));
    ASSERT_NE(nullptr, model);
    ASSERT_EQ(2u, model->m_partCount);
    EXPECT_EQ(0, model->m_parts[0].faceCount);
    EXPECT_NE(nullptr, model->m_parts[0].material);
    EXPECT_EQ(1, model->m_parts[1].faceCount);
    ReleaseModel(model);

    // Nothing to build from: the result is the model constructor's refusal.
    EXPECT_LT(LoadVrml(files, Shape("", "geometry Sphere { }") + "PointLight { }\n", &model), 0);
    EXPECT_EQ(nullptr, model);
}

// A file that parses but gives no face fails as the model constructor fails, and the load says
// that the file holds nothing to draw, not that it does not parse.
TEST_F(VrmlImporterModels, FilesWithNothingToDrawSaySo)
{
    ModelFiles files;
    for (const std::string& body : {
             Shape("", "geometry Box { }") + Shape("", "geometry Sphere { }") + Shape("", "geometry Cone { }") +
                 Shape("", "geometry Cylinder { }"),
             Shape("", "geometry Text { string [ \"Haus\" ] }") +
                 Shape("", "geometry PointSet { coord Coordinate { point [0 0 0, 1 1 1] } }"),
             std::string("Inline { url \"haus.wrl\" }\nDirectionalLight { }\n"),
             Shape("", "geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0] } coordIndex [0 1] }"),
             std::string(),
         }) {
        Model_* model = nullptr;
        EXPECT_LT(LoadVrml(files, body, &model), 0) << body;
        EXPECT_EQ(nullptr, model) << body;
        EXPECT_EQ(static_cast<int>(CyberX3D::ParseReason::NothingToDraw), GetLastModelLoadReason(nullptr, 0, nullptr))
            << body;
        EXPECT_EQ("the file holds no faces to draw (only IndexedFaceSet geometry is drawn)",
                  std::string(GetLastModelLoadError(nullptr)));
    }
    // A file that does not parse keeps the parser's reason; one with a face loads and says nothing.
    Model_* model = nullptr;
    EXPECT_EQ(E_FAIL, LoadVrml(files, "Shape { geometry Box { size 1 } }", &model));
    EXPECT_EQ(static_cast<int>(CyberX3D::ParseReason::ExpectedNumber), GetLastModelLoadReason(nullptr, 0, nullptr));
    ASSERT_EQ(S_OK, LoadVrml(files, Shape("") + Shape("", "geometry Box { }"), &model));
    EXPECT_EQ(0, GetLastModelLoadReason(nullptr, 0, nullptr));
    ReleaseModel(model);
}

TEST_F(VrmlImporterModels, GeometryOnlyUnderAnUnresolvableExternProtoGivesNoModel)
{
    // The shapes lie in the fields of a node whose definition is in a file nobody can fetch: the
    // importer cannot know what the node makes of them, so nothing is drawn, and a load that
    // yields nothing to draw must not pass for a loaded model.
    ModelFiles files;
    for (const std::string& body : {
             std::string("EXTERNPROTO Cupboard [ field MFNode parts ] \"furniture.wrl#Cupboard\"\n"
                         "Transform { children [ Cupboard { parts [ Shape { geometry Box { } } ] } ] }\n"),
             std::string("EXTERNPROTO Lamp [ field MFNode parts ] [ \"lamps.wrl#Lamp\" ]\n"
                         "Lamp { parts [ Shape { geometry Box { } } ] }\nPointLight { location 0 0 3 }\n"),
         }) {
        Model_* model = nullptr;
        const HRESULT hr = LoadVrml(files, body, &model);
        EXPECT_EQ(nullptr, model) << body;
        EXPECT_TRUE(FAILED(hr) || model == nullptr) << body;
        ReleaseModel(model);
    }
}

TEST_F(VrmlImporterModels, TheLocaleIsRestoredAndTheSceneGraphDeleted)
{
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(nullptr, std::setlocale(LC_ALL, "C.UTF-8"));
    ModelFiles files;
    Model_* model = nullptr;
    EXPECT_EQ(S_OK, LoadVrml(files, Shape(""), &model));
    EXPECT_STREQ("C.UTF-8", std::setlocale(LC_ALL, nullptr));
    ReleaseModel(model);
    EXPECT_EQ(E_FAIL, LoadVrml(files, "Shape { geometry ", &model));  // does not parse
    EXPECT_EQ(nullptr, model);
    EXPECT_STREQ("C.UTF-8", std::setlocale(LC_ALL, nullptr));
    std::setlocale(LC_ALL, before.c_str());

    WaitForVrmlSceneDeletions();
    EXPECT_EQ(nullptr, Node::GetArena());
}

// What the importer should make of a scene graph, counted with the library's own walk.
struct Expected {
    uint32_t parts = 0;
    std::vector<int32_t> triangles;
    uint32_t lights = 0;
};

Expected Count(const SceneGraph& scene)
{
    Expected e;
    for (Node* node = scene.nextNode(nullptr); node; node = scene.nextNode(node)) {
        switch (node->getType()) {
        case NodeType::PointLight:
        case NodeType::SpotLight:
        case NodeType::DirectionalLight:
            ++e.lights;
            break;
        case NodeType::Shape: {
            const auto* geometry = static_cast<CyberX3D::ShapeNode*>(node)->getGeometry3DNode();
            std::vector<CyberX3D::Vec3f> positions, normals;
            std::vector<CyberX3D::Vec2f> texCoords;
            std::vector<CyberX3D::TriangleCorners> triangles;
            unsigned char solid = 0;
            if (geometry && geometry->GetTriangles(positions, texCoords, normals, triangles, solid) &&
                !positions.empty()) {
                ++e.parts;
                e.triangles.push_back(static_cast<int32_t>(triangles.size()));
            }
            break;
        }
        default:
            break;
        }
    }
    return e;
}

TEST_F(VrmlImporterModels, EveryVrmlFileOfTheTestData)
{
    const auto folder = testdata::shared("vrml97");
    KORVELIN_REQUIRE_SHARED(folder);
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".wrl")
            continue;
        ++files;
        const std::string path = entry.path().string();
        SceneGraph scene;
        const bool parses = scene.load(path.c_str());
        Model_* model = nullptr;
        const HRESULT result = LoadModelEx(path.c_str(), 0, 1, 1, 1, 0, &model, 1, 1);
        if (!parses) {
            EXPECT_EQ(S_OK, result) << path;
            EXPECT_EQ(nullptr, model) << path;
            continue;
        }
        const Expected expected = Count(scene);
        int32_t total = 0;
        for (int32_t t : expected.triangles)
            total += t;
        // Without a single triangle there is nothing to build: the model constructor refuses.
        if (total == 0) {
            EXPECT_LT(result, 0) << path;
            EXPECT_EQ(nullptr, model) << path;
            continue;
        }
        EXPECT_EQ(S_OK, result) << path;
        ASSERT_NE(nullptr, model) << path;
        EXPECT_EQ(expected.lights, model->m_lightCount) << path;
        std::vector<int32_t> triangles;
        for (uint32_t i = 0; i < model->m_partCount; ++i)
            triangles.push_back(model->m_parts[i].faceCount);
        EXPECT_EQ(expected.triangles, triangles) << path;
        ReleaseModel(model);
    }
    EXPECT_GE(files, 30);

    // One file checked by hand: the Wuson figure with its lamp.
    Model_* model = nullptr;
    ASSERT_EQ(S_OK, LoadModel((folder / "Wuson.wrl").string().c_str(), &model));
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(1u, model->m_partCount);
    EXPECT_GT(model->m_parts[0].faceCount, 1000);
    EXPECT_NE(nullptr, model->m_parts[0].material);
    ASSERT_EQ(1u, model->m_lightCount);
    EXPECT_EQ(1.0f, model->m_lights[0].color[0]);
    ReleaseModel(model);
}

}  // namespace
}  // namespace entrytest
