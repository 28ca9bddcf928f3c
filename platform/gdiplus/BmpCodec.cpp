/*
 * Reads uncompressed BMP data into a PixelStore and writes a PixelStore out as BMP bytes. For
 * decoding, readHeader brings the header variants into one Header; DecodeBmp then loads the
 * palette, checks that the pixel data fits, picks a store format and fills the rows. Rows whose
 * layout matches the store are copied as they are, the others go through a line of ARGB values.
 * EncodeBmp chooses header size, depth and masks from the store's format and writes the rows
 * bottom-up.
 */
#include "gdiplus/BmpCodec.h"

#include <bit>
#include <cstring>

namespace korvelin::gdiplus {

using namespace Gdiplus;

namespace {

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr DWORD BI_ALPHABITFIELDS = 6;
constexpr DWORD LCS_sRGB = 0x73524742;
// 96 dots per inch divided by 0.0254 metres per inch is 3779.5, rounded up.
constexpr LONG kPixelsPerMetre96Dpi = 3780;

// Assembles little-endian bytes one at a time, so the pointer needs no alignment. The top byte is
// made unsigned before the shift to keep it out of an int's sign bit.
DWORD u32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }
WORD u16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// The header variants in one form. Sizes are held in 64 bits so that a height of -2147483648 can
// be negated, and paletteOffset counts from the start of the file.
struct Header {
    DWORD infoSize = 0;
    long long width = 0;
    long long height = 0;  // positive; see topDown
    bool topDown = false;
    int bitCount = 0;
    DWORD compression = BI_RGB;
    DWORD colorsUsed = 0;
    DWORD masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    bool hasMasks = false;
    size_t paletteOffset = 0;
    int paletteEntrySize = 4;
};

// One channel of a bit-field pixel, widened to eight bits.
struct Channel {
    DWORD mask = 0;
    int shift = 0;
    DWORD max = 0;
    explicit Channel(DWORD m) : mask(m)
    {
        // A zero mask keeps shift and max at 0: countr_zero would return 32 for it, and shifting a
        // DWORD that far is undefined.
        if (m) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    unsigned get(DWORD px, unsigned absent) const
    {
        // Also keeps the division below from running with max = 0.
        if (!mask)
            return absent;
        DWORD v = (px & mask) >> shift;
        // Scales to 0..255 with rounding. In a five-bit channel max is 31, so 16 becomes (16 * 255
        // + 15) / 31 = 132 and 31 becomes 255. The product needs 64 bits because a mask may be up
        // to 32 bits wide.
        return static_cast<unsigned>((static_cast<unsigned long long>(v) * 255 + max / 2) / max);
    }
};

Status readHeader(const BYTE* data, size_t size, Header& h)
{
    // The 14-byte file header plus the smallest info header, 12 bytes; the size field and the
    // whole short form can be read after this check.
    if (size < 14 + 12)
        return GenericError;
    h.infoSize = u32(data + 14);
    const BYTE* info = data + 14;
    // The short form has unsigned 16-bit sizes, so it cannot be top-down, and three-byte palette
    // entries. It has no compression or colour count field, so the defaults of Header stand.
    if (h.infoSize == 12) {
        h.width = u16(info + 4);
        h.height = u16(info + 6);
        h.bitCount = u16(info + 10);
        h.paletteEntrySize = 3;
        h.paletteOffset = 14 + 12;
        return Ok;
    }
    if (h.infoSize != 40 && h.infoSize != 52 && h.infoSize != 56 && h.infoSize != 108 && h.infoSize != 124)
        return h.infoSize == 64 ? UnknownImageFormat : GenericError;
    if (size < 14 + static_cast<size_t>(h.infoSize))
        return GenericError;
    h.width = static_cast<int32_t>(u32(info + 4));
    long long height = static_cast<int32_t>(u32(info + 8));
    // The sign of the height gives only the row order; from here on the height itself is positive.
    h.topDown = height < 0;
    h.height = height < 0 ? -height : height;
    h.bitCount = u16(info + 14);
    h.compression = u32(info + 16);
    h.colorsUsed = u32(info + 32);
    size_t end = 14 + h.infoSize;
    if (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS) {
        h.hasMasks = true;
        int count = h.compression == BI_ALPHABITFIELDS ? 4 : 3;
        const BYTE* masks = info + 40;
        // In both layouts the masks start 40 bytes into the info header. Only after a 40-byte
        // header are they extra data, which has to be checked for and moves the palette back:
        // three masks put it at 14 + 40 + 12 = 66.
        if (h.infoSize == 40) {
            // The masks follow a plain info header.
            if (size < end + 4 * static_cast<size_t>(count))
                return GenericError;
            end += 4 * static_cast<size_t>(count);
        } else {
            // The 52-byte header has room for three masks only. From 56 bytes on the alpha mask is
            // read as well, whichever of the two compression values is given.
            count = h.infoSize >= 56 ? 4 : 3;  // inside the header
        }
        for (int i = 0; i < count; ++i)
            h.masks[i] = u32(masks + 4 * i);
    }
    h.paletteOffset = end;
    return Ok;
}

bool standardMasks(const Header& h, DWORD r, DWORD g, DWORD b, DWORD a)
{
    return h.masks[0] == r && h.masks[1] == g && h.masks[2] == b && h.masks[3] == a;
}

}  // namespace

// Sets out.pixels only after the whole image has been decoded, so on failure the caller's content
// keeps what it had.
Status DecodeBmp(const BYTE* data, size_t size, ImageContent& out)
{
    if (size < 2 || data[0] != 'B' || data[1] != 'M')
        return UnknownImageFormat;
    Header h;
    Status s = readHeader(data, size, h);
    if (s != Ok)
        return s;
    if (h.compression == BI_RLE8 || h.compression == BI_RLE4)
        return UnknownImageFormat;  // run-length forms are not read
    if (h.compression != BI_RGB && !h.hasMasks)
        return GenericError;
    const int bpp = h.bitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return GenericError;
    if (h.hasMasks && bpp != 16 && bpp != 32)
        return GenericError;
    // Has to come before the sizes are narrowed to int below.
    if ((s = CheckPictureSize(h.width, h.height)) != Ok)
        return s;
    const int width = static_cast<int>(h.width), height = static_cast<int>(h.height);

    // Palette.
    ARGB palette[256];
    int paletteCount = 0;
    if (bpp <= 8) {
        int maxCount = 1 << bpp;
        // A count of zero or one too large for the depth means a full palette: at 4 bits, both 0
        // and 300 give 16 entries.
        paletteCount = (h.colorsUsed == 0 || h.colorsUsed > static_cast<DWORD>(maxCount)) ? maxCount
                                                                                           : static_cast<int>(h.colorsUsed);
        size_t paletteBytes = static_cast<size_t>(paletteCount) * h.paletteEntrySize;
        if (h.paletteOffset > size || size - h.paletteOffset < paletteBytes)
            return GenericError;
        for (int i = 0; i < paletteCount; ++i) {
            const BYTE* e = data + h.paletteOffset + static_cast<size_t>(i) * h.paletteEntrySize;
            // The fourth byte of an entry is not used as alpha; palette colours are always opaque.
            palette[i] = 0xFF000000u | (e[2] << 16) | (e[1] << 8) | e[0];
        }
    }

    // Pixel data: where the file header says; a missing offset means right after the palette.
    size_t offset = u32(data + 10);
    size_t headerEnd = h.paletteOffset + static_cast<size_t>(paletteCount) * h.paletteEntrySize;
    if (offset == 0)
        offset = headerEnd;
    // Rows are padded to whole 32-bit units. Three pixels of 24 bits are 72 bits, so the stride is
    // 12 bytes while lastRow is 9, and an image two rows high needs at least 21 bytes.
    const size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    const size_t lastRow = (static_cast<size_t>(width) * bpp + 7) / 8;  // the last row may lack padding
    if (offset > size || size - offset < stride * (height - 1) + lastRow)
        return GenericError;
    const BYTE* pixels = data + offset;
    // Turns an output row, counted from the top, into its place in the file; bottom-up files hold
    // the top row last.
    auto srcRow = [&](int y) { return pixels + stride * static_cast<size_t>(h.topDown ? y : height - 1 - y); };

    // Output format.
    PixelFormat format = PixelFormat24bppRGB;
    bool generic = false;
    if (bpp == 16) {
        // Masks that match a store format exactly allow plain row copies. Any others set generic,
        // and each pixel is then taken apart by its masks.
        if (!h.hasMasks || standardMasks(h, 0x7C00, 0x03E0, 0x001F, 0))
            format = PixelFormat16bppRGB555;
        else if (standardMasks(h, 0xF800, 0x07E0, 0x001F, 0))
            format = PixelFormat16bppRGB565;
        else if (standardMasks(h, 0x7C00, 0x03E0, 0x001F, 0x8000))
            format = PixelFormat16bppARGB1555;
        else
            generic = true;
    } else if (bpp == 32) {
        if (!h.hasMasks || standardMasks(h, 0xFF0000, 0xFF00, 0xFF, 0))
            format = PixelFormat32bppRGB;
        else if (standardMasks(h, 0xFF0000, 0xFF00, 0xFF, 0xFF000000))
            format = PixelFormat32bppARGB;
        else
            generic = true;
    }
    if (generic) {
        // The depth test comes first because shifting a 32-bit value by 32 is undefined; at 32
        // bits no mask can be too wide anyway.
        if (bpp < 32 && ((h.masks[0] | h.masks[1] | h.masks[2] | h.masks[3]) >> bpp) != 0)
            return GenericError;  // a mask wider than the pixel
        format = h.masks[3] ? PixelFormat32bppARGB : PixelFormat24bppRGB;
    }

    auto store = PixelStore::create(width, height, format, false);
    if (!store)
        return OutOfMemory;
    std::vector<ARGB> line(static_cast<size_t>(width));
    Channel r(h.masks[0]), g(h.masks[1]), b(h.masks[2]), a(h.masks[3]);
    for (int y = 0; y < height; ++y) {
        const BYTE* src = srcRow(y);
        BYTE* dst = store->row(y);
        if (bpp <= 8) {
            int perByte = 8 / bpp;
            unsigned mask = (1u << bpp) - 1;
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel sits in the highest bits. At 4 bits perByte is 2, so x = 0
                // shifts by 4 and x = 1 by 0.
                unsigned index = (src[x / perByte] >> ((perByte - 1 - x % perByte) * bpp)) & mask;
                // Indices past a shortened palette become opaque black, so the unset entries of
                // the array are not read.
                line[x] = static_cast<int>(index) < paletteCount ? palette[index] : 0xFF000000u;
            }
            WriteArgbRow(format, line.data(), dst, width);
        } else if (generic) {
            for (int x = 0; x < width; ++x) {
                DWORD px = bpp == 16 ? u16(src + 2 * x) : u32(src + 4 * x);
                // Without an alpha mask the pixel is opaque; a missing colour mask gives 0 for
                // that channel.
                line[x] = (a.get(px, 255) << 24) | (r.get(px, 0) << 16) | (g.get(px, 0) << 8) | b.get(px, 0);
            }
            WriteArgbRow(format, line.data(), dst, width);
        } else {
            // Copies the pixel bytes without the padding, which the last row in the file may lack.
            std::memcpy(dst, src, static_cast<size_t>(width) * (bpp / 8));
        }
    }
    store->bufferChanged();
    out.pixels = std::move(store);
    return Ok;
}

