// Render calls on the real device into a window of the headless window system: backgrounds of
// every kind, fog, a small lit scene, a mirror, clip planes and the read-back hook, checked at
// sample pixels of the picture the hook sees.
#include "engine/core/AllGlobals_.h"
#include "engine/core/Device_.h"
#include "engine/core/EngineStartStruct_TYP.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/Light_.h"
#include "engine/core/View_.h"
#include "engine/core/client/StageWing.h"
#include "engine/import/Animation_.h"
#include "engine/import/VrmlImporter.h"
#include "engine/render/BackG_.h"
#include "engine/render/Fog_.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/Stretch.h"
#include "engine/render/Texture_.h"
#include "d3d8/Statistics.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/gdi/Gdi.h"
#include "win32/gdi/Bitmap.h"
#include "win32/user/User.h"
#include "../MovingAnimation.h"
#include "support/FailingNew.h"
#include "support/PixelColours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int kSize = 200;  // the window; the view shows 4 x 4 units at z = 0, 50 pixels a unit

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

::testing::AssertionResult Shows(uint32_t expected, uint32_t actual, int tolerance = 4)
{
    return testsupport::ShowsColour(expected, actual, tolerance);
}

// One parameter of a mesh: a square in the plane z from (x0, y0) to (x1, y1), facing +z.
struct Quad {
    float x0, y0, x1, y1, z;
};

class RenderPassDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_backend = korvelin::headless::Install(1600, 1000);
        korvelin::backend::InstallD3DWindowSystem();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = PlainWindowProc;
        windowClass.lpszClassName = "RenderPassView";
        RegisterClassA(&windowClass);
        m_window = CreateWindowExA(0, "RenderPassView", "view", WS_POPUP | WS_VISIBLE, 0, 0, kSize, kSize, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, m_window);
        ASSERT_EQ(S_OK, TVStart(nullptr)) << "no OpenGL";
        ASSERT_EQ(S_OK, CreateBackBuffer(m_window, &m_backBuffer, nullptr));
        Look({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
        m_params.backBuffer = m_backBuffer;
        m_params.view = m_view;
        m_params.readBackHook = &Capture;
        m_params.readBackUser = reinterpret_cast<uintptr_t>(this);
        m_params.categoryLevel = 3;
    }

    void TearDown() override
    {
        for (Object_* object : m_objects)
            ReleaseObject(&object);
        for (Model_* model : m_models)
            model->Release();
        for (Material_* material : m_materials)
            material->Release();
        for (Texture_* texture : m_textures)
            texture->Release();
        for (Light_* light : m_lights)
            ReleaseLight(&light);
        for (BackG_* background : m_backgrounds)
            ReleaseBackground(&background);
        if (m_view)
            ReleaseView(&m_view);
        if (m_backBuffer)
            ReleaseBackBuffer(&m_backBuffer);
        while (g_pAllGlobals)
            TVStop();
        if (m_window)
            DestroyWindow(m_window);
    }

    // The view: 4 x 4 units at the look-at point (or everywhere, parallel), near 1, far 100.
    void Look(D3DVECTOR eye, D3DVECTOR at, D3DVECTOR up, bool parallel = false)
    {
        if (m_view)
            ReleaseView(&m_view);
        ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, parallel ? 1 : 0, 4.0f, 4.0f, 1.0f, 100.0f, &m_view));
        m_params.view = m_view;
    }

    static BOOL Capture(uintptr_t user, const ReadBackInfo* info)
    {
        auto* self = reinterpret_cast<RenderPassDrawingTest*>(user);
        ++self->m_frames;
        self->m_info = *info;
        self->m_pixels.assign(size_t(kSize) * kSize, 0);
        for (int y = 0; y < kSize; ++y)
            std::memcpy(&self->m_pixels[size_t(y) * kSize], static_cast<const uint8_t*>(info->bits) + y * info->pitch,
                        kSize * 4);
        return self->m_present;
    }

    // Written locks of render targets the device has copied into OpenGL.
    static uint64_t Uploads()
    {
        korvelin::d3d::DeviceStatistics statistics;
        EXPECT_TRUE(korvelin::d3d::GetDeviceStatistics(g_pAllGlobals->m_devices.m_primary->m_device, &statistics));
        return statistics.surfaceUploads;
    }

    void Frame(std::vector<Object_*> objects = {}, std::vector<Light_*> lights = {})
    {
        const int before = m_frames;
        ASSERT_EQ(S_OK, RenderObjects(&m_params, uint32_t(objects.size()), objects.data(), uint32_t(lights.size()),
                                      lights.empty() ? nullptr : lights.data()));
        ASSERT_EQ(before + 1, m_frames) << "the hook saw no picture";
    }

    // What RefuseEachAllocationWithin draws.
    struct RefusedFrames {
        const char* within;  // a function: the allocations made inside it are refused in turn
        std::vector<Object_*> objects;
        std::function<void()> prepare;  // readies each frame (may be empty)
        std::function<void()> check;    // looks at a whole frame's picture
        // A refusal that the draw makes good, so that its frame is whole (may be empty).
        std::function<bool(const std::string& stack)> madeGood;
        uint64_t limit = 200;
    };

    // Draws frames with the n-th allocation made within `run.within` refused, n = 1, 2, ... until a
    // frame refuses nothing. A frame with a refusal fails with E_OUTOFMEMORY and reads nothing back
    // (a frame without that part counted as drawn is the fault); `check` then looks at the next
    // frame, drawn with memory. The frame that refuses nothing is drawn and checked. Answers that n.
    uint64_t RefuseEachAllocationWithin(const RefusedFrames& run)
    {
        uint64_t n = 1;
        for (;; ++n) {
            SCOPED_TRACE(n);
            if (run.prepare)
                run.prepare();
            const int before = m_frames;
            HRESULT drawn = E_FAIL;
            uint64_t refused = 0;
            std::string stack;
            {
                const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::All, {run.within});
                drawn = RenderObjects(&m_params, uint32_t(run.objects.size()),
                                      const_cast<Object_**>(run.objects.data()), 0, nullptr);
                refused = fail.Refused();
                stack = refused ? fail.RefusedStack() : std::string();
            }
            if (refused && !(run.madeGood && run.madeGood(stack))) {
                EXPECT_EQ(E_OUTOFMEMORY, drawn) << stack;
                EXPECT_EQ(before, m_frames) << "a frame without what memory ran short for was read back\n" << stack;
                Frame(run.objects);
            } else {
                EXPECT_EQ(S_OK, drawn) << stack;
                EXPECT_EQ(before + 1, m_frames) << stack;
            }
            run.check();
            if (!refused || HasFatalFailure() || n >= run.limit)
                return n;
        }
    }

    // The picture's pixel at window coordinates, without alpha.
    uint32_t At(int x, int y) const { return m_pixels.at(size_t(y) * kSize + size_t(x)) & 0xFFFFFF; }
    // The pixel showing the point (x, y) of the plane z = 0 with the default view.
    uint32_t World(float x, float y) const { return At(int((x + 2) / 4 * kSize), int((2 - y) / 4 * kSize)); }

    Material_* Color(float r, float g, float b, float a = 1.0f)
    {
        m_materials.push_back(new Material_(r, g, b, a, false));
        return m_materials.back();
    }

    Model_* MakeModel(const std::vector<std::pair<Quad, Material_*>>& quads)
    {
        std::vector<float> vertices;
        std::vector<uint32_t> indices;
        std::vector<ModelPart> parts;
        for (const auto& [q, material] : quads) {
            const uint32_t base = uint32_t(vertices.size() / 5);
            vertices.insert(vertices.end(), {q.x0, q.y0, q.z, 0, 1, q.x1, q.y0, q.z, 1, 1, q.x1, q.y1, q.z, 1, 0,
                                             q.x0, q.y1, q.z, 0, 0});
            indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            ModelPart part;
            std::memset(&part, 0, sizeof part);
            part.firstFace = int32_t(parts.size() * 2);
            part.faceCount = 2;
            part.material = material;
            part.sourceId[1] = part.sourceId[2] = -1;
            parts.push_back(part);
        }
        HRESULT status = E_FAIL;
        auto* model = new Model_(false, vertices.data(), nullptr, uint32_t(vertices.size() / 5), indices.data(),
                                 uint32_t(indices.size() / 3), parts.data(), uint32_t(parts.size()), nullptr, nullptr,
                                 &status, true, 0, 0, nullptr, true);
        EXPECT_EQ(S_OK, status);
        m_models.push_back(model);
        return model;
    }

    Object_* Place(Model_* model, const D3DXMATRIX* placement = nullptr)
    {
        Object_* object = nullptr;
        EXPECT_EQ(S_OK, CreateObject(model, &object, placement));
        m_objects.push_back(object);
        return object;
    }

    // A picture of one colour, or of four (top left, top right, bottom left, bottom right).
    Texture_* Picture(std::vector<uint32_t> argb, UINT width = 2, UINT height = 2)
    {
        if (argb.size() == 1)
            argb.assign(size_t(width) * height, argb[0]);
        Texture_* texture = nullptr;
        EXPECT_EQ(S_OK, CreateTextureFromPixels(argb.data(), nullptr, width, height, nullptr, &texture));
        m_textures.push_back(texture);
        return texture;
    }

    BackG_* Background(const BackgroundDescStruct_TYP& desc)
    {
        BackG_* background = nullptr;
        EXPECT_EQ(S_OK, CreateBackground(&desc, &background));
        m_backgrounds.push_back(background);
        return background;
    }

    // The model a VRML text makes.
    Model_* Vrml(const std::string& text)
    {
        const std::string file = "#VRML V2.0 utf8\n" + text;
        VrmlImporter* importer = nullptr;
        EXPECT_TRUE(CreateVrmlImporter(file.data(), uint32_t(file.size()), &importer));
        Model_* model = nullptr;
        EXPECT_EQ(S_OK, VrmlImporterBuildModel(importer, nullptr, &model));
        DestroyVrmlImporter(&importer);
        if (model)
            m_models.push_back(model);
        return model;
    }

    // A white directional light of the given diffuse and ambient strengths (no ambient part at 0)
    // shining along `direction`.
    Light_* DirectionalLight(float diffuse, float ambient, D3DVECTOR direction = {0, 0, -1})
    {
        LightDescStruct_TYP desc;
        LightDescSetDefaults(&desc);
        desc.light.Type = D3DLIGHT_DIRECTIONAL;
        desc.light.Diffuse = {diffuse, diffuse, diffuse, 1};
        if (ambient > 0)
            desc.light.Ambient = {ambient, ambient, ambient, 1};
        desc.light.Direction = direction;
        desc.diffuseOn = 1;
        desc.ambientOn = ambient > 0 ? 1 : 0;
        desc.specularOn = 0;
        desc.intensity = 1;
        Light_* light = nullptr;
        EXPECT_EQ(S_OK, CreateLight(&desc, &light));
        m_lights.push_back(light);
        if (direction.x == 0 && direction.y == 0 && direction.z < 0)
            return light;
        // A light shines along its transform's -z: the transform's rows are a turned frame whose z
        // axis points against the direction.
        D3DXVECTOR3 z(-direction.x, -direction.y, -direction.z), x, y;
        D3DXVec3Normalize(&z, &z);
        const D3DXVECTOR3 side = std::fabs(z.y) < 0.9f ? D3DXVECTOR3(0, 1, 0) : D3DXVECTOR3(1, 0, 0);
        D3DXVec3Cross(&x, &side, &z);
        D3DXVec3Normalize(&x, &x);
        D3DXVec3Cross(&y, &z, &x);
        D3DXMATRIX frame;
        D3DXMatrixIdentity(&frame);
        for (int c = 0; c < 3; ++c) {
            frame.m[0][c] = (&x.x)[c];
            frame.m[1][c] = (&y.x)[c];
            frame.m[2][c] = (&z.x)[c];
        }
        EXPECT_EQ(S_OK, LightSetTransform(light, &frame));
        return light;
    }

    // The light under which a VRML face of the default grey material shows VrmlGrey of the cosine
    // between its normal and the light: diffuse 0.8 and a full ambient part.
    Light_* VrmlLight(D3DVECTOR direction = {0, 0, -1}) { return DirectionalLight(0.8f, 1.0f, direction); }

    Light_* Headlight() { return DirectionalLight(1.0f, 0.0f); }

    std::shared_ptr<korvelin::headless::HeadlessBackend> m_backend;
    HWND m_window = nullptr;
    BackBuffer_* m_backBuffer = nullptr;
    View_* m_view = nullptr;
    RenderParamsStruct_TYP m_params = {};
    std::vector<Object_*> m_objects;
    std::vector<Model_*> m_models;
    std::vector<Material_*> m_materials;
    std::vector<Texture_*> m_textures;
    std::vector<Light_*> m_lights;
    std::vector<BackG_*> m_backgrounds;
    std::vector<uint32_t> m_pixels;
    ReadBackInfo m_info = {};
    int m_frames = 0;
    BOOL m_present = TRUE;
};

