/*
 * Answers the Direct3D 8 calls from what a test has written into a ScriptedDirect3D. Its
 * constructor makes it the current script and registers a module whose Direct3DCreate8 is
 * ScriptedCreate; that returns a ScriptedD3D bound to the script, and its CreateDevice logs the
 * request and hands out a ScriptedDevice. Interface objects and devices keep a reference to the
 * script and lower its live counts when they go, so the script must outlive them.
 */
#include "ScriptedDirect3D.h"

#include "win32/kernel/LastError.h"

#include "com/ComObject.h"
#include "win32/kernel/Modules.h"

#include <cstring>

namespace enginetest {

namespace {

// Direct3DCreate8 takes no context argument, so the script is found through this pointer. It names
// the one constructed last and becomes null when a script is destroyed, so only one should exist
// at a time.
ScriptedDirect3D* g_current = nullptr;

class ScriptedD3D final : public korvelin::com::ComObject<IDirect3D8> {
public:
    explicit ScriptedD3D(ScriptedDirect3D& script) : m_script(script) { ++m_script.liveObjects; }
    ~ScriptedD3D() override { --m_script.liveObjects; }

    UINT GetAdapterCount() override { return static_cast<UINT>(m_script.adapters.size()); }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* id) override
    {
        if (adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        // Clears the whole identifier, so everything but the vendor reads as zero or an empty
        // string.
        std::memset(id, 0, sizeof *id);
        id->VendorId = m_script.adapters[adapter].vendorId;
        return D3D_OK;
    }
    UINT GetAdapterModeCount(UINT) override { return 1; }
    // There is one mode per adapter, the current one, and the mode index is ignored.
    HRESULT EnumAdapterModes(UINT adapter, UINT, D3DDISPLAYMODE* mode) override { return GetAdapterDisplayMode(adapter, mode); }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        if (adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        *mode = m_script.adapters[adapter].mode;
        return D3D_OK;
    }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT, BOOL) override
    {
        // An adapter index out of range throws from at() here and in the checks below, where the
        // identifier and mode calls return an error.
        return m_script.adapters.at(adapter).types.count(type) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE, D3DFORMAT format) override
    {
        // Only depth formats are scripted; a question about any other usage is answered with yes.
        if (usage != D3DUSAGE_DEPTHSTENCIL)
            return D3D_OK;
        return m_script.adapters.at(adapter).depthFormats.count(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE type) override
    {
        return m_script.adapters.at(adapter).multisampleTypes.count(type) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT format) override
    {
        return m_script.adapters.at(adapter).depthFormats.count(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override
    {
        const ScriptedAdapter& a = m_script.adapters.at(adapter);
        // Capabilities that are not set below stay 0, so code that asks for another one sees it as
        // not supported.
        std::memset(caps, 0, sizeof *caps);
        caps->DeviceType = type;
        caps->AdapterOrdinal = adapter;
        caps->Caps2 = a.rendersWindowed ? D3DCAPS2_CANRENDERWINDOWED : 0;
        caps->DevCaps = a.hardwareTransform ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0;
        caps->MaxTextureWidth = a.maxTextureSize;
        caps->MaxTextureHeight = a.maxTextureSize;
        caps->MaxTextureBlendStages = 8;
        caps->MaxSimultaneousTextures = a.maxSimultaneousTextures;
        caps->MaxActiveLights = a.maxActiveLights;
        return D3D_OK;
    }
    HMONITOR GetAdapterMonitor(UINT adapter) override { return m_script.MonitorOf(adapter); }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND, DWORD behavior, D3DPRESENT_PARAMETERS* present,
                         IDirect3DDevice8** device) override
    {
        const ScriptedAdapter& a = m_script.adapters.at(adapter);
        // The test's accepts function runs before the lock is taken, so it may lock the script's
        // mutex itself without a deadlock.
        const bool ok = a.accepts(*present) && SUCCEEDED(m_script.deviceResult);
        {
            std::lock_guard<std::mutex> lock(m_script.mutex);
            // Refused requests are logged too, which lets a test follow the order in which the
            // engine tries its fallbacks.
            m_script.creates.push_back({adapter, type, behavior, *present, ok});
            m_script.deviceThreads.insert(std::this_thread::get_id());
        }
        if (!ok) {
            *device = nullptr;
            // A failed deviceResult is returned as it is; a refusal by accepts alone becomes
            // D3DERR_NOTAVAILABLE.
            return FAILED(m_script.deviceResult) ? m_script.deviceResult : D3DERR_NOTAVAILABLE;
        }
        *device = new ScriptedDevice(m_script, a, *present);
        return D3D_OK;
    }

private:
    ScriptedDirect3D& m_script;
};

IDirect3D8* WINAPI ScriptedCreate(UINT version)
{
    // A wrong SDK version or a missing script gives null without touching the last error.
    if (version != D3D_SDK_VERSION || !g_current)
        return nullptr;
    if (g_current->createError) {
        ::SetLastError(g_current->createError);
        return nullptr;
    }
    return new ScriptedD3D(*g_current);
}

const korvelin::BuiltinProc kProcs[] = {
    {"Direct3DCreate8", 0, reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&ScriptedCreate))},
};

}  // namespace

ScriptedDirect3D::ScriptedDirect3D()
{
    g_current = this;
    // The destructor does not take the module out again. A later Direct3DCreate8 call still
    // arrives in ScriptedCreate and gets null there until a new script exists.
    korvelin::RegisterBuiltinModule({"d3d8.dll", kProcs, 1, nullptr});
}

ScriptedDirect3D::~ScriptedDirect3D()
{
    g_current = nullptr;
}

ScriptedDirect3D* ScriptedDirect3D::Current()
{
    return g_current;
}

ScriptedDevice::ScriptedDevice(ScriptedDirect3D& script, const ScriptedAdapter& adapter, const D3DPRESENT_PARAMETERS& present)
    : m_script(script), m_adapter(adapter), m_present(present)
{
    ++m_script.liveDevices;
}

ScriptedDevice::~ScriptedDevice()
{
    --m_script.liveDevices;
}

HRESULT ScriptedDevice::QueryInterface(REFIID, void** object)
{
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ScriptedDevice::Release()
{
    // The count is kept in a local because the member is gone after the delete.
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT ScriptedDevice::TestCooperativeLevel()
{
    return D3D_OK;
}

HRESULT ScriptedDevice::Reset(D3DPRESENT_PARAMETERS* present)
{
    // Counts a caller that enters while another is still inside: the first raises m_inReset to 1,
    // a second one to 2, and that adds an overlap.
    if (++m_inReset > 1)
        ++m_overlaps;
    {
        std::lock_guard<std::mutex> lock(m_script.mutex);
        m_script.deviceThreads.insert(std::this_thread::get_id());
        // Recorded before the answer is known, so refused resets are in the list as well.
        m_resets.push_back(*present);
    }
    // Give another requester a chance to get in if the requests were not serialised.
    for (int i = 0; i < 200; ++i)
        std::this_thread::yield();
    const bool ok = m_adapter.accepts(*present);
    // A refused reset leaves the parameters of the last success in place.
    if (ok)
        m_present = *present;
    --m_inReset;
    return ok ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT ScriptedDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    m_transforms[state] = *matrix;
    return D3D_OK;
}

HRESULT ScriptedDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    auto it = m_transforms.find(state);
    // A state that was never set is an error here, not an identity matrix.
    if (it == m_transforms.end())
        return D3DERR_INVALIDCALL;
    *matrix = it->second;
    return D3D_OK;
}

}  // namespace enginetest
