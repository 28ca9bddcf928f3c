/*
 * Checks how images in memory become Direct3D 8 textures and surfaces, using a fake device in
 * place of real hardware. The first helpers build BMP files byte by byte. The tests load these, or
 * encoded PNG and JPEG data, through the D3DX entry points, then lock the result and compare its
 * pixels with values worked out by hand or by a separate run of the filter chain. Later tests
 * cover surface copies, mip rebuilding and the resampling filters alone. Textures and surfaces are
 * reference counted, so a test releases what it obtains, and a helper that returns one hands that
 * duty to its caller.
 */
#include "FakeDevice.h"
#include "ImageFixtures.h"
#include "TestData.h"

#include "d3dx8/ImageFilter.h"
#include "d3dx8/PixelFormat.h"
#include "d3dx8/SurfaceLoader.h"
#include "d3dx8/TextureCreation.h"
#include "d3dx8/TextureFromImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using testing_d3dx8::FakeDevice;

// Stores the low 16 bits with the low byte first, as BMP fields need: 32 becomes 20 00 in hex. The
// checked at() throws when a field would fall outside the buffer, so a wrong offset ends the test
// instead of writing over other memory.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b.at(at) = uint8_t(v);
    b.at(at + 1) = uint8_t(v >> 8);
}
// Same byte order for 32 bits: 0x00FF0000 is stored as 00 00 FF 00. A pixel given as 0xAARRGGBB
// therefore lies in the file as blue, green, red, alpha, which is the order the masks in bmp32
// describe.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = uint8_t(v >> (8 * i));
}

// 32-bit BMP of rows given top to bottom: the 108-byte header with bit fields and an alpha mask,
// or the plain 40-byte header; rows stored top-down (negative height) or bottom-up.
std::vector<uint8_t> bmp32(const std::vector<uint32_t>& pixels, int width, int height, bool withAlphaMask, bool topDown)
{
    const size_t header = withAlphaMask ? 108 : 40;
    // The pixels follow the 14-byte file header and the info header, so they start at byte 122
    // with the alpha mask and at byte 54 without it.
    const size_t offset = 14 + header;
    // Filled with zeros, so header fields that are not set below read as 0. Rows need no padding
    // because a 32-bit pixel already fills 4 bytes.
    std::vector<uint8_t> b(offset + pixels.size() * 4, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<uint32_t>(b.size()));
    put32(b, 10, static_cast<uint32_t>(offset));
    put32(b, 14, static_cast<uint32_t>(header));
    put32(b, 18, static_cast<uint32_t>(width));
    // The sign of the height carries the row order: a top-down image of 2 rows stores -2, which is
    // 0xFFFFFFFE as unsigned.
    put32(b, 22, static_cast<uint32_t>(topDown ? -height : height));
    put16(b, 26, 1);
    put16(b, 28, 32);
    // The compression value 3 announces bit fields, and the four masks for red, green, blue and
    // alpha follow from byte 54. Without this block the compression stays 0 and nothing in the
    // file declares an alpha channel, although the fourth byte of each pixel is still written.
    if (withAlphaMask) {
        put32(b, 30, 3);
        put32(b, 54, 0x00FF0000);
        put32(b, 58, 0x0000FF00);
        put32(b, 62, 0x000000FF);
        put32(b, 66, 0xFF000000);
    }
    // The caller's rows run from top to bottom, and only their place in the file changes. With 3 x
    // 2 pixels stored bottom-up, row 0 goes to stored row 1, at offset + 12, and row 1 goes to
    // offset + 0.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            put32(b, offset + 4 * (static_cast<size_t>(topDown ? y : height - 1 - y) * width + x), pixels[y * width + x]);
    return b;
}

// 8-bit top-down BMP with a 256-entry palette (pixel data at 1078), rows padded to 4 bytes.
std::vector<uint8_t> bmp8(const std::vector<uint8_t>& indices, int width, int height, const std::vector<uint32_t>& colours)
{
    // Rounds the row up to a multiple of 4 bytes: a width of 3 gives 6 / 4 * 4 = 4, so one zero
    // byte ends each row. The caller passes indices without that padding.
    const size_t stride = (width + 3) / 4 * 4;
    std::vector<uint8_t> b(1078 + stride * height, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, 1078);
    put32(b, 14, 40);
    put32(b, 18, static_cast<uint32_t>(width));
    put32(b, 22, static_cast<uint32_t>(-height));
    put16(b, 26, 1);
    put16(b, 28, 8);
    put32(b, 46, 256);
    // Takes at most 256 colours, since entry 256 would land at 54 + 1024 = 1078, where the pixels
    // begin. Entries that are not given stay black.
    for (size_t i = 0; i < colours.size(); ++i)
        put32(b, 54 + 4 * i, colours[i]);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b[1078 + y * stride + x] = indices[y * width + x];
    return b;
}

