/*
 * Finds a resource's data for a device, creating it on first use, and frees it all on release.
 * Find tries the primary data, then the last used, then the list, so repeated use of one device
 * avoids the search.
 */
#include "engine/render/DeviceSpecificDataHandler_.h"

void DeviceSpecificDataHandler_::ReleaseDeviceData()
{
    for (DeviceSpecificDataContainer_* data : m_others)
        delete data;
    m_others.clear();
    delete m_primary;
    m_primary = nullptr;
    // Points into the list just deleted, so it must be cleared too.
    m_last = nullptr;
}

DeviceSpecificDataHandler_::~DeviceSpecificDataHandler_()
{
    DeviceSpecificDataHandler_::ReleaseDeviceData();
}

DeviceSpecificDataContainer_* DeviceSpecificDataHandler_::Find(IDirect3DDevice8* device)
{
    if (!device)
        return nullptr;
    if (m_primary && m_primary->GetDevice() == device)
        return m_primary;
    if (m_last && m_last->GetDevice() == device)
        return m_last;
    for (DeviceSpecificDataContainer_* data : m_others) {
        if (data->GetDevice() == device) {
            m_last = data;
            return data;
        }
    }
    // A failure is not remembered; the next call for this device tries again.
    DeviceSpecificDataContainer_* data = CreateDeviceData(device);
    if (!data)
        return nullptr;
    m_others.push_back(data);
    m_last = data;
    return data;
}

DeviceSpecificDataContainer_* DeviceSpecificDataHandler_::Apply(IDirect3DDevice8* device,
                                                                const RenderParamsStruct_TYP* params,
                                                                const PassState* pass)
{
    DeviceSpecificDataContainer_* data = Find(device);
    if (data)
        data->Apply(params, pass);
    return data;
}
