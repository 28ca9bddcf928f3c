#include "d3dx8/StripBuilder.h"

#include <algorithm>

namespace d3dx8 {

namespace {

// The directed edges of the faces, grouped by their first vertex: each group lists its edges'
// second vertices and faces, the face added last first, which is the order in which a strip takes
// the faces sharing one directed edge. Vertex numbers far above the edge count are first mapped
// to dense ones, so that the groups take room by the edges, not by the largest index.
class EdgeTable {
public:
    EdgeTable(const uint32_t* indices, const std::vector<uint32_t>& faces)
    {
        const size_t edges = faces.size() * 3;
        uint32_t largest = 0;
        for (uint32_t face : faces) {
            const uint32_t* t = indices + static_cast<size_t>(face) * 3;
            largest = std::max({largest, t[0], t[1], t[2]});
        }
        if (largest > edges + 65536) {
            dense_.reserve(edges);
            for (uint32_t face : faces) {
                const uint32_t* t = indices + static_cast<size_t>(face) * 3;
                dense_.insert(dense_.end(), t, t + 3);
            }
            std::sort(dense_.begin(), dense_.end());
            dense_.erase(std::unique(dense_.begin(), dense_.end()), dense_.end());
        }
        const size_t groups = dense_.empty() ? size_t(largest) + 1 : dense_.size();
        first_.assign(groups + 1, 0);
        for (uint32_t face : faces) {
            const uint32_t* t = indices + static_cast<size_t>(face) * 3;
            for (uint32_t k = 0; k < 3; ++k)
                ++first_[Group(t[k]) + 1];
        }
        for (size_t g = 0; g < groups; ++g)
            first_[g + 1] += first_[g];
        // Each group fills from its end, so that its last edge added comes first.
        std::vector<uint32_t> end(first_.begin() + 1, first_.end());
        entries_.resize(edges);
        for (uint32_t i = 0; i < faces.size(); ++i) {
            const uint32_t* t = indices + static_cast<size_t>(faces[i]) * 3;
            for (uint32_t k = 0; k < 3; ++k)
                entries_[--end[Group(t[k])]] = {t[(k + 1) % 3], i};
        }
    }

    struct Entry {
        uint32_t to;
        uint32_t face;  // position in the face list
    };
    // The edges leaving `from`, in the order described above.
    const Entry* Begin(uint32_t from) const
    {
        const size_t g = Find(from);
        return g == kNone ? nullptr : entries_.data() + first_[g];
    }
    const Entry* End(uint32_t from) const
    {
        const size_t g = Find(from);
        return g == kNone ? nullptr : entries_.data() + first_[g + 1];
    }

private:
    static constexpr size_t kNone = ~size_t(0);
    size_t Group(uint32_t vertex) const
    {
        if (dense_.empty())
            return vertex;
        return size_t(std::lower_bound(dense_.begin(), dense_.end(), vertex) - dense_.begin());
    }
    size_t Find(uint32_t vertex) const
    {
        if (dense_.empty())
            return vertex + size_t(1) < first_.size() ? vertex : kNone;
        const auto at = std::lower_bound(dense_.begin(), dense_.end(), vertex);
        return at != dense_.end() && *at == vertex ? size_t(at - dense_.begin()) : kNone;
    }

    std::vector<uint32_t> dense_;  // the vertex numbers, sorted, when they are mapped
    std::vector<uint32_t> first_;  // per group, where its edges start; one more for the end
    std::vector<Entry> entries_;
};

class Builder {
public:
    Builder(const uint32_t* indices, const std::vector<uint32_t>& faces)
        : indices_(indices), faces_(faces), edges_(indices, faces)
    {
        used_.assign(faces.size(), 0);
    }

    TriangleStrips run()
    {
        TriangleStrips strips;
        std::vector<uint32_t> best, bestFaces, trial, trialFaces;
        for (uint32_t start = 0; start < faces_.size(); ++start) {
            if (used_[start])
                continue;
            // Try the three rotations of the starting triangle and keep the longest strip.
            best.clear();
            bestFaces.clear();
            for (uint32_t rotation = 0; rotation < 3; ++rotation) {
                grow(start, rotation, trial, trialFaces);
                if (trialFaces.size() > bestFaces.size()) {
                    best.swap(trial);
                    bestFaces.swap(trialFaces);
                }
            }
            for (uint32_t f : bestFaces) {
                used_[f] = 1;
                strips.faceOrder.push_back(faces_[f]);
            }
            strips.indices.insert(strips.indices.end(), best.begin(), best.end());
            strips.lengths.push_back(static_cast<uint32_t>(bestFaces.size()));
        }
        return strips;
    }

private:
    // An unused face (other than those in this trial) holding the directed edge from -> to.
    bool findFace(uint32_t from, uint32_t to, uint32_t& face, uint32_t& third)
    {
        for (const EdgeTable::Entry *it = edges_.Begin(from), *last = edges_.End(from); it != last; ++it) {
            const uint32_t f = it->face;
            if (it->to != to || used_[f] || trialMark_[f] == trialId_)
                continue;
            const uint32_t* t = indices_ + static_cast<size_t>(faces_[f]) * 3;
            for (uint32_t k = 0; k < 3; ++k)
                if (t[k] == from && t[(k + 1) % 3] == to) {
                    third = t[(k + 2) % 3];
                    face = f;
                    return true;
                }
        }
        return false;
    }

    void grow(uint32_t start, uint32_t rotation, std::vector<uint32_t>& strip, std::vector<uint32_t>& faces)
    {
        if (trialMark_.size() != faces_.size())
            trialMark_.assign(faces_.size(), 0);
        ++trialId_;
        strip.clear();
        faces.clear();
        const uint32_t* t = indices_ + static_cast<size_t>(faces_[start]) * 3;
        strip = {t[rotation], t[(rotation + 1) % 3], t[(rotation + 2) % 3]};
        faces.push_back(start);
        trialMark_[start] = trialId_;
        for (;;) {
            const size_t i = strip.size() - 2;  // index of the next triangle
            const uint32_t a = strip[i], b = strip[i + 1];
            uint32_t face = 0, third = 0;
            // The next triangle's first directed edge is (a, b) when i is even, (b, a) when odd.
            const bool found = (i % 2 == 0) ? findFace(a, b, face, third) : findFace(b, a, face, third);
            if (!found)
                break;
            strip.push_back(third);
            faces.push_back(face);
            trialMark_[face] = trialId_;
        }
    }

    const uint32_t* indices_;
    const std::vector<uint32_t>& faces_;
    EdgeTable edges_;
    std::vector<uint8_t> used_;
    std::vector<uint32_t> trialMark_;
    uint32_t trialId_ = 0;
};

}  // namespace

TriangleStrips BuildTriangleStrips(const uint32_t* indices, const std::vector<uint32_t>& faces)
{
    return Builder(indices, faces).run();
}

}  // namespace d3dx8
