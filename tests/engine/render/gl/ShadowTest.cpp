// Shadows on the real device: the full-target passes, the colour-ID visibility query of a small
// scene, and the light buffers of a box on a ground plane under a point light, seen in the next
// frame, with progress reported and cancel honoured.
#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/Device_.h"
#include "engine/core/Light_.h"
#include "engine/core/View_.h"
#include "engine/render/CBackBWnd.h"
#include "engine/render/ComputeLightBuffers.h"
#include "engine/render/LightBufferPasses.h"
#include "engine/render/LightBufferRecord.h"
#include "engine/render/LightBufferTextureCache.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Object_.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/Texture_.h"
#include "engine/render/VisibilityQuery.h"
#include "support/DriverDoubles.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 200;  // the window: 10 x 10 units of the ground seen from above, 20 pixels a unit

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

int Channel(uint32_t pixel, int shift)
{
    return int((pixel >> shift) & 0xFF);
}

// A cube from -1 to 1 (its eight corners shared) and a square in z = 0, as 5-float vertices.
struct Arrays {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
};

Arrays Cube()
{
    Arrays m;
    for (int i = 0; i < 8; ++i)
        m.vertices.insert(m.vertices.end(), {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f, 0, 0});
    const uint32_t sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& s : sides)
        m.indices.insert(m.indices.end(), {s[0], s[1], s[2], s[0], s[2], s[3]});
    return m;
}

Arrays Square(float half)
{
    return {{-half, -half, 0, 0, 0, half, -half, 0, 1, 0, half, half, 0, 1, 1, -half, half, 0, 0, 1}, {0, 1, 2, 0, 2, 3}};
}

class ShadowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_backend = korvelin::headless::Install(1600, 1000);
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = PlainWindowProc;
        windowClass.lpszClassName = "ShadowView";
        RegisterClassA(&windowClass);
        m_window = CreateWindowExA(0, "ShadowView", "view", WS_POPUP | WS_VISIBLE, 0, 0, kSize, kSize, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, m_window);
        ASSERT_EQ(S_OK, TVStart(nullptr)) << "no OpenGL";
        ASSERT_EQ(S_OK, CreateBackBuffer(m_window, &m_backBuffer, nullptr));
    }

    void TearDown() override
    {
        for (Object_*& object : m_objects)
            ReleaseObject(&object);
        if (m_light)
            ReleaseLight(&m_light);
        if (m_backBuffer)
            ReleaseBackBuffer(&m_backBuffer);
        while (g_pAllGlobals)
            TVStop();
        if (m_window)
            DestroyWindow(m_window);
    }

    IDirect3DDevice8* Device() const { return g_pAllGlobals->m_devices.m_primary->m_device; }

    // An object of one part in one colour, placed by the matrix.
    Object_* AddObject(const Arrays& mesh, float grey, const D3DXMATRIX* placement, int32_t category = 0,
                       uint8_t lightBufferFlag = 0, float alpha = 1.0f)
    {
        Material_* material = new Material_(grey, grey, grey, alpha, false);
        ModelPart part;
        std::memset(&part, 0, sizeof part);
        part.faceCount = int32_t(mesh.indices.size() / 3);
        part.material = material;
        part.category = category;
        part.lightBufferFlag = lightBufferFlag;
        part.alternativeDirection[2] = 1;
        HRESULT status = E_FAIL;
        auto* model = new Model_(false, mesh.vertices.data(), nullptr, uint32_t(mesh.vertices.size() / 5),
                                 mesh.indices.data(), uint32_t(mesh.indices.size() / 3), &part, 1, nullptr, nullptr,
                                 &status, false, 0, 0, nullptr, false);
        material->Release();
        EXPECT_EQ(S_OK, status);
        Object_* object = nullptr;
        EXPECT_EQ(S_OK, CreateObject(model, &object, placement));
        model->Release();
        m_objects.push_back(object);
        return object;
    }

    // The ground (10 x 10, face-derived projection) and a 2-unit box standing on it (stored
    // projection), lit by a point light up and to the left.
    void BoxOnGround()
    {
        AddObject(Square(5), 0.8f, nullptr);
        D3DXMATRIX lift;
        D3DXMatrixTranslation(&lift, 0, 0, 1);
        AddObject(Cube(), 0.6f, &lift, int32_t(0x80000000), 1);
        LightDescStruct_TYP desc;
        LightDescSetDefaults(&desc);
        ASSERT_EQ(S_OK, CreateLight(&desc, &m_light));
        D3DXMATRIX place;
        D3DXMatrixTranslation(&place, -4, 0, 6);
        LightSetTransform(m_light, &place);

        LightSettingsSetDefaults(&m_settings);
        m_settings.defaultSizeCode = 0;  // 10 texels a unit: small and quick
        m_settings.categoryBlocksOn = 1;
        m_settings.blocks[5].enabled = 1;
        m_settings.blocks[5].sizeCode = -1;
        m_settings.eye[2] = 20;
    }

    LightBufferParamsStruct_TYP Params()
    {
        LightBufferParamsStruct_TYP params = {};
        params.objectCount = uint32_t(m_objects.size());
        params.objects = m_objects.data();
        params.lightCount = 1;
        params.lights = &m_light;
        params.brightness = &m_brightness;
        params.settings = &m_settings;
        params.shadowLightOrigin = m_origin;
        return params;
    }

    // The next frame seen from 20 units above the ground's centre, through the read-back hook.
    std::vector<uint32_t> Frame()
    {
        const D3DVECTOR eye = {0, 0, 20}, at = {0, 0, 0}, up = {0, 1, 0};
        View_* view = nullptr;
        EXPECT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 10, 10, 1, 100, &view));
        RenderParamsStruct_TYP params;
        std::memset(&params, 0, sizeof params);
        params.backBuffer = m_backBuffer;
        params.view = view;
        params.readBackUser = reinterpret_cast<uintptr_t>(&m_picture);
        params.readBackHook = [](uintptr_t user, const ReadBackInfo* info) -> BOOL {
            auto* picture = reinterpret_cast<std::vector<uint32_t>*>(user);
            picture->assign(size_t(kSize) * kSize, 0);
            for (int y = 0; y < kSize; ++y)
                std::memcpy(&(*picture)[size_t(y) * kSize], static_cast<const uint8_t*>(info->bits) + y * info->pitch,
                            kSize * 4);
            return FALSE;
        };
        m_picture.clear();
        EXPECT_EQ(S_OK, RenderObjects(&params, uint32_t(m_objects.size()), m_objects.data(), 1, &m_light));
        ReleaseView(&view);
        return m_picture;
    }

    // The grey level of the frame at a ground point.
    static int Grey(const std::vector<uint32_t>& picture, float x, float y)
    {
        const int px = int(kSize / 2 + x * 20), py = int(kSize / 2 - y * 20);
        return Channel(picture.at(size_t(py) * kSize + px), 8);
    }

    std::shared_ptr<korvelin::headless::HeadlessBackend> m_backend;
    HWND m_window = nullptr;
    BackBuffer_* m_backBuffer = nullptr;
    std::vector<Object_*> m_objects;
    Light_* m_light = nullptr;
    LightSettingsStruct_TYP m_settings = {};
    float m_brightness = 1.0f;
    float m_origin[3] = {0, 0, 0};
    std::vector<uint32_t> m_picture;
};