// Returns one level as rows without gaps, ready to compare with a pixel list. The level has to be
// A8R8G8B8, because 4 bytes are copied for each pixel; the format check therefore also serves the
// tests that let the loader choose the format.
std::vector<uint32_t> readLevel(IDirect3DTexture8* texture, UINT level)
{
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(level, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    D3DLOCKED_RECT locked;
    // EXPECT is used because the fatal ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> out(desc.Width * desc.Height);
    // Copies row by row since the pitch may be larger than Width * 4. One copy of the whole level
    // would mix padding bytes into the pixels.
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&out[y * desc.Width], static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, desc.Width * 4);
    texture->UnlockRect(level);
    return out;
}

// Loads a file at its own size into a single level without filtering, so the texture can be
// compared with the file pixel for pixel. Size 0 takes the image's own size, and key 0 means no
// colour key. The caller owns the returned texture; after a failed load the pointer may be null,
// so tests check it before use.
IDirect3DTexture8* loadExact(FakeDevice& device, const std::vector<uint8_t>& file, D3DXIMAGE_INFO* info = nullptr,
                             D3DCOLOR key = 0, D3DFORMAT format = D3DFMT_A8R8G8B8)
{
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(&device, file.data(), static_cast<UINT>(file.size()), 0, 0, 1, 0,
                                                  format, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, key,
                                                  info, nullptr, &texture),
              D3D_OK);
    return texture;
}

// Six different values for a 3 x 2 image, with alpha 255, 254, 128 and 0 among them. Swapped rows,
// swapped channels or a lost alpha each change the list. The pixel with alpha 0 still has a
// colour, which must survive too.
const std::vector<uint32_t> kPixels = {0xFF102030, 0xFE000000, 0x80FFFFFF, 0xFF0000FF, 0x00123456, 0xFFABCDEF};

TEST(TextureCreation, ReadsTheBitmapFormsTheEngineBuilds)
{
    FakeDevice device;
    // Both row orders must give the same list, since bmp32 takes its rows from top to bottom in
    // either case.
    for (bool topDown : {true, false}) {
        // 108-byte header with an alpha mask: every alpha value survives, including the 254 marker.
        D3DXIMAGE_INFO info{};
        IDirect3DTexture8* texture = loadExact(device, bmp32(kPixels, 3, 2, true, topDown), &info);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(readLevel(texture, 0), kPixels) << (topDown ? "top-down" : "bottom-up");
        EXPECT_EQ(info.Width, 3u);
        EXPECT_EQ(info.Height, 2u);
        EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
        EXPECT_EQ(info.MipLevels, 1u);
        texture->Release();
    }
    // 54-byte header without alpha mask: the fourth byte is not alpha, the pixels are opaque.
    D3DXIMAGE_INFO info{};
    IDirect3DTexture8* texture = loadExact(device, bmp32(kPixels, 3, 2, false, true), &info);
    // The expected values keep the colours and force alpha to 255: 0x00123456 in the file must
    // come back as 0xFF123456.
    std::vector<uint32_t> opaque = kPixels;
    for (uint32_t& p : opaque)
        p |= 0xFF000000u;
    EXPECT_EQ(readLevel(texture, 0), opaque);
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
    texture->Release();
    // 8 bits with a palette.
    texture = loadExact(device, bmp8({0, 1, 2, 2, 1, 0}, 3, 2, {0x00FF0000, 0x0000FF00, 0x000000FF}), &info);
    // The fourth byte of a palette entry is not alpha: index 0 finds 0x00FF0000 and must give
    // opaque red, 0xFFFF0000. The width of 3 also makes the reader step over a padding byte at the
    // end of each row.
    EXPECT_EQ(readLevel(texture, 0), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFF00FF00,
                                                            0xFFFF0000}));
    // The info describes the file, not the texture: it says P8 here, while readLevel has just
    // confirmed that the texture holds A8R8G8B8.
    EXPECT_EQ(info.Format, D3DFMT_P8);
    texture->Release();
}

TEST(TextureCreation, ColourKeyMakesTransparentBlackAndPicksAnAlphaFormat)
{
    FakeDevice device;
    // The last pixel differs from the key by one step of blue. It must stay opaque, which shows
    // that the key needs an exact match, while both pixels equal to 0xFF000000 become 0.
    const std::vector<uint32_t> pixels = {0xFF000000, 0xFF112233, 0xFF000000, 0xFF000001};
    // D3DFMT_UNKNOWN leaves the format to the loader. This file has no alpha mask, yet the keyed
    // pixels need alpha, so readLevel expects A8R8G8B8.
    IDirect3DTexture8* texture =
        loadExact(device, bmp32(pixels, 2, 2, false, true), nullptr, 0xFF000000, D3DFMT_UNKNOWN);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(readLevel(texture, 0), (std::vector<uint32_t>{0, 0xFF112233, 0, 0xFF000001}));
    texture->Release();
}

