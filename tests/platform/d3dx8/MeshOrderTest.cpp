// The vertex-cache order and the face adjacency are computed with tables, buckets and scratch
// arrays. The plain forms below (scores computed for every vertex, edges in a hash map of lists)
// are what they must still agree with face for face: models built from stored files must come out
// exactly as before.
#include "d3dx8/MeshOptimizer.h"
#include "d3dx8/MeshTopology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Values a vertex by its place in a simulated 32-entry cache plus a bonus for having few faces
// left. The three newest places share a flat 0.75, place 3 gives 1.0, and the value falls to
// nearly 0 at place 31. The bonus is 2 for the last face and 1 with four left. A vertex with no
// faces left returns -1, and a position of -1 means not cached.
float PlainScore(int cachePosition, uint32_t remainingFaces)
{
    if (remainingFaces == 0)
        return -1.0f;
    float score = 0.0f;
    if (cachePosition >= 0) {
        if (cachePosition < 3)
            score = 0.75f;
        else
            score = std::pow(1.0f - static_cast<float>(cachePosition - 3) / (32 - 3), 1.5f);
    }
    score += 2.0f * std::pow(static_cast<float>(remainingFaces), -0.5f);
    return score;
}

// Greedy ordering: emit the best face, move its corners to the front of the cache, rescore the
// vertices touched, then choose again among faces that use a cached vertex.
std::vector<uint32_t> PlainCacheOrder(const uint32_t* indices, const std::vector<uint32_t>& faces, size_t vertices)
{
    const size_t count = faces.size();
    std::vector<uint32_t> order;
    if (count == 0)
        return order;
    // Faces still to be emitted per vertex, counted within this group alone. A face that names a
    // vertex twice counts twice.
    std::vector<uint32_t> remaining(vertices, 0);
    for (uint32_t f : faces)
        for (int k = 0; k < 3; ++k)
            ++remaining[indices[f * 3 + k]];
    // Prefix sums give each vertex its own stretch of vertexFaces: counts {1, 2, 1} give starts
    // {0, 1, 3, 4}.
    std::vector<uint32_t> start(vertices + 1, 0);
    for (size_t v = 0; v < vertices; ++v)
        start[v + 1] = start[v] + remaining[v];
    std::vector<uint32_t> vertexFaces(start[vertices]);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    // The lists hold positions within the group, not face numbers, so emitted and best use the
    // same numbering.
    for (uint32_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            vertexFaces[fill[indices[faces[i] * 3 + k]]++] = i;
    std::vector<int> cachePosition(vertices, -1);
    std::vector<float> score(vertices);
    for (size_t v = 0; v < vertices; ++v)
        score[v] = PlainScore(-1, remaining[v]);
    std::vector<uint8_t> emitted(count, 0);
    auto faceScore = [&](uint32_t i) {
        const uint32_t* t = indices + size_t(faces[i]) * 3;
        return score[t[0]] + score[t[1]] + score[t[2]];
    };
    uint32_t best = 0, scan = 0;
    float bestScore = -1.0f;
    // The strict comparison keeps the earliest face on a tie. Orders are compared for equality, so
    // ties matter as much as scores.
    for (uint32_t i = 0; i < count; ++i)
        if (faceScore(i) > bestScore) {
            bestScore = faceScore(i);
            best = i;
        }
    std::vector<uint32_t> cache;
    for (size_t n = 0; n < count; ++n) {
        emitted[best] = 1;
        order.push_back(faces[best]);
        const uint32_t* t = indices + size_t(faces[best]) * 3;
        // The new cache starts with this face's corners, followed by the older entries in their
        // previous order.
        std::vector<uint32_t> next = {t[0], t[1], t[2]};
        for (uint32_t v : cache)
            if (v != t[0] && v != t[1] && v != t[2])
                next.push_back(v);
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = t[k];
            // Swap the emitted face to the end of the vertex's live stretch and shrink the stretch
            // by one. The live faces of v therefore stay at start[v] up to start[v] +
            // remaining[v], and an emitted face cannot be picked again through them.
            for (uint32_t j = start[v]; j < start[v] + remaining[v]; ++j)
                if (vertexFaces[j] == best) {
                    std::swap(vertexFaces[j], vertexFaces[start[v] + remaining[v] - 1]);
                    --remaining[v];
                    break;
                }
        }
        // With 32 old entries and three new corners, next can hold 35. Those from place 32 on are
        // rescored as uncached before being cut off, or they would keep a stale cache bonus.
        for (size_t p = 0; p < next.size(); ++p) {
            cachePosition[next[p]] = p < 32 ? int(p) : -1;
            score[next[p]] = PlainScore(cachePosition[next[p]], remaining[next[p]]);
        }
        if (next.size() > 32)
            next.resize(32);
        cache.swap(next);
        bestScore = -1.0f;
        for (uint32_t v : cache)
            for (uint32_t j = start[v]; j < start[v] + remaining[v]; ++j)
                if (faceScore(vertexFaces[j]) > bestScore) {
                    bestScore = faceScore(vertexFaces[j]);
                    best = vertexFaces[j];
                }
        // A vertex with faces left scores above zero, so a negative best means no cached vertex
        // has any. The order then resumes at the first face not yet emitted. Since emitted flags
        // are not cleared, scan can keep its place between calls.
        if (bestScore < 0.0f) {
            while (scan < count && emitted[scan])
                ++scan;
            if (scan < count)
                best = scan;
        }
    }
    return order;
}

