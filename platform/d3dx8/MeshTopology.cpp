/*
 * Finds which mesh vertices share a point and which faces meet at an edge, and converts between
 * the two forms. Vertices at one point form a tree in a parent array whose root is their lowest
 * number, and that root is the representative given out. Positions yield representatives,
 * representatives yield adjacency by pairing edges between the same two points, and adjacency
 * yields representatives again by merging the ends of paired edges. Adjacency has three entries
 * per face: face * 3 + k stands for the edge from corner k to corner (k + 1) % 3.
 */
#include "d3dx8/MeshTopology.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace d3dx8 {

namespace {

// The position is the first 12 bytes of a vertex. Copying the bytes avoids any need for the vertex
// data to be aligned for floats.
void position(const uint8_t* vertices, size_t stride, size_t index, float out[3])
{
    std::memcpy(out, vertices + index * stride, 12);
}

uint32_t findRoot(std::vector<uint32_t>& parent, uint32_t v)
{
    while (parent[v] != v) {
        // Pointing each visited vertex at its grandparent shortens the chain for later lookups, so
        // even a lookup changes the array.
        parent[v] = parent[parent[v]];
        v = parent[v];
    }
    return v;
}

void unite(std::vector<uint32_t>& parent, uint32_t a, uint32_t b)
{
    a = findRoot(parent, a);
    b = findRoot(parent, b);
    if (a != b)
        parent[std::max(a, b)] = std::min(a, b);  // the lower number stays the root
}

}  // namespace

std::vector<uint32_t> PointRepsFromPositions(const uint8_t* vertices, size_t count, size_t stride, float epsilon)
{
    std::vector<uint32_t> reps(count);
    std::iota(reps.begin(), reps.end(), 0u);
    std::vector<uint32_t> parent(count);
    std::iota(parent.begin(), parent.end(), 0u);
    // Mixes three coordinates into a hash. Different triples may give the same key, so both users
    // compare the real positions afterwards.
    auto keyOf = [](int64_t x, int64_t y, int64_t z) {
        return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
               static_cast<uint64_t>(z) * 0x165667B19E3779F9ull;
    };
    // The negated test sends a NaN epsilon down the exact route too, along with zero and negative
    // ones.
    if (!(epsilon > 0.0f)) {
        // Exact matches: each vertex joins the first one at its very position (-0 taken as 0),
        // found in an open-addressed table of the first vertices at each position.
        constexpr uint32_t kEmpty = 0xFFFFFFFFu;
        size_t slots = 16;
        // The table stays at most half full, so a probe always reaches an empty slot and ends. A
        // power of two lets the mask replace a modulo: 100 vertices get 256 slots.
        while (slots < count * 2)
            slots *= 2;
        std::vector<uint32_t> table(slots, kEmpty);
        const size_t mask = slots - 1;
        for (uint32_t v = 0; v < count; ++v) {
            float p[3];
            position(vertices, stride, v, p);
            // NaN equals nothing, so such a vertex could never match; it stays its own
            // representative.
            if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]))
                continue;
            int32_t bits[3];
            for (int i = 0; i < 3; ++i) {
                // 0 and -0 compare equal but differ in their bits, and would otherwise hash to
                // different slots.
                const float c = p[i] == 0.0f ? 0.0f : p[i];
                std::memcpy(&bits[i], &c, 4);
            }
            const uint64_t key = keyOf(bits[0], bits[1], bits[2]);
            // Round coordinates have mostly zero low bits and the products keep them, so higher
            // bits are folded down before masking. Collisions move on to the next slot.
            for (size_t slot = (key ^ key >> 29) & mask;; slot = (slot + 1) & mask) {
                const uint32_t other = table[slot];
                if (other == kEmpty) {
                    table[slot] = v;
                    break;
                }
                float q[3];
                position(vertices, stride, other, q);
                if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2]) {
                    // The table holds only the first vertex of each position, which is its own
                    // root, so a direct link is enough.
                    parent[v] = other;
                    break;
                }
            }
        }
    } else {
        // Within epsilon: cells of size epsilon, each vertex compared with the 27 cells around it.
        std::unordered_multimap<uint64_t, uint32_t> cells;
        cells.reserve(count);
        auto cell = [&](float c) {
            // The clamp keeps the conversion within 64 bits and leaves room for the steps to
            // neighbouring cells.
            const double scaled = std::floor(static_cast<double>(c) / epsilon);
            return static_cast<int64_t>(std::clamp(scaled, -4.0e18, 4.0e18));
        };
        for (uint32_t v = 0; v < count; ++v) {
            float p[3];
            position(vertices, stride, v, p);
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
                continue;
            const int64_t cx = cell(p[0]), cy = cell(p[1]), cz = cell(p[2]);
            // A match may lie just across a cell border: with epsilon 0.1, 0.19 is in cell 1 and
            // 0.21 in cell 2.
            for (int64_t dx = -1; dx <= 1; ++dx)
                for (int64_t dy = -1; dy <= 1; ++dy)
                    for (int64_t dz = -1; dz <= 1; ++dz) {
                        auto [first, last] = cells.equal_range(keyOf(cx + dx, cy + dy, cz + dz));
                        for (auto it = first; it != last; ++it) {
                            float q[3];
                            position(vertices, stride, it->second, q);
                            // The distance is tested per axis, and merging carries on through
                            // chains: x values 0, 0.9 and 1.8 with epsilon 1 become one point
                            // although the outer two are further apart than epsilon.
                            if (std::fabs(q[0] - p[0]) <= epsilon && std::fabs(q[1] - p[1]) <= epsilon &&
                                std::fabs(q[2] - p[2]) <= epsilon)
                                unite(parent, v, it->second);
                        }
                    }
            // Entered after its own search, so a vertex meets only earlier ones and each pair is
            // compared from one side.
            cells.emplace(keyOf(cx, cy, cz), v);
        }
    }
    for (uint32_t v = 0; v < count; ++v)
        reps[v] = findRoot(parent, v);
    return reps;
}

