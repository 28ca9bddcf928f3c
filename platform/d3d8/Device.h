// A Direct3D 8 device: one OpenGL context rendering into framebuffer objects.
//
// Calls are serialised by the device's lock (devices may be used from several threads, as with
// D3DCREATE_MULTITHREADED). A call that needs OpenGL makes the context current on the calling
// thread when it is not; the thread that draws (the last to call BeginScene, Clear, a draw or
// Present) keeps it current, other threads release it when their call ends, so that a device
// created or reset on one thread can draw on another. Creation and Reset do no OpenGL work: they
// leave it for the next call that has the context. A call that needs the context while another
// thread still holds it fails with D3DERR_INVALIDCALL.
#pragma once

#include "d3d8/D3D8.h"
#include "d3d8/DeviceState.h"
#include "d3d8/EglContext.h"
#include "d3d8/Gl.h"
#include "d3d8/Pipeline.h"
#include "d3d8/Presenter.h"
#include "d3d8/UnaskedStorage.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korvelin::d3d {

class Direct3D8;
class Adapter;
class Texture;
class Surface;
class VertexBuffer;
class IndexBuffer;

class Device final : public IDirect3DDevice8, public GlErrorQuestion {
public:
    static HRESULT Create(Direct3D8* d3d, const Adapter& adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                          D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device);

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IDirect3DDevice8
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT GetDirect3D(IDirect3D8** d3d8) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** backBufferSurface) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** vertexBuffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** indexBuffer) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,
                               IDirect3DSurface8** surface) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      IDirect3DSurface8** surface) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8* sourceSurface, const RECT* sourceRects, UINT rectCount,
                      IDirect3DSurface8* destinationSurface, const POINT* destPoints) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture8* sourceTexture, IDirect3DBaseTexture8* destinationTexture) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* newZStencil) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** zStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT ValidateDevice(DWORD* numPasses) override;
    HRESULT SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) override;
    HRESULT GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) override;
    HRESULT SetCurrentTexturePalette(UINT paletteNumber) override;
    HRESULT GetCurrentTexturePalette(UINT* paletteNumber) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* vertexStreamZeroData,
                            UINT vertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertexIndices,
                                   UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat,
                                   const void* vertexStreamZeroData, UINT vertexStreamZeroStride) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData, UINT stride) override;
    HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** indexData, UINT* baseVertexIndex) override;

    // ---- For the device's objects.

    std::recursive_mutex& Mutex() { return mutex_; }

    // Holds the device's lock and, when Ok(), has the context current on this thread.
    class GlScope {
    public:
        explicit GlScope(Device& device);
        ~GlScope();
        GlScope(const GlScope&) = delete;
        GlScope& operator=(const GlScope&) = delete;
        bool Ok() const { return ok_; }

    private:
        Device& device_;
        std::lock_guard<std::recursive_mutex> lock_;
        bool ok_ = false;
        bool madeCurrent_ = false;
    };

    // Deletes OpenGL objects now when the context is current here, else at its next use. Takes no
    // memory: the names' holders keep room for them (GlDeletionRoom).
    void DeleteGlTexture(GLuint name);
    void DeleteGlBuffer(GLuint name);
    void DeleteGlRenderbuffer(GLuint name);
    // Room in the lists of names deleted later for what one more holder may hand over (std::bad_alloc
    // where memory runs short), and its return.
    void ReserveGlDeletion();
    void ReturnGlDeletion();

    // A surface's OpenGL storage was made anew: attach it again where it is bound.
    void StorageChanged(Surface* surface);

    // A render target whose written lock is to reach OpenGL before OpenGL next works for this
    // device (Surface::Upload; one locked again meanwhile waits for its unlock); a surface that
    // goes is taken off again.
    void QueueUpload(Surface* surface) { pendingUploads_.push_back(surface); }
    void CancelUpload(Surface* surface);
    void CountUpload() { ++surfaceUploads_; }

    // Resources in the default pool must all be gone before Reset. Counted under the device's lock:
    // objects go on whichever thread lets go of them last.
    void CountDefaultPoolResource(int delta);

    // Memory ran short for the frame being drawn: a draw, clear or state change answered
    // E_OUTOFMEMORY (or work done for one, as a written lock's upload, could not be done), or
    // OpenGL reported GL_OUT_OF_MEMORY. EndScene answers E_OUTOFMEMORY for such a frame (before a
    // failure of the frame's target, which it answers D3DERR_DRIVERINTERNALERROR).
    void NoteShortOfMemory() { frameShortOfMemory_ = true; }
    // Takes the errors OpenGL holds (the context current): true, and the frame marked, when memory
    // ran short for it. Asked once a frame, once a picture read back and once a texture preloaded,
    // never a draw (but one whose program failed to build), and by nothing else of the layer.
    bool AskGlForMemoryErrors() override;
    // Storage that OpenGL was asked to make or fill waits for the answer of the next question
    // (UnaskedStorage.h); `heldBytes` of the layer's memory are kept for it until then. Where
    // more than a budget is held, OpenGL is asked at once: a frame's uploads hold no more.
    void AwaitQuestion(UnaskedStorage& storage, size_t heldBytes = 0);
    // A storage that goes before the answer; under the device's lock.
    void ForgetUnasked(UnaskedStorage& storage);

    // The current texture palette (256 entries) and a stamp that changes with it.
    const PALETTEENTRY* CurrentPalette(uint64_t* stamp) const;

    const GlImplementationInfo& GlInfo() const;
    const D3DCAPS8& Caps() const { return caps_; }
    uint64_t ProgramsCreated() const { return pipeline_.Programs().ProgramsCreated(); }
    uint64_t DrawCalls() const { return drawCalls_; }
    uint64_t SurfaceUploads() const { return surfaceUploads_; }
    size_t PresentedWindows() const { return presenter_.WindowCount(); }
    // The adapter offers the multisample type for surfaces of the format (always for none).
    bool OffersMultisampling(D3DFORMAT format, D3DMULTISAMPLE_TYPE type) const;

    // Drops what the device keeps to present to a window that goes.
    void ForgetWindow(HWND window);

