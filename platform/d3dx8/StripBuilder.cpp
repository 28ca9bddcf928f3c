#include "d3dx8/StripBuilder.h"

#include <unordered_map>

namespace d3dx8 {

namespace {

uint64_t edgeKey(uint32_t from, uint32_t to) { return (static_cast<uint64_t>(from) << 32) | to; }

class Builder {
public:
    Builder(const uint32_t* indices, const std::vector<uint32_t>& faces) : indices_(indices), faces_(faces)
    {
        edges_.reserve(faces.size() * 3);
        for (uint32_t i = 0; i < faces.size(); ++i) {
            const uint32_t* t = indices + static_cast<size_t>(faces[i]) * 3;
            for (uint32_t k = 0; k < 3; ++k)
                edges_.emplace(edgeKey(t[k], t[(k + 1) % 3]), i);
        }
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
        auto [first, last] = edges_.equal_range(edgeKey(from, to));
        for (auto it = first; it != last; ++it) {
            const uint32_t f = it->second;
            if (used_[f] || trialMark_[f] == trialId_)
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
    std::unordered_multimap<uint64_t, uint32_t> edges_;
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