// A w x h render target of the primary device, with its surface.
struct Target {
    Target(IDirect3DDevice8* device, UINT w, UINT h)
    {
        EXPECT_EQ(D3D_OK, device->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                                &texture));
        texture->GetSurfaceLevel(0, &surface);
    }
    ~Target()
    {
        surface->Release();
        texture->Release();
    }
    void Fill(IDirect3DDevice8* device, D3DCOLOR colour)
    {
        device->SetRenderTarget(surface, nullptr);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
    }
    uint32_t Pixel(IDirect3DDevice8* device, UINT x = 0, UINT y = 0)
    {
        IDirect3DTexture8* copy = nullptr;
        D3DSURFACE_DESC desc;
        surface->GetDesc(&desc);
        EXPECT_EQ(D3D_OK, device->CreateTexture(desc.Width, desc.Height, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy));
        IDirect3DSurface8* to = nullptr;
        copy->GetSurfaceLevel(0, &to);
        const RECT all = {0, 0, LONG(desc.Width), LONG(desc.Height)};
        const POINT origin = {0, 0};
        EXPECT_EQ(D3D_OK, device->CopyRects(surface, &all, 1, to, &origin));
        D3DLOCKED_RECT locked;
        copy->LockRect(0, &locked, nullptr, D3DLOCK_READONLY);
        uint32_t value = 0;
        std::memcpy(&value, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        copy->UnlockRect(0);
        to->Release();
        copy->Release();
        return value & 0xFFFFFF;
    }
    IDirect3DTexture8* texture = nullptr;
    IDirect3DSurface8* surface = nullptr;
};

TEST_F(ShadowTest, FullTargetPassesAverageAddAndMultiply)
{
    IDirect3DDevice8* device = Device();
    IDirect3DSurface8* kept = nullptr;
    device->GetRenderTarget(&kept);
    Target sample(device, 4, 4), sum(device, 4, 4), result(device, 4, 4);

    // Sixteen samples, five of them white, at a weight of 1/16 each.
    for (int i = 0; i < 16; ++i) {
        sample.Fill(device, i < 5 ? 0xFFFFFFFF : 0xFF000000);
        AddTexturePass(sum.surface, nullptr, sample.texture, 1.0f / 16, 4, 4, i > 0);
    }
    EXPECT_EQ(5 * 16, Channel(sum.Pixel(device, 2, 1), 0));  // 1/16 of 255 rounds to 16
    sample.Fill(device, 0xFF402010);
    AddTexturePass(sum.surface, nullptr, sample.texture, 3.0f, 4, 4, false);  // a factor above 1 counts as 1
    EXPECT_EQ(0x402010u, sum.Pixel(device));

    result.Fill(device, 0xFF000000);
    const float colour[4] = {1.5f, 0.5f, 0.0f, 1.0f};
    AddColourPass(colour, result.surface, nullptr, 4, 4);
    EXPECT_EQ(0xFF7F00u, result.Pixel(device, 3, 3));

    // 0x40 x 0x80 / 255 and a colour factor of a half.
    sample.Fill(device, 0xFF808080);
    ModulateTexturePass(result.surface, nullptr, 4, 4, false, sum.texture, sample.texture, nullptr);
    EXPECT_NEAR(0x20, Channel(result.Pixel(device), 16), 1);
    const float half[3] = {0.5f, 0.5f, 0.5f};
    ModulateTexturePass(result.surface, nullptr, 4, 4, true, sum.texture, nullptr, half);
    EXPECT_NEAR(0x40, Channel(result.Pixel(device), 16), 2);
    device->SetRenderTarget(kept, nullptr);
    kept->Release();
}

TEST_F(ShadowTest, HiddenRenderWindowIsAllClientArea)
{
    CBackBWnd window{100, 60};
    ASSERT_NE(nullptr, window.m_hWnd);
    RECT client = {};
    GetClientRect(window.m_hWnd, &client);
    EXPECT_EQ(100, client.right - client.left);
    EXPECT_EQ(60, client.bottom - client.top);
    EXPECT_FALSE(IsWindowVisible(window.m_hWnd));
    char title[32] = {};
    GetWindowTextA(window.m_hWnd, title, sizeof title);
    EXPECT_STREQ("LIGTHBUFFER", title);
}