// Fills slot f * 3 + k with the face across the edge from corner k to the next corner, or kNoFace.
// Edges are matched by the representatives of their ends, in either direction.
void PlainAdjacency(const uint32_t* indices, size_t faces, const uint32_t* reps, uint32_t* adjacency)
{
    std::fill(adjacency, adjacency + faces * 3, d3dx8::kNoFace);
    auto rep = [&](uint32_t v) { return reps ? reps[v] : v; };
    std::unordered_map<uint64_t, std::vector<uint32_t>> edges;
    for (size_t f = 0; f < faces; ++f)
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = rep(indices[f * 3 + k]), b = rep(indices[f * 3 + (k + 1) % 3]);
            // An edge whose ends share a representative has no length and stays unmatched. Putting
            // the smaller end in the high half gives 3 to 7 and 7 to 3 the same key.
            if (a != b)
                edges[(uint64_t(std::min(a, b)) << 32) | std::max(a, b)].push_back(uint32_t(f * 3 + k));
        }
    for (auto& [key, list] : edges) {
        std::sort(list.begin(), list.end());
        std::vector<bool> paired(list.size(), false);
        // The first pass pairs edges that run in opposite directions, as neighbours with the same
        // winding do. The second pairs what is left whatever its direction. In both, the lowest
        // free slot takes the next lowest that fits.
        for (int pass = 0; pass < 2; ++pass)
            for (size_t i = 0; i < list.size(); ++i) {
                if (paired[i])
                    continue;
                for (size_t j = i + 1; j < list.size(); ++j) {
                    // Slot / 3 is the face, so a face is not made its own neighbour. Slots 4 and 9
                    // belong to faces 1 and 3 and, once paired, hold 3 and 1.
                    if (paired[j] || list[i] / 3 == list[j] / 3)
                        continue;
                    if (pass == 0 && rep(indices[list[i]]) == rep(indices[list[j]]))
                        continue;
                    paired[i] = paired[j] = true;
                    adjacency[list[i]] = list[j] / 3;
                    adjacency[list[j]] = list[i] / 3;
                    break;
                }
            }
    }
}

struct Case {
    std::string name;
    size_t vertices;
    std::vector<uint32_t> indices;
};

// A grid of w x h quads, two faces each, the way terrain and walls come.
std::vector<uint32_t> Grid(uint32_t w, uint32_t h)
{
    std::vector<uint32_t> indices;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // For w = 80, the first quad of row 1 has a = 81, b = 82, c = 162 and d = 163. Both
            // faces share the diagonal from a to d.
            const uint32_t a = y * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    return indices;
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    cases.push_back({"grid", 81 * 61, Grid(80, 60)});
    // The fixed seed gives the same faces on each run, so a disagreement can be reproduced.
    std::mt19937 random(7);
    {
        // Faces between random vertices: many edges shared by three and more faces, either way.
        Case soup{"soup", 300, {}};
        for (int i = 0; i < 4000 * 3; ++i)
            soup.indices.push_back(random() % 300);
        cases.push_back(soup);
    }
    {
        // A grid with degenerate faces, repeated faces and faces turned round.
        Case odd{"odd", 41 * 41, Grid(40, 40)};
        // Taken before the loop because the appended faces make the index list grow.
        const size_t gridFaces = odd.indices.size() / 3;
        for (size_t f = 0; f + 1 < gridFaces; f += 7) {
            const uint32_t* next = &odd.indices[(f + 1) * 3];
            // Copied out first, because the inserts below may move the vector's storage and leave
            // next dangling.
            const uint32_t repeated[3] = {next[0], next[1], next[2]}, turned[3] = {next[2], next[1], next[0]};
            odd.indices.insert(odd.indices.end(), repeated, repeated + 3);
            odd.indices.insert(odd.indices.end(), turned, turned + 3);
            odd.indices[f * 3 + 1] = odd.indices[f * 3];
        }
        cases.push_back(odd);
    }
    {
        // A fan around one vertex with more faces than the valence table holds.
        Case fan{"fan", 402, {}};
        for (uint32_t i = 1; i <= 400; ++i)
            fan.indices.insert(fan.indices.end(), {0, i, i + 1});
        cases.push_back(fan);
    }
    cases.push_back({"one face", 3, {0, 1, 2}});
    return cases;
}

