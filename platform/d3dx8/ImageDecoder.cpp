/*
 * Turns the bytes of a BMP, PNG or JPEG held in memory into rows of 0xAARRGGBB words, top row
 * first. DecodeImage clears the result and picks a decoder from the leading signature bytes. The
 * BMP path is parsed by hand here, while PNG goes to libpng and JPEG to DecodeJpeg. The decoders
 * share one pixel limit, and a failed decode returns D3DXERR_INVALIDDATA with no image left in the
 * result.
 */
#include "d3dx8/ImageDecoder.h"

#include "d3dx8/JpegDecoder.h"

#include <png.h>

#include <cstring>

namespace d3dx8 {

namespace {

// Larger images are refused rather than allocated. Fuzz builds set a smaller limit: a truncated
// JPEG of a hundred bytes that declares a large frame decodes to grey rows for seconds.
#ifndef D3DX8_MAX_PIXELS
#define D3DX8_MAX_PIXELS (64ull * 1024 * 1024)
#endif
constexpr uint64_t kMaxPixels = D3DX8_MAX_PIXELS;

// The top byte is widened before its shift because p[3] promotes to int, where a value of 0x80 or
// more shifted by 24 would not fit.
uint32_t u32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t u16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Locates one colour channel inside a pixel word. The mask must be a single run of set bits, as
// counting stops at the first gap: 0x07E0 gives shift 5 and bits 6.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(uint32_t m = 0) : mask(m)
    {
        if (!mask)
            return;
        while (!((mask >> shift) & 1))
            ++shift;
        // The bound of 32 comes first because a mask such as 0xFF000000 reaches the top bit, and
        // shifting a 32-bit value by 32 is undefined.
        while (shift + bits < 32 && ((mask >> (shift + bits)) & 1))
            ++bits;
    }
    // Returns the channel scaled to 0..255, or the caller's absent value when the mask is zero.
    uint32_t read(uint32_t value, uint32_t absent) const
    {
        if (!mask || bits == 0)
            return absent;
        uint32_t v = (value & mask) >> shift;
        if (bits >= 8)
            return v >> (bits - 8);
        // Narrow channels repeat their own bits downwards so that full scale stays full scale:
        // five bits 0x1F become 0xF8, then 0xF8 | 0x07 = 0xFF. A plain shift would stop at 0xF8.
        uint32_t wide = v << (8 - bits);
        for (int filled = bits; filled < 8; filled += bits)
            wide |= wide >> bits;
        return wide & 0xFF;
    }
};

// Checks every size and offset before the first write to out, so a rejected file leaves out as
// DecodeImage reset it.
HRESULT decodeBmp(const BYTE* data, size_t size, DecodedImage& out)
{
    // 26 bytes cover the 14-byte file header and the smallest info header of 12. This also keeps
    // size - 14 below from wrapping.
    if (size < 26)
        return D3DXERR_INVALIDDATA;
    const uint32_t pixelOffset = u32(data + 10);
    const uint32_t headerSize = u32(data + 14);
    if (headerSize < 12 || headerSize > size - 14)
        return D3DXERR_INVALIDDATA;
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = 0, coloursUsed = 0;
    if (headerSize == 12) {
        width = u16(data + 18);
        height = static_cast<int16_t>(u16(data + 20));
        bits = u16(data + 24);
    } else {
        if (headerSize < 40)
            return D3DXERR_INVALIDDATA;
        width = static_cast<int32_t>(u32(data + 18));
        height = static_cast<int32_t>(u32(data + 22));
        bits = u16(data + 28);
        compression = u32(data + 30);
        coloursUsed = u32(data + 46);
    }
    // A negative height marks rows stored top first. The 64-bit type lets even the lowest 32-bit
    // value be negated.
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxPixels)
        return D3DXERR_INVALIDDATA;

