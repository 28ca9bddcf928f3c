/*
 * Keeps the pixels of render targets, depth buffers, plain images and texture levels, and moves
 * them between rows the program can lock and OpenGL storage. A render-target lock reads the
 * storage into bits_; unlocking after a write queues the surface on its device, and Upload later
 * converts the rows and puts them back. OpenGL names are made on first use by Attachment, and
 * implicit surfaces begin with no storage and grow through Cover. Each new name stays marked as
 * unasked until the device confirms it or has it dropped. Texture levels own no storage and pass
 * locks and reference counts to their container.
 */
#include "d3d8/Surface.h"

#include "d3d8/DriverBoundary.h"
#include "d3d8/Texture.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace korvelin::d3d {

namespace {

// Zero sizes fail, and the device's maximum texture width bounds the height as well as the width.
bool ValidSize(Device* device, UINT width, UINT height)
{
    const DWORD maxSize = device->Caps().MaxTextureWidth;
    return width > 0 && height > 0 && width <= maxSize && height <= maxSize;
}

// A colour image is either a renderbuffer, as multisampled targets are, or one level of a 2D
// texture; the two need different attach calls.
void AttachColour(GLenum target, const GlAttachment& a)
{
    if (a.renderbuffer)
        glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, a.name);
    else
        glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, a.name, a.level);
}

// A packed format goes on the combined attachment point, so that its stencil bits are attached
// together with its depth.
void AttachDepth(GLenum target, const GlAttachment& a)
{
    glFramebufferRenderbuffer(target, a.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              a.name);
}

// Copies the width x height pixels at the origin of one image into another of the same kind
// (colour, resolving or spreading samples, or depth and stencil). Blits are not subject to the
// write masks in every implementation, so they are opened and put back, and so is the scissor test
// of a picture drawn in part; the framebuffer bindings are left at 0.
void BlitPixels(const GlAttachment& from, const GlAttachment& to, UINT width, UINT height, bool depth)
{
    GLboolean colourMask[4];
    GLboolean depthMask = GL_TRUE;
    GLint stencilMask = 0xff;
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    GLuint framebuffers[2];
    glGenFramebuffers(2, framebuffers);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    GLbitfield bits = GL_COLOR_BUFFER_BIT;
    if (depth) {
        AttachDepth(GL_READ_FRAMEBUFFER, from);
        AttachDepth(GL_DRAW_FRAMEBUFFER, to);
        // Stencil is copied only if the source has it; both ends are expected to have the same
        // format.
        bits = GL_DEPTH_BUFFER_BIT | (from.stencil ? GL_STENCIL_BUFFER_BIT : 0);
        glDepthMask(GL_TRUE);
        glStencilMask(0xff);
    } else {
        AttachColour(GL_READ_FRAMEBUFFER, from);
        AttachColour(GL_DRAW_FRAMEBUFFER, to);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    const GLint w = static_cast<GLint>(width), h = static_cast<GLint>(height);
    // OpenGL accepts only nearest filtering for depth and stencil, and multisampled blits need
    // rectangles of equal size, so one width and height serve both ends.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, bits, GL_NEAREST);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glDepthMask(depthMask);
    glStencilMask(static_cast<GLuint>(stencilMask));
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    // GL_FRAMEBUFFER stands for both the read and the draw binding, so one call unbinds the two
    // before they are deleted.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers);
}

// The blit draws with the driver's own shaders.
void CopyPixels(const GlAttachment& from, const GlAttachment& to, UINT width, UINT height, bool depth)
{
    BehindDriverBoundary("copying pixels", [&] { BlitPixels(from, to, width, height, depth); });
}

// The copied area is the source's whole size, so the destination must be at least as large.
void CopyColour(const GlAttachment& from, const GlAttachment& to) { CopyPixels(from, to, from.width, from.height, false); }

// True when a byte of the rows lies outside the first `keptWidth` pixels or `keptHeight` rows
// of the rectangle and is not zero: something was written where the storage does not reach.
bool WrittenOutside(const std::vector<BYTE>& bits, UINT pitch, UINT bytesPerPixel, const RECT& r, UINT keptWidth,
                    UINT keptHeight)
{
    for (LONG y = r.top; y < r.bottom; ++y) {
        const BYTE* row = &bits[static_cast<size_t>(y) * pitch];
        // Rows inside the kept height are checked only to the right of the kept width, rows below
        // it from the rectangle's left edge. With 640 x 480 kept and a rectangle of 800 x 600 at
        // the origin, row 100 is checked from pixel 640 and row 500 from pixel 0.
        const LONG from = static_cast<UINT>(y) < keptHeight ? std::max<LONG>(r.left, static_cast<LONG>(keptWidth)) : r.left;
        for (size_t i = static_cast<size_t>(from) * bytesPerPixel; i < static_cast<size_t>(r.right) * bytesPerPixel; ++i)
            if (row[i])
                return true;
    }
    return false;
}

}  // namespace