TEST(MeshOrder, VertexCacheOrderAndAdjacencyAgreeWithThePlainForms)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const size_t faces = c.indices.size() / 3;
        // Groups as attribute sorting makes them: all faces, and every third face apart.
        std::vector<uint32_t> all(faces);
        std::iota(all.begin(), all.end(), 0u);
        std::vector<uint32_t> some;
        for (uint32_t f = 1; f < faces; f += 3)
            some.push_back(f);
        for (const std::vector<uint32_t>* group : {&all, &some}) {
            const std::vector<uint32_t> order = d3dx8::OrderFacesForVertexCache(c.indices.data(), *group, c.vertices);
            EXPECT_EQ(order, PlainCacheOrder(c.indices.data(), *group, c.vertices));
        }
        // Point representatives joining every fifth vertex with its neighbour.
        std::vector<uint32_t> reps(c.vertices);
        std::iota(reps.begin(), reps.end(), 0u);
        // Vertex 5 goes to 4 and 10 to 9. Those targets are not multiples of five, so each one
        // represents itself and no chains arise.
        for (size_t v = 5; v < c.vertices; v += 5)
            reps[v] = uint32_t(v - 1);
        for (const uint32_t* r : {static_cast<const uint32_t*>(nullptr), static_cast<const uint32_t*>(reps.data())}) {
            std::vector<uint32_t> fast(faces * 3), plain(faces * 3);
            d3dx8::AdjacencyFromPointReps(c.indices.data(), faces, r, fast.data());
            PlainAdjacency(c.indices.data(), faces, r, plain.data());
            EXPECT_EQ(fast, plain);
        }
    }
}

}  // namespace

namespace {

// Each vertex's representative: the first vertex at exactly its position (-0 equal to 0, a NaN
// coordinate never equal to anything).
std::vector<uint32_t> PlainExactReps(const std::vector<float>& positions)
{
    const size_t count = positions.size() / 3;
    std::vector<uint32_t> reps(count);
    for (size_t v = 0; v < count; ++v) {
        reps[v] = uint32_t(v);
        // The search runs upward and stops at the first match. A point with a NaN matches nothing
        // and keeps its own number.
        for (size_t w = 0; w < v; ++w)
            if (positions[w * 3] == positions[v * 3] && positions[w * 3 + 1] == positions[v * 3 + 1] &&
                positions[w * 3 + 2] == positions[v * 3 + 2]) {
                reps[v] = uint32_t(w);
                break;
            }
    }
    return reps;
}

TEST(MeshOrder, ExactPointRepsAgreeWithThePlainForm)
{
    const float nan = std::nanf("");
    // The expected representatives are 0, 0, 2, 0 for the signed zeros and 0, 1, 2, 3, 2 for the
    // NaN points. The third case is filled in below.
    std::vector<std::pair<std::string, std::vector<float>>> cases = {
        {"signed zeros", {0, 0, 0, -0.0f, 0, -0.0f, 1, 0, 0, 0, -0.0f, 0}},
        {"not a number", {nan, 0, 0, nan, 0, 0, 1, 2, 3, 1, nan, 3, 1, 2, 3}},
        {"one place", {}},
    };
    for (int i = 0; i < 500; ++i)
        cases[2].second.insert(cases[2].second.end(), {5, 5, 5});
    // Many points, each repeated a few times in scattered places, with values close together.
    std::mt19937 random(11);
    std::vector<float> many;
    for (int i = 0; i < 6000; ++i) {
        const uint32_t p = random() % 2000;
        // Each p below 2000 has its own position, and an equal p gives identical floats.
        // Neighbouring z layers lie just 1e-7 apart, so any tolerance would join points that must
        // stay separate.
        many.insert(many.end(), {float(p % 13) * 0.5f, float(p / 13 % 13), float(p / 169) * 1e-7f});
    }
    cases.push_back({"repeated", many});
    for (const auto& [name, positions] : cases) {
        SCOPED_TRACE(name);
        const std::vector<uint32_t> reps = d3dx8::PointRepsFromPositions(
            reinterpret_cast<const uint8_t*>(positions.data()), positions.size() / 3, 12, 0.0f);
        EXPECT_EQ(reps, PlainExactReps(positions));
    }
}

}  // namespace
