/*
 * Implements the entry object of Direct3D 8 and publishes it as the built-in module d3d8.dll.
 * Direct3DCreate8 checks the version and calls Direct3D8::Create, which gets the EGL display of
 * the installed window system, lists its adapters and keeps both in the new object. The query
 * methods look the adapter up by index, refuse an unknown one and otherwise answer from that
 * Adapter. CreateDevice passes the adapter on to Device::Create.
 */
#include "d3d8/Direct3D8.h"

#include "d3d8/Device.h"
#include "d3d8/WindowSystem.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Modules.h"

#include <cstring>
#include <new>

namespace korvelin::d3d {

namespace {

// Null when no window system is installed. PrepareOpenGl and the later lookups both take their key
// from here, so they ask for the same display as long as the window system stays the same.
void* DisplayKey()
{
    IWindowSystem* windowSystem = InstalledWindowSystem();
    return windowSystem ? windowSystem->NativeDisplay() : nullptr;
}

EglDisplay* DisplayForWindowSystem() { return EglDisplay::Get(DisplayKey()); }

}  // namespace

void PrepareOpenGl() { EglDisplay::Prepare(DisplayKey()); }

bool OpenGlAvailable()
{
    // Running out of memory is reported as not available, so std::bad_alloc does not reach the
    // caller through the plain function pointer in the module table below.
    try {
        return DisplayForWindowSystem() != nullptr;
    } catch (const std::bad_alloc&) {
        return false;  // the display is made again by the next call
    }
}

Direct3D8* Direct3D8::Create()
{
    try {
        EglDisplay* display = DisplayForWindowSystem();
        if (!display)
            return nullptr;
        // The adapters are listed inside the try block, so running short of memory there is
        // handled like a failed allocation of the object itself.
        return new Direct3D8(display, EnumerateAdapters(InstalledWindowSystem(), *display));
    } catch (const std::bad_alloc&) {
        // Null as for no graphics output; the last error tells the two apart.
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

Direct3D8::Direct3D8(EglDisplay* display, std::vector<Adapter> adapters) : display_(display), adapters_(std::move(adapters))
{
}

HRESULT Direct3D8::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3D8) {
        *object = static_cast<IDirect3D8*>(this);
        // The pointer handed out carries its own reference, which the caller gives back with
        // Release.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Direct3D8::AddRef() { return ++refs_; }

ULONG Direct3D8::Release()
{
    // The count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    const ULONG n = --refs_;
    if (n == 0)
        delete this;
    return n;
}

UINT Direct3D8::GetAdapterCount() { return static_cast<UINT>(adapters_.size()); }

HRESULT Direct3D8::GetAdapterIdentifier(UINT adapter, DWORD /*flags*/, D3DADAPTER_IDENTIFIER8* identifier)
{
    const Adapter* a = FindAdapter(adapter);
    if (!a || !identifier)
        return D3DERR_INVALIDCALL;
    *identifier = a->Identifier();
    return D3D_OK;
}

// Each adapter offers exactly one mode, its current display mode. EnumAdapterModes accepts only
// mode 0 to match, so the two must change together.
UINT Direct3D8::GetAdapterModeCount(UINT adapter) { return FindAdapter(adapter) ? 1 : 0; }

HRESULT Direct3D8::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode)
{
    const Adapter* a = FindAdapter(adapter);
    if (!a || !displayMode || mode != 0)
        return D3DERR_INVALIDCALL;
    *displayMode = a->DisplayMode();
    return D3D_OK;
}

HRESULT Direct3D8::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    const Adapter* a = FindAdapter(adapter);
    if (!a || !mode)
        return D3DERR_INVALIDCALL;
    *mode = a->DisplayMode();
    return D3D_OK;
}

HRESULT Direct3D8::CheckDeviceType(UINT adapter, D3DDEVTYPE checkType, D3DFORMAT displayFormat,
                                   D3DFORMAT backBufferFormat, BOOL windowed)
{
    const Adapter* a = FindAdapter(adapter);
    // An unknown adapter is answered here with D3DERR_INVALIDCALL; for a known one the Adapter's
    // own result is returned unchanged. The three checks that follow work the same way.
    return a ? a->CheckDeviceType(checkType, displayFormat, backBufferFormat, windowed) : D3DERR_INVALIDCALL;
}

HRESULT Direct3D8::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                     D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    const Adapter* a = FindAdapter(adapter);
    return a ? a->CheckDeviceFormat(deviceType, adapterFormat, usage, resourceType, checkFormat) : D3DERR_INVALIDCALL;
}

HRESULT Direct3D8::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                              BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType)
{
    const Adapter* a = FindAdapter(adapter);
    return a ? a->CheckDeviceMultiSampleType(deviceType, surfaceFormat, windowed, multiSampleType) : D3DERR_INVALIDCALL;
}

HRESULT Direct3D8::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                          D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    const Adapter* a = FindAdapter(adapter);
    return a ? a->CheckDepthStencilMatch(deviceType, adapterFormat, renderTargetFormat, depthStencilFormat)
             : D3DERR_INVALIDCALL;
}

HRESULT Direct3D8::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps)
{
    const Adapter* a = FindAdapter(adapter);
    if (!a || !caps)
        return D3DERR_INVALIDCALL;
    // Tested after the arguments, so a bad adapter or a null caps gives D3DERR_INVALIDCALL
    // whatever the device type. Only the HAL type has capabilities to report.
    if (deviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    *caps = a->Caps();
    return D3D_OK;
}

HMONITOR Direct3D8::GetAdapterMonitor(UINT adapter)
{
    const Adapter* a = FindAdapter(adapter);
    return a ? a->Monitor() : nullptr;
}

HRESULT Direct3D8::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                D3DPRESENT_PARAMETERS* presentationParameters,
                                IDirect3DDevice8** returnedDeviceInterface)
{
    const Adapter* a = FindAdapter(adapter);
    if (!a) {
        // Device::Create is not reached on this path, so the caller's pointer is cleared here;
        // otherwise it would keep its old value after the failure.
        if (returnedDeviceInterface)
            *returnedDeviceInterface = nullptr;
        return D3DERR_INVALIDCALL;
    }
    return Device::Create(this, *a, deviceType, focusWindow, behaviorFlags, presentationParameters,
                          returnedDeviceInterface);
}

}  // namespace korvelin::d3d

extern "C" IDirect3D8* WINAPI Direct3DCreate8(UINT sdkVersion)
{
    // A program built for another SDK version gets null before any display is looked up, and the
    // last error is left as it was.
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return korvelin::d3d::Direct3D8::Create();
}

namespace {

// The cast goes through a plain void function type because FARPROC has a different signature. The
// pointer has to be converted back to the type of Direct3DCreate8 before it is called.
const korvelin::BuiltinProc kD3d8Exports[] = {
    {"Direct3DCreate8", 0, reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&Direct3DCreate8))},
};

// OpenGlAvailable travels with the module entry, so whoever reads the entry can ask whether there
// is a display without creating a Direct3D8 object.
const korvelin::BuiltinModule kD3d8Module = {"d3d8.dll", kD3d8Exports, 1, &korvelin::d3d::OpenGlAvailable};

}  // namespace

KORVELIN_BUILTIN_MODULE(kD3d8Module);
