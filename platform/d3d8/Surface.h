// Surfaces: texture levels, render targets (the back buffer among them), depth-stencil buffers
// and image surfaces in system memory.
//
// A texture level shares its texture's reference count, as in Direct3D. Render targets are RGBA8
// OpenGL textures stored top row first, the same orientation as the Direct3D picture, so locking
// one hands out the read-back rows in order. A multisampled render target draws into a
// multisampled renderbuffer and is resolved into such a texture whenever its pixels are wanted
// (presentation, locks); multisampled depth buffers are multisampled renderbuffers.
#pragma once

#include "d3d8/DeviceChild.h"
#include "d3d8/FormatConversion.h"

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

class Surface final : public DeviceChild<IDirect3DSurface8> {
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
    HRESULT UnlockRect() override;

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

    // The OpenGL storage, allocated on first use; the context must be current.
    GlAttachment Attachment();
    // A single-sampled RGBA8 texture with the render target's picture: its own texture, or for a
    // multisampled target the picture resolved into one now. The context must be current; the
    // framebuffer bindings may change.
    GLuint ResolvedTexture();

private:
    friend class Texture;
    Surface(Device* device, SurfaceKind kind, const FormatInfo& info, UINT width, UINT height, bool implicit);
    Surface(Texture* container, UINT level);
    ~Surface() override;

    SurfaceKind kind_;
    const FormatInfo* info_;
    UINT width_;
    UINT height_;
    bool implicit_ = false;
    bool lockable_ = true;
    Texture* container_ = nullptr;
    UINT level_ = 0;
    UINT samples_ = 0;
    GLuint texture_ = 0;  // for a multisampled render target: its resolved picture
    GLuint renderbuffer_ = 0;
    std::vector<BYTE> bits_;  // image surfaces, and render targets while locked
    bool locked_ = false;
    DWORD lockFlags_ = 0;
};

}  // namespace korvelin::d3d
