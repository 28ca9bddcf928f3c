// Pictures in image records: read into textures (as image files or JPEG-2000 code streams) and
// written in the smallest form.
#include "ProjectFixture.h"

#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/CTempBlobLoader.h"
#include "projectfile/ImageRecord.h"
#include "projectfile/Jpeg2000.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/AllLoaders_.h"
#include "engine/core/TextureFunctions.h"
#include "engine/render/Texture_.h"
#include "gdiplus/Gdiplus.h"
#include "support/FailingLibraryMalloc.h"
#include "support/FailingNew.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

namespace projectfiletest {
namespace {

class TextureStorage : public ProjectFixture {
protected:
    // Reads an image record of the name and bytes; the texture is released at the end.
    Texture_* ReadImage(const std::string& name, const Bytes& image, uint32_t flags = 0, bool oldForm = false)
    {
        Stream payload;
        if (!oldForm)
            payload.AppendU32(flags);
        payload.AppendU32(uint32_t(name.size()) + 1);
        payload.AppendString(name);
        AppendBytes(payload, image);
        payload.Rewind();
        Texture_* texture = nullptr;
        if (!ReadImageRecord(oldForm, payload, nullptr, &texture))
            return nullptr;
        EXPECT_EQ(payload.Size(), payload.Position());
        m_textures.push_back(texture);
        return texture;
    }
    void TearDown() override
    {
        for (Texture_*& texture : m_textures)
            ReleaseTexture(&texture);
        ProjectFixture::TearDown();
    }
    size_t LoaderCount() const { return g_pAllGlobals->m_loaders.m_loaders.size(); }

    std::vector<Texture_*> m_textures;
};

std::unique_ptr<Gdiplus::Bitmap> BitmapOf(UINT width, UINT height, const std::vector<uint32_t>& argb)
{
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(INT(width), INT(height), PixelFormat32bppARGB);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            bitmap->SetPixel(INT(x), INT(y), Gdiplus::Color(argb[y * width + x]));
    return bitmap;
}

std::vector<uint32_t> Gradient(UINT width, UINT height)
{
    std::vector<uint32_t> argb;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            argb.push_back(0xFF000000 | (x * 255 / width) << 16 | (y * 255 / height) << 8 | ((x + y) & 0xFF));
    return argb;
}

// Smooth shapes with grain, as photographs have.
std::vector<uint32_t> Photo(UINT width, UINT height)
{
    std::mt19937 random(11);
    std::vector<uint32_t> argb;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            const auto channel = [&](double phase) {
                const double v = 128 + 90 * std::sin(x * 0.09 + phase) * std::cos(y * 0.07 - phase) + int(random() % 9) - 4;
                return uint32_t(std::clamp(v, 0.0, 255.0));
            };
            argb.push_back(0xFF000000 | channel(0) << 16 | channel(1.3) << 8 | channel(2.1));
        }
    return argb;
}

std::vector<uint32_t> PixelsOf(Gdiplus::Bitmap& bitmap)
{
    std::vector<uint32_t> out;
    for (UINT y = 0; y < bitmap.GetHeight(); ++y)
        for (UINT x = 0; x < bitmap.GetWidth(); ++x) {
            Gdiplus::Color c;
            bitmap.GetPixel(INT(x), INT(y), &c);
            out.push_back(c.GetValue());
        }
    return out;
}

OPJ_SIZE_T Write(void* buffer, OPJ_SIZE_T n, void* user)
{
    auto* out = static_cast<Bytes*>(user);
    out->insert(out->end(), static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + n);
    return n;
}

// A lossless code stream of n 8-bit components, component c of pixel i holding value(c, i).
Bytes CodeStream(uint32_t components, uint32_t width, uint32_t height, uint8_t (*value)(uint32_t c, uint32_t i))
{
    std::vector<opj_image_cmptparm_t> params(components);
    for (opj_image_cmptparm_t& p : params) {
        p = {};
        p.dx = p.dy = 1;
        p.w = width;
        p.h = height;
        p.prec = 8;
    }
    opj_image_t* image = opj_image_create(components, params.data(), components >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    image->x1 = width;
    image->y1 = height;
    for (uint32_t c = 0; c < components; ++c)
        for (uint32_t i = 0; i < width * height; ++i)
            image->comps[c].data[i] = value(c, i);
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.numresolution = 3;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &p, image);
    Bytes out;
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
    opj_stream_set_user_data(stream, &out, nullptr);
    opj_stream_set_write_function(stream, Write);
    EXPECT_TRUE(opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream));
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return out;
}

