// Shared by the Direct3D window tests: the layer reached through "d3d8.dll", a frame window
// that paints itself grey and a view inside it that leaves its pixels to Direct3D.
#pragma once

#include "d3d8/D3D8.h"
#include "win32/kernel/Modules.h"
#include "win32/user/User.h"

namespace d3dwindowtest {

constexpr COLORREF kFrameColour = RGB(128, 128, 128);

inline IDirect3D8* CreateDirect3D()
{
    HMODULE module = LoadLibraryA("d3d8.dll");
    if (!module) return nullptr;
    auto create = reinterpret_cast<PFN_Direct3DCreate8>(reinterpret_cast<void (*)()>(GetProcAddress(module, "Direct3DCreate8")));
    return create ? create(D3D_SDK_VERSION) : nullptr;
}

inline LRESULT frameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ERASEBKGND) return 1;
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH grey = CreateSolidBrush(kFrameColour);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, grey);
        DeleteObject(grey);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

inline LRESULT viewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ERASEBKGND) return 1;
    if (msg == WM_PAINT) {
        ValidateRect(hwnd, nullptr);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A visible frame at (x, y) with a `w` x `h` view at (20, 30) of its client area. The frame has
// no WS_CLIPCHILDREN: its painting covers the view's place too.
inline HWND MakeFrameWithView(int x, int y, int w, int h, HWND* view)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = frameProc;
        wc.lpszClassName = "TestFrame";
        RegisterClassA(&wc);
        wc.lpfnWndProc = viewProc;
        wc.lpszClassName = "TestView";
        RegisterClassA(&wc);
        registered = true;
    }
    HWND frame = CreateWindowExA(0, "TestFrame", "Frame", WS_POPUP | WS_VISIBLE, x, y, w + 60, h + 60, nullptr, nullptr, nullptr,
                                 nullptr);
    *view = CreateWindowExA(0, "TestView", "", WS_CHILD | WS_VISIBLE, 20, 30, w, h, frame, nullptr, nullptr, nullptr);
    return frame;
}

// A windowed device presenting into `window`, its back buffer the window's client size unless
// given.
inline IDirect3DDevice8* CreateWindowDevice(IDirect3D8* d3d, HWND window, UINT width = 0, UINT height = 0)
{
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_UNKNOWN;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.Windowed = TRUE;
    IDirect3DDevice8* device = nullptr;
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device) != D3D_OK) return nullptr;
    return device;
}

inline void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

}  // namespace d3dwindowtest
