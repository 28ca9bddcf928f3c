// Presenting into X windows: the read-back picture put into the window, with and without shared
// memory.
#include "d3d8/D3D8.h"
#include "d3d8/WindowSystem.h"
#include "d3d8/X11WindowImage.h"
#include "win32/kernel/Modules.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace {

// One X window standing for one HWND, as the X11 window layer will provide them.
class X11WindowSystem final : public korvelin::d3d::IWindowSystem {
public:
    X11WindowSystem(Display* display, Window window) : display_(display), window_(window) {}

    std::vector<korvelin::d3d::MonitorDesc> Monitors() override
    {
        const int screen = DefaultScreen(display_);
        const RECT r = {0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
        return {{reinterpret_cast<HMONITOR>(1), r, r}};
    }
    bool ClientSize(HWND window, SIZE* size) override
    {
        XWindowAttributes attributes{};
        if (window != Handle() || !XGetWindowAttributes(display_, window_, &attributes))
            return false;
        *size = {attributes.width, attributes.height};
        return true;
    }
    void* NativeDisplay() override { return display_; }
    bool NativeWindow(HWND window, unsigned long* xid) override
    {
        if (window != Handle())
            return false;
        *xid = window_;
        return true;
    }
    bool PresentPixels(HWND, const RECT&, const BYTE*, int) override { return false; }

    static HWND Handle() { return reinterpret_cast<HWND>(0x100); }

private:
    Display* display_;
    Window window_;
};

Window MappedWindow(Display* display, int width, int height)
{
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, 0, 0);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event{}; event.type != MapNotify;)
        XNextEvent(display, &event);
    return window;
}

unsigned long PixelAt(Display* display, Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0xdeadbeef;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return pixel;
}

}  // namespace

TEST(X11Present, PresentReachesTheWindowAndKeepsWhatWasPresentedBefore)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    // The EGL display made on this connection stays for the life of the process, so does it.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    Window window = MappedWindow(display, 64, 48);

    X11WindowSystem windows(display, window);
    korvelin::d3d::InstallWindowSystem(&windows);
    HMODULE module = LoadLibraryA("d3d8.dll");
    ASSERT_NE(nullptr, module);
    auto create = reinterpret_cast<PFN_Direct3DCreate8>(reinterpret_cast<void (*)()>(GetProcAddress(module, "Direct3DCreate8")));
    IDirect3D8* d3d = create(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, d3d);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferFormat = D3DFMT_UNKNOWN;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = X11WindowSystem::Handle();
    p.Windowed = TRUE;
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(D3D_OK, d3d->CreateDevice(0, D3DDEVTYPE_HAL, p.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device));
    EXPECT_EQ(64u, p.BackBufferWidth);
    EXPECT_EQ(48u, p.BackBufferHeight);

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xffff0000, 1.0f, 0);
    const D3DRECT corner = {0, 0, 8, 8};
    device->Clear(1, &corner, D3DCLEAR_TARGET, 0xff00ff00, 1.0f, 0);
    ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
    XSync(display, False);
    EXPECT_EQ(0x00ff00u, PixelAt(display, window, 2, 2));  // top-left stays top-left
    EXPECT_EQ(0xff0000u, PixelAt(display, window, 40, 40));

    // Present only the left half, blue now: the right half keeps the earlier picture.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0);
    const RECT half = {0, 0, 32, 48};
    ASSERT_EQ(D3D_OK, device->Present(&half, &half, nullptr, nullptr));
    XSync(display, False);
    EXPECT_EQ(0x0000ffu, PixelAt(display, window, 10, 40));
    EXPECT_EQ(0xff0000u, PixelAt(display, window, 50, 40));

    device->Release();
    d3d->Release();
    FreeLibrary(module);
    korvelin::d3d::InstallWindowSystem(nullptr);
    XDestroyWindow(display, window);
    XSync(display, False);
}

TEST(X11Present, PicturesReachTheWindowThroughSharedMemoryAndWithout)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    Window window = MappedWindow(display, 32, 16);
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared memory" : "XPutImage");
        korvelin::d3d::X11WindowImage images(display, shared);
        korvelin::d3d::X11WindowImage::Window* target = images.Describe(window);
        ASSERT_NE(nullptr, target);
        // Two pictures in a row through the same memory: the second must not spoil the first
        // while the server may still be reading it, and each lands where it is put.
        for (const uint32_t colour : {0x00102030u, 0x00a0b0c0u}) {
            uint8_t* pixels = images.Pixels(target, 10, 5);
            ASSERT_NE(nullptr, pixels);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 10; ++x)
                    reinterpret_cast<uint32_t*>(pixels + y * images.Pitch())[x] = x == 0 && y == 0 ? 0x00ff0000u : colour;
            const int at = colour == 0x00102030u ? 2 : 20;
            ASSERT_TRUE(images.Put(target, at, 3, 10, 5, true));
        }
        if (!shared) {
            EXPECT_FALSE(images.SharesMemory());
        }
        XSync(display, False);
        EXPECT_EQ(0xff0000u, PixelAt(display, window, 2, 3));
        EXPECT_EQ(0x102030u, PixelAt(display, window, 11, 7));
        EXPECT_EQ(0xff0000u, PixelAt(display, window, 20, 3));
        EXPECT_EQ(0xa0b0c0u, PixelAt(display, window, 29, 7));
        EXPECT_EQ(0u, PixelAt(display, window, 1, 2)) << "outside what was put";
        images.Forget(target);
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}