TEST_F(TextureStorage, ImageFilesBecomeNamedTextures)
{
    const Bytes png = PngOf(2, 1, {0xFFFF0000, 0xFF0000FF});
    for (bool oldForm : {false, true}) {
        const std::string name = oldForm ? "old.png" : "new.png";
        Texture_* texture = ReadImage(name, png, 1, oldForm);
        ASSERT_NE(nullptr, texture) << oldForm;
        BYTE flag = 9;
        TextureGetFlag(texture, &flag);
        EXPECT_EQ(oldForm ? 0 : 1, flag);
        // Materials find it by its name.
        Texture_* again = nullptr;
        ASSERT_EQ(S_OK, LoadTexture(name.c_str(), nullptr, &again));
        EXPECT_EQ(texture, again);
        ReleaseTexture(&again);
    }
    // A picture already known under the name wins over the record's bytes.
    Texture_* known = ReadImage("new.png", Bytes{'n', 'o', 'i', 's', 'e'});
    EXPECT_EQ(m_textures[0], known);
    // Bytes nothing decodes and a name nothing knows give no texture.
    EXPECT_EQ(nullptr, ReadImage("unknown.png", Bytes{'n', 'o', 'i', 's', 'e'}));
    EXPECT_EQ(nullptr, ReadImage("empty.png", Bytes{}));
}

// Within one file's read, a record of a name another record gave first yields that texture, not
// one of its own bytes; the next file's read makes its own.
TEST_F(TextureStorage, ARecordFindsTheFirstTextureOfItsNameInItsOwnReadOnly)
{
    const Bytes red = PngOf(1, 1, {0xFFFF0000}), green = PngOf(1, 1, {0xFF00FF00});
    Texture_* first = nullptr;
    {
        const ScopedLoadSource read;
        first = ReadImage("wall.png", red);
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(first, ReadImage("WALL.PNG", green));
    }
    const ScopedLoadSource nextRead;
    Texture_* own = ReadImage("wall.png", green);
    ASSERT_NE(nullptr, own);
    EXPECT_NE(first, own);
    EXPECT_EQ(0xFF00FF00u, rendertest::Pixels(own->GetSourceTexture())[0]);
    EXPECT_EQ(0xFFFF0000u, rendertest::Pixels(first->GetSourceTexture())[0]);
}

