// Textures, surfaces and meshes of the D3DX layer on a real headless device.
#include "d3dx8/D3DX8.h"
#include "win32/kernel/Modules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr UINT kSize = 32;

// Every test gets its own device with a 32 x 32 back buffer. TearDown also runs when an assertion
// in SetUp has failed, which is why both pointers start as null and are checked before they are
// released.
class D3DXDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HMODULE module = LoadLibraryA("d3d8.dll");
        ASSERT_NE(module, nullptr) << "no OpenGL";
        // The detour through void (*)() lets GetProcAddress's generic pointer become the typed one
        // without a warning about mismatched function types.
        auto create = reinterpret_cast<PFN_Direct3DCreate8>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "Direct3DCreate8")));
        d3d_ = create ? create(D3D_SDK_VERSION) : nullptr;
        // The module reference is given back before the assertion, so a failed creation does not
        // leave it behind.
        FreeLibrary(module);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = kSize;
        parameters.BackBufferHeight = kSize;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.Windowed = TRUE;
        // There is no window: the device is created with a null one, so the back buffer is the
        // only place where the drawing can be looked at.
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                     &device_),
                  D3D_OK);
    }

    void TearDown() override
    {
        if (device_) {
            // Release returns the references that remain. Anything but zero means that something a
            // test created still holds the device, so each test has to release all its objects.
            // The device goes before the d3d_ that made it.
            EXPECT_EQ(device_->Release(), 0u);
        }
        if (d3d_)
            d3d_->Release();
    }

    // Returns the level as tightly packed pixels, top row first, so that pixel (x, y) is out[y *
    // width + x]. It works only for formats of four bytes a pixel, because both the copy and the
    // result assume that size.
    std::vector<uint32_t> readLevel(IDirect3DTexture8* texture, UINT level)
    {
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> out(desc.Width * desc.Height);
        // Rows are copied one at a time because Pitch may be larger than Width * 4; one copy of
        // the whole block would then take in padding and shift the later rows.
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&out[y * desc.Width], static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, desc.Width * 4);
        texture->UnlockRect(level);
        return out;
    }

    // Reads one pixel of the back buffer as 0xRRGGBB. It must be called before any Present, since
    // the discard swap effect does not keep the contents after one.
    uint32_t backPixel(UINT x, UINT y)
    {
        IDirect3DSurface8* back = nullptr;
        EXPECT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t pixel;
        std::memcpy(&pixel, static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        back->UnlockRect();
        // GetBackBuffer added a reference; keeping it would make the count check in TearDown fail.
        back->Release();
        // The top byte of X8R8G8B8 has no defined value, so it is masked off before anything is
        // compared.
        return pixel & 0xFFFFFF;
    }

    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
};

// A 2 x 2 top-down 32-bit BMP with an alpha mask, as the engine builds them.
std::vector<uint8_t> bitmap(const uint32_t pixels[4])
{
    // The 14-byte file header and a 108-byte info header make 122, where the pixels start. Four
    // pixels of four bytes follow, 138 bytes in all. Fields that are not set below stay zero.
    std::vector<uint8_t> b(122 + 16, 0);
    // BMP fields are little-endian and may lie at unaligned offsets, so the bytes are written one
    // by one: 122 becomes 7A 00 00 00.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 122);
    put32(14, 108);
    put32(18, 2);
    // A negative height marks the rows as stored from the top, so pixels[0] is the top left one
    // and nothing has to be flipped.
    put32(22, static_cast<uint32_t>(-2));
    b[26] = 1;
    b[28] = 32;
    // Compression 3 means bit fields: the four masks written below, red, green, blue and alpha,
    // say where each channel lies. With plain RGB here the alpha mask would not count.
    put32(30, 3);
    put32(54, 0x00FF0000);
    put32(58, 0x0000FF00);
    put32(62, 0x000000FF);
    put32(66, 0xFF000000);
    // A row is 2 * 4 = 8 bytes, already a multiple of four, so the rows need no padding between
    // them.
    for (int i = 0; i < 4; ++i)
        put32(122 + 4 * i, pixels[i]);
    return b;
}

