/*
 * Resizes 32-bit ARGB images with separable filters and clears pixels that match a colour key.
 * ResampleRows does the resizing; the other resample functions only supply a target buffer for it.
 * It tries the cheap routes first: an empty source, a plain copy, integer halving and picking
 * single pixels. What remains goes through lists of weights per axis, a horizontal pass into
 * floats and a vertical pass that rounds to bytes. The four channels are filtered independently,
 * so colour is not weighted by alpha.
 */
#include "d3dx8/ImageFilter.h"

#include "d3dx8/D3DX8Types.h"

#include <algorithm>
#include <cmath>

namespace d3dx8 {

namespace {

// A source position along one axis and its share in a target pixel. The index is already clamped
// to the source; the weights of a list need not add up to 1, because the passes divide by their
// total.
struct Tap {
    UINT index;
    float weight;
};

// For every target position along one axis, the source positions and weights that make it.
std::vector<std::vector<Tap>> taps(UINT sourceSize, UINT targetSize, DWORD filter)
{
    std::vector<std::vector<Tap>> result(targetSize);
    // Source pixels per target pixel: 8 to 4 gives 2.0, 2 to 4 gives 0.5.
    const double scale = static_cast<double>(sourceSize) / targetSize;
    // Positions beyond an edge repeat the edge pixel. This needs a source size of at least 1,
    // which ResampleRows ensures by handling an empty source first.
    auto clampIndex = [&](long i) { return static_cast<UINT>(std::clamp<long>(i, 0, static_cast<long>(sourceSize) - 1)); };
    for (UINT x = 0; x < targetSize; ++x) {
        std::vector<Tap>& list = result[x];
        const double centre = (x + 0.5) * scale;  // in source pixel units, edges at integers
        switch (filter) {
        case D3DX_FILTER_POINT:
            list.push_back({clampIndex(static_cast<long>(std::floor(centre))), 1.0f});
            break;
        case D3DX_FILTER_LINEAR: {
            // Pixel centres lie at half units, so after taking off 0.5 a whole number means
            // exactly on a source pixel. From 4 to 8 pixels, target 1 has centre 0.75 and c 0.25,
            // so it takes 0.75 of pixel 0 and 0.25 of pixel 1.
            const double c = centre - 0.5;
            const long i = static_cast<long>(std::floor(c));
            const float f = static_cast<float>(c - i);
            list.push_back({clampIndex(i), 1.0f - f});
            list.push_back({clampIndex(i + 1), f});
            break;
        }
        case D3DX_FILTER_BOX: {
            double from = x * scale, to = (x + 1) * scale;
            if (to - from < 1.0) {
                // Enlarging: the target pixel lies within one source pixel.
                list.push_back({clampIndex(static_cast<long>(std::floor(centre))), 1.0f});
                break;
            }
            // Each source pixel weighs as much as the length of it that is covered. From 3 to 2
            // pixels, target 0 covers 0 to 1.5: pixel 0 gets weight 1 and pixel 1 gets 0.5.
            for (long i = static_cast<long>(std::floor(from)); i < to; ++i) {
                const double overlap = std::min<double>(i + 1, to) - std::max<double>(i, from);
                if (overlap > 0)
                    list.push_back({clampIndex(i), static_cast<float>(overlap)});
            }
            break;
        }
        default: {  // triangle
            // The tent reaches one source pixel to each side when enlarging and widens with the
            // reduction. From 4 to 2 pixels the radius is 2 and target 0 has c 0.5, so positions
            // -1 to 2 weigh 0.25, 0.75, 0.75 and 0.25, and position -1 is clamped to pixel 0.
            const double radius = std::max(1.0, scale);
            const double c = centre - 0.5;
            for (long i = static_cast<long>(std::ceil(c - radius)); i <= static_cast<long>(std::floor(c + radius)); ++i) {
                const double w = 1.0 - std::fabs(i - c) / radius;
                if (w > 0)
                    list.push_back({clampIndex(i), static_cast<float>(w)});
            }
            if (list.empty())
                list.push_back({clampIndex(static_cast<long>(std::floor(centre))), 1.0f});
            break;
        }
        }
    }
    return result;
}

// The exact comparison works because the point filter and the enlarging box store the literal
// 1.0f. Linear lists hold two taps and so do not qualify.
bool OneSourcePixelEach(const std::vector<std::vector<Tap>>& axis)
{
    return std::all_of(axis.begin(), axis.end(),
                       [](const std::vector<Tap>& list) { return list.size() == 1 && list[0].weight == 1.0f; });
}

// An odd reduction such as 5 to 2 fails here and is left to the general filter.
bool HalvesOrKeeps(UINT sourceSize, UINT targetSize) { return sourceSize == targetSize || sourceSize == 2 * targetSize; }

// The box filter where every axis is halved or kept, as every mip level is made: each target pixel
// is the mean of its 1, 2 or 4 source pixels, rounded half up. The general filter's sums are exact
// in floating point there, so this gives the same bytes in integers.
void HalveBox(const ArgbRows& source, const MutableArgbRows& target)
{
    // Both factors are 1 or 2, as the caller has checked with HalvesOrKeeps, so the divisions
    // leave no remainder.
    const UINT sx = source.width / target.width, sy = source.height / target.height;
    const uint32_t count = sx * sy;
    const uint32_t half = count / 2;
    for (UINT y = 0; y < target.height; ++y) {
        const uint32_t* row0 = source.Row(y * sy);
        // With the height kept, sy is 1 and this is the same row as row0.
        const uint32_t* row1 = source.Row(y * sy + sy - 1);
        uint32_t* out = target.Row(y);
        for (UINT x = 0; x < target.width; ++x) {
            const UINT x0 = x * sx, x1 = x0 + sx - 1;
            uint32_t pixel = 0;
            for (int c = 0; c < 32; c += 8) {
                uint32_t sum = (row0[x0] >> c & 0xFF) + (row1[x0] >> c & 0xFF);
                if (x1 != x0)
                    sum += (row0[x1] >> c & 0xFF) + (row1[x1] >> c & 0xFF);
                if (sy == 1)
                    sum /= 2;  // the one row was counted twice
                // Adding half before dividing rounds up from the middle: bytes 10, 10, 11 and 11
                // sum to 42, and (42 + 2) / 4 is 11.
                pixel |= ((sum + half) / count) << c;
            }
            out[x] = pixel;
        }
    }
}

}  // namespace

ArgbImage ResampleImage(const ArgbImage& source, UINT width, UINT height, DWORD filter)
{
    ArgbImage target;
    ResampleImageInto(source, width, height, filter, target);
    return target;
}

void ResampleImageInto(const ArgbRows& source, UINT width, UINT height, DWORD filter, ArgbImage& target)
{
    target.width = width;
    target.height = height;
    // The resize must precede RowsOf, which takes the buffer's address. Old contents need no
    // clearing.
    target.pixels.resize(static_cast<size_t>(width) * height);
    ResampleRows(source, RowsOf(target), filter);
}

void ResampleRows(const ArgbRows& source, const MutableArgbRows& target, DWORD filter)
{
    const UINT width = target.width, height = target.height;
    if (width == 0 || height == 0)
        return;
    if (source.width == 0 || source.height == 0) {
        for (UINT y = 0; y < height; ++y)
            std::fill_n(target.Row(y), width, 0u);
        return;
    }
    // D3DX_DEFAULT is tested on the whole value; otherwise bits above the low byte are ignored.
    DWORD kind = filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : (filter & 0xFF);
    // At equal size every filter would return the source unchanged, so a copy serves. With NONE, a
    // smaller target keeps the top left part of the source.
    if (kind == D3DX_FILTER_NONE || (width == source.width && height == source.height)) {
        // What the source does not cover is transparent black.
        const UINT w = std::min(width, source.width), h = std::min(height, source.height);
        for (UINT y = 0; y < height; ++y) {
            uint32_t* row = target.Row(y);
            if (y < h)
                std::copy_n(source.Row(y), w, row);
            std::fill(row + (y < h ? w : 0), row + width, 0u);
        }
        return;
    }
    if (kind < D3DX_FILTER_POINT || kind > D3DX_FILTER_BOX)
        kind = D3DX_FILTER_TRIANGLE;
    // Equal sizes have already returned, so at least one axis is halved here.
    if (kind == D3DX_FILTER_BOX && HalvesOrKeeps(source.width, width) && HalvesOrKeeps(source.height, height)) {
        HalveBox(source, target);
        return;
    }
    const auto horizontal = taps(source.width, width, kind);
    const auto vertical = taps(source.height, height, kind);
    if (OneSourcePixelEach(horizontal) && OneSourcePixelEach(vertical)) {
        // Every target pixel is one source pixel at full weight (enlarging with the box or point
        // filter): the passes below would give its bytes back unchanged.
        for (UINT y = 0; y < height; ++y) {
            const uint32_t* in = source.Row(vertical[y][0].index);
            uint32_t* out = target.Row(y);
            for (UINT x = 0; x < width; ++x)
                out[x] = in[horizontal[x][0].index];
        }
        return;
    }
    // Horizontal pass into floating-point channels, then the vertical pass.
    std::vector<float, UninitialisedAllocator<float>> rows(static_cast<size_t>(width) * source.height * 4);
    for (UINT y = 0; y < source.height; ++y) {
        const uint32_t* in = source.Row(y);
        for (UINT x = 0; x < width; ++x) {
            float sum[4] = {0, 0, 0, 0}, total = 0;
            for (const Tap& tap : horizontal[x]) {
                const uint32_t p = in[tap.index];
                for (int c = 0; c < 4; ++c)
                    sum[c] += tap.weight * static_cast<float>((p >> (8 * c)) & 0xFF);
                total += tap.weight;
            }
            float* out = &rows[(static_cast<size_t>(y) * width + x) * 4];
            // Dividing by the total brings the weights to a sum of 1; the rows stay unrounded so
            // that rounding happens just once, at the end.
            for (int c = 0; c < 4; ++c)
                out[c] = total > 0 ? sum[c] / total : 0.0f;
        }
    }
    for (UINT y = 0; y < height; ++y) {
        uint32_t* out = target.Row(y);
        for (UINT x = 0; x < width; ++x) {
            float sum[4] = {0, 0, 0, 0}, total = 0;
            for (const Tap& tap : vertical[y]) {
                const float* in = &rows[(static_cast<size_t>(tap.index) * width + x) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += tap.weight * in[c];
                total += tap.weight;
            }
            uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c) {
                const float value = total > 0 ? sum[c] / total : 0.0f;
                // Adding 0.5 and truncating rounds to nearest, so 127.5 becomes 128. The clamp
                // keeps the value within a byte, or it would spill into the next channel.
                pixel |= static_cast<uint32_t>(std::clamp(value + 0.5f, 0.0f, 255.0f)) << (8 * c);
            }
            out[x] = pixel;
        }
    }
}

// The whole word is compared, alpha included: key 0xFF000000 clears opaque black but leaves
// 0x80000000 alone.
void ApplyColorKey(const MutableArgbRows& rows, uint32_t key)
{
    if (key == 0)
        return;
    for (UINT y = 0; y < rows.height; ++y) {
        uint32_t* row = rows.Row(y);
        for (UINT x = 0; x < rows.width; ++x)
            if (row[x] == key)
                row[x] = 0;
    }
}

}  // namespace d3dx8