TEST_F(RenderPassDrawingTest, ASmallSceneIsDrawnLitOverItsBackground)
{
    BackgroundDescStruct_TYP plain = {};
    plain.topColor = {0, 0, 0.5f, 1};
    BackG_* background = Background(plain);
    m_params.background = background;
    Object_* red = Place(MakeModel({{{-1.5f, -0.5f, -0.5f, 0.5f, 0}, Color(1, 0, 0)}}));
    Object_* green = Place(MakeModel({{{0.5f, -0.5f, 1.5f, 0.5f, 0}, Color(0, 1, 0)}}));
    // A box in front of the green square: nearer surfaces hide farther ones.
    Object_* cover = Place(MakeModel({{{1.0f, -0.5f, 1.5f, 0.5f, 1}, Color(1, 1, 0)}}));
    const uint64_t uploads = Uploads();
    Frame({green, red, cover}, {Headlight()});

    EXPECT_TRUE(Shows(0xFF0000, World(-1, 0)));
    EXPECT_TRUE(Shows(0x00FF00, World(0.7f, 0)));
    EXPECT_TRUE(Shows(0xFFFF00, World(1.2f, 0)));
    for (auto [x, y] : {std::pair{0.0f, 0.0f}, {-1.9f, 1.9f}, {1.0f, -1.5f}})
        EXPECT_TRUE(Shows(0x00007F, World(x, y))) << x << "," << y;
    EXPECT_EQ(0u, m_info.partIndex);
    EXPECT_EQ(1u, m_info.partCount);
    EXPECT_EQ(kSize, m_info.partRect.right - m_info.partRect.left);

    // Without light the scene is dark; a hook that declines keeps the picture from the window.
    m_present = FALSE;
    Frame({green, red});
    EXPECT_TRUE(Shows(0x000000, World(-1, 0), 8)) << std::hex << World(-1, 0);
    HBITMAP shot = korvelin::headless::Screenshot(m_window);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 50, 100)) << "the window keeps the frame before";
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
    // The hook only reads: presenting the first frame and drawing the second copied nothing back.
    EXPECT_EQ(uploads, Uploads()) << "the read-back wrote the picture back";
}

// A VRML ground and a half-transparent panel over it, lit by one light from the eye's side: each
// surface shows emissive + material ambient (diffuse x ambientIntensity) x light ambient + diffuse
// x light diffuse, and the panel lets half the ground through.
TEST_F(RenderPassDrawingTest, VrmlMaterialsShowTheirColoursUnderALight)
{
    Model_* model = Vrml(R"(
        Shape {
          appearance Appearance { material Material { diffuseColor 0.8 0.8 0.8 ambientIntensity 0.5
                                                      emissiveColor 0.1 0 0 } }
          geometry IndexedFaceSet { coord Coordinate { point [-2 0 2, 2 0 2, 2 0 -2, -2 0 -2] }
                                    coordIndex [0 1 2 3] }
        }
        Shape {
          appearance Appearance { material Material { diffuseColor 1 0 0 transparency 0.5 } }
          geometry IndexedFaceSet { coord Coordinate { point [0 1 1, 2 1 1, 2 1 -1, 0 1 -1] }
                                    coordIndex [0 1 2 3] }
        })");
    ASSERT_NE(nullptr, model);

    Frame({Place(model)}, {DirectionalLight(0.5f, 0.2f)});

    // Ground: red 0.1 + 0.4 x 0.2 + 0.8 x 0.5 = 0.58, green and blue 0.48.
    const float ground[3] = {0.58f, 0.48f, 0.48f};
    // Panel: red 0.2 x 0.2 + 0.5, alpha 0.5 over the ground.
    const float panel[3] = {0.54f, 0, 0};
    auto rgb = [](const float c[3]) {
        auto byte = [](float v) { return uint32_t(std::lround(v * 255.0f)); };
        return byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
    };
    const float over[3] = {0.5f * panel[0] + 0.5f * ground[0], 0.5f * ground[1], 0.5f * ground[2]};
    EXPECT_TRUE(Shows(rgb(ground), World(-1, 0)));
    EXPECT_TRUE(Shows(rgb(over), World(1, 0)));
}