// Makes only the object; OpenGL storage follows at the first Attachment call. The result is nulled
// before the format and size checks, so a failure past the pointer check leaves null there. A
// sample count of 0 means a plain texture rather than a multisampled renderbuffer.
HRESULT Surface::CreateRenderTarget(Device* device, UINT width, UINT height, D3DFORMAT format, bool lockable,
                                    bool implicit, Surface** surface, UINT samples)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (!info || !info->renderTarget || !ValidSize(device, width, height))
        return D3DERR_INVALIDCALL;
    try {
        *surface = new Surface(device, SurfaceKind::RenderTarget, *info, width, height, implicit);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    (*surface)->lockable_ = lockable;
    (*surface)->samples_ = samples;
    return D3D_OK;
}

// Works as CreateRenderTarget does, but the surface is never lockable, so LockRect refuses it.
HRESULT Surface::CreateDepthStencil(Device* device, UINT width, UINT height, D3DFORMAT format, bool implicit,
                                    Surface** surface, UINT samples)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (!info || !info->depthStencil || !ValidSize(device, width, height))
        return D3DERR_INVALIDCALL;
    try {
        *surface = new Surface(device, SurfaceKind::DepthStencil, *info, width, height, implicit);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    (*surface)->lockable_ = false;
    (*surface)->samples_ = samples;
    return D3D_OK;
}

// An image lives wholly in bits_, so its zeroed rows are allocated here instead of on first lock.
HRESULT Surface::CreateImage(Device* device, UINT width, UINT height, D3DFORMAT format, Surface** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (!info || !info->texture || !ValidSize(device, width, height))
        return D3DERR_INVALIDCALL;
    Surface* made = nullptr;
    try {
        made = new Surface(device, SurfaceKind::Image, *info, width, height, false);
        made->bits_.assign(static_cast<size_t>(RowPitch(*info, width)) * height, 0);
    } catch (const std::bad_alloc&) {
        // A non-null pointer means the constructor succeeded and only the rows could not be had;
        // releasing the sole reference destroys the surface.
        if (made)
            made->Release();
        return E_OUTOFMEMORY;
    }
    *surface = made;
    return D3D_OK;
}

// An implicit surface starts with an internal reference instead of a program's one, and with
// storage of 0 x 0 that Cover enlarges. The handler must use the parameter, since members are
// already gone when it runs, and a constructor's handler rethrows at its end, which is how the
// Create functions come to see bad_alloc.
Surface::Surface(Device* device, SurfaceKind kind, const FormatInfo& info, UINT width, UINT height, bool implicit)
try : DeviceChild(device, implicit ? 0 : 1, implicit ? 1 : 0), deletionRoom_(device), kind_(kind), info_(&info),
      width_(width), height_(height), implicit_(implicit), storageWidth_(implicit ? 0 : width),
      storageHeight_(implicit ? 0 : height)
{
    // This must match the condition in the destructor that takes the count back, or the device's
    // tally of default-pool resources drifts.
    if (!implicit && kind != SurfaceKind::Image)
        device_->CountDefaultPoolResource(1);
} catch (const std::bad_alloc&) {
    // Without room for its names' deletion the surface is not made: the device reference its base
    // took goes.
    if (!implicit)
        device->Release();
}

