/*
 * Draws the sample projects' textures in code and hands them to the engine from memory. Each
 * picture is a function from a pixel position to a colour, built from hashed integers and smoothed
 * noise without stored state, so that every run draws the same pixels. DrawPictures has Encode
 * call these functions pixel by pixel and keeps the PNG bytes under the picture's name.
 * PictureLoader takes such a map, registers Load and Free with the engine and lends them its own
 * map as context, so it has to live as long as textures are requested through it.
 */
#include "tools/samples/Pictures.h"

#include "com/Stream.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/AllLoaders_.h"
#include "gdiplus/Gdiplus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace samples {

namespace {

// Channels are fractions of 1 with the alpha not multiplied in; Encode clamps them to 0..1 before
// it makes bytes of them.
struct Rgba {
    float r, g, b, a;
};

// Value noise in 0..1, repeating every `period` cells, so that the pictures tile without seams.
float Hash(int x, int y, int seed)
{
    // Unsigned arithmetic wraps on overflow, which the mixing relies on; signed products of this
    // size would be undefined. The low 16 bits over 65535 give 0..1 with both ends included.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float Noise(float x, float y, int period, int seed)
{
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    // The second remainder brings negative cells into range: with period 8, cell -1 gives -1, then
    // 7. Cell 8 becomes 0, so the right edge blends towards the values of the left one.
    auto at = [&](int cx, int cy) {
        return Hash(((cx % period) + period) % period, ((cy % period) + period) % period, seed);
    };
    // Smoothstep weights have no slope at 0 and 1, so that the cell borders don't show as creases.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Two octaves of noise over a picture of `size` pixels, `cells` noise cells across.
float Grain(int x, int y, int size, int cells, int seed)
{
    // At the far edge u would be 1, which is cell `cells` and wraps to 0, so the grain tiles when
    // x and y run over `size` pixels. The weights 0.65 and 0.35 add up to 1 and keep the sum in
    // 0..1.
    const float u = float(x) / float(size), v = float(y) / float(size);
    return 0.65f * Noise(u * float(cells), v * float(cells), cells, seed) +
           0.35f * Noise(u * float(cells * 4), v * float(cells * 4), cells * 4, seed + 1);
}

Rgba Mix(const Rgba& a, const Rgba& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Brightens or darkens the colour only: channels are capped at 1, and alpha passes through
// unchanged.
Rgba Scale(const Rgba& c, float f)
{
    return {std::min(1.0f, c.r * f), std::min(1.0f, c.g * f), std::min(1.0f, c.b * f), c.a};
}

std::vector<uint8_t> Encode(int width, int height, const std::function<Rgba(int, int)>& pixel)
{
    Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data;
    if (bitmap.LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        throw std::runtime_error("cannot draw a picture");
    for (int y = 0; y < height; ++y) {
        // Stride is signed and may exceed the row's four bytes a pixel, so each row is found from
        // Scan0 by bytes.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.Scan0) + ptrdiff_t(y) * data.Stride);
        for (int x = 0; x < width; ++x) {
            const Rgba c = pixel(x, y);
            auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
            row[x] = (byte(c.a) << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
        }
    }
    // The drawn pixels have to be given back to the bitmap before Save can encode them.
    bitmap.UnlockBits(&data);

    IStream* stream = nullptr;
    // TRUE lets the stream own its memory, so that Release frees both; the bytes are copied out
    // before that.
    if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK)
        throw std::runtime_error("no memory stream");
    if (bitmap.Save(stream, &Gdiplus::CLSID_PngCodec) != Gdiplus::Ok) {
        stream->Release();
        throw std::runtime_error("cannot encode a picture");
    }
    STATSTG stat;
    stream->Stat(&stat, STATFLAG_NONAME);
    std::vector<uint8_t> bytes(size_t(stat.cbSize.QuadPart));
    LARGE_INTEGER start = {};
    // Save leaves the position behind the last byte written; without going back to the start, Read
    // would find nothing.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(bytes.data(), ULONG(bytes.size()), &read);
    stream->Release();
    bytes.resize(read);
    return bytes;
}

// Running bond: 4 courses of bricks over the picture, each brick half the picture wide.
Rgba Brick(int x, int y)
{
    constexpr int size = 256, course = size / 4, brick = size / 2, joint = 6;
    const int row = y / course;
    // Odd courses shift by half a brick, 64 pixels, and wrap at the picture's width. At x = 200, y
    // = 70 the row is 1 and shifted is 264 % 256 = 8, past the 6 pixel joint, so this is brick 0.
    // The brick cut by the right edge goes on at the left with the same index, and so the same
    // tone.
    const int shifted = (x + (row % 2) * brick / 2) % size;
    const bool mortar = (y % course) < joint || (shifted % brick) < joint;
    const float grain = Grain(x, y, size, 8, 11);
    if (mortar)
        return Scale({0.78f, 0.76f, 0.72f, 1}, 0.85f + 0.2f * grain);
    const float tone = Hash(shifted / brick, row, 5);  // each brick a little different
    const Rgba base = Mix({0.62f, 0.24f, 0.16f, 1}, {0.74f, 0.36f, 0.22f, 1}, tone);
    return Scale(base, 0.8f + 0.35f * grain);
}

Rgba Plaster(int x, int y)
{
    return Scale({0.93f, 0.90f, 0.83f, 1}, 0.86f + 0.16f * Grain(x, y, 256, 16, 21));
}

Rgba RoofTile(int x, int y)
{
    constexpr int size = 256, rows = 8, columns = 8;
    const int rowHeight = size / rows, width = size / columns;
    const float inRow = float(y % rowHeight) / float(rowHeight);
    // Odd rows shift by half a tile, 16 pixels.
    const int column = (x + ((y / rowHeight) % 2) * width / 2) % size;
    const float across = float(column % width) / float(width);
    // Each tile is rounded across and shadowed at the lower edge of the course above.
    const float curve = 0.75f + 0.25f * std::sin(across * 3.14159f);
    // With rows of 32 pixels the shadow covers the top five, as 4 / 32 = 0.125 lies below 0.15 and
    // 5 / 32 = 0.156 does not.
    const float overlap = inRow < 0.15f ? 0.55f : 1.0f;
    return Scale({0.55f, 0.18f, 0.12f, 1}, curve * overlap * (0.85f + 0.25f * Grain(x, y, size, 8, 31)));
}

Rgba Grass(int x, int y)
{
    const float grain = Grain(x, y, 256, 8, 41);
    const float blades = Hash(x, y, 43);
    return Scale(Mix({0.22f, 0.45f, 0.12f, 1}, {0.38f, 0.60f, 0.20f, 1}, grain), 0.8f + 0.3f * blades);
}

Rgba Paving(int x, int y)
{
    constexpr int size = 256, stone = 64, joint = 4;
    const bool gap = (x % stone) < joint || (y % stone) < joint;
    const float tone = Hash(x / stone, y / stone, 51);
    const Rgba base = Mix({0.62f, 0.60f, 0.56f, 1}, {0.72f, 0.70f, 0.66f, 1}, tone);
    return gap ? Rgba{0.35f, 0.34f, 0.32f, 1} : Scale(base, 0.88f + 0.2f * Grain(x, y, size, 16, 53));
}

Rgba Wood(int x, int y)
{
    // The sine repeats about every 18 pixels across the picture; the noise shifts its phase by up
    // to 6 radians, which bends the straight stripes into grain.
    const float rings = 0.5f + 0.5f * std::sin(float(x) * 0.35f + 6.0f * Noise(float(x) / 64, float(y) / 16, 16, 61));
    return Scale(Mix({0.45f, 0.29f, 0.15f, 1}, {0.62f, 0.43f, 0.24f, 1}, rings), 0.9f + 0.15f * Hash(x, y, 63));
}

Rgba Water(int x, int y)
{
    const float waves = Grain(x, y, 256, 8, 71);
    return Mix({0.10f, 0.30f, 0.45f, 1}, {0.30f, 0.55f, 0.70f, 1}, waves);
}

// A line of hills with a few trees on a transparent sky, for a backdrop: 512 x 128, the hills'
// foot at the bottom edge.
Rgba Hills(int x, int y)
{
    constexpr int width = 512, height = 128;
    const float u = float(x) / float(width);
    // The ridge is a fraction of the picture's height. The sines make 2 and 5 whole waves over the
    // width, so that they meet at the sides; the sum stays within about 0.05 to 0.85, and a tree's
    // 0.14 still fits below the top.
    float ridge = 0.45f + 0.25f * std::sin(u * 6.2832f * 2 + 0.7f) + 0.12f * std::sin(u * 6.2832f * 5 + 2.0f) +
                  0.06f * (Noise(u * 24, 0, 24, 81) - 0.5f);
    // Trees: round crowns every 40 pixels or so on the ridge.
    const int slot = x / 40;
    // The centre lies 20 to 30 pixels into the slot and a crown's radius is 10, so no crown
    // reaches into a neighbouring slot and each pixel need only look at its own.
    const float treeCentre = float(slot * 40 + 20 + int(Hash(slot, 0, 83) * 10));
    const float dx = (float(x) - treeCentre) / 10.0f;
    if (Hash(slot, 1, 85) > 0.4f && std::fabs(dx) < 1.0f)
        ridge += 0.14f * std::sqrt(1.0f - dx * dx);
    const float height01 = 1.0f - float(y) / float(height);  // 0 at the bottom edge
    if (height01 > ridge)
        return {0, 0, 0, 0};
    // 0 at the foot and 1 on the ridge, so the colour fades from dark green to a paler, bluer one
    // as the hill rises.
    const float depth = height01 / std::max(ridge, 0.01f);
    return Scale(Mix({0.20f, 0.35f, 0.18f, 1}, {0.36f, 0.48f, 0.42f, 1}, depth), 0.9f + 0.15f * Grain(x, y, 512, 64, 87));
}

std::string Upper(std::string name)
{
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Looks the name up without regard to case, as the map's keys are already in upper case. The
// caller gets its own copies of the bytes and the name, both from the C heap, which Free gives
// back; the map stays untouched for further requests.
int Load(const LoadRequest* request, void** data, uint32_t* size, char** location, void** word)
{
    const auto* pictures = static_cast<const std::map<std::string, std::vector<uint8_t>>*>(request->context);
    const auto found = pictures->find(Upper(request->name));
    if (found == pictures->end())
        return LOADER_NOT_MINE;
    *data = std::malloc(found->second.size());
    std::memcpy(*data, found->second.data(), found->second.size());
    *size = uint32_t(found->second.size());
    *location = strdup(request->name);
    *word = nullptr;
    return LOADER_LOADED;
}

void Free(void*, void* data, char* location, void*, LoadedPart_*)
{
    std::free(data);
    std::free(location);
}

}  // namespace

// The sizes have to match the ones the drawing functions compute with, or the patterns would be
// cut off or repeat.
std::map<std::string, std::vector<uint8_t>> DrawPictures()
{
    std::map<std::string, std::vector<uint8_t>> pictures;
    pictures[kBricks] = Encode(256, 256, Brick);
    pictures[kPlaster] = Encode(256, 256, Plaster);
    pictures[kRoofTiles] = Encode(256, 256, RoofTile);
    pictures[kGrass] = Encode(256, 256, Grass);
    pictures[kPaving] = Encode(256, 256, Paving);
    pictures[kWood] = Encode(128, 128, Wood);
    pictures[kWater] = Encode(256, 256, Water);
    pictures[kHills] = Encode(512, 128, Hills);
    return pictures;
}

PictureLoader::PictureLoader(std::map<std::string, std::vector<uint8_t>> pictures)
{
    // Names that differ only in case fall together here, and the later one in the map's order
    // stays.
    for (auto& [name, bytes] : pictures)
        m_pictures[Upper(name)] = std::move(bytes);
    const LoaderCallbacks callbacks = {Load, Free, nullptr, &m_pictures, nullptr, nullptr};
    if (RegisterLoader(LOADER_TYPE_TEXTURE, &callbacks, TRUE, &m_handle) != S_OK)
        throw std::runtime_error("cannot register the picture loader");
}

PictureLoader::~PictureLoader()
{
    // Skipped once the engine's globals are gone. The body runs before m_pictures is destroyed, so
    // the loader is withdrawn while its context still exists.
    if (g_pAllGlobals && m_handle)
        UnregisterLoader(&m_handle);
}

}  // namespace samples
