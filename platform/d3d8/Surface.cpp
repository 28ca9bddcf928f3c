#include "d3d8/Surface.h"

#include "d3d8/Texture.h"

#include <cstring>

namespace korvelin::d3d {

namespace {

bool ValidSize(Device* device, UINT width, UINT height)
{
    const DWORD maxSize = device->Caps().MaxTextureWidth;
    return width > 0 && height > 0 && width <= maxSize && height <= maxSize;
}

void AttachColour(GLenum target, const GlAttachment& a)
{
    if (a.renderbuffer)
        glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, a.name);
    else
        glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, a.name, a.level);
}

// Copies a whole colour picture between two images of the same size (resolving or spreading
// samples). Blits are not subject to the colour mask in every implementation, so it is opened and
// put back; the framebuffer bindings are left at 0.
void CopyColour(const GlAttachment& from, const GlAttachment& to)
{
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    GLuint framebuffers[2];
    glGenFramebuffers(2, framebuffers);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
    AttachColour(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    AttachColour(GL_DRAW_FRAMEBUFFER, to);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const GLint w = static_cast<GLint>(from.width), h = static_cast<GLint>(from.height);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers);
}

}  // namespace

HRESULT Surface::CreateRenderTarget(Device* device, UINT width, UINT height, D3DFORMAT format, bool lockable,
                                    bool implicit, Surface** surface, UINT samples)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (!info || !info->renderTarget || !ValidSize(device, width, height))
        return D3DERR_INVALIDCALL;
    *surface = new Surface(device, SurfaceKind::RenderTarget, *info, width, height, implicit);
    (*surface)->lockable_ = lockable;
    (*surface)->samples_ = samples;
    return D3D_OK;
}

HRESULT Surface::CreateDepthStencil(Device* device, UINT width, UINT height, D3DFORMAT format, bool implicit,
                                    Surface** surface, UINT samples)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (!info || !info->depthStencil || !ValidSize(device, width, height))
        return D3DERR_INVALIDCALL;
    *surface = new Surface(device, SurfaceKind::DepthStencil, *info, width, height, implicit);
    (*surface)->lockable_ = false;
    (*surface)->samples_ = samples;
    return D3D_OK;
}

HRESULT Surface::CreateImage(Device* device, UINT width, UINT height, D3DFORMAT format, Surface** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (!info || !info->texture || !ValidSize(device, width, height))
        return D3DERR_INVALIDCALL;
    *surface = new Surface(device, SurfaceKind::Image, *info, width, height, false);
    (*surface)->bits_.assign(static_cast<size_t>(RowPitch(*info, width)) * height, 0);
    return D3D_OK;
}

Surface::Surface(Device* device, SurfaceKind kind, const FormatInfo& info, UINT width, UINT height, bool implicit)
    : DeviceChild(device, implicit ? 0 : 1, implicit ? 1 : 0), kind_(kind), info_(&info), width_(width),
      height_(height), implicit_(implicit)
{
    if (!implicit && kind != SurfaceKind::Image)
        device_->CountDefaultPoolResource(1);
}

Surface::Surface(Texture* container, UINT level)
    : DeviceChild(container->OwningDevice(), 0, 0), kind_(SurfaceKind::TextureLevel), info_(&container->Info()),
      width_(container->LevelWidth(level)), height_(container->LevelHeight(level)), container_(container), level_(level)
{
}

Surface::~Surface()
{
    if (texture_)
        device_->DeleteGlTexture(texture_);
    if (renderbuffer_)
        device_->DeleteGlRenderbuffer(renderbuffer_);
    if (!implicit_ && !container_ && kind_ != SurfaceKind::Image)
        device_->CountDefaultPoolResource(-1);
}

