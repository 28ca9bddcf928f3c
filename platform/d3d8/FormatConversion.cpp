/*
 * Ties each supported D3D format to its OpenGL storage and transfer formats in one constant table,
 * and converts pixels on the CPU. Rows marked Palette or Bump have matching expanders here, which
 * turn a pitched source image into tightly packed RGBA, as bytes or floats. Two row functions copy
 * 32-bit target pixels in either direction and force the unused byte of X8R8G8B8 to opaque. Apart
 * from the constant table the functions share no state, so calls need no order.
 */
#include "d3d8/FormatConversion.h"

#include <algorithm>
#include <cstring>

namespace korvelin::d3d {

namespace {

// 16-bit ARGB formats map onto OpenGL's reversed packed types: blue in the low bits.
const FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, 4, true, true, false, true, Upload::Direct, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false},
    {D3DFMT_X8R8G8B8, 4, true, true, false, false, Upload::Direct, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, true},
    {D3DFMT_R8G8B8, 3, true, false, false, false, Upload::Direct, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, true},
    {D3DFMT_R5G6B5, 2, true, false, false, false, Upload::Direct, GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true},
    {D3DFMT_X1R5G5B5, 2, true, false, false, false, Upload::Direct, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true},
    {D3DFMT_A1R5G5B5, 2, true, false, false, true, Upload::Direct, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false},
    {D3DFMT_P8, 1, true, false, false, false, Upload::Palette, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false},
    {D3DFMT_V8U8, 2, true, false, false, false, Upload::Bump, GL_RGBA32F, GL_RGBA, GL_FLOAT, false},
    {D3DFMT_L6V5U5, 2, true, false, false, false, Upload::Bump, GL_RGBA32F, GL_RGBA, GL_FLOAT, false},
    {D3DFMT_X8L8V8U8, 4, true, false, false, false, Upload::Bump, GL_RGBA32F, GL_RGBA, GL_FLOAT, false},
    {D3DFMT_D16, 2, false, false, true, false, Upload::Direct, GL_DEPTH_COMPONENT16, 0, 0, false},
    {D3DFMT_D24X8, 4, false, false, true, false, Upload::Direct, GL_DEPTH_COMPONENT24, 0, 0, false},
    {D3DFMT_D24S8, 4, false, false, true, false, Upload::Direct, GL_DEPTH24_STENCIL8, 0, 0, false},
};

// Two's complement has one more negative step than positive: 127 gives 1.0, but -128 / 127 is
// about -1.008, so the result is clamped to -1.
float SignedByte(BYTE b) { return std::max(-1.0f, static_cast<float>(static_cast<signed char>(b)) / 127.0f); }

// Reads only the low five bits, so callers may pass a shifted word with higher fields still in it.
// 0x0f gives 1.0, 0x1f becomes 31 - 32 = -1 and gives -1/15, and 0x10 becomes -16 and is clamped
// to -1.
float Signed5(unsigned v)
{
    int s = static_cast<int>(v & 0x1f);
    if (s & 0x10)
        s -= 32;
    return std::max(-1.0f, static_cast<float>(s) / 15.0f);
}

}  // namespace

// The result points into the constant table, so it stays valid and must not be freed; a format
// without a row gives null.
const FormatInfo* FindFormat(D3DFORMAT format)
{
    for (const FormatInfo& info : kFormats)
        if (info.format == format)
            return &info;
    return nullptr;
}

// Rounds the row up to a multiple of four bytes: three R8G8B8 pixels take 9 bytes, and (9 + 3) &
// ~3 gives 12.
UINT RowPitch(const FormatInfo& info, UINT width) { return (width * info.bytesPerPixel + 3) & ~3u; }

void ExpandPalette(const BYTE* source, UINT sourcePitch, UINT width, UINT height, const PALETTEENTRY* palette,
                   std::vector<BYTE>* rgba)
{
    // Widening to size_t before multiplying keeps large images from overflowing 32-bit arithmetic.
    rgba->resize(static_cast<size_t>(width) * height * 4);
    BYTE* out = rgba->data();
    for (UINT y = 0; y < height; ++y) {
        const BYTE* row = source + static_cast<size_t>(y) * sourcePitch;
        for (UINT x = 0; x < width; ++x) {
            // The index is a full byte, so the palette must cover every index the image uses, up
            // to 255. The entry's flags are ignored and alpha is always 0xff.
            const PALETTEENTRY& e = palette[row[x]];
            *out++ = e.peRed;
            *out++ = e.peGreen;
            *out++ = e.peBlue;
            *out++ = 0xff;
        }
    }
}

void ExpandBump(D3DFORMAT format, const BYTE* source, UINT sourcePitch, UINT width, UINT height,
                std::vector<float>* rgba)
{
    rgba->resize(static_cast<size_t>(width) * height * 4);
    float* out = rgba->data();
    for (UINT y = 0; y < height; ++y) {
        const BYTE* row = source + static_cast<size_t>(y) * sourcePitch;
        for (UINT x = 0; x < width; ++x) {
            // V8U8 has no luminance bits, so l keeps its neutral 1.
            float du = 0, dv = 0, l = 1;
            if (format == D3DFMT_V8U8) {
                du = SignedByte(row[x * 2]);
                dv = SignedByte(row[x * 2 + 1]);
            } else if (format == D3DFMT_L6V5U5) {
                // Assembled from bytes, low one first, so the source row needs no 16-bit
                // alignment.
                const unsigned w = row[x * 2] | (static_cast<unsigned>(row[x * 2 + 1]) << 8);
                du = Signed5(w);
                dv = Signed5(w >> 5);
                l = static_cast<float>((w >> 10) & 0x3f) / 63.0f;
            } else {  // X8L8V8U8
                du = SignedByte(row[x * 4]);
                dv = SignedByte(row[x * 4 + 1]);
                l = static_cast<float>(row[x * 4 + 2]) / 255.0f;
            }
            *out++ = du;
            *out++ = dv;
            *out++ = l;
            *out++ = 1.0f;
        }
    }
}

void PackTargetRow(D3DFORMAT format, const BYTE* bgra, UINT width, BYTE* destination)
{
    // Both buffers must hold width * 4 bytes and must not overlap.
    std::memcpy(destination, bgra, static_cast<size_t>(width) * 4);
    if (format == D3DFMT_X8R8G8B8)
        for (UINT x = 0; x < width; ++x)
            destination[x * 4 + 3] = 0xff;
}

void UnpackTargetRow(D3DFORMAT format, const BYTE* source, UINT width, BYTE* bgra)
{
    std::memcpy(bgra, source, static_cast<size_t>(width) * 4);
    if (format == D3DFMT_X8R8G8B8)
        for (UINT x = 0; x < width; ++x)
            bgra[x * 4 + 3] = 0xff;
}

}  // namespace korvelin::d3d