// A level starts both reference counts at zero because its container does the counting. It needs
// no room for deleting names, since the texture's name belongs to the container.
Surface::Surface(Texture* container, UINT level)
    : DeviceChild(container->OwningDevice(), 0, 0), deletionRoom_(nullptr), kind_(SurfaceKind::TextureLevel), info_(&container->Info()),
      width_(container->LevelWidth(level)), height_(container->LevelHeight(level)), container_(container), level_(level),
      storageWidth_(width_), storageHeight_(height_)
{
}

Surface::~Surface()
{
    {
        // Another thread's OpenGL work may be taking the written rows right now.
        std::lock_guard<std::recursive_mutex> lock(device_->Mutex());
        // The device's queue holds a plain pointer to this surface, which must not outlive it.
        if (uploadPending_)
            device_->CancelUpload(this);
    }
    // The device may still list this surface for the question about its new storage, so it is
    // taken off before the names go.
    device_->ForgetUnasked(*this);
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
        // For a texture level this counts on the container, like every other reference to it.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// References to a level are references to its texture: holding a level keeps the whole texture
// alive, and the level has no lifetime of its own. The internal counts below follow the same rule.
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

// A level of a render-target texture counts as a target too, although its own kind is
// TextureLevel.
bool Surface::IsRenderTarget() const
{
    return kind_ == SurfaceKind::RenderTarget || (container_ && container_->IsRenderTarget());
}

HRESULT Surface::GetDevice(IDirect3DDevice8** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = device_;
    // The caller receives a reference of its own and has to release it.
    device_->AddRef();
    return D3D_OK;
}

HRESULT Surface::GetContainer(REFIID riid, void** container)
{
    if (!container)
        return D3DERR_INVALIDCALL;
    // A standalone surface's container is its device.
    const HRESULT hr = container_ ? container_->QueryInterface(riid, container) : device_->QueryInterface(riid, container);
    // Whatever code the query failed with, the caller sees E_NOINTERFACE.
    return SUCCEEDED(hr) ? D3D_OK : E_NOINTERFACE;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = info_->format;
    desc->Type = D3DRTYPE_SURFACE;
    // The sample count is used directly as the enum's value, so 0 reports no multisampling and 4
    // reports four samples.
    desc->MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(samples_);
    desc->Width = width_;
    desc->Height = height_;
    // The size is that of the full surface, even while an implicit one has smaller storage or
    // none.
    desc->Size = RowPitch(*info_, width_) * height_;
    switch (kind_) {
    case SurfaceKind::TextureLevel:
        // Of the texture's usage flags only the render-target one is passed on to its levels.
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

// Gives the program a pointer into bits_. An image's rows are already there; a render target's are
// first read back from OpenGL, unless an earlier write still waits for upload. Only one lock can
// be open at a time, and the whole surface is read even for a small rectangle, because Upload
// later writes all of it.
HRESULT Surface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    if (container_)
        return container_->LockRect(level_, lockedRect, rect, flags);
    if (!lockedRect || !lockable_)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(device_->Mutex());
    const RECT r = rect ? *rect : RECT{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
    // A null rectangle means the whole surface, while an empty one is refused. Left and top are
    // tested first, so right and bottom are known to be positive when they are cast to unsigned.
    if (locked_ || r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
        static_cast<UINT>(r.right) > width_ || static_cast<UINT>(r.bottom) > height_)
        return D3DERR_INVALIDCALL;
    const UINT pitch = RowPitch(*info_, width_);
    // Rows of a written lock that OpenGL has not taken yet are the newest picture: handed out again.
    if (kind_ == SurfaceKind::RenderTarget && !uploadPending_) {
        Device::GlScope scope(*device_);
        if (!scope.Ok())
            return D3DERR_INVALIDCALL;
        // What the storage holds; the rest of the surface reads as zero. The layer's memory first:
        // the lock's rows and, where the storage's rows differ from them, a copy to convert from.
        const UINT w = storageWidth_, h = storageHeight_;
        const size_t size = static_cast<size_t>(pitch) * height_;
        // Direct reading needs OpenGL's four-byte rows to line up with the lock's. A surface 800
        // wide with a pitch of 3200 qualifies when its storage is 800 wide, even with fewer rows;
        // storage 640 wide has to go through the copy.
        const bool inPlace = w > 0 && h > 0 && w == width_ && pitch == w * 4;
        std::vector<BYTE> bgra;
        try {
            bits_.assign(size, 0);
            if (!inPlace && w > 0 && h > 0)
                bgra.resize(static_cast<size_t>(w) * h * 4);
        } catch (const std::bad_alloc&) {
            // The copy may be what failed, so rows already allocated are given back as well.
            bits_.clear();
            bits_.shrink_to_fit();
            return E_OUTOFMEMORY;
        }
        if (inPlace) {
            // Storage rows as wide as the surface's: read straight into place, without a copy.
            const size_t read = static_cast<size_t>(pitch) * h;
            glActiveTexture(GL_TEXTURE0 + kMaxStages);
            glBindTexture(GL_TEXTURE_2D, ResolvedTexture());
            glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, bits_.data());
            // The format has no alpha, so its spare byte is set to 0xff whatever the storage held.
            // Only rows that were read are touched; those below stay zero.
            if (info_->format == D3DFMT_X8R8G8B8)
                for (size_t i = 3; i < read; i += 4)
                    bits_[i] = 0xff;
        } else if (w > 0 && h > 0) {
            const GLuint picture = ResolvedTexture();
            glActiveTexture(GL_TEXTURE0 + kMaxStages);
            glBindTexture(GL_TEXTURE_2D, picture);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
            // Each storage row is packed at the start of its surface row, and the bytes to its
            // right keep the zeros from assign.
            for (UINT y = 0; y < h; ++y)
                PackTargetRow(info_->format, &bgra[static_cast<size_t>(y) * w * 4], w,
                              &bits_[static_cast<size_t>(y) * pitch]);
        }
        // A picture read back is one to keep: where OpenGL's memory ran short since the frame was
        // asked (or for the read) it is none.
        if (device_->AskGlForMemoryErrors()) {
            bits_.clear();
            bits_.shrink_to_fit();
            return E_OUTOFMEMORY;
        }
    }
    // From here until UnlockRect the rows belong to the program, and Upload leaves them alone.
    locked_ = true;
    lockFlags_ = flags;
    lockRect_ = r;
    lockedRect->Pitch = static_cast<INT>(pitch);
    // The pointer addresses the rectangle's first pixel, not the surface's: with a pitch of 3200
    // and 4 bytes per pixel, left 10 and top 2 give an offset of 6440 bytes.
    lockedRect->pBits = bits_.data() + static_cast<size_t>(r.top) * pitch + static_cast<size_t>(r.left) * info_->bytesPerPixel;
    return D3D_OK;
}

// Ends the lock and decides what becomes of the rows: images keep them, a read-only lock of a
// target frees them, and a written target keeps them until Upload.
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
    if (lockFlags_ & D3DLOCK_READONLY) {
        // Rows from an earlier written lock are still the only copy of that write, so a read-only
        // lock must not free them.
        if (!uploadPending_) {
            bits_.clear();
            bits_.shrink_to_fit();
        }
        return D3D_OK;
    }
    // The surface is already queued, so only the rectangle grows to enclose both locks: (0, 0, 10,
    // 10) and (20, 5, 30, 40) become (0, 0, 30, 40).
    if (uploadPending_) {
        uploadRect_.left = std::min(uploadRect_.left, lockRect_.left);
        uploadRect_.top = std::min(uploadRect_.top, lockRect_.top);
        uploadRect_.right = std::max(uploadRect_.right, lockRect_.right);
        uploadRect_.bottom = std::max(uploadRect_.bottom, lockRect_.bottom);
    } else {
        uploadPending_ = true;
        uploadRect_ = lockRect_;
        device_->QueueUpload(this);
    }
    return D3D_OK;
}

// Moves the written rows into OpenGL, with the context already usable. False means they are still
// waiting, because a lock is open or memory ran short, and the call has to be repeated later; with
// nothing pending it returns true.
bool Surface::Upload()
{
    if (!uploadPending_)
        return true;
    // The rows are the lock's until it ends: neither copied half-written nor freed under it.
    if (locked_)
        return false;
    uploadPending_ = false;
    const UINT pitch = RowPitch(*info_, width_);
    // Pixels written beyond the storage make it grow to hold them.
    if (WrittenOutside(bits_, pitch, info_->bytesPerPixel, uploadRect_, storageWidth_, storageHeight_) &&
        Cover(static_cast<UINT>(uploadRect_.right), static_cast<UINT>(uploadRect_.bottom)))
        device_->StorageChanged(this);
    // Read after Cover, which may just have enlarged the storage.
    const UINT w = storageWidth_, h = storageHeight_;
    if (w > 0 && h > 0) {
        std::vector<BYTE> bgra;
        try {
            bgra.resize(static_cast<size_t>(w) * h * 4);
        } catch (const std::bad_alloc&) {
            // The rows wait for the next use of OpenGL; the frame drawn meanwhile lacks them.
            uploadPending_ = true;
            device_->NoteShortOfMemory();
            return false;
        }
        // The entire storage is converted and replaced, not just the written rectangle. That loses
        // nothing, because the lock began with a read of the whole picture; the rectangle only
        // decides whether the storage must grow.
        for (UINT y = 0; y < h; ++y)
            UnpackTargetRow(info_->format, &bits_[static_cast<size_t>(y) * pitch], w, &bgra[static_cast<size_t>(y) * w * 4]);
        const GLuint picture = ResolvedTexture();
        glActiveTexture(GL_TEXTURE0 + kMaxStages);
        glBindTexture(GL_TEXTURE_2D, picture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA,
                        GL_UNSIGNED_BYTE, bgra.data());
        // Drawing goes to the multisampled renderbuffer, so filling the resolved texture alone
        // would be undone by the next resolve.
        if (samples_) {
            // Every sample of a pixel takes the written colour.
            GlAttachment resolved;
            resolved.name = picture;
            resolved.width = w;
            resolved.height = h;
            CopyColour(resolved, Attachment());
        }
    }
    // OpenGL now has the newest picture, so the next lock must read it back instead of reusing
    // these rows.
    bits_.clear();
    bits_.shrink_to_fit();
    device_->CountUpload();
    return true;
}

// Discards written rows without copying them. The device's queue is not touched here, so the
// caller has to deal with its entry.
void Surface::DropUpload()
{
    uploadPending_ = false;
    bits_.clear();
    bits_.shrink_to_fit();
}

// Makes an implicit surface's storage reach at least the given corner and returns true if its size
// changed, in which case the caller should tell the device. Requests are cut to the surface's size
// and storage never shrinks: 640 x 480 asked to cover 800 x 300 becomes 800 x 480.
bool Surface::Cover(UINT right, UINT bottom)
{
    if (!implicit_)
        return false;
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    if (right <= storageWidth_ && bottom <= storageHeight_)
        return false;
    const UINT keptWidth = storageWidth_, keptHeight = storageHeight_;
    const GLuint oldTexture = texture_, oldRenderbuffer = renderbuffer_;
    GlAttachment old;
    // Taken before the sizes change, because Attachment reports the current ones. Without a name
    // it is not called, as it would create storage just to be replaced.
    if (oldTexture || oldRenderbuffer)
        old = Attachment();
    storageWidth_ = std::max(right, keptWidth);
    storageHeight_ = std::max(bottom, keptHeight);
    // Nothing has been allocated yet, so recording the size is enough.
    if (!oldTexture && !oldRenderbuffer)
        return true;
    // New storage of the larger size, with the pixels held so far (a multisampled target's
    // resolved picture is made again when next wanted).
    texture_ = renderbuffer_ = 0;
    // With the names at zero, Attachment creates new objects of the new size while the old ones
    // stay alive as the source of the copy.
    const GlAttachment grown = Attachment();
    if (keptWidth > 0 && keptHeight > 0)
        CopyPixels(old, grown, keptWidth, keptHeight, kind_ == SurfaceKind::DepthStencil);
    if (oldTexture)
        device_->DeleteGlTexture(oldTexture);
    if (oldRenderbuffer)
        device_->DeleteGlRenderbuffer(oldRenderbuffer);
    return true;
}

// Describes the OpenGL image to draw into, creating it on first use, so a usable context is
// needed. Creation changes the renderbuffer binding or the active texture unit. The returned name
// holds only until the storage is next replaced by Cover or dropped.
GlAttachment Surface::Attachment()
{
    if (storageWidth_ == 0 || storageHeight_ == 0) {
        // Storage asked for before anything was drawn: a pixel, grown when used.
        storageWidth_ = std::max<UINT>(storageWidth_, 1);
        storageHeight_ = std::max<UINT>(storageHeight_, 1);
    }
    GlAttachment a;
    a.width = storageWidth_;
    a.height = storageHeight_;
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
                                                 static_cast<GLsizei>(a.width), static_cast<GLsizei>(a.height));
                AwaitStorageQuestion(renderbufferUnasked_);
            }
            a.renderbuffer = true;
            a.name = renderbuffer_;
            break;
        }
        if (!texture_) {
            glGenTextures(1, &texture_);
            glActiveTexture(GL_TEXTURE0 + kMaxStages);
            glBindTexture(GL_TEXTURE_2D, texture_);
            // Only level 0 exists; with the default limit the texture would count as lacking its
            // mipmaps and could not be sampled with a mipmap filter.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(a.width), static_cast<GLsizei>(a.height), 0,
                         GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            AwaitStorageQuestion(textureUnasked_);
        }
        a.name = texture_;
        break;
    case SurfaceKind::DepthStencil:
        if (!renderbuffer_) {
            glGenRenderbuffers(1, &renderbuffer_);
            glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
            // A sample count of 0 asks for ordinary single-sample storage, so one call serves both
            // cases.
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples_), info_->internalFormat,
                                             static_cast<GLsizei>(a.width), static_cast<GLsizei>(a.height));
            AwaitStorageQuestion(renderbufferUnasked_);
        }
        a.renderbuffer = true;
        a.name = renderbuffer_;
        // AttachDepth and BlitPixels rely on this flag to include the stencil part.
        a.stencil = info_->internalFormat == GL_DEPTH24_STENCIL8;
        break;
    case SurfaceKind::Image:
        break;
    }
    return a;
}

