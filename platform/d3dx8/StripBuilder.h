// Cuts a set of triangles into triangle strips.
//
// Each strip lists length + 2 indices; its triangle i is (s[i], s[i+1], s[i+2]) for even i and
// (s[i+1], s[i], s[i+2]) for odd i, which keeps every triangle's winding. Strips only continue
// across edges whose two vertex indices the triangles share, so they reproduce the faces exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3dx8 {

struct TriangleStrips {
    std::vector<uint32_t> indices;    // all strips one after another
    std::vector<uint32_t> lengths;    // triangles per strip
    std::vector<uint32_t> faceOrder;  // the faces in the order the strips cover them
};

// `faces` names the triangles of `indices` (three per face) to cover; each is covered once.
TriangleStrips BuildTriangleStrips(const uint32_t* indices, const std::vector<uint32_t>& faces);

}  // namespace d3dx8
