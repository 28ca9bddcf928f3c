// Textures in every supported format, mip levels, palettes, locks and copies.
#include "D3D8TestSupport.h"

#include "support/FailingNew.h"

#include "d3d8/Texture.h"

#include <cstring>
#include <new>
#include <thread>

using namespace d3dtest;

namespace {

// Fills textures and surfaces through locks, copies or clears, then checks them by drawing and
// reading the back buffer or by locking them again. The fixture sets stage 0 to pass the texture's
// colour and alpha through unchanged, so texels can be compared exactly. Several tests follow
// where a level's contents live: a managed level starts in memory, moves to OpenGL when drawn and
// is fetched back for a later lock. The last test releases resources on a second thread while
// allocations there fail.
class ResourceTest : public DeviceTest {
protected:
    // The constructor runs before SetUp, so the format is already chosen when the base class sets
    // up. An alpha channel in the back buffer is needed because some expected values, such as
    // 0x80ff0000, include alpha.
    ResourceTest() { backBufferFormat_ = D3DFMT_A8R8G8B8; }
    void SetUp() override
    {
        // The base SetUp comes first because the calls below need device_. The stage states follow
        // PlainState so that they are the ones in force.
        DeviceTest::SetUp();
        PlainState();
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    }
    // Draws `texture` over the whole target, texel centres on pixel centres scaled up.
    Picture DrawTexture(IDirect3DBaseTexture8* texture)
    {
        device_->SetTexture(0, texture);
        // Clearing to zero, alpha included, keeps an earlier picture from passing for this one
        // when nothing is drawn.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device_->BeginScene();
        // The quad covers all 64 by 64 pixels, so each texel of a 2 by 2 texture takes 32 by 32 of
        // them. Pixels (16, 16) and (48, 48) are then close to the centres of the first and last
        // texel.
        DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xffffffff);
        device_->EndScene();
        // The stage is emptied so that it does not keep the texture in use after the draw; a later
        // Release can then be the last one.
        device_->SetTexture(0, nullptr);
        return Back();
    }
    // Tells whether level 0 still has its copy in memory. The cast leads from the interface to the
    // library's own class, so the texture must be one this device created.
    static bool HoldsMemory(IDirect3DTexture8* texture)
    {
        return dynamic_cast<korvelin::d3d::Texture*>(texture)->HoldsMemoryCopy(0);
    }
    // Level 0's rows as locked (the bytes of `width` pixels of `bpp` each per row).
    static std::vector<BYTE> LevelBytes(IDirect3DTexture8* texture, UINT width, UINT height, UINT bpp)
    {
        std::vector<BYTE> bytes;
        D3DLOCKED_RECT locked{};
        // A failed lock gives an empty vector, which cannot equal the contents of a real level.
        if (texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK)
            return bytes;
        for (UINT y = 0; y < height; ++y) {
            // Rows start Pitch bytes apart, which can be more than width * bpp. Only the pixel
            // bytes are copied, so padding, whose contents are not defined, stays out of
            // comparisons.
            const BYTE* row = static_cast<const BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
            bytes.insert(bytes.end(), row, row + width * bpp);
        }
        texture->UnlockRect(0);
        return bytes;
    }
    // Locks a rectangle of one pixel, so pBits already points at the texel and no offset is
    // needed. It writes four bytes and therefore suits only 32-bit formats. The flags go straight
    // to LockRect, which lets tests write without marking the level dirty or with a discard.
    static void WriteTexel(IDirect3DTexture8* texture, LONG x, LONG y, uint32_t argb, DWORD flags = 0)
    {
        const RECT texel = {x, y, x + 1, y + 1};
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, &texel, flags));
        *static_cast<uint32_t*>(locked.pBits) = argb;
        texture->UnlockRect(0);
    }
};

}  // namespace

