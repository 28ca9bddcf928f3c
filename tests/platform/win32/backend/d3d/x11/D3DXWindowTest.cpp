// Direct3D on X windows of the window layer: the picture goes to the view's X window through
// EGL, and the window layer's own drawing never covers it.
#include "platform/win32/backend/d3d/D3DWindowTestSupport.h"

#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/x11/X11Backend.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

#include <unistd.h>

using namespace d3dwindowtest;

namespace {

unsigned long pixelAt(Display* display, Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xDEADBEEF;
    unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
}

// The picture reaches the server over EGL's own connection, which this one does not wait for:
// the pixel read until it shows the expected colour, for at most thirty seconds (a loaded machine).
unsigned long presentedPixelAt(Display* display, Window window, int x, int y, unsigned long expected)
{
    unsigned long p = pixelAt(display, window, x, y);
    for (int i = 0; i < 3000 && p != expected; ++i) {
        usleep(10000);
        p = pixelAt(display, window, x, y);
    }
    return p;
}

}  // namespace

TEST(D3DXWindow, PresentReachesTheViewAndTheFramesPaintingLeavesIt)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    auto backend = korvelin::x11::Install();
    ASSERT_NE(nullptr, backend);
    korvelin::backend::InstallD3DWindowSystem();
    IDirect3D8* d3d = CreateDirect3D();
    if (!d3d) GTEST_SKIP() << "no OpenGL";
    // EGL talks to the server on a connection of its own.
    EXPECT_NE(nullptr, korvelin::d3d::InstalledWindowSystem()->NativeDisplay());
    EXPECT_NE(static_cast<void*>(backend->XDisplay()), korvelin::d3d::InstalledWindowSystem()->NativeDisplay());

    HWND view = nullptr;
    HWND frame = MakeFrameWithView(150, 120, 128, 96, &view);
    Pump();
    backend->Sync();
    // Retried: a busy server may drop a connection being set up.
    Display* x = nullptr;
    for (int attempt = 0; attempt < 5 && !x; ++attempt) x = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, x);
    const Window xview = backend->XWindowOf(view), xframe = backend->XWindowOf(frame);
    unsigned long native = 0;
    ASSERT_TRUE(korvelin::d3d::InstalledWindowSystem()->NativeWindow(view, &native));
    EXPECT_EQ(xview, native);

    IDirect3DDevice8* device = CreateWindowDevice(d3d, view);
    ASSERT_NE(nullptr, device);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xffff0000, 1.0f, 0);
    const D3DRECT corner = {0, 0, 8, 8};
    device->Clear(1, &corner, D3DCLEAR_TARGET, 0xff00ff00, 1.0f, 0);
    ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
    XSync(x, False);
    EXPECT_EQ(0x00FF00u, presentedPixelAt(x, xview, 2, 2, 0x00FF00u));
    EXPECT_EQ(0xFF0000u, pixelAt(x, xview, 100, 80));
    EXPECT_EQ(0x808080u, pixelAt(x, xframe, 5, 5));

    // The frame paints over the view's place; the view keeps the presented picture.
    InvalidateRect(frame, nullptr, TRUE);
    UpdateWindow(frame);
    backend->Sync();
    XSync(x, False);
    EXPECT_EQ(0xFF0000u, pixelAt(x, xview, 100, 80));
    EXPECT_EQ(0x808080u, pixelAt(x, xframe, 5, 5));

    // As the engine does it: a device on the desktop window presenting to the view (EGL lets
    // one surface at a time draw on a window).
    device->Release();
    IDirect3DDevice8* desktopDevice = CreateWindowDevice(d3d, GetDesktopWindow(), 128, 96);
    ASSERT_NE(nullptr, desktopDevice);
    desktopDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0);
    ASSERT_EQ(D3D_OK, desktopDevice->Present(nullptr, nullptr, view, nullptr));
    XSync(x, False);
    EXPECT_EQ(0x0000FFu, presentedPixelAt(x, xview, 100, 80, 0x0000FFu));
    desktopDevice->Release();
    d3d->Release();
    DestroyWindow(frame);
    backend->Sync();
    XCloseDisplay(x);
    korvelin::d3d::InstallWindowSystem(nullptr);
    korvelin::user::SetBackend(nullptr);
}
