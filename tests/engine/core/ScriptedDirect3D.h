// A scripted stand-in for the Direct3D 8 module: the adapters answer as a test describes them,
// devices record what is done to them. Installing it registers it as "d3d8.dll".
#pragma once

#include "d3d8/D3D8.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace enginetest {

// What one adapter answers; the defaults describe a capable card with a single screen. ScriptedD3D
// looks the adapter up again at each call, so changes take effect at once there, while a device
// keeps the copy made at its creation.
struct ScriptedAdapter {
    D3DDISPLAYMODE mode = {1280, 1024, 60, D3DFMT_X8R8G8B8};
    // In desktop coordinates. EngineFixture copies it to the fake window system when Start is
    // called, so it has to be set before that. Adapters side by side need different rectangles,
    // such as {1280, 0, 2560, 1024} for a second one.
    RECT monitor = {0, 0, 1280, 1024};
    // Asking for a type that is not in this set gives D3DERR_NOTAVAILABLE, so removing
    // D3DDEVTYPE_HAL leaves the adapter without hardware rendering.
    std::set<D3DDEVTYPE> types = {D3DDEVTYPE_HAL};
    bool rendersWindowed = true;
    // Answers both CheckDeviceFormat and CheckDepthStencilMatch, so a format passes both checks or
    // fails both.
    std::set<D3DFORMAT> depthFormats = {D3DFMT_D24S8, D3DFMT_D16};
    // Sample counts that CheckDeviceMultiSampleType accepts, for every format and for windowed and
    // full-screen use alike. 0, meaning no multisampling, is not in the default set and so is
    // refused when asked about.
    std::set<UINT> multisampleTypes = {2, 4};
    DWORD maxSimultaneousTextures = 4;
    DWORD maxActiveLights = 8;
    // Only sets the capability bit. CreateDevice does not compare it with the requested behavior
    // flags, so a test that wants hardware vertex processing refused must do so through
    // deviceResult.
    bool hardwareTransform = true;
    // Reported as both the largest width and the largest height.
    DWORD maxTextureSize = 4096;
    DWORD vendorId = 0x1002;
    // Whether CreateDevice and Reset succeed for the given present parameters.
    std::function<bool(const D3DPRESENT_PARAMETERS&)> accepts = [](const D3DPRESENT_PARAMETERS&) { return true; };
};

class ScriptedDevice;

// One request to CreateDevice, whether it succeeded or not. The present parameters are a copy from
// the time of the call, so later changes by the engine do not show here.
struct CreateCall {
    UINT adapter;
    D3DDEVTYPE type;
    DWORD behavior;
    D3DPRESENT_PARAMETERS present;
    bool succeeded;
};

// The script a test fills in and the record it reads afterwards. It has to exist before the engine
// loads Direct3D and must outlive every object and device made from it; EngineFixture ensures this
// by stopping the engine in TearDown, before its members are destroyed.
class ScriptedDirect3D {
public:
    ScriptedDirect3D();
    ~ScriptedDirect3D();

    // The position in this list is the adapter number. An empty list makes GetAdapterCount answer
    // 0. The list must not be resized from within accepts, because CreateDevice holds a reference
    // to an element meanwhile.
    std::vector<ScriptedAdapter> adapters = {ScriptedAdapter{}};
    // Where not 0, Direct3DCreate8 answers null with this last error (memory that ran short is
    // told apart from no graphics output only by it).
    DWORD createError = 0;
    // Where failed, every device creation answers this.
    HRESULT deviceResult = D3D_OK;
    // Recorded from any thread.
    std::mutex mutex;
    // In the order in which the requests came. Take the mutex to read it while engine threads may
    // still create devices.
    std::vector<CreateCall> creates;
    // Threads that created or reset a device. A single entry shows that all of this happened on
    // one thread.
    std::set<std::thread::id> deviceThreads;
    // Goes up and down with the constructor and destructor of the devices, so a value above 0
    // after the engine has stopped means a reference was not released. Being atomic, it needs no
    // mutex.
    std::atomic<int> liveDevices{0};
    std::atomic<int> liveObjects{0};

    // One more than the index, so that adapter 0 does not get a null handle: adapter 0 has handle
    // 1, adapter 1 has handle 2. EngineFixture uses the same function for the keys of monitorOf,
    // which is how the two fakes agree on monitors.
    HMONITOR MonitorOf(UINT adapter) const { return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(adapter + 1)); }

    // Null while no script exists.
    static ScriptedDirect3D* Current();
};