TEST(TextureCreation, ScalesAndBuildsTheMipChain)
{
    FakeDevice device;
    // 4 x 4 in 2 x 2 blocks of red, green, blue and white.
    std::vector<uint32_t> pixels(16);
    const uint32_t block[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    // The index picks the quadrant: x = 1, y = 3 gives (3 / 2) * 2 + 1 / 2 = 2, which is blue.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels[y * 4 + x] = block[(y / 2) * 2 + x / 2];
    const std::vector<uint8_t> file = bmp32(pixels, 4, 4, true, true);
    IDirect3DTexture8* texture = nullptr;
    // A level count of 0 asks for the full chain, here 4 x 4, 2 x 2 and 1 x 1. Both filters are
    // left at their default.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(&device, file.data(), static_cast<UINT>(file.size()), 0, 0, 0, 0,
                                                  D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &texture),
              D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    EXPECT_EQ(readLevel(texture, 0), pixels);
    // Each 2 x 2 area holds a single colour, so halving gives that colour unchanged. In the next
    // level every colour channel is 255 in two of the four pixels; the mean of 127.5 rounds up to
    // 128, or 0x80.
    EXPECT_EQ(readLevel(texture, 1), std::vector<uint32_t>(block, block + 4));
    // The 1 x 1 level is the box average of the four colours.
    EXPECT_EQ(readLevel(texture, 2), (std::vector<uint32_t>{0xFF808080}));
    texture->Release();

    // An asked size other than the image's scales level 0 (point filter: exact blocks).
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(&device, file.data(), static_cast<UINT>(file.size()), 2, 2, 1, 0,
                                                  D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &texture),
              D3D_OK);
    EXPECT_EQ(readLevel(texture, 0), std::vector<uint32_t>(block, block + 4));
    // D3DXFilterTexture rebuilds the levels below the one given.
    texture->Release();
}

// Every level's bytes as the format's writer stores the chain of images that each level is made
// from: level 0 the picture scaled with the filter, each further level the one above scaled with
// the mip filter, until a mip filter of NONE stops the chain (the rest stay as created).
std::vector<std::vector<BYTE>> expectedLevels(const d3dx8::ArgbImage& image, IDirect3DTexture8* texture, DWORD filter,
                                              DWORD mipFilter)
{
    std::vector<std::vector<BYTE>> levels;
    // Holds the picture the next level is made from. It stays in 32-bit ARGB for the whole chain,
    // so a 16-bit texture's lower levels are expected to come from the full-precision picture, not
    // from values already rounded to the format.
    d3dx8::ArgbImage above = image;
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(level, &desc);
        const UINT size = d3dx8::PixelFormatSize(desc.Format);
        // The entry is added before the skip below, so a level that is not filled still takes its
        // place as an empty list. storedLevels does the same, which keeps the two results aligned
        // by level.
        std::vector<BYTE>& bytes = levels.emplace_back();
        // Only the low byte names the filter; higher bits hold flags and must not hide a NONE.
        // D3DX_DEFAULT has all bits set, so its low byte is 0xFF and it does not count as NONE.
        if (level > 0 && (mipFilter & 0xFF) == D3DX_FILTER_NONE)
            continue;
        // The default mip filter is expected to act as the box filter. For level 0 the filter is
        // passed on as given, even when it is the default.
        const DWORD use = level == 0 ? filter : (mipFilter == D3DX_DEFAULT ? D3DX_FILTER_BOX : mipFilter);
        // A picture that already has the level's size is taken as it is, as with level 0 of the 8
        // x 8 case. From there on, above is the scaled picture, so each level builds on the one
        // before it.
        if (above.width != desc.Width || above.height != desc.Height)
            above = d3dx8::ResampleImage(above, desc.Width, desc.Height, use);
        bytes.resize(size_t(desc.Width) * desc.Height * size);
        for (UINT y = 0; y < desc.Height; ++y)
            d3dx8::EncodePixels(desc.Format, &above.pixels[size_t(y) * desc.Width], desc.Width, nullptr,
                                &bytes[size_t(y) * desc.Width * size]);
    }
    return levels;
}

// Reads the texture's raw bytes in its own format, the counterpart of expectedLevels. Levels below
// 0 are left empty when the mip filter is NONE, because their contents are not part of the
// comparison.
std::vector<std::vector<BYTE>> storedLevels(IDirect3DTexture8* texture, DWORD mipFilter)
{
    std::vector<std::vector<BYTE>> levels;
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(level, &desc);
        std::vector<BYTE>& bytes = levels.emplace_back();
        if (level > 0 && (mipFilter & 0xFF) == D3DX_FILTER_NONE)
            continue;
        // Counts only the bytes of real pixels. The step between rows uses the pitch instead, so
        // the device's row padding never reaches the result.
        const UINT row = desc.Width * d3dx8::PixelFormatSize(desc.Format);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT y = 0; y < desc.Height; ++y) {
            const BYTE* from = static_cast<const BYTE*>(locked.pBits) + size_t(y) * locked.Pitch;
            bytes.insert(bytes.end(), from, from + row);
        }
        texture->UnlockRect(level);
    }
    return levels;
}