HRESULT Surface::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DSurface8) {
        *object = static_cast<IDirect3DSurface8*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Surface::AddRef() { return container_ ? container_->AddRef() : DeviceChild::AddRef(); }

ULONG Surface::Release() { return container_ ? container_->Release() : DeviceChild::Release(); }

void Surface::AddInternalRef()
{
    if (container_)
        container_->AddInternalRef();
    else
        DeviceChild::AddInternalRef();
}

void Surface::ReleaseInternalRef()
{
    if (container_)
        container_->ReleaseInternalRef();
    else
        DeviceChild::ReleaseInternalRef();
}

ULONG Surface::ProgramRefs() const { return container_ ? container_->ComRefs() : ComRefs(); }

bool Surface::IsRenderTarget() const
{
    return kind_ == SurfaceKind::RenderTarget || (container_ && container_->IsRenderTarget());
}

HRESULT Surface::GetDevice(IDirect3DDevice8** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = device_;
    device_->AddRef();
    return D3D_OK;
}

HRESULT Surface::GetContainer(REFIID riid, void** container)
{
    if (!container)
        return D3DERR_INVALIDCALL;
    // A standalone surface's container is its device.
    const HRESULT hr = container_ ? container_->QueryInterface(riid, container) : device_->QueryInterface(riid, container);
    return SUCCEEDED(hr) ? D3D_OK : E_NOINTERFACE;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = info_->format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(samples_);
    desc->Width = width_;
    desc->Height = height_;
    desc->Size = RowPitch(*info_, width_) * height_;
    switch (kind_) {
    case SurfaceKind::TextureLevel:
        desc->Usage = container_->Usage() & D3DUSAGE_RENDERTARGET;
        desc->Pool = container_->Pool();
        break;
    case SurfaceKind::RenderTarget:
        desc->Usage = D3DUSAGE_RENDERTARGET;
        desc->Pool = D3DPOOL_DEFAULT;
        break;
    case SurfaceKind::DepthStencil:
        desc->Usage = D3DUSAGE_DEPTHSTENCIL;
        desc->Pool = D3DPOOL_DEFAULT;
        break;
    case SurfaceKind::Image:
        desc->Usage = 0;
        desc->Pool = D3DPOOL_SYSTEMMEM;
        break;
    }
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    if (container_)
        return container_->LockRect(level_, lockedRect, rect, flags);
    if (!lockedRect || !lockable_)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(device_->Mutex());
    const RECT r = rect ? *rect : RECT{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
    if (locked_ || r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
        static_cast<UINT>(r.right) > width_ || static_cast<UINT>(r.bottom) > height_)
        return D3DERR_INVALIDCALL;
    const UINT pitch = RowPitch(*info_, width_);
    if (kind_ == SurfaceKind::RenderTarget) {
        Device::GlScope scope(*device_);
        if (!scope.Ok())
            return D3DERR_INVALIDCALL;
        const GLuint picture = ResolvedTexture();
        std::vector<BYTE> bgra(static_cast<size_t>(width_) * height_ * 4);
        glActiveTexture(GL_TEXTURE0 + kMaxStages);
        glBindTexture(GL_TEXTURE_2D, picture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
        bits_.assign(static_cast<size_t>(pitch) * height_, 0);
        for (UINT y = 0; y < height_; ++y)
            PackTargetRow(info_->format, &bgra[static_cast<size_t>(y) * width_ * 4], width_,
                          &bits_[static_cast<size_t>(y) * pitch]);
    }
    locked_ = true;
    lockFlags_ = flags;
    lockedRect->Pitch = static_cast<INT>(pitch);
    lockedRect->pBits = bits_.data() + static_cast<size_t>(r.top) * pitch + static_cast<size_t>(r.left) * info_->bytesPerPixel;
    return D3D_OK;
}

HRESULT Surface::UnlockRect()
{
    if (container_)
        return container_->UnlockRect(level_);
    std::lock_guard<std::recursive_mutex> lock(device_->Mutex());
    if (!locked_)
        return D3DERR_INVALIDCALL;
    locked_ = false;
    if (kind_ != SurfaceKind::RenderTarget)
        return D3D_OK;
    if (!(lockFlags_ & D3DLOCK_READONLY)) {
        Device::GlScope scope(*device_);
        if (!scope.Ok())
            return D3DERR_INVALIDCALL;
        const UINT pitch = RowPitch(*info_, width_);
        std::vector<BYTE> bgra(static_cast<size_t>(width_) * height_ * 4);
        for (UINT y = 0; y < height_; ++y)
            UnpackTargetRow(info_->format, &bits_[static_cast<size_t>(y) * pitch], width_,
                            &bgra[static_cast<size_t>(y) * width_ * 4]);
        const GLuint picture = ResolvedTexture();
        glActiveTexture(GL_TEXTURE0 + kMaxStages);
        glBindTexture(GL_TEXTURE_2D, picture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_BGRA,
                        GL_UNSIGNED_BYTE, bgra.data());
        if (samples_) {
            // Every sample of a pixel takes the written colour.
            GlAttachment resolved;
            resolved.name = picture;
            resolved.width = width_;
            resolved.height = height_;
            CopyColour(resolved, Attachment());
        }
    }
    bits_.clear();
    bits_.shrink_to_fit();
    return D3D_OK;
}

GlAttachment Surface::Attachment()
{
    GlAttachment a;
    a.width = width_;
    a.height = height_;
    switch (kind_) {
    case SurfaceKind::TextureLevel:
        a.name = container_->GlName();
        a.level = static_cast<GLint>(level_);
        break;
    case SurfaceKind::RenderTarget:
        if (samples_) {
            if (!renderbuffer_) {
                glGenRenderbuffers(1, &renderbuffer_);
                glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples_), GL_RGBA8,
                                                 static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
            }
            a.renderbuffer = true;
            a.name = renderbuffer_;
            break;
        }
        if (!texture_) {
            glGenTextures(1, &texture_);
            glActiveTexture(GL_TEXTURE0 + kMaxStages);
            glBindTexture(GL_TEXTURE_2D, texture_);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), 0,
                         GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        }
        a.name = texture_;
        break;
    case SurfaceKind::DepthStencil:
        if (!renderbuffer_) {
            glGenRenderbuffers(1, &renderbuffer_);
            glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples_), info_->internalFormat,
                                             static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
        }
        a.renderbuffer = true;
        a.name = renderbuffer_;
        a.stencil = info_->internalFormat == GL_DEPTH24_STENCIL8;
        break;
    case SurfaceKind::Image:
        break;
    }
    return a;
}

GLuint Surface::ResolvedTexture()
{
    if (kind_ != SurfaceKind::RenderTarget || !samples_)
        return Attachment().name;
    const GlAttachment multisampled = Attachment();
    if (!texture_) {
        glGenTextures(1, &texture_);
        glActiveTexture(GL_TEXTURE0 + kMaxStages);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, nullptr);
    }
    GlAttachment resolved;
    resolved.name = texture_;
    resolved.width = width_;
    resolved.height = height_;
    CopyColour(multisampled, resolved);
    return texture_;
}

}  // namespace korvelin::d3d
