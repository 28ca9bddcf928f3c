// A progressive mesh: a coarse base mesh and the vertex splits that refine it one vertex at a
// time, drawn at the level the model's level-of-detail factor asks for. The model drawing and the
// model statistics use it.
#pragma once

#include <cstdint>
#include <vector>

class Object_;
class TLXMesh_;
struct D3DXMATRIX;
struct PartAnimation;

// A corner's vertex data: the position it stands on, its normal and texture coordinates.
struct ProgressiveMeshWedge {
    int32_t position;
    float normal[3];
    float uv[2];
};

// Three wedges, the faces across the edges from corner k to corner k + 1 (-1 for none), and the
// attribute id.
struct ProgressiveMeshFace {
    int32_t wedge[3];
    int32_t neighbour[3];
    int32_t attribute;
};

// Flag word of a vertex split.
enum : uint16_t {
    VSPLIT_CORNER_MASK = 0x3,
    VSPLIT_WEDGE_FLAG0 = 0x4,  // nine wedge flags, bits 2 to 10
    VSPLIT_FIRST_ATTRIBUTE_FROM_FACE = 0x800,
    VSPLIT_SECOND_ATTRIBUTE_FROM_FACE = 0x1000,
};
constexpr uint32_t kVertexSplitWedgeFlags = 9;

// Splits the vertex at corner (flags & 3) of `face`. The faces met by walking around the vertex
// move to the new vertex: with a positive rotation count, the face and the next rotation - 1 faces
// in the direction of each face's edge arriving at the vertex, and a new face closes each side;
// otherwise the face and -rotation faces in the other direction up to the border, and one new face
// closes the inner side. The new position is the old one plus `delta`; the old one moves by
// -delta. Every wedge of the vertex that the moving faces use gets a twin on the new position; the
// i-th of them (in the moving faces' order) with wedge flag i takes the next five values of
// `wedgeData` (normal and texture-coordinate deltas), added to the twin and taken from the old
// wedge. The new faces use the neighbouring faces' wedges.
struct VertexSplitRecord {
    uint16_t face;
    int16_t rotation;
    uint16_t flags;
    uint32_t attribute[2];  // of the first and the second new face
    float delta[3];
    std::vector<float> wedgeData;
};

class ProgressiveMesh {
public:
    // A mesh at its base level (built on the primary device), refined by the splits up to
    // `capacity` wedges; one reference. Null when the base names wedges, positions or faces it
    // does not have.
    static ProgressiveMesh* Create(std::vector<ProgressiveMeshWedge> wedges, std::vector<ProgressiveMeshFace> faces,
                                   std::vector<float> positions, std::vector<VertexSplitRecord> splits,
                                   uint32_t capacity);
    ProgressiveMesh(const ProgressiveMesh&) = delete;
    ProgressiveMesh& operator=(const ProgressiveMesh&) = delete;

    void AddRef() { ++m_refCount; }
    void Release();

    // Refines or coarsens to `target` positions and rebuilds the drawn mesh. A split that cannot
    // be made on the mesh stops the refinement and leaves the mesh drawn before.
    void SetLevel(uint32_t target);
    // The wedge count of the fully refined mesh.
    uint32_t GetCapacity() const;
    // The mesh built for the current level; null when none could be built.
    TLXMesh_* GetMesh() const;
    // Draws one part of the current level as DrawPartInstances does; nothing when no mesh is built.
    void DrawInstanced(uint32_t part, const std::vector<Object_*>& instances, const D3DXMATRIX* mirror,
                       bool writeStencil, bool insideStencil, int32_t reference,
                       const PartAnimation& animation) const;
    // Vertex and face counts of the base mesh and of the fully refined mesh.
    void GetCounts(uint32_t* minVertices, uint32_t* maxVertices, uint32_t* minFaces, uint32_t* maxFaces) const;

    // The current level's arrays (three floats per position).
    const std::vector<ProgressiveMeshWedge>& Wedges() const { return m_wedges; }
    const std::vector<ProgressiveMeshFace>& Faces() const { return m_faces; }
    const std::vector<float>& Positions() const { return m_positions; }
    uint32_t PositionCount() const { return static_cast<uint32_t>(m_positions.size() / 3); }
    // Splits applied so far.
    uint32_t AppliedSplits() const { return m_nextSplit; }

private:
    ProgressiveMesh() = default;
    ~ProgressiveMesh();

    void RestoreBase();
    bool ApplySplit(const VertexSplitRecord& split);
    void Rebuild();

    int32_t m_refCount = 1;
    std::vector<ProgressiveMeshWedge> m_wedges;
    std::vector<ProgressiveMeshFace> m_faces;
    std::vector<float> m_positions;
    uint32_t m_capacity = 0;
    std::vector<ProgressiveMeshWedge> m_baseWedges;
    std::vector<ProgressiveMeshFace> m_baseFaces;
    std::vector<float> m_basePositions;
    std::vector<VertexSplitRecord> m_splits;
    uint32_t m_nextSplit = 0;
    uint32_t m_target = UINT32_MAX;  // none asked for yet
    TLXMesh_* m_mesh = nullptr;
};
