// Presenting into X windows: the read-back picture put into the window, with and without shared
// memory.
#include "d3d8/D3D8.h"
#include "d3d8/WindowSystem.h"
#include "d3d8/X11WindowImage.h"
#include "win32/kernel/Modules.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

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
    HRESULT PresentPixels(HWND, const RECT&, const BYTE*, int) override { return D3DERR_INVALIDCALL; }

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

// Shared-memory segments this process made that another process (the X server) has attached too.
int SegmentsTheServerAttached()
{
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key = 0, id = 0, perms = 0, size = 0, creator = 0, last = 0, attached = 0;
        if (fields >> key >> id >> perms >> size >> creator >> last >> attached && creator == ::getpid() &&
            attached >= 2)
            ++count;
    }
    return count;
}

// Fills the width x height picture of the image's memory with `colour`, its top left pixel red.
void Paint(korvelin::d3d::X11WindowImage& images, uint8_t* pixels, int width, int height, uint32_t colour)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(pixels + y * images.Pitch())[x] = x == 0 && y == 0 ? 0x00ff0000u : colour;
}

// Puts two pictures into the window cleared to black, the second larger than the first, and checks
// that each landed where it was put and nothing else changed.
void PutTwoPictures(Display* display, Window window, korvelin::d3d::X11WindowImage& images, bool shared)
{
    XClearWindow(display, window);
    XSync(display, False);
    ASSERT_EQ(0u, PixelAt(display, window, 5, 5));
    korvelin::d3d::X11WindowImage::Window* target = images.Describe(window);
    ASSERT_NE(nullptr, target);
    // Two pictures in a row through the same memory: the second must not spoil the first while the
    // server may still be reading it, and each lands where it is put. The second is larger: the
    // memory grows for it.
    uint8_t* pixels = images.Pixels(target, 10, 5);
    ASSERT_NE(nullptr, pixels);
    EXPECT_EQ(shared, images.SharesMemory());
    EXPECT_EQ(shared ? 1 : 0, SegmentsTheServerAttached());
    Paint(images, pixels, 10, 5, 0x00102030u);
    ASSERT_TRUE(images.Put(target, 2, 3, 10, 5, true));
    pixels = images.Pixels(target, 30, 14);
    ASSERT_NE(nullptr, pixels);
    EXPECT_GE(images.Pitch(), 30 * 4);
    EXPECT_EQ(shared, images.SharesMemory());
    EXPECT_EQ(shared ? 1 : 0, SegmentsTheServerAttached()) << "the smaller segment is let go";
    Paint(images, pixels, 30, 14, 0x00a0b0c0u);
    ASSERT_TRUE(images.Put(target, 20, 3, 30, 14, true));
    XSync(display, False);
    EXPECT_EQ(0xff0000u, PixelAt(display, window, 2, 3));
    EXPECT_EQ(0x102030u, PixelAt(display, window, 11, 7));
    EXPECT_EQ(0xff0000u, PixelAt(display, window, 20, 3));
    EXPECT_EQ(0xa0b0c0u, PixelAt(display, window, 49, 16)) << "the far corner of the larger picture";
    EXPECT_EQ(0u, PixelAt(display, window, 1, 2)) << "outside what was put";
    EXPECT_EQ(0u, PixelAt(display, window, 15, 12)) << "outside what was put";
    images.Forget(target);
}

// An Xvfb of its own that takes TCP connections: a client that reaches it over TCP shares no
// memory with it.
class TcpServer {
public:
    TcpServer()
    {
        number_ = 400 + ::getpid() % 500;
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string name = ":" + std::to_string(number_);
            ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "320x240x24", "-listen", "tcp", "-nolisten",
                     "unix", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~TcpServer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The connection, once the server takes it; null when it does not come up.
    Display* Open()
    {
        const std::string name = "127.0.0.1:" + std::to_string(number_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            if (Display* display = XOpenDisplay(name.c_str()))
                return display;
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return nullptr;
    }

private:
    int number_ = 0;
    pid_t pid_ = -1;
};

// Error handlers of the test that shares its display with an attaching thread.
std::atomic<int> g_seen{0};
std::atomic<int> g_strays{0};
int CountSeen(Display*, XErrorEvent*)
{
    ++g_seen;
    return 0;
}
int CountStray(Display*, XErrorEvent*)
{
    ++g_strays;
    return 0;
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
    ASSERT_TRUE(XShmQueryExtension(display)) << "the server has no shared memory";
    Window window = MappedWindow(display, 64, 24);
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared memory" : "XPutImage");
        korvelin::d3d::X11WindowImage images(display, shared);
        PutTwoPictures(display, window, images, shared);
    }
    EXPECT_EQ(0, SegmentsTheServerAttached()) << "a segment outlives its images";
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

TEST(X11Present, AServerThatCannotAttachTheSegmentGetsThePicturesSentWhole)
{
    TcpServer server;
    Display* display = server.Open();
    if (!display)
        GTEST_SKIP() << "no Xvfb that takes TCP connections";
    ASSERT_TRUE(XShmQueryExtension(display));
    Window window = MappedWindow(display, 64, 24);
    {
        // Asked to share memory, but the attach fails: the pictures go with XPutImage.
        korvelin::d3d::X11WindowImage images(display, true);
        PutTwoPictures(display, window, images, false);
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

// The attach waits for its own answer only: another thread that sends requests on the same display
// and traps its own errors meanwhile sees every error it causes (also those of the shared-memory
// extension), and its error handler stays in place.
TEST(X11Present, AttachingASegmentLeavesTheOtherThreadsRequestsAndErrorsAlone)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    Window window = MappedWindow(display, 16, 16);
    // The extension library's record of the display is made once before the threads: two threads
    // that make it at the same time may both make one.
    ASSERT_TRUE(XShmQueryExtension(display));
    g_seen = 0;
    g_strays = 0;
    const XErrorHandler original = XSetErrorHandler(CountStray);

    std::atomic<bool> done{false};
    int sent = 0;
    std::thread other([&] {
        while (!done) {
            const XErrorHandler before = XSetErrorHandler(CountSeen);
            // An unknown segment and an unknown window: one error each.
            XShmSegmentInfo unknown{};
            unknown.shmseg = 0x1fffff0;
            XShmDetach(display, &unknown);
            XWindowAttributes attributes{};
            XGetWindowAttributes(display, 0x1fffff1, &attributes);
            XSync(display, False);
            sent += 2;
            XSetErrorHandler(before);
        }
    });
    int unshared = 0;
    for (int round = 0; round < 100; ++round) {
        korvelin::d3d::X11WindowImage images(display, true);
        korvelin::d3d::X11WindowImage::Window* target = images.Describe(window);
        ASSERT_NE(nullptr, target);
        ASSERT_NE(nullptr, images.Pixels(target, 8, 8));
        unshared += !images.SharesMemory();
        images.Forget(target);
    }
    done = true;
    other.join();
    EXPECT_EQ(0, unshared) << "attaches taken for failed";
    EXPECT_EQ(sent, g_seen.load()) << "errors the other thread did not see";
    EXPECT_EQ(0, g_strays.load()) << "errors that went past the other thread's handler";
    EXPECT_EQ(&CountStray, XSetErrorHandler(original)) << "the handler in place was changed";
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}
