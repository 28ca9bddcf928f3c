/*
 * Starts Direct3D 8 and makes one windowed device for each usable adapter. Start runs from the
 * constructor in stages: load the library, create the Direct3D object, judge every adapter, choose
 * the primary one and a common multisample type, then create the devices through m_list. Any stage
 * may return early, and m_error then tells how far it came: -1 before the Direct3D object exists,
 * -2 after it, E_OUTOFMEMORY or the device thread's result for those failures, 0 on success. What
 * was acquired by then stays in the members for the destructor to release.
 */
#include "engine/core/AllDevices_.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/Device_.h"
#include "engine/core/EngineTrace.h"
#include "engine/core/EngineWindows.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Modules.h"

#include <cstring>
#include <vector>

namespace {

// Order of preference: the first type that passes all checks for an adapter is taken. The depth
// formats below are tried in the same way.
const D3DDEVTYPE kDeviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};
const D3DFORMAT kDepthFormats[] = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1, D3DFMT_D32, D3DFMT_D16};

// What the checks found for one adapter. The type, depth format and caps hold results only when
// usable is true; caps has no initial value.
struct AdapterCandidate {
    bool usable = false;
    UINT adapter = 0;
    UINT modeWidth = 0;
    UINT modeHeight = 0;
    RECT monitorRect = {0, 0, 0, 0};
    D3DFORMAT displayFormat = D3DFMT_UNKNOWN;
    D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    D3DCAPS8 caps;
};

}  // namespace

AllDevices_::AllDevices_(const EngineStartStruct_TYP& descriptor)
    : m_primaryWidth(0),
      m_primaryHeight(0),
      m_maxTextureWidth(0),
      m_maxTextureHeight(0),
      m_maxTextureBlendStages(0),
      m_primary(nullptr),
      m_vendorFlag(0),
      m_error(-1),
      m_devicesReady(0),
      m_d3d(nullptr),
      m_module(nullptr),
      m_primaryMaxSimultaneousTextures(0),
      m_primaryLightLimit(0)
{
    Start(descriptor);
}

