// Presenting a device's back buffer to a window.
//
// X windows get an EGL window surface and a shadow picture of everything presented to them, so
// presenting one part of a window keeps the others (a window's buffers are undefined after a
// swap). Windows without an X window receive the scaled pixels through the window system.
#pragma once

#include "d3d8/D3D8Types.h"
#include "d3d8/EglContext.h"
#include "d3d8/Gl.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace korvelin::d3d {

class Presenter {
public:
    explicit Presenter(EglContext& context) : context_(context) {}
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // `source` (inside the back buffer, an RGBA8 texture) to `destRect` of the window's client
    // area, or the whole client area without it. The context must be current; the framebuffer
    // bindings and colour mask are left changed.
    HRESULT Present(GLuint backBuffer, D3DFORMAT format, const RECT& source, HWND window, const RECT* destRect);

    // Deletes the OpenGL objects (context current) and the window surfaces.
    void Release(bool contextCurrent);

    // True while the presenter keeps resources for the window.
    bool Holds(HWND window) const { return windows_.count(window) != 0; }
    // Drops the window's surface and picture. Without the context current the OpenGL objects are
    // deleted at the next presentation.
    void ForgetWindow(HWND window, bool contextCurrent);
    // Windows the presenter keeps resources for.
    size_t WindowCount() const { return windows_.size(); }

private:
    struct WindowTarget {
        EGLSurface surface = EGL_NO_SURFACE;
        unsigned long xid = 0;  // the X window the surface was made on
        GLuint shadowTexture = 0;
        GLuint shadowFramebuffer = 0;
        UINT width = 0;
        UINT height = 0;
    };

    void DeleteForgottenObjects();
    // Binds the read framebuffer with `backBuffer` as its colour; false when it cannot be read.
    bool AttachForReading(GLuint backBuffer);
    bool Blit(GLuint backBuffer, const RECT& source, GLuint drawFramebuffer, const RECT& dest);
    HRESULT PresentToX11(GLuint backBuffer, const RECT& source, HWND window, unsigned long xid, const SIZE& client,
                         const RECT& dest);

    EglContext& context_;
    GLuint readFramebuffer_ = 0;
    GLuint scratchFramebuffer_ = 0;
    GLuint scratchTexture_ = 0;
    UINT scratchWidth_ = 0;
    UINT scratchHeight_ = 0;
    std::vector<uint32_t> readBack_;  // pixels read back for windows without an X window
    std::map<HWND, std::unique_ptr<WindowTarget>> windows_;
    // Objects of forgotten windows, deleted when the context is next current here.
    std::vector<GLuint> forgottenTextures_;
    std::vector<GLuint> forgottenFramebuffers_;
};

}  // namespace korvelin::d3d