TEST_F(ShadowTest, IdPassFindsTheVisibleObjectsAndParts)
{
    // Seen from -y: a box in front, one hidden behind it, one beside the view, a glass pane.
    D3DXMATRIX behind, aside, glass;
    D3DXMatrixTranslation(&behind, 0, 6, 0);
    D3DXMatrixTranslation(&aside, 30, 0, 0);
    D3DXMatrixTranslation(&glass, 0, -3, 0);
    Object_* front = AddObject(Cube(), 0.5f, nullptr);
    Object_* hidden = AddObject(Cube(), 0.5f, &behind);
    Object_* outside = AddObject(Cube(), 0.5f, &aside);
    Arrays pane = Square(0.2f);
    Object_* translucent = AddObject(pane, 0.5f, &glass, 0, 0, 0.5f);

    const D3DVECTOR eye = {0, -10, 0}, at = {0, 0, 0}, up = {0, 0, 1};
    View_* view = nullptr;
    ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 4, 4, 1, 100, &view));
    LightSettingsStruct_TYP settings;
    LightSettingsSetDefaults(&settings);
    settings.queryMode = VISIBILITY_ID_PASS;
    settings.queryView = view;
    std::unique_ptr<VisibilityQuery> query(
        CreateVisibilityQuery(settings, uint32_t(m_objects.size()), m_objects.data(), nullptr));
    ASSERT_NE(nullptr, query);
    ASSERT_TRUE(query->IdDone());
    EXPECT_FALSE(query->IsObjectHidden(front, 0));
    EXPECT_TRUE(query->IsObjectHidden(hidden, 1));
    EXPECT_TRUE(query->IsObjectHidden(outside, 2));
    EXPECT_FALSE(query->IsObjectHidden(translucent, 3));

    const D3DXVECTOR3 low(-1, -1, -1), high(1, 1, 1);
    EXPECT_FALSE(query->IsPartHidden(front, front->m_model, front->m_model->m_parts[0], 0, low, high));
    EXPECT_TRUE(query->IsPartHidden(front, front->m_model, front->m_model->m_parts[0], 1, low, high));
    EXPECT_TRUE(query->IsPartHidden(hidden, hidden->m_model, hidden->m_model->m_parts[0], 0, low, high));
    // Drawn, not seen: the plane tests decide; the pane lies in front of the eye.
    const D3DXVECTOR3 paneLow(-0.2f, -3, -0.2f), paneHigh(0.2f, -3, 0.2f);
    EXPECT_FALSE(query->IsPartHidden(translucent, translucent->m_model, translucent->m_model->m_parts[0], 0, paneLow,
                                     paneHigh));
    // The device's state is back as it was.
    IDirect3DSurface8* target = nullptr;
    IDirect3DSurface8* back = nullptr;
    Device()->GetRenderTarget(&target);
    Device()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    EXPECT_EQ(back, target);
    target->Release();
    back->Release();
    query.reset();
    ReleaseView(&view);
}

TEST_F(ShadowTest, BoxCastsItsShadowOnTheGround)
{
    BoxOnGround();
    // Before: the ground beside the box and where its shadow will fall look alike.
    std::vector<uint32_t> before = Frame();
    ASSERT_FALSE(before.empty());
    EXPECT_NEAR(Grey(before, 2.5f, 0), Grey(before, 2.5f, 3), 12);

    struct Progress {
        std::vector<std::pair<int32_t, float>> calls;
    } progress;
    LightBufferParamsStruct_TYP params = Params();
    params.progress = [](int32_t value, float fraction, void* user) {
        static_cast<Progress*>(user)->calls.emplace_back(value, fraction);
        return true;
    };
    params.progressUser = &progress;
    ASSERT_EQ(S_OK, ComputeLightBuffers(params));
    Object_* ground = m_objects[0];
    Object_* box = m_objects[1];
    ASSERT_NE(nullptr, ground->m_lightBuffers[0]);
    ASSERT_NE(nullptr, ground->m_lightBuffers[0]->texture);
    EXPECT_EQ(128u, ground->m_lightBuffers[0]->width);  // 10 units at 10 texels a unit
    EXPECT_EQ(0, ground->m_lightBuffers[0]->multiFacing);
    ASSERT_NE(nullptr, box->m_lightBuffers[0]);
    EXPECT_NE(nullptr, box->m_lightBuffers[0]->texture);
    // Per object, then per part: fractions that never go back.
    ASSERT_GE(progress.calls.size(), 4u);
    EXPECT_EQ(0, progress.calls[0].first);
    for (size_t i = 1; i < progress.calls.size(); ++i) {
        EXPECT_GE(progress.calls[i].second, progress.calls[i - 1].second);
        EXPECT_LT(progress.calls[i].second, 1.0f);
    }

    // The next frame: the ground is darker where the box keeps the light off.
    std::vector<uint32_t> after = Frame();
    ASSERT_FALSE(after.empty());
    const int shadow = Grey(after, 2.5f, 0), beside = Grey(after, 2.5f, 3), left = Grey(after, -3, 0);
    EXPECT_LT(shadow + 30, beside) << shadow << " " << beside;
    EXPECT_LT(shadow + 30, left) << shadow << " " << left;
    EXPECT_GT(shadow, 10);  // the ambient share stays

    // Reset takes the buffers away again.
    EXPECT_EQ(S_OK, ResetLightBuffers(uint32_t(m_objects.size()), m_objects.data()));
    EXPECT_EQ(nullptr, ground->m_lightBuffers[0]);
}