void AdjacencyFromPointReps(const uint32_t* indices, size_t faces, const uint32_t* pointReps, uint32_t* adjacency)
{
    // Border edges and edges of no length are never paired and simply keep this value.
    std::fill(adjacency, adjacency + faces * 3, kNoFace);
    // Without representatives every vertex is its own point, so faces meet only where they share
    // vertex numbers.
    auto rep = [&](uint32_t v) { return pointReps ? pointReps[v] : v; };
    // Every edge between two different points, as {lower point, higher point, face * 3 + edge},
    // gathered so that the edges between the same two points lie together in ascending order.
    struct Edge {
        // The entry is also the index into the adjacency array, and dividing it by 3 gives the
        // face: entry 7 is edge 1 of face 2.
        uint32_t low, high, entry;
    };
    // Walks the edges between two different points in face order.
    auto forEachEdge = [&](auto&& visit) {
        for (size_t f = 0; f < faces; ++f)
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t a = rep(indices[f * 3 + k]), b = rep(indices[f * 3 + (k + 1) % 3]);
                if (a != b)
                    visit(Edge{std::min(a, b), std::max(a, b), static_cast<uint32_t>(f * 3 + k)});
            }
    };
    size_t count = 0;
    uint32_t highest = 0;
    forEachEdge([&](const Edge& e) {
        ++count;
        highest = std::max(highest, e.high);
    });
    // The entry as last key leaves no ties, so both sorting routes below give the same order and
    // hence the same pairs.
    auto byPoints = [](const Edge& x, const Edge& y) {
        return x.low != y.low ? x.low < y.low : x.high != y.high ? x.high < y.high : x.entry < y.entry;
    };
    std::vector<Edge> edges;
    // The bucket array grows with the highest point number, so it is used only while that is
    // modest in itself or against the number of edges. Sparse, large numbers take the plain sort.
    if (highest <= std::max<size_t>(count * 4, 1u << 16)) {
        // Counted into buckets by lower point and placed there in face order (entries ascending),
        // then each small bucket sorted by higher point.
        std::vector<uint32_t> bucketStart(size_t(highest) + 2, 0);
        // Counts are stored one place further on, so the running sum leaves each bucket's start in
        // its own place: counts 2, 0 and 3 become 0, 2, 2, 5.
        forEachEdge([&](const Edge& e) { ++bucketStart[e.low + 1]; });
        for (size_t p = 1; p < bucketStart.size(); ++p)
            bucketStart[p] += bucketStart[p - 1];
        edges.resize(count);
        std::vector<uint32_t> fill(bucketStart.begin(), bucketStart.end() - 1);
        forEachEdge([&](const Edge& e) { edges[fill[e.low]++] = e; });
        for (size_t p = 0; p + 1 < bucketStart.size(); ++p)
            if (bucketStart[p + 1] - bucketStart[p] > 1)
                std::sort(edges.begin() + bucketStart[p], edges.begin() + bucketStart[p + 1], byPoints);
    } else {
        edges.reserve(count);
        forEachEdge([&](const Edge& e) { edges.push_back(e); });
        std::sort(edges.begin(), edges.end(), byPoints);
    }
    auto from = [&](uint32_t e) { return rep(indices[e]); };
    std::vector<bool> paired;
    for (size_t begin = 0; begin < edges.size();) {
        size_t end = begin + 1;
        while (end < edges.size() && edges[end].low == edges[begin].low && edges[end].high == edges[begin].high)
            ++end;
        const size_t count = end - begin;
        const Edge* list = &edges[begin];
        // A lone edge is a border and stays unpaired. Two edges of one face, as in a face with
        // corners a, b, a, do not make it its own neighbour.
        if (count == 2) {
            // The common case: two faces meet at the edge, either way round.
            if (list[0].entry / 3 != list[1].entry / 3) {
                adjacency[list[0].entry] = list[1].entry / 3;
                adjacency[list[1].entry] = list[0].entry / 3;
            }
        } else if (count > 2) {
            paired.assign(count, false);
            // Where more than two edges coincide, the first pass pairs those running opposite
            // ways, as in neighbours of the same winding, and the second pairs what is left in any
            // direction. With directions a-b, a-b, b-a the first and third are paired and the
            // second stays without a neighbour.
            for (int pass = 0; pass < 2; ++pass)
                for (size_t i = 0; i < count; ++i) {
                    if (paired[i])
                        continue;
                    for (size_t j = i + 1; j < count; ++j) {
                        if (paired[j] || list[i].entry / 3 == list[j].entry / 3)
                            continue;
                        // All edges of the run join the same two points, so different starting
                        // points mean opposite directions.
                        const bool opposite = from(list[i].entry) != from(list[j].entry);
                        if (pass == 0 && !opposite)
                            continue;
                        paired[i] = paired[j] = true;
                        adjacency[list[i].entry] = list[j].entry / 3;
                        adjacency[list[j].entry] = list[i].entry / 3;
                        break;
                    }
                }
        }
        begin = end;
    }
}

