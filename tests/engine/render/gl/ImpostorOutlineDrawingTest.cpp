// Impostor atlases built and drawn, and outlines drawn, on the real device in a window of the
// headless window system, checked at sample pixels.
#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/BackBufferPart_.h"
#include "engine/core/Device_.h"
#include "engine/core/View_.h"
#include "engine/render/ImpostorAtlas.h"
#include "engine/render/Impostors.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Object_.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/Texture_.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/user/User.h"
#include "support/PixelColours.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kSize = 200;  // the window; the views show 4 x 4 units, 50 pixels a unit

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

::testing::AssertionResult Shows(uint32_t expected, uint32_t actual, int tolerance = 8)
{
    return testsupport::ShowsColour(expected, actual, tolerance);
}

using Corner = std::array<float, 3>;

// A quad of four corners (counter-clockwise seen from its front) in one colour.
struct Face {
    Corner a, b, c, d;
    Material_* material;
};

class ImpostorOutlineDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_backend = korvelin::headless::Install(1600, 1000);
        korvelin::backend::InstallD3DWindowSystem();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = PlainWindowProc;
        windowClass.lpszClassName = "ImpostorView";
        RegisterClassA(&windowClass);
        m_window = CreateWindowExA(0, "ImpostorView", "view", WS_POPUP | WS_VISIBLE, 0, 0, kSize, kSize, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, m_window);
        ASSERT_EQ(S_OK, TVStart(nullptr)) << "no OpenGL";
        ASSERT_EQ(S_OK, CreateBackBuffer(m_window, &m_backBuffer, nullptr));
        m_params.backBuffer = m_backBuffer;
        m_params.readBackHook = &Capture;
        m_params.readBackUser = reinterpret_cast<uintptr_t>(this);
    }

    void TearDown() override
    {
        for (Object_* object : m_objects)
            ReleaseObject(&object);
        for (Model_* model : m_models)
            model->Release();
        for (Material_* material : m_materials)
            material->Release();
        if (m_view)
            ReleaseView(&m_view);
        if (m_backBuffer)
            ReleaseBackBuffer(&m_backBuffer);
        while (g_pAllGlobals)
            TVStop();
        if (m_window)
            DestroyWindow(m_window);
    }

    void Look(D3DVECTOR eye, D3DVECTOR at, D3DVECTOR up, BYTE parallel = 0)
    {
        if (m_view)
            ReleaseView(&m_view);
        ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, parallel, 4.0f, 4.0f, 1.0f, 100.0f, &m_view));
        m_params.view = m_view;
    }

    static BOOL Capture(uintptr_t user, const ReadBackInfo* info)
    {
        reinterpret_cast<ImpostorOutlineDrawingTest*>(user)->Keep(info->bits, info->pitch);
        return TRUE;
    }

    void Keep(const void* bits, int pitch)
    {
        m_pixels.assign(size_t(kSize) * kSize, 0);
        for (int y = 0; y < kSize; ++y)
            std::memcpy(&m_pixels[size_t(y) * kSize], static_cast<const uint8_t*>(bits) + y * pitch, kSize * 4);
    }

    void Frame(std::vector<Object_*> objects)
    {
        m_pixels.clear();
        ASSERT_EQ(S_OK, RenderObjects(&m_params, uint32_t(objects.size()), objects.data(), 0, nullptr));
        ASSERT_FALSE(m_pixels.empty()) << "the hook saw no picture";
    }

    uint32_t At(int x, int y) const { return m_pixels.at(size_t(y) * kSize + size_t(x)) & 0xFFFFFF; }
    // Whether a red line crosses the pixel or one next to it.
    bool LineNear(int x, int y) const
    {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (Shows(0xFF0000, At(x + dx, y + dy), 40))
                    return true;
            }
        }
        return false;
    }

    // A colour that shows lit or not.
    Material_* Color(float r, float g, float b)
    {
        m_materials.push_back(new Material_(r, g, b, 1.0f, false));
        m_materials.back()->m_d3d.Emissive = {r, g, b, 1.0f};
        return m_materials.back();
    }

    Object_* Place(const std::vector<Face>& faces)
    {
        std::vector<float> vertices;
        std::vector<uint32_t> indices;
        std::vector<ModelPart> parts;
        for (const Face& f : faces) {
            const uint32_t base = uint32_t(vertices.size() / 5);
            for (const Corner& c : {f.a, f.b, f.c, f.d})
                vertices.insert(vertices.end(), {c[0], c[1], c[2], 0, 0});
            indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            ModelPart part;
            std::memset(&part, 0, sizeof part);
            part.firstFace = int32_t(parts.size() * 2);
            part.faceCount = 2;
            part.material = f.material;
            part.sourceId[1] = part.sourceId[2] = -1;
            parts.push_back(part);
        }
        HRESULT status = E_FAIL;
        auto* model = new Model_(false, vertices.data(), nullptr, uint32_t(vertices.size() / 5), indices.data(),
                                 uint32_t(indices.size() / 3), parts.data(), uint32_t(parts.size()), nullptr, nullptr,
                                 &status, true, 0, 0, nullptr, true);
        EXPECT_EQ(S_OK, status);
        m_models.push_back(model);
        Object_* object = nullptr;
        EXPECT_EQ(S_OK, CreateObject(model, &object, nullptr));
        m_objects.push_back(object);
        return object;
    }

    // A unit box around the origin: red top, blue bottom; the +x side red where y > 0 and green
    // where y < 0; the -x side black; the other sides green.
    Object_* Box()
    {
        Material_* red = Color(1, 0, 0);
        Material_* green = Color(0, 1, 0);
        Material_* blue = Color(0, 0, 1);
        const float h = 0.5f;
        return Place({{{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, red},
                      {{-h, h, -h}, {h, h, -h}, {h, -h, -h}, {-h, -h, -h}, blue},
                      {{h, -h, -h}, {h, 0, -h}, {h, 0, h}, {h, -h, h}, green},
                      {{h, 0, -h}, {h, h, -h}, {h, h, h}, {h, 0, h}, red},
                      {{-h, h, -h}, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}, Color(0, 0, 0)},
                      {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, green},
                      {{h, h, -h}, {-h, h, -h}, {-h, h, h}, {h, h, h}, green}});
    }

    // Level 0 of a 32-bit texture, top row first.
    static std::vector<uint32_t> Texels(IDirect3DTexture8* texture, UINT* width)
    {
        D3DSURFACE_DESC desc = {};
        texture->GetLevelDesc(0, &desc);
        D3DLOCKED_RECT locked = {};
        std::vector<uint32_t> texels(size_t(desc.Width) * desc.Height);
        if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
            for (UINT y = 0; y < desc.Height; ++y)
                std::memcpy(&texels[size_t(y) * desc.Width], static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch,
                            desc.Width * 4);
            texture->UnlockRect(0);
        }
        *width = desc.Width;
        return texels;
    }

    std::shared_ptr<korvelin::headless::HeadlessBackend> m_backend;
    HWND m_window = nullptr;
    BackBuffer_* m_backBuffer = nullptr;
    View_* m_view = nullptr;
    RenderParamsStruct_TYP m_params = {};
    std::vector<Object_*> m_objects;
    std::vector<Model_*> m_models;
    std::vector<Material_*> m_materials;
    std::vector<uint32_t> m_pixels;
};