void AllDevices_::Start(const EngineStartStruct_TYP& descriptor)
{
    // Without the device thread no device can be made: its reason is the start's answer.
    if (FAILED(m_list.StartResult())) {
        m_error = m_list.StartResult();
        return;
    }
    EngineWindows& windows = GetEngineWindows();

    // Memory that runs short for the library or its first object is the start's answer; anything
    // else leaves it without graphics output.
    ::SetLastError(ERROR_SUCCESS);
    m_module = LoadLibraryA("d3d8.dll");
    if (!m_module) {
        // The last error was cleared before the call, so a value left by earlier code cannot pass
        // for a memory shortage here.
        if (::GetLastError() == ERROR_NOT_ENOUGH_MEMORY)
            m_error = E_OUTOFMEMORY;
        return;
    }
    const HWND desktop = windows.DesktopWindow();
    auto create = reinterpret_cast<PFN_Direct3DCreate8>(reinterpret_cast<void*>(GetProcAddress(m_module, "Direct3DCreate8")));
    if (!create) {
        FreeLibrary(m_module);
        // Cleared so that the destructor does not free the library a second time.
        m_module = nullptr;
        return;
    }
    ::SetLastError(ERROR_SUCCESS);
    m_d3d = create(D3D_SDK_VERSION);
    if (!m_d3d) {
        if (::GetLastError() == ERROR_NOT_ENOUGH_MEMORY)
            m_error = E_OUTOFMEMORY;
        return;
    }
    // Stands for every early return from here on, unless a memory shortage replaces it.
    m_error = -2;

    const UINT adapterCount = m_d3d->GetAdapterCount();
    if (adapterCount == 0)
        return;
    for (const RECT& monitor : windows.MonitorRects())
        m_desktop = m_desktop | korvelin::gdi::Region(monitor);

    // Sized once and never grown, so the pointer to the primary candidate taken later stays valid.
    std::vector<AdapterCandidate> candidates(adapterCount);
    bool anyCandidate = false;
    for (UINT adapter = 0; adapter < adapterCount; ++adapter) {
        AdapterCandidate& c = candidates[adapter];
        c.adapter = adapter;
        D3DDISPLAYMODE mode;
        std::memset(&mode, 0, sizeof mode);
        m_d3d->GetAdapterDisplayMode(adapter, &mode);
        // Without a monitor rectangle the adapter is treated as a screen at the origin with the
        // size of its display mode.
        if (!windows.MonitorRect(m_d3d->GetAdapterMonitor(adapter), &c.monitorRect))
            c.monitorRect = RECT{0, 0, static_cast<LONG>(mode.Width), static_cast<LONG>(mode.Height)};
        c.modeWidth = mode.Width;
        c.modeHeight = mode.Height;
        c.displayFormat = mode.Format;

        for (D3DDEVTYPE type : kDeviceTypes) {
            if (FAILED(m_d3d->CheckDeviceType(adapter, type, mode.Format, mode.Format, TRUE)))
                continue;
            D3DCAPS8 caps;
            std::memset(&caps, 0, sizeof caps);
            if (FAILED(m_d3d->GetDeviceCaps(adapter, type, &caps)) || !(caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED))
                continue;
            D3DFORMAT depth = D3DFMT_UNKNOWN;
            for (D3DFORMAT format : kDepthFormats) {
                // Both checks are needed: the adapter must offer the format as a depth surface,
                // and the format must work together with the back buffer's format.
                if (SUCCEEDED(m_d3d->CheckDeviceFormat(adapter, type, mode.Format, D3DUSAGE_DEPTHSTENCIL,
                                                       D3DRTYPE_SURFACE, format)) &&
                    SUCCEEDED(m_d3d->CheckDepthStencilMatch(adapter, type, mode.Format, mode.Format, format))) {
                    depth = format;
                    break;
                }
            }
            if (depth == D3DFMT_UNKNOWN)
                continue;
            // The limits are the largest values over the accepted adapters, so a single adapter
            // may offer less than they say.
            if (caps.MaxTextureWidth > m_maxTextureWidth)
                m_maxTextureWidth = caps.MaxTextureWidth;
            if (caps.MaxTextureHeight > m_maxTextureHeight)
                m_maxTextureHeight = caps.MaxTextureHeight;
            if (caps.MaxTextureBlendStages > m_maxTextureBlendStages)
                m_maxTextureBlendStages = caps.MaxTextureBlendStages;
            c.usable = true;
            c.type = type;
            c.depthFormat = depth;
            c.caps = caps;
            anyCandidate = true;
            break;
        }
    }
    if (!anyCandidate)
        return;

    // The first usable adapter leads. A later one replaces it by being HAL when the leader is not,
    // or by more simultaneous textures; on a tie the earlier one stays.
    const AdapterCandidate* primary = nullptr;
    for (const AdapterCandidate& c : candidates) {
        if (!c.usable)
            continue;
        if (!primary) {
            primary = &c;
        } else if (c.type == D3DDEVTYPE_HAL && primary->type != D3DDEVTYPE_HAL) {
            primary = &c;
        } else if (c.caps.MaxSimultaneousTextures > primary->caps.MaxSimultaneousTextures) {
            primary = &c;
        }
    }

    UINT multisample = descriptor.multisampleType;
    for (const AdapterCandidate& c : candidates) {
        if (!c.usable)
            continue;
        // The value carries over from adapter to adapter and only goes down. From 4 it falls to 3,
        // then 2, then 0: 1 is left out because two samples are the lowest real multisampling
        // type.
        while (multisample != 0 &&
               FAILED(m_d3d->CheckDeviceMultiSampleType(c.adapter, D3DDEVTYPE_HAL, c.displayFormat, TRUE,
                                                        static_cast<D3DMULTISAMPLE_TYPE>(multisample)))) {
            multisample = multisample == 2 ? 0 : multisample - 1;
        }
    }

    D3DPRESENT_PARAMETERS present;
    std::memset(&present, 0, sizeof present);
    present.BackBufferCount = 1;
    present.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(multisample);
    present.SwapEffect = D3DSWAPEFFECT_DISCARD;
    present.hDeviceWindow = desktop;
    present.Windowed = TRUE;
    present.EnableAutoDepthStencil = TRUE;
    present.Flags = 0;
    present.FullScreen_RefreshRateInHz = 0;
    present.FullScreen_PresentationInterval = 0;

    for (AdapterCandidate& c : candidates) {
        if (!c.usable)
            continue;
        // Fewer than eight hardware lights count as no hardware vertex processing: an adapter with
        // HWTRANSFORMANDLIGHT and 4 lights gets software processing, one with 8 gets mixed.
        const bool softwareVertices =
            !(c.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) || c.caps.MaxActiveLights < 8;
        DWORD behavior = softwareVertices ? D3DCREATE_SOFTWARE_VERTEXPROCESSING : D3DCREATE_MIXED_VERTEXPROCESSING;
        if (descriptor.preserveFPU)
            behavior |= D3DCREATE_FPU_PRESERVE;
        behavior |= D3DCREATE_MULTITHREADED;

        D3DADAPTER_IDENTIFIER8 identifier;
        std::memset(&identifier, 0, sizeof identifier);
        // One matching adapter is enough: the flag is not reset for the adapters after it.
        if (SUCCEEDED(m_d3d->GetAdapterIdentifier(c.adapter, D3DENUM_NO_WHQL_LEVEL, &identifier)) &&
            identifier.VendorId == 0x10DE)
            m_vendorFlag = 1;

        present.BackBufferFormat = c.displayFormat;
        present.AutoDepthStencilFormat = c.depthFormat;

        IDirect3DDevice8* device = nullptr;
        // The record holds pointers to present and device, so each change to present below takes
        // effect in the next CreateDevice without building the record again.
        DeviceCreateRecord record = {m_d3d, c.adapter, c.type, desktop, behavior, &present, &device};
        // Kept apart because the fallback sizes below overwrite the candidate's mode, while
        // Device_ still receives the display's own size.
        const UINT modeWidth = c.modeWidth;
        const UINT modeHeight = c.modeHeight;

        if (descriptor.smallBackBuffers) {
            present.BackBufferWidth = 1;
            present.BackBufferHeight = 1;
            const HRESULT made = m_list.CreateDevice(&record);
            // Leaves the whole start: m_devicesReady stays 0, and devices made for earlier
            // adapters remain in the list until the destructor.
            if (FAILED(made)) {
                if (made == E_OUTOFMEMORY)
                    m_error = E_OUTOFMEMORY;
                return;
            }
            present.BackBufferWidth = 0;
            present.BackBufferHeight = 0;
        } else {
            present.BackBufferWidth = c.modeWidth;
            present.BackBufferHeight = c.modeHeight;
            HRESULT hr = m_list.CreateDevice(&record);
            if (FAILED(hr)) {
                // Asks other windows to give up graphics memory before the same request is
                // repeated.
                BroadcastSuspendGraphics();
                hr = m_list.CreateDevice(&record);
            }
            // Runs at most once, since the body sets the value its condition tests. present is
            // shared, so later adapters are also created without multisampling.
            while (FAILED(hr) && present.MultiSampleType != D3DMULTISAMPLE_NONE) {
                present.MultiSampleType = D3DMULTISAMPLE_NONE;
                BroadcastSuspendGraphics();
                hr = m_list.CreateDevice(&record);
            }
            // Each size tried also becomes the candidate's mode and shrinks its monitor rectangle
            // from the top left corner, so both match the back buffer that finally succeeded.
            for (size_t i = 0; FAILED(hr) && i < std::size(kFallbackBackBufferSizes); ++i) {
                c.modeWidth = kFallbackBackBufferSizes[i][0];
                c.modeHeight = kFallbackBackBufferSizes[i][1];
                c.monitorRect.right = c.monitorRect.left + static_cast<LONG>(c.modeWidth);
                c.monitorRect.bottom = c.monitorRect.top + static_cast<LONG>(c.modeHeight);
                present.BackBufferWidth = c.modeWidth;
                present.BackBufferHeight = c.modeHeight;
                hr = m_list.CreateDevice(&record);
            }
            // Last resort: a 1 x 1 back buffer. The size serves creation only and is zeroed before
            // Device_ sees the parameters.
            if (FAILED(hr)) {
                present.BackBufferWidth = 1;
                present.BackBufferHeight = 1;
                const HRESULT last = m_list.CreateDevice(&record);
                if (FAILED(last)) {
                    if (last == E_OUTOFMEMORY)
                        m_error = E_OUTOFMEMORY;
                    return;
                }
                present.BackBufferWidth = 0;
                present.BackBufferHeight = 0;
            }
        }

        Device_* created = new Device_(device, present, c.monitorRect, c.type, modeWidth, modeHeight);
        // The list owns the device from here on; m_primary is only a second pointer to one of its
        // entries.
        m_list.m_devices.push_back(created);
        if (&c == primary) {
            m_primary = created;
            m_primaryWidth = c.modeWidth;
            m_primaryHeight = c.modeHeight;
            m_primaryMaxSimultaneousTextures = c.caps.MaxSimultaneousTextures;
            // -1 marks software vertex processing, where the adapter's own light count does not
            // apply.
            m_primaryLightLimit = softwareVertices ? -1 : static_cast<int32_t>(c.caps.MaxActiveLights);
        }
    }

    // Reached only when every usable adapter has its device.
    m_error = 0;
    m_devicesReady = 1;
}