TEST_F(ResourceTest, EveryTextureFormatShowsItsColours)
{
    struct Case {
        D3DFORMAT format;
        UINT bpp;
        // Bytes in memory order, low byte first: half transparent red in A8R8G8B8 is 0, 0, 0xff,
        // 0x80, and red in R5G6B5, 0xf800, is 0x00, 0xf8.
        std::vector<std::vector<BYTE>> texels;  // top-left, top-right, bottom-left, bottom-right
        // Formats without alpha must read as opaque. In A1R5G5B5 the green texel 0x03e0 has its
        // top bit clear, so its alpha is 0 and the result is 0x0000ff00.
        uint32_t expected[4];
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 4, {{0, 0, 0xff, 0x80}, {0, 0xff, 0, 0xff}, {0xff, 0, 0, 0xff}, {0xff, 0xff, 0xff, 0}},
         {0x80ff0000, 0xff00ff00, 0xff0000ff, 0x00ffffff}},
        {D3DFMT_X8R8G8B8, 4, {{0, 0, 0xff, 0}, {0, 0xff, 0, 0}, {0xff, 0, 0, 0}, {0xff, 0xff, 0xff, 0}},
         {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff}},
        {D3DFMT_R8G8B8, 3, {{0, 0, 0xff}, {0, 0xff, 0}, {0xff, 0, 0}, {0xff, 0xff, 0xff}},
         {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff}},
        {D3DFMT_R5G6B5, 2, {{0x00, 0xf8}, {0xe0, 0x07}, {0x1f, 0x00}, {0xff, 0xff}},
         {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff}},
        {D3DFMT_X1R5G5B5, 2, {{0x00, 0x7c}, {0xe0, 0x03}, {0x1f, 0x00}, {0xff, 0x7f}},
         {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff}},
        {D3DFMT_A1R5G5B5, 2, {{0x00, 0xfc}, {0xe0, 0x03}, {0x1f, 0x80}, {0xff, 0xff}},
         {0xffff0000, 0x0000ff00, 0xff0000ff, 0xffffffff}},
        {D3DFMT_P8, 1, {{1}, {2}, {3}, {4}}, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff}},
    };
    // The P8 texels 1 to 4 are indices into this table. The last field of each entry is 0, yet the
    // expected alpha is 0xff, so that field must not be used as alpha here.
    PALETTEENTRY palette[256] = {};
    palette[1] = {0xff, 0, 0, 0};
    palette[2] = {0, 0xff, 0, 0};
    palette[3] = {0, 0, 0xff, 0};
    palette[4] = {0xff, 0xff, 0xff, 0};
    ASSERT_EQ(D3D_OK, device_->SetPaletteEntries(0, palette));
    ASSERT_EQ(D3D_OK, device_->SetCurrentTexturePalette(0));

    for (const Case& c : cases) {
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(D3D_OK, device_->CreateTexture(2, 2, 1, 0, c.format, D3DPOOL_MANAGED, &texture)) << c.format;
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
        // The pitch may include padding, so only a lower bound is checked.
        EXPECT_GE(locked.Pitch, static_cast<INT>(2 * c.bpp));
        // t runs left to right and then down: t / 2 is the row and t % 2 the column, so t = 3
        // lands at Pitch + bpp.
        for (int t = 0; t < 4; ++t)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + (t / 2) * locked.Pitch + (t % 2) * c.bpp, c.texels[t].data(), c.bpp);
        texture->UnlockRect(0);
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(c.format, desc.Format);
        EXPECT_EQ(D3DPOOL_MANAGED, desc.Pool);
        const Picture p = DrawTexture(texture);
        EXPECT_EQ(c.expected[0], p.At(16, 16)) << "format " << c.format;
        EXPECT_EQ(c.expected[1], p.At(48, 16)) << "format " << c.format;
        EXPECT_EQ(c.expected[2], p.At(16, 48)) << "format " << c.format;
        EXPECT_EQ(c.expected[3], p.At(48, 48)) << "format " << c.format;
        texture->Release();
    }
}