TEST(TextureCreation, EveryLevelIsTheFiltersChainStoredInTheFormat)
{
    // Levels made in the texture's own memory (32-bit formats) or through an image of each level
    // (others) hold what the filter chain gives, whatever the sizes, filters and the devices' pitch
    // (the fake device pads its rows).
    FakeDevice device;
    // The sizes cover enlarging, equal size and mixed scaling: 13 x 7 to 4 x 16 shrinks one axis
    // while it enlarges the other. The single column of 1 x 9 reaches the edge case where only the
    // height can change.
    struct Case {
        UINT width, height, textureWidth, textureHeight;
        D3DFORMAT format;
        DWORD filter, mipFilter;
    } cases[] = {
        {5, 3, 8, 4, D3DFMT_A8R8G8B8, D3DX_FILTER_BOX, D3DX_FILTER_BOX},
        {5, 3, 8, 4, D3DFMT_X8R8G8B8, D3DX_FILTER_TRIANGLE, D3DX_DEFAULT},
        {8, 8, 8, 8, D3DFMT_X8R8G8B8, D3DX_FILTER_BOX, D3DX_FILTER_BOX},
        {13, 7, 16, 8, D3DFMT_A8R8G8B8, D3DX_DEFAULT, D3DX_FILTER_TRIANGLE},
        {13, 7, 4, 16, D3DFMT_A8R8G8B8, D3DX_FILTER_LINEAR, D3DX_FILTER_POINT},
        {1, 9, 1, 16, D3DFMT_A8R8G8B8, D3DX_FILTER_POINT, D3DX_FILTER_LINEAR},
        {9, 5, 16, 8, D3DFMT_A8R8G8B8, D3DX_FILTER_BOX, D3DX_FILTER_NONE},
        {9, 5, 16, 8, D3DFMT_R5G6B5, D3DX_FILTER_BOX, D3DX_FILTER_BOX},
        {9, 5, 16, 8, D3DFMT_A4R4G4B4, D3DX_FILTER_TRIANGLE, D3DX_FILTER_BOX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " to " << c.textureWidth << " x "
                                        << c.textureHeight << ", format " << c.format << ", filters " << c.filter
                                        << " / " << c.mipFilter);
        d3dx8::DecodedImage decoded;
        decoded.sourceFormat = D3DFMT_A8R8G8B8;
        decoded.image.width = c.width;
        decoded.image.height = c.height;
        decoded.image.pixels.resize(size_t(c.width) * c.height);
        // A fixed seed gives the same noise in every run, so a failure can be repeated. The
        // unsigned product wraps at 32 bits by definition, and the shift mixes high bits into the
        // low ones, which vary little in such a generator.
        uint32_t seed = 12345;
        for (uint32_t& p : decoded.image.pixels) {
            seed = seed * 1103515245u + 12345u;
            p = seed ^ (seed >> 13);
        }
        // Copied before the call, so the expected levels start from the original picture whatever
        // the call does with decoded.
        const d3dx8::ArgbImage picture = decoded.image;
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(d3dx8::CreateTextureFromDecodedImage(&device, decoded, c.textureWidth, c.textureHeight, 0, 0,
                                                       c.format, D3DPOOL_MANAGED, c.filter, c.mipFilter, 0, nullptr,
                                                       nullptr, &texture),
                  D3D_OK);
        // Guards the comparison below: with just one level the mip filter would go untested.
        EXPECT_GT(texture->GetLevelCount(), 1u);
        EXPECT_EQ(storedLevels(texture, c.mipFilter), expectedLevels(picture, texture, c.filter, c.mipFilter));
        texture->Release();
    }
}

