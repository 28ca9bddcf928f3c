#include "engine/render/Model_.h"

#include "d3dx8/MeshUtilities.h"
#include "engine/render/Material_.h"
#include "engine/render/Animation_.h"
#include "engine/render/DeviceSpecificModelData_.h"
#include "engine/render/TLXMesh_.h"

#include <algorithm>
#include <cmath>
#include <cstring>

Model_::Model_(LoadRecord* record) : LoadedPart_(record)
{
    Init();
}

Model_::~Model_()
{
    Clear();
}

void Model_::Init()
{
    m_parts = nullptr;
    m_partCount = 0;
    m_nameList = nullptr;
    m_nameCount = 0;
    m_taggedBlocks.clear();
    m_lightCount = 0;
    m_lights = nullptr;
    m_blobOption = 0;
    m_adjacency = nullptr;
    m_vertexSize = 0;
    m_fvf = 0;
    m_turned = 0;
    m_blobOptions[0] = 0;
    m_blobOptions[1] = 1;
    m_blobOptions[2] = 0;
    m_blobOptions[3] = 1;
    m_blobOptionValue = 0;
    m_secondMeshes = nullptr;
    m_meshCount = 0;
    m_lodFactor = 1.0f;
    std::fill(std::begin(m_ownBox), std::end(m_ownBox), 0.0f);
    std::fill(std::begin(m_currentBox), std::end(m_currentBox), 0.0f);
    m_keptOption = 0;
    std::fill(std::begin(m_keptWords), std::end(m_keptWords), 0u);
    std::fill(std::begin(m_ownCentre), std::end(m_ownCentre), 0.0f);
    std::fill(std::begin(m_currentCentre), std::end(m_currentCentre), 0.0f);
    m_radius = 0.0f;
    std::fill(std::begin(m_eye), std::end(m_eye), 0.0f);
    m_clipOverride = 0;
    m_notPickable = 0;
    m_currentObject = nullptr;
    m_objects.clear();
    m_animation = nullptr;
    m_drawMode = 0;
    m_drawContext = nullptr;
    m_objectCount = 0;
    m_drawLight = nullptr;
    m_keptOption2 = 1;
    m_noSplit = 0;
    m_growthEnabled = 0;
    m_growthStartTime = 0.0f;
    m_growthEndTime = 0.0f;
    for (int i = 0; i < 3; ++i) {
        m_growthStartScale[i] = 1.0f;
        m_growthEndScale[i] = 1.0f;
    }
    m_levelsOfDetail.clear();
    m_variants.clear();
    m_batchLeaders.clear();
}

void Model_::Clear()
{
    if (m_parts) {
        for (uint32_t i = 0; i < m_partCount; ++i) {
            // Directly: the flat release does nothing once the engine has stopped.
            if (m_parts[i].material)
                m_parts[i].material->Release();
        }
        delete[] m_parts;
    }
    if (m_adjacency) {
        for (uint32_t i = 0; i < m_meshCount; ++i) {
            if (m_adjacency[i])
                m_adjacency[i]->Release();
        }
        delete[] m_adjacency;
    }
    for (ModelTaggedBlock& block : m_taggedBlocks)
        delete[] static_cast<unsigned char*>(block.data);
    delete[] m_lights;
    delete[] m_secondMeshes;
    delete[] m_nameList;
    if (m_animation)
        ReleaseAnimationRef(&m_animation);
    ReleaseDeviceData();
    Init();
}

void Model_::SetAnimation(Animation_* animation)
{
    if (m_animation)
        ReleaseAnimationRef(&m_animation);
    m_animation = animation;
    if (animation)
        AnimationAddRef(animation);
    for (uint32_t i = 0; i < m_partCount; ++i)
        m_parts[i].animationTrack = animation ? AnimationGetPartTrack(animation, m_parts[i].sourceId[0]) : nullptr;
}

void Model_::ComputeBounds()
{
    const float big = 1e10f;
    float box[6] = {big, big, big, -big, -big, -big};
    auto* data = static_cast<DeviceSpecificModelData_*>(m_primary);
    for (uint32_t m = 0; data && m < data->m_meshCount; ++m) {
        TLXMesh_* mesh = data->m_meshes[m];
        BYTE* vertices = nullptr;
        if (!mesh || FAILED(mesh->m_mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices)))
            continue;
        D3DXVECTOR3 low, high;
        if (SUCCEEDED(D3DXComputeBoundingBox(vertices, mesh->m_mesh->GetNumVertices(), m_fvf, &low, &high))) {
            box[0] = std::min(box[0], low.x);
            box[1] = std::min(box[1], low.y);
            box[2] = std::min(box[2], low.z);
            box[3] = std::max(box[3], high.x);
            box[4] = std::max(box[4], high.y);
            box[5] = std::max(box[5], high.z);
        }
        mesh->m_mesh->UnlockVertexBuffer();
    }
    std::copy(box, box + 6, m_ownBox);
    std::copy(box, box + 6, m_currentBox);
    for (int i = 0; i < 3; ++i) {
        m_ownCentre[i] = (box[i] + box[i + 3]) / 2;
        m_currentCentre[i] = m_ownCentre[i];
    }
    const float dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
    m_radius = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;

    for (uint32_t p = 0; p < m_partCount; ++p) {
        ModelPart& part = m_parts[p];
        float partBox[6] = {big, big, big, -big, -big, -big};
        TLXMesh_* mesh = data && part.meshIndex >= 0 && static_cast<uint32_t>(part.meshIndex) < data->m_meshCount
                             ? data->m_meshes[part.meshIndex]
                             : nullptr;
        BYTE* vertices = nullptr;
        BYTE* indices = nullptr;
        if (mesh && part.faceCount > 0 && part.firstFace >= 0 &&
            SUCCEEDED(mesh->m_mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices))) {
            if (SUCCEEDED(mesh->m_mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices))) {
                const DWORD faces = mesh->m_mesh->GetNumFaces();
                const DWORD count = mesh->m_mesh->GetNumVertices();
                const auto* index = reinterpret_cast<const uint16_t*>(indices);
                const DWORD end = std::min<DWORD>(faces, static_cast<DWORD>(part.firstFace) + part.faceCount);
                for (DWORD i = static_cast<DWORD>(part.firstFace) * 3; i < end * 3; ++i) {
                    if (index[i] >= count)
                        continue;
                    float position[3];
                    std::memcpy(position, vertices + static_cast<size_t>(index[i]) * m_vertexSize, sizeof position);
                    for (int a = 0; a < 3; ++a) {
                        partBox[a] = std::min(partBox[a], position[a]);
                        partBox[a + 3] = std::max(partBox[a + 3], position[a]);
                    }
                }
                mesh->m_mesh->UnlockIndexBuffer();
            }
            mesh->m_mesh->UnlockVertexBuffer();
        }
        std::copy(partBox, partBox + 6, part.ownBox);
        std::copy(partBox, partBox + 6, part.currentBox);
    }
}