TEST_F(ResourceTest, PaletteChangesReachPalettedTextures)
{
    PALETTEENTRY palette[256] = {};
    palette[7] = {10, 20, 30, 0};
    device_->SetPaletteEntries(0, palette);
    // The same array is altered and reused for palette 1, so palette 0 must have kept its own copy
    // of entry 7.
    palette[7] = {200, 100, 50, 0};
    device_->SetPaletteEntries(1, palette);
    device_->SetCurrentTexturePalette(0);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateTexture(1, 1, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &texture));
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    *static_cast<BYTE*>(locked.pBits) = 7;
    texture->UnlockRect(0);
    // Entry 7 of palette 0 is 10, 20, 30, in hexadecimal 0a, 14, 1e.
    EXPECT_EQ(0xff0a141eu, DrawTexture(texture).At(5, 5));
    // Only the current palette changes; the texture is not written again. A result kept from the
    // first draw would still show 0a141e instead of 200, 100, 50, which is c86432.
    device_->SetCurrentTexturePalette(1);
    EXPECT_EQ(0xffc86432u, DrawTexture(texture).At(5, 5));
    PALETTEENTRY back[256];
    EXPECT_EQ(D3D_OK, device_->GetPaletteEntries(1, back));
    EXPECT_EQ(200, back[7].peRed);
    // Palette 5 was not given any entries, so it cannot be made current.
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->SetCurrentTexturePalette(5));
    texture->Release();
}

TEST_F(ResourceTest, MipLevelsHaveTheirSizesAndAreSampled)
{
    IDirect3DTexture8* texture = nullptr;
    // A level count of 0 asks for the full chain: 16x8, 8x4, 4x2, 2x1 and 1x1, which makes five.
    ASSERT_EQ(D3D_OK, device_->CreateTexture(16, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture));
    ASSERT_EQ(5u, texture->GetLevelCount());
    const uint32_t colors[5] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff, 0xff808080};
    // The height reaches 1 a level before the width does and then stays there.
    const UINT widths[5] = {16, 8, 4, 2, 1}, heights[5] = {8, 4, 2, 1, 1};
    for (UINT level = 0; level < 5; ++level) {
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(D3D_OK, texture->GetLevelDesc(level, &desc));
        EXPECT_EQ(widths[level], desc.Width);
        EXPECT_EQ(heights[level], desc.Height);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(D3D_OK, texture->LockRect(level, &locked, nullptr, 0));
        // y * Pitch is a byte offset, so it is added before the cast to 32-bit texels. Each level
        // gets a single colour, so a drawn pixel tells which level it came from.
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                reinterpret_cast<uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = colors[level];
        texture->UnlockRect(level);
    }
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(D3DERR_INVALIDCALL, texture->GetLevelDesc(5, &desc));
    IDirect3DTexture8* tooDeep = nullptr;
    // A 16 by 8 texture has only five levels, so asking for six is refused.
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->CreateTexture(16, 8, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tooDeep));

    // Drawn at a quarter of its size, level 2 is the one that fits.
    device_->SetTexture(0, texture);
    // Without a mip filter level 0 is used even when the picture is shrunk; with D3DTEXF_POINT the
    // nearest level is picked.
    for (DWORD mip : {D3DTEXF_NONE, D3DTEXF_POINT}) {
        device_->SetTextureStageState(0, D3DTSS_MIPFILTER, mip);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device_->BeginScene();
        // The quad covers 4 by 2 pixels, so one pixel spans four texels in each direction, and
        // log2(4) = 2 selects level 2.
        DrawScreenQuad(-0.5f, -0.5f, 3.5f, 1.5f, 0xffffffff);
        device_->EndScene();
        EXPECT_EQ(mip == D3DTEXF_NONE ? colors[0] : colors[2], Back().At(1, 0)) << "mip filter " << mip;
    }
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(ResourceTest, LocksCoverTheirRectangleOnly)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture));
    D3DLOCKED_RECT whole{};
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &whole, nullptr, 0));
    std::memset(whole.pBits, 0, static_cast<size_t>(whole.Pitch) * 4);
    D3DLOCKED_RECT again{};
    // A level that is already locked cannot be locked again, and after the unlock below a second
    // unlock is refused as well.
    EXPECT_EQ(D3DERR_INVALIDCALL, texture->LockRect(0, &again, nullptr, 0));
    texture->UnlockRect(0);
    EXPECT_EQ(D3DERR_INVALIDCALL, texture->UnlockRect(0));

    // Left 1 and top 2, so pBits points at column 1 of row 2. The whole-level lock below finds the
    // value at 2 * Pitch, index 1.
    const RECT part = {1, 2, 3, 4};
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, &part, 0));
    *static_cast<uint32_t*>(locked.pBits) = 0xffabcdef;
    texture->UnlockRect(0);
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &whole, nullptr, D3DLOCK_READONLY));
    EXPECT_EQ(0xffabcdefu, reinterpret_cast<uint32_t*>(static_cast<BYTE*>(whole.pBits) + 2 * whole.Pitch)[1]);
    texture->UnlockRect(0);

    // Right 5 is past the width of 4.
    const RECT outside = {2, 2, 5, 3};
    EXPECT_EQ(D3DERR_INVALIDCALL, texture->LockRect(0, &locked, &outside, 0));
    // The texture was created with one level, so level 1 does not exist.
    EXPECT_EQ(D3DERR_INVALIDCALL, texture->LockRect(1, &locked, nullptr, 0));
    texture->Release();
}

