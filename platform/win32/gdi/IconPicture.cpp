/*
 * Decodes a single icon picture, either PNG or a DIB with its mask, into 32-bit ARGB pixels, and
 * resizes such pixels. DecodeIconPicture picks the decoder by the leading bytes; both decoders
 * deliver rows from top to bottom with colours not multiplied by alpha. ScaleArgb relies on that
 * form, since it does its own weighting by alpha.
 */
#include "win32/gdi/IconPicture.h"

#include "win32/gdi/Bitmap.h"
#include "win32/kernel/ResourceFormats.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvelin::gdi {

namespace {

// Largest width or height accepted by either decoder, which limits the result to 1024 x 1024
// pixels, or 4 MB.
constexpr int kMaxSide = 1024;

struct PngSource {
    const BYTE* data;
    size_t size;
    size_t pos = 0;
};

// Cairo's callback for the next bytes of the stream. Comparing with the remainder cannot overflow
// because `pos` never exceeds `size`, and a request beyond the end fails as a whole.
cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* src = static_cast<PngSource*>(closure);
    if (length > src->size - src->pos) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, src->data + src->pos, length);
    src->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

bool decodePng(const BYTE* data, size_t size, int& width, int& height, std::vector<uint32_t>& argb)
{
    PngSource src{data, size};
    // Cairo returns a surface object even on failure, so success is read from its status and the
    // surface is destroyed on either path.
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &src);
    bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_surface_flush(s);
        width = cairo_image_surface_get_width(s);
        height = cairo_image_surface_get_height(s);
        ok = width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
    }
    if (ok) {
        const BYTE* base = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        bool hasAlpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
        argb.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(base + static_cast<size_t>(y) * stride);
            for (int x = 0; x < width; ++x) {
                uint32_t p = row[x];
                // In a format without alpha the top byte is undefined, so such pixels are taken as
                // opaque.
                uint32_t a = hasAlpha ? p >> 24 : 255;
                // Cairo stores colours multiplied by alpha; this divides it out with rounding.
                // With alpha 128 a stored 64 becomes (64 * 255 + 64) / 128 = 128. Alpha 0 gives 0
                // and avoids dividing by zero.
                auto un = [a](uint32_t c) { return a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
                argb[static_cast<size_t>(y) * width + x] =
                    (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
            }
        }
    }
    cairo_surface_destroy(s);
    return ok;
}

