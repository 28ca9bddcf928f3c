// Plain value types held by the fields.
#pragma once

#include <cstdint>
#include <vector>

namespace CyberX3D {

struct Vec2f {
    float x = 0, y = 0;
    bool operator==(const Vec2f&) const = default;
};

struct Vec3f {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vec3f&) const = default;
};

struct Color3f {
    float r = 0, g = 0, b = 0;
    bool operator==(const Color3f&) const = default;
};

// Axis and angle in radians.
struct Rotation4f {
    float x = 0, y = 0, z = 1, angle = 0;
    bool operator==(const Rotation4f&) const = default;
};

// An SFImage: width * height pixels of `components` bytes each (1 grey, 2 grey and alpha, 3 RGB,
// 4 RGBA), one integer per pixel with the first component in its highest used byte, rows from
// the bottom up.
struct Image {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<uint32_t> pixels;
    bool operator==(const Image&) const = default;
};

}  // namespace CyberX3D
