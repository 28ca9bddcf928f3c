// New face and vertex orders for mesh optimisation, computed on plain arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3dx8 {

struct MeshOrderRequest {
    bool attributeSort = false;  // faces grouped by attribute id, stable within a group
    bool vertexCache = false;    // faces of each group ordered for a small post-transform cache
    bool stripOrder = false;     // faces of each group ordered along triangle strips
    bool compact = false;        // vertices no face uses are dropped
    bool keepVertices = false;   // vertex order left alone (no compaction either)
};

struct MeshOrder {
    std::vector<uint32_t> faceRemap;    // new face -> old face
    std::vector<uint32_t> vertexRemap;  // new vertex -> old vertex
};

MeshOrder ComputeMeshOrder(const uint32_t* indices, const uint32_t* attributes, size_t faces, size_t vertices,
                           const MeshOrderRequest& request);

// Orders faces for a vertex cache (greedy, scoring recently used and lightly shared vertices).
std::vector<uint32_t> OrderFacesForVertexCache(const uint32_t* indices, const std::vector<uint32_t>& faces,
                                               size_t vertices);

}  // namespace d3dx8
