// Shared helpers of the GDI+ tests: GDI+ started for the whole program, fixtures written with the
// codec libraries themselves, and small pixel and stream utilities.
#pragma once

#include "com/Stream.h"
#include "gdiplus/Gdiplus.h"

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<BYTE>;
using Gdiplus::ARGB;

// The start-up token of the test program (tests that shut GDI+ down start it again with this).
ULONG_PTR& StartupToken();

// A memory stream holding the bytes, positioned at the start. The caller releases it.
IStream* StreamOf(const Bytes& bytes);
// Everything in a stream from its start.
Bytes BytesOf(IStream* stream);
Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);
// A path for a temporary file of this test, removed by the caller.
std::string TempPath(const std::string& name);

// PNG through libpng: colour type and bit depth as libpng names them; pixels as straight ARGB.
Bytes MakePng(int width, int height, int colorType, int bitDepth, const std::function<ARGB(int, int)>& pixel,
              bool interlaced = false);
// JPEG through libjpeg, RGB or greyscale.
Bytes MakeJpeg(int width, int height, int quality, bool grey, const std::function<ARGB(int, int)>& pixel);
// RGB pixels of a JPEG decoded by libjpeg directly, as ARGB.
std::vector<ARGB> DecodeJpegDirectly(const Bytes& jpeg, int* width, int* height);
// Width and height from a PNG's header.
bool PngSize(const Bytes& png, int* width, int* height);

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<ARGB> palette;  // opaque colours
    std::vector<BYTE> indices;
    int delay = 0;              // hundredths of a second
    int disposal = 0;
    int transparent = -1;
    bool interlaced = false;
};
// GIF through giflib; loopCount < 0 writes no loop extension.
Bytes MakeGif(int width, int height, const std::vector<GifFrame>& frames, int loopCount = -1);

struct BmpLayout {
    int infoSize = 40;  // 12, 40, 52, 56, 108 or 124
    int bitCount = 24;
    DWORD compression = 0;
    DWORD masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    bool topDown = false;
    std::vector<ARGB> palette;
    DWORD colorsUsed = 0;
};
// A BMP file written field by field; `raw` gives each pixel's stored value (an index or packed bits).
Bytes MakeBmp(const BmpLayout& layout, int width, int height, const std::function<DWORD(int, int)>& raw);

// Straight ARGB of a bitmap pixel.
ARGB PixelAt(Gdiplus::Bitmap& bitmap, int x, int y);
// Near in each channel.
bool Near(ARGB a, ARGB b, int tolerance);
std::string Hex(ARGB c);

}  // namespace testsupport