private:
    Device(Direct3D8* d3d, const Adapter& adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
           std::unique_ptr<EglContext> context);
    ~Device();

    HRESULT ApplyPresentParameters(D3DPRESENT_PARAMETERS* parameters);
    void CreateImplicitSurfaces();
    void ReleaseImplicitSurfaces();
    void ReleaseBindings();
    void ProcessPendingGlWork();
    void EnsureGlReady();
    // Binds the framebuffer of the render target and depth surface: D3D_OK; D3DERR_INVALIDCALL
    // without a render target; D3DERR_DRIVERINTERNALERROR where OpenGL does not take the framebuffer
    // as complete (or did not since the scene began), the frame marked and the targets' storage to
    // be made again.
    HRESULT PrepareFramebuffer();
    HRESULT ClearFramebuffer(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const struct DrawSource& source);
    // The stages' textures with their changes uploaded, into bindings: E_OUTOFMEMORY when memory
    // ran short for one.
    HRESULT PrepareTextures(StageBinding bindings[kMaxStages]);

    std::atomic<ULONG> refs_{1};
    std::recursive_mutex mutex_;
    Direct3D8* d3d_;
    UINT adapterOrdinal_;
    D3DDEVTYPE type_;
    HWND focusWindow_;
    DWORD behaviorFlags_;
    D3DCAPS8 caps_{};
    D3DDISPLAYMODE displayMode_{};
    std::unique_ptr<EglContext> context_;
    std::thread::id drawThread_{};

    D3DPRESENT_PARAMETERS parameters_{};
    bool lost_ = false;
    bool inScene_ = false;
    bool frameShortOfMemory_ = false;
    // A draw or clear of this frame found its target's framebuffer incomplete: EndScene answers
    // D3DERR_DRIVERINTERNALERROR. Until the scene ends or the targets change, later draws fail at
    // once (their storage is made again only by the next scene).
    bool frameTargetFailed_ = false;
    bool targetFailed_ = false;
    UnaskedStorage* unasked_ = nullptr;  // made or filled since OpenGL was last asked
    size_t unaskedBytes_ = 0;            // the layer's memory kept for them
    int defaultPoolResources_ = 0;

    DeviceState state_;
    Pipeline pipeline_;
    Presenter presenter_;

    Surface* backBuffer_ = nullptr;   // internal references
    Surface* autoDepth_ = nullptr;
    Surface* renderTarget_ = nullptr;
    Surface* depthStencil_ = nullptr;
    Texture* textures_[kMaxStages] = {};
    VertexBuffer* stream_ = nullptr;
    UINT streamStride_ = 0;
    IndexBuffer* indices_ = nullptr;
    UINT baseVertexIndex_ = 0;

    std::vector<std::array<PALETTEENTRY, 256>> palettes_;
    UINT currentPalette_ = 0;
    uint64_t paletteStamp_ = 1;

    // OpenGL objects (valid while the context lives).
    bool glReady_ = false;
    GLuint framebuffer_ = 0;
    bool framebufferDirty_ = true;
    GLuint streamingBuffer_ = 0;
    GLuint streamingIndexBuffer_ = 0;
    std::vector<GLuint> pendingTextures_;
    std::vector<GLuint> pendingBuffers_;
    std::vector<GLuint> pendingRenderbuffers_;
    size_t glNameHolders_ = 0;  // objects with room in the three lists
    std::vector<Surface*> pendingUploads_;
    uint64_t drawCalls_ = 0;
    uint64_t surfaceUploads_ = 0;
};

// The room an object that holds OpenGL names keeps in its device's lists of names deleted later,
// made with the object (std::bad_alloc where memory runs short) and given back with it, so that
// the object's release never allocates. Without a device (an object that holds no names) it is
// nothing.
class GlDeletionRoom {
public:
    explicit GlDeletionRoom(Device* device) : device_(device)
    {
        if (device_)
            device_->ReserveGlDeletion();
    }
    ~GlDeletionRoom()
    {
        if (device_)
            device_->ReturnGlDeletion();
    }
    GlDeletionRoom(const GlDeletionRoom&) = delete;
    GlDeletionRoom& operator=(const GlDeletionRoom&) = delete;

private:
    Device* device_;
};

// The device behind an interface pointer made by this layer, or null.
Device* DeviceFromInterface(IDirect3DDevice8* device);

}  // namespace korvelin::d3d
