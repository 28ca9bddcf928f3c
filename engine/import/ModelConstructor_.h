// Builds one model from polygons, indexed triangles and indexed quads, each drawn with the current
// material: equal corners are welded into shared vertices, the triangles grouped into one part per
// material, and flat parts get their plane and light-buffer directions. A short-lived local object:
// filled, asked once for the model, destroyed.
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <vector>

class Material_;
class Model_;
struct ModelPart;

class ModelConstructor_ {
public:
    // Largest spread of the indices of one AddTriangles or AddQuads call.
    static constexpr uint32_t kMaxIndexRange = 0x100000;
    // Corner components closer than this count as equal when corners are welded.
    static constexpr float kWeldTolerance = 0.00001f;

    struct Vertex {
        float x, y, z, u, v;
    };

    ModelConstructor_();
    virtual ~ModelConstructor_();
    ModelConstructor_(const ModelConstructor_&) = delete;
    ModelConstructor_& operator=(const ModelConstructor_&) = delete;

    // The material of the geometry added next (a reference is kept; null draws with none).
    void SetMaterial(Material_* material);

    // A convex polygon as a triangle fan. Without texture coordinates a corner takes (x, 1 - y).
    // 0 (nothing added below 3 corners); E_FAIL for null positions.
    HRESULT AddPolygon(const D3DXVECTOR3* positions, uint32_t count, const D3DXVECTOR2* texCoords);
    // Indexed triangles (three indices each). E_INVALIDARG for null positions or indices; E_FAIL,
    // before anything is added, when the indices spread over more than kMaxIndexRange.
    HRESULT AddTriangles(const D3DXVECTOR3* positions, const uint32_t* indices, uint32_t count,
                         const D3DXVECTOR2* texCoords);
    // Indexed quads (four indices each), each as the triangles (0, 1, 2) and (3, 0, 2).
    HRESULT AddQuads(const D3DXVECTOR3* positions, const uint32_t* indices, uint32_t count,
                     const D3DXVECTOR2* texCoords);

    // Builds the model (meshes fully optimised only when both switches are set); *model is null on
    // failure. E_FAIL below 3 corners or 3 welded vertices. The lists are empty afterwards.
    HRESULT CreateModel(Model_** model, bool fullOptimize, bool meshBuildOption);

    // What has been added so far.
    uint32_t GetTriangleCount() const { return static_cast<uint32_t>(m_faces.size()); }

private:
    Vertex MakeVertex(const D3DXVECTOR3& position, const D3DXVECTOR2* texCoord) const;
    void TrackLongestEdge(const Vertex& a, const Vertex& b);
    void AddFace();
    HRESULT AddIndexed(const D3DXVECTOR3* positions, const uint32_t* indices, uint32_t count,
                       const D3DXVECTOR2* texCoords, uint32_t cornersPerFace);
    bool Less(uint32_t a, uint32_t b) const;
    bool Same(uint32_t a, uint32_t b) const;
    // Planar parts get their plane, one-sided flag and light-buffer directions.
    void SetPlanes(ModelPart& part, const std::vector<uint32_t>& indices) const;
    void Clear();

    Material_* m_material;
    std::vector<Vertex> m_corners;      // three per triangle
    std::vector<Material_*> m_faces;    // one counted reference per triangle
    std::vector<ModelPart> m_parts;
    std::vector<Vertex> m_vertices;     // welded
    std::vector<uint32_t> m_indices;    // three per triangle
    D3DXVECTOR3 m_longestEdge;
    float m_longestEdgeSq;
};
