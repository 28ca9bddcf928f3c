// Presenting through the window system, and the adapters it describes.
#include "D3D8TestSupport.h"
#include "support/DriverDoubles.h"

#include "d3d8/WindowSystem.h"

#include <map>

using namespace d3dtest;
using korvelin::d3d::IWindowSystem;
using korvelin::d3d::MonitorDesc;

namespace {

// Windows as the headless window layer keeps them: memory only, presented pixels recorded.
class FakeWindowSystem final : public IWindowSystem {
public:
    std::vector<MonitorDesc> Monitors() override { return monitors; }
    // For an unknown window the answer is false and *size is left untouched.
    bool ClientSize(HWND window, SIZE* size) override
    {
        auto it = clients.find(window);
        if (it == clients.end())
            return false;
        *size = it->second;
        return true;
    }
    // With no native display or window to offer, the fake receives pictures through PresentPixels,
    // where the tests can look at them.
    void* NativeDisplay() override { return nullptr; }
    bool NativeWindow(HWND, unsigned long*) override { return false; }
    HRESULT PresentPixels(HWND window, const RECT& dest, const BYTE* pixels, int pitch) override
    {
        // The check comes before anything is recorded, so a refused call leaves the last presented
        // picture as it was.
        if (!clients.count(window))
            return D3DERR_INVALIDCALL;
        presentedTo = window;
        presentedRect = dest;
        // The recorded picture has the size of the destination rectangle, not of the window, and
        // the pixels are expected to be scaled to it already.
        const UINT w = static_cast<UINT>(dest.right - dest.left), h = static_cast<UINT>(dest.bottom - dest.top);
        presented.width = w;
        presented.height = h;
        presented.pixels.assign(static_cast<size_t>(w) * h, 0);
        // Source rows lie pitch bytes apart while the record is packed at w * 4 bytes a row, so
        // they are copied one by one. Row 0 is the top.
        for (UINT y = 0; y < h; ++y)
            std::memcpy(&presented.pixels[static_cast<size_t>(y) * w], pixels + static_cast<size_t>(y) * pitch, w * 4);
        return D3D_OK;
    }

    std::vector<MonitorDesc> monitors;
    std::map<HWND, SIZE> clients;
    // Stays null until a present succeeds, which lets a test tell that nothing reached a window.
    HWND presentedTo = nullptr;
    RECT presentedRect{};
    Picture presented;
};

// The handles are only numbers to compare and to look up in the clients map; the fake does not
// look behind them.
HWND FakeWindow(uintptr_t n) { return reinterpret_cast<HWND>(n); }
HMONITOR FakeMonitor(uintptr_t n) { return reinterpret_cast<HMONITOR>(n); }

// The fixture creates Direct3D itself, because the fake window system has to be installed before
// that.
class PresentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        windows_.monitors = {{FakeMonitor(1), {0, 0, 1280, 1024}, {0, 0, 1280, 990}},
                             {FakeMonitor(2), {1280, 0, 2304, 768}, {1280, 0, 2304, 768}}};
        windows_.clients[FakeWindow(10)] = {40, 30};
        // Only the address is handed over. windows_ stays owned by the fixture, and TearDown
        // uninstalls it before the member is destroyed.
        korvelin::d3d::InstallWindowSystem(&windows_);
        d3d_ = CreateDirect3D();
        ASSERT_NE(nullptr, d3d_);
    }
    void TearDown() override
    {
        // The device goes before the Direct3D object that made it. It is null in a test that
        // creates none.
        if (device_)
            device_->Release();
        if (d3d_)
            d3d_->Release();
        korvelin::d3d::InstallWindowSystem(nullptr);
    }
    void CreateDevice(UINT width, UINT height, HWND window)
    {
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = width;
        p.BackBufferHeight = height;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = window;
        p.Windowed = TRUE;
        // CreateDevice writes the sizes it settled on into p, so the copy is taken afterwards. A
        // width and height of 0 arrive in parameters_ as those of the window.
        ASSERT_EQ(D3D_OK, d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device_));
        parameters_ = p;
    }
    // Four coloured quadrants of the back buffer.
    void PaintQuadrants()
    {
        const UINT w = parameters_.BackBufferWidth, h = parameters_.BackBufferHeight;
        const D3DCOLOR colors[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
        for (UINT q = 0; q < 4; ++q) {
            // Multiplying before halving makes neighbours share their edge even for odd sizes: at
            // width 5 the left quadrant ends at 2 and the right one begins at 2. At 40 by 30, q =
            // 1 covers columns 20 to 39 and rows 0 to 14.
            const D3DRECT r = {static_cast<LONG>(q % 2 * w / 2), static_cast<LONG>(q / 2 * h / 2),
                               static_cast<LONG>((q % 2 + 1) * w / 2), static_cast<LONG>((q / 2 + 1) * h / 2)};
            // The rectangle is still cut to the current viewport, so the viewport must cover the
            // whole back buffer for all four quadrants to appear.
            device_->Clear(1, &r, D3DCLEAR_TARGET, colors[q], 1.0f, 0);
        }
    }

    FakeWindowSystem windows_;
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    D3DPRESENT_PARAMETERS parameters_{};
};

}  // namespace

TEST_F(PresentTest, OneAdapterPerMonitor)
{
    ASSERT_EQ(2u, d3d_->GetAdapterCount());
    EXPECT_EQ(FakeMonitor(1), d3d_->GetAdapterMonitor(0));
    EXPECT_EQ(FakeMonitor(2), d3d_->GetAdapterMonitor(1));
    D3DDISPLAYMODE mode{};
    d3d_->GetAdapterDisplayMode(1, &mode);
    // Adapter 1 is the second monitor, whose rectangle runs from x 1280 to 2304, so its width is
    // 1024 and not its right edge.
    EXPECT_EQ(1024u, mode.Width);
    EXPECT_EQ(768u, mode.Height);
}