TEST_F(D3DXDeviceTest, TextureFromBitmapHoldsItsPixelsAndMipLevels)
{
    // The alphas differ as well as the colours, so a loader that forces them to opaque or mixes up
    // the order is caught.
    const uint32_t pixels[4] = {0xFFFF0000, 0xFE00FF00, 0xFF0000FF, 0x80FFFFFF};
    const std::vector<uint8_t> file = bitmap(pixels);
    IDirect3DTexture8* texture = nullptr;
    D3DXIMAGE_INFO info{};
    // Zero for width, height and levels takes the size from the file and asks for the full mip
    // chain: 2 x 2, then 1 x 1, so two levels. The zero colour key turns keying off.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, file.data(), static_cast<UINT>(file.size()), 0, 0, 0, 0,
                                                  D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_BOX, D3DX_FILTER_BOX, 0,
                                                  &info, nullptr, &texture),
              D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 2u);
    EXPECT_EQ(readLevel(texture, 0), std::vector<uint32_t>(pixels, pixels + 4));
    const std::vector<uint32_t> small = readLevel(texture, 1);
    ASSERT_EQ(small.size(), 1u);
    // The box filter averages the four alphas: (255 + 254 + 255 + 128) / 4 = 223. One step either
    // way is allowed for rounding.
    EXPECT_NEAR(static_cast<int>(small[0] >> 24), (0xFF + 0xFE + 0xFF + 0x80) / 4, 1);

    // Drawn over the whole target with point sampling, each quarter shows its pixel.
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->SetTexture(0, texture);
    // Selecting the texture argument alone passes the texel through unchanged; the vertices carry
    // no colour to blend with.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    // The members must follow the order of the vertex format set below: transformed position with
    // rhw, then one texture coordinate pair. Pixel centres lie on whole coordinates, so the edges
    // at -0.5 and 31.5 cover pixels 0 to 31 exactly. Pixel 4 then gets u = 4.5 / 32 = 0.14, well
    // inside the left texel.
    struct Vertex {
        float x, y, z, rhw, u, v;
    } quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0}, {kSize - 0.5f, -0.5f, 0.5f, 1, 1, 0},
                 {kSize - 0.5f, kSize - 0.5f, 0.5f, 1, 1, 1}, {-0.5f, kSize - 0.5f, 0.5f, 1, 0, 1}};
    device_->BeginScene();
    device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex)), D3D_OK);
    device_->EndScene();
    // The samples lie four pixels in from the edges, far from the borders between texels. The
    // second texel's alpha of 0xFE does not show, as backPixel drops the top byte.
    EXPECT_EQ(backPixel(4, 4), 0xFF0000u);
    EXPECT_EQ(backPixel(kSize - 4, 4), 0x00FF00u);
    EXPECT_EQ(backPixel(4, kSize - 4), 0x0000FFu);
    // A bound texture is held by the device, so it is unbound before the test gives up its own
    // reference.
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(D3DXDeviceTest, RenderTargetContentsLoadIntoAManagedTexture)
{
    // The light-buffer path: a render-target texture is filtered down into a small managed one.
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device_, 16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    IDirect3DSurface8* targetSurface = nullptr;
    target->GetSurfaceLevel(0, &targetSurface);
    IDirect3DSurface8* oldTarget = nullptr;
    IDirect3DSurface8* oldDepth = nullptr;
    // Both getters add a reference, which is released once the old target is back in place. The
    // depth surface can be null, because the device was created without an automatic one.
    device_->GetRenderTarget(&oldTarget);
    device_->GetDepthStencilSurface(&oldDepth);
    // No depth surface is bound with the small target, so the Clear below may name only the colour
    // target.
    ASSERT_EQ(device_->SetRenderTarget(targetSurface, nullptr), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
    device_->SetRenderTarget(oldTarget, oldDepth);
    if (oldTarget)
        oldTarget->Release();
    if (oldDepth)
        oldDepth->Release();

    IDirect3DTexture8* result = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device_, 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &result), D3D_OK);
    IDirect3DSurface8* resultSurface = nullptr;
    result->GetSurfaceLevel(0, &resultSurface);
    // Null rectangles take both surfaces whole, 16 x 16 down to 2 x 2. Whatever weights the filter
    // uses, the average of one single colour is that colour, so the result can be compared
    // exactly.
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(resultSurface, nullptr, nullptr, targetSurface, nullptr, nullptr,
                                         D3DX_FILTER_TRIANGLE, 0),
              D3D_OK);
    for (uint32_t pixel : readLevel(result, 0))
        EXPECT_EQ(pixel, 0xFF336699u);
    resultSurface->Release();
    targetSurface->Release();
    result->Release();
    target->Release();
}

