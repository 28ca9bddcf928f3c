/*
 * Builds small meshes, part records, models and materials for scene tests and gives them one
 * shared back buffer. The fixture starts the engine in SetUp and keeps each model and material it
 * makes, so callers get pointers they must not release. In TearDown these go first and the engine
 * stops last.
 */
#include "SceneFixture.h"

#include "MovingAnimation.h"

#include "engine/core/BackBufferPart_.h"
#include "engine/import/Animation_.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/Material_.h"
#include "engine/render/TLXMesh_.h"

#include <cstring>

namespace rendertest {

MeshArrays Cube()
{
    MeshArrays m;
    // Each vertex is x, y, z, u, v. Corner 5 is binary 101, which gives the position (1, -1, 1)
    // and the texture coordinates (1, 0).
    for (int i = 0; i < 8; ++i)
        m.vertices.insert(m.vertices.end(), {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f,
                                             float(i & 1), float((i >> 1) & 1)});
    // Corner i has x from bit 0, y from bit 1, z from bit 2.
    const uint32_t sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    // Each side becomes two triangles that share the diagonal from its first to its third corner.
    for (const auto& s : sides)
        m.indices.insert(m.indices.end(), {s[0], s[1], s[2], s[0], s[2], s[3]});
    return m;
}

MeshArrays Square(float x0, float y0, float x1, float y1, float height)
{
    MeshArrays m;
    // v runs against y: the lower edge y0 has v = 1 and the upper edge y1 has v = 0.
    m.vertices = {x0, y0, height, 0, 1, x1, y0, height, 1, 1, x1, y1, height, 1, 0, x0, y1, height, 0, 0};
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

MeshArrays Join(const MeshArrays& a, const MeshArrays& b)
{
    MeshArrays m = a;
    m.vertices.insert(m.vertices.end(), b.vertices.begin(), b.vertices.end());
    // The second mesh's vertices now follow the first's, so its indices shift by that count: after
    // a square with 4 vertices, index 0 becomes 4.
    for (uint32_t index : b.indices)
        m.indices.push_back(index + a.VertexCount());
    return m;
}

void GiveRisingAnimation(Model_& model, const std::vector<int32_t>& partToNode)
{
    GiveMovingAnimation(model, partToNode, 2);
}

ModelPart PartRecord(int32_t firstFace, int32_t faceCount, Material_* material, int32_t source)
{
    ModelPart part;
    // Fields not set below stay zero. The unused source ids need -1 instead, since 0 is the
    // default kind of value a real source can have.
    std::memset(&part, 0, sizeof part);
    part.firstFace = firstFace;
    part.faceCount = faceCount;
    part.material = material;
    part.sourceId[0] = source;
    part.sourceId[1] = part.sourceId[2] = -1;
    return part;
}

uint32_t ModelVertexCount(Model_& model)
{
    uint32_t count = 0;
    auto* data = static_cast<DeviceSpecificModelData_*>(model.m_primary);
    // A model without device data counts as 0, and empty mesh places are passed over.
    for (uint32_t m = 0; data && m < data->m_meshCount; ++m)
        count += data->m_meshes[m] ? data->m_meshes[m]->m_mesh->GetNumVertices() : 0;
    return count;
}

void SceneFixture::SetUp()
{
    RenderFixture::SetUp();
    Start();
}

void SceneFixture::TearDown()
{
    // If a test has already stopped the engine, the pointers are only dropped, not released.
    if (g_pAllGlobals) {
        for (Model_* model : m_models)
            model->Release();
        for (Material_* material : m_materials)
            material->Release();
    }
    m_models.clear();
    m_materials.clear();
    // The back buffer holds a part on the primary device, so it must go before the base class
    // stops the engine.
    m_backBuffer.reset();
    RenderFixture::TearDown();
}

Model_* SceneFixture::MakeModel(const MeshArrays& mesh, const std::vector<ModelPart>& parts, uint8_t turned,
                                const std::vector<ModelLightInput>& lights)
{
    HRESULT status = E_FAIL;
    auto* model = new Model_(false, mesh.vertices.data(), nullptr, mesh.VertexCount(), mesh.indices.data(),
                             mesh.FaceCount(), parts.data(), static_cast<uint32_t>(parts.size()), nullptr, nullptr,
                             &status, false, turned, static_cast<uint32_t>(lights.size()), lights.data(), false);
    EXPECT_EQ(S_OK, status);
    m_models.push_back(model);
    return model;
}

Material_* SceneFixture::Color(float r, float g, float b, float a, bool twoSided)
{
    auto* material = new Material_(r, g, b, a, twoSided);
    m_materials.push_back(material);
    return material;
}

BackBufferPart_* SceneFixture::DrawPart()
{
    // Made on first use and then reused, so repeated calls return the same 64 by 64 part.
    if (!m_backBuffer) {
        m_backBuffer = std::make_unique<BackBuffer_>(nullptr);
        m_backBuffer->AddPart(g_pAllGlobals->m_devices.m_primary, RECT{0, 0, 64, 64}, 0, 0);
    }
    return m_backBuffer->m_parts[0];
}

}  // namespace rendertest