// The device the scripted module hands out; counts its resets.
class ScriptedDevice final : public IDirect3DDevice8 {
public:
    ScriptedDevice(ScriptedDirect3D& script, const ScriptedAdapter& adapter, const D3DPRESENT_PARAMETERS& present);
    ~ScriptedDevice();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override;
    // The count starts at 1, so whoever called CreateDevice owns the first reference and has to
    // release it.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override { return 0; }
    // Calls that are not scripted fail with D3DERR_INVALIDCALL and write nothing to their outputs.
    // Code under test that starts to depend on one needs a real implementation here first.
    HRESULT GetDirect3D(IDirect3D8**) override { return D3DERR_INVALIDCALL; }
    HRESULT GetDeviceCaps(D3DCAPS8*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetDisplayMode(D3DDISPLAYMODE*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override { return D3DERR_INVALIDCALL; }
    // May be called from several threads; it yields repeatedly while inside, which makes calls
    // that are not serialised likely to meet and be counted in m_overlaps.
    HRESULT Reset(D3DPRESENT_PARAMETERS* present) override;
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return D3DERR_INVALIDCALL; }
    // Like the other refused calls that would hand out an object, this leaves the caller's pointer
    // as it was, so the result must be checked before the pointer is used or released.
    HRESULT GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture8**) override { return D3DERR_INVALIDCALL; }
    HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer8**) override { return D3DERR_INVALIDCALL; }
    HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer8**) override { return D3DERR_INVALIDCALL; }
    HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, BOOL, IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }
    HRESULT CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }
    HRESULT CreateImageSurface(UINT, UINT, D3DFORMAT, IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }
    HRESULT CopyRects(IDirect3DSurface8*, const RECT*, UINT, IDirect3DSurface8*, const POINT*) override { return D3DERR_INVALIDCALL; }
    HRESULT UpdateTexture(IDirect3DBaseTexture8*, IDirect3DBaseTexture8*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetRenderTarget(IDirect3DSurface8*, IDirect3DSurface8*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetRenderTarget(IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }
    HRESULT GetDepthStencilSurface(IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }
    HRESULT BeginScene() override { return D3DERR_INVALIDCALL; }
    HRESULT EndScene() override { return D3DERR_INVALIDCALL; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return D3DERR_INVALIDCALL; }
    // Transforms are the only device state that is kept, so a test can read back through
    // GetTransform what the engine has set.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetViewport(const D3DVIEWPORT8*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetViewport(D3DVIEWPORT8*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetScissorRect(const RECT*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetMaterial(const D3DMATERIAL8*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetMaterial(D3DMATERIAL8*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetLight(DWORD, const D3DLIGHT8*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetLight(DWORD, D3DLIGHT8*) override { return D3DERR_INVALIDCALL; }
    HRESULT LightEnable(DWORD, BOOL) override { return D3DERR_INVALIDCALL; }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetClipPlane(DWORD, const float*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetClipPlane(DWORD, float*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture8**) override { return D3DERR_INVALIDCALL; }
    HRESULT SetTexture(DWORD, IDirect3DBaseTexture8*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT ValidateDevice(DWORD*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetPaletteEntries(UINT, const PALETTEENTRY*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetPaletteEntries(UINT, PALETTEENTRY*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetCurrentTexturePalette(UINT) override { return D3DERR_INVALIDCALL; }
    HRESULT GetCurrentTexturePalette(UINT*) override { return D3DERR_INVALIDCALL; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return D3DERR_INVALIDCALL; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT, UINT, UINT, UINT) override { return D3DERR_INVALIDCALL; }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return D3DERR_INVALIDCALL; }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*, UINT) override { return D3DERR_INVALIDCALL; }
    HRESULT SetVertexShader(DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT GetVertexShader(DWORD*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer8*, UINT) override { return D3DERR_INVALIDCALL; }
    HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer8**, UINT*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetIndices(IDirect3DIndexBuffer8*, UINT) override { return D3DERR_INVALIDCALL; }
    HRESULT GetIndices(IDirect3DIndexBuffer8**, UINT*) override { return D3DERR_INVALIDCALL; }

    // Used up to the destructor, which lowers liveDevices, so a device must not outlive its
    // script.
    ScriptedDirect3D& m_script;
    // A copy: to change what a running device accepts, either change this member or let accepts
    // read a variable of the test.
    ScriptedAdapter m_adapter;
    std::atomic<ULONG> m_refs{1};
    // The parameters in force: those of the creation until a Reset succeeds, then those of the
    // last successful one.
    D3DPRESENT_PARAMETERS m_present;
    std::vector<D3DPRESENT_PARAMETERS> m_resets;  // every Reset, in order
    // Number of callers inside Reset at this moment.
    std::atomic<int> m_inReset{0};
    // Stays 0 as long as the engine lets only one Reset through at a time.
    std::atomic<int> m_overlaps{0};
    // Holds the last matrix for each state that has been set; other states have no entry.
    std::map<D3DTRANSFORMSTATETYPE, D3DMATRIX> m_transforms;
};

}  // namespace enginetest
