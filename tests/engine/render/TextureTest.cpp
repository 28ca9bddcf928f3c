/*
 * Checks how picture files, bytes in memory, pixel rows and GDI bitmaps become textures, and what
 * the engine remembers about names and pictures between calls. The fixture starts the engine, a
 * test makes textures through the public functions, and the results are read back as ARGB pixels
 * or through the texture's fields. A successful load or creation hands the test one counted
 * reference, which it gives back with ReleaseTexture. Some tests change state outside the texture,
 * such as the trace watcher, the settle time or the pixel limit, and put it back before they end.
 * Two tests at the end need no engine: copies of polygon records and a stream over a block of
 * bytes.
 */
#include "RenderFixture.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/AllLoaders_.h"
#include "engine/core/BuiltinFileLoader.h"
#include "engine/core/EngineTrace.h"
#include "engine/render/CSimpleBlobStream.h"
#include "engine/render/PolygonSets.h"
#include "engine/render/Texture_.h"
#include "support/FileClock.h"
#include "d3dx8/TextureCreation.h"
#include "gdiplus/Gdiplus.h"
#include "gdiplus/PixelStore.h"
#include "win32/gdi/Bitmap.h"
#include "win32/gdi/GdiObjects.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace rendertest {
namespace {

// For calls where only failure matters, not which code comes back; tests that rely on a certain
// error compare with it instead.
#define EXPECT_FAILED_HR(call) EXPECT_TRUE(FAILED(call))

// Keying leaves the colour bits alone and lowers alpha by one step, so the default key 0xFF000000
// turns into 0xFE000000. That one step lets a keyed texel be told from ordinary opaque black.
constexpr uint32_t kKeyed = 0xFE000000;  // opaque black after colour keying

class TextureTest : public RenderFixture {
protected:
    // The base set-up must come before Start. A test that wants other adapters has to stop the
    // engine, change them and start it again.
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
    }

    // Makes a texture without a cache name, so two calls with the same bytes do not meet under a
    // name. The check on the result is not fatal, because a gtest ASSERT cannot leave a function
    // that returns a value; callers that go on to use the pointer test it for null. The caller
    // owns the one reference.
    Texture_* FromBytes(const std::vector<uint8_t>& bytes, const TextureCreateParamsStruct_TYP* params = nullptr)
    {
        Texture_* texture = nullptr;
        EXPECT_EQ(S_OK, CreateTextureFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), params, &texture,
                                                nullptr));
        return texture;
    }
};