TEST_F(TextureStorage, Jpeg2000RoundTrips)
{
    // 25 x 24: rows of 75 bytes are not a multiple of 4.
    const std::vector<uint32_t> pixels = Gradient(25, 24);
    auto bitmap = BitmapOf(25, 24, pixels);
    Bytes lossless;
    ASSERT_TRUE(EncodeJpeg2000(bitmap.get(), 1.0f, lossless));
    EXPECT_EQ(0xFF, lossless[0]);
    EXPECT_EQ(0x4F, lossless[1]);  // start of code stream
    Gdiplus::Bitmap* decoded = nullptr;
    ASSERT_TRUE(DecodeJpeg2000(lossless.data(), uint32_t(lossless.size()), &decoded));
    std::unique_ptr<Gdiplus::Bitmap> owned(decoded);
    EXPECT_EQ(pixels, PixelsOf(*decoded));

    // Lossy streams take the rate as a share of the lossless size.
    auto photo = BitmapOf(128, 128, Photo(128, 128));
    Bytes exact, lossy;
    ASSERT_TRUE(EncodeJpeg2000(photo.get(), 1.0f, exact));
    ASSERT_TRUE(EncodeJpeg2000(photo.get(), 0.1f, lossy));
    EXPECT_LT(lossy.size(), exact.size() / 5);
    EXPECT_GT(lossy.size(), exact.size() / 20);
    ASSERT_TRUE(DecodeJpeg2000(lossy.data(), uint32_t(lossy.size()), &decoded));
    owned.reset(decoded);
    EXPECT_EQ(128u, decoded->GetWidth());

    // Alpha comes from a fourth component; one component is refused; so is damage.
    const Bytes four = CodeStream(4, 4, 4, [](uint32_t c, uint32_t i) { return uint8_t(c == 3 ? 0x40 : i * 10 + c); });
    ASSERT_TRUE(DecodeJpeg2000(four.data(), uint32_t(four.size()), &decoded));
    owned.reset(decoded);
    Gdiplus::Color c;
    decoded->GetPixel(1, 0, &c);
    EXPECT_EQ(0x400A0B0Cu, c.GetValue());
    const Bytes one = CodeStream(1, 4, 4, [](uint32_t, uint32_t i) { return uint8_t(i); });
    EXPECT_FALSE(DecodeJpeg2000(one.data(), uint32_t(one.size()), &decoded));
    EXPECT_EQ(nullptr, decoded);
    for (size_t n : {size_t(1), size_t(20), lossless.size() / 2}) {
        EXPECT_FALSE(DecodeJpeg2000(lossless.data(), uint32_t(n), &decoded) && (owned.reset(decoded), true)) << n;
    }
}

// openjpeg 2.5 does not check the decoding's own copy of the image header's components (opj_decode
// reads through it at its end): of a decoding's allocations of three components' records (a
// record of the codec's of that size, the header's components, the copy opj_read_header hands
// out, the decoding's copy) the fourth is left alone by the tests. Every other one ends in the
// library's own checks or in ours.
constexpr size_t kUncheckedHeaderCopy = 3 * sizeof(opj_image_comp_t);
constexpr uint64_t kUncheckedHeaderCopyOrdinal = 4;

