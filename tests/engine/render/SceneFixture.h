// Tests of models, objects and their drawing: a started engine on the memory Direct3D module and
// small geometry made on the spot.
#pragma once

#include "RenderFixture.h"
#include "engine/core/BackBuffer_.h"
#include "engine/render/Model_.h"

#include <memory>
#include <vector>

class Material_;

namespace rendertest {

struct MeshArrays {
    std::vector<float> vertices;  // x, y, z, u, v
    std::vector<uint32_t> indices;
    uint32_t VertexCount() const { return static_cast<uint32_t>(vertices.size() / 5); }
    uint32_t FaceCount() const { return static_cast<uint32_t>(indices.size() / 3); }
};

// A cube from -1 to 1 whose eight corners every side shares; two faces per side, in the side order
// -z, +z, -y, +y, -x, +x, wound counter-clockwise seen from outside.
MeshArrays Cube();
// A square in the plane z = height from (x0, y0) to (x1, y1): two faces facing +z.
MeshArrays Square(float x0, float y0, float x1, float y1, float height = 0.0f);
// The meshes joined, indices moved along.
MeshArrays Join(const MeshArrays& a, const MeshArrays& b);

// A part record with its faces and material, no source ids but the first.
ModelPart PartRecord(int32_t firstFace, int32_t faceCount, Material_* material = nullptr, int32_t source = 0);

// Sum of the vertex counts of the model's meshes.
uint32_t ModelVertexCount(Model_& model);

// Gives the model an animation of one node that rises by 2 in z over the first second; the parts'
// source ids pick the node through `partToNode` (-1: none).
void GiveRisingAnimation(Model_& model, const std::vector<int32_t>& partToNode);

class SceneFixture : public RenderFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A model of the arrays and parts (counted; released at the end of the test unless released
    // before).
    Model_* MakeModel(const MeshArrays& mesh, const std::vector<ModelPart>& parts, uint8_t turned = 0,
                      const std::vector<ModelLightInput>& lights = {});
    // A colour material (counted; released at the end of the test).
    Material_* Color(float r, float g, float b, float a = 1.0f, bool twoSided = false);
    // A part of a back buffer on the primary device, for drawing.
    BackBufferPart_* DrawPart();

    std::vector<Model_*> m_models;
    std::vector<Material_*> m_materials;
    std::unique_ptr<BackBuffer_> m_backBuffer;
};

}  // namespace rendertest