TEST_F(ResourceTest, CopiesBetweenSurfacesAndTextures)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff204060, 1.0f, 0);
    // An orange block of two by two pixels marks the origin of the back buffer, so the copy's
    // position and orientation can be read from the image.
    const D3DRECT corner = {0, 0, 2, 2};
    device_->Clear(1, &corner, D3DCLEAR_TARGET, 0xffff8000, 1.0f, 0);
    IDirect3DSurface8* back = nullptr;
    device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &image));
    const RECT source = {0, 0, 4, 4};
    // The 4 by 4 source lands on pixels 3 to 6 in both directions. Orange covers 3 and 4, the
    // grey-blue ground reaches 6, and pixels 2 and 7 keep the zeros the surface started with.
    const POINT at = {3, 3};
    ASSERT_EQ(D3D_OK, device_->CopyRects(back, &source, 1, image, &at));
    Picture p = ReadSurface(image);
    EXPECT_EQ(0u, p.At(2, 2));
    EXPECT_EQ(0xffff8000u, p.At(3, 3));
    EXPECT_EQ(0xffff8000u, p.At(4, 4));
    EXPECT_EQ(0xff204060u, p.At(6, 6));
    EXPECT_EQ(0u, p.At(7, 7));
    // 6 + 4 = 10 goes past the image's 8 pixels; the copy is refused, not cut.
    const POINT tooFar = {6, 6};
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->CopyRects(back, &source, 1, image, &tooFar));
    IDirect3DSurface8* other = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateImageSurface(8, 8, D3DFMT_R5G6B5, &other));
    // The rectangle and position are those that worked above; only the format differs, and
    // CopyRects does not convert.
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->CopyRects(back, &source, 1, other, &at));
    other->Release();
    back->Release();
    image->Release();

    // System-memory textures reach the device through UpdateTexture.
    IDirect3DTexture8* staging = nullptr;
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging));
    ASSERT_EQ(D3D_OK, device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target));
    // A texture in system memory cannot be drawn with directly, so binding it fails.
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->SetTexture(0, staging));
    D3DLOCKED_RECT locked{};
    staging->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            reinterpret_cast<uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = 0xff13579b;
    staging->UnlockRect(0);
    ASSERT_EQ(D3D_OK, device_->UpdateTexture(staging, target));
    // The direction is fixed: the source must be the system-memory texture and the target the one
    // in the default pool.
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->UpdateTexture(target, staging));
    EXPECT_EQ(0xff13579bu, DrawTexture(target).At(30, 30));
    staging->Release();
    target->Release();
}

