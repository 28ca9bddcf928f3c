/*
 * Holds one device's meshes for a model: the constructor takes over the array, and the destructor
 * releases its entries and frees it.
 */
#include "engine/render/DeviceSpecificModelData_.h"

#include "engine/render/Model_.h"
#include "engine/render/TLXMesh_.h"

DeviceSpecificModelData_::DeviceSpecificModelData_(IDirect3DDevice8* device, Model_* model, TLXMesh_** meshes)
    : m_device(device),
      m_meshes(meshes),
      m_meshCount(model ? model->m_meshCount : 0),
      m_model(model),
      m_fvf(model ? model->m_fvf : 0)
{
}

DeviceSpecificModelData_::~DeviceSpecificModelData_()
{
    if (m_meshes) {
        // Uses the count copied at construction, not the model's.
        for (uint32_t i = 0; i < m_meshCount; ++i) {
            if (m_meshes[i])
                m_meshes[i]->Release();
        }
        delete[] m_meshes;
    }
}
