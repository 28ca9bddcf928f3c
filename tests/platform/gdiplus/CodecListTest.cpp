/*
 * Checks the lists of image encoders and decoders that callers search by MIME type. A helper makes
 * the usual pair of calls, one for the size and one to fill the buffer, and the tests then read
 * the entries from that buffer. Order, texts and identifiers are compared with a fixed table, and
 * wrong sizes, counts and null pointers must be refused.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cwchar>

using namespace Gdiplus;

namespace {

// The second call must get the very count and size that the first one reported. The returned
// vector holds the entries and their texts together, so it has to outlive every pointer taken from
// it.
std::vector<BYTE> fetch(bool encoders, UINT* count)
{
    UINT size = 0;
    EXPECT_EQ(encoders ? GetImageEncodersSize(count, &size) : GetImageDecodersSize(count, &size), Ok);
    std::vector<BYTE> buffer(size);
    auto* list = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    EXPECT_EQ(encoders ? GetImageEncoders(*count, size, list) : GetImageDecoders(*count, size, list), Ok);
    return buffer;
}

// The usual lookup of an encoder by MIME type.
bool encoderFor(const wchar_t* mime, CLSID* clsid)
{
    // When no type matches, *clsid is left untouched, so callers must look at the result first.
    UINT count = 0;
    std::vector<BYTE> buffer = fetch(true, &count);
    auto* list = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    for (UINT i = 0; i < count; ++i)
        if (std::wcscmp(list[i].MimeType, mime) == 0) {
            *clsid = list[i].Clsid;
            return true;
        }
    return false;
}

}  // namespace

TEST(CodecList, EncodersAndDecodersAsTheSystemLooksThemUp)
{
    struct Expected {
        const wchar_t* mime;
        const wchar_t* description;
        const wchar_t* extensions;
        GUID format;
        CLSID clsid;
    };
    // Entries are compared by position, so the order here is part of what is tested, and it is the
    // same for encoders and decoders.
    const Expected expected[] = {
        {L"image/bmp", L"BMP", L"*.BMP;*.DIB;*.RLE", ImageFormatBMP, CLSID_BmpCodec},
        {L"image/jpeg", L"JPEG", L"*.JPG;*.JPEG;*.JPE;*.JFIF", ImageFormatJPEG, CLSID_JpegCodec},
        {L"image/gif", L"GIF", L"*.GIF", ImageFormatGIF, CLSID_GifCodec},
        {L"image/png", L"PNG", L"*.PNG", ImageFormatPNG, CLSID_PngCodec},
    };
    for (bool encoders : {true, false}) {
        UINT count = 0;
        std::vector<BYTE> buffer = fetch(encoders, &count);
        // Asserted, because the loop uses i to index the four expected rows.
        ASSERT_EQ(count, 4u);
        auto* list = reinterpret_cast<ImageCodecInfo*>(buffer.data());
        for (UINT i = 0; i < count; ++i) {
            const ImageCodecInfo& c = list[i];
            EXPECT_STREQ(c.MimeType, expected[i].mime);
            EXPECT_STREQ(c.FormatDescription, expected[i].description);
            EXPECT_STREQ(c.FilenameExtension, expected[i].extensions);
            EXPECT_EQ(c.FormatID, expected[i].format);
            EXPECT_EQ(c.Clsid, expected[i].clsid);
            EXPECT_NE(c.CodecName, nullptr);
            EXPECT_TRUE(c.Flags & (encoders ? ImageCodecFlagsEncoder : ImageCodecFlagsDecoder));
            // Every text lies inside the caller's buffer, so that it lives as long as the buffer.
            auto inside = [&](const void* p) {
                // The range excludes the end of the buffer. Only the start of each text is tested,
                // not its length.
                return p >= static_cast<const void*>(buffer.data()) && p < static_cast<const void*>(buffer.data() + buffer.size());
            };
            EXPECT_TRUE(inside(c.MimeType) && inside(c.CodecName) && inside(c.FilenameExtension));
            // Only decoders are required to carry signatures, the byte patterns by which a file is
            // recognised.
            if (!encoders) {
                ASSERT_GE(c.SigCount, 1u);
                EXPECT_TRUE(inside(c.SigPattern) && inside(c.SigMask));
            }
        }
    }
    CLSID png;
    ASSERT_TRUE(encoderFor(L"image/png", &png));
    EXPECT_EQ(png, CLSID_PngCodec);
    CLSID tiff;
    // TIFF is not among the four codecs, so the lookup must run through the whole list and fail.
    EXPECT_FALSE(encoderFor(L"image/tiff", &tiff));
}

TEST(CodecList, RefusesAWrongBuffer)
{
    UINT count = 0, size = 0;
    ASSERT_EQ(GetImageEncodersSize(&count, &size), Ok);
    std::vector<BYTE> buffer(size);
    auto* list = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    // Size and count must match what was reported: one byte too few is refused, and so is one
    // entry too many with the right size.
    EXPECT_EQ(GetImageEncoders(count, size - 1, list), InvalidParameter);
    EXPECT_EQ(GetImageEncoders(count + 1, size, list), InvalidParameter);
    EXPECT_EQ(GetImageEncoders(count, size, nullptr), InvalidParameter);
    EXPECT_EQ(GetImageDecodersSize(nullptr, &size), InvalidParameter);
}
