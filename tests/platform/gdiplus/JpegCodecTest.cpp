/*
 * Checks JPEG decoding and encoding entirely in memory. One test compares decoded pixels with
 * those from a direct decode of the same bytes; the other sends a gradient through encode and
 * decode, then compares file sizes at different qualities. The function smooth supplies both the
 * source pixels and the expected ones.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Gdiplus;
using testsupport::ARGB;
using testsupport::Bytes;

namespace {

// Red grows by 4 per column and green by 4 per row, so coordinates must stay below 64: x = 63
// gives 252, while 64 would overflow the channel.
ARGB smooth(int x, int y) { return 0xFF000000u | (static_cast<ARGB>(x * 4) << 16) | (static_cast<ARGB>(y * 4) << 8) | 0x80; }

std::unique_ptr<Bitmap> decode(const Bytes& bytes)
{
    IStream* s = testsupport::StreamOf(bytes);
    auto b = std::make_unique<Bitmap>(s);
    // Only the local reference is dropped; the bitmap goes on being used after this.
    s->Release();
    return b;
}

Bytes encode(Bitmap& b, const EncoderParameters* params)
{
    IStream* s = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &s);
    EXPECT_EQ(b.Save(s, &CLSID_JpegCodec, params), Ok);
    // TRUE above ties the memory to the stream, so the bytes are copied out before the release.
    Bytes out = testsupport::BytesOf(s);
    s->Release();
    return out;
}

}  // namespace

TEST(JpegCodec, DecodesTheSamePixelsAsTheLibrary)
{
    for (bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        Bytes jpeg = testsupport::MakeJpeg(40, 24, 90, grey, smooth);
        int w = 0, h = 0;
        std::vector<ARGB> direct = testsupport::DecodeJpegDirectly(jpeg, &w, &h);
        auto b = decode(jpeg);
        ASSERT_EQ(b->GetLastStatus(), Ok);
        EXPECT_EQ(b->GetPixelFormat(), PixelFormat24bppRGB);
        GUID raw;
        b->GetRawFormat(&raw);
        EXPECT_EQ(raw, ImageFormatJPEG);
        ASSERT_EQ(b->GetWidth(), 40u);
        // The loss is already in the bytes, so both decodings must agree exactly.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(testsupport::PixelAt(*b, x, y), direct[static_cast<size_t>(y) * w + x]);
    }
}

TEST(JpegCodec, ReencodesCloseToTheOriginalAtTheAskedQuality)
{
    Bitmap source(64, 48, PixelFormat32bppARGB);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            source.SetPixel(x, y, Color(smooth(x, y)));
    Bytes standard = encode(source, nullptr);
    auto b = decode(standard);
    ASSERT_EQ(b->GetLastStatus(), Ok);
    // Steps of 7 and 5 sample different positions within JPEG's 8 x 8 blocks.
    for (int y = 0; y < 48; y += 7)
        for (int x = 0; x < 64; x += 5)
            EXPECT_TRUE(testsupport::Near(testsupport::PixelAt(*b, x, y), smooth(x, y), 8)) << x << "," << y;

    ULONG low = 10, high = 100;
    EncoderParameters params;
    params.Count = 1;
    params.Parameter[0].Guid = EncoderQuality;
    params.Parameter[0].Type = EncoderParameterValueTypeLong;
    params.Parameter[0].NumberOfValues = 1;
    // Value holds a pointer, so low and high must outlive the encode calls.
    params.Parameter[0].Value = &low;
    Bytes small = encode(source, &params);
    params.Parameter[0].Value = &high;
    Bytes large = encode(source, &params);
    // Without parameters, the size must fall between those for qualities 10 and 100.
    EXPECT_LT(small.size(), standard.size());
    EXPECT_LT(standard.size(), large.size());
}
