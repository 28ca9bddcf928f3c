#include "d3d8/Presenter.h"

#include "d3d8/DeviceState.h"
#include "d3d8/WindowSystem.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace korvelin::d3d {

namespace {

void AllocateTarget(GLuint texture, GLuint framebuffer, UINT width, UINT height)
{
    glActiveTexture(GL_TEXTURE0 + kMaxStages);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
}

}  // namespace

HRESULT Presenter::Present(GLuint backBuffer, D3DFORMAT format, const RECT& source, HWND window, const RECT* destRect)
{
    IWindowSystem* windowSystem = InstalledWindowSystem();
    SIZE client{};
    if (!windowSystem || !window || !windowSystem->ClientSize(window, &client))
        return D3DERR_INVALIDCALL;
    const RECT dest = destRect ? *destRect : RECT{0, 0, client.cx, client.cy};
    if (dest.right <= dest.left || dest.bottom <= dest.top)
        return D3D_OK;
    DeleteForgottenObjects();
    if (!readFramebuffer_) {
        glGenFramebuffers(1, &readFramebuffer_);
        glGenFramebuffers(1, &scratchFramebuffer_);
    }

    unsigned long xid = 0;
    if (context_.Display()->IsX11() && windowSystem->NativeWindow(window, &xid))
        return PresentToX11(backBuffer, source, window, xid, client, dest);

    // Read the picture back and hand the rows over: straight from the back buffer when it keeps
    // its size, else scaled into the scratch target first.
    const UINT width = static_cast<UINT>(dest.right - dest.left);
    const UINT height = static_cast<UINT>(dest.bottom - dest.top);
    const bool scaled = static_cast<UINT>(source.right - source.left) != width ||
                        static_cast<UINT>(source.bottom - source.top) != height;
    GLint readX = source.left, readY = source.top;
    if (scaled) {
        if (scratchWidth_ != width || scratchHeight_ != height) {
            if (!scratchTexture_)
                glGenTextures(1, &scratchTexture_);
            AllocateTarget(scratchTexture_, scratchFramebuffer_, width, height);
            scratchWidth_ = width;
            scratchHeight_ = height;
        }
        const RECT whole = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        if (!Blit(backBuffer, source, scratchFramebuffer_, whole))
            return D3DERR_INVALIDCALL;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, scratchFramebuffer_);
        readX = readY = 0;
    } else if (!AttachForReading(backBuffer)) {
        return D3DERR_INVALIDCALL;
    }
    // The buffer is kept from one presentation to the next: a picture is read back every frame.
    const size_t pixelCount = static_cast<size_t>(width) * height;
    if (readBack_.size() < pixelCount)
        readBack_.resize(pixelCount);
    glReadPixels(readX, readY, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE,
                 readBack_.data());
    if (format == D3DFMT_X8R8G8B8) {
        uint32_t* pixels = readBack_.data();
        for (size_t i = 0; i < pixelCount; ++i)
            pixels[i] |= 0xff000000u;
    }
    return windowSystem->PresentPixels(window, dest, reinterpret_cast<const BYTE*>(readBack_.data()),
                                       static_cast<int>(width * 4))
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}

bool Presenter::AttachForReading(GLuint backBuffer)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backBuffer, 0);
    return glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool Presenter::Blit(GLuint backBuffer, const RECT& source, GLuint drawFramebuffer, const RECT& dest)
{
    if (!AttachForReading(backBuffer))
        return false;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Point sampling: a stretched picture never bleeds in pixels from outside the source.
    glBlitFramebuffer(source.left, source.top, source.right, source.bottom, dest.left, dest.top, dest.right, dest.bottom,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    return true;
}

HRESULT Presenter::PresentToX11(GLuint backBuffer, const RECT& source, HWND window, unsigned long xid,
                                const SIZE& client, const RECT& dest)
{
    // A window handle that now names another X window (the old window went without notice) gets a
    // surface of its own.
    if (auto known = windows_.find(window); known != windows_.end() && known->second->xid != xid)
        ForgetWindow(window, true);
    std::unique_ptr<WindowTarget>& slot = windows_[window];
    if (!slot) {
        slot = std::make_unique<WindowTarget>();
        slot->xid = xid;
        slot->surface = context_.CreateWindowSurface(xid);
        if (slot->surface == EGL_NO_SURFACE) {
            windows_.erase(window);
            return D3DERR_INVALIDCALL;
        }
        glGenTextures(1, &slot->shadowTexture);
        glGenFramebuffers(1, &slot->shadowFramebuffer);
    }
    WindowTarget& target = *slot;
    const UINT width = static_cast<UINT>(std::max<LONG>(1, client.cx));
    const UINT height = static_cast<UINT>(std::max<LONG>(1, client.cy));
    if (target.width != width || target.height != height) {
        AllocateTarget(target.shadowTexture, target.shadowFramebuffer, width, height);
        glClearColor(0, 0, 0, 1);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT);
        target.width = width;
        target.height = height;
    }
    if (!Blit(backBuffer, source, target.shadowFramebuffer, dest))
        return D3DERR_INVALIDCALL;
    if (!context_.MakeCurrent(target.surface))
        return D3DERR_INVALIDCALL;
    // The window's framebuffer has its bottom row first.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.shadowFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, static_cast<GLint>(width), static_cast<GLint>(height), 0, static_cast<GLint>(height),
                      static_cast<GLint>(width), 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    const bool swapped = context_.SwapBuffers(target.surface);
    context_.MakeCurrent(EGL_NO_SURFACE);
    return swapped ? D3D_OK : D3DERR_INVALIDCALL;
}

void Presenter::ForgetWindow(HWND window, bool contextCurrent)
{
    auto it = windows_.find(window);
    if (it == windows_.end())
        return;
    WindowTarget& target = *it->second;
    context_.DestroySurface(target.surface);
    if (contextCurrent) {
        glDeleteFramebuffers(1, &target.shadowFramebuffer);
        glDeleteTextures(1, &target.shadowTexture);
    } else {
        forgottenFramebuffers_.push_back(target.shadowFramebuffer);
        forgottenTextures_.push_back(target.shadowTexture);
    }
    windows_.erase(it);
}

void Presenter::DeleteForgottenObjects()
{
    if (!forgottenFramebuffers_.empty())
        glDeleteFramebuffers(static_cast<GLsizei>(forgottenFramebuffers_.size()), forgottenFramebuffers_.data());
    if (!forgottenTextures_.empty())
        glDeleteTextures(static_cast<GLsizei>(forgottenTextures_.size()), forgottenTextures_.data());
    forgottenFramebuffers_.clear();
    forgottenTextures_.clear();
}

void Presenter::Release(bool contextCurrent)
{
    if (contextCurrent) {
        DeleteForgottenObjects();
        const GLuint framebuffers[2] = {readFramebuffer_, scratchFramebuffer_};
        glDeleteFramebuffers(2, framebuffers);
        glDeleteTextures(1, &scratchTexture_);
        for (auto& [window, target] : windows_) {
            glDeleteFramebuffers(1, &target->shadowFramebuffer);
            glDeleteTextures(1, &target->shadowTexture);
        }
    }
    for (auto& [window, target] : windows_)
        context_.DestroySurface(target->surface);
    windows_.clear();
    forgottenFramebuffers_.clear();  // without the context they go with it
    forgottenTextures_.clear();
    readFramebuffer_ = scratchFramebuffer_ = scratchTexture_ = 0;
    scratchWidth_ = scratchHeight_ = 0;
    readBack_ = {};
}

}  // namespace korvelin::d3d
