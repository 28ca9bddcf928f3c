// A back buffer: the engine's render target for one window. It records the window's client area in
// screen coordinates and divides it into parts that the primary device renders one after another.
#pragma once

#include "d3d8/D3D8.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <vector>

class AllGlobals_;
class BackBufferPart_;
class Device_;

enum : int32_t {
    BACKBUFFER_OK = 0,
    BACKBUFFER_FAILED = -1,     // engine not started or no memory
    BACKBUFFER_NO_CLIENT = -8,  // the window has no client rectangle
};

class BackBuffer_ {
public:
    explicit BackBuffer_(HWND window);
    BackBuffer_(const BackBuffer_&) = delete;
    BackBuffer_& operator=(const BackBuffer_&) = delete;
    virtual ~BackBuffer_();

    // Rebuilds the parts from the client rectangle, the desktop and the primary device's
    // back-buffer rectangle (after creation and after device resets); false, with no parts, where
    // memory runs short.
    bool SplitIntoParts();
    // std::bad_alloc, with the parts as they were, where memory runs short.
    void AddPart(Device_* device, const RECT& rect, LONG offsetX, LONG offsetY);

    int32_t m_refCount;
    HWND m_window;
    // Client area in screen coordinates, taken once at creation.
    RECT m_clientRect;
    std::vector<BackBufferPart_*> m_parts;

    // What the window shows, so that a frame in which only animated parts move can be redrawn in
    // part: the engine's pass count right after the last frame was presented whole on every part
    // (0: no such frame, or the picture was lost since), the area (client coordinates) the animated
    // parts covered in that frame and whether it is known, and the limit asked for the next frame.
    uint64_t m_pictureSerial = 0;
    RECT m_animatedArea = {};
    bool m_animatedAreaKnown = false;
    RECT m_nextFrameLimit = {};
    bool m_nextFrameLimited = false;

private:
    void SplitOverDevices(AllGlobals_* engine);
    void DeleteParts();
};

// The depth surface the off-screen passes share on the primary device; null when absent.
extern IDirect3DSurface8* g_pSharedDepthSurface;

extern "C" {
// status (optional): BACKBUFFER_OK, BACKBUFFER_FAILED or BACKBUFFER_NO_CLIENT.
HRESULT CreateBackBuffer(HWND window, BackBuffer_** backBuffer, int32_t* status);
HRESULT BackBufferAddRef(BackBuffer_* backBuffer);
HRESULT ReleaseBackBuffer(BackBuffer_** backBuffer);
HRESULT BackBufferGetSize(BackBuffer_* backBuffer, UINT* width, UINT* height);
// The next RenderObjects into the back buffer may redraw and present only the rectangle (client
// coordinates) together with what the animated parts covered in the frame before and cover now;
// it draws the whole picture whenever that would not show the same (mirrors, a picture drawn over
// since, parts it cannot bound, texture effects running). The caller asks only when nothing but
// the animation time changed since the frame before. Null asks for the whole picture.
HRESULT BackBufferLimitNextFrame(BackBuffer_* backBuffer, const RECT* dirty);
// The area (client coordinates) the animated parts covered in the last frame drawn into the back
// buffer: S_OK, or S_FALSE with an empty rectangle when no animated part was drawn; E_FAIL when it
// is not known, so that the next frame cannot be limited.
HRESULT BackBufferGetAnimatedArea(BackBuffer_* backBuffer, RECT* area);
HRESULT GetPrimaryBackBufferSize(UINT* width, UINT* height);
// Without force the surface stays while an adapter with PCI vendor id 0x10DE is present.
HRESULT ReleaseSharedDepthSurface(BYTE force);
}