TEST_F(TextureTest, DecodesEveryImageFormatWithTheColourKeyMarked)
{
    // Indices run row by row, so pixel 6 is column 2 of row 1. In the PNG that pixel has alpha
    // 0x80, and it is the reason this case alone expects transparency; the GIF has keyed pixels
    // too and still counts as opaque.
    struct Case {
        const char* file;
        std::vector<std::pair<int, uint32_t>> pixels;  // index in the 4 x 4 image, expected ARGB
        bool transparent;
    } cases[] = {
        {"key4x4.png", {{0, 0xFFFF0000}, {3, kKeyed}, {5, kKeyed}, {6, 0x80FF0000}, {7, 0xFFFFFF00}, {8, 0xFF808080}}, true},
        {"key4x4.bmp", {{0, 0xFFFF0000}, {1, 0xFF00FF00}, {2, 0xFF0000FF}, {3, kKeyed}, {4, 0xFFFFFFFF}, {6, 0xFFFF0000}},
         false},
        {"key4x4.gif", {{0, 0xFFFF0000}, {3, kKeyed}, {5, kKeyed}, {15, 0xFF808080}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Texture_* texture = FromBytes(ReadFixture(c.file));
        ASSERT_NE(nullptr, texture);
        UINT width = 0, height = 0;
        EXPECT_EQ(S_OK, texture->GetSize(&width, &height));
        EXPECT_EQ(4u, width);
        EXPECT_EQ(4u, height);
        const std::vector<uint32_t> pixels = Pixels(texture->GetSourceTexture());
        for (const auto& [index, argb] : c.pixels)
            EXPECT_EQ(argb, pixels.at(index)) << "pixel " << index;
        // Colour-key pixels do not make a texture transparent.
        BYTE transparent = 2;
        // The flag starts at 2, a value neither case expects, so a call that succeeds without
        // writing it is noticed.
        EXPECT_EQ(S_OK, TextureHasTransparency(texture, &transparent));
        EXPECT_EQ(c.transparent ? 1 : 0, transparent);
        ReleaseTexture(&texture);
    }
    // JPEG: the black half is keyed, the white half stays white.
    Texture_* jpeg = FromBytes(ReadFixture("bw16x8.jpg"));
    ASSERT_NE(nullptr, jpeg);
    const std::vector<uint32_t> pixels = Pixels(jpeg->GetSourceTexture());
    ASSERT_EQ(128u, pixels.size());
    // The samples are (2, 2) and (13, 5), well inside the two halves, because JPEG is lossy and
    // may blur colours near the edge between them.
    EXPECT_EQ(kKeyed, pixels[2 * 16 + 2]);
    EXPECT_EQ(0xFFFFFFFFu, pixels[5 * 16 + 13]);
    ReleaseTexture(&jpeg);
}

TEST_F(TextureTest, AnotherColourKeyAndSizeFromTheParameters)
{
    TextureCreateParamsStruct_TYP params = DefaultTextureCreateParams();
    // Naming green as the key replaces the default black instead of adding to it.
    params.colorKey = 0xFF00FF00;
    params.width = 2;
    params.height = 2;
    params.mipLevels = 1;
    Texture_* texture = FromBytes(ReadFixture("key4x4.bmp"), &params);
    ASSERT_NE(nullptr, texture);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(D3D_OK, texture->GetSourceTexture()->GetLevelDesc(0, &desc));
    EXPECT_EQ(2u, desc.Width);
    EXPECT_EQ(1u, texture->GetSourceTexture()->GetLevelCount());
    const std::vector<uint32_t> pixels = Pixels(texture->GetSourceTexture());
    // The asked 2 x 2 takes the image's upper left corner: its green pixel is keyed, black is not.
    EXPECT_EQ(0xFFFF0000u, pixels[0]);
    // Index 1 is the image's pixel (1, 0), 0xFF00FF00, with its alpha lowered to 0xFE. Index 3 is
    // its pixel (1, 1), black, which stays fully opaque under this key.
    EXPECT_EQ(0xFE00FF00u, pixels[1]);
    EXPECT_EQ(0xFF000000u, pixels[3]);
    ReleaseTexture(&texture);
}

TEST_F(TextureTest, ImagesLargerThanTheAdaptersAreScaledDownAndLoseTransparency)
{
    // The fixture has already started the engine with its own adapters, so it is stopped before
    // the list is replaced and started again on the new one.
    TVStop();
    d3d.adapters = {MemoryAdapter{16, 8}, MemoryAdapter{32, 8}};
    Start();
    // 48 x 8: left half transparent, right half opaque blue.
    std::vector<uint32_t> argb(48 * 8);
    for (size_t i = 0; i < argb.size(); ++i)
        argb[i] = i % 48 < 24 ? 0x00000000 : 0xFF0000FF;
    Texture_* texture = FromBytes(EncodeImage(48, 8, argb, Gdiplus::CLSID_PngCodec));
    ASSERT_NE(nullptr, texture);
    UINT width = 0, height = 0;
    texture->GetSize(&width, &height);
    // Width 48 is cut to 32 while height 8 already fits and stays, so the proportions are not
    // kept. The colour border moves from column 24 to column 16, which puts the samples at columns
    // 2 and 30 on either side of it.
    EXPECT_EQ(32u, width);  // the largest adapter's limit, sides clamped on their own
    EXPECT_EQ(8u, height);
    const std::vector<uint32_t> pixels = Pixels(texture->GetSourceTexture());
    EXPECT_EQ(0xFF808080u, pixels[2 * 32 + 2]);  // transparent became grey
    EXPECT_EQ(0xFF0000FFu, pixels[2 * 32 + 30]);
    // The source had fully transparent pixels, but scaling left opaque texels, and the answer
    // follows the texels.
    EXPECT_FALSE(texture->HasTransparentPixels());
    ReleaseTexture(&texture);
}

TEST_F(TextureTest, BumpMapsFromTheBlueOfTheHeightImage)
{
    // Heights (blue) 10 20 40 / 200 100 0.
    Texture_* height = FromBytes(MakeBmp(3, 2, {10, 20, 40, 200, 100, 0}));
    ASSERT_NE(nullptr, height);
    // Neighbours wrap round the edges. In this 3 x 2 image the left neighbour of column 0 is
    // column 2, and row 1 is both the upper and the lower neighbour of row 0, which is why dv is 0
    // throughout.
    struct Case {
        D3DFORMAT format;
        UINT bytes;
        // In L6V5U5 the low five bits hold U and the top six hold L. For (1, 0), -30 >> 3 is -4,
        // which is 28 in five bits; L = 31 sits at bit 10, so the high byte is 31 << 2 = 124.
        std::vector<uint8_t> firstPixels;  // pixels (0,0) and (1,0)
    } cases[] = {
        // (0,0): du = left(40) - right(20) = 20, dv = upper(200) - lower(200) = 0.
        // (1,0): du = 10 - 40 = -30 (226), dv = 100 - 100 = 0.
        {D3DFMT_V8U8, 2, {20, 0, 226, 0}},
        // L6V5U5: U = du >> 3, V = dv >> 3, L = 31 below 129.
        {D3DFMT_L6V5U5, 2, {2, 31 << 2, 28, 31 << 2}},
        {D3DFMT_X8L8V8U8, 4, {20, 0, 127, 0, 226, 0, 127, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Texture_* bump = nullptr;
        ASSERT_EQ(S_OK, CreateBumpTexture(height, &bump, c.format));
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, bump->GetSourceTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
        const auto* bytes = static_cast<const uint8_t*>(locked.pBits);
        // Both pixels lie in the first row, so the row pitch does not enter the comparison.
        EXPECT_EQ(c.firstPixels, std::vector<uint8_t>(bytes, bytes + 2 * c.bytes));
        bump->GetSourceTexture()->UnlockRect(0);
        // Asked again, the same texture; it keeps its source alive and lets it go at its end.
        Texture_* again = nullptr;
        ASSERT_EQ(S_OK, CreateBumpTexture(height, &again, c.format));
        EXPECT_EQ(bump, again);
        EXPECT_EQ(height, bump->m_sourceTexture);
        // One reference is the test's and one is held by the bump texture. Asking twice for the
        // bump map adds a reference to the bump texture, not another to its source.
        EXPECT_EQ(2, height->m_refCount);
        ReleaseTexture(&again);
        // Two successful calls gave two references, so it takes this second release to end the
        // bump texture. Only then does the height texture drop its link and return to a count of
        // 1, ready for the next format.
        ReleaseTexture(&bump);
        EXPECT_EQ(nullptr, height->m_derived);
        EXPECT_EQ(1, height->m_refCount);
    }
    Texture_* wrong = nullptr;
    // A plain colour format is no bump format, and the call refuses it even though the source
    // texture is valid.
    EXPECT_EQ(E_FAIL, CreateBumpTexture(height, &wrong, D3DFMT_A8R8G8B8));
    ReleaseTexture(&height);
}

TEST_F(TextureTest, LoadedByNameOnceAndUnloadableNamesFail)
{
    TempFolder folder;
    folder.Write("brick.png", ReadFixture("key4x4.png"));
    folder.Write("broken.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    // The search path lets the bare file names below be found in the temporary folder.
    ASSERT_EQ(S_OK, SetTextureSearchPath(folder.path.c_str(), 0));
    Texture_* first = nullptr;
    Texture_* second = nullptr;
    ASSERT_EQ(S_OK, LoadTexture("brick.png", nullptr, &first));
    // Case does not matter in names: the second spelling gives the same texture with a second
    // reference, not a second load.
    ASSERT_EQ(S_OK, LoadTexture("BRICK.PNG", nullptr, &second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(2, first->m_refCount);
    ReleaseTexture(&second);
    ReleaseTexture(&first);

    Texture_* none = nullptr;
    // A blank name and a missing file give E_FAIL, while a null name, tested last, is an invalid
    // argument.
    EXPECT_EQ(E_FAIL, LoadTexture(" ", nullptr, &none));
    EXPECT_EQ(E_FAIL, LoadTexture("missing.png", nullptr, &none));
    // Counted after the missing file was asked for, so the comparison below concerns only the file
    // that is found but does not decode.
    const size_t records = g_pAllGlobals->m_loaders.m_records.size();
    EXPECT_FAILED_HR(LoadTexture("broken.png", nullptr, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(records, g_pAllGlobals->m_loaders.m_records.size());  // the failed load left no record
    EXPECT_EQ(E_INVALIDARG, LoadTexture(nullptr, nullptr, &none));
}

TEST_F(TextureTest, BmpWithTooManyPaletteColoursIsReadWith256AndShortFilesAreSafe)
{
    TempFolder folder;
    // Only entry 1 is coloured, so a green first pixel shows that the palette was still read from
    // its right place after the count was cut down.
    std::vector<uint32_t> palette(256, 0);
    palette[1] = 0xFF00FF00;
    std::vector<uint8_t> bmp = MakeBmp(2, 2, {1, 0, 0, 1}, palette);
    // The colours-used field starts at offset 46, after the 14 byte file header and 32 bytes of
    // the info header. Its low byte comes first: 0x012C is 300, more than the 256 entries an 8-bit
    // index can reach.
    bmp[46] = 0x2C;  // 300 colours used
    bmp[47] = 0x01;
    const std::string file = folder.Write("many.bmp", bmp);
    // Only 49 bytes: too short for the colours-used field.
    std::vector<uint8_t> shortBmp(bmp.begin(), bmp.begin() + 49);
    // The field takes bytes 46 to 49, so a file of 49 bytes ends one byte before the field does.
    // The load must fail without reading past the end.
    folder.Write("short.bmp", shortBmp);
    ASSERT_EQ(S_OK, SetTextureSearchPath(folder.path.c_str(), 0));

    Texture_* texture = nullptr;
    ASSERT_EQ(S_OK, LoadTexture("many.bmp", nullptr, &texture));
    EXPECT_EQ(0xFF00FF00u, Pixels(texture->GetSourceTexture())[0]);
    ReleaseTexture(&texture);
    // The count is corrected for decoding only; the file on disk must keep its 300.
    EXPECT_EQ(bmp, ReadFile(file));  // the patch went to a copy
    EXPECT_FAILED_HR(LoadTexture("short.bmp", nullptr, &texture));
}

TEST_F(TextureTest, MemoryTexturesCachedByName)
{
    const std::vector<uint8_t> png = ReadFixture("key4x4.png");
    Texture_* first = nullptr;
    Texture_* second = nullptr;
    Texture_* byName = nullptr;
    ASSERT_EQ(S_OK, CreateTextureFromMemory(png.data(), uint32_t(png.size()), nullptr, &first, "*embedded"));
    // The name decides, again without regard to case, and a repeated creation adds a reference to
    // the texture already there.
    ASSERT_EQ(S_OK, CreateTextureFromMemory(png.data(), uint32_t(png.size()), nullptr, &second, "*EMBEDDED"));
    EXPECT_EQ(first, second);
    // A name given to bytes in memory can be loaded like a file name for as long as its texture is
    // cached; no such file exists here.
    ASSERT_EQ(S_OK, LoadTexture("*embedded", nullptr, &byName));
    EXPECT_EQ(first, byName);
    EXPECT_EQ(3, first->m_refCount);
    for (Texture_** t : {&first, &second, &byName})
        ReleaseTexture(t);
    Texture_* none = nullptr;
    EXPECT_EQ(E_INVALIDARG, CreateTextureFromMemory(nullptr, 4, nullptr, &none, nullptr));
    // Eight bytes are just the PNG signature, so the data looks like a PNG but holds no picture.
    // The failure must not leave an entry under the name.
    EXPECT_FAILED_HR(CreateTextureFromMemory(png.data(), 8, nullptr, &none, "*cut"));
    EXPECT_FALSE(g_pAllGlobals->m_loaders.FindCached(0, "*CUT", nullptr));
}

// A name gives the texture first made under it; while a file is read, textures another read
// brought are not found by their names, and the read's own first one is.
TEST_F(TextureTest, AReadFindsItsFirstTextureOfANameAndNoneOfAnotherRead)
{
    // One pixel of a different colour each, so reading back a single texel tells which bytes a
    // texture was made from.
    const std::vector<uint8_t> red = MakeBmp(1, 1, {0xFFFF0000}), green = MakeBmp(1, 1, {0xFF00FF00});
    // Each successful call returns a counted reference, even when it finds a texture made before,
    // so each result needs its own release.
    auto fromMemory = [](const std::vector<uint8_t>& bytes) {
        Texture_* texture = nullptr;
        EXPECT_EQ(S_OK, CreateTextureFromMemory(bytes.data(), uint32_t(bytes.size()), nullptr, &texture, "*wall"));
        return texture;
    };
    // A name that is not found comes back as null and is not a test failure here, since one of the
    // checks expects just that.
    auto byName = [] {
        Texture_* texture = nullptr;
        return SUCCEEDED(LoadTexture("*wall", nullptr, &texture)) ? texture : nullptr;
    };
    // Opens a read; the value returned is handed back to EndLoadSource when the read closes, so
    // the calls must stay paired.
    uint32_t outside = BeginLoadSource();
    Texture_* first = fromMemory(red);
    Texture_* sameName = fromMemory(green);
    EXPECT_EQ(first, sameName) << "the first texture of the name";
    EndLoadSource(outside);

    outside = BeginLoadSource();
    // The first texture is still alive with two references, so it is the new read that hides it,
    // not its release.
    EXPECT_EQ(nullptr, byName()) << "a picture of the read before";
    Texture_* second = fromMemory(green);
    ASSERT_NE(first, second);
    // Green proves that the bytes were decoded anew. A texture taken over from the read before
    // would be red.
    EXPECT_EQ(0xFF00FF00u, Pixels(second->GetSourceTexture())[0]);
    Texture_* secondAgain = fromMemory(red);
    EXPECT_EQ(second, secondAgain);
    EndLoadSource(outside);
    // Outside any read the name finds the latest read's texture, whatever bytes come with it.
    Texture_* found = byName();
    EXPECT_EQ(second, found);
    // Red bytes are passed, yet the green texture comes back: once a name is found, the bytes play
    // no part.
    Texture_* outsideRead = fromMemory(red);
    EXPECT_EQ(second, outsideRead);

    // The first picture's holders keep it; once let go, it is gone with its record.
    EXPECT_EQ(0xFFFF0000u, Pixels(first->GetSourceTexture())[0]);
    // Taken while both references to the first texture are still held. Its record goes with the
    // last of them, so the count drops by one, not two.
    const size_t records = g_pAllGlobals->m_loaders.m_records.size();
    ReleaseTexture(&first);
    ReleaseTexture(&sameName);
    EXPECT_EQ(records - 1, g_pAllGlobals->m_loaders.m_records.size());
    // These four pointers are the same texture with one reference each, so each must be released.
    for (Texture_** t : {&second, &secondAgain, &found, &outsideRead})
        ReleaseTexture(t);
}

// The watcher receives nothing but the message, so its count has to live outside it. Tests that
// install the watcher set this to 0 first.
int g_undecodable = 0;

// Recognises a failed decode by words in the trace message, so the engine's text has to keep them
// for the counts to mean anything.
void CountUndecodable(const char* message)
{
    if (std::strstr(message, "cannot be decoded"))
        ++g_undecodable;
}

// Bytes that do not decode are decoded once under their name; changed bytes are tried again.
TEST_F(TextureTest, PicturesThatDoNotDecodeAreTriedAgainOnlyWhenChanged)
{
    // The watcher outlives a test unless it is replaced, so the previous one is kept and put back
    // at the end.
    const EngineTraceWatcher previous = SetEngineTraceWatcher(CountUndecodable);
    g_undecodable = 0;
    TempFolder folder;
    const std::vector<uint8_t> noise = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    folder.Write("broken.png", noise);
    ASSERT_EQ(S_OK, SetTextureSearchPath(folder.path.c_str(), 0));
    Texture_* texture = nullptr;
    // Three loads fail but only the first decodes. The file was written a moment ago and may well
    // be read each time; it is the decoding of the same bytes that is spared.
    for (int i = 0; i < 3; ++i)
        EXPECT_FAILED_HR(LoadTexture("broken.png", nullptr, &texture));
    EXPECT_EQ(1, g_undecodable);
    folder.Write("broken.png", ReadFixture("key4x4.png"));
    // The earlier failure must not stick to the name: new contents under it are decoded and
    // succeed.
    ASSERT_EQ(S_OK, LoadTexture("broken.png", nullptr, &texture)) << "the mended file";
    ReleaseTexture(&texture);

    // The same rule for bytes in memory: three more failures add a single decode, bringing the
    // count from 1 to 2.
    for (int i = 0; i < 3; ++i)
        EXPECT_FAILED_HR(CreateTextureFromMemory(noise.data(), uint32_t(noise.size()), nullptr, &texture, "*noise"));
    EXPECT_EQ(2, g_undecodable);
    std::vector<uint8_t> other = noise;
    // Only the last byte changes and the length stays the same, so the engine cannot go by size
    // alone to see that the picture is another.
    other.back() = '!';
    EXPECT_FAILED_HR(CreateTextureFromMemory(other.data(), uint32_t(other.size()), nullptr, &texture, "*noise"));
    EXPECT_EQ(3, g_undecodable);
    EXPECT_EQ(nullptr, texture);
    SetEngineTraceWatcher(previous);
}

// A picture larger than the picture layer holds cannot be decoded however much memory there is: its
// bytes make nothing and are remembered as such, under a cache name and as a file.
TEST_F(TextureTest, PicturesTooLargeToHoldAreDecodedOnce)
{
    const EngineTraceWatcher previous = SetEngineTraceWatcher(CountUndecodable);
    g_undecodable = 0;
    // A BMP whose header claims 100000 x 100000 pixels.
    std::vector<uint8_t> huge = MakeBmp(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    // Offsets 18 and 22 hold width and height, low byte first: A0 86 01 00 is 0x000186A0, or
    // 100000. The fourth byte is already 0 from the small picture.
    for (const size_t field : {18, 22}) {
        huge[field] = 0xA0;
        huge[field + 1] = 0x86;
        huge[field + 2] = 0x01;
    }
    TempFolder folder;
    folder.Write("huge.bmp", huge);
    ASSERT_EQ(S_OK, SetTextureSearchPath(folder.path.c_str(), 0));
    Texture_* texture = nullptr;
    for (int i = 0; i < 2; ++i) {
        // E_FAIL and not E_OUTOFMEMORY: a lasting failure is remembered, while a shortage of
        // memory must leave the picture open to another try.
        EXPECT_EQ(E_FAIL, CreateTextureFromMemory(huge.data(), uint32_t(huge.size()), nullptr, &texture, "*huge"));
        EXPECT_EQ(E_FAIL, LoadTexture("huge.bmp", nullptr, &texture));
    }
    EXPECT_EQ(nullptr, texture);
    // Four calls but two decodes: the cache name and the file name each remember the failure for
    // themselves.
    EXPECT_EQ(2, g_undecodable) << "once under each name";
    SetEngineTraceWatcher(previous);
}

// A picture file that did not decode is not read again under its name while it stays as it is;
// only files that stood unchanged for a while when read are taken for unchanged.
TEST_F(TextureTest, UndecodablePictureFilesAreNotReadAgainWhileUnchanged)
{
    const EngineTraceWatcher previous = SetEngineTraceWatcher(CountUndecodable);
    g_undecodable = 0;
    TempFolder folder;
    const std::string file = folder.Write("broken.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    ASSERT_EQ(S_OK, SetTextureSearchPath(folder.path.c_str(), 0));
    // A reference to the running engine's own loader settings, so the settle time set below acts
    // on real loads until it is put back.
    BuiltinLoaderPaths& paths = g_pAllGlobals->m_textureLoader.paths;
    // What the texture loader hands out for the name now: whether it read the file.
    auto readsTheFile = [&] {
        const LoadRequest request = {"broken.png", &paths};
        void* data = nullptr;
        uint32_t size = 0;
        char* location = nullptr;
        void* word = nullptr;
        EXPECT_EQ(0, BuiltinFileLoad(&request, &data, &size, &location, &word));
        const bool read = data != nullptr;
        BuiltinFileFree(&paths, data, location, word, nullptr);
        return read;
    };
    Texture_* texture = nullptr;
    EXPECT_FAILED_HR(LoadTexture("broken.png", nullptr, &texture));
    EXPECT_TRUE(readsTheFile()) << "a file changed just now";

    // With a settle time of 0 a file counts as settled however new it is. The first failure came
    // under the normal time and was not kept, so another failing load is needed before the file is
    // skipped.
    paths.madeNothing.SetSettleTime(0);
    EXPECT_FAILED_HR(LoadTexture("broken.png", nullptr, &texture));
    EXPECT_FALSE(readsTheFile());
    EXPECT_FAILED_HR(LoadTexture("broken.png", nullptr, &texture));
    // Three loads have failed by now, one of them after reading the file a second time, yet the
    // bytes were decoded once.
    EXPECT_EQ(1, g_undecodable);

    // With no settle time, a rewrite within the same tick of the file clock could leave the same
    // time on the file. Waiting gives the new contents a later one, so the change can be seen.
    testsupport::WaitForTheFileClockToPass(folder.path, file);
    folder.Write("broken.png", ReadFixture("key4x4.png"));
    EXPECT_TRUE(readsTheFile());
    ASSERT_EQ(S_OK, LoadTexture("broken.png", nullptr, &texture)) << "the mended file";
    ReleaseTexture(&texture);
    paths.madeNothing.SetSettleTime(FilesThatMadeNothing::kSettledNanoseconds);
    SetEngineTraceWatcher(previous);
}

// A picture that memory ran short for is not taken for broken: once memory is there it decodes,
// under the same name and from the same file.
TEST_F(TextureTest, PicturesThatMemoryRanShortForAreDecodedAgain)
{
    const EngineTraceWatcher previous = SetEngineTraceWatcher(CountUndecodable);
    g_undecodable = 0;
    TempFolder folder;
    const std::vector<uint8_t> png = ReadFixture("key4x4.png");
    folder.Write("short.png", png);
    ASSERT_EQ(S_OK, SetTextureSearchPath(folder.path.c_str(), 0));
    // With the normal settle time a file this new would be read again anyway. At 0, a failure
    // wrongly kept for the file would show in the loads below.
    g_pAllGlobals->m_textureLoader.paths.madeNothing.SetSettleTime(0);
    // Lifts the limit in its destructor, because a failed ASSERT returns from the test at once and
    // the limit would otherwise carry over into later tests. A limit of 0 means none.
    struct Lifted {
        ~Lifted() { korvelin::gdiplus::LimitPixelStores(0); }
    } lifted;
    Texture_* texture = nullptr;
    // A 4 x 4 picture needs more than 16 bytes of pixels.
    korvelin::gdiplus::LimitPixelStores(16);
    // At four bytes a pixel the picture needs 64 bytes against the 16 allowed. The second round
    // matters: had the first been remembered as undecodable, the error would change.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(E_OUTOFMEMORY,
                  CreateTextureFromMemory(png.data(), uint32_t(png.size()), nullptr, &texture, "*short"));
        EXPECT_EQ(E_OUTOFMEMORY, LoadTexture("short.png", nullptr, &texture));
    }
    EXPECT_EQ(nullptr, texture);
    korvelin::gdiplus::LimitPixelStores(0);
    ASSERT_EQ(S_OK, CreateTextureFromMemory(png.data(), uint32_t(png.size()), nullptr, &texture, "*short"));
    ReleaseTexture(&texture);
    ASSERT_EQ(S_OK, LoadTexture("short.png", nullptr, &texture));
    ReleaseTexture(&texture);
    // A shortage of memory must not be reported as a picture that cannot be decoded, not even once
    // in the four failed calls.
    EXPECT_EQ(0, g_undecodable);
    g_pAllGlobals->m_textureLoader.paths.madeNothing.SetSettleTime(FilesThatMadeNothing::kSettledNanoseconds);
    SetEngineTraceWatcher(previous);
}

TEST_F(TextureTest, EightBitBmpFromImageMemoryIsReadBottomUp)
{
    std::vector<uint32_t> palette(256, 0);
    palette[1] = 0xFFFF0000;
    palette[2] = 0xFF0000FF;
    const std::vector<uint8_t> bmp = MakeBmp(1, 2, {1, 2}, palette);  // red over blue
    Texture_* normal = FromBytes(bmp);
    Texture_* flipped = nullptr;
    // The same bytes through the other entry point come out with their rows swapped, blue over
    // red.
    ASSERT_EQ(S_OK, CreateTextureFromImageMemory(bmp.data(), uint32_t(bmp.size()), nullptr, &flipped, nullptr));
    EXPECT_EQ((std::vector<uint32_t>{0xFFFF0000, 0xFF0000FF}), Pixels(normal->GetSourceTexture()));
    EXPECT_EQ((std::vector<uint32_t>{0xFF0000FF, 0xFFFF0000}), Pixels(flipped->GetSourceTexture()));
    ReleaseTexture(&normal);
    ReleaseTexture(&flipped);
}

// Every level of a 32-bit texture, top row first.
std::vector<std::vector<uint32_t>> Levels(IDirect3DTexture8* texture)
{
    std::vector<std::vector<uint32_t>> levels;
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT locked;
        EXPECT_EQ(D3D_OK, texture->GetLevelDesc(level, &desc));
        EXPECT_EQ(D3D_OK, texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY));
        // The reference into the list is good only until the next level is added, so it is used
        // within this pass alone.
        std::vector<uint32_t>& pixels = levels.emplace_back(size_t(desc.Width) * desc.Height);
        // Rows are copied one at a time because the pitch may be larger than the width in bytes;
        // padding in the result would spoil comparisons.
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&pixels[size_t(y) * desc.Width],
                        static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, desc.Width * 4);
        texture->UnlockRect(level);
    }
    return levels;
}

// A 32-bit BMP with an alpha mask of width x height ARGB pixels, rows top first (bottom first
// when the height is positive in the file, as bottomUp asks).
std::vector<uint8_t> ArgbBmp(UINT width, UINT height, const std::vector<uint32_t>& argb, bool bottomUp)
{
    // A 14 byte file header and a 108 byte info header, the version that has room for an alpha
    // mask, then the pixels. Rows of 32-bit pixels need no padding.
    std::vector<uint8_t> bmp(14 + 108 + argb.size() * 4, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = uint8_t(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, uint32_t(bmp.size()));
    put32(10, 14 + 108);
    put32(14, 108);
    put32(18, width);
    // A negative height marks a BMP as stored top row first: 3 is written as 0xFFFFFFFD. The pixel
    // bytes are the same either way, so a positive height turns the picture upside down.
    put32(22, bottomUp ? height : uint32_t(-int32_t(height)));
    bmp[26] = 1;
    bmp[28] = 32;
    // Compression 3 says that channel masks describe the pixels. They follow at offset 54 as red,
    // green, blue and alpha and match ARGB words stored low byte first.
    put32(30, 3);
    put32(54, 0x00FF0000);
    put32(58, 0x0000FF00);
    put32(62, 0x000000FF);
    put32(66, 0xFF000000);
    std::memcpy(bmp.data() + 14 + 108, argb.data(), argb.size() * 4);
    return bmp;
}

TEST_F(TextureTest, DecodedPicturesMakeTheTextureTheirPixelsMakeAsA32BitBmp)
{
    // A 5 x 3 picture with translucent, keyed and opaque pixels: each size, orientation and key
    // gives every level the bytes the D3DX loader makes of the keyed pixels, padded with
    // transparent black to the asked size, as a 32-bit BMP.
    std::vector<uint32_t> argb(15);
    // Gives fifteen different greys, from black at index 0 to 0xEEEEEE at index 14, so a misplaced
    // pixel shows. Two of them are then replaced by a translucent red and a green that serves as
    // key.
    for (size_t i = 0; i < argb.size(); ++i)
        argb[i] = 0xFF000000u | uint32_t(i * 0x111111);
    argb[4] = 0x80FF0000;
    argb[7] = 0xFF00FF00;
    const std::vector<uint8_t> png = EncodeImage(5, 3, argb, Gdiplus::CLSID_PngCodec);
    // Size 0 x 0 keeps the picture's own 5 x 3. The others pad it (8 x 4), cut it (2 x 2) or do
    // both (2 x 5: three columns lost, two rows added). Key 0 matches no pixel of the picture.
    struct Case {
        UINT width, height;
        bool bottomUp;
        D3DCOLOR key;
    } cases[] = {
        {0, 0, false, 0xFF000000}, {0, 0, true, 0xFF00FF00}, {8, 4, false, 0xFF00FF00},
        {8, 4, true, 0xFF000000},  {2, 2, false, 0},          {2, 5, true, 0x80FF0000},
    };
    IDirect3DDevice8* device = Primary();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.bottomUp ? " bottom up" : ""));
        const UINT w = c.width ? c.width : 5, h = c.height ? c.height : 3;
        // Starts as transparent black, which is what remains in the padding. With 8 x 4 and a
        // green key, the pixel at (2, 1) lands at index 1 * 8 + 2 = 10 as 0xFE00FF00, while
        // columns 5 to 7 and row 3 stay 0.
        std::vector<uint32_t> rows(size_t(w) * h, 0);
        for (UINT y = 0; y < std::min(h, 3u); ++y)
            for (UINT x = 0; x < std::min(w, 5u); ++x) {
                const uint32_t p = argb[y * 5 + x];
                rows[size_t(y) * w + x] = p == c.key ? (p & 0x00FFFFFF) | 0xFE000000 : p;
            }
        const std::vector<uint8_t> bmp = ArgbBmp(w, h, rows, c.bottomUp);
        IDirect3DTexture8* expected = nullptr;
        D3DXIMAGE_INFO expectedInfo;
        // The colour key handed to D3DX is 0, which turns its own keying off, since the rows are
        // keyed already. Zero mip levels ask for the full chain, so the comparison covers the
        // filtered levels too.
        ASSERT_EQ(D3D_OK, D3DXCreateTextureFromFileInMemoryEx(device, bmp.data(), UINT(bmp.size()), c.width, c.height,
                                                              0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_BOX,
                                                              D3DX_FILTER_BOX, 0, &expectedInfo, nullptr, &expected));
        IDirect3DTexture8* made = nullptr;
        D3DXIMAGE_INFO info;
        ASSERT_EQ(S_OK, DecodeImageToTexture(device, png.data(), uint32_t(png.size()), c.width, c.height, 0, 0,
                                             D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_BOX, D3DX_FILTER_BOX, c.key,
                                             &info, nullptr, &made, c.bottomUp));
        EXPECT_EQ(Levels(expected), Levels(made));
        // The image information must describe the padded or cut picture: for the 8 x 4 case it
        // says 8 x 4, though the PNG is 5 x 3.
        EXPECT_EQ(0, std::memcmp(&expectedInfo, &info, sizeof info));
        expected->Release();
        made->Release();
    }
}

TEST_F(TextureTest, AlternativesAreLoadedWithTheirKeys)
{
    MemoryLoader loader(0);
    loader.files["STONE"] = ReadFixture("key4x4.png");
    loader.files["STONE-WET"] = ReadFixture("key4x4.bmp");
    // The second alternative has no file in the loader. It is dropped, the main texture still
    // loads, and the one that was found keeps its key 7.
    loader.alternatives["STONE"] = {{"stone-wet", 7}, {"stone-missing", 8}};
    Texture_* texture = nullptr;
    ASSERT_EQ(S_OK, LoadTexture("stone", nullptr, &texture));
    ASSERT_EQ(1u, texture->m_alternatives.size());
    EXPECT_EQ(7u, texture->m_alternatives[0].second);
    EXPECT_TRUE(texture->m_alternatives[0].first->m_alternatives.empty());
    ReleaseTexture(&texture);
}

TEST_F(TextureTest, FurtherDevicesGetACopyOfEveryLevel)
{
    Texture_* texture = FromBytes(ReadFixture("key4x4.png"));
    MemoryDevice other(nullptr, MemoryAdapter{});
    // The first request for a further device makes the copy and later ones return it, while the
    // primary device gets the source texture itself.
    IDirect3DTexture8* copy = texture->GetDeviceTexture(&other);
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(texture->GetSourceTexture(), copy);
    EXPECT_EQ(texture->GetSourceTexture()->GetLevelCount(), copy->GetLevelCount());
    EXPECT_EQ(Pixels(texture->GetSourceTexture()), Pixels(copy));
    EXPECT_EQ(copy, texture->GetDeviceTexture(&other));
    EXPECT_EQ(texture->GetSourceTexture(), texture->GetDeviceTexture(Primary()));
    // The copy lives on the other device, so the texture has to go before that device does. The
    // count of live resources shows that its release took the copy along.
    ReleaseTexture(&texture);
    EXPECT_EQ(0, other.m_liveResources.load());
}

TEST_F(TextureTest, BitmapOfATextureAndItsFlag)
{
    Texture_* texture = FromBytes(ReadFixture("key4x4.png"));
    Gdiplus::Bitmap* bitmap = nullptr;
    ASSERT_EQ(S_OK, TextureGetBitmap(texture, &bitmap));
    EXPECT_EQ(4u, bitmap->GetWidth());
    Gdiplus::Color colour;
    bitmap->GetPixel(2, 1, &colour);
    EXPECT_EQ(0x80FF0000u, colour.GetValue());
    // The bitmap belongs to the caller and is separate from the texture.
    delete bitmap;

    // With the raw bytes kept, the bitmap is decoded from the file itself.
    g_pAllGlobals->m_keep[LOADER_TYPE_TEXTURE] = 1;
    // The switch to keep raw bytes is set before this load, since it decides whether the record
    // holds them afterwards.
    MemoryLoader loader(0);
    loader.files["KEPT.BMP"] = ReadFixture("key4x4.bmp");
    Texture_* kept = nullptr;
    ASSERT_EQ(S_OK, LoadTexture("kept.bmp", nullptr, &kept));
    ASSERT_NE(nullptr, kept->m_record->data);
    ASSERT_EQ(S_OK, TextureGetBitmap(kept, &bitmap));
    // Pixel (3, 0) tells the two sources apart: black in the file is 0xFF000000, while the texel
    // made from it would be 0xFE000000.
    bitmap->GetPixel(3, 0, &colour);
    EXPECT_EQ(0xFF000000u, colour.GetValue());  // the file's black, not the keyed texel
    delete bitmap;
    ReleaseTexture(&kept);

    BYTE flag = 9;
    EXPECT_EQ(S_OK, TextureGetFlag(texture, &flag));
    EXPECT_EQ(0, flag);
    EXPECT_EQ(S_OK, TextureSetFlag(texture, 5));
    TextureGetFlag(texture, &flag);
    EXPECT_EQ(5, flag);
    EXPECT_EQ(E_INVALIDARG, TextureSetFlag(nullptr, 1));
    EXPECT_EQ(E_INVALIDARG, TextureGetFlag(texture, nullptr));
    // Released while the engine still runs, because after TVStop the same call only returns
    // E_FAIL.
    ReleaseTexture(&texture);
    EXPECT_EQ(E_INVALIDARG, ReleaseTexture(nullptr));
    TVStop();
    EXPECT_EQ(E_FAIL, ReleaseTexture(&texture));
    EXPECT_EQ(E_FAIL, LoadTexture("x", nullptr, &texture));
}

TEST_F(TextureTest, FromPixelRows)
{
    // 32-bit rows through the image loader: the colour key becomes transparent black there.
    const uint32_t argb[6] = {0xFF000000, 0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF123456};
    Texture_* texture = nullptr;
    // No palette means 32-bit pixels. Unlike pictures from files, translucent pixels lose their
    // alpha on this path: 0x8000FF00 becomes 0xFF00FF00.
    ASSERT_EQ(S_OK, CreateTextureFromPixels(argb, nullptr, 3, 2, nullptr, &texture));
    EXPECT_EQ((std::vector<uint32_t>{0x00000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF123456}),
              Pixels(texture->GetSourceTexture()));
    // Pixel rows do not come through a loader, so there is no record to share or to find by name.
    EXPECT_EQ(nullptr, texture->m_record);
    ReleaseTexture(&texture);

    // The direct format keeps the pixels as they are, alpha included.
    TextureCreateParamsStruct_TYP direct = DefaultTextureCreateParams();
    // Four characters packed low byte first into one value, which selects the direct path in place
    // of a Direct3D format.
    direct.format = 'T' | 'V' << 8 | 'F' << 16 | uint32_t('Q') << 24;
    ASSERT_EQ(S_OK, CreateTextureFromPixels(argb, nullptr, 3, 2, &direct, &texture));
    EXPECT_EQ(std::vector<uint32_t>(argb, argb + 6), Pixels(texture->GetSourceTexture()));
    UINT width = 9, height = 9;
    EXPECT_EQ(S_OK, texture->GetSize(&width, &height));
    // The 9 is overwritten with 0 and the call still succeeds, so S_OK alone does not promise a
    // usable size for such textures.
    EXPECT_EQ(0u, width);  // no image information
    ReleaseTexture(&texture);

    // 8-bit rows with a palette of blue, green, red, reserved entries.
    uint8_t palette[256 * 4] = {};
    // Entries are four bytes, so entry 1 starts at 4 with its red at 6, and entry 2 starts at 8
    // with its green at 9. The reserved bytes stay 0, yet the texels come out opaque.
    palette[4 + 2] = 0xFF;  // entry 1 red
    palette[8 + 1] = 0xFF;  // entry 2 green
    const uint8_t indices[6] = {1, 2, 1, 2, 1, 2};
    const auto* quads = reinterpret_cast<const RGBQUAD*>(palette);
    // A palette makes the same function read one byte a pixel, so six indices fill 3 x 2 with no
    // padding between rows.
    ASSERT_EQ(S_OK, CreateTextureFromPixels(indices, quads, 3, 2, nullptr, &texture));
    EXPECT_EQ((std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00}),
              Pixels(texture->GetSourceTexture()));
    ReleaseTexture(&texture);
    ASSERT_EQ(S_OK, CreateTextureFromPixels(indices, quads, 3, 2, &direct, &texture));
    D3DSURFACE_DESC desc;
    texture->GetSourceTexture()->GetLevelDesc(0, &desc);
    // The direct path keeps the indices in a palettized texture, where the default path turned
    // them into colours.
    EXPECT_EQ(D3DFMT_P8, desc.Format);
    ReleaseTexture(&texture);

    EXPECT_EQ(E_INVALIDARG, CreateTextureFromPixels(nullptr, nullptr, 3, 2, nullptr, &texture));
    EXPECT_EQ(E_INVALIDARG, CreateTextureFromPixels(argb, nullptr, 0, 2, nullptr, &texture));
    // A format the device cannot make: the error and no texture.
    TextureCreateParamsStruct_TYP unusable = DefaultTextureCreateParams();
    unusable.format = D3DFMT_DXT1;
    EXPECT_TRUE(FAILED(CreateTextureFromPixels(argb, nullptr, 3, 2, &unusable, &texture)));
    EXPECT_EQ(nullptr, texture);
}

TEST_F(TextureTest, FromGdiBitmaps)
{
    // A 3 x 2 bitmap: black (the colour key), red, green / blue, white, grey.
    const uint32_t rgb[6] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080};
    // The high byte of these pixels is 0, so the opaque results below show that alpha is not taken
    // from the bitmap.
    HBITMAP bitmap = CreateBitmap(3, 2, 1, 32, rgb);
    ASSERT_NE(nullptr, bitmap);
    Texture_* texture = nullptr;
    ASSERT_EQ(S_OK, CreateTextureFromBitmapHandle(bitmap, nullptr, &texture));
    // Through the image loader the colour key turns transparent black.
    EXPECT_EQ((std::vector<uint32_t>{0x00000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF808080}),
              Pixels(texture->GetSourceTexture()));
    UINT width = 0, height = 0;
    texture->GetSize(&width, &height);
    EXPECT_EQ(3u, width);
    ReleaseTexture(&texture);

    TextureCreateParamsStruct_TYP direct = DefaultTextureCreateParams();
    direct.format = 'T' | 'V' << 8 | 'F' << 16 | uint32_t('Q') << 24;
    ASSERT_EQ(S_OK, CreateTextureFromBitmapHandle(bitmap, &direct, &texture));
    D3DSURFACE_DESC desc;
    texture->GetSourceTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(D3DFMT_X8R8G8B8, desc.Format);
    const std::vector<uint32_t> pixels = Pixels(texture->GetSourceTexture());
    // The format has no alpha and its top byte carries no meaning, so only the colour bits are
    // compared. Black stays black here, as no key is applied.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(rgb[i], pixels[i] & 0xFFFFFF) << i;
    ReleaseTexture(&texture);

    // A failed creation gives its error and no texture.
    TextureCreateParamsStruct_TYP unusable = DefaultTextureCreateParams();
    unusable.format = D3DFMT_DXT1;
    EXPECT_TRUE(FAILED(CreateTextureFromBitmapHandle(bitmap, &unusable, &texture)));
    EXPECT_EQ(nullptr, texture);
    EXPECT_EQ(E_INVALIDARG, CreateTextureFromBitmapHandle(nullptr, nullptr, &texture));
    EXPECT_EQ(E_INVALIDARG, CreateTextureFromBitmapHandle(bitmap, nullptr, nullptr));
    TVStop();
    // The arguments are valid, so this failure comes from the stopped engine. The bitmap is still
    // the test's own and is deleted afterwards.
    EXPECT_EQ(E_FAIL, CreateTextureFromBitmapHandle(bitmap, nullptr, &texture));
    DeleteObject(bitmap);
}

TEST(PolygonSets, DeepCopiesAndFreeing)
{
    PolygonPoint points[5] = {{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 5}};
    uint32_t counts[2] = {3, 2};
    uint32_t values[5] = {1, 2, 3, 4, 5};
    uint32_t perSet[2] = {7, 8};
    // The set counts 3 and 2 add up to the five points, and the arrays with a value per point have
    // that length, while those with a value per set have two. The second record is empty but keeps
    // its value.
    PolygonSetRecord records[2] = {{points, 2, counts, values, nullptr, perSet, 42}, {nullptr, 0, nullptr, nullptr, nullptr, nullptr, 9}};
    PolygonSetRecord* copies = ClonePolygonSets(records, 2);
    ASSERT_NE(nullptr, copies);
    EXPECT_NE(points, copies[0].points);
    EXPECT_EQ(6.0f, copies[0].points[4].x);
    // The last point belongs to the second set, so it is right only if the copy covers the sum of
    // the counts.
    EXPECT_EQ(5u, copies[0].pointValuesC[4]);
    EXPECT_EQ(nullptr, copies[0].pointValuesD);
    EXPECT_EQ(8u, copies[0].setValues[1]);
    EXPECT_EQ(42u, copies[0].value);
    EXPECT_EQ(9u, copies[1].value);
    EXPECT_EQ(nullptr, ClonePolygonSets(records, 0));
    EXPECT_EQ(nullptr, ClonePolygonSets(nullptr, 2));

    PolygonSetRecord* none = nullptr;
    // Pointer and count must agree: nothing with 0 is fine, nothing with 2 or records with 0 is an
    // error. The refused call must leave the copies whole, as the next one frees them.
    EXPECT_EQ(S_OK, FreePolygonSets(&none, 0));
    EXPECT_EQ(E_FAIL, FreePolygonSets(&none, 2));
    EXPECT_EQ(E_FAIL, FreePolygonSets(&copies, 0));
    EXPECT_EQ(S_OK, FreePolygonSets(&copies, 2));
    EXPECT_EQ(nullptr, copies);
}

TEST(SimpleBlobStream, ReadsSeeksAndReportsItsSize)
{
    const char bytes[] = "0123456789";
    // The length is 10, which leaves out the string's closing zero.
    CSimpleBlobStream* stream = CSimpleBlobStream::Create(bytes, 10, false);
    char buffer[16] = {};
    ULONG read = 0;
    EXPECT_EQ(S_OK, stream->Read(buffer, 4, &read));
    EXPECT_EQ(4u, read);
    ULARGE_INTEGER position;
    LARGE_INTEGER move;
    move.QuadPart = 0;
    EXPECT_EQ(S_OK, stream->Seek(move, STREAM_SEEK_END, &position));
    EXPECT_EQ(10u, position.QuadPart);
    move.QuadPart = 1;
    // A move beyond the end is refused and leaves the position at 10, which the next move starts
    // from.
    EXPECT_EQ(E_FAIL, stream->Seek(move, STREAM_SEEK_END, &position));
    // As an unsigned 64-bit number -3 is 2^64 - 3, and 10 plus that wraps round to 7.
    move.QuadPart = -3;  // wraps round as an unsigned move
    EXPECT_EQ(S_OK, stream->Seek(move, STREAM_SEEK_CUR, &position));
    EXPECT_EQ(7u, position.QuadPart);
    // Sixteen bytes are asked for with three left. A short read still returns S_OK, so callers
    // must go by the count.
    EXPECT_EQ(S_OK, stream->Read(buffer, 16, &read));
    EXPECT_EQ(3u, read);
    EXPECT_EQ(0, std::memcmp(buffer, "789", 3));
    STATSTG stat;
    EXPECT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(10u, stat.cbSize.QuadPart);
    EXPECT_EQ(DWORD(STGTY_LOCKBYTES), stat.type);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(S_OK, stream->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    unknown->Release();
    IStream* clone = nullptr;
    ASSERT_EQ(S_OK, stream->Clone(&clone));
    // The one reference left is the clone's, so the stream may no longer be used through this
    // pointer, and releasing the clone lets it go.
    EXPECT_EQ(1u, stream->Release());  // the clone keeps the stream of the bytes alive
    EXPECT_EQ(S_OK, clone->Read(buffer, 2, &read));
    EXPECT_EQ(0u, read);  // at the end, like the stream it came from
    clone->Release();
}

}  // namespace
}  // namespace rendertest
