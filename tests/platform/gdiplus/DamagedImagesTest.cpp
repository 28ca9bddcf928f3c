// Damaged and truncated files of every format give an error status, never a crash or a hang.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

using namespace Gdiplus;
using testsupport::ARGB;
using testsupport::Bytes;

namespace {

// Both multiplications are unsigned, so they wrap instead of overflowing, and a pixel gets the
// same colour on every run. The mask and the OR keep alpha at 0xFF: noise(0, 1) is 0xFF009E37.
ARGB noise(int x, int y) { return 0xFF000000u | (static_cast<ARGB>((x * 2654435761u) ^ (y * 40503u)) & 0xFFFFFF); }

Status decodeStatus(const Bytes& bytes)
{
    // The caller's reference goes before the status is read, so a bitmap that still needs the
    // stream must hold a reference of its own.
    IStream* s = testsupport::StreamOf(bytes);
    Bitmap b(s);
    s->Release();
    return b.GetLastStatus();
}

struct Sample {
    const char* name;
    Bytes bytes;
};

std::vector<Sample> samples()
{
    testsupport::GifFrame f;
    f.width = 24;
    f.height = 16;
    f.palette = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00};
    // Multiplying by 7 modulo 4 gives 0, 3, 2, 1 and repeats, so all four palette entries occur in
    // the pixel data.
    for (int i = 0; i < 24 * 16; ++i)
        f.indices.push_back(static_cast<BYTE>((i * 7) % 4));
    testsupport::GifFrame g = f;
    g.delay = 5;
    testsupport::BmpLayout bmp8;
    bmp8.bitCount = 8;
    // A full table of 256 entries makes any 8-bit index valid. The pixels below use x + y, at most
    // 23 + 15 = 38.
    bmp8.palette.assign(256, 0xFF336699);
    return {
        {"png", testsupport::MakePng(24, 16, PNG_COLOR_TYPE_RGB, 8, noise)},
        {"interlaced png", testsupport::MakePng(24, 16, PNG_COLOR_TYPE_RGBA, 8, noise, true)},
        {"jpeg", testsupport::MakeJpeg(24, 16, 80, false, noise)},
        {"gif", testsupport::MakeGif(24, 16, {f, g}, 3)},
        {"bmp", testsupport::MakeBmp(testsupport::BmpLayout(), 24, 16, [](int x, int y) { return noise(x, y) & 0xFFFFFF; })},
        {"bmp 8", testsupport::MakeBmp(bmp8, 24, 16, [](int x, int y) { return static_cast<DWORD>((x + y) & 0xFF); })},
    };
}

}  // namespace

TEST(DamagedImages, EveryTruncationFails)
{
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        // The whole file has to decode first, or a failure of the shortened copies would prove
        // nothing.
        ASSERT_EQ(decodeStatus(s.bytes), Ok);
        // Lengths run from 0 to one byte short of the whole, so even losing only the last byte
        // must be reported. The bytes handled grow with the square of the file size, which matters
        // when adding a larger sample.
        for (size_t n = 0; n < s.bytes.size(); ++n) {
            Bytes cut(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(n));
            ASSERT_NE(decodeStatus(cut), Ok) << "cut to " << n << " of " << s.bytes.size();
        }
    }
}

TEST(DamagedImages, CorruptedBytesNeverCrash)
{
    // Flipped bytes may still leave a decodable image; they must never crash or hang.
    uint32_t seed = 12345;
    // A fixed seed and arithmetic modulo 2^32 repeat the same damage on each run. The state
    // carries over between samples, so adding or reordering samples changes the damage done to
    // those after it.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        for (int round = 0; round < 200; ++round) {
            Bytes bad = s.bytes;
            // One to four changes per round. The XOR value lies in 1 to 255, never 0, so each
            // change really alters its byte, though two that hit the same byte can cancel out.
            for (int k = 0; k < 1 + round % 4; ++k)
                bad[next() % bad.size()] ^= static_cast<BYTE>(1 + next() % 255);
            decodeStatus(bad);
        }
    }
}

TEST(DamagedImages, HeadersThatLie)
{
    // A BMP claiming an image far larger than its data.
    Bytes bmp = testsupport::MakeBmp(testsupport::BmpLayout(), 4, 4, [](int, int) { return 0u; });
    Bytes huge = bmp;
    huge[18] = 0xFF;
    huge[19] = 0xFF;  // width 65535
    EXPECT_EQ(decodeStatus(huge), GenericError);
    // Only the top byte of the little-endian width changes: 4 becomes 0x7F000004, or 2130706436.
    Bytes enormous = bmp;
    enormous[21] = 0x7F;  // width near 2^31
    EXPECT_EQ(decodeStatus(enormous), ValueOverflow) << "too large to hold, whatever memory there is";
    Bytes badDepth = bmp;
    badDepth[28] = 7;
    EXPECT_EQ(decodeStatus(badDepth), GenericError);
    Bytes badOffset = bmp;
    // Byte 13 is the top byte of the pixel data offset, which now points far beyond the end of the
    // file.
    badOffset[13] = 0x7F;
    EXPECT_EQ(decodeStatus(badOffset), GenericError);
    Bytes rle = bmp;
    rle[30] = 1;
    EXPECT_EQ(decodeStatus(rle), UnknownImageFormat);

    // A PNG whose header claims 100000 x 100000 pixels.
    Bytes png = testsupport::MakePng(4, 4, PNG_COLOR_TYPE_RGB, 8, noise);
    png[18] = 0x01;
    png[19] = 0x86;
    png[20] = 0xA0;  // width 100000 (CRC now wrong as well)
    EXPECT_NE(decodeStatus(png), Ok);

    // Neither input begins with a known signature, so the answer is an unknown format and not a
    // damaged file.
    EXPECT_EQ(decodeStatus(Bytes{}), UnknownImageFormat);
    EXPECT_EQ(decodeStatus(Bytes{'h', 'e', 'l', 'l', 'o'}), UnknownImageFormat);
}