void PointRepsFromAdjacency(const uint32_t* indices, size_t faces, size_t vertices, const uint32_t* adjacency,
                            uint32_t* pointReps)
{
    std::vector<uint32_t> parent(vertices);
    std::iota(parent.begin(), parent.end(), 0u);
    for (size_t f = 0; f < faces; ++f)
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t g = adjacency[f * 3 + k];
            // The range check must come before g is used to index the adjacency array.
            if (g == kNoFace || g >= faces || g == f)
                continue;
            // Finds the edge of g that names f in return. If there is none, the one-sided link
            // merges nothing.
            for (uint32_t j = 0; j < 3; ++j) {
                if (adjacency[g * 3 + j] != f)
                    continue;
                const uint32_t a = indices[f * 3 + k], b = indices[f * 3 + (k + 1) % 3];
                const uint32_t c = indices[g * 3 + j], d = indices[g * 3 + (j + 1) % 3];
                if (a < vertices && b < vertices && c < vertices && d < vertices) {
                    // The two edges are taken to run in opposite directions, so the start of one
                    // meets the end of the other: edges 1-2 and 5-4 merge 1 with 4 and 2 with 5.
                    unite(parent, a, d);
                    unite(parent, b, c);
                }
                break;
            }
        }
    // Roots are read only after all merges, since a later merge can give an earlier group a lower
    // root.
    for (uint32_t v = 0; v < vertices; ++v)
        pointReps[v] = findRoot(parent, v);
}

}  // namespace d3dx8
