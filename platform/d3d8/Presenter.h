// Presenting a device's back buffer to a window.
//
// X windows get an EGL window surface and a shadow picture of everything presented to them, so
// presenting one part of a window keeps the others (a window's buffers are undefined after a
// swap). Windows without an X window receive the scaled pixels through the window system.
#pragma once

#include "d3d8/D3D8Types.h"
#include "d3d8/EglContext.h"
#include "d3d8/Gl.h"

#include <map>
#include <memory>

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

private:
    struct WindowTarget {
        EGLSurface surface = EGL_NO_SURFACE;
        GLuint shadowTexture = 0;
        GLuint shadowFramebuffer = 0;
        UINT width = 0;
        UINT height = 0;
    };

    bool Blit(GLuint backBuffer, const RECT& source, GLuint drawFramebuffer, const RECT& dest);
    HRESULT PresentToX11(GLuint backBuffer, const RECT& source, HWND window, unsigned long xid, const SIZE& client,
                         const RECT& dest);

    EglContext& context_;
    GLuint readFramebuffer_ = 0;
    GLuint scratchFramebuffer_ = 0;
    GLuint scratchTexture_ = 0;
    UINT scratchWidth_ = 0;
    UINT scratchHeight_ = 0;
    std::map<HWND, std::unique_ptr<WindowTarget>> windows_;
};

}  // namespace korvelin::d3d
