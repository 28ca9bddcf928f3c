// A scene written as a project file, read back on an engine that was stopped and started again (so
// that every model, material and picture comes from the file) and drawn once by the render pass on
// the real device: the objects lit by the project's light over its background, with a stage wing
// behind them.
#include "RenderFixture.h"

#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/ReadR3E.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/AllLoaders_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/Light_.h"
#include "engine/core/View_.h"
#include "engine/core/client/StageWing.h"
#include "engine/render/BackG_.h"
#include "engine/render/MaterialDesc.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/RenderObjects.h"
#include "gdiplus/Gdiplus.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/user/User.h"
#include "support/PixelColours.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 200;  // the window; the view shows 4 x 4 units at z = 0, 50 pixels a unit
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kYellow = 0xFFFF00, kNavy = 0x00007F;

const GUID kProducer = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
// The list ends with a null entry. It has to contain the GUID that WriteScene hands to WriteR3E,
// because the test reads the file back against this list.
const GUID* const kAccepted[] = {&kProducer, nullptr};

using Bytes = std::vector<uint8_t>;

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

::testing::AssertionResult Shows(uint32_t expected, uint32_t actual, int tolerance = 6)
{
    return testsupport::ShowsColour(expected, actual, tolerance);
}

// A PNG file of one colour.
Bytes Png(UINT width, UINT height, uint32_t argb)
{
    // The width is widened to size_t before the multiplication, so the pixel count is not computed
    // in 32 bits.
    return rendertest::EncodeImage(width, height, std::vector<uint32_t>(size_t(width) * height, argb),
                                   Gdiplus::CLSID_PngCodec);
}

// Serves pictures by name while it lives, as a texture loader of the engine.
class PictureLoader {
public:
    explicit PictureLoader(std::map<std::string, Bytes> pictures) : m_pictures(std::move(pictures))
    {
        // The context is the address of the member map, not of the constructor's parameter, so the
        // pointer that Load receives stays valid for as long as this object lives.
        const LoaderCallbacks callbacks = {Load, Free, nullptr, &m_pictures, nullptr, nullptr};
        EXPECT_EQ(S_OK, RegisterLoader(LOADER_TYPE_TEXTURE, &callbacks, FALSE, &m_handle));
    }
    ~PictureLoader()
    {
        // Unregistering needs a running engine, so a loader that outlives the engine leaves its
        // handle alone.
        if (g_pAllGlobals && m_handle)
            UnregisterLoader(&m_handle);
    }

private:
    static int Load(const LoadRequest* request, void** data, uint32_t* size, char** location, void** word)
    {
        std::string name = request->name;
        // Requests are matched without regard to case by raising the name to the map's upper-case
        // keys: "c:\tex\grass.png" finds "C:\TEX\GRASS.PNG". The cast to unsigned char matters
        // because toupper is undefined for negative values other than EOF.
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        const auto* pictures = static_cast<const std::map<std::string, Bytes>*>(request->context);
        const auto found = pictures->find(name);
        // An unknown name is declined before any output is written, so nothing has been allocated
        // that would need freeing.
        if (found == pictures->end())
            return LOADER_NOT_MINE;
        *data = std::malloc(found->second.size());
        // The caller gets its own copy of the bytes, and a copy of the name from strdup. Both come
        // from the malloc heap, which is why Free hands them to std::free; changing one side means
        // changing the other.
        std::memcpy(*data, found->second.data(), found->second.size());
        *size = uint32_t(found->second.size());
        *location = strdup(request->name);
        *word = nullptr;
        return LOADER_LOADED;
    }
    static void Free(void*, void* data, char* location, void*, LoadedPart_*)
    {
        std::free(data);
        std::free(location);
    }

    std::map<std::string, Bytes> m_pictures;  // by upper-case name
    Loader_* m_handle = nullptr;
};

class ProjectDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backend and the Direct3D window system go in before the window is created and the
        // engine started. A failed assertion further down skips the test body, but TearDown still
        // runs, hence its checks on each resource.
        m_backend = korvelin::headless::Install(1600, 1000);
        korvelin::backend::InstallD3DWindowSystem();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = PlainWindowProc;
        windowClass.lpszClassName = "ProjectView";
        RegisterClassA(&windowClass);
        m_window = CreateWindowExA(0, "ProjectView", "view", WS_POPUP | WS_VISIBLE, 0, 0, kSize, kSize, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, m_window);
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&m_gdiplus, &input, nullptr));
        ASSERT_EQ(S_OK, TVStart(nullptr)) << "no OpenGL";
    }

    void TearDown() override
    {
        // Engine objects are released only while the engine is up. The order runs from the scene
        // to the view and back buffer, then the engine itself, then GDI+, and last the window on
        // which the back buffer was created.
        if (g_pAllGlobals) {
            for (Object_*& object : m_objects.GetArray())
                if (object)
                    ReleaseObject(&object);
            for (Light_*& light : m_lights.GetArray())
                ReleaseLight(&light);
            FreeR3EEnvironment(&m_environment);
            if (m_view)
                ReleaseView(&m_view);
            if (m_backBuffer)
                ReleaseBackBuffer(&m_backBuffer);
        }
        // One TVStop need not be the last, so the loop goes on until the global pointer is null.
        while (g_pAllGlobals)
            TVStop();
        if (m_gdiplus)
            Gdiplus::GdiplusShutdown(m_gdiplus);
        if (m_window)
            DestroyWindow(m_window);
    }

    // Two squares of one model in the plane z = 0, facing +z: a red one around (-1, 0) and a
    // textured green one around (1, 0); a light shining along -z; a navy background and a yellow
    // stage wing behind the scene in the window's top left sixteenth; the start view looks down
    // the z axis.
    Bytes WriteScene()
    {
        // The loader lives until this function returns, which covers both building the materials
        // and writing the file. After that the two names can no longer be served from here, so
        // reading the file back cannot lean on it.
        PictureLoader pictures({{"C:\\TEX\\GRASS.PNG", Png(2, 2, 0xFF00FF00)},
                                {"C:\\TEX\\SKYLINE.PNG", Png(2, 2, 0xFFFFFF00)}});
        Material_* red = new Material_(1, 0, 0, 1, false);
        MaterialDescStruct_TYP* desc = NewMaterialDesc();
        desc->color = {1, 1, 1, 1};
        SetDescString(desc->baseTextureName, "c:\\tex\\grass.png");
        Material_* grass = nullptr;
        EXPECT_EQ(S_OK, CreateMaterialFromDesc(desc, &grass));
        FreeMaterialDesc(&desc);

        // Five floats a vertex: x, y, z, then the texture coordinates, with v = 1 on the lower
        // edge and 0 on the upper. Vertices 0 to 3 are the left square and 4 to 7 the right one.
        const float vertices[] = {-1.5f, -0.5f, 0, 0, 1, -0.5f, -0.5f, 0, 1, 1, -0.5f, 0.5f, 0, 1, 0, -1.5f, 0.5f, 0, 0, 0,
                                  0.5f,  -0.5f, 0, 0, 1, 1.5f,  -0.5f, 0, 1, 1, 1.5f,  0.5f, 0, 1, 0, 0.5f,  0.5f, 0, 0, 0};
        // Two triangles a square, wound counter-clockwise as seen from +z, the side the eye is on.
        const uint32_t indices[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        ModelPart parts[2];
        std::memset(parts, 0, sizeof parts);
        for (int i = 0; i < 2; ++i) {
            // Faces are counted in triangles: part 0 takes faces 0 and 1, part 1 takes faces 2 and
            // 3, matching the order of the indices.
            parts[i].firstFace = 2 * i;
            parts[i].faceCount = 2;
            parts[i].sourceId[0] = i;
            parts[i].sourceId[1] = parts[i].sourceId[2] = -1;
        }
        parts[0].material = red;
        parts[1].material = grass;
        HRESULT status = E_FAIL;
        auto* model = new Model_(false, vertices, nullptr, 8, indices, 4, parts, 2, nullptr, nullptr, &status, true, 0,
                                 0, nullptr, true);
        EXPECT_EQ(S_OK, status);
        // The model is still drawn on for the write further down, so it must hold the materials
        // itself once these creation references are gone. The same goes for the object and the
        // model below.
        red->Release();
        grass->Release();
        Object_* object = nullptr;
        EXPECT_EQ(S_OK, CreateObject(model, &object, nullptr));
        model->Release();

        LightDescStruct_TYP lightDesc;
        LightDescSetDefaults(&lightDesc);
        // Ambient and specular are off and the diffuse light is white at intensity 1. The squares
        // face the light squarely, so they should show their plain material colours, which the
        // test compares directly.
        lightDesc.light.Type = D3DLIGHT_DIRECTIONAL;
        lightDesc.light.Diffuse = {1, 1, 1, 1};
        lightDesc.diffuseOn = 1;
        lightDesc.specularOn = 0;
        lightDesc.ambientOn = 0;
        lightDesc.intensity = 1;
        Light_* light = nullptr;
        EXPECT_EQ(S_OK, CreateLight(&lightDesc, &light));

        BackgroundDescStruct_TYP backgroundDesc = {};
        backgroundDesc.type = BACKGROUND_COLOR;
        backgroundDesc.topColor = {0, 0, 0.5f, 1};
        BackG_* background = nullptr;
        EXPECT_EQ(S_OK, CreateBackground(&backgroundDesc, &background));

        StageWingDesc wingDesc;
        wingDesc.imageName = "c:\\tex\\skyline.png";
        StageWingPlacement placement;
        placement.Init(1);
        placement.fitMode = STAGEWING_STRETCH;
        // Position and anchor are both 0 from the start horizontally and from the end vertically,
        // which pins the wing to the top left corner. A size of 0.25 of the window gives 200 *
        // 0.25 = 50 pixels each way.
        placement.horizontal.position = {0, STAGEWING_FRACTION, STAGEWING_START};
        placement.horizontal.anchor = {0, STAGEWING_FRACTION, STAGEWING_START};
        placement.vertical.position = {0, STAGEWING_FRACTION, STAGEWING_END};
        placement.vertical.anchor = {0, STAGEWING_FRACTION, STAGEWING_END};
        placement.horizontal.size = placement.vertical.size = {0.25f, STAGEWING_FRACTION};
        tolmVisEx::ItvxStageWing* wing = CreateStageWing(wingDesc, placement);
        // This reference is held across the write and dropped at the end of the function, after
        // the file has been copied out.
        wing->AddRef();
        tolmVector<tolmVisEx::ItvxStageWing*> wings;
        wings.PushBack(wing);

        RenderParamsStruct_TYP scene = {};
        scene.background = background;
        scene.stageWingHook = static_cast<StageWingList*>(&wings);
        scene.categoryLevel = 3;
        t3dR3EParams params = {};
        params.flags = R3E_PARAMS_START_VIEW | R3E_PARAMS_SCENE;
        params.startView = {{0, 0, 10}, {0, 0, 0}, {0, 1, 0}, 0.4f, 1, {}};
        params.scene = &scene;
        params.textureNaming = R3E_NAMES_GUID_PER_TEXTURE;
        uint8_t* block = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(S_OK, WriteR3E(&object, 1, &light, 1, &params, &block, &size, nullptr, kProducer, nullptr));
        // The bytes are copied into a vector because the writer's block is freed on the next line
        // while the file has to outlive the engine.
        const Bytes file(block, block + size);
        FreeR3EBuffer(&block);

        ReleaseObject(&object);
        ReleaseLight(&light);
        ReleaseBackground(&background);
        wing->Release();
        return file;
    }

    static BOOL Capture(uintptr_t user, const ReadBackInfo* info)
    {
        // The user value is the fixture pointer that the test puts in readBackUser.
        auto* self = reinterpret_cast<ProjectDrawingTest*>(user);
        ++self->m_frames;
        self->m_pixels.assign(size_t(kSize) * kSize, 0);
        // Rows are copied one by one because the pitch may exceed the 200 * 4 = 800 bytes of a
        // row; m_pixels ends up tightly packed, top row first.
        for (int y = 0; y < kSize; ++y)
            std::memcpy(&self->m_pixels[size_t(y) * kSize], static_cast<const uint8_t*>(info->bits) + y * info->pitch,
                        kSize * 4);
        return TRUE;
    }

    // The picture's pixel at window coordinates, without alpha.
    uint32_t At(int x, int y) const { return m_pixels.at(size_t(y) * kSize + size_t(x)) & 0xFFFFFF; }
    // The pixel showing the point (x, y) of the plane z = 0.
    uint32_t World(float x, float y) const { return At(int((x + 2) / 4 * kSize), int((2 - y) / 4 * kSize)); }

    std::shared_ptr<korvelin::headless::HeadlessBackend> m_backend;
    HWND m_window = nullptr;
    ULONG_PTR m_gdiplus = 0;
    BackBuffer_* m_backBuffer = nullptr;
    View_* m_view = nullptr;
    // The objects, lights and environment are filled by the read in the test and released in
    // TearDown. The render parameters merely borrow the background and wings from the environment.
    tolmVector<Object_*> m_objects;
    tolmVector<Light_*> m_lights;
    R3EEnvironment m_environment = {};
    std::vector<uint32_t> m_pixels;
    int m_frames = 0;
};