TEST_F(ResourceTest, ManagedTexturesAreHeldByOpenGlOnceDrawnAndReadBackExactly)
{
    struct Case {
        D3DFORMAT format;
        UINT bpp;
    };
    // Every format OpenGL keeps texel for texel; bytes past a pixel's channels (X) included.
    const Case cases[] = {{D3DFMT_A8R8G8B8, 4}, {D3DFMT_X8R8G8B8, 4}, {D3DFMT_R8G8B8, 3},
                          {D3DFMT_R5G6B5, 2},   {D3DFMT_X1R5G5B5, 2}, {D3DFMT_A1R5G5B5, 2}};
    // Three pixels take 12, 9 or 6 bytes, so the 3-byte and 2-byte formats have rows that do not
    // end on a multiple of four. A wrong row alignment in a transfer would shift the later rows.
    constexpr UINT kWidth = 3, kHeight = 5;  // rows padded to four bytes for every size
    for (const Case& c : cases) {
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(D3D_OK, device_->CreateTexture(kWidth, kHeight, 2, 0, c.format, D3DPOOL_MANAGED, &texture));
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
        std::vector<BYTE> written;
        for (UINT y = 0; y < kHeight; ++y)
            for (UINT i = 0; i < kWidth * c.bpp; ++i) {
                // Because 37 is odd, the pattern does not repeat within 256 bytes, and the largest
                // level has only 3 * 5 * 4 = 60. Every byte is different, so a moved or exchanged
                // one is found.
                const BYTE b = static_cast<BYTE>(37 * (y * kWidth * c.bpp + i) + 11);
                static_cast<BYTE*>(locked.pBits)[y * locked.Pitch + i] = b;
                written.push_back(b);
            }
        texture->UnlockRect(0);
        // Until the first draw the bytes exist only in memory; the draw hands them to OpenGL and
        // the memory copy is dropped.
        EXPECT_TRUE(HoldsMemory(texture)) << c.format;
        const Picture before = DrawTexture(texture);
        EXPECT_FALSE(HoldsMemory(texture)) << c.format;
        // The memory copy is gone at this point, so this lock has to fetch the level back from
        // OpenGL, without the loss of a single bit.
        EXPECT_EQ(written, LevelBytes(texture, kWidth, kHeight, c.bpp)) << "format " << c.format;
        EXPECT_FALSE(HoldsMemory(texture)) << "a read lets the copy go again, format " << c.format;
        // A write to part of the level keeps the rest of it.
        const RECT first = {0, 0, 1, 1};
        // Again the level lives only in OpenGL. It must be fetched before this small write, or the
        // texels outside the rectangle would be lost.
        ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, &first, 0));
        // Flips the low byte of the first texel, which carries blue in all the listed formats, so
        // the drawn colour has to change.
        static_cast<BYTE*>(locked.pBits)[0] ^= 0xff;
        texture->UnlockRect(0);
        written[0] ^= 0xff;
        EXPECT_EQ(written, LevelBytes(texture, kWidth, kHeight, c.bpp)) << "format " << c.format;
        const Picture after = DrawTexture(texture);
        // A texel covers about 21 by 13 pixels, so (5, 5) shows the changed texel (0, 0), and (40,
        // 40) shows texel (1, 3), which must stay the same.
        EXPECT_NE(before.At(5, 5), after.At(5, 5)) << "format " << c.format;
        EXPECT_EQ(before.At(40, 40), after.At(40, 40)) << "format " << c.format;
        EXPECT_FALSE(HoldsMemory(texture)) << c.format;
        texture->Release();
    }
}

