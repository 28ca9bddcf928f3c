// Builds the sample projects' models from flat faces through the engine's model constructor. Every
// face gets a material of its own, so that it becomes a planar part of its own: it keeps flat
// normals and gets its own light buffer when shadows are computed.
#pragma once

#include "d3dx8/D3DX8Math.h"

#include <cstdint>
#include <vector>

class Material_;
class Model_;

namespace samples {

// How a face looks.
struct Surface {
    const char* texture = nullptr;  // a picture name, or none
    D3DCOLORVALUE color = {1, 1, 1, 1};
    float repeat = 1.0f;  // metres per repetition of the picture
    bool mirror = false;  // a mirror surface of the reflection passes
};

// Part category of mirror surfaces, and the threshold their materials pass.
inline constexpr int32_t kMirrorCategory = 0x5000;
inline constexpr float kMirrorValue = 1.0f;

class ModelBuilder {
public:
    ModelBuilder() = default;
    ModelBuilder(const ModelBuilder&) = delete;
    ModelBuilder& operator=(const ModelBuilder&) = delete;
    ~ModelBuilder();

    // A convex planar face whose corners run counter-clockwise seen from its front; the picture is
    // laid along the first edge, from the first corner.
    void Face(const std::vector<D3DXVECTOR3>& corners, const Surface& surface);
    // The six sides of a box facing outwards (the bottom only when asked).
    void Box(const D3DXVECTOR3& min, const D3DXVECTOR3& max, const Surface& surface, bool bottom = false);

    // The model (one reference for the caller); throws when the engine cannot build it.
    Model_* Build();

private:
    Material_* MaterialOf(const Surface& surface);

    struct Pending {
        std::vector<D3DXVECTOR3> corners;
        std::vector<D3DXVECTOR2> texCoords;
        Material_* material;
        bool mirror;
    };
    std::vector<Pending> m_faces;
};

}  // namespace samples
