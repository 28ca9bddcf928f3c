// Direct3D on headless windows of the window layer: adapters are the window layer's monitors,
// and presented pictures land in the window's surface, clipped to the window.
#include "platform/win32/backend/d3d/D3DWindowTestSupport.h"

#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/gdi/Bitmap.h"

#include <gtest/gtest.h>

using namespace d3dwindowtest;

namespace {

class D3DWindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The primary monitor listed second by the backend; adapters list it first.
        korvelin::user::MonitorDesc left, right;
        left.monitor = left.work = RECT{-1280, 0, 0, 1024};
        left.name = "\\\\.\\DISPLAY2";
        right.monitor = RECT{0, 0, 1600, 1000};
        right.work = RECT{0, 0, 1600, 960};
        right.primary = true;
        right.name = "\\\\.\\DISPLAY1";
        korvelin::user::SetBackend(std::make_shared<korvelin::headless::HeadlessBackend>(
            std::vector<korvelin::user::MonitorDesc>{left, right}));
        korvelin::backend::InstallD3DWindowSystem();
        d3d = CreateDirect3D();
        if (!d3d) GTEST_SKIP() << "no OpenGL";
    }
    void TearDown() override
    {
        if (d3d) d3d->Release();
        korvelin::d3d::InstallWindowSystem(nullptr);
        korvelin::user::SetBackend(nullptr);
    }
    IDirect3D8* d3d = nullptr;
};

uint32_t pixelAt(HBITMAP bitmap, int x, int y)
{
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    if (!korvelin::gdi::ReadBitmapPixels(bitmap, w, h, pixels) || x >= w || y >= h) return 0xDEADBEEF;
    return pixels[static_cast<size_t>(y * w + x)] & 0xFFFFFF;
}

}  // namespace

TEST_F(D3DWindowSystemTest, AdaptersAreTheMonitorsPrimaryFirst)
{
    ASSERT_EQ(2u, d3d->GetAdapterCount());
    EXPECT_EQ(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL), d3d->GetAdapterMonitor(0));
    EXPECT_EQ(MonitorFromPoint(POINT{-10, 10}, MONITOR_DEFAULTTONULL), d3d->GetAdapterMonitor(1));
    std::vector<korvelin::d3d::MonitorDesc> monitors = korvelin::d3d::InstalledWindowSystem()->Monitors();
    ASSERT_EQ(2u, monitors.size());
    EXPECT_EQ(960, monitors[0].workArea.bottom);
}

TEST_F(D3DWindowSystemTest, PresentLandsInTheWindowSurfaceWithinTheWindow)
{
    HWND view = nullptr;
    HWND frame = MakeFrameWithView(100, 100, 128, 96, &view);
    Pump();
    IDirect3DDevice8* device = CreateWindowDevice(d3d, view);
    ASSERT_NE(nullptr, device);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xffff0000, 1.0f, 0);
    const D3DRECT corner = {0, 0, 8, 8};
    device->Clear(1, &corner, D3DCLEAR_TARGET, 0xff00ff00, 1.0f, 0);
    ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));

    // The frame's picture: the view at (20, 30) of its client area holds what was presented,
    // its top-left corner still top-left; around it the frame's grey is untouched.
    HBITMAP shot = korvelin::headless::Screenshot(frame);
    EXPECT_EQ(0x00FF00u, pixelAt(shot, 22, 32));
    EXPECT_EQ(0xFF0000u, pixelAt(shot, 20 + 127, 30 + 95));
    EXPECT_EQ(0x808080u, pixelAt(shot, 19, 30));
    EXPECT_EQ(0x808080u, pixelAt(shot, 20 + 128, 30 + 96));
    DeleteObject(shot);

    // A part presented to a part of the window: the rest keeps the earlier picture.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0);
    const RECT half = {0, 0, 64, 96};
    ASSERT_EQ(D3D_OK, device->Present(&half, &half, nullptr, nullptr));
    shot = korvelin::headless::Screenshot(frame);
    EXPECT_EQ(0x0000FFu, pixelAt(shot, 20 + 10, 30 + 50));
    EXPECT_EQ(0xFF0000u, pixelAt(shot, 20 + 100, 30 + 50));
    DeleteObject(shot);

    // A window that is gone takes no pictures.
    DestroyWindow(view);
    EXPECT_NE(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
    device->Release();
    DestroyWindow(frame);
}

TEST_F(D3DWindowSystemTest, DeviceOfTheDesktopWindowPresentsIntoAView)
{
    // As the engine does it: one device per adapter on the desktop window, each picture
    // presented to the view that shows it.
    HWND view = nullptr;
    HWND frame = MakeFrameWithView(100, 100, 128, 96, &view);
    Pump();
    IDirect3DDevice8* device = CreateWindowDevice(d3d, GetDesktopWindow(), 128, 96);
    ASSERT_NE(nullptr, device);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff00ff00, 1.0f, 0);
    ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, view, nullptr));
    HBITMAP shot = korvelin::headless::Screenshot(frame);
    EXPECT_EQ(0x00FF00u, pixelAt(shot, 20 + 64, 30 + 48));
    EXPECT_EQ(0x808080u, pixelAt(shot, 10, 10));
    DeleteObject(shot);
    device->Release();
    DestroyWindow(frame);
}