TEST_F(ResourceTest, TextureLevelsKeepWhatWasWrittenWhateverOpenGlHolds)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture));
    // Never written: zeros, read or drawn.
    EXPECT_EQ(std::vector<BYTE>(16, 0), LevelBytes(texture, 2, 2, 4));
    // Zero includes alpha, so an unwritten texture draws as transparent black.
    EXPECT_EQ(0u, DrawTexture(texture).At(10, 10));

    WriteTexel(texture, 0, 0, 0xff112233);
    EXPECT_EQ(0xff112233u, DrawTexture(texture).At(10, 10));
    // A write that leaves OpenGL's copy as it was until the level is marked dirty: reads see the
    // write, drawings the old texel, and nothing is lost in between.
    WriteTexel(texture, 0, 0, 0xff445566, D3DLOCK_NO_DIRTY_UPDATE);
    EXPECT_EQ(0xff112233u, DrawTexture(texture).At(10, 10));
    // The first byte of a texel is blue, 0x66 in 0xff445566, so the lock returns the new value
    // although the draw still shows the old one.
    EXPECT_EQ(0x66, LevelBytes(texture, 2, 2, 4)[0]);
    // The new texel exists only in memory now. Dropping that copy after the draw, as is done for a
    // clean level, would lose the write.
    EXPECT_TRUE(HoldsMemory(texture));
    EXPECT_EQ(0xff112233u, DrawTexture(texture).At(10, 10));
    // Marking the whole texture dirty makes the next draw upload the level, after which the memory
    // copy can go.
    ASSERT_EQ(D3D_OK, texture->AddDirtyRect(nullptr));
    EXPECT_EQ(0xff445566u, DrawTexture(texture).At(10, 10));
    EXPECT_FALSE(HoldsMemory(texture));
    texture->Release();

    // Paletted, dynamic and system-memory textures keep their memory.
    PALETTEENTRY palette[256] = {};
    // The P8 texture is drawn below and needs a current palette; the colours do not matter,
    // because only the memory copy is checked.
    device_->SetPaletteEntries(0, palette);
    device_->SetCurrentTexturePalette(0);
    IDirect3DTexture8* paletted = nullptr;
    IDirect3DTexture8* dynamic = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateTexture(2, 2, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &paletted));
    ASSERT_EQ(D3D_OK, device_->CreateTexture(2, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic));
    for (IDirect3DTexture8* kept : {paletted, dynamic}) {
        D3DLOCKED_RECT locked{};
        // A lock without D3DLOCK_READONLY, followed by a draw, is the sequence after which an
        // ordinary managed texture gives up its memory. These two must still have theirs.
        ASSERT_EQ(D3D_OK, kept->LockRect(0, &locked, nullptr, 0));
        kept->UnlockRect(0);
        DrawTexture(kept);
        EXPECT_TRUE(HoldsMemory(kept));
        kept->Release();
    }
}

TEST_F(ResourceTest, WholeLevelDiscardingLocksNeedNotKeepTheLevel)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture));
    // Texel 0 stays zero and texel 1 becomes blue. The draw then moves the level to OpenGL, so the
    // next lock starts without a memory copy.
    WriteTexel(texture, 1, 0, 0xff0000ff);
    DrawTexture(texture);
    // A discarding lock of part of a level keeps the rest.
    WriteTexel(texture, 0, 0, 0xffff0000, D3DLOCK_DISCARD);
    const std::vector<BYTE> bytes = LevelBytes(texture, 2, 1, 4);
    // Red and then blue, each as blue, green, red, alpha. Had the discard applied to the whole
    // level, the second texel would be lost.
    EXPECT_EQ((std::vector<BYTE>{0, 0, 0xff, 0xff, 0xff, 0, 0, 0xff}), bytes);
    // One of the whole level hands out memory the caller fills.
    DrawTexture(texture);
    D3DLOCKED_RECT locked{};
    // The old contents cannot be relied on after this lock, so both texels are written before the
    // unlock.
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD));
    static_cast<uint32_t*>(locked.pBits)[0] = 0xff00ff00;
    static_cast<uint32_t*>(locked.pBits)[1] = 0xff00ff00;
    texture->UnlockRect(0);
    const Picture p = DrawTexture(texture);
    // The texture is two texels wide, so x = 10 shows the first and x = 50 the second.
    EXPECT_EQ(0xff00ff00u, p.At(10, 10));
    EXPECT_EQ(0xff00ff00u, p.At(50, 10));
    texture->Release();
}

