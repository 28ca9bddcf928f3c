// Surfaces: texture levels, render targets (the back buffer among them), depth-stencil buffers
// and image surfaces in system memory.
//
// A texture level shares its texture's reference count, as in Direct3D. Render targets are RGBA8
// OpenGL textures stored top row first, the same orientation as the Direct3D picture, so locking
// one hands out the read-back rows in order. A multisampled render target draws into a
// multisampled renderbuffer and is resolved into such a texture whenever its pixels are wanted
// (presentation, locks); multisampled depth buffers are multisampled renderbuffers.
//
// The device's own back buffer and automatic depth buffer are made as large as the device asks
// (often the whole screen) but hold OpenGL storage only for the part from their top-left corner
// that was drawn, cleared, presented or written: the storage grows, keeping its pixels, when a
// viewport, a presented rectangle or a written lock reaches beyond it. Outside it they read as
// zero. A picture of the window's size is then cleared, drawn and read back at that size.
#pragma once

#include "d3d8/DeviceChild.h"
#include "d3d8/FormatConversion.h"
#include "d3d8/UnaskedStorage.h"

#include <vector>

namespace korvelin::d3d {

class Texture;

enum class SurfaceKind {
    TextureLevel,
    RenderTarget,  // CreateRenderTarget and the back buffer
    DepthStencil,  // CreateDepthStencilSurface and the automatic depth buffer
    Image,         // CreateImageSurface: system memory only
};

// Where a surface's pixels are in OpenGL, for framebuffer attachment.
struct GlAttachment {
    bool renderbuffer = false;
    GLuint name = 0;
    GLint level = 0;
    UINT width = 0;
    UINT height = 0;
    bool stencil = false;
};

class Surface final : public DeviceChild<IDirect3DSurface8>, public UnaskedStorage {
public:
    // Standalone surfaces; `implicit` ones belong to the device (the back buffer and the
    // automatic depth buffer) and start without COM reference.
    // `samples`: 0 for a single-sampled surface, else the sample count (the multisample type).
    static HRESULT CreateRenderTarget(Device* device, UINT width, UINT height, D3DFORMAT format, bool lockable,
                                      bool implicit, Surface** surface, UINT samples = 0);
    static HRESULT CreateDepthStencil(Device* device, UINT width, UINT height, D3DFORMAT format, bool implicit,
                                      Surface** surface, UINT samples = 0);
    static HRESULT CreateImage(Device* device, UINT width, UINT height, D3DFORMAT format, Surface** surface);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT GetContainer(REFIID riid, void** container) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    // A written lock of a render target reaches OpenGL only when OpenGL next works for the device
    // (Upload): until then the locked rows are the surface's picture, and a lock hands them out
    // again; OpenGL work during that lock leaves them to it, and they go after its unlock. A
    // picture that is read back and never used again is not copied back at all.
    HRESULT UnlockRect() override;

    // Copies the rows of the written locks into the OpenGL storage, if they are still waiting;
    // false while a lock hands them out, so that they wait for the unlock (and stay queued), and
    // where memory ran short for their conversion (they wait for the next use of OpenGL, and the
    // device's frame is marked). The context must be current and the device's lock held, under
    // which locks come and go.
    bool Upload();
    // Forgets the rows of the last written lock (the device goes).
    void DropUpload();

    void AddInternalRef();
    void ReleaseInternalRef();

    SurfaceKind Kind() const { return kind_; }
    D3DFORMAT Format() const { return info_->format; }
    const FormatInfo& Info() const { return *info_; }
    UINT Width() const { return width_; }
    UINT Height() const { return height_; }
    Texture* Container() const { return container_; }
    bool IsImplicit() const { return implicit_; }
    // Can be drawn into.
    bool IsRenderTarget() const;
    bool IsDepthStencil() const { return kind_ == SurfaceKind::DepthStencil; }
    // External references the program holds (through the container for texture levels).
    ULONG ProgramRefs() const;

    UINT Samples() const { return samples_; }

    // Makes the OpenGL storage cover (0, 0)-(right, bottom) (clamped to the surface); true when
    // that changed the storage, which then needs attaching again. The context must be current.
    // Only implicit surfaces grow; every other surface always holds all of itself.
    bool Cover(UINT right, UINT bottom);
    UINT StorageWidth() const { return storageWidth_; }
    UINT StorageHeight() const { return storageHeight_; }

    // The OpenGL storage, allocated on first use; the context must be current.
    GlAttachment Attachment();
    // A single-sampled RGBA8 texture with the render target's picture: its own texture, or for a
    // multisampled target the picture resolved into one now. The context must be current; the
    // framebuffer bindings may change.
    GLuint ResolvedTexture();

    // Storage that OpenGL ran short of memory for is made again by the next use (its pixels were
    // the failed frame's); the device attaches it again.
    void SpecifyAgain() override;
    void Confirmed() override;
    // A render target's or depth surface's storage that left the framebuffer incomplete (or the
    // picture unreadable) goes, whatever the cause: the next use makes it again. A texture's level
    // keeps its texture's.
    void MakeStorageAgain();

private:
    friend class Texture;
    // Deletes the texture's or the renderbuffer's storage (or both) and tells the device; what was
    // awaiting OpenGL's answer is no longer.
    void DropStorage(bool texture, bool renderbuffer);
    Surface(Device* device, SurfaceKind kind, const FormatInfo& info, UINT width, UINT height, bool implicit);
    Surface(Texture* container, UINT level);
    ~Surface() override;

    // Storage just made waits for OpenGL's answer (`unasked`: which of the names it is).
    void AwaitStorageQuestion(bool& unasked);

    GlDeletionRoom deletionRoom_;  // none for a texture's level, whose names are the texture's
    SurfaceKind kind_;
    const FormatInfo* info_;
    UINT width_;
    UINT height_;
    bool implicit_ = false;
    bool lockable_ = true;
    Texture* container_ = nullptr;
    UINT level_ = 0;
    UINT samples_ = 0;
    UINT storageWidth_ = 0;  // the part of the surface OpenGL holds, from the top-left corner
    UINT storageHeight_ = 0;
    RECT lockRect_{};
    GLuint texture_ = 0;  // for a multisampled render target: its resolved picture
    GLuint renderbuffer_ = 0;
    std::vector<BYTE> bits_;  // image surfaces, and render targets while locked
    bool locked_ = false;
    DWORD lockFlags_ = 0;
    bool textureUnasked_ = false;       // texture_'s storage made since OpenGL was last asked
    bool renderbufferUnasked_ = false;  // renderbuffer_'s likewise
    bool uploadPending_ = false;  // bits_ is newer than the OpenGL storage
    RECT uploadRect_{};           // what the written locks since the last upload covered
};

}  // namespace korvelin::d3d