TEST_F(ProjectDrawingTest, AWrittenProjectIsDrawnFromTheFile)
{
    const Bytes file = WriteScene();
    // Nothing of the scene is left loaded, and its pictures can only come from the file.
    while (g_pAllGlobals)
        TVStop();
    ASSERT_EQ(S_OK, TVStart(nullptr));

    R3EStartView start;
    ASSERT_EQ(S_OK, ReadR3EFromMemory(file.data(), uint32_t(file.size()), &m_objects, &m_lights, &start, nullptr,
                                      nullptr, &m_environment, nullptr, nullptr, nullptr, kAccepted));
    // One object, not two: the squares are parts of a single model.
    ASSERT_EQ(1u, m_objects.Size());
    ASSERT_EQ(1u, m_lights.Size());
    ASSERT_EQ(1, start.present);
    ASSERT_EQ(1, m_environment.present);
    ASSERT_NE(nullptr, m_environment.background);
    ASSERT_NE(nullptr, m_environment.stageWings);

    // The frame as a viewer sets it up from the project's records.
    ASSERT_EQ(S_OK, CreateBackBuffer(m_window, &m_backBuffer, nullptr));
    const D3DVECTOR eye = {start.eye[0], start.eye[1], start.eye[2]};
    const D3DVECTOR at = {start.lookAt[0], start.lookAt[1], start.lookAt[2]};
    const D3DVECTOR up = {start.up[0], start.up[1], start.up[2]};
    // World converts coordinates on the basis of this 4 by 4 extent, so the two have to change
    // together.
    ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 4.0f, 4.0f, 1.0f, 100.0f, &m_view));
    RenderParamsStruct_TYP params = {};
    params.backBuffer = m_backBuffer;
    params.view = m_view;
    params.background = m_environment.background;
    params.fog = m_environment.fog;
    params.stageWingHook = static_cast<StageWingList*>(m_environment.stageWings);
    params.mode = m_environment.modeWord;
    params.categoryLevel = m_environment.reflectionMode;
    params.readBackHook = &Capture;
    params.readBackUser = reinterpret_cast<uintptr_t>(this);
    ASSERT_EQ(S_OK, RenderObjects(&params, uint32_t(m_objects.Size()), m_objects.GetArray().data(),
                                  uint32_t(m_lights.Size()), m_lights.GetArray().data()));
    // The count is checked straight after the render call, so the hook must have run before that
    // call returned, and exactly once.
    ASSERT_EQ(1, m_frames) << "the hook saw no picture";

    // World(-1, 0) is pixel (50, 100), the middle of the red square, which spans 25 to 75 across
    // and 75 to 125 down.
    EXPECT_TRUE(Shows(kRed, World(-1, 0)));
    EXPECT_TRUE(Shows(kGreen, World(1, 0))) << "the grass picture stored in the file";
    EXPECT_TRUE(Shows(kNavy, World(0, -1.5f)));
    // The top right corner stays background, which shows that the wing is not stretched over the
    // whole upper edge.
    EXPECT_TRUE(Shows(kNavy, At(kSize - 12, 12)));
    EXPECT_TRUE(Shows(kYellow, At(12, 12))) << "the stage wing and its picture";
    // Pixel 62 lies past the wing's 50 and above the red square's top at row 75, so the background
    // must show there.
    EXPECT_TRUE(Shows(kNavy, At(62, 62))) << "the wing ends at a quarter of the window";
}

}  // namespace