TEST_F(D3DXDeviceTest, MeshesDrawAndTheirDeviceCopiesReadBack)
{
    struct Vertex {
        float x, y, z;
        DWORD colour;
    };
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    ID3DXMesh* mesh = nullptr;
    // Two faces and four vertices. Without the 32-bit flag the indices are 16 bits wide, which the
    // uint16_t array below has to match.
    ASSERT_EQ(D3DXCreateMeshFVF(2, 4, D3DXMESH_MANAGED, fvf, device_, &mesh), D3D_OK);
    const Vertex vertices[4] = {{-1, -1, 0.5f, 0xFF00FF00}, {-1, 1, 0.5f, 0xFF00FF00}, {1, 1, 0.5f, 0xFF00FF00},
                                {1, -1, 0.5f, 0xFF00FF00}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    BYTE* data = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, &data), D3D_OK);
    std::memcpy(data, vertices, sizeof(vertices));
    mesh->UnlockVertexBuffer();
    ASSERT_EQ(mesh->LockIndexBuffer(0, &data), D3D_OK);
    std::memcpy(data, indices, sizeof(indices));
    mesh->UnlockIndexBuffer();
    // No attribute was written for either face, so the DrawSubset(0) below relies on both
    // belonging to subset 0 after the sort.
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), D3D_OK);

    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Black beforehand, so green in the middle can only come from the mesh. No transform is set,
    // so the corners at -1 and 1 are already those of the whole target.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->BeginScene();
    EXPECT_EQ(mesh->DrawSubset(0), D3D_OK);
    device_->EndScene();
    EXPECT_EQ(backPixel(kSize / 2, kSize / 2), 0x00FF00u);

    // The engine's per-device copy: write-only buffers in the default pool, still read by ray tests.
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_WRITEONLY, fvf, device_, &clone), D3D_OK);
    // The ray leaves the origin along z and meets the quad's plane at z = 0.5. It passes through
    // the diagonal shared by the two triangles, so a hit exactly on an edge has to count. The
    // direction has length one, which makes dist a plain distance.
    const D3DXVECTOR3 origin(0, 0, 0), direction(0, 0, 1);
    BOOL hit = FALSE;
    float dist = 0;
    ASSERT_EQ(D3DXIntersect(clone, &origin, &direction, &hit, nullptr, nullptr, nullptr, &dist, nullptr, nullptr), D3D_OK);
    EXPECT_TRUE(hit);
    EXPECT_FLOAT_EQ(dist, 0.5f);
    clone->Release();
    mesh->Release();
}

TEST_F(D3DXDeviceTest, RequirementsStayWithinTheDeviceLimits)
{
    D3DCAPS8 caps{};
    ASSERT_EQ(device_->GetDeviceCaps(&caps), D3D_OK);
    // Width and height are passed in and corrected in place. Twice the largest width must come
    // back as the largest, while the format, being usable already, must stay as it was.
    UINT width = caps.MaxTextureWidth * 2, height = 3;
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    ASSERT_EQ(D3DXCheckTextureRequirements(device_, &width, &height, nullptr, 0, &format, D3DPOOL_MANAGED), D3D_OK);
    EXPECT_EQ(width, caps.MaxTextureWidth);
    EXPECT_EQ(format, D3DFMT_A8R8G8B8);
}

}  // namespace