TEST_F(ImpostorOutlineDrawingTest, TheAtlasShowsTheObjectFromEightSidesAndFiveHeights)
{
    Object_* box = Box();
    D3DXMATRIX placement;
    D3DXMatrixTranslation(&placement, 3, 4, 5);
    ASSERT_EQ(S_OK, ObjectSetTransform(box, &placement));
    box->BuildImpostor(0);
    ASSERT_NE(nullptr, box->m_impostor);
    EXPECT_EQ(0, box->m_impostorMode);
    IDirect3DTexture8* atlas = box->m_impostor->GetSourceTexture();
    ASSERT_NE(nullptr, atlas);
    UINT width = 0;
    const std::vector<uint32_t> texels = Texels(atlas, &width);
    ASSERT_EQ(size_t(kImpostorAtlasWidth) * kImpostorAtlasHeight, texels.size());
    auto cellCentre = [&](UINT column, UINT row) {
        const RECT cell = ImpostorCellRect(column, row, kImpostorAtlasWidth, kImpostorAtlasHeight);
        return texels[size_t((cell.top + cell.bottom) / 2) * width + size_t((cell.left + cell.right) / 2)];
    };
    // From above the top, from below the bottom; from the side at azimuth -180 the black -x
    // side, which comes out transparent; at azimuth 0 the +x side, green on the left.
    EXPECT_TRUE(Shows(0xFF0000, cellCentre(0, 4)));
    EXPECT_TRUE(Shows(0x0000FF, cellCentre(5, 0)));
    EXPECT_EQ(0u, cellCentre(0, 2) >> 24);
    EXPECT_TRUE(Shows(0x00FF00, cellCentre(2, 2)));
    const RECT side = ImpostorCellRect(4, 2, kImpostorAtlasWidth, kImpostorAtlasHeight);
    const size_t middle = size_t((side.top + side.bottom) / 2) * width;
    EXPECT_TRUE(Shows(0x00FF00, texels[middle + size_t(side.left + 24)]));
    EXPECT_TRUE(Shows(0xFF0000, texels[middle + size_t(side.left + 40)]));
    EXPECT_EQ(0xFFu, texels[middle + size_t(side.left + 24)] >> 24);
    // Around the box, and in the row between the cells, nothing.
    EXPECT_EQ(0u, texels[size_t(side.top + 1) * width + size_t(side.left + 1)]);
    EXPECT_EQ(0u, texels[153 * size_t(width) + 10]);
    // The object keeps its place.
    EXPECT_EQ(3.0f, box->m_world->_41);
    EXPECT_EQ(-3.0f, box->m_inverseWorld->_41);

    // Building again replaces the atlas.
    Texture_* first = box->m_impostor;
    first->AddRef();
    box->BuildImpostor(1);
    EXPECT_NE(first, box->m_impostor);
    EXPECT_EQ(1, box->m_impostorMode);
    EXPECT_EQ(0, first->Release());

    // A mode no picture can be taken in (the mirror stencil pass's) leaves no atlas rather than
    // an empty one: the object is then drawn as itself.
    box->BuildImpostor(6);
    EXPECT_EQ(nullptr, box->m_impostor);
    EXPECT_EQ(6, box->m_impostorMode);
}