TEST(TextureCreation, DecodesPngAndJpeg)
{
    FakeDevice device;
    // Includes partly and fully transparent pixels, since PNG is lossless and must return every
    // alpha value exactly.
    const std::vector<uint32_t> pixels = {0xFF102030, 0x80FFFFFF, 0x00000000, 0xFEFF0000};
    D3DXIMAGE_INFO info{};
    IDirect3DTexture8* texture = loadExact(device, testing_d3dx8::EncodePng(pixels, 2, 2), &info);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(readLevel(texture, 0), pixels);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    texture->Release();

    // JPEG is lossy and has no alpha. An even grey keeps the error small, so the green channel may
    // differ by 2 steps, while alpha must be exactly 255.
    std::vector<uint32_t> grey(64, 0xFF808080);
    texture = loadExact(device, testing_d3dx8::EncodeJpeg(grey, 8, 8), &info);
    ASSERT_NE(texture, nullptr);
    for (uint32_t p : readLevel(texture, 0)) {
        EXPECT_EQ(p >> 24, 0xFFu);
        EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x80, 2);
    }
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
    EXPECT_EQ(info.Width, 8u);
    texture->Release();

    const auto path = testdata::shared("x/test.png");
    KORVELIN_REQUIRE_SHARED(path);
    std::ifstream file(path, std::ios::binary);
    // The extra brackets around the first iterator are needed: without them the line would declare
    // a function instead of a vector.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(&device, bytes.data(), static_cast<UINT>(bytes.size()), 0, 0, 0, 0,
                                                  D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  &info, nullptr, &texture),
              D3D_OK);
    // The width and height stored in the PNG header.
    EXPECT_EQ(info.Width, (uint32_t(bytes[16]) << 24) | (uint32_t(bytes[17]) << 16) | (uint32_t(bytes[18]) << 8) | bytes[19]);
    // PNG stores numbers with the high byte first, unlike BMP: bytes 00 00 01 00 mean 256. The
    // expected size is read from the file itself, so the test does not depend on one particular
    // picture.
    EXPECT_EQ(info.Height, (uint32_t(bytes[20]) << 24) | (uint32_t(bytes[21]) << 16) | (uint32_t(bytes[22]) << 8) | bytes[23]);
    texture->Release();
}

TEST(TextureCreation, DamagedImagesFailWithoutATexture)
{
    FakeDevice device;
    std::vector<uint8_t> good = bmp32(kPixels, 3, 2, true, true);
    // One byte is missing from the last pixel: 145 bytes remain of 122 + 24 = 146.
    std::vector<uint8_t> shortPixels(good.begin(), good.end() - 1);
    std::vector<uint8_t> hugeSize = good;
    // At 4 bytes per pixel, a row of this width needs more than 32 bits to count, so a size
    // computed in 32 bits would wrap to a smaller number.
    put32(hugeSize, 18, 0x7FFFFFFF);
    std::vector<uint8_t> badBits = good;
    put16(badBits, 28, 7);
    std::vector<uint8_t> offsetBeyond = good;
    // In 32 bits this offset plus the 24 pixel bytes wraps to 8, which would look like a position
    // inside the file. The loader must still see that the pixels lie outside it.
    put32(offsetBeyond, 10, 0xFFFFFFF0u);
    std::vector<uint8_t> png = testing_d3dx8::EncodePng(kPixels, 3, 2);
    png.resize(png.size() / 2);
    std::vector<uint8_t> jpeg = testing_d3dx8::EncodeJpeg(std::vector<uint32_t>(64, 0xFF000000), 8, 8);
    jpeg.resize(20);
    const std::vector<uint8_t> unknown = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    for (const std::vector<uint8_t>* file :
         std::vector<const std::vector<uint8_t>*>{&shortPixels, &hugeSize, &badBits, &offsetBeyond, &png, &jpeg, &unknown}) {
        // Starts from a pointer that is not null, so the check below proves that the failed call
        // itself set it to null. The value is only compared and never followed.
        IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(1);
        EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(&device, file->data(), static_cast<UINT>(file->size()), 0, 0, 1,
                                                      0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                                                      0, nullptr, nullptr, &texture),
                  D3DXERR_INVALIDDATA)
            << "file of " << file->size() << " bytes";
        EXPECT_EQ(texture, nullptr);
    }
    // Every cut of a good BMP fails cleanly.
    for (size_t size = 1; size < good.size(); ++size) {
        // Runs from 1 byte to one byte short of the whole file, so the cut falls within the
        // headers, the masks and the pixels in turn. Any failure code will do here, whereas the
        // cases above must give D3DXERR_INVALIDDATA.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        IDirect3DTexture8* texture = nullptr;
        EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileInMemoryEx(&device, cut.data(), static_cast<UINT>(cut.size()), 0, 0,
                                                               1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                               D3DX_DEFAULT, 0, nullptr, nullptr, &texture)));
    }
    // Only the device's own reference may be left: a failed load must not keep one.
    EXPECT_EQ(device.references(), 1u);
}