// Reads a DIB as icons store it: header, optional palette, colour rows, then a 1-bit mask. Sizes
// are checked against the data before the pixels are touched, and compressed forms are refused.
bool decodeDib(const BYTE* data, size_t size, int& width, int& height, std::vector<uint32_t>& argb)
{
    ResourceReader r(data, size);
    DWORD headerSize = r.u32();
    LONG w = static_cast<LONG>(r.u32());
    LONG h2 = static_cast<LONG>(r.u32());
    r.u16();  // planes
    WORD bpp = r.u16();
    DWORD compression = r.u32();
    r.u32();  // image size
    r.u32();
    r.u32();
    DWORD used = r.u32();
    if (!r.ok() || headerSize < 40 || headerSize > size) return false;
    // The height counts the colour picture and the mask.
    LONG h = h2 / 2;
    // A 32 x 32 icon has 64 in its header, halved above. Negative heights are refused here as
    // well.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && bpp == 32)) return false;
    size_t pos = headerSize;
    if (compression == BI_BITFIELDS) pos += 12;  // masks: the usual 8-8-8 layout is assumed
    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        // A zero count means the full palette for the depth, for example 16 entries at 4 bits.
        size_t n = used ? used : (1u << bpp);
        if (n > 256 || pos + n * 4 > size) return false;
        for (size_t i = 0; i < n; ++i) {
            const BYTE* q = data + pos + i * 4;
            palette.push_back(0xFF000000u | (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0]);
        }
        pos += n * 4;
    }
    // Rows are padded to whole 4-byte units: 17 pixels at 24 bits are 408 bits, which take 13
    // units or 52 bytes.
    size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    size_t maskStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    if (pos + stride * h > size) return false;
    const BYTE* bits = data + pos;
    // A picture without room for its mask is drawn opaque.
    const BYTE* mask = pos + stride * h + maskStride * h <= size ? bits + stride * h : nullptr;
    width = w;
    height = h;
    argb.assign(static_cast<size_t>(w) * h, 0);
    bool anyAlpha = false;
    for (LONG y = 0; y < h; ++y) {
        // Rows are stored bottom-up, so output row 0 comes from stored row h - 1.
        const BYTE* row = bits + static_cast<size_t>(h - 1 - y) * stride;
        for (LONG x = 0; x < w; ++x) {
            uint32_t c;
            switch (bpp) {
            // The leftmost pixel sits in the highest bit. A palette may be shorter than the depth
            // allows, so here and in the next two cases an index past its end uses the last entry.
            case 1: c = palette[std::min<size_t>((row[x / 8] >> (7 - x % 8)) & 1, palette.size() - 1)]; break;
            // Even columns are in the high four bits, odd ones in the low four.
            case 4: c = palette[std::min<size_t>((row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF, palette.size() - 1)]; break;
            case 8: c = palette[std::min<size_t>(row[x], palette.size() - 1)]; break;
            case 24: {
                const BYTE* q = row + x * 3;
                c = 0xFF000000u | (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
                break;
            }
            default: {
                const BYTE* q = row + x * 4;
                c = (uint32_t{q[3]} << 24) | (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
                // Notes whether any pixel has alpha at all; if none does, the fourth byte carries
                // no transparency and is ignored below.
                anyAlpha |= q[3] != 0;
                break;
            }
            }
            argb[static_cast<size_t>(y) * w + x] = c;
        }
    }
    // Real alpha in a 32-bit picture takes precedence over the mask. This is known only after all
    // pixels are read, hence the second pass.
    bool useMask = mask && !(bpp == 32 && anyAlpha);
    for (LONG y = 0; y < h; ++y) {
        const BYTE* mrow = mask ? mask + static_cast<size_t>(h - 1 - y) * maskStride : nullptr;
        for (LONG x = 0; x < w; ++x) {
            uint32_t& c = argb[static_cast<size_t>(y) * w + x];
            if (bpp == 32 && anyAlpha) continue;
            // A set mask bit makes the pixel fully transparent, a clear one fully opaque. `mrow`
            // may be null, but then `useMask` is false and it is not read.
            bool transparent = useMask && ((mrow[x / 8] >> (7 - x % 8)) & 1);
            c = transparent ? 0 : (c | 0xFF000000u);
        }
    }
    return true;
}

}  // namespace

// The outputs are meaningful only when this returns true; a PNG that is too large, for instance,
// has already changed width and height when it is refused.
bool DecodeIconPicture(const void* data, size_t size, int& width, int& height, std::vector<uint32_t>& argb)
{
    const auto* p = static_cast<const BYTE*>(data);
    // Guarantees the 8 bytes that the signature comparison reads.
    if (!p || size < 8) return false;
    static const BYTE png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (std::memcmp(p, png, 8) == 0) return decodePng(p, size, width, height, argb);
    return decodeDib(p, size, width, height, argb);
}

// Bilinear resampling. The source must be at least 1 x 1 and hold width * height pixels. Each
// output pixel blends four neighbouring samples, whatever the ratio.
std::vector<uint32_t> ScaleArgb(const std::vector<uint32_t>& argb, int width, int height, int newWidth, int newHeight)
{
    std::vector<uint32_t> out(static_cast<size_t>(newWidth) * newHeight);
    auto at = [&](int x, int y, int shift) -> double {
        // Samples beyond the border repeat the edge pixel; the clamp needs width and height of at
        // least 1.
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return (argb[static_cast<size_t>(y) * width + x] >> shift) & 0xFF;
    };
    for (int y = 0; y < newHeight; ++y)
        for (int x = 0; x < newWidth; ++x) {
            // Maps pixel centres onto pixel centres. From 32 to 16 wide, x = 0 gives 0.5, an even
            // mix of columns 0 and 1; from 16 to 32 it gives -0.25, which the clamp above turns
            // into column 0.
            double sx = (x + 0.5) * width / newWidth - 0.5, sy = (y + 0.5) * height / newHeight - 0.5;
            int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            double fx = sx - x0, fy = sy - y0;
            // Colours are weighted by alpha, so that transparent pixels do not bleed in.
            double acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                // Bit 0 of k selects the left or right column and bit 1 the upper or lower row;
                // the four weights add up to 1.
                int xi = x0 + (k & 1), yi = y0 + (k >> 1);
                double wgt = ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy);
                double a = at(xi, yi, 24) * wgt;
                acc[3] += a;
                for (int c = 0; c < 3; ++c) acc[c] += at(xi, yi, c * 8) * a;
            }
            uint32_t a = static_cast<uint32_t>(std::lround(acc[3]));
            uint32_t px = a << 24;
            // Dividing by the summed alpha restores the plain colour. An even mix of opaque red
            // and a transparent pixel gives alpha 128 and still red 255. Where all samples are
            // transparent the pixel stays 0 and nothing is divided.
            if (acc[3] > 0)
                for (int c = 0; c < 3; ++c) px |= static_cast<uint32_t>(std::clamp<long>(std::lround(acc[c] / acc[3]), 0, 255)) << (c * 8);
            out[static_cast<size_t>(y) * newWidth + x] = px;
        }
    return out;
}

}  // namespace korvelin::gdi
