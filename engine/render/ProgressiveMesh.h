// A progressive mesh: a coarse base mesh and the vertex splits that refine it, drawn at the level
// the model's level-of-detail factor asks for. The model drawing and the model statistics use it.
#pragma once

#include <cstdint>

class TLXMesh_;

class ProgressiveMesh {
public:
    // Refines or coarsens to `target` positions and rebuilds the drawn mesh.
    void SetLevel(uint32_t target);
    // The wedge count of the fully refined mesh.
    uint32_t GetCapacity() const;
    // The mesh built for the current level; null when none could be built.
    TLXMesh_* GetMesh() const;
    // Vertex and face counts of the base mesh and of the fully refined mesh.
    void GetCounts(uint32_t* minVertices, uint32_t* maxVertices, uint32_t* minFaces, uint32_t* maxFaces) const;
    void Release();
};
