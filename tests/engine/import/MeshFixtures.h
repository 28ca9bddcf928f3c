// Meshes for the codec tests: built from plain arrays on a memory device, and read back.
#pragma once

#include "MemoryDirect3D.h"
#include "d3dx8/D3DXMesh.h"
#include "engine/render/Model_.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace importtest {

// A vertex of the engine's own format: position, normal, two texture sets.
struct EngineVertex {
    float position[3];
    float normal[3];
    float tex0[2];
    float tex1[2];
};

struct TestMesh {
    std::vector<EngineVertex> vertices;
    std::vector<uint32_t> indices;     // three per face
    std::vector<uint32_t> attributes;  // one per face
    uint32_t FaceCount() const { return static_cast<uint32_t>(indices.size() / 3); }
};

// A unit cube with 24 vertices (4 per side), one attribute per pair of opposite sides.
TestMesh Cube();
// n x n vertices on the plane z = height, two triangles per cell, all with the attribute.
TestMesh Grid(uint32_t n, float height = 0.0f, uint32_t attribute = 0);
// Appends b's vertices and faces to a.
void Append(TestMesh& a, const TestMesh& b);

// A managed mesh of the test mesh in the engine's format (0x212); null on failure.
ID3DXMesh* MakeMesh(IDirect3DDevice8* device, const TestMesh& mesh);

// Part records with default source ids: part k has attribute k in mesh `meshIndex[k]`.
std::vector<ModelPart> Parts(const std::vector<int32_t>& meshIndex);

// One corner of a read-back face: the vertex's floats in the mesh's layout.
struct Face {
    std::array<std::vector<float>, 3> corners;
    uint32_t attribute;
};
struct MeshContents {
    DWORD fvf = 0;
    uint32_t vertexCount = 0;
    std::vector<std::vector<float>> vertices;  // every float of each vertex
    std::vector<std::array<uint32_t, 3>> indices;
    std::vector<uint32_t> attributes;
    std::vector<Face> Faces() const;
};
MeshContents ReadMesh(ID3DXMesh* mesh);

// A device of its own for tests that need no engine.
class MemoryDeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    rendertest::MemoryDevice* device = nullptr;
};

}  // namespace importtest
