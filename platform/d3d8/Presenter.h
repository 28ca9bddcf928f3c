// Presenting a device's back buffer to a window.
//
// The picture is read back once: into an image the X server takes (shared memory where it can) for
// X windows, else into memory handed to the window system for windows without an X window. A
// picture presented to a part of a window leaves the rest of the window as it was.
#pragma once

#include "d3d8/D3D8Types.h"
#include "d3d8/EglContext.h"
#include "d3d8/Gl.h"
#include "d3d8/X11WindowImage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace korvelin::d3d {

class Presenter {
public:
    explicit Presenter(EglContext& context) : context_(context) {}
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // `source` (inside the back buffer, an RGBA8 texture) to `destRect` of the window's client
    // area, or the whole client area without it. The context must be current; the framebuffer
    // bindings and colour mask are left changed. E_OUTOFMEMORY where memory ran short for showing
    // the picture, D3DERR_DRIVERINTERNALERROR where OpenGL cannot read the back buffer (its storage
    // incomplete): the window shows what it showed before.
    HRESULT Present(GLuint backBuffer, D3DFORMAT format, const RECT& source, HWND window, const RECT* destRect);

    // Deletes the OpenGL objects (context current) and what the windows were given.
    void Release(bool contextCurrent);

    // True while the presenter keeps resources for the window.
    bool Holds(HWND window) const { return windows_.count(window) != 0; }
    // Drops what the presenter keeps for the window.
    void ForgetWindow(HWND window);
    // Windows the presenter keeps resources for.
    size_t WindowCount() const { return windows_.size(); }

private:
    // Binds the read framebuffer to a width x height picture of `source`: the back buffer itself
    // when the sizes agree, else a scaled copy; (x, y) is where the picture starts there.
    bool BindForReading(GLuint backBuffer, const RECT& source, UINT width, UINT height, GLint* x, GLint* y);
    bool AttachForReading(GLuint backBuffer);
    HRESULT PresentToX11(const RECT& source, HWND window, unsigned long xid, const RECT& dest, GLuint backBuffer,
                         D3DFORMAT format, void* nativeDisplay);

    EglContext& context_;
    GLuint readFramebuffer_ = 0;
    GLuint scratchFramebuffer_ = 0;
    GLuint scratchTexture_ = 0;
    UINT scratchWidth_ = 0;
    UINT scratchHeight_ = 0;
    std::vector<uint32_t> readBack_;  // pixels read back for windows without an X window
    std::unique_ptr<X11WindowImage> x11_;
    std::map<HWND, X11WindowImage::Window*> windows_;
};

}  // namespace korvelin::d3d