TEST(TextureCreation, RequirementsFollowTheDeviceCaps)
{
    FakeDevice device;
    device.maxTextureSize = 2048;
    // A full chain halves the longer side down to 1, rounding down: 300, 150, 75, 37, 18, 9, 4, 2,
    // 1 makes 9 levels. The limit applies to each side alone, so 3000 x 200 becomes 2048 x 200 and
    // the proportions are not kept.
    struct Case {
        UINT width, height, levels;
        UINT wantWidth, wantHeight, wantLevels;
    } cases[] = {
        {300, 200, 0, 300, 200, 9},     // the fake device takes any size
        {0, 0, 1, 256, 256, 1},         // defaults
        {3000, 200, 0, 2048, 200, 12},  // clamped to the maximum
        {4, 4, 10, 4, 4, 3},            // at most a full chain
    };
    for (const Case& c : cases) {
        // The call reads its wishes from these variables and writes the corrected values back, so
        // each case works on copies.
        UINT w = c.width, h = c.height, levels = c.levels;
        D3DFORMAT format = D3DFMT_UNKNOWN;
        ASSERT_EQ(D3DXCheckTextureRequirements(&device, &w, &h, &levels, 0, &format, D3DPOOL_MANAGED), D3D_OK);
        EXPECT_EQ(w, c.wantWidth);
        EXPECT_EQ(h, c.wantHeight);
        EXPECT_EQ(levels, c.wantLevels);
        EXPECT_EQ(format, D3DFMT_A8R8G8B8);
    }
    // The engine's form: no level count and no format.
    UINT w = 5000, h = 10;
    EXPECT_EQ(D3DXCheckTextureRequirements(&device, &w, &h, nullptr, D3DUSAGE_RENDERTARGET, nullptr, D3DPOOL_MANAGED),
              D3D_OK);
    EXPECT_EQ(w, 2048u);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(&device, 20, 10, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    // 20 x 10 gives 20, 10, 5, 2 and 1 along the longer side, hence 5 levels.
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    texture->Release();
}

// Creates a surface and fills it from 32-bit pixels, which the loader converts to the format asked
// for. argb must hold width * height values in rows without gaps, as the pitch of width * 4 tells
// the loader. The caller releases the surface.
IDirect3DSurface8* surfaceWith(FakeDevice& device, UINT width, UINT height, D3DFORMAT format,
                               const std::vector<uint32_t>& argb)
{
    IDirect3DSurface8* surface = nullptr;
    EXPECT_EQ(device.CreateImageSurface(width, height, format, &surface), D3D_OK);
    const RECT whole = {0, 0, LONG(width), LONG(height)};
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, argb.data(), D3DFMT_A8R8G8B8, width * 4, nullptr,
                                        &whole, D3DX_FILTER_NONE, 0),
              D3D_OK);
    return surface;
}

// Reads a surface of any format by first converting it into an A8R8G8B8 copy. The conversion is
// done by the loader under test, so a comparison through this helper covers both the way into the
// format and the way back.
std::vector<uint32_t> pixelsOf(IDirect3DSurface8* surface)
{
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    IDirect3DSurface8* copy = nullptr;
    IDirect3DDevice8* device = nullptr;
    surface->GetDevice(&device);
    device->CreateImageSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, &copy);
    // GetDevice adds a reference, which is given back here. The device stays alive because the
    // test that made it still holds it.
    device->Release();
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(copy, nullptr, nullptr, surface, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    D3DLOCKED_RECT locked;
    copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    std::vector<uint32_t> out(desc.Width * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&out[y * desc.Width], static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, desc.Width * 4);
    copy->UnlockRect();
    copy->Release();
    return out;
}

TEST(SurfaceLoader, FiltersScaleAsTheyShould)
{
    FakeDevice device;
    // One row: 0, 0, 255, 255 in red, as 4 x 1 reduced to 2 x 1 and enlarged to 8 x 1.
    const std::vector<uint32_t> row = {0xFF000000, 0xFF000000, 0xFFFF0000, 0xFFFF0000};
    IDirect3DSurface8* source = surfaceWith(device, 4, 1, D3DFMT_A8R8G8B8, row);
    // NONE copies pixel for pixel without scaling: a width of 2 cuts the row after two black
    // pixels, and a width of 6 leaves 0 after the fourth. Reducing to one pixel with the triangle
    // filter gives a red of 127.5, rounded to 0x80.
    struct Case {
        DWORD filter;
        UINT width;
        std::vector<uint32_t> expected;
    } cases[] = {
        {D3DX_FILTER_NONE, 2, {0xFF000000, 0xFF000000}},
        {D3DX_FILTER_NONE, 6, {0xFF000000, 0xFF000000, 0xFFFF0000, 0xFFFF0000, 0, 0}},
        {D3DX_FILTER_POINT, 2, {0xFF000000, 0xFFFF0000}},
        {D3DX_FILTER_BOX, 2, {0xFF000000, 0xFFFF0000}},
        {D3DX_FILTER_BOX, 8, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000}},
        {D3DX_FILTER_LINEAR, 2, {0xFF000000, 0xFFFF0000}},
        {D3DX_FILTER_TRIANGLE, 1, {0xFF800000}},
    };
    for (const Case& c : cases) {
        IDirect3DSurface8* target = nullptr;
        device.CreateImageSurface(c.width, 1, D3DFMT_A8R8G8B8, &target);
        ASSERT_EQ(D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, source, nullptr, nullptr, c.filter, 0), D3D_OK);
        EXPECT_EQ(pixelsOf(target), c.expected) << "filter " << c.filter << " width " << c.width;
        target->Release();
    }
    // The triangle filter spreads an edge when halving: the middle pixels mix both sides.
    IDirect3DSurface8* two = nullptr;
    device.CreateImageSurface(2, 1, D3DFMT_A8R8G8B8, &two);
    D3DXLoadSurfaceFromSurface(two, nullptr, nullptr, source, nullptr, nullptr, D3DX_FILTER_TRIANGLE, 0);
    // Only bounds are checked, not exact values. The box filter would give a red of exactly 0 and
    // 255 here, so these bounds are enough to tell the two filters apart.
    const std::vector<uint32_t> mixed = pixelsOf(two);
    EXPECT_GT((mixed[0] >> 16) & 0xFF, 0u);
    EXPECT_LT((mixed[1] >> 16) & 0xFF, 255u);
    two->Release();
    source->Release();
}

