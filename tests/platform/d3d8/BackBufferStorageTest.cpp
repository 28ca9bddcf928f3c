// The back buffer holds OpenGL storage only for the part that was used, and loses nothing when
// that part grows.
#include "D3D8TestSupport.h"

#include "d3d8/Statistics.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace d3dtest;

namespace {

uint64_t Uploads(IDirect3DDevice8* device)
{
    korvelin::d3d::DeviceStatistics statistics{};
    EXPECT_TRUE(korvelin::d3d::GetDeviceStatistics(device, &statistics));
    return statistics.surfaceUploads;
}

void SetViewport(IDirect3DDevice8* device, DWORD width, DWORD height)
{
    const D3DVIEWPORT8 viewport = {0, 0, width, height, 0.0f, 1.0f};
    ASSERT_EQ(D3D_OK, device->SetViewport(&viewport));
}

// OpenGL work on the device while a lock hands out rows that wait for OpenGL (a managed texture's
// PreLoad, as a model build does on another thread) leaves those rows to the lock: they reach
// OpenGL after the unlock, with what was written after that work.
void CheckOpenGlWorkDuringLocks(IDirect3DDevice8* device, const std::function<void()>& openGlWork)
{
    openGlWork();
    const uint64_t before = Uploads(device);

    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back));
    D3DLOCKED_RECT locked{};
    auto at = [&](UINT x, UINT y) {
        return reinterpret_cast<uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch) + x;
    };
    ASSERT_EQ(D3D_OK, back->LockRect(&locked, nullptr, 0));
    *at(3, 3) = 0xff111111;
    ASSERT_EQ(D3D_OK, back->UnlockRect());

    // A second written lock while the first one's rows wait.
    const RECT part = {20, 20, 30, 30};
    ASSERT_EQ(D3D_OK, back->LockRect(&locked, &part, 0));
    openGlWork();
    *at(2, 2) = 0xff222222;
    *at(9, 9) = 0xff333333;
    ASSERT_EQ(D3D_OK, back->UnlockRect());

    // A read-only lock of the waiting rows, with OpenGL work while it reads.
    ASSERT_EQ(D3D_OK, back->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    openGlWork();
    EXPECT_EQ(0xff111111u, *at(3, 3));
    EXPECT_EQ(0xff222222u, *at(22, 22));
    ASSERT_EQ(D3D_OK, back->UnlockRect());
    EXPECT_EQ(before, Uploads(device)) << "nothing reached OpenGL under a lock";

    // Unlocked, the next OpenGL work takes both written locks in one upload.
    openGlWork();
    EXPECT_EQ(before + 1, Uploads(device));
    back->Release();
}

}  // namespace

TEST_F(DeviceTest, PixelsAndDepthDrawnInASmallViewportStayWhenALargerOneFollows)
{
    PlainState();
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device_->BeginScene();
    SetViewport(device_, 16, 8);
    ASSERT_EQ(D3D_OK, device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xffff0000, 0.25f, 0));

    // The whole target now: depth 1 outside the first part, then a quad behind its depth.
    SetViewport(device_, kSize, kSize);
    const D3DRECT outside[2] = {{16, 0, static_cast<LONG>(kSize), static_cast<LONG>(kSize)},
                                {0, 8, 16, static_cast<LONG>(kSize)}};
    ASSERT_EQ(D3D_OK, device_->Clear(2, outside, D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
    DrawScreenQuad(0, 0, kSize, kSize, 0xff00ff00, 0.5f);
    device_->EndScene();

    const Picture p = Back();
    EXPECT_EQ(0xffff0000u, p.At(3, 3)) << "colour and depth of the first part";
    EXPECT_EQ(0xffff0000u, p.At(15, 7));
    EXPECT_EQ(0xff00ff00u, p.At(16, 3));
    EXPECT_EQ(0xff00ff00u, p.At(40, 40));

    D3DSURFACE_DESC desc{};
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(D3D_OK, device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back));
    back->GetDesc(&desc);
    EXPECT_EQ(kSize, desc.Width);
    EXPECT_EQ(kSize, desc.Height);
    back->Release();
}

TEST_F(DeviceTest, PixelsWrittenThroughALockBeyondWhatWasDrawnAreKept)
{
    device_->BeginScene();
    SetViewport(device_, 8, 8);
    ASSERT_EQ(D3D_OK, device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0));
    device_->EndScene();

    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(D3D_OK, device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back));
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(D3D_OK, back->LockRect(&locked, nullptr, 0));
    auto row = [&](UINT y) { return reinterpret_cast<uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch); };
    EXPECT_EQ(0xff0000ffu, row(4)[4]);
    row(40)[50] = 0xff123456;
    row(2)[30] = 0xff654321;
    ASSERT_EQ(D3D_OK, back->UnlockRect());
    back->Release();

    const Picture p = Back();
    EXPECT_EQ(0xff123456u, p.At(50, 40));
    EXPECT_EQ(0xff654321u, p.At(30, 2));
    EXPECT_EQ(0xff0000ffu, p.At(7, 7));
}