namespace {

// A texture, a render target and a vertex buffer drawn with here, then released on another thread,
// where the context is not current, with every allocation there refused: releasing takes no memory
// (each keeps room for its OpenGL names in the lists deleted later since it was made), and the
// device draws on as before.
TEST_F(ResourceTest, ResourcesReleasedWhereMemoryRunsShortTakeNoMemory)
{
    IDirect3DTexture8* texture = MakeTexture(2, 2, {0xffff0000, 0xffff0000, 0xffff0000, 0xffff0000});
    ASSERT_NE(nullptr, texture);
    // Drawing makes the texture take its place in OpenGL, so its release later has something there
    // to delete.
    EXPECT_EQ(0xffff0000u, DrawTexture(texture).At(32, 32));

    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* depth = nullptr;
    // The original target and depth surface are fetched so that they can be set again; each
    // getter's reference is released below.
    ASSERT_EQ(D3D_OK, device_->GetRenderTarget(&back));
    ASSERT_EQ(D3D_OK, device_->GetDepthStencilSurface(&depth));
    IDirect3DSurface8* target = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &target));
    ASSERT_EQ(D3D_OK, device_->SetRenderTarget(target, depth));
    EXPECT_EQ(D3D_OK, device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0));
    // Going back to the original target also ends the device's use of the new one, so this test's
    // reference is the last.
    ASSERT_EQ(D3D_OK, device_->SetRenderTarget(back, depth));
    back->Release();
    depth->Release();

    const ScreenVertex quad[4] = {{0, 0, 0.5f, 1, 0xff00ff00, 0, 0}, {16, 0, 0.5f, 1, 0xff00ff00, 1, 0},
                                  {16, 16, 0.5f, 1, 0xff00ff00, 1, 1}, {0, 16, 0.5f, 1, 0xff00ff00, 0, 1}};
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateVertexBuffer(sizeof quad, 0, kScreenFvf, D3DPOOL_MANAGED, &vertices));
    BYTE* data = nullptr;
    // Offset 0 and size 0 lock the whole buffer.
    ASSERT_EQ(D3D_OK, vertices->Lock(0, 0, &data, 0));
    std::memcpy(data, quad, sizeof quad);
    vertices->Unlock();
    // No texture is bound for this draw, so the stage takes the vertex colour. Both arguments are
    // set back to the texture before DrawTexture is used again.
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device_->SetVertexShader(kScreenFvf);
    device_->SetStreamSource(0, vertices, sizeof(ScreenVertex));
    device_->BeginScene();
    EXPECT_EQ(D3D_OK, device_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2));
    device_->EndScene();
    // The buffer is unbound so that its Release on the other thread can return 0.
    device_->SetStreamSource(0, nullptr, 0);
    EXPECT_EQ(0xff00ff00u, Back().At(8, 8));

    // The join at the end makes sure the releases are done before this thread uses the device
    // again.
    std::thread([&] {
        // Created inside the thread because it concerns the calling thread. Whatever std::thread
        // allocates to start has been allocated by then.
        const testsupport::FailNthAllocation fail(1, true, testsupport::CountedThreads::Calling);
        // An exception that leaves a thread's function ends the whole process, so it is caught
        // here and reported as a test failure.
        try {
            EXPECT_EQ(0u, texture->Release());
            EXPECT_EQ(0u, target->Release());
            EXPECT_EQ(0u, vertices->Release());
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "std::bad_alloc thrown through a resource's release";
        }
        // Zero refusals means that no allocation was even tried, which also rules out one that
        // failed and was quietly handled.
        EXPECT_EQ(0u, fail.Refused());
    }).join();

    // The names go with the next work here; the device draws on.
    IDirect3DTexture8* next = MakeTexture(2, 2, {0xff0000ff, 0xff0000ff, 0xff0000ff, 0xff0000ff});
    ASSERT_NE(nullptr, next);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Blue shows the new texture, not the red one released before, and that drawing still works
    // after the deferred deletions.
    EXPECT_EQ(0xff0000ffu, DrawTexture(next).At(32, 32));
    next->Release();
}

}  // namespace