// Returns a texture that can be sampled or read back. Without multisampling that is the storage
// itself; otherwise the samples are resolved into a second texture on each call, so the result
// includes everything drawn up to then.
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
        // Matches the renderbuffer's size. Cover clears both names together, so this texture
        // cannot be left at an older size.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(multisampled.width),
                     static_cast<GLsizei>(multisampled.height), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        AwaitStorageQuestion(textureUnasked_);
    }
    GlAttachment resolved;
    resolved.name = texture_;
    resolved.width = multisampled.width;
    resolved.height = multisampled.height;
    CopyColour(multisampled, resolved);
    return texture_;
}

// The flag tells which of the two names is in doubt, so that SpecifyAgain drops that one and keeps
// storage already confirmed.
void Surface::AwaitStorageQuestion(bool& unasked)
{
    unasked = true;
    device_->AwaitQuestion(*this);
}

void Surface::SpecifyAgain()
{
    // A texture or renderbuffer named without storage leaves the framebuffer incomplete: every
    // draw and present of later frames would fail. It goes, and its next use makes it again.
    DropStorage(textureUnasked_, renderbufferUnasked_);
}

// Both names are settled at once, so a later SpecifyAgain does not drop them.
void Surface::Confirmed() { textureUnasked_ = renderbufferUnasked_ = false; }

void Surface::MakeStorageAgain()
{
    // Levels and images own no OpenGL names that could be dropped.
    if (kind_ != SurfaceKind::RenderTarget && kind_ != SurfaceKind::DepthStencil)
        return;
    // Any open question concerned the old names, which are about to go.
    device_->ForgetUnasked(*this);
    DropStorage(true, true);
}

// Deletes the chosen names but keeps the storage size, so the next Attachment makes storage
// equally large. The pixels are not carried over.
void Surface::DropStorage(bool texture, bool renderbuffer)
{
    if (texture && texture_) {
        device_->DeleteGlTexture(texture_);
        texture_ = 0;
    }
    if (renderbuffer && renderbuffer_) {
        device_->DeleteGlRenderbuffer(renderbuffer_);
        renderbuffer_ = 0;
    }
    // The device is told even when no name existed, so it need not know which storage had been
    // made.
    if (texture || renderbuffer)
        device_->StorageChanged(this);
    textureUnasked_ = renderbufferUnasked_ = false;
}

}  // namespace korvelin::d3d
