/*
 * Copies a finished picture from an OpenGL texture to a window. Present checks the window and
 * picks a path: a window with an X window goes through PresentToX11, the others through a kept
 * pixel buffer. Both paths let BindForReading choose and bind the framebuffer, then read from the
 * corner it returns. The records in windows_ are made by x11_, so they must be handed back to it
 * before it is replaced or reset. The OpenGL objects are made on the first presentation and
 * deleted only by Release.
 */
#include "d3d8/Presenter.h"

#include "d3d8/DeviceState.h"
#include "d3d8/DriverBoundary.h"
#include "d3d8/WindowSystem.h"

#include <cstdint>
#include <new>
#include <vector>

namespace korvelin::d3d {

// Hands the window records back while x11_ still exists. No OpenGL object is deleted here, so
// Release must run first, with the context current.
Presenter::~Presenter()
{
    for (auto& [window, target] : windows_)
        x11_->Forget(target);
}

HRESULT Presenter::Present(GLuint backBuffer, D3DFORMAT format, const RECT& source, HWND window, const RECT* destRect)
{
    IWindowSystem* windowSystem = InstalledWindowSystem();
    SIZE client{};
    if (!windowSystem || !window || !windowSystem->ClientSize(window, &client))
        return D3DERR_INVALIDCALL;
    const RECT dest = destRect ? *destRect : RECT{0, 0, client.cx, client.cy};
    // An empty rectangle succeeds without drawing, which also keeps the unsigned sizes below from
    // wrapping.
    if (dest.right <= dest.left || dest.bottom <= dest.top)
        return D3D_OK;
    // The two names are made and zeroed together, so testing one is enough.
    if (!readFramebuffer_) {
        glGenFramebuffers(1, &readFramebuffer_);
        glGenFramebuffers(1, &scratchFramebuffer_);
    }

    unsigned long xid = 0;
    if (context_.Display()->IsX11() && windowSystem->NativeWindow(window, &xid))
        return PresentToX11(source, window, xid, dest, backBuffer, format, windowSystem->NativeDisplay());

    const UINT width = static_cast<UINT>(dest.right - dest.left);
    const UINT height = static_cast<UINT>(dest.bottom - dest.top);
    GLint readX = 0, readY = 0;
    if (!BindForReading(backBuffer, source, width, height, &readX, &readY))
        return D3DERR_DRIVERINTERNALERROR;
    // The buffer is kept from one presentation to the next: a picture is read back every frame.
    const size_t pixelCount = static_cast<size_t>(width) * height;
    // The buffer only grows: after 1024x768 (786432 pixels), an 800x600 picture uses the first
    // 480000.
    if (readBack_.size() < pixelCount) {
        try {
            readBack_.resize(pixelCount);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    glReadPixels(readX, readY, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE,
                 readBack_.data());
    // The X8 format's top byte carries no meaning, so it is made opaque: 0x00123456 becomes
    // 0xff123456.
    if (format == D3DFMT_X8R8G8B8) {
        uint32_t* pixels = readBack_.data();
        for (size_t i = 0; i < pixelCount; ++i)
            pixels[i] |= 0xff000000u;
    }
    return windowSystem->PresentPixels(window, dest, reinterpret_cast<const BYTE*>(readBack_.data()),
                                       static_cast<int>(width * 4));
}

bool Presenter::AttachForReading(GLuint backBuffer)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    // Attached anew for each picture, as the back buffer may be another texture than last time.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backBuffer, 0);
    return glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool Presenter::BindForReading(GLuint backBuffer, const RECT& source, UINT width, UINT height, GLint* x, GLint* y)
{
    if (!AttachForReading(backBuffer))
        return false;
    *x = source.left;
    *y = source.top;
    if (static_cast<UINT>(source.right - source.left) == width && static_cast<UINT>(source.bottom - source.top) == height)
        return true;
    // A stretched picture is scaled into the scratch target first.
    if (scratchWidth_ != width || scratchHeight_ != height) {
        if (!scratchTexture_)
            glGenTextures(1, &scratchTexture_);
        // The unit after those of the stages is used, so the stages' texture bindings stay as they
        // are.
        glActiveTexture(GL_TEXTURE0 + kMaxStages);
        glBindTexture(GL_TEXTURE_2D, scratchTexture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratchFramebuffer_);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scratchTexture_, 0);
        scratchWidth_ = width;
        scratchHeight_ = height;
    }
    // Bound again because the block above is skipped when the scratch size still fits.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratchFramebuffer_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The scissor test also clips blits, so a box left by a draw would cut the copy.
    glDisable(GL_SCISSOR_TEST);
    // Point sampling: a stretched picture never bleeds in pixels from outside the source. The
    // blit draws with the driver's own shaders.
    BehindDriverBoundary("presenting", [&] {
        glBlitFramebuffer(source.left, source.top, source.right, source.bottom, 0, 0, static_cast<GLint>(width),
                          static_cast<GLint>(height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    });
    // The caller's glReadPixels now reads the scaled copy, which starts at the origin.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scratchFramebuffer_);
    *x = *y = 0;
    return true;
}

HRESULT Presenter::PresentToX11(const RECT& source, HWND window, unsigned long xid, const RECT& dest, GLuint backBuffer,
                                D3DFORMAT format, void* nativeDisplay)
{
    auto* display = static_cast<_XDisplay*>(nativeDisplay);
    if (!display)
        return D3DERR_INVALIDCALL;
    // The new image is made before the old one is touched, so a shortage of memory leaves the old
    // display's records usable.
    if (!x11_ || x11_->NativeDisplay() != display) {
        std::unique_ptr<X11WindowImage> image;
        try {
            image = std::make_unique<X11WindowImage>(display);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        for (auto& [known, target] : windows_)
            x11_->Forget(target);
        windows_.clear();
        x11_ = std::move(image);
    }
    // A window handle that now names another X window (the old window went without notice) is
    // described anew.
    if (auto known = windows_.find(window); known != windows_.end() && X11WindowImage::Xid(known->second) != xid)
        ForgetWindow(window);
    X11WindowImage::Window** slot = nullptr;
    try {
        // A window not seen before gets a null entry, which marks it as not yet described.
        slot = &windows_[window];
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    X11WindowImage::Window*& target = *slot;
    if (!target)
        target = x11_->Describe(xid);
    if (!target) {
        // No null entry may stay behind, or Holds would report the window. target refers into the
        // erased entry and must not be used after this.
        windows_.erase(window);
        return D3DERR_INVALIDCALL;
    }
    const UINT width = static_cast<UINT>(dest.right - dest.left);
    const UINT height = static_cast<UINT>(dest.bottom - dest.top);
    GLint readX = 0, readY = 0;
    if (!BindForReading(backBuffer, source, width, height, &readX, &readY))
        return D3DERR_DRIVERINTERNALERROR;
    uint8_t* pixels = x11_->Pixels(target, static_cast<int>(width), static_cast<int>(height));
    if (!pixels)
        return D3DERR_INVALIDCALL;
    // Rows top first in the back buffer as in the image: one read, straight into the image.
    glPixelStorei(GL_PACK_ROW_LENGTH, x11_->Pitch() / 4);
    glReadPixels(readX, readY, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE,
                 pixels);
    // Zero means rows as long as the picture read, which the read in Present relies on.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return x11_->Put(target, dest.left, dest.top, static_cast<int>(width), static_cast<int>(height),
                     format == D3DFMT_X8R8G8B8)
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}

void Presenter::ForgetWindow(HWND window)
{
    auto it = windows_.find(window);
    if (it == windows_.end())
        return;
    x11_->Forget(it->second);
    windows_.erase(it);
}

// Without a current context the OpenGL names are only dropped, not deleted. Zero names are ignored
// by the delete calls, so this also works before the first presentation.
void Presenter::Release(bool contextCurrent)
{
    if (contextCurrent) {
        const GLuint framebuffers[2] = {readFramebuffer_, scratchFramebuffer_};
        glDeleteFramebuffers(2, framebuffers);
        glDeleteTextures(1, &scratchTexture_);
    }
    for (auto& [window, target] : windows_)
        x11_->Forget(target);
    windows_.clear();
    x11_.reset();
    readFramebuffer_ = scratchFramebuffer_ = scratchTexture_ = 0;
    // The scratch size must go with the texture, or BindForReading would take the deleted texture
    // for one of the right size.
    scratchWidth_ = scratchHeight_ = 0;
    readBack_ = {};
}

}  // namespace korvelin::d3d