TEST_F(PresentTest, BackBufferOfSizeZeroFollowsTheWindow)
{
    CreateDevice(0, 0, FakeWindow(10));
    EXPECT_EQ(40u, parameters_.BackBufferWidth);
    EXPECT_EQ(30u, parameters_.BackBufferHeight);
    windows_.clients[FakeWindow(10)] = {50, 20};
    D3DPRESENT_PARAMETERS p = parameters_;
    // parameters_ already holds 40 by 30 from the creation. Only zeros make Reset ask the window
    // again, which has changed to 50 by 20.
    p.BackBufferWidth = p.BackBufferHeight = 0;
    ASSERT_EQ(D3D_OK, device_->Reset(&p));
    EXPECT_EQ(50u, p.BackBufferWidth);
    EXPECT_EQ(20u, p.BackBufferHeight);
}

TEST_F(PresentTest, PresentHandsTheRowsTopFirstToTheWindow)
{
    CreateDevice(40, 30, FakeWindow(10));
    PaintQuadrants();
    // Four nulls mean the whole back buffer, the whole client area and the device's own window.
    ASSERT_EQ(D3D_OK, device_->Present(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(FakeWindow(10), windows_.presentedTo);
    const Picture& p = windows_.presented;
    ASSERT_EQ(40u, p.width);
    ASSERT_EQ(30u, p.height);
    EXPECT_EQ(0xffff0000u, p.At(0, 0));
    EXPECT_EQ(0xff00ff00u, p.At(39, 0));
    // Blue is the bottom-left quadrant. With rows passed on bottom first, as OpenGL reads them, it
    // would appear at (0, 0).
    EXPECT_EQ(0xff0000ffu, p.At(0, 29));
    EXPECT_EQ(0xffffffffu, p.At(39, 29));
}

TEST_F(PresentTest, SourceAndDestinationRectanglesScale)
{
    CreateDevice(40, 30, FakeWindow(10));
    PaintQuadrants();
    // The top-right quadrant, doubled, at (4, 2) of the window.
    const RECT source = {20, 0, 40, 15};
    // The 20 by 15 source fills 40 by 30, a factor of two. The rectangle reaches (44, 32), past
    // the 40 by 30 client area, and must arrive at its full size.
    const RECT dest = {4, 2, 44, 32};
    ASSERT_EQ(D3D_OK, device_->Present(&source, &dest, nullptr, nullptr));
    EXPECT_EQ(4, windows_.presentedRect.left);
    EXPECT_EQ(2, windows_.presentedRect.top);
    const Picture& p = windows_.presented;
    ASSERT_EQ(40u, p.width);
    ASSERT_EQ(30u, p.height);
    // Green in both opposite corners shows that no other quadrant was taken in by the scaling.
    EXPECT_EQ(0xff00ff00u, p.At(0, 0));
    EXPECT_EQ(0xff00ff00u, p.At(39, 29));
}

TEST_F(PresentTest, PresentingWithoutAKnownWindowFails)
{
    CreateDevice(16, 16, FakeWindow(10));
    // Window 99 is not among the fake's clients, so it has neither a size nor a place to present
    // to.
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->Present(nullptr, nullptr, FakeWindow(99), nullptr));
    korvelin::d3d::InstallWindowSystem(nullptr);
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->Present(nullptr, nullptr, nullptr, nullptr));
    const RECT empty = {5, 5, 5, 9};
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->Present(&empty, nullptr, nullptr, nullptr));
}

// A back buffer whose storage OpenGL did not make as it grew for the presented rectangle (nothing
// told): Present answers D3DERR_DRIVERINTERNALERROR and the window keeps what it showed; the
// storage is made again, and the next frame is presented whole. Before, Present answered
// D3DERR_INVALIDCALL and every later frame failed on the back buffer without storage.
TEST_F(PresentTest, APictureOpenGlCannotReadIsNotShownAndTheNextFrameIs)
{
    CreateDevice(40, 30, FakeWindow(10));
    // Drawn into the top-left quarter only: presenting the whole makes the rest of its storage.
    const D3DVIEWPORT8 quarter = {0, 0, 20, 15, 0.0f, 1.0f};
    device_->SetViewport(&quarter);
    ASSERT_EQ(D3D_OK, device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xffff0000, 1.0f, 0));
    // Placed after the clear, so that the storage left unmade is what Present asks for, not what
    // the clear needed.
    SkipNextTexImage();
    EXPECT_EQ(D3DERR_DRIVERINTERNALERROR, device_->Present(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, windows_.presentedTo);
    const D3DVIEWPORT8 whole = {0, 0, 40, 30, 0.0f, 1.0f};
    // With the quarter viewport still set, the clears in PaintQuadrants would reach only the
    // top-left 20 by 15 pixels.
    device_->SetViewport(&whole);
    ASSERT_EQ(D3D_OK, device_->BeginScene());
    PaintQuadrants();
    ASSERT_EQ(D3D_OK, device_->EndScene());
    ASSERT_EQ(D3D_OK, device_->Present(nullptr, nullptr, nullptr, nullptr));
    const Picture& p = windows_.presented;
    ASSERT_EQ(40u, p.width);
    EXPECT_EQ(0xffff0000u, p.At(0, 0));
    // This corner lies outside the quarter drawn first, so it is white only if the whole storage
    // was made again.
    EXPECT_EQ(0xffffffffu, p.At(39, 29));
}