// The library's own memory running out is no damage: each of its allocations refused in turn, a
// decoding gives the very picture or throws std::bad_alloc, never "does not decode"; and the next
// call with memory works.
TEST_F(TextureStorage, Jpeg2000DecodingsTheLibraryRanShortForThrowBadAlloc)
{
    auto photo = BitmapOf(40, 36, Photo(40, 36));
    for (const float rate : {1.0f, 0.1f}) {
        SCOPED_TRACE(rate);
        Bytes stream;
        ASSERT_TRUE(EncodeJpeg2000(photo.get(), rate, stream));
        Gdiplus::Bitmap* made = nullptr;
        ASSERT_TRUE(DecodeJpeg2000(stream.data(), uint32_t(stream.size()), &made));
        const std::vector<uint32_t> pixels = PixelsOf(*made);
        delete made;

        size_t headerRecordsRefused = 0;
        const auto decodings = testsupport::SweepAllocationFailures([&](uint64_t n) {
            Gdiplus::Bitmap* decoded = nullptr;
            bool decodes = false, threw = false;
            uint64_t refused = 0;
            {
                const testsupport::FailNthLibraryAllocation fail({"libopenjp2.so"}, n, false, kUncheckedHeaderCopy,
                                                                kUncheckedHeaderCopyOrdinal);
                try {
                    decodes = DecodeJpeg2000(stream.data(), uint32_t(stream.size()), &decoded);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
                refused = fail.Refused();
                headerRecordsRefused += fail.FirstRefusedSize() == kUncheckedHeaderCopy;
            }
            std::unique_ptr<Gdiplus::Bitmap> owned(decoded);
            if (threw) {
                EXPECT_EQ(nullptr, decoded) << "allocation " << n;
            } else if (decodes) {
                EXPECT_TRUE(PixelsOf(*decoded) == pixels) << "allocation " << n;
            } else {
                ADD_FAILURE() << "allocation " << n << " of the library refused: taken for a stream that does not decode";
            }
            return refused > 0;
        }, 100000, 1, 5);
        EXPECT_GT(decodings.failedRuns, 10u);
        // Among them the header's components and the copy opj_read_header hands out.
        EXPECT_GE(headerRecordsRefused, 2u);
    }
    // A size marker that states more than any texture is damage, found before the library sets
    // memory aside for it.
    Bytes stream;
    ASSERT_TRUE(EncodeJpeg2000(photo.get(), 1.0f, stream));
    stream.at(8) = 0x40;  // 1 G pixels wide
    Gdiplus::Bitmap* decoded = nullptr;
    EXPECT_FALSE(DecodeJpeg2000(stream.data(), uint32_t(stream.size()), &decoded));
    EXPECT_EQ(nullptr, decoded);
}

TEST_F(TextureStorage, Jpeg2000RecordsGoThroughTheTemporaryLoader)
{
    const size_t loaders = LoaderCount();
    const Bytes stream = CodeStream(4, 8, 8, [](uint32_t c, uint32_t i) { return uint8_t(c == 3 ? 0x80 : 40 * c + i); });
    Texture_* texture = ReadImage("{0A}\\tex.jp2", stream);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(loaders, LoaderCount()) << "the temporary loader is gone";
    EXPECT_EQ(0x002850u, rendertest::Pixels(texture->GetSourceTexture())[0] & 0xFFFFFF);
    Texture_* again = nullptr;
    ASSERT_EQ(S_OK, LoadTexture("{0a}\\TEX.JP2", nullptr, &again));
    EXPECT_EQ(texture, again);
    ReleaseTexture(&again);

    // A holder keeps one loader; it goes with its last reference.
    CTempBlobLoader* holder = nullptr;
    CTempBlobLoader* loader = CTempBlobLoader::GetOrCreate(&holder);
    EXPECT_EQ(loader, CTempBlobLoader::GetOrCreate(&holder));
    EXPECT_EQ(loader, holder);
    EXPECT_EQ(loaders + 1, LoaderCount());
    // Not armed it serves nothing; armed it answers every request, whatever the name.
    EXPECT_EQ(E_FAIL, LoadTexture("anything.png", nullptr, &again));
    const Bytes png = PngOf(1, 1, {0xFF00FF00});
    loader->Arm("picture", png.data(), uint32_t(png.size()));
    ASSERT_EQ(S_OK, LoadTexture("anything.png", nullptr, &again));
    loader->Disarm();
    ReleaseTexture(&again);
    loader->Release();
    loader->Release();
    EXPECT_EQ(loaders + 1, LoaderCount());
    holder->Release();
    EXPECT_EQ(loaders, LoaderCount());
}

TEST_F(TextureStorage, SmallestFormIsChosen)
{
    struct Case {
        size_t png, jpeg2000;
        bool lossless;
        size_t source;
        R3EImageForm form;
    };
    const Case cases[] = {
        {9000, 8500, false, 10000, R3EImageForm::Source},  // 9,000 is not above 9,562.5; 10,000 <= 10,125
        {9000, 8500, false, 10200, R3EImageForm::Png},
        {9000, 7900, false, 0, R3EImageForm::Jpeg2000},
        {9000, 8999, true, 0, R3EImageForm::Jpeg2000},
        {9000, 9000, true, 0, R3EImageForm::Png},
        {9000, 7900, false, 8887, R3EImageForm::Source},
        {0, 0, false, 5, R3EImageForm::Source},
        {0, 0, false, 0, R3EImageForm::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.form, ChooseImageForm(c.png, c.jpeg2000, c.lossless, c.source))
            << c.png << " " << c.jpeg2000 << " " << c.source;
}

TEST_F(TextureStorage, WrittenRecords)
{
    ImageLoader images;
    std::mt19937 random(3);
    std::vector<uint32_t> noise(16 * 16);
    for (uint32_t& p : noise)
        p = 0xFF000000 | (random() & 0xFFFFFF);
    images.images["NOISE.BMP"] = PngOf(16, 16, noise);
    images.images["PHOTO.PNG"] = PngOf(128, 128, Photo(128, 128));
    std::vector<uint32_t> clear = Photo(128, 128);
    clear[5] &= 0x00FFFFFF;
    images.images["CLEAR.PNG"] = PngOf(128, 128, clear);

    struct Case {
        const char* name;
        float rate;
        uint8_t alphaTested;
        bool jpeg2000;  // expected
    };
    const Case cases[] = {
        {"noise.bmp", 0.05f, 0, false},  // 16 x 16: never JPEG-2000
        {"photo.png", 0.05f, 0, true},   // lossy JPEG-2000 beats PNG on a photograph
        {"photo.png", 0.05f, 1, false},  // alpha-tested textures keep away from lossy
        {"clear.png", 0.05f, 0, false},  // and so do transparent ones
        {"clear.png", 1.0f, 0, true},    // lossless is allowed for them (the alpha is lost)
    };
    for (const Case& c : cases) {
        Texture_* texture = nullptr;
        ASSERT_EQ(S_OK, LoadTexture(c.name, nullptr, &texture));
        R3EImageEntry entry;
        entry.storedName = std::string("{G}\\") + c.name;
        entry.sourceName = c.name;
        TextureGetBitmap(texture, &entry.bitmap);
        entry.texture = texture;
        BYTE transparent = 0;
        TextureHasTransparency(texture, &transparent);
        entry.keepFromLossyA = c.alphaTested;
        entry.keepFromLossyB = transparent;
        entry.persistentFlag = 1;
        t3dR3EParams params = {};
        params.flags = R3E_PARAMS_JPEG2000_RATE;
        params.jpeg2000Rate = c.rate;
        params.maxWidth = params.maxHeight = params.maxBytes = 0xFFFFFFFF;
        Stream records;
        ASSERT_TRUE(WriteImageRecord(records, entry, &params));
        const Bytes& b = records.Bytes();
        EXPECT_EQ(6u, U32At(b, 0));
        EXPECT_EQ(1u, U32At(b, 8));
        EXPECT_EQ(entry.storedName.size() + 1, U32At(b, 12));
        const size_t image = 16 + entry.storedName.size() + 1;
        const bool isJpeg2000 = b[image] == 0xFF && b[image + 1] == 0x4F;
        EXPECT_EQ(c.jpeg2000, isJpeg2000) << c.name << " " << c.rate;
        // Whatever was chosen reads back as a picture of the same size.
        ReleaseTexture(&texture);
        Stream payload;
        payload.Append(b.data() + 8, uint32_t(b.size() - 8));
        payload.Rewind();
        Texture_* read = nullptr;
        ASSERT_TRUE(ReadImageRecord(false, payload, nullptr, &read)) << c.name;
        UINT w = 0, h = 0;
        read->GetSize(&w, &h);
        EXPECT_EQ(entry.bitmap->GetWidth(), w);
        ReleaseTexture(&read);
        delete entry.bitmap;
    }
}

class Refuse : public IR3ESizeLimit {
public:
    bool AcceptImage(const char* name, uint32_t width, uint32_t height, uint32_t bytes) override
    {
        asked = std::string(name) + " " + std::to_string(width) + "x" + std::to_string(height);
        this->bytes = bytes;
        return false;
    }
    std::string asked;
    uint32_t bytes = 0;
};

TEST_F(TextureStorage, SizeLimitCanRefuse)
{
    auto bitmap = BitmapOf(4, 2, std::vector<uint32_t>(8, 0xFF336699));
    R3EImageEntry entry;
    entry.sourceName = "big.png";
    entry.storedName = "big.png";
    entry.bitmap = bitmap.get();
    Refuse refuse;
    t3dR3EParams params = {};
    params.sizeLimit = &refuse;
    params.maxWidth = 4;
    params.maxHeight = 2;
    params.maxBytes = 1000;
    Stream records;
    EXPECT_TRUE(WriteImageRecord(records, entry, &params));
    EXPECT_EQ("", refuse.asked) << "within every limit";
    params.maxHeight = 1;
    EXPECT_FALSE(WriteImageRecord(records, entry, &params));
    EXPECT_EQ("big.png 4x2", refuse.asked);
    EXPECT_EQ(U32At(records.Bytes(), 4), refuse.bytes) << "the record it would have written";
    entry.bitmap = nullptr;
}

}  // namespace
}  // namespace projectfiletest