TEST_F(ImpostorOutlineDrawingTest, TheBillboardShowsTheCellOfTheEyesDirection)
{
    Object_* box = Box();
    box->BuildImpostor(0);
    ASSERT_NE(nullptr, box->m_impostor);
    // From +x at the box's height: green on the left, red on the right.
    Look({10, 0, 0}, {0, 0, 0}, {0, 0, 1});
    Frame({box});
    const uint32_t left = At(85, 100), right = At(115, 100);
    EXPECT_TRUE(Shows(0x00FF00, left));
    EXPECT_TRUE(Shows(0xFF0000, right));

    // The same view with the impostor instead of the box, lit by a white ambient.
    IDirect3DDevice8* device = g_pAllGlobals->m_devices.m_primary->m_device;
    BackBufferPart_* part = m_backBuffer->m_parts[0];
    device->SetViewport(&part->m_viewport);
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    m_view->Apply(part);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    IDirect3DVertexBuffer8* fan = nullptr;
    SetupImpostorStates(device, &fan);
    ASSERT_NE(nullptr, fan);
    EXPECT_TRUE(DrawImpostor(box, device, m_view));
    RestoreDefaultRenderStates(device, &fan);
    EXPECT_EQ(nullptr, fan);
    device->EndScene();
    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(S_OK, device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface));
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(S_OK, surface->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    Keep(locked.pBits, locked.Pitch);
    surface->UnlockRect();
    surface->Release();
    EXPECT_TRUE(Shows(left, At(85, 100), 24));
    EXPECT_TRUE(Shows(right, At(115, 100), 24));
    EXPECT_TRUE(Shows(0x000000, At(30, 100)));  // the empty texels are left out

    // An object without an impostor draws nothing.
    Object_* plain = Box();
    EXPECT_FALSE(DrawImpostor(plain, device, m_view));
}

TEST_F(ImpostorOutlineDrawingTest, OutlinesAreDrawnAtTheFacesDepth)
{
    // A white square seen head-on, half of its right edge behind a nearer yellow square.
    Look({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    Object_* square = Place({{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, Color(1, 1, 1)}});
    Object_* cover = Place({{{0.5f, -0.5f, 1}, {1.5f, -0.5f, 1}, {1.5f, 0.5f, 1}, {0.5f, 0.5f, 1}, Color(1, 1, 0)}});
    m_params.mode = RENDER_OUTLINE | 2;
    m_params.outlineColour = 0xFFFF0000;
    m_params.outlineAmbient = 0xFF404040;
    Frame({square, cover});
    // World (x, y) at pixel (50 (x + 2), 50 (2 - y)).
    EXPECT_TRUE(Shows(0x404040, At(100, 100)));      // the inside, flat
    EXPECT_TRUE(Shows(0x404040, At(80, 80)));        // the edge between the square's triangles
    EXPECT_TRUE(LineNear(50, 100));                  // the left edge
    EXPECT_TRUE(LineNear(100, 150));                 // the bottom edge
    EXPECT_TRUE(Shows(0x404040, At(150, 100)));      // the right edge, hidden by the cover
    EXPECT_FALSE(LineNear(150, 100));
    EXPECT_TRUE(LineNear(128, 100));                 // the cover's left edge, nearer and larger
    EXPECT_TRUE(Shows(0x3A6EA5, At(20, 20)));  // the default background
    for (Object_* object : {square, cover}) {
        for (uint32_t k = 0; k < object->m_model->m_partCount; ++k)
            EXPECT_EQ(nullptr, object->m_model->m_parts[k].outlineEntries);
    }
}

}  // namespace
