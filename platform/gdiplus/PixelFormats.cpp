/*
 * Converts rows of pixels between the supported formats, with straight 32-bit ARGB as the common
 * middle form. ReadArgbRow() unpacks a row into it, WriteArgbRow() packs it again, and
 * ConvertRow() chains the two through a small scratch array. Adding a format means extending
 * IsSupportedPixelFormat() and both row functions together.
 */
#include "gdiplus/PixelFormats.h"

#include <climits>
#include <cstring>
#include <vector>

namespace korvelin::gdiplus {

namespace {

// 5- and 6-bit channels widen by repeating their top bits, so that full scale stays full scale.
inline unsigned widen5(unsigned v) { return (v << 3) | (v >> 2); }
// Full scale 63 gives 252 | 3 = 255, and 32 gives 128 | 2 = 130.
inline unsigned widen6(unsigned v) { return (v << 2) | (v >> 4); }

inline ARGB load32(const BYTE* p)
{
    // memcpy, because a row may start at an address that is not a multiple of four.
    ARGB v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store32(BYTE* p, ARGB v) { std::memcpy(p, &v, 4); }

inline unsigned load16(const BYTE* p) { return p[0] | (p[1] << 8); }

inline void store16(BYTE* p, unsigned v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

}  // namespace

bool IsSupportedPixelFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat16bppRGB555:
    case PixelFormat16bppRGB565:
    case PixelFormat16bppARGB1555:
    case PixelFormat24bppRGB:
    case PixelFormat32bppRGB:
    case PixelFormat32bppARGB:
    case PixelFormat32bppPARGB:
        return true;
    default:
        return false;
    }
}

int DefaultStride(int width, PixelFormat format)
{
    // Counted in 64 bits so that a large width cannot overflow before the range check. Five pixels
    // of 24 bits are 120 bits, which round up to four 32-bit words, a stride of 16.
    long long bits = static_cast<long long>(width) * Gdiplus::GetPixelFormatSize(format);
    long long stride = ((bits + 31) / 32) * 4;
    return stride > INT_MAX ? 0 : static_cast<int>(stride);
}

void ReadArgbRow(PixelFormat format, const BYTE* src, ARGB* dst, int count)
{
    switch (format) {
    case PixelFormat32bppARGB:
        std::memcpy(dst, src, static_cast<size_t>(count) * 4);
        break;
    case PixelFormat32bppPARGB:
        for (int i = 0; i < count; ++i)
            dst[i] = Unpremultiply(load32(src + 4 * i));
        break;
    case PixelFormat32bppRGB:
        // The fourth byte carries no alpha in this format, so whatever it holds is replaced by
        // opaque.
        for (int i = 0; i < count; ++i)
            dst[i] = load32(src + 4 * i) | 0xFF000000u;
        break;
    case PixelFormat24bppRGB:
        // Bytes lie in memory as blue, green, red.
        for (int i = 0; i < count; ++i, src += 3)
            dst[i] = 0xFF000000u | (src[2] << 16) | (src[1] << 8) | src[0];
        break;
    case PixelFormat16bppRGB565:
        for (int i = 0; i < count; ++i) {
            unsigned v = load16(src + 2 * i);
            dst[i] = 0xFF000000u | (widen5(v >> 11) << 16) | (widen6((v >> 5) & 0x3F) << 8) | widen5(v & 0x1F);
        }
        break;
    case PixelFormat16bppRGB555:
    case PixelFormat16bppARGB1555:
        for (int i = 0; i < count; ++i) {
            unsigned v = load16(src + 2 * i);
            // RGB555 ignores the top bit and is opaque. In ARGB1555 a clear bit gives alpha 0, but
            // the colour bits are still passed on.
            ARGB alpha = (format == PixelFormat16bppRGB555 || (v & 0x8000)) ? 0xFF000000u : 0;
            dst[i] = alpha | (widen5((v >> 10) & 0x1F) << 16) | (widen5((v >> 5) & 0x1F) << 8) | widen5(v & 0x1F);
        }
        break;
    default:
        // An unsupported format reads as transparent black, so dst is filled in any case.
        std::memset(dst, 0, static_cast<size_t>(count) * 4);
        break;
    }
}

void WriteArgbRow(PixelFormat format, const ARGB* src, BYTE* dst, int count)
{
    switch (format) {
    case PixelFormat32bppARGB:
        std::memcpy(dst, src, static_cast<size_t>(count) * 4);
        break;
    case PixelFormat32bppPARGB:
        for (int i = 0; i < count; ++i)
            store32(dst + 4 * i, Premultiply(src[i]));
        break;
    case PixelFormat32bppRGB:
        for (int i = 0; i < count; ++i)
            store32(dst + 4 * i, src[i] | 0xFF000000u);
        break;
    case PixelFormat24bppRGB:
        for (int i = 0; i < count; ++i, dst += 3) {
            dst[0] = static_cast<BYTE>(src[i]);
            dst[1] = static_cast<BYTE>(src[i] >> 8);
            dst[2] = static_cast<BYTE>(src[i] >> 16);
        }
        break;
    case PixelFormat16bppRGB565:
        for (int i = 0; i < count; ++i) {
            ARGB c = src[i];
            // Each shift moves a channel's top bits into place and the mask drops the rest.
            // Dropping the low bits undoes the widening exactly, so a 565 pixel that is read and
            // written back keeps its value.
            store16(dst + 2 * i, ((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
        }
        break;
    case PixelFormat16bppRGB555:
    case PixelFormat16bppARGB1555:
        for (int i = 0; i < count; ++i) {
            ARGB c = src[i];
            // One bit of alpha is left: 128 and above becomes opaque, 127 and below transparent.
            unsigned alpha = (format == PixelFormat16bppARGB1555 && (c >> 24) >= 128) ? 0x8000 : 0;
            store16(dst + 2 * i, alpha | ((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F));
        }
        break;
    default:
        // Here the destination is left as it was.
        break;
    }
}

void ConvertRow(PixelFormat from, const BYTE* src, PixelFormat to, BYTE* dst, int count)
{
    // Copying bit for bit also spares premultiplied pixels the rounding of a trip through straight
    // ARGB.
    if (from == to) {
        std::memcpy(dst, src, static_cast<size_t>(count) * BytesPerPixel(from));
        return;
    }
    // A fixed piece size keeps the scratch at 1 KB of stack however long the row is; 600 pixels go
    // as 256, 256 and 88.
    constexpr int kChunk = 256;
    ARGB scratch[kChunk];
    int inBytes = BytesPerPixel(from), outBytes = BytesPerPixel(to);
    for (int done = 0; done < count; done += kChunk) {
        int n = count - done < kChunk ? count - done : kChunk;
        ReadArgbRow(from, src + static_cast<size_t>(done) * inBytes, scratch, n);
        WriteArgbRow(to, scratch, dst + static_cast<size_t>(done) * outBytes, n);
    }
}

}  // namespace korvelin::gdiplus