// A written lock of the back buffer reaches OpenGL only when OpenGL next works on the device: read
// back again, its pixels cost no copy; a clear or a draw then keeps them where it does not paint.
TEST_F(DeviceTest, PixelsWrittenThroughALockReachOpenGlBeforeItNextDraws)
{
    device_->BeginScene();
    SetViewport(device_, 8, 8);
    ASSERT_EQ(D3D_OK, device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0));
    device_->EndScene();
    const uint64_t before = Uploads(device_);

    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(D3D_OK, device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back));
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(D3D_OK, back->LockRect(&locked, nullptr, 0));
    auto row = [&](UINT y) { return reinterpret_cast<uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch); };
    row(3)[3] = 0xff111111;    // inside what was drawn
    row(40)[50] = 0xff123456;  // beyond it
    ASSERT_EQ(D3D_OK, back->UnlockRect());
    // A second written lock of a part only, before anything used the first.
    const RECT part = {20, 20, 30, 30};
    ASSERT_EQ(D3D_OK, back->LockRect(&locked, &part, 0));
    *reinterpret_cast<uint32_t*>(static_cast<BYTE*>(locked.pBits) + 2 * locked.Pitch + 2 * 4) = 0xff222222;
    ASSERT_EQ(D3D_OK, back->UnlockRect());
    back->Release();

    Picture p = Back();
    EXPECT_EQ(0xff111111u, p.At(3, 3));
    EXPECT_EQ(0xff123456u, p.At(50, 40));
    EXPECT_EQ(0xff222222u, p.At(22, 22));
    EXPECT_EQ(before, Uploads(device_)) << "only read back: nothing went to OpenGL";

    // A clear of another part, then a draw over a third: the written pixels outside both stay.
    PlainState();
    device_->BeginScene();
    SetViewport(device_, kSize, kSize);
    const D3DRECT cleared = {0, 0, 8, 2};
    ASSERT_EQ(D3D_OK, device_->Clear(1, &cleared, D3DCLEAR_TARGET, 0xffff0000, 1.0f, 0));
    EXPECT_EQ(before + 1, Uploads(device_));
    DrawScreenQuad(40, 0, 64, 16, 0xff00ff00);
    device_->EndScene();
    EXPECT_EQ(before + 1, Uploads(device_));

    p = Back();
    EXPECT_EQ(0xffff0000u, p.At(1, 1));
    EXPECT_EQ(0xff111111u, p.At(3, 3));
    EXPECT_EQ(0xff0000ffu, p.At(6, 6));
    EXPECT_EQ(0xff123456u, p.At(50, 40));
    EXPECT_EQ(0xff222222u, p.At(22, 22));
    EXPECT_EQ(0xff00ff00u, p.At(50, 8));
    EXPECT_EQ(0u, p.At(60, 60) & 0xffffff) << "never written";
}

TEST_F(DeviceTest, OpenGlWorkDuringALockLeavesItsRowsToTheLock)
{
    IDirect3DTexture8* texture = MakeTexture(2, 2, {0xffffffff, 0xff000000, 0xff000000, 0xffffffff});
    ASSERT_NE(nullptr, texture);
    const std::function<void()> onThisThread = [&] { texture->PreLoad(); };
    const std::function<void()> onAnotherThread = [&] { std::thread([&] { texture->PreLoad(); }).join(); };
    // First from another thread while this one has not drawn and holds no OpenGL context; then
    // on this one.
    for (const auto* work : {&onAnotherThread, &onThisThread}) {
        SCOPED_TRACE(work == &onThisThread ? "this thread" : "another thread");
        CheckOpenGlWorkDuringLocks(device_, *work);
        const Picture p = Back();
        EXPECT_EQ(0xff111111u, p.At(3, 3));
        EXPECT_EQ(0xff222222u, p.At(22, 22));
        EXPECT_EQ(0xff333333u, p.At(29, 29));
        EXPECT_EQ(0u, p.At(40, 40) & 0xffffff) << "never written";
        // The next round starts from a cleared picture.
        device_->BeginScene();
        ASSERT_EQ(D3D_OK, device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0));
        device_->EndScene();
    }
    texture->Release();
}

// A lockable target written through a lock goes on this thread after another thread's OpenGL work
// (a managed texture's PreLoad) took its pixels. This thread learns that the work is done through
// a relaxed flag, which orders nothing, as a thread that merely comes later would: only the
// device's own lock may order the release after the upload (the thread sanitizer's build sees an
// access without it).
TEST_F(DeviceTest, ATargetWrittenThroughALockGoesAfterAnotherThreadTookItsPixels)
{
    IDirect3DTexture8* texture = MakeTexture(2, 2, {0xffffffff, 0xff000000, 0xff000000, 0xffffffff});
    ASSERT_NE(nullptr, texture);
    IDirect3DSurface8* target = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, &target));
    const uint64_t before = Uploads(device_);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(D3D_OK, target->LockRect(&locked, nullptr, 0));
    *static_cast<uint32_t*>(locked.pBits) = 0xff123456;
    ASSERT_EQ(D3D_OK, target->UnlockRect());

    std::atomic<bool> preloaded{false};
    std::thread other([&] {
        texture->PreLoad();
        preloaded.store(true, std::memory_order_relaxed);
    });
    while (!preloaded.load(std::memory_order_relaxed))
        std::this_thread::yield();
    EXPECT_EQ(0u, target->Release());
    other.join();
    EXPECT_EQ(before + 1, Uploads(device_)) << "the other thread's work took the written pixels";

    // The device works on without the target.
    texture->PreLoad();
    EXPECT_EQ(before + 1, Uploads(device_));
    device_->BeginScene();
    ASSERT_EQ(D3D_OK, device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff445566, 1.0f, 0));
    device_->EndScene();
    EXPECT_EQ(0xff445566u, Back().At(5, 5));
    texture->Release();
}
