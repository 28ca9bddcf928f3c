/*
 * Compares lists of stretch records, moves vertex positions by them, and orders positions for
 * welding. The functions keep no state and work only on what the caller passes.
 */
#include "engine/render/Stretch.h"

#include <cmath>
#include <cstring>

bool StretchListsEqual(const std::vector<StretchRecord>& a, const std::vector<StretchRecord>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const StretchRecord& x = a[i];
        const StretchRecord& y = b[i];
        if (x.direction[0] != y.direction[0] || x.direction[1] != y.direction[1] || x.direction[2] != y.direction[2] ||
            x.offset != y.offset || x.restWidth != y.restWidth || x.newWidth != y.newWidth || x.word != y.word)
            return false;
    }
    return true;
}

void StretchVertices(const uint8_t* source, uint8_t* target, uint32_t vertexCount, uint32_t stride,
                     const std::vector<StretchRecord>& stretches)
{
    // Source and target may be the same buffer, but must not overlap otherwise, as memcpy forbids
    // it.
    if (source != target)
        std::memcpy(target, source, size_t(vertexCount) * stride);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        float p[3], moved[3];
        std::memcpy(p, source + size_t(v) * stride, sizeof p);
        std::memcpy(moved, p, sizeof moved);
        for (const StretchRecord& s : stretches) {
            const float w = s.direction[0] * p[0] + s.direction[1] * p[1] + s.direction[2] * p[2] + s.offset;
            // With widths 4 and 6, h is 2 and d is 1: w = 1 moves by 0.5, w = 5 by 1. At rest
            // width 0 only w = 0 reaches the division, which is skipped.
            const float h = s.restWidth / 2;
            const float d = (s.newWidth - s.restWidth) / 2;
            float amount;
            if (w < -h)
                amount = -d;
            else if (w > h)
                amount = d;
            else
                amount = h != 0.0f ? w / h * d : 0.0f;
            for (int a = 0; a < 3; ++a)
                moved[a] += amount * s.direction[a];
        }
        std::memcpy(target + size_t(v) * stride, moved, sizeof moved);
    }
}

bool Vec3LessApprox(const float a[3], const float b[3])
{
    for (int i = 0; i < 3; ++i) {
        // 0.0005 and 0.0010 both round to step 1 and count as equal; 0.0003 and 0.0004 fall on
        // steps 0 and 1 and do not.
        const double qa = std::floor(a[i] / 0.00075 + 0.5);
        const double qb = std::floor(b[i] / 0.00075 + 0.5);
        if (qa != qb)
            return a[i] < b[i];
    }
    return false;
}