TEST(SurfaceLoader, ConvertsFormatsKeysColoursAndHonoursRectangles)
{
    FakeDevice device;
    // Each channel is either 0 or 255. These end values exist at every bit depth, so they return
    // unchanged from 4, 5 or 6 bits, where values in between would be rounded.
    const std::vector<uint32_t> argb = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    // Through 16-bit formats and back; pure colours survive, alpha-less formats come back opaque.
    for (D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8}) {
        IDirect3DSurface8* surface = surfaceWith(device, 2, 2, format, argb);
        EXPECT_EQ(pixelsOf(surface), argb) << "format " << format;
        surface->Release();
    }
    // A colour key turns matching source pixels into transparent black.
    IDirect3DSurface8* source = surfaceWith(device, 2, 2, D3DFMT_A8R8G8B8, argb);
    IDirect3DSurface8* target = nullptr;
    device.CreateImageSurface(2, 2, D3DFMT_A8R8G8B8, &target);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, source, nullptr, nullptr, D3DX_FILTER_NONE, 0xFF00FF00),
              D3D_OK);
    EXPECT_EQ(pixelsOf(target), (std::vector<uint32_t>{0xFFFF0000, 0, 0xFF0000FF, 0xFFFFFFFF}));
    // Rectangles: the source's lower right pixel into the target's upper right one.
    const RECT from = {1, 1, 2, 2}, to = {1, 0, 2, 1};
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(target, nullptr, &to, source, nullptr, &from, D3DX_FILTER_NONE, 0), D3D_OK);
    // The right and bottom edges of a RECT are exclusive, so both rectangles cover one pixel. Only
    // the second entry turns white; the other three must keep what the colour key copy left there.
    EXPECT_EQ(pixelsOf(target), (std::vector<uint32_t>{0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF, 0xFFFFFFFF}));
    // The right edge of 3 lies beyond the 2-pixel target. The call must refuse the rectangle, not
    // trim it.
    const RECT outside = {1, 1, 3, 2};
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(target, nullptr, &outside, source, nullptr, nullptr, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, source, nullptr, nullptr, 9, 0), D3DERR_INVALIDCALL);
    // Memory with a pitch wider than the rectangle, read from an offset rectangle.
    const uint32_t memory[2][3] = {{1, 2, 0xFF123456}, {4, 5, 0xFF654321}};
    // Selects the third pixel of both rows. The pitch of 12 bytes spans three pixels, so the
    // reader must step by the pitch and not by the rectangle's width of 1.
    const RECT column = {2, 0, 3, 2};
    IDirect3DSurface8* narrow = nullptr;
    device.CreateImageSurface(1, 2, D3DFMT_A8R8G8B8, &narrow);
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(narrow, nullptr, nullptr, memory, D3DFMT_A8R8G8B8, 12, nullptr, &column,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    EXPECT_EQ(pixelsOf(narrow), (std::vector<uint32_t>{0xFF123456, 0xFF654321}));
    // The right edge of 4 would need 16 bytes per row while the pitch gives 12, so the read would
    // run into the next row.
    const RECT tooWide = {2, 0, 4, 2};
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(narrow, nullptr, nullptr, memory, D3DFMT_A8R8G8B8, 12, nullptr, &tooWide,
                                        D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    narrow->Release();
    target->Release();
    source->Release();
}

TEST(SurfaceLoader, FilterTextureRebuildsTheLowerLevels)
{
    FakeDevice device;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(&device, 2, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    // GetSurfaceLevel hands out a reference of its own. It is released after the write, and the
    // pixels stay in the texture for the filter call.
    IDirect3DSurface8* top = nullptr;
    texture->GetSurfaceLevel(0, &top);
    const std::vector<uint32_t> argb = {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000};
    const RECT whole = {0, 0, 2, 2};
    D3DXLoadSurfaceFromMemory(top, nullptr, nullptr, argb.data(), D3DFMT_A8R8G8B8, 8, nullptr, &whole, D3DX_FILTER_NONE, 0);
    top->Release();
    // Level 0 is the source, and the levels below it are rebuilt from it. Two black and two white
    // pixels average to 127.5, which rounds up to 0x80, while alpha stays 255.
    ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    IDirect3DSurface8* bottom = nullptr;
    texture->GetSurfaceLevel(1, &bottom);
    EXPECT_EQ(pixelsOf(bottom), (std::vector<uint32_t>{0xFF808080}));
    bottom->Release();
    texture->Release();
}

}  // namespace

TEST(ImageFilter, EnlargingWithTheBoxOrPointFilterRepeatsSourcePixels)
{
    // 3 x 2 to 4 x 3: columns a b b c, rows 0 1 1 (the source pixel under each target centre).
    d3dx8::ArgbImage image;
    image.width = 3;
    image.height = 2;
    image.pixels = {0x80000001, 0xFF000002, 0x00000003, 0x11000004, 0xFF000005, 0xFE000006};
    // The centre of target column x lies at (x + 0.5) * 3 / 4 in the source: 0.375, 1.125, 1.875
    // and 2.625 fall in columns 0, 1, 1 and 2. For rows, (y + 0.5) * 2 / 3 gives 0.33, 1 and 1.67,
    // so a centre exactly on a border takes the later row.
    const std::vector<uint32_t> expected = {0x80000001, 0xFF000002, 0xFF000002, 0x00000003,
                                            0x11000004, 0xFF000005, 0xFF000005, 0xFE000006,
                                            0x11000004, 0xFF000005, 0xFF000005, 0xFE000006};
    for (DWORD filter : {DWORD(D3DX_FILTER_BOX), DWORD(D3DX_FILTER_POINT)}) {
        const d3dx8::ArgbImage large = d3dx8::ResampleImage(image, 4, 3, filter);
        EXPECT_EQ(expected, std::vector<uint32_t>(large.pixels.begin(), large.pixels.end())) << "filter " << filter;
    }
    // One axis kept, the other enlarged: 3 x 2 to 3 x 4 repeats each row twice.
    const d3dx8::ArgbImage tall = d3dx8::ResampleImage(image, 3, 4, D3DX_FILTER_BOX);
    EXPECT_EQ((std::vector<uint32_t>{0x80000001, 0xFF000002, 0x00000003, 0x80000001, 0xFF000002, 0x00000003,
                                     0x11000004, 0xFF000005, 0xFE000006, 0x11000004, 0xFF000005, 0xFE000006}),
              std::vector<uint32_t>(tall.pixels.begin(), tall.pixels.end()));
}

TEST(ImageFilter, BoxHalvingTakesTheMeanRoundedHalfUpInEveryChannel)
{
    // Halves must round up, not to the nearest even number: in the 1 x 2 case the blended channels
    // are 0.5, 1.5, 2.5 and 3.5 and must give 1, 2, 3 and 4. In the last case 3 * 255 / 4 = 191.25
    // gives 0xBF, which also shows that the sum does not overflow a byte. Alpha is averaged like
    // the colours and does not weight them.
    struct Case {
        UINT width, height, targetWidth, targetHeight;
        std::vector<uint32_t> pixels, expected;
    } cases[] = {
        // Means of 0.5, 0.25 and 0.75 in red, green and blue.
        {2, 2, 1, 1, {0xFF000001, 0xFF000001, 0xFF010001, 0xFF010100}, {0xFF010001}},
        {4, 1, 2, 1, {0xFF000000, 0xFF010000, 0xFF000002, 0xFF000001}, {0xFF010000, 0xFF000002}},
        {1, 2, 1, 1, {0x00000000, 0x01030507}, {0x01020304}},
        {2, 4, 1, 2, {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x04040404, 0, 0, 0}, {0xBFBFBFBF, 0x01010101}},
    };
    for (const Case& c : cases) {
        d3dx8::ArgbImage image;
        image.width = c.width;
        image.height = c.height;
        image.pixels.assign(c.pixels.begin(), c.pixels.end());
        // The targets halve both axes or just one, so a pixel is the mean of either four or two
        // source pixels.
        const d3dx8::ArgbImage half = d3dx8::ResampleImage(image, c.targetWidth, c.targetHeight, D3DX_FILTER_BOX);
        EXPECT_EQ(c.expected, std::vector<uint32_t>(half.pixels.begin(), half.pixels.end())) << c.width << " x " << c.height;
    }
}
