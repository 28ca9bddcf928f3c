// Turns the meshes of a parsed .x file into one triangle list, as the mesh loader hands it out:
// every mesh of the file, placed by the transforms of the frames that hold it, polygons cut into
// fans, vertices split where a position is used with different normals, and the meshes'
// material lists joined into one.
#pragma once

#include "d3dx8/XFileDocument.h"
#include "d3dx8/XFileFailure.h"

#include <cstdint>
#include <string>
#include <vector>

namespace d3dx8 {

struct XMaterialData {
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float specular[3] = {0.0f, 0.0f, 0.0f};
    float emissive[3] = {0.0f, 0.0f, 0.0f};
    float power = 0.0f;
    std::string textureFilename;  // empty when the material has none
};

struct XMeshData {
    bool hasNormals = false;
    bool hasTexCoords = false;
    bool hasColors = false;
    std::vector<float> positions;   // 3 per vertex
    std::vector<float> normals;     // 3 per vertex when hasNormals
    std::vector<float> texCoords;   // 2 per vertex when hasTexCoords
    std::vector<uint32_t> colors;   // ARGB per vertex when hasColors
    std::vector<uint32_t> pointReps;  // per vertex: the first vertex at the same file position
    std::vector<uint32_t> indices;  // 3 per face
    std::vector<uint32_t> attributes;  // material index per face
    std::vector<XMaterialData> materials;

    size_t vertexCount() const { return positions.size() / 3; }
    size_t faceCount() const { return attributes.size(); }
};

enum class XMeshResult {
    Ok,
    NoMesh,       // the file holds no mesh with faces
    InvalidData,  // a mesh or one of its parts contradicts itself (counts, indices)
};

// A file refused says why in *failure (may be null).
XMeshResult BuildXMesh(const XDocument& document, XMeshData& out, XFileFailure* failure = nullptr);

}  // namespace d3dx8
