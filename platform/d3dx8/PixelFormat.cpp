/*
 * Converts runs of pixels between Direct3D memory formats and 0xAARRGGBB words. The two 32-bit
 * formats take a direct path, the other packed RGB formats share one loop driven by the channel
 * widths from packedLayout, and the alpha, luminance and palette formats are handled one by one in
 * a switch. Channels are widened on decoding and rounded on encoding, so that a packed channel
 * value survives the round trip. The converters report no error, so callers ask PixelFormatSize
 * first whether a format is handled.
 */
#include "d3dx8/PixelFormat.h"

#include <bit>
#include <cstring>

namespace d3dx8 {

namespace {

// Widens an n-bit channel to 8 bits by repeating its high bits.
uint32_t widen(uint32_t value, int bits)
{
    // A channel of no width counts as fully set. The early return also keeps the loop below from
    // running forever, as its step would be 0.
    if (bits == 0)
        return 0xFF;
    // The value moves to the top of the byte and is copied downwards until 8 bits are filled, so 0
    // stays 0 and the largest value becomes 255. With 3 bits, 5 (101) gives 10100000, then
    // 10110100, then 10110110, which is 182.
    uint32_t v = value << (8 - bits);
    for (int filled = bits; filled < 8; filled += bits)
        v |= v >> bits;
    return v & 0xFF;
}

// Adding 127 rounds to the nearest step. For 5 bits, 128 gives (128 * 31 + 127) / 255 = 16; 16
// widens to 132, which narrows to 16 again.
uint32_t narrow(uint32_t channel, int bits) { return (channel * ((1u << bits) - 1) + 127) / 255; }

// Holds widths, not bit masks: a channel's shift is the sum of the widths below it, so R5G6B5 has
// blue at 0, green at 5 and red at 11.
struct Masks {
    int aBits, rBits, gBits, bBits;  // channel widths, packed from the top: A, R, G, B
    // Counts unused bits too, because the pixel stride comes from it: X1R5G5B5 has 15 colour bits
    // but takes 16.
    int totalBits;
};

bool packedLayout(D3DFORMAT format, Masks& m)
{
    switch (format) {
    case D3DFMT_A8R8G8B8: m = {8, 8, 8, 8, 32}; return true;
    case D3DFMT_X8R8G8B8: m = {0, 8, 8, 8, 32}; return true;
    case D3DFMT_R8G8B8: m = {0, 8, 8, 8, 24}; return true;
    case D3DFMT_R5G6B5: m = {0, 5, 6, 5, 16}; return true;
    case D3DFMT_X1R5G5B5: m = {0, 5, 5, 5, 16}; return true;
    case D3DFMT_A1R5G5B5: m = {1, 5, 5, 5, 16}; return true;
    case D3DFMT_A4R4G4B4: m = {4, 4, 4, 4, 16}; return true;
    case D3DFMT_X4R4G4B4: m = {0, 4, 4, 4, 16}; return true;
    case D3DFMT_R3G3B2: m = {0, 3, 3, 2, 8}; return true;
    case D3DFMT_A8R3G3B2: m = {8, 3, 3, 2, 16}; return true;
    default: return false;
    }
}

uint32_t readLittle(const BYTE* p, UINT bytes)
{
    uint32_t v = 0;
    for (UINT i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

void writeLittle(BYTE* p, UINT bytes, uint32_t v)
{
    for (UINT i = 0; i < bytes; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

uint32_t luminance(uint32_t argb)
{
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    // The weights add up to 10000 and 5000 rounds, so a grey pixel keeps its exact value.
    return (r * 2126 + g * 7152 + b * 722 + 5000) / 10000;
}

uint32_t paletteColour(const PALETTEENTRY* palette, BYTE index)
{
    // The multiplication copies the index into red, green and blue: 0x80 reads as 0xFF808080.
    if (!palette)
        return 0xFF000000u | (index * 0x010101u);
    const PALETTEENTRY& e = palette[index];
    return (static_cast<uint32_t>(e.peFlags) << 24) | (static_cast<uint32_t>(e.peRed) << 16) |
           (static_cast<uint32_t>(e.peGreen) << 8) | e.peBlue;
}

// Takes the smallest squared distance over four channels, with peFlags as alpha. The strict
// comparison leaves the lowest index on a tie, and -1 means that nothing has been measured yet.
BYTE nearestEntry(const PALETTEENTRY* palette, uint32_t argb)
{
    if (!palette)
        return 0;
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        const long dr = static_cast<long>((argb >> 16) & 0xFF) - palette[i].peRed;
        const long dg = static_cast<long>((argb >> 8) & 0xFF) - palette[i].peGreen;
        const long db = static_cast<long>(argb & 0xFF) - palette[i].peBlue;
        const long da = static_cast<long>(argb >> 24) - palette[i].peFlags;
        const long distance = dr * dr + dg * dg + db * db + da * da;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<BYTE>(best);
}

}  // namespace

UINT PixelFormatSize(D3DFORMAT format)
{
    Masks m;
    if (packedLayout(format, m))
        return static_cast<UINT>(m.totalBits / 8);
    switch (format) {
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_P8:
    case D3DFMT_A4L4:
        return 1;
    case D3DFMT_A8L8:
    case D3DFMT_A8P8:
        return 2;
    default:
        return 0;
    }
}

bool PixelFormatHasAlpha(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_A8L8:
    case D3DFMT_A4L4:
    case D3DFMT_A8P8:
    case D3DFMT_P8:  // the palette's flags carry alpha
        return true;
    default:
        return false;
    }
}

// Pixels are read back to back, so a caller with padded rows must call once per row; `argb` needs
// room for `count` words.
void DecodePixels(D3DFORMAT format, const BYTE* source, UINT count, const PALETTEENTRY* palette, uint32_t* argb)
{
    // The 32-bit formats are little-endian ARGB words already.
    if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(argb, source, size_t(count) * 4);
        else
            for (UINT i = 0; i < count; ++i)
                argb[i] = readLittle(source + i * 4, 4);
        // The unused byte may hold anything in memory, so alpha is forced to opaque.
        if (format == D3DFMT_X8R8G8B8)
            for (UINT i = 0; i < count; ++i)
                argb[i] |= 0xFF000000u;
        return;
    }
    Masks m;
    if (packedLayout(format, m)) {
        const UINT bytes = static_cast<UINT>(m.totalBits / 8);
        for (UINT i = 0; i < count; ++i) {
            const uint32_t v = readLittle(source + i * bytes, bytes);
            const int bShift = 0, gShift = m.bBits, rShift = m.bBits + m.gBits, aShift = rShift + m.rBits;
            // For the R5G6B5 value 0xF800, red is (v >> 11) & 31 = 31, which widens to 255; green
            // and blue are 0, and the result is 0xFFFF0000.
            const uint32_t a = m.aBits ? widen((v >> aShift) & ((1u << m.aBits) - 1), m.aBits) : 0xFF;
            const uint32_t r = widen((v >> rShift) & ((1u << m.rBits) - 1), m.rBits);
            const uint32_t g = widen((v >> gShift) & ((1u << m.gBits) - 1), m.gBits);
            const uint32_t b = widen((v >> bShift) & ((1u << m.bBits) - 1), m.bBits);
            argb[i] = (a << 24) | (r << 16) | (g << 8) | b;
        }
        return;
    }
    for (UINT i = 0; i < count; ++i) {
        switch (format) {
        case D3DFMT_A8: argb[i] = static_cast<uint32_t>(source[i]) << 24; break;
        case D3DFMT_L8: argb[i] = 0xFF000000u | (source[i] * 0x010101u); break;
        case D3DFMT_A4L4:
            // Alpha is the high nibble: 0x8F gives alpha 0x88 and grey 0xFF, so 0x88FFFFFF.
            argb[i] = (widen(source[i] >> 4, 4) << 24) | (widen(source[i] & 15, 4) * 0x010101u);
            break;
        case D3DFMT_A8L8:
            argb[i] = (static_cast<uint32_t>(source[i * 2 + 1]) << 24) | (source[i * 2] * 0x010101u);
            break;
        case D3DFMT_P8: argb[i] = paletteColour(palette, source[i]); break;
        case D3DFMT_A8P8:
            // The second byte carries the alpha here, so the one from the palette's flags is
            // masked off.
            argb[i] = (paletteColour(palette, source[i * 2]) & 0xFFFFFFu) |
                      (static_cast<uint32_t>(source[i * 2 + 1]) << 24);
            break;
        default: argb[i] = 0; break;
        }
    }
}

void EncodePixels(D3DFORMAT format, const uint32_t* argb, UINT count, const PALETTEENTRY* palette, BYTE* target)
{
    if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
        // X8 formats keep their unused byte opaque.
        const uint32_t opaque = format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
        if constexpr (std::endian::native == std::endian::little) {
            if (!opaque) {
                std::memcpy(target, argb, size_t(count) * 4);
                return;
            }
            for (UINT i = 0; i < count; ++i) {
                const uint32_t word = argb[i] | opaque;
                // `target` is a byte pointer that need not be aligned for words, hence memcpy
                // instead of a uint32_t store.
                std::memcpy(target + size_t(i) * 4, &word, 4);
            }
            return;
        }
        for (UINT i = 0; i < count; ++i)
            writeLittle(target + i * 4, 4, argb[i] | opaque);
        return;
    }
    Masks m;
    if (packedLayout(format, m)) {
        const UINT bytes = static_cast<UINT>(m.totalBits / 8);
        for (UINT i = 0; i < count; ++i) {
            const uint32_t c = argb[i];
            const int gShift = m.bBits, rShift = m.bBits + m.gBits, aShift = rShift + m.rBits;
            // Encoding 0xFFFF8000 as R5G6B5 gives blue 0, green 32 << 5 and red 31 << 11, together
            // 0xFC00. The spare bits of the 16-bit X formats stay 0.
            uint32_t v = narrow(c & 0xFF, m.bBits) | (narrow((c >> 8) & 0xFF, m.gBits) << gShift) |
                         (narrow((c >> 16) & 0xFF, m.rBits) << rShift);
            if (m.aBits)
                v |= narrow(c >> 24, m.aBits) << aShift;
            else if (m.totalBits == 32)
                v |= 0xFF000000u;  // X8 formats keep their unused byte opaque
            writeLittle(target + i * bytes, bytes, v);
        }
        return;
    }
    for (UINT i = 0; i < count; ++i) {
        const uint32_t c = argb[i];
        switch (format) {
        case D3DFMT_A8: target[i] = static_cast<BYTE>(c >> 24); break;
        case D3DFMT_L8: target[i] = static_cast<BYTE>(luminance(c)); break;
        case D3DFMT_A4L4: target[i] = static_cast<BYTE>((narrow(c >> 24, 4) << 4) | narrow(luminance(c), 4)); break;
        case D3DFMT_A8L8:
            target[i * 2] = static_cast<BYTE>(luminance(c));
            target[i * 2 + 1] = static_cast<BYTE>(c >> 24);
            break;
        case D3DFMT_P8: target[i] = nearestEntry(palette, c); break;
        case D3DFMT_A8P8:
            // The pixel's alpha is stored in its own byte, so the search sees an opaque colour and
            // the choice of index does not depend on that alpha.
            target[i * 2] = nearestEntry(palette, c | 0xFF000000u);
            target[i * 2 + 1] = static_cast<BYTE>(c >> 24);
            break;
        default: break;
        }
    }
}

}  // namespace d3dx8