AllDevices_::~AllDevices_()
{
    // With a start count still open, only the trace is written: devices, Direct3D object and
    // library are left in place.
    if (g_pAllGlobals && g_pAllGlobals->m_startCount != 0) {
        EngineTrace("TolmVis Detach: You MUST call TVStop befor ending up the app!\n");
    } else {
        // The order matters: device resources go first, then the Device_ objects, then the
        // Direct3D object, and the library last, because the code of the Direct3D objects lives in
        // it.
        m_list.ReleaseAll();
        for (Device_* device : m_list.m_devices)
            delete device;
        m_list.m_devices.clear();
        m_primary = nullptr;
        if (m_d3d) {
            m_d3d->Release();
            m_d3d = nullptr;
        }
        if (m_module) {
            FreeLibrary(m_module);
            m_module = nullptr;
        }
        m_desktop = korvelin::gdi::Region();
    }
    // The device list's destructor ends the device thread.
}

// Sends the registered suspend message to the windows the window layer lists and uses their
// answers to cut the search short. Does nothing when the message name cannot be registered.
void BroadcastSuspendGraphics()
{
    EngineWindows& windows = GetEngineWindows();
    const UINT message = windows.RegisterMessageName(kSuspendGraphicsMessage);
    if (!message)
        return;
    for (HWND window : windows.ForeignTopLevelWindows()) {
        // An answer of 42 means the message was understood, so this window's children need not be
        // asked. Otherwise they are asked in turn until one gives it; the break ends only this
        // window's search.
        if (windows.Send(window, message, 0, 0) == 42)
            continue;
        for (HWND child : windows.ChildWindows(window)) {
            if (windows.Send(child, message, 0, 0) == 42)
                break;
        }
    }
}
