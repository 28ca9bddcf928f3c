// A Direct3D 8 module for tests without a graphics context: devices keep buffers and textures in
// memory and record the states set on them; ValidateDevice answers as the test says. Installing
// it registers it as "d3d8.dll", so that the engine starts on it.
#pragma once

#include "d3d8/D3D8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace rendertest {

// Declared early because MemoryDirect3D refers to devices in its callback and its list.
class MemoryDevice;

// The limits of one adapter. A device reports them in its caps and copies them when it is created,
// so later edits affect new devices only.
struct MemoryAdapter {
    // Applies to width and height alike; CreateTexture refuses anything larger.
    UINT maxTextureSize = 4096;
    // Reported both as the blend stages and as the simultaneous textures. The device itself keeps
    // 8 texture slots whatever this says.
    DWORD maxBlendStages = 8;
};

// The handle a test holds: it sets the adapters and the answers here, lets the engine create its
// devices, then reads what they recorded through the devices list.
class MemoryDirect3D {
public:
    // Makes this the current instance and registers the module, so construct it before the engine
    // asks for Direct3D.
    MemoryDirect3D();
    // Does not delete devices; they must have been released by now, since each one takes itself
    // off the list when it dies.
    ~MemoryDirect3D();

    // The position in this vector is the adapter number. One adapter with the default limits is
    // present from the start.
    std::vector<MemoryAdapter> adapters = {MemoryAdapter{}};
    // ValidateDevice succeeds when this answers true (always when unset).
    std::function<bool(const MemoryDevice&)> validate;
    // The next this many calls of ValidateDevice answer E_OUTOFMEMORY.
    int validationsShortOfMemory = 0;
    // Not owning: an entry vanishes when the last reference to its device is released.
    std::vector<MemoryDevice*> devices;  // live devices, in creation order

    // Null when no instance is alive.
    static MemoryDirect3D* Current();
};

// One draw call with the states it was made under.
struct MemoryDraw {
    // The fields are filled by position in DrawPrimitive and DrawIndexedPrimitive, so their order
    // must match both.
    D3DPRIMITIVETYPE type;
    UINT minIndex;  // first vertex of a plain draw
    // 0 for a plain draw, like startIndex; use primitiveCount for its size.
    UINT vertexCount;
    UINT startIndex;
    UINT primitiveCount;
    bool indexed;
    // A copy of the D3DTS_WORLD matrix, identity if none was set.
    D3DMATRIX world;
    // This and the other render states hold 0 when the state was never set, which need not be the
    // Direct3D default.
    DWORD zWrite;
    DWORD blend;
    DWORD stencil;
    DWORD stencilFunc;
    DWORD stencilRef;
    // Bare pointers to what was bound, good for comparing; the buffers may be gone by the time a
    // test reads the record.
    IDirect3DVertexBuffer8* stream;
    IDirect3DIndexBuffer8* indices;
    DWORD fvf;
    DWORD textureFactor;
    DWORD zEnable;
    D3DCOLORVALUE diffuse;  // of the material set
    DWORD clipPlanes;       // D3DRS_CLIPPLANEENABLE
    DWORD colorWrite;       // D3DRS_COLORWRITEENABLE
    DWORD zFunc;
    DWORD fillMode;
};

// One Clear call.
struct MemoryClear {
    DWORD flags;
    D3DCOLOR color;
    float z;
    DWORD stencil;
    DWORD rectCount;  // 0: the whole viewport
    D3DRECT rect;     // the first one
};

// Accepts the calls a renderer makes, draws nothing and keeps what it was told in public members
// for tests to read. Calls it does not model either succeed without effect or answer
// D3DERR_INVALIDCALL.
class MemoryDevice final : public IDirect3DDevice8 {
public:
    MemoryDevice(MemoryDirect3D* script, const MemoryAdapter& adapter);
    ~MemoryDevice();

