#include "d3dx8/MeshOptimizer.h"

#include "d3dx8/StripBuilder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace d3dx8 {

namespace {

constexpr int kCacheSize = 32;
constexpr uint32_t kValenceTable = 64;  // remaining-face counts whose score part is kept in a table

// A vertex's score from its cache position (-1: not cached) and the faces it still has to emit.
float vertexScore(int cachePosition, uint32_t remainingFaces)
{
    if (remainingFaces == 0)
        return -1.0f;
    float score = 0.0f;
    if (cachePosition >= 0) {
        // The three vertices of the last face get a fixed score so that the next face does not
        // simply reuse them in a way that thrashes the cache.
        if (cachePosition < 3)
            score = 0.75f;
        else
            score = std::pow(1.0f - static_cast<float>(cachePosition - 3) / (kCacheSize - 3), 1.5f);
    }
    // Vertices with few faces left are finished first, so they leave the working set.
    score += 2.0f * std::pow(static_cast<float>(remainingFaces), -0.5f);
    return score;
}

// vertexScore for the common arguments, computed once with the very same arithmetic.
struct ScoreTable {
    float cached[kCacheSize + 1][kValenceTable];  // row 0: not cached; row p + 1: cache position p

    ScoreTable()
    {
        for (int p = -1; p < kCacheSize; ++p)
            for (uint32_t r = 0; r < kValenceTable; ++r)
                cached[p + 1][r] = vertexScore(p, r);
    }

    float operator()(int cachePosition, uint32_t remainingFaces) const
    {
        return remainingFaces < kValenceTable ? cached[cachePosition + 1][remainingFaces]
                                              : vertexScore(cachePosition, remainingFaces);
    }
};

constexpr uint32_t kNotSeen = 0xFFFFFFFFu;

// OrderFacesForVertexCache with the caller's scratch: one entry per vertex of the mesh, kNotSeen
// each, and so again on return, so that the groups of one mesh share it.
std::vector<uint32_t> OrderFacesWithScratch(const uint32_t* indices, const std::vector<uint32_t>& faces,
                                            size_t vertices, std::vector<uint32_t>& localOf)
{
    static const ScoreTable scoreOf;
    const size_t count = faces.size();
    std::vector<uint32_t> order;
    order.reserve(count);
    if (count == 0)
        return order;
    // The group's corners, face by face, with the group's vertices numbered in order of first use
    // (the order depends only on which corners share a vertex, so a mesh of many groups costs
    // each group its own vertices, not the whole mesh's).
    std::vector<uint32_t> corners(count * 3);
    {
        // Room for every corner first: the numbering of the scratch must be undone, so nothing in
        // between may fail.
        std::vector<uint32_t> seen;
        seen.reserve(std::min(count * 3, vertices));
        for (size_t i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k) {
                const uint32_t v = indices[static_cast<size_t>(faces[i]) * 3 + k];
                if (localOf[v] == kNotSeen) {
                    localOf[v] = static_cast<uint32_t>(seen.size());
                    seen.push_back(v);
                }
                corners[i * 3 + k] = localOf[v];
            }
        for (uint32_t v : seen)
            localOf[v] = kNotSeen;
        vertices = seen.size();
    }
    // Per vertex: its faces as a range of one list with the remaining faces first, and apart from
    // that its score (the scores are what every face weighs, a small dense array).
    struct Vertex {
        uint32_t start = 0;
        uint32_t remaining = 0;
    };
    std::vector<Vertex> vertex(vertices);
    std::vector<float> scores(vertices);
    for (uint32_t v : corners)
        ++vertex[v].remaining;
    uint32_t total = 0;
    for (Vertex& entry : vertex) {
        entry.start = total;
        total += entry.remaining;
    }
    for (size_t v = 0; v < vertices; ++v)
        scores[v] = scoreOf(-1, vertex[v].remaining);
    std::vector<uint32_t> vertexFaces(total);
    {
        std::vector<uint32_t> fill(vertices);
        for (size_t v = 0; v < vertices; ++v)
            fill[v] = vertex[v].start;
        for (uint32_t i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k) {
                const uint32_t v = corners[i * 3 + k];
                vertexFaces[fill[v]++] = i;
            }
    }
    std::vector<uint8_t> emitted(count, 0);
    std::vector<uint32_t> front(vertices, 0);  // the step (from 1) at which a vertex went to the front last
    auto faceScore = [&](uint32_t i) {
        const uint32_t* t = &corners[static_cast<size_t>(i) * 3];
        return scores[t[0]] + scores[t[1]] + scores[t[2]];
    };
    uint32_t best = 0;
    float bestScore = -1.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const float score = faceScore(i);
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    // The cache, most recent first; a degenerate face may put one vertex in twice. The next
    // step's cache is made in the other buffer.
    uint32_t buffers[2][kCacheSize + 3];
    uint32_t* cache = buffers[0];
    uint32_t* next = buffers[1];
    size_t cacheSize = 0;
    uint32_t live[kCacheSize + 3];  // the cached vertices that have faces left, in cache order
    uint32_t scan = 0;  // next face to consider when the cache offers none
    for (size_t emittedCount = 0; emittedCount < count; ++emittedCount) {
        emitted[best] = 1;
        order.push_back(faces[best]);
        const uint32_t t[3] = {corners[best * 3], corners[best * 3 + 1], corners[best * 3 + 2]};
        for (int k = 0; k < 3; ++k) {
            // Take this face out of the vertex's list of remaining faces.
            Vertex& entry = vertex[t[k]];
            uint32_t* list = &vertexFaces[entry.start];
            for (uint32_t j = 0; j < entry.remaining; ++j)
                if (list[j] == best) {
                    std::swap(list[j], list[entry.remaining - 1]);
                    --entry.remaining;
                    break;
                }
        }
        // The face's vertices go to the front of the cache, the others move back behind them;
        // each gets the score of its new place, in the order of the places. A vertex without
        // faces left keeps the score it got when its last face went (it was in front then), as
        // its place no longer counts.
        size_t liveSize = 0;
        const uint32_t step = static_cast<uint32_t>(emittedCount + 1);
        for (int k = 0; k < 3; ++k) {
            front[t[k]] = step;
            next[k] = t[k];
            const uint32_t remaining = vertex[t[k]].remaining;
            scores[t[k]] = scoreOf(k, remaining);
            if (remaining != 0)
                live[liveSize++] = t[k];
        }
        size_t nextSize = 3;
        for (size_t c = 0; c < cacheSize; ++c) {
            const uint32_t v = cache[c];
            if (front[v] == step)
                continue;
            const uint32_t remaining = vertex[v].remaining;
            if (nextSize >= kCacheSize) {
                scores[v] = scoreOf(-1, remaining);
            } else if (remaining != 0) {
                scores[v] = scoreOf(static_cast<int>(nextSize), remaining);
                live[liveSize++] = v;
            }
            next[nextSize++] = v;
        }
        cacheSize = std::min<size_t>(nextSize, kCacheSize);
        std::swap(cache, next);
        // The next face is the best one touching the cache; among equals the first one met, in
        // cache order. A face met again through another of its vertices has the same score then,
        // so it cannot displace the one chosen.
        bestScore = -1.0f;
        for (size_t c = 0; c < liveSize; ++c) {
            const Vertex& entry = vertex[live[c]];
            const uint32_t* faceList = &vertexFaces[entry.start];
            for (uint32_t j = 0; j < entry.remaining; ++j) {
                const uint32_t f = faceList[j];
                const float score = faceScore(f);
                if (score > bestScore) {
                    bestScore = score;
                    best = f;
                }
            }
        }
        if (bestScore < 0.0f) {
            while (scan < count && emitted[scan])
                ++scan;
            if (scan < count)
                best = scan;
        }
    }
    return order;
}

}  // namespace