namespace {

void put16(std::vector<BYTE>& out, unsigned v)
{
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}

void put32(std::vector<BYTE>& out, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

}  // namespace

// Formats with alpha are all written as 32-bit ARGB under a 108-byte header, which has room for an
// alpha mask; the others keep their own layout under a 40-byte one.
Status EncodeBmp(PixelStore& pixels, const EncoderParameters*, std::vector<BYTE>& out)
{
    const PixelFormat src = pixels.format();
    PixelFormat format;  // the format rows are written in
    DWORD infoSize = 40, compression = BI_RGB;
    int bpp;
    switch (src) {
    case PixelFormat24bppRGB: format = src; bpp = 24; break;
    case PixelFormat32bppRGB: format = src; bpp = 32; break;
    case PixelFormat16bppRGB555: format = src; bpp = 16; break;
    case PixelFormat16bppRGB565: format = src; bpp = 16; compression = BI_BITFIELDS; break;
    default:  // formats with alpha
        format = PixelFormat32bppARGB;
        bpp = 32;
        infoSize = 108;
        compression = BI_BITFIELDS;
        break;
    }
    const int width = pixels.width(), height = pixels.height();
    const size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    // Three masks of four bytes follow the 40-byte header for 565 pixels, so they start at offset
    // 14 + 40 + 12 = 66. The larger header holds its masks itself.
    const size_t maskBytes = (infoSize == 40 && compression == BI_BITFIELDS) ? 12 : 0;
    const size_t offset = 14 + infoSize + maskBytes;
    const size_t imageBytes = stride * height;
    // The file size is stored in a 32-bit field. The test comes before out is cleared, so a
    // refused image leaves the caller's bytes alone.
    if (offset + imageBytes > 0xFFFFFFFFu)
        return ValueOverflow;

    out.clear();
    out.reserve(offset + imageBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, static_cast<DWORD>(offset + imageBytes));
    put32(out, 0);
    put32(out, static_cast<DWORD>(offset));
    put32(out, infoSize);
    put32(out, static_cast<DWORD>(width));
    put32(out, static_cast<DWORD>(height));  // bottom-up
    put16(out, 1);
    put16(out, static_cast<unsigned>(bpp));
    put32(out, compression);
    put32(out, static_cast<DWORD>(imageBytes));
    put32(out, kPixelsPerMetre96Dpi);
    put32(out, kPixelsPerMetre96Dpi);
    put32(out, 0);
    put32(out, 0);
    // These bytes bring the 40 written so far to 108: 16 of masks, 4 of colour space and 48 of
    // zeros. They have to add up, as the pixel offset is already in the file header.
    if (infoSize == 108) {
        put32(out, 0x00FF0000);
        put32(out, 0x0000FF00);
        put32(out, 0x000000FF);
        put32(out, 0xFF000000);
        put32(out, LCS_sRGB);
        out.insert(out.end(), 36 + 12, 0);  // endpoints and gamma, unused with sRGB
    } else if (maskBytes) {
        put32(out, 0xF800);
        put32(out, 0x07E0);
        put32(out, 0x001F);
    }
    size_t base = out.size();
    // Filling with zeros here also sets the row padding, which ConvertRow does not write.
    out.resize(base + imageBytes, 0);
    // The positive height above promises bottom-up rows, so the store's last row is written first.
    for (int y = 0; y < height; ++y)
        ConvertRow(src, pixels.row(height - 1 - y), format, out.data() + base + stride * y, width);
    return Ok;
}

}  // namespace korvelin::gdiplus
