// A device double that keeps buffers, textures and surfaces in memory, so that the D3DX layer can
// be tested without a graphics context. It records draw calls; everything else is refused.
#pragma once

#include "d3d8/D3D8.h"

#include <vector>

namespace testing_d3dx8 {

// The arguments of one accepted indexed draw. The primitive type is left out because only triangle
// lists are accepted, so startIndex 6 with primitiveCount 2 covers indices 6 to 11.
struct DrawCall {
    UINT minIndex;
    UINT numVertices;
    UINT startIndex;
    UINT primitiveCount;
};

// Remembers just enough to judge a draw: whether vertices and indices are bound, the shader handle
// and the reference count. Setters such as SetRenderState accept a value and drop it, while the
// getters beside them refuse, so code that saves state and restores it cannot run against this
// double.
class FakeDevice final : public IDirect3DDevice8 {
public:
    FakeDevice() = default;
    ~FakeDevice() = default;

    // Starts at 1. A test can compare it before and after a piece of work to find a reference that
    // was not given back.
    ULONG references() const { return references_; }
    // Accepted draws in call order. The device only appends, so a test that looks at one phase
    // alone has to clear the list itself.
    std::vector<DrawCall> draws;
    // The handle last given to SetVertexShader, read here directly because GetVertexShader
    // refuses.
    DWORD vertexShader = 0;
    // Used both for the reported caps and for the check in CreateTexture, so lowering it before a
    // call changes the two together. Textures already made keep their size.
    UINT maxTextureSize = 4096;

    // Refuses every interface, IUnknown included, and clears the output so that no stale pointer
    // is left in it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // Reaching 0 destroys nothing; the count is there only to be compared.
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the test's stack

    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    UINT GetAvailableTextureMem() override { return 0; }
    // The inline calls that refuse do not touch their output, so a caller has to check the HRESULT
    // before reading it.
    HRESULT GetDirect3D(IDirect3D8**) override { return D3DERR_INVALIDCALL; }
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override { return D3DERR_INVALIDCALL; }
    HRESULT Reset(D3DPRESENT_PARAMETERS*) override { return D3DERR_INVALIDCALL; }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }

    // Bad arguments give D3DERR_INVALIDCALL and a failed allocation gives E_OUTOFMEMORY; in both
    // cases *texture keeps its old value. The other creation calls that make an object follow the
    // same rule.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** vertexBuffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** indexBuffer) override;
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
    // Pairing with EndScene is not tracked, so a draw outside a scene is accepted too.
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return D3D_OK; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3DERR_INVALIDCALL; }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetViewport(const D3DVIEWPORT8*) override { return D3D_OK; }
    HRESULT GetViewport(D3DVIEWPORT8*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetScissorRect(const RECT*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetMaterial(const D3DMATERIAL8*) override { return D3D_OK; }
    HRESULT GetMaterial(D3DMATERIAL8*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetLight(DWORD, const D3DLIGHT8*) override { return D3D_OK; }
    HRESULT GetLight(DWORD, D3DLIGHT8*) override { return D3DERR_INVALIDCALL; }
    HRESULT LightEnable(DWORD, BOOL) override { return D3D_OK; }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetClipPlane(DWORD, const float*) override { return D3D_OK; }
    HRESULT GetClipPlane(DWORD, float*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture8**) override { return D3DERR_INVALIDCALL; }
    HRESULT SetTexture(DWORD, IDirect3DBaseTexture8*) override { return D3D_OK; }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT ValidateDevice(DWORD*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetPaletteEntries(UINT, const PALETTEENTRY*) override { return D3D_OK; }
    HRESULT GetPaletteEntries(UINT, PALETTEENTRY*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetCurrentTexturePalette(UINT) override { return D3D_OK; }
    HRESULT GetCurrentTexturePalette(UINT*) override { return D3DERR_INVALIDCALL; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return D3DERR_INVALIDCALL; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT primitiveCount) override
    {
        // A vertex buffer and an index buffer must both be bound before the draw, in either order.
        // Index and vertex ranges are not compared with the buffer sizes; the test has to check
        // the recorded numbers.
        if (type != D3DPT_TRIANGLELIST || !streamSet_ || !indicesSet_)
            return D3DERR_INVALIDCALL;
        draws.push_back({minIndex, numVertices, startIndex, primitiveCount});
        return D3D_OK;
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return D3DERR_INVALIDCALL; }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*,
                                   UINT) override
    {
        return D3DERR_INVALIDCALL;
    }
    HRESULT SetVertexShader(DWORD handle) override
    {
        vertexShader = handle;
        return D3D_OK;
    }
    HRESULT GetVertexShader(DWORD*) override { return D3DERR_INVALIDCALL; }
    // Stream number and stride are ignored, and only whether the latest call passed a buffer is
    // kept. Null unbinds, after which draws are refused again. No reference is taken on the
    // buffer.
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer8* data, UINT) override
    {
        streamSet_ = data != nullptr;
        return D3D_OK;
    }
    HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer8**, UINT*) override { return D3DERR_INVALIDCALL; }
    // Works like SetStreamSource: null unbinds, and the base vertex index is dropped and does not
    // show up in draws.
    HRESULT SetIndices(IDirect3DIndexBuffer8* data, UINT) override
    {
        indicesSet_ = data != nullptr;
        return D3D_OK;
    }
    HRESULT GetIndices(IDirect3DIndexBuffer8**, UINT*) override { return D3DERR_INVALIDCALL; }

private:
    // The first reference stands for the creator's own.
    ULONG references_ = 1;
    bool streamSet_ = false;
    bool indicesSet_ = false;
};

// Bytes per pixel of the formats the double stores, 0 for others.
UINT FakeBytesPerPixel(D3DFORMAT format);

}  // namespace testing_d3dx8