    DWORD RenderState(D3DRENDERSTATETYPE state) const;
    // Falls back to D3DTOP_MODULATE or D3DTOP_DISABLE for the color operation and to 0 for other
    // types.
    DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const;
    bool HasStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const;
    D3DMATRIX Transform(D3DTRANSFORMSTATETYPE state) const;
    // Call between two phases of a test; buffers bound earlier remain bound.
    void ClearRecords();

    // Null for the temporary device that answers caps queries; such a device is not listed and
    // validates everything.
    MemoryDirect3D* m_script;
    MemoryAdapter m_adapter;
    // Counts are atomic: the device is made multithreaded, and models are built on several threads.
    std::atomic<ULONG> m_refs{1};
    // Holds just the states that were set, so a missing entry means the state was not touched
    // since the last ClearRecords.
    std::map<D3DRENDERSTATETYPE, DWORD> m_renderStates;
    std::map<std::pair<DWORD, D3DTEXTURESTAGESTATETYPE>, DWORD> m_stageStates;
    std::map<D3DTRANSFORMSTATETYPE, D3DMATRIX> m_transforms;
    // One slot per stage; the bound of 8 in GetTexture and SetTexture must follow this size.
    IDirect3DBaseTexture8* m_textures[8] = {};
    D3DMATERIAL8 m_material = {};
    int m_validateCalls = 0;
    // Textures, buffers and standalone surfaces now alive. It returns to 0 once all are released,
    // which lets a test detect leaks.
    std::atomic<int> m_liveResources{0};
    std::vector<MemoryDraw> m_draws;
    IDirect3DVertexBuffer8* m_stream = nullptr;
    // The stride is kept here but not copied into MemoryDraw.
    UINT m_stride = 0;
    IDirect3DIndexBuffer8* m_indices = nullptr;
    DWORD m_fvf = 0;
    std::vector<MemoryClear> m_clears;
    // One entry for each triangle fan drawn from user memory, as left, top, right, bottom.
    std::vector<std::array<float, 4>> m_screenFans;
    bool m_scissors = false;
    int m_presents = 0;
    std::map<DWORD, D3DLIGHT8> m_lights;
    // Kept apart from m_lights, so a light can be enabled without ever having been described.
    std::map<DWORD, BOOL> m_lightEnabled;
    std::map<DWORD, std::vector<float>> m_clipPlanes;
    // What TestCooperativeLevel answers; a Reset makes it D3D_OK again.
    HRESULT m_cooperativeLevel = D3D_OK;
    int m_resets = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT TestCooperativeLevel() override { return m_cooperativeLevel; }
    // 64 shifted by 20 is 67108864 bytes, or 64 MB.
    UINT GetAvailableTextureMem() override { return 64u << 20; }
    HRESULT GetDirect3D(IDirect3D8**) override { return D3DERR_INVALIDCALL; }
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override { return D3DERR_INVALIDCALL; }
    // Ignores the parameters and always succeeds. Recorded states and live resources are left as
    // they are.
    HRESULT Reset(D3DPRESENT_PARAMETERS*) override
    {
        ++m_resets;
        m_cooperativeLevel = D3D_OK;
        return D3D_OK;
    }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override
    {
        ++m_presents;
        return D3D_OK;
    }
    HRESULT GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** buffer) override;
    HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, BOOL, IDirect3DSurface8**) override
    {
        return D3DERR_INVALIDCALL;
    }
    HRESULT CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, IDirect3DSurface8**) override
    {
        return D3DERR_INVALIDCALL;
    }
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8*, const RECT*, UINT, IDirect3DSurface8*, const POINT*) override
    {
        return D3DERR_INVALIDCALL;
    }
    HRESULT UpdateTexture(IDirect3DBaseTexture8*, IDirect3DBaseTexture8*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetRenderTarget(IDirect3DSurface8*, IDirect3DSurface8*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetRenderTarget(IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }
    HRESULT GetDepthStencilSurface(IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override
    {
        // Keeps the total count but the first rectangle alone. With no rectangles, or a null
        // pointer, the stored one is all zeros.
        m_clears.push_back({flags, color, z, stencil, count, count && rects ? rects[0] : D3DRECT{}});
        return D3D_OK;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetViewport(const D3DVIEWPORT8*) override { return D3D_OK; }
    HRESULT GetViewport(D3DVIEWPORT8*) override { return D3DERR_INVALIDCALL; }
    // Refused unless m_scissors is set, as by a device without the extension.
    HRESULT SetScissorRect(const RECT*) override { return m_scissors ? D3D_OK : D3DERR_INVALIDCALL; }
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override
    {
        // Copies the light, so the caller may reuse its structure.
        m_lights[index] = *light;
        return D3D_OK;
    }
    HRESULT GetLight(DWORD, D3DLIGHT8*) override { return D3DERR_INVALIDCALL; }
    HRESULT LightEnable(DWORD index, BOOL enable) override
    {
        m_lightEnabled[index] = enable;
        return D3D_OK;
    }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetClipPlane(DWORD index, const float* plane) override
    {
        // A plane is four floats; assign replaces the earlier ones for this index.
        m_clipPlanes[index].assign(plane, plane + 4);
        return D3D_OK;
    }
    HRESULT GetClipPlane(DWORD, float*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT ValidateDevice(DWORD* passes) override;
    HRESULT SetPaletteEntries(UINT, const PALETTEENTRY*) override { return D3D_OK; }
    HRESULT GetPaletteEntries(UINT, PALETTEENTRY*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetCurrentTexturePalette(UINT) override { return D3D_OK; }
    HRESULT GetCurrentTexturePalette(UINT*) override { return D3DERR_INVALIDCALL; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertices, UINT start,
                                 UINT count) override;
    // Records the screen rectangle (x0, y0, x1, y1) that a fan of pre-transformed vertices spans.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride) override
    {
        // Two floats are read from the start of each vertex, hence a stride of at least 8 bytes.
        // Other primitive types succeed without a record.
        if (type == D3DPT_TRIANGLEFAN && vertices && stride >= 8) {
            // Starts inside out, so that the first vertex replaces all four values.
            std::array<float, 4> bounds = {1e30f, 1e30f, -1e30f, -1e30f};
            // A fan of count triangles has count + 2 vertices. Two triangles with corners (0, 0),
            // (640, 0), (640, 480) and (0, 480) give the bounds 0, 0, 640, 480.
            for (UINT i = 0; i < count + 2; ++i) {
                float xy[2];
                // Copied bytewise because the vertex data need not be aligned for float.
                std::memcpy(xy, static_cast<const BYTE*>(vertices) + size_t(i) * stride, sizeof xy);
                bounds = {std::min(bounds[0], xy[0]), std::min(bounds[1], xy[1]), std::max(bounds[2], xy[0]),
                          std::max(bounds[3], xy[1])};
            }
            m_screenFans.push_back(bounds);
        }
        return D3D_OK;
    }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*,
                                   UINT) override
    {
        return D3D_OK;
    }
    HRESULT SetVertexShader(DWORD fvf) override
    {
        // The value is taken as a vertex format code and copied into later draw records.
        m_fvf = fvf;
        return D3D_OK;
    }
    HRESULT GetVertexShader(DWORD*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override
    {
        // Streams other than 0 are accepted but leave no trace, since a draw record has room for
        // one vertex buffer.
        if (stream == 0) {
            m_stream = buffer;
            m_stride = stride;
        }
        return D3D_OK;
    }
    HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer8**, UINT*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetIndices(IDirect3DIndexBuffer8* indices, UINT) override
    {
        // The base vertex index is dropped, so draw records do not show it. As with the stream, no
        // reference is taken.
        m_indices = indices;
        return D3D_OK;
    }
    HRESULT GetIndices(IDirect3DIndexBuffer8**, UINT*) override { return D3DERR_INVALIDCALL; }
};

// Bytes per pixel of the formats the memory textures store; 0 for others.
UINT MemoryBytesPerPixel(D3DFORMAT format);

}  // namespace rendertest