// The grey of a VRML face of diffuse colour 0.8 under VrmlLight: material ambient (0.8 x the default
// ambientIntensity 0.2) x 1 + 0.8 x 0.8 x the cosine between its normal and the light.
uint32_t VrmlGrey(float cosine)
{
    const uint32_t v = uint32_t(std::lround((0.16f + 0.64f * std::max(cosine, 0.0f)) * 255.0f));
    return v << 16 | v << 8 | v;
}

// The largest difference of two colours in one channel.
int Levels(uint32_t a, uint32_t b)
{
    int largest = 0;
    for (int shift : {0, 8, 16})
        largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return largest;
}

// Numbers as a VRML file writes them, whatever the C library's locale.
std::string VrmlNumber(float value)
{
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

// A point of a VRML list of points or vectors, "x y z, ".
std::string VrmlPoint(float x, float y, float z)
{
    return VrmlNumber(x).append(" ").append(VrmlNumber(y)).append(" ").append(VrmlNumber(z)).append(", ");
}

// What a VRML cube's corners say of its normals: nothing, its faces' normals (one a face), or
// normals away from its centre (a rounded look that its faces do not give).
enum class CubeNormals { None, OfFaces, Rounded };

// A unit cube of the file from x0 to x0 + 1, its top face at y = 0 (the plane z = 0 of the view)
// and centred on z = 0; each face has corners of its own, wound counter-clockwise from outside, so
// that the normals computed from its faces are the faces' own.
std::string VrmlCube(float x0, CubeNormals normals)
{
    // Corner k of the cube is (x0 + (k & 1), (k >> 1 & 1) - 1, (k >> 2 & 1) - 0.5).
    static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    static const char* const kFaceNormals[6] = {"0 0 -1", "0 0 1", "0 -1 0", "0 1 0", "-1 0 0", "1 0 0"};
    std::string points, indices, vectors;
    int next = 0;
    for (int f = 0; f < 6; ++f) {
        for (int k : kFaces[f]) {
            const float x = float(k & 1), y = float(k >> 1 & 1), z = float(k >> 2 & 1);
            points += VrmlPoint(x0 + x, y - 1, z - 0.5f);
            indices.append(std::to_string(next++)).append(" ");
            if (normals == CubeNormals::Rounded)
                vectors += VrmlPoint(x - 0.5f, y - 0.5f, z - 0.5f);
        }
        indices.append("-1 ");
        if (normals == CubeNormals::OfFaces)
            vectors.append(kFaceNormals[f]).append(", ");
    }
    std::string shape = std::string("Shape { appearance Appearance { material Material { diffuseColor 0.8 0.8 0.8 } }")
                            .append(" geometry IndexedFaceSet { coord Coordinate { point [")
                            .append(points)
                            .append("] } coordIndex [")
                            .append(indices)
                            .append("]");
    if (normals != CubeNormals::None)
        shape.append(" normal Normal { vector [").append(vectors).append("]");
    if (normals == CubeNormals::OfFaces)
        shape.append(" } normalPerVertex FALSE");
    else if (normals == CubeNormals::Rounded)
        shape.append(" }");
    return shape.append(" } }\n");
}

// Two VRML cubes side by side, one giving normals and the other none, in either order, under a
// light from the eye's side: each top face is lit as its normals say. A cube without normals is
// lit as fully as one whose normals are its faces' (not by the ambient light alone, as with zero
// normals), and rounded normals given after a cube without any shade their face (not dropped for
// normals computed from the faces).
TEST_F(RenderPassDrawingTest, VrmlCubesAreLitByTheirGivenOrComputedNormals)
{
    Light_* light = VrmlLight();
    // The face lit head-on shows 0.8, the light's ambient part alone 0.16, the rounded corners
    // (cos = 1 / sqrt 3) 0.53.
    const uint32_t lit = VrmlGrey(1.0f), rounded = VrmlGrey(1.0f / std::sqrt(3.0f));

    const struct Case {
        const char* name;
        CubeNormals left, right;
        uint32_t leftShows, rightShows;
    } cases[] = {
        {"normals of the faces, then none", CubeNormals::OfFaces, CubeNormals::None, lit, lit},
        {"none, then normals of the faces", CubeNormals::None, CubeNormals::OfFaces, lit, lit},
        {"rounded normals, then none", CubeNormals::Rounded, CubeNormals::None, rounded, lit},
        {"none, then rounded normals", CubeNormals::None, CubeNormals::Rounded, lit, rounded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model_* model = Vrml(VrmlCube(-1.5f, c.left) + VrmlCube(0.5f, c.right));
        ASSERT_NE(nullptr, model);
        Frame({Place(model)}, {light});
        for (float y : {-0.3f, 0.0f, 0.3f}) {
            EXPECT_TRUE(Shows(c.leftShows, World(-1.0f, y))) << "left cube at " << y;
            EXPECT_TRUE(Shows(c.rightShows, World(1.0f, y))) << "right cube at " << y;
        }
    }
}

// A slope rising at 45 degrees, given its face's normal or not, under an uneven scale that makes it
// four times as deep: it leans back to 14 degrees, and the given normal with it (turned as a
// direction it would lean forward to 76 degrees instead). Lit from above, both slopes show the grey
// of their face.
TEST_F(RenderPassDrawingTest, VrmlGivenNormalsFollowAnUnevenScale)
{
    auto slope = [](float x0, bool given) {
        static const float kCorners[4][2] = {{0, -0.25f}, {1, -0.25f}, {1, 0.25f}, {0, 0.25f}};
        std::string text = "Transform { scale 1 1 4 children Shape { appearance Appearance { material Material { } }"
                           " geometry IndexedFaceSet { coord Coordinate { point [";
        for (const auto& c : kCorners)
            text += VrmlPoint(x0 + c[0], c[1], -c[1]);
        text += "] } coordIndex [0 1 2 3]";
        if (given)
            text += " normal Normal { vector [0 1 1] } normalPerVertex FALSE";
        return text + " } } }\n";
    };
    Model_* model = Vrml(slope(-1.5f, true) + slope(0.5f, false));
    ASSERT_NE(nullptr, model);
    Frame({Place(model)}, {VrmlLight()});
    // The scaled face's normal is (0, 1, 1/4) of the file, normalised.
    const uint32_t face = VrmlGrey(1.0f / std::sqrt(1.0f + 1.0f / 16.0f));
    for (float y : {-0.5f, 0.0f, 0.5f}) {
        EXPECT_TRUE(Shows(face, World(-1.0f, y))) << "the given normal at " << y;
        EXPECT_TRUE(Shows(face, World(1.0f, y))) << "the computed normal at " << y;
    }
}

// A cube centred on its origin under "scale -1 1 1" is the same cube: seen from an oblique view with
// its back faces culled, it gives the plain cube's picture, with one grey for each of the three faces
// in view, whether the file gives the faces' normals or leaves them to be computed.
TEST_F(RenderPassDrawingTest, VrmlMirroredCubeIsDrawnAsThePlainCube)
{
    Look({4, -5, 6}, {0, 0, 0}, {0, 0, 1}, true);
    // Towards the light: (0.3, -0.5, 0.8) / 0.99 in the engine's axes.
    Light_* light = VrmlLight({-0.3f, 0.5f, -0.8f});
    auto cube = [](const std::string& transform, bool normals) {
        std::string text = "Transform { " + transform +
                           " children Shape { appearance Appearance { material Material { } }"
                           " geometry IndexedFaceSet { coord Coordinate { point [-0.8 -0.8 -0.8, 0.8 -0.8 -0.8,"
                           " 0.8 0.8 -0.8, -0.8 0.8 -0.8, -0.8 -0.8 0.8, 0.8 -0.8 0.8, 0.8 0.8 0.8, -0.8 0.8 0.8] }"
                           " coordIndex [0 3 2 1 -1 4 5 6 7 -1 0 1 5 4 -1 3 7 6 2 -1 0 4 7 3 -1 1 2 6 5]";
        if (normals)
            text += " normal Normal { vector [0 0 -1, 0 0 1, 0 -1 0, 0 1 0, -1 0 0, 1 0 0] } normalPerVertex FALSE";
        return text + " } } }\n";
    };
    // The faces in view, +x, -y and +z of the engine, by their cosines with the light.
    const uint32_t faces[3] = {VrmlGrey(0.3f / 0.98995f), VrmlGrey(0.5f / 0.98995f), VrmlGrey(0.8f / 0.98995f)};
    for (const bool normals : {true, false}) {
        SCOPED_TRACE(normals ? "normals of the faces" : "computed normals");
        std::vector<uint32_t> pictures[2];
        for (int mirrored = 0; mirrored < 2; ++mirrored) {
            Model_* model = Vrml(cube(mirrored ? "scale -1 1 1" : "", normals));
            ASSERT_NE(nullptr, model);
            Frame({Place(model)}, {light});
            pictures[mirrored] = m_pixels;
            for (const uint32_t face : faces) {
                const auto shown = std::count_if(m_pixels.begin(), m_pixels.end(),
                                                 [&](uint32_t p) { return testsupport::ColoursNear(face, p, 2); });
                EXPECT_GT(shown, 2000) << std::hex << face << (mirrored ? " mirrored" : " plain");
            }
        }
        int differing = 0;
        for (size_t i = 0; i < pictures[0].size(); ++i)
            differing += testsupport::ColoursNear(pictures[0][i], pictures[1][i], 2) ? 0 : 1;
        EXPECT_EQ(0, differing) << "pixels where the mirrored cube differs from the plain one";
    }
}

// Three towers, octagonal frusta of steep sides (70 degrees) with a flat top, seen from above under an
// oblique light, with the crease angles 0, 1 and 4: the first faceted, each face one grey; the second
// with a flat top and sides smooth across their 45-degree edges; the third smooth everywhere, its top
// shaded by the sides as well.
TEST_F(RenderPassDrawingTest, VrmlTowersAreSmoothWithinTheirCreaseAngle)
{
    Look({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true);
    Light_* light = VrmlLight({0.6f, 0.4f, -1.0f});
    constexpr float kTop = 0.25f, kBottom = 0.6f, kPi = 3.14159265f;
    // Corner k of a ring of the file, at x = cx, in the engine's axes (x, -z, y).
    auto corner = [](float cx, float radius, float y, int k) {
        const float angle = float(k % 8) * kPi / 4;
        return D3DXVECTOR3(cx + radius * std::cos(angle), -radius * std::sin(angle), y);
    };
    auto tower = [&](float cx, const char* creaseAngle) {
        std::string points, indices = "7 6 5 4 3 2 1 0 -1 ";
        for (int ring = 0; ring < 2; ++ring) {
            for (int k = 0; k < 8; ++k) {
                const D3DXVECTOR3 p = corner(cx, ring ? kBottom : kTop, ring ? -1.0f : 0.0f, k);
                points += VrmlPoint(p.x, p.z, -p.y);
            }
        }
        for (int k = 0; k < 8; ++k) {
            const int next = (k + 1) % 8;
            indices.append(std::to_string(k)).append(" ").append(std::to_string(next)).append(" ");
            indices.append(std::to_string(8 + next)).append(" ").append(std::to_string(8 + k)).append(" -1 ");
        }
        return "Shape { appearance Appearance { material Material { } } geometry IndexedFaceSet { creaseAngle " +
               std::string(creaseAngle) + " coord Coordinate { point [" + points + "] } coordIndex [" + indices +
               "] } }\n";
    };
    Model_* model = Vrml(tower(-1.3f, "0") + tower(0.0f, "1") + tower(1.3f, "4"));
    ASSERT_NE(nullptr, model);
    Frame({Place(model)}, {light});

    // The point of side face k at u along its edges (from corner k to k + 1) and v down its height,
    // as the view shows it.
    auto side = [&](float cx, int k, float u, float v) {
        const D3DXVECTOR3 top = corner(cx, kTop, 0, k) * (1 - u) + corner(cx, kTop, 0, k + 1) * u;
        const D3DXVECTOR3 bottom = corner(cx, kBottom, -1, k) * (1 - u) + corner(cx, kBottom, -1, k + 1) * u;
        const D3DXVECTOR3 p = top * (1 - v) + bottom * v;
        return World(p.x, p.y);
    };
    // The side face that the light grazes (its normal turned 80 degrees from the light's).
    const int grazed = 1;
    const uint32_t top = VrmlGrey(1.0f / std::sqrt(0.36f + 0.16f + 1.0f));
    const struct Tower {
        const char* name;
        float cx;
        bool flatTop, flatSides;
    } towers[] = {{"creaseAngle 0", -1.3f, true, true},
                  {"creaseAngle 1", 0.0f, true, false},
                  {"creaseAngle 4", 1.3f, false, false}};
    for (const Tower& t : towers) {
        SCOPED_TRACE(t.name);
        const uint32_t towardsLight = World(t.cx - 0.12f, -0.1f), awayFromLight = World(t.cx + 0.12f, 0.1f);
        if (t.flatTop) {
            EXPECT_TRUE(Shows(top, towardsLight)) << "top, towards the light";
            EXPECT_TRUE(Shows(top, awayFromLight)) << "top, away from the light";
        } else {
            EXPECT_FALSE(testsupport::ColoursNear(towardsLight, awayFromLight, 8)) << "a top smooth into its sides";
        }
        // Grey levels from a fifth to four fifths of the side face across, and across its edge with
        // the next face between a twelfth on either side: a smooth side changes more within the face
        // than across the edge, where a faceted one does not change at all but jumps.
        const int within = Levels(side(t.cx, grazed, 0.2f, 0.5f), side(t.cx, grazed, 0.8f, 0.5f));
        const int across = Levels(side(t.cx, grazed, 0.92f, 0.5f), side(t.cx, grazed + 1, 0.08f, 0.5f));
        if (t.flatSides) {
            EXPECT_LE(within, 2) << "one side face";
            EXPECT_GE(across, 30) << "two side faces";
        } else {
            EXPECT_GE(within, 20) << "one side face";
            EXPECT_LT(across * 2, within) << "two side faces";
        }
    }
}

TEST_F(RenderPassDrawingTest, BackgroundsOfEveryKind)
{
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF;
    const uint32_t yellow = 0xFFFFFF00, cyan = 0xFF00FFFF;
    BackgroundDescStruct_TYP desc;
    BackgroundDescSetDefaults(&desc);

    // A plain colour.
    desc.type = BACKGROUND_COLOR;
    desc.topColor = {1, 0.5f, 0, 1};
    m_params.background = Background(desc);
    Frame();
    EXPECT_TRUE(Shows(0xFF7F00, At(100, 100)));
    EXPECT_TRUE(Shows(0xFF7F00, At(0, 199)));

    // The gradient, seen along the horizon: sky above, ground below.
    Look({0, 0, 0}, {10, 0, 0}, {0, 0, 1});
    desc.type = BACKGROUND_GRADIENT;
    desc.topColor = desc.upperHorizonColor = {0, 0, 1, 1};
    desc.lowerHorizonColor = desc.bottomColor = {0, 1, 0, 1};
    m_params.background = Background(desc);
    Frame();
    EXPECT_TRUE(Shows(0x0000FF, At(100, 20)));
    EXPECT_TRUE(Shows(0x00FF00, At(100, 180)));

    // With a ground plane: the ground below the horizon, the sky above it.
    Material_* sand = Color(0, 0, 0);
    sand->m_d3d.Emissive = {1, 1, 0, 1};
    BackG_* withGround = Background(desc);
    BackgroundSetGroundMaterial(withGround, sand);
    m_params.background = withGround;
    Look({0, 0, 1}, {10, 0, 1}, {0, 0, 1});
    Frame();
    EXPECT_TRUE(Shows(0x0000FF, At(100, 20)));
    EXPECT_TRUE(Shows(0xFFFF00, At(100, 180)));

    // A picture backdrop stretched over the window, whatever the view looks at.
    Look({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    Texture_* four = Picture({red, green, blue, white});
    desc.type = BACKGROUND_PICTURE;
    desc.textureCount = 1;
    desc.textures = &four;
    desc.horizontalAngle = 0;
    desc.stretch = 1;
    m_params.background = Background(desc);
    Frame();
    EXPECT_TRUE(Shows(0xFF0000, At(10, 10)));
    EXPECT_TRUE(Shows(0x00FF00, At(190, 10)));
    EXPECT_TRUE(Shows(0x0000FF, At(10, 190)));
    EXPECT_TRUE(Shows(0xFFFFFF, At(190, 190)));

    // A sky box: one colour a face, each seen straight on.
    Texture_* faces[6] = {Picture({red}), Picture({green}), Picture({blue}),
                          Picture({white}), Picture({yellow}), Picture({cyan})};
    desc.type = BACKGROUND_SKYBOX;
    desc.textureCount = 6;
    desc.textures = faces;
    m_params.background = Background(desc);
    struct Direction {
        D3DVECTOR at, up;
        uint32_t expected;
    };
    const Direction directions[] = {{{1, 0, 0}, {0, 0, 1}, 0xFF0000},  {{0, 1, 0}, {0, 0, 1}, 0x00FF00},
                                    {{-1, 0, 0}, {0, 0, 1}, 0x0000FF}, {{0, -1, 0}, {0, 0, 1}, 0xFFFFFF},
                                    {{0, 0, 1}, {1, 0, 0}, 0xFFFF00},  {{0, 0, -1}, {1, 0, 0}, 0x00FFFF}};
    for (const Direction& d : directions) {
        Look({5, 5, 5}, {5 + d.at.x, 5 + d.at.y, 5 + d.at.z}, d.up);
        Frame();
        EXPECT_TRUE(Shows(d.expected, At(100, 100))) << d.at.x << "," << d.at.y << "," << d.at.z;
    }

    // A face without picture shows the top colour.
    faces[1] = nullptr;
    desc.topColor = {1, 0, 1, 1};
    m_params.background = Background(desc);
    Look({5, 5, 5}, {5, 6, 5}, {0, 0, 1});
    Frame();
    EXPECT_TRUE(Shows(0xFF00FF, At(100, 100)));

    // A panorama of two pictures, one on either side; a sphere of one picture all round.
    Texture_* halves[2] = {Picture({red}, 4, 2), Picture({green}, 4, 2)};
    desc.type = BACKGROUND_PANORAMA;
    desc.textureCount = 2;
    desc.textures = halves;
    desc.verticalAngle = 0;
    m_params.background = Background(desc);
    Look({0, 0, 0}, {0, 1, 0}, {0, 0, 1});
    Frame();
    EXPECT_TRUE(Shows(0xFF0000, At(100, 100)));
    Look({0, 0, 0}, {0, -1, 0}, {0, 0, 1});
    Frame();
    EXPECT_TRUE(Shows(0x00FF00, At(100, 100)));

    desc.type = BACKGROUND_SPHERE;
    desc.textureCount = 1;
    desc.textures = &faces[4];
    m_params.background = Background(desc);
    for (const Direction& d : directions) {
        Look({0, 0, 0}, d.at, d.up);
        Frame();
        EXPECT_TRUE(Shows(0xFFFF00, At(100, 100))) << d.at.x << "," << d.at.y << "," << d.at.z;
    }
}

// A ground plane whose object for the draw memory ran short for fails the frame (neither presented
// nor read back) instead of a picture without the ground counted as drawn; the next frame shows
// the ground. Each allocation made within the ground's draw is refused in turn: the object's place
// in the plane's list, its matrices and what the device makes for the first draw of the plane.
TEST_F(RenderPassDrawingTest, AGroundMemoryRanShortForFailsItsFrameAndTheNextShowsIt)
{
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    BackgroundDescStruct_TYP desc;
    BackgroundDescSetDefaults(&desc);
    desc.topColor = desc.upperHorizonColor = {0, 0, 1, 1};
    desc.lowerHorizonColor = desc.bottomColor = {0, 1, 0, 1};
    Material_* sand = Color(0, 0, 0);
    sand->m_d3d.Emissive = {1, 1, 0, 1};
    BackG_* withGround = Background(desc);
    ASSERT_EQ(S_OK, BackgroundSetGroundMaterial(withGround, sand));
    m_params.background = withGround;
    Look({0, 0, 1}, {10, 0, 1}, {0, 0, 1});
    RefusedFrames run;
    run.within = "BackG_::DrawGround";
    run.check = [&] {
        EXPECT_TRUE(Shows(0xFFFF00, At(100, 180))) << std::hex << At(100, 180);
        EXPECT_TRUE(Shows(0x0000FF, At(100, 20))) << std::hex << At(100, 20);
    };
    EXPECT_GE(RefuseEachAllocationWithin(run), 5u) << "the object and its four matrices";
}

// A stage wing whose material, model, view or object memory ran short for fails the frame instead of
// a picture without the wing counted as drawn, behind the scene (layer 1) as in front (layer 0);
// the next frame shows the wing. Each allocation made within the wings' draw is refused in turn,
// on a wing new each time so that what it makes on first use is refused too.
TEST_F(RenderPassDrawingTest, AStageWingMemoryRanShortForFailsItsFrameAndTheNextShowsIt)
{
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    BackgroundDescStruct_TYP plain = {};
    plain.topColor = {0, 0, 1, 1};
    m_params.background = Background(plain);
    Texture_* red = Picture({0xFFFF0000});
    Look({0, 0, 1}, {10, 0, 1}, {0, 0, 1});
    for (const uint8_t layer : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(int(layer));
        tolmVisEx::ItvxStageWing* wing = nullptr;
        tolmVector<tolmVisEx::ItvxStageWing*> wings;
        RefusedFrames run;
        run.within = "RenderStageWings";
        run.prepare = [&] {
            if (wing)
                wing->Release();
            StageWingPlacement placement;
            placement.Init(layer);
            wing = CreateStageWing(StageWingDesc(), placement);
            ASSERT_NE(nullptr, wing);
            wing->AddRef();
            wing->SetTexture(red);
            wings.Clear();
            wings.PushBack(wing);
            m_params.stageWingHook = &wings;
        };
        run.check = [&] { EXPECT_TRUE(Shows(0xFF0000, At(100, 100))) << std::hex << At(100, 100); };
        // A stable sort without room for its buffer sorts in place: nothing is missing.
        run.madeGood = [](const std::string& stack) { return stack.find("get_temporary_buffer") != std::string::npos; };
        EXPECT_GE(RefuseEachAllocationWithin(run), 5u) << "the material, the model, the view and the object";
        m_params.stageWingHook = nullptr;
        if (wing)
            wing->Release();
    }
}

// A scene without a background is drawn over a plain one made for the frame: where memory ran short
// for it the frame fails instead of being read back with whatever the target held, and the next
// frame shows the default colour.
TEST_F(RenderPassDrawingTest, APlainBackgroundMemoryRanShortForFailsItsFrameAndTheNextShowsIt)
{
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    m_params.background = nullptr;
    Look({0, 0, 1}, {10, 0, 1}, {0, 0, 1});
    RefusedFrames run;
    run.within = "CreateBackground";
    run.check = [&] { EXPECT_TRUE(Shows(0x3A6EA5, At(100, 100))) << std::hex << At(100, 100); };
    run.limit = 50;
    EXPECT_GE(RefuseEachAllocationWithin(run), 2u) << "the background and its matrix";
}

// A pass whose lists memory ran short for fails the frame, and the objects it had begun to list
// are drawn by the next: a model left with a batch leader of the failed pass was drawn by no pass
// after it. Two objects share one model (a batch), a third has its own.
TEST_F(RenderPassDrawingTest, APassWhoseListsMemoryRanShortForFailsAndTheNextDrawsEveryObject)
{
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    BackgroundDescStruct_TYP plain = {};
    plain.topColor = {0, 0, 1, 1};
    m_params.background = Background(plain);
    // Glowing materials show their colours without a light.
    auto glowing = [&](float r, float g, float b) {
        Material_* material = Color(0, 0, 0);
        material->m_d3d.Emissive = {r, g, b, 1};
        return material;
    };
    Model_* square = MakeModel({{{-0.5f, -0.5f, 0.5f, 0.5f, 0}, glowing(1, 0, 0)}});
    D3DXMATRIX left, right;
    D3DXMatrixTranslation(&left, -1.2f, 0, 0);
    D3DXMatrixTranslation(&right, 1.2f, 0, 0);
    RefusedFrames run;
    run.within = "SelectObjects";
    run.objects = {Place(square, &left), Place(MakeModel({{{-0.5f, 1.0f, 0.5f, 1.8f, 0}, glowing(0, 1, 0)}})),
                   Place(square, &right)};
    run.check = [&] {
        for (auto [x, y, colour] : {std::tuple{-1.2f, 0.0f, 0xFF0000u}, {1.2f, 0.0f, 0xFF0000u}, {0.0f, 1.4f, 0x00FF00u},
                                    {0.0f, 0.0f, 0x0000FFu}})
            EXPECT_TRUE(Shows(colour, World(x, y))) << x << "," << y << ": " << std::hex << World(x, y);
    };
    EXPECT_GE(RefuseEachAllocationWithin(run), 3u) << "the models' list, a leader's place and the draw list";
}

TEST_F(RenderPassDrawingTest, FogFillsTheBackgroundAndFadesDistantObjects)
{
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    Fog_* fog = nullptr;
    ASSERT_EQ(S_OK, CreateFog(12, 20, grey, 1, &fog));
    m_params.fog = fog;
    BackgroundDescStruct_TYP plain = {};
    plain.topColor = {0, 0, 1, 1};
    BackG_* background = Background(plain);
    m_params.background = background;
    Material_* white = Color(1, 1, 1);
    Object_* nearSquare = Place(MakeModel({{{-1.5f, -0.5f, -0.5f, 0.5f, 0}, white}}));
    Object_* farSquare = Place(MakeModel({{{0.5f, -0.5f, 1.5f, 0.5f, -6}, white}}));
    Object_* lostSquare = Place(MakeModel({{{-0.5f, 0.5f, 0.5f, 1.5f, -15}, white}}));
    m_params.headlightWhenNoLights = 1;
    Frame({nearSquare, farSquare, lostSquare});
    EXPECT_TRUE(Shows(0x7F7F7F, At(5, 5))) << "the fog's colour in place of the background";
    EXPECT_TRUE(Shows(0xFFFFFF, World(-1, 0), 8)) << "before the fog starts";
    // 16 units away: half way into the fog (12 to 20).
    const uint32_t faded = World(1.0f * 10 / 16, 0);
    EXPECT_TRUE(Shows(0xBFBFBF, faded, 10)) << std::hex << faded;
    EXPECT_TRUE(Shows(0x7F7F7F, World(0, 1.0f * 10 / 25), 6)) << "beyond the fog's end";
    m_params.fog = nullptr;
    ReleaseFog(&fog);
}

// Makes the model's first part a mirror of the scene that faces up (+z).
void MirrorFacingUp(Model_& model)
{
    model.m_parts[0].lightBufferFlag = 1;
    model.m_parts[0].category = 0x5000;
    model.m_parts[0].alternativeDirection[2] = 1;
}

TEST_F(RenderPassDrawingTest, AMirrorReflectsTheSceneInItsStencilArea)
{
    // A mirror floor (z = 0) under a red box (z = 0.5 to 1), seen from the front and above.
    // The mirror's category value is how much of its reflection shows through it.
    Material_* glass = Color(0.5f, 0.5f, 0.5f);
    glass->m_flags |= MATERIAL_CATEGORY;
    glass->m_categoryValue = 0.7f;
    Model_* floor = MakeModel({{{-1, -1, 1, 1, 0}, glass}});
    MirrorFacingUp(*floor);
    Material_* red = Color(1, 0, 0);
    // Two faces of a box: its top and its underside, which only the mirror shows.
    Model_* box = MakeModel({{{-0.25f, -0.25f, 0.25f, 0.25f, 1}, red}});
    D3DXMATRIX flip;
    D3DXMatrixRotationX(&flip, D3DX_PI);
    D3DXMATRIX lift;
    D3DXMatrixTranslation(&lift, 0, 0, 0.5f);
    flip *= lift;
    Object_* top = Place(box);
    // The underside gets no light from above: it glows.
    Material_* glow = Color(0, 0, 0);
    glow->m_d3d.Emissive = {0, 0, 1, 1};
    Object_* under = Place(MakeModel({{{-0.25f, -0.25f, 0.25f, 0.25f, 0}, glow}}), &flip);
    Look({0, -6, 6}, {0, 0, 0}, {0, 0, 1});
    BackgroundDescStruct_TYP plain = {};
    plain.topColor = {0, 0, 0, 1};
    BackG_* background = Background(plain);
    m_params.background = background;
    m_params.headlightWhenNoLights = 1;
    m_params.mode = RENDER_REFLECTIONS;
    Frame({Place(floor), top, under});
    EXPECT_EQ(RENDER_REFLECTIONS, m_params.mode);

    // The underside (blue) is seen only in the mirror, below the box's picture.
    int blueRow = -1, redRow = -1;
    for (int y = 0; y < kSize; ++y) {
        const uint32_t p = At(100, y);
        if (redRow < 0 && ((p >> 16) & 0xFF) > 150 && (p & 0xFF) < 80)
            redRow = y;
        if (blueRow < 0 && (p & 0xFF) > 60 && ((p >> 16) & 0xFF) < 40)
            blueRow = y;
    }
    ASSERT_GE(redRow, 0);
    ASSERT_GE(blueRow, 0) << "no reflection";
    EXPECT_GT(blueRow, redRow);
    // Nothing is reflected outside the mirror: its edge is at y = -1, far below the box's image.
    m_params.mode = 0;
    Frame({Place(floor), top, under});
    for (int y = 0; y < kSize; ++y) {
        const uint32_t p = At(100, y);
        EXPECT_FALSE((p & 0xFF) > 60 && ((p >> 16) & 0xFF) < 40) << "the underside without mirror at row " << y;
    }
}

TEST_F(RenderPassDrawingTest, AHalfTransparentMirrorShowsItsPictureAndItsReflection)
{
    // Water in the lower half of the picture: a green picture on a surface that reflects, under a
    // square whose glowing blue underside only the mirror shows, over a red floor that lies below the
    // water and a black background. The water lets its reflection through either by its own alpha
    // (reflecting fully) or, opaque, by its category value.
    struct Water {
        const char* name;
        float alpha;
        float categoryValue;
    };
    for (const Water& kind : {Water{"its own alpha", 0.55f, 1.0f}, Water{"its category value", 1.0f, 0.45f}}) {
        SCOPED_TRACE(kind.name);
        Texture_* green = Picture({0xFF00FF00});
        D3DMATERIAL8 colours = {};
        colours.Diffuse = {1, 1, 1, kind.alpha};
        colours.Ambient = {1, 1, 1, 1};
        m_materials.push_back(new Material_(&colours, green, nullptr, nullptr, false, false, false, 0, 0, false, 0));
        Material_* water = m_materials.back();
        water->m_flags |= MATERIAL_CATEGORY;
        water->m_categoryValue = kind.categoryValue;
        Model_* pool = MakeModel({{{-1, -2.5f, 1, -0.5f, 0}, water}});
        MirrorFacingUp(*pool);
        Object_* floor = Place(MakeModel({{{-0.9f, -2.3f, 0.9f, -0.5f, -0.3f}, Color(1, 0, 0)}}));
        Material_* glow = Color(0, 0, 0);
        glow->m_d3d.Emissive = {0, 0, 1, 1};
        D3DXMATRIX flip, lift;
        D3DXMatrixRotationX(&flip, D3DX_PI);
        D3DXMatrixTranslation(&lift, 0, -1.5f, 0.5f);
        flip *= lift;
        Object_* under = Place(MakeModel({{{-0.25f, -0.25f, 0.25f, 0.25f, 0}, glow}}), &flip);
        Look({0, -6, 6}, {0, 0, 0}, {0, 0, 1});
        BackgroundDescStruct_TYP plain = {};
        plain.topColor = {0, 0, 0, 1};
        m_params.background = Background(plain);
        m_params.headlightWhenNoLights = 1;
        m_params.mode = RENDER_REFLECTIONS;
        Frame({Place(pool), floor, under});
        m_params.mode = 0;

        // Down the middle column: the reflection shows blue through the water, the water's green
        // shows over the reflection and beside it, and the red floor nowhere.
        int reflected = 0, mixed = 0, plainWater = 0, floorShown = 0;
        for (int y = 0; y < kSize; ++y) {
            const uint32_t p = At(100, y);
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            if (r > 60)
                ++floorShown;
            if (b > 60) {
                ++reflected;
                if (g > 40)
                    ++mixed;
            } else if (g > 40) {
                ++plainWater;
            }
        }
        EXPECT_GT(reflected, 5) << "no reflection";
        EXPECT_EQ(reflected, mixed) << "the water vanishes under its reflection";
        EXPECT_GT(plainWater, 5) << "no water beside the reflection";
        EXPECT_EQ(0, floorShown) << "what lies below the water shows through it";
    }
}

TEST_F(RenderPassDrawingTest, AFillingFogShowsInTheMirrorsToo)
{
    // A green mirror floor under a red square, a blue background and a grey fog that fills the
    // background but starts far behind the scene.
    Material_* glass = Color(0, 1, 0);
    glass->m_flags |= MATERIAL_CATEGORY;
    glass->m_categoryValue = 0.7f;
    Model_* floor = MakeModel({{{-1, -1, 1, 1, 0}, glass}});
    MirrorFacingUp(*floor);
    Object_* mirror = Place(floor);
    Object_* top = Place(MakeModel({{{-0.25f, -0.25f, 0.25f, 0.25f, 1}, Color(1, 0, 0)}}));
    Look({0, -6, 6}, {0, 0, 0}, {0, 0, 1});
    BackgroundDescStruct_TYP plain = {};
    plain.topColor = {0, 0, 1, 1};
    m_params.background = Background(plain);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    Fog_* fog = nullptr;
    ASSERT_EQ(S_OK, CreateFog(50, 60, grey, 1, &fog));
    m_params.fog = fog;
    m_params.headlightWhenNoLights = 1;

    // Without reflections: where the mirror lies.
    Frame({mirror, top});
    const std::vector<uint32_t> plainPicture = m_pixels;
    m_params.mode = RENDER_REFLECTIONS;
    Frame({mirror, top});
    int mirrorPixels = 0, blueInMirror = 0;
    for (size_t i = 0; i < m_pixels.size(); ++i) {
        const uint32_t before = plainPicture[i] & 0xFFFFFF;
        if (((before >> 8) & 0xFF) < 100 || ((before >> 16) & 0xFF) > 40)
            continue;  // not the green mirror
        ++mirrorPixels;
        const int red = int((m_pixels[i] >> 16) & 0xFF), blue = int(m_pixels[i] & 0xFF);
        if (blue > red + 30)
            ++blueInMirror;
    }
    EXPECT_GT(mirrorPixels, 1000);
    EXPECT_EQ(0, blueInMirror) << "the background's blue shows in the mirror where the fog should";
    // Around the mirror the fog fills the picture.
    EXPECT_TRUE(Shows(0x7F7F7F, At(5, 5)));
    m_params.fog = nullptr;
    m_params.mode = 0;
    ReleaseFog(&fog);
}

TEST_F(RenderPassDrawingTest, TheEnginesMultisampleChoiceSmoothsEdges)
{
    // The engine again, asked for 4 samples.
    ReleaseBackBuffer(&m_backBuffer);
    while (g_pAllGlobals)
        TVStop();
    EngineStartStruct_TYP start = {};
    start.multisampleType = 4;
    ASSERT_EQ(S_OK, TVStart(&start));
    const D3DMULTISAMPLE_TYPE chosen = g_pAllGlobals->m_devices.m_primary->m_present.MultiSampleType;
    if (chosen == D3DMULTISAMPLE_NONE)
        GTEST_SKIP() << "the OpenGL implementation offers no multisampling";
    EXPECT_GE(4, int(chosen));
    ASSERT_EQ(S_OK, CreateBackBuffer(m_window, &m_backBuffer, nullptr));
    m_params.backBuffer = m_backBuffer;
    // A read-back pass renders single-sampled; the picture on the screen is what counts here.
    m_params.readBackHook = nullptr;

    // A white square turned by 30 degrees over black.
    BackgroundDescStruct_TYP plain = {};
    plain.topColor = {0, 0, 0, 1};
    m_params.background = Background(plain);
    Material_* white = Color(0, 0, 0);
    white->m_d3d.Emissive = {1, 1, 1, 1};
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, 0.52f);
    Object_* square = Place(MakeModel({{{-1, -1, 1, 1, 0}, white}}), &turn);
    ASSERT_EQ(S_OK, RenderObjects(&m_params, 1, &square, 0, nullptr));
    EXPECT_EQ(chosen, g_pAllGlobals->m_devices.m_primary->m_present.MultiSampleType);

    HBITMAP shot = korvelin::headless::Screenshot(m_window);
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(korvelin::gdi::ReadBitmapPixels(shot, width, height, pixels));
    DeleteObject(shot);
    ASSERT_EQ(kSize * kSize, width * height);
    int blended = 0;
    for (uint32_t p : pixels) {
        const int green = int((p >> 8) & 0xFF);
        blended += green > 24 && green < 231;
    }
    EXPECT_TRUE(Shows(0xFFFFFF, pixels[size_t(kSize / 2) * kSize + kSize / 2], 0));
    // Four edges of about 100 pixels each: most of their pixels are partly covered.
    EXPECT_GT(blended, 150) << "jagged edges with " << chosen << " samples";
}


// Widens a model's geometry along x or y: what lies beyond a quarter unit from the middle moves out
// by `grow` / 2 on either side.
StretchRecord Widening(float x, float y, float grow)
{
    return StretchRecord{{x, y, 0}, 0, 0.5f, 0.5f + grow, 0};
}

TEST_F(RenderPassDrawingTest, APartialFrameRedrawsEveryStretchedObjectWhereItsOwnPartMoves)
{
    // One sliding red square, placed twice: widened by 3 units above the middle and by a little
    // below it. The frame after draws the wide one first and the narrow one last.
    Model_* square = MakeModel({{{-0.5f, -0.5f, 0.5f, 0.5f, 0}, Color(1, 0, 0)}});
    rendertest::GiveMovingAnimation(*square, {0}, 0);  // slides by 2 in x
    D3DXMATRIX up, down;
    D3DXMatrixTranslation(&up, -1.5f, 0.9f, 0);
    D3DXMatrixTranslation(&down, -1.5f, -0.9f, 0);
    Object_* wide = Place(square, &up);
    Object_* narrow = Place(square, &down);
    wide->m_stretches = {Widening(1, 0, 3.0f)};
    narrow->m_stretches = {Widening(1, 0, 0.2f)};
    BackgroundDescStruct_TYP plain = {};
    plain.topColor = {0, 0, 0, 1};
    m_params.background = Background(plain);
    m_params.headlightWhenNoLights = 1;
    // Only a frame the window shows (no read-back hook) may be partial.
    m_params.readBackHook = nullptr;
    const auto shown = [&] {
        HBITMAP shot = korvelin::headless::Screenshot(m_window);
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(korvelin::gdi::ReadBitmapPixels(shot, width, height, pixels));
        DeleteObject(shot);
        for (uint32_t& pixel : pixels)
            pixel &= 0xFFFFFF;
        return pixels;
    };
    std::vector<Object_*> objects = {wide, narrow};
    const auto render = [&](float time, bool partial) {
        for (Object_* object : objects)
            ASSERT_EQ(S_OK, ObjectSetAnimationTime(object, time));
        RECT moved = {};
        if (partial) {
            ASSERT_EQ(S_OK, BackBufferGetAnimatedArea(m_backBuffer, &moved)) << "the moving parts' area is unknown";
            ASSERT_EQ(S_OK, BackBufferLimitNextFrame(m_backBuffer, &moved));
        }
        ASSERT_EQ(S_OK, RenderObjects(&m_params, uint32_t(objects.size()), objects.data(), 0, nullptr));
    };
    render(0.0f, false);
    render(0.0f, false);
    for (const float time : {0.1f, 0.2f, 0.3f}) {
        SCOPED_TRACE(time);
        render(time, true);
        const std::vector<uint32_t> painted = shown();
        render(time, false);
        const std::vector<uint32_t> whole = shown();
        ASSERT_EQ(whole.size(), painted.size());
        size_t differing = 0;
        for (size_t i = 0; i < whole.size(); ++i)
            differing += whole[i] != painted[i];
        EXPECT_EQ(0u, differing) << "pixels the partial frame left stale";
        // The wide square reaches well beyond the narrow one's box.
        EXPECT_TRUE(Shows(0xFF0000, whole[size_t(int((2 - 0.9f) / 4 * kSize)) * kSize +
                                          size_t(int((-1.5f + 1.6f + 2 * time + 2) / 4 * kSize))],
                          40));
    }
}

TEST_F(RenderPassDrawingTest, EveryStretchedMirrorReflectsOverItsWholeSurface)
{
    // Two fully reflecting squares of one model side by side in the plane z = 0, one widened along y
    // to three units, the other a little; above both a plane whose glowing underside only the
    // mirrors show. The view looks straight down.
    Material_* glass = Color(0.3f, 0.3f, 0.3f);
    glass->m_flags |= MATERIAL_CATEGORY;
    glass->m_categoryValue = 1.0f;
    Model_* mirror = MakeModel({{{-0.5f, -0.5f, 0.5f, 0.5f, 0}, glass}});
    MirrorFacingUp(*mirror);
    D3DXMATRIX left, right;
    D3DXMatrixTranslation(&left, -1, 0, 0);
    D3DXMatrixTranslation(&right, 1, 0, 0);
    Object_* tall = Place(mirror, &left);
    Object_* low = Place(mirror, &right);
    tall->m_stretches = {Widening(0, 1, 2.5f)};
    low->m_stretches = {Widening(0, 1, 0.2f)};
    Material_* glow = Color(0, 0, 0);
    glow->m_d3d.Emissive = {0, 0, 1, 1};
    D3DXMATRIX flip, lift;
    D3DXMatrixRotationX(&flip, D3DX_PI);
    D3DXMatrixTranslation(&lift, 0, 0, 0.5f);
    flip *= lift;
    Object_* under = Place(MakeModel({{{-3, -3, 3, 3, 0}, glow}}), &flip);
    BackgroundDescStruct_TYP plain = {};
    plain.topColor = {0, 0, 0, 1};
    m_params.background = Background(plain);
    m_params.headlightWhenNoLights = 1;
    m_params.mode = RENDER_REFLECTIONS;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Frame({tall, low, under});
        // Over each mirror's whole surface (a margin in from its edges), only the reflection.
        int unreflected = 0;
        for (const auto& [x0, y0, x1, y1] : {std::array<float, 4>{-1.4f, -1.4f, -0.6f, 1.4f},
                                             std::array<float, 4>{0.6f, -0.5f, 1.4f, 0.5f}}) {
            for (float y = y0; y <= y1; y += 0.05f) {
                for (float x = x0; x <= x1; x += 0.05f)
                    unreflected += (World(x, y) & 0xFF) < 150;
            }
        }
        EXPECT_EQ(0, unreflected) << "points of the mirrors without their reflection";
        // Beside the mirrors, no reflection.
        EXPECT_TRUE(Shows(0x000000, World(0, 1.8f), 20));
    }
}

TEST_F(RenderPassDrawingTest, ClipPlanesCutAModel)
{
    Object_* square = Place(MakeModel({{{-1.5f, -1.5f, 1.5f, 1.5f, 0}, Color(1, 0, 0)}}));
    const float belowHalf[4] = {0, -1, 0, 0.5f};  // keeps y < 0.5
    const float leftOfOne[4] = {-1, 0, 0, 1};     // keeps x < 1
    m_params.clipPlane0 = belowHalf;
    m_params.clipPlane4 = leftOfOne;
    m_params.headlightWhenNoLights = 1;
    Frame({square});
    EXPECT_TRUE(Shows(0xFF0000, World(0, 0)));
    EXPECT_FALSE(Shows(0xFF0000, World(0, 1)));
    EXPECT_FALSE(Shows(0xFF0000, World(1.25f, 0)));
    // An object exempt from the clip planes is drawn whole.
    square->m_clipOverride = 1;
    Frame({square});
    EXPECT_TRUE(Shows(0xFF0000, World(0, 1)));
    EXPECT_TRUE(Shows(0xFF0000, World(1.25f, 0)));
}

// A mirror floor (z = 0) and, above it, two squares whose glowing undersides only the mirror shows:
// blue at a height of 0.5 left, green at 1.5 right; the view looks straight down. A user clip plane
// at the height 1 cuts the scene and so its reflection: the mirror shows what the plane leaves.
TEST_F(RenderPassDrawingTest, AMirrorReflectsOnlyWhatTheClipPlanesLeave)
{
    Material_* glass = Color(0.3f, 0.3f, 0.3f);
    glass->m_flags |= MATERIAL_CATEGORY;
    glass->m_categoryValue = 1.0f;
    Model_* floorModel = MakeModel({{{-2, -2, 2, 2, 0}, glass}});
    MirrorFacingUp(*floorModel);
    Object_* floor = Place(floorModel);
    // The mirror itself stays whatever plane 0 cuts (the other planes leave it as they keep z < 1).
    floor->m_clipOverride = 1;
    auto glowingUnderside = [&](float x, float height, float r, float g, float b) {
        Material_* glow = Color(0, 0, 0);
        glow->m_d3d.Emissive = {r, g, b, 1};
        D3DXMATRIX flip, lift;
        D3DXMatrixRotationX(&flip, D3DX_PI);
        D3DXMatrixTranslation(&lift, x, 0, height);
        flip *= lift;
        return Place(MakeModel({{{-0.3f, -0.3f, 0.3f, 0.3f, 0}, glow}}), &flip);
    };
    Object_* low = glowingUnderside(-1, 0.5f, 0, 0, 1);
    Object_* high = glowingUnderside(1, 1.5f, 0, 1, 0);
    BackgroundDescStruct_TYP plain = {};
    plain.topColor = {0, 0, 0, 1};
    m_params.background = Background(plain);
    m_params.headlightWhenNoLights = 1;
    m_params.mode = RENDER_REFLECTIONS;

    const float below[4] = {0, 0, -1, 1};  // keeps z < 1
    const float above[4] = {0, 0, 1, -1};  // keeps z > 1
    const struct Case {
        const char* name;
        const float* RenderParamsStruct_TYP::*field;
        const float* plane;
        bool lowShown, highShown;
    } cases[] = {
        {"no clip plane", &RenderParamsStruct_TYP::clipPlane0, nullptr, true, true},
        {"plane 0 keeps what lies below", &RenderParamsStruct_TYP::clipPlane0, below, true, false},
        {"plane 0 keeps what lies above", &RenderParamsStruct_TYP::clipPlane0, above, false, true},
        {"plane 2 keeps what lies below", &RenderParamsStruct_TYP::clipPlane2, below, true, false},
        {"plane 4 keeps what lies below", &RenderParamsStruct_TYP::clipPlane4, below, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_params.*c.field = c.plane;
        Frame({floor, low, high});
        m_params.*c.field = nullptr;
        // Each reflection lies as far below the mirror as its square above it.
        const uint32_t lowShows = World(-1.0f * 10 / 10.5f, 0), highShows = World(1.0f * 10 / 11.5f, 0);
        EXPECT_EQ(c.lowShown, Shows(0x0000FF, lowShows, 40)) << std::hex << lowShows;
        EXPECT_EQ(c.highShown, Shows(0x00FF00, highShows, 40)) << std::hex << highShows;
    }
}

}  // namespace