std::vector<uint32_t> OrderFacesForVertexCache(const uint32_t* indices, const std::vector<uint32_t>& faces,
                                               size_t vertices)
{
    std::vector<uint32_t> localOf(vertices, kNotSeen);
    return OrderFacesWithScratch(indices, faces, vertices, localOf);
}

MeshOrder ComputeMeshOrder(const uint32_t* indices, const uint32_t* attributes, size_t faces, size_t vertices,
                           const MeshOrderRequest& request)
{
    MeshOrder order;
    order.faceRemap.resize(faces);
    std::iota(order.faceRemap.begin(), order.faceRemap.end(), 0u);
    if (request.attributeSort || request.vertexCache || request.stripOrder)
        std::stable_sort(order.faceRemap.begin(), order.faceRemap.end(),
                         [&](uint32_t a, uint32_t b) { return attributes[a] < attributes[b]; });
    if (request.vertexCache || request.stripOrder) {
        // Reorder inside each run of one attribute id. The groups number their vertices in one
        // scratch array of the mesh's, made once for them all: the mesh's own, not a thread's, so
        // that a thread needs nothing kept for its end (a thread_local with a destructor is noted
        // for the thread's exit with memory of the C library, which ends the process where it is
        // refused).
        std::vector<uint32_t> localOf;
        if (request.vertexCache)
            localOf.assign(vertices, kNotSeen);
        size_t begin = 0;
        while (begin < faces) {
            size_t end = begin + 1;
            while (end < faces && attributes[order.faceRemap[end]] == attributes[order.faceRemap[begin]])
                ++end;
            std::vector<uint32_t> group(order.faceRemap.begin() + static_cast<std::ptrdiff_t>(begin),
                                        order.faceRemap.begin() + static_cast<std::ptrdiff_t>(end));
            const std::vector<uint32_t> sorted = request.vertexCache
                                                     ? OrderFacesWithScratch(indices, group, vertices, localOf)
                                                     : BuildTriangleStrips(indices, group).faceOrder;
            std::copy(sorted.begin(), sorted.end(), order.faceRemap.begin() + static_cast<std::ptrdiff_t>(begin));
            begin = end;
        }
    }
    order.vertexRemap.resize(vertices);
    std::iota(order.vertexRemap.begin(), order.vertexRemap.end(), 0u);
    if (request.keepVertices)
        return order;
    // Vertices in order of first use by the new face order; unused ones follow, or are dropped.
    std::vector<uint8_t> placed(vertices, 0);
    order.vertexRemap.clear();
    for (uint32_t f : order.faceRemap)
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = indices[f * 3 + k];
            if (!placed[v]) {
                placed[v] = 1;
                order.vertexRemap.push_back(v);
            }
        }
    if (!request.compact)
        for (uint32_t v = 0; v < vertices; ++v)
            if (!placed[v])
                order.vertexRemap.push_back(v);
    return order;
}

}  // namespace d3dx8