// The texels of a light buffer's texture, row by row.
std::vector<uint32_t> Texels(Texture_* texture)
{
    IDirect3DTexture8* source = texture->GetSourceTexture();
    D3DSURFACE_DESC desc = {};
    source->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT locked = {};
    EXPECT_EQ(D3D_OK, source->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
    std::vector<uint32_t> texels(size_t(desc.Width) * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&texels[size_t(y) * desc.Width], static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch,
                    desc.Width * 4);
    source->UnlockRect(0);
    for (uint32_t& t : texels)
        t &= 0xFFFFFF;
    return texels;
}

TEST_F(ShadowTest, AmbientOcclusionIsTheSameInEveryRun)
{
    BoxOnGround();
    // A smaller ground: 30 texels a side take 32 occlusion directions.
    ReleaseObject(&m_objects[0]);
    m_objects[0] = nullptr;
    Object_* ground = AddObject(Square(1.5f), 0.8f, nullptr);
    std::swap(m_objects[0], m_objects[2]);
    m_objects.pop_back();
    ASSERT_EQ(ground, m_objects[0]);

    ASSERT_EQ(S_OK, ComputeLightBuffers(Params()));
    ASSERT_NE(nullptr, ground->m_lightBuffers[0]);
    const std::vector<uint32_t> plain = Texels(ground->m_lightBuffers[0]->texture);
    m_settings.ambientOcclusion = 1;
    ASSERT_EQ(S_OK, ComputeLightBuffers(Params()));
    const std::vector<uint32_t> first = Texels(ground->m_lightBuffers[0]->texture);
    ASSERT_EQ(S_OK, ComputeLightBuffers(Params()));
    const std::vector<uint32_t> second = Texels(ground->m_lightBuffers[0]->texture);
    EXPECT_EQ(first, second);
    EXPECT_NE(plain, first);
}

// The texels of every object's first light buffer, empty for an object without one.
std::vector<std::vector<uint32_t>> BufferTexels(const std::vector<Object_*>& objects)
{
    std::vector<std::vector<uint32_t>> texels;
    for (Object_* object : objects) {
        const LightBufferRecord* record = object->m_lightBuffers ? object->m_lightBuffers[0] : nullptr;
        texels.push_back(record && record->texture ? Texels(record->texture) : std::vector<uint32_t>());
    }
    return texels;
}

// Memory that runs short at any point the device tells it (GL_OUT_OF_MEMORY, asked at the end of
// every scene of a pass or render and by the read-back of a result) fails the computation with
// E_OUTOFMEMORY, and no part keeps a buffer that a failed pass drew; the next computation makes
// the buffers whole. A directional light draws the lit surface as a quad: the sweep stays quick.
TEST_F(ShadowTest, AComputationThatMemoryRanShortForFailsAndTheNextIsWhole)
{
    BoxOnGround();
    m_light->m_desc.light.Type = D3DLIGHT_DIRECTIONAL;
    m_light->m_desc.light.Direction = {0.5f, 0.0f, -1.0f};
    ASSERT_EQ(S_OK, ComputeLightBuffers(Params()));
    const std::vector<std::vector<uint32_t>> whole = BufferTexels(m_objects);
    ASSERT_FALSE(whole[0].empty());
    ASSERT_FALSE(whole[1].empty());

    // The driver: the ground's first pass fails, the box is not reached.
    d3dtest::ReportOutOfMemoryAt(1);
    EXPECT_EQ(E_OUTOFMEMORY, ComputeLightBuffers(Params()));
    EXPECT_EQ(nullptr, m_objects[0]->m_lightBuffers[0]);
    ASSERT_EQ(S_OK, ComputeLightBuffers(Params()));
    EXPECT_EQ(whole, BufferTexels(m_objects));

    // Every question of one object's computation.
    Model_* grid = nullptr;
    Model_* quad = nullptr;
    ASSERT_EQ(S_OK, CreateLightBufferHelperModels(&grid, &quad));
    Object_* ground = m_objects[0];
    const auto computeGround = [&](bool* shortOfMemory) {
        return ground->ComputeLightBuffers(grid, quad, 0, uint32_t(m_objects.size()), m_objects.data(), 1, &m_light,
                                           nullptr, &m_brightness, m_settings, m_origin, nullptr, nullptr, nullptr,
                                           shortOfMemory);
    };
    bool shortOfMemory = false;
    const uint64_t before = d3dtest::ErrorQueries();
    ASSERT_TRUE(computeGround(&shortOfMemory));
    const uint64_t queries = d3dtest::ErrorQueries() - before;
    // The shadow render, the lit surface, its product with the shadow, the ambient term and the
    // read-back of the result.
    ASSERT_GE(queries, 5u);
    for (uint64_t n = 1; n <= queries; ++n) {
        SCOPED_TRACE("GL_OUT_OF_MEMORY at question " + std::to_string(n));
        d3dtest::ReportOutOfMemoryAt(n);
        shortOfMemory = false;
        EXPECT_FALSE(computeGround(&shortOfMemory));
        d3dtest::ReportOutOfMemoryAt(0);
        EXPECT_TRUE(shortOfMemory);
        EXPECT_EQ(nullptr, ground->m_lightBuffers[0]) << "a buffer that a failed pass drew";
        // A frame drawn in between takes what the device still tells: a read-back that memory
        // ran short for counts for the next scene too.
        Device()->BeginScene();
        Device()->EndScene();
        shortOfMemory = false;
        ASSERT_TRUE(computeGround(&shortOfMemory));
        EXPECT_FALSE(shortOfMemory);
        EXPECT_EQ(whole[0], BufferTexels(m_objects)[0]);
    }
    ClearLightBufferTextureCache();
    grid->Release();
    quad->Release();
}

TEST_F(ShadowTest, CancelStopsWithWhatIsDone)
{
    BoxOnGround();
    LightBufferParamsStruct_TYP params = Params();
    // Stopped at once: nothing is touched after the first object's first report.
    int calls = 0;
    params.progress = [](int32_t, float, void* user) {
        ++*static_cast<int*>(user);
        return false;
    };
    params.progressUser = &calls;
    EXPECT_EQ(S_OK, ComputeLightBuffers(params));
    EXPECT_EQ(1, calls);
    EXPECT_EQ(nullptr, m_objects[0]->m_lightBuffers[0]);

    // Stopped at the second object: the first keeps its buffer.
    params.progress = [](int32_t value, float fraction, void*) { return !(value == 1 && fraction >= 0.5f); };
    EXPECT_EQ(S_OK, ComputeLightBuffers(params));
    ASSERT_NE(nullptr, m_objects[0]->m_lightBuffers[0]);
    EXPECT_NE(nullptr, m_objects[0]->m_lightBuffers[0]->texture);
    EXPECT_EQ(nullptr, m_objects[1]->m_lightBuffers[0]);

    // No lights: the first object ends the run.
    params.progress = nullptr;
    params.lightCount = 0;
    params.lights = nullptr;
    ResetLightBuffers(uint32_t(m_objects.size()), m_objects.data());
    EXPECT_EQ(S_OK, ComputeLightBuffers(params));
    EXPECT_EQ(nullptr, m_objects[0]->m_lightBuffers[0]);
}

}  // namespace