    // Masks: inside a header of 52 bytes or more, else right after a 40-byte header.
    uint32_t masks[4] = {0, 0, 0, 0};
    size_t paletteOffset = 14 + headerSize;
    if (compression == 3 || compression == 6) {
        const size_t count = compression == 6 ? 4 : 3;
        if (headerSize >= 52) {
            // The bound on headerSize decides how many masks are read: 52 bytes hold three, 56
            // hold the alpha mask too.
            for (size_t i = 0; i < 4 && 40 + i * 4 + 4 <= headerSize; ++i)
                masks[i] = u32(data + 14 + 40 + i * 4);
        } else {
            if (paletteOffset + count * 4 > size)
                return D3DXERR_INVALIDDATA;
            for (size_t i = 0; i < count; ++i)
                masks[i] = u32(data + paletteOffset + i * 4);
            // Masks stored after the header push the colour table back by their own length.
            paletteOffset += count * 4;
        }
        if (headerSize >= 56 && compression == 3)
            masks[3] = u32(data + 14 + 52);
    } else if (compression != 0) {
        return D3DXERR_INVALIDDATA;  // run-length forms are not produced by anything that feeds us
    } else if (bits == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bits == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
        return D3DXERR_INVALIDDATA;
    if ((bits == 16 || bits == 32) && !(masks[0] | masks[1] | masks[2]))
        return D3DXERR_INVALIDDATA;

    std::vector<PALETTEENTRY> palette;
    if (bits <= 8) {
        // A count of zero, or one above what the bit depth can index, means the full table: 16
        // entries at 4 bits.
        const uint32_t entries = coloursUsed == 0 || coloursUsed > (1u << bits) ? (1u << bits) : coloursUsed;
        const size_t entrySize = headerSize == 12 ? 3 : 4;
        // Dividing the remaining bytes avoids a product that could overflow; the first test keeps
        // the subtraction from wrapping.
        if (paletteOffset > size || (size - paletteOffset) / entrySize < entries)
            return D3DXERR_INVALIDDATA;
        // Always 256 entries, so an index past the stored colours still lands inside the vector
        // and reads opaque black.
        palette.resize(256, PALETTEENTRY{0, 0, 0, 0xFF});
        for (uint32_t i = 0; i < entries; ++i) {
            const BYTE* e = data + paletteOffset + i * entrySize;
            palette[i] = PALETTEENTRY{e[2], e[1], e[0], 0xFF};
        }
    }

    // Rows are padded to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, 12 bytes. Width is positive here, so the division below never has a zero stride.
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    if (pixelOffset > size || (size - pixelOffset) / stride < static_cast<uint64_t>(height))
        return D3DXERR_INVALIDDATA;

    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    // 32-bit pixels in the ARGB byte order are taken as they are (opaque without an alpha mask).
    const bool argbWords = bits == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF &&
                           (masks[3] == 0xFF000000u || masks[3] == 0);
    const uint32_t opaque = masks[3] ? 0 : 0xFF000000u;
    out.image.width = static_cast<UINT>(width);
    out.image.height = static_cast<UINT>(height);
    out.image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int64_t row = 0; row < height; ++row) {
        // Bottom-up files store the last row first, so output row 0 reads stored line height - 1.
        const BYTE* line = data + pixelOffset + stride * static_cast<uint64_t>(topDown ? row : height - 1 - row);
        uint32_t* target = &out.image.pixels[static_cast<size_t>(row) * static_cast<size_t>(width)];
        if (argbWords) {
            for (int64_t x = 0; x < width; ++x)
                target[x] = u32(line + x * 4) | opaque;
            continue;
        }
        for (int64_t x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            switch (bits) {
            case 1:
            case 4:
            case 8: {
                const uint64_t bit = static_cast<uint64_t>(x) * bits;
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 1 gives
                // bit 4 and shift 8 - 4 - 4 = 0, the low nibble.
                const uint32_t index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                const PALETTEENTRY& e = palette[index];
                pixel = 0xFF000000u | (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) | e.peBlue;
                break;
            }
            case 24:
                pixel = 0xFF000000u | (static_cast<uint32_t>(line[x * 3 + 2]) << 16) |
                        (static_cast<uint32_t>(line[x * 3 + 1]) << 8) | line[x * 3];
                break;
            default: {
                const uint32_t v = bits == 16 ? u16(line + x * 2) : u32(line + x * 4);
                // Without an alpha mask the pixel becomes opaque, while a missing colour channel
                // reads as 0.
                pixel = (alpha.read(v, 0xFF) << 24) | (red.read(v, 0) << 16) | (green.read(v, 0) << 8) | blue.read(v, 0);
                break;
            }
            }
            target[x] = pixel;
        }
    }
    out.fileFormat = D3DXIFF_BMP;
    out.palette = std::move(palette);
    switch (bits) {
    case 32: out.sourceFormat = masks[3] ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8; break;
    case 24: out.sourceFormat = D3DFMT_R8G8B8; break;
    case 16:
        out.sourceFormat = masks[1] == 0x07E0 ? D3DFMT_R5G6B5 : (masks[3] ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5);
        break;
    default: out.sourceFormat = D3DFMT_P8; break;
    }
    return S_OK;
}

HRESULT decodePng(const BYTE* data, size_t size, DecodedImage& out)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return D3DXERR_INVALIDDATA;
    // Must be read before image.format is overwritten with the requested output layout, since it
    // describes the file and later chooses sourceFormat.
    const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    if (image.width == 0 || image.height == 0 || static_cast<uint64_t>(image.width) * image.height > kMaxPixels) {
        // Beginning the read allocates libpng state, which has to be released when leaving before
        // png_image_finish_read.
        png_image_free(&image);
        return D3DXERR_INVALIDDATA;
    }
    image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
    out.image.width = image.width;
    out.image.height = image.height;
    out.image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, out.image.pixels.data(), static_cast<png_int_32>(image.width * 4),
                               nullptr)) {
        png_image_free(&image);
        // Drops the size and any rows already written, so the caller never sees a partly decoded
        // picture.
        out.image = ArgbImage{};
        return D3DXERR_INVALIDDATA;
    }
    out.fileFormat = D3DXIFF_PNG;
    out.sourceFormat = hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    return S_OK;
}

// Passes the pixel limit on to DecodeJpeg, which fills the pixel vector directly; the size is
// copied over only on success.
HRESULT decodeJpeg(const BYTE* data, size_t size, DecodedImage& out)
{
    unsigned width = 0, height = 0;
    if (!DecodeJpeg(data, size, kMaxPixels, width, height, out.image.pixels)) {
        out.image = ArgbImage{};
        return D3DXERR_INVALIDDATA;
    }
    out.image.width = width;
    out.image.height = height;
    out.fileFormat = D3DXIFF_JPG;
    out.sourceFormat = D3DFMT_X8R8G8B8;
    return S_OK;
}

}  // namespace

uint64_t MaxImagePixels() { return kMaxPixels; }

// Resetting out first matters when it is reused: the PNG and JPEG decoders never touch the
// palette, so an old one would otherwise survive.
HRESULT DecodeImage(const BYTE* data, size_t size, DecodedImage& out)
{
    out = DecodedImage{};
    if (!data || size < 4)
        return D3DXERR_INVALIDDATA;
    if (data[0] == 'B' && data[1] == 'M')
        return decodeBmp(data, size, out);
    static const BYTE kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The length is tested again because the check above guarantees only 4 bytes and memcmp reads
    // 8.
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0)
        return decodePng(data, size, out);
    if (data[0] == 0xFF && data[1] == 0xD8)
        return decodeJpeg(data, size, out);
    return D3DXERR_INVALIDDATA;
}

}  // namespace d3dx8
