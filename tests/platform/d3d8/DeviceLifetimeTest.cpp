// Devices: creation, reset, lost state, threads, references and argument checks.
#include "D3D8TestSupport.h"
#include "support/FailingNew.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <thread>
#include <vector>

using namespace d3dtest;

namespace {

// Describes a windowed device with one back buffer and an automatic depth buffer. The struct comes
// back by value, so a test can spoil one field of its own copy before passing it on. A size of 0 x
// 0 is handed through unchanged and leaves the choice of size to CreateDevice.
D3DPRESENT_PARAMETERS SmallParameters(UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    return p;
}

}  // namespace

TEST_F(DeviceTest, CreationChecksItsArgumentsAndFillsInTheParameters)
{
    IDirect3DDevice8* device = nullptr;
    D3DPRESENT_PARAMETERS p = SmallParameters(0, 0);
    // CreateDevice writes what it chose back into p, so the size and format expected below are
    // read from the same struct that went in as zeros and D3DFMT_UNKNOWN.
    p.BackBufferFormat = D3DFMT_UNKNOWN;
    // Without a window the back buffer takes the adapter's display mode.
    ASSERT_EQ(D3D_OK, d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device));
    D3DDISPLAYMODE mode{};
    d3d_->GetAdapterDisplayMode(0, &mode);
    EXPECT_EQ(mode.Width, p.BackBufferWidth);
    EXPECT_EQ(mode.Height, p.BackBufferHeight);
    EXPECT_EQ(D3DFMT_X8R8G8B8, p.BackBufferFormat);
    D3DDEVICE_CREATION_PARAMETERS creation{};
    device->GetCreationParameters(&creation);
    EXPECT_EQ(static_cast<DWORD>(D3DCREATE_SOFTWARE_VERTEXPROCESSING), creation.BehaviorFlags);
    // A count of 0 shows that creating the device and asking for its parameters left no further
    // reference on it.
    EXPECT_EQ(0u, device->Release());

    // One row is one refused creation. The change is applied to otherwise valid parameters, so the
    // expected answer comes from that change, or from the row's device type or flags.
    struct Bad {
        const char* what;
        D3DDEVTYPE type;
        DWORD flags;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(D3DPRESENT_PARAMETERS&);
        HRESULT result;
    };
    const Bad cases[] = {
        {"reference device", D3DDEVTYPE_REF, D3DCREATE_HARDWARE_VERTEXPROCESSING, [](D3DPRESENT_PARAMETERS&) {}, D3DERR_NOTAVAILABLE},
        {"no vertex processing", D3DDEVTYPE_HAL, D3DCREATE_MULTITHREADED, [](D3DPRESENT_PARAMETERS&) {}, D3DERR_INVALIDCALL},
        {"full screen", D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING,
         [](D3DPRESENT_PARAMETERS& q) { q.Windowed = FALSE; }, D3DERR_INVALIDCALL},
        {"no multisample type", D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING,
         [](D3DPRESENT_PARAMETERS& q) { q.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(1); }, D3DERR_INVALIDCALL},
        {"not a depth format", D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING,
         [](D3DPRESENT_PARAMETERS& q) { q.AutoDepthStencilFormat = D3DFMT_A8R8G8B8; }, D3DERR_INVALIDCALL},
        {"16-bit back buffer", D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING,
         [](D3DPRESENT_PARAMETERS& q) { q.BackBufferFormat = D3DFMT_R5G6B5; }, D3DERR_INVALIDCALL},
        {"two back buffers", D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING,
         [](D3DPRESENT_PARAMETERS& q) { q.BackBufferCount = 2; }, D3DERR_INVALIDCALL},
    };
    for (const Bad& c : cases) {
        // Built anew for each row, or the field spoiled by the row before would still be wrong
        // here.
        p = SmallParameters(16, 16);
        c.change(p);
        // A non-null value that is only compared, never used as a device: the null check below
        // passes only if the failing CreateDevice itself cleared the pointer.
        device = reinterpret_cast<IDirect3DDevice8*>(&p);
        EXPECT_EQ(c.result, d3d_->CreateDevice(0, c.type, nullptr, c.flags, &p, &device)) << c.what;
        EXPECT_EQ(nullptr, device) << c.what;
    }
    EXPECT_EQ(D3DERR_INVALIDCALL, d3d_->CreateDevice(7, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device));
}

// A device whose context or own objects memory ran short for is not made: CreateDevice answers
// E_OUTOFMEMORY with no device (nothing thrown), and the next one is made.
TEST_F(DeviceTest, ADeviceMemoryRanShortForIsNotMadeAndTheNextIs)
{
    // The number of the allocation to refuse, counted from 1. It grows until an attempt finishes
    // with nothing refused, which means that creation makes fewer than n allocations and every one
    // of them has had its turn.
    uint64_t n = 1;
    for (;; ++n) {
        SCOPED_TRACE(n);
        D3DPRESENT_PARAMETERS p = SmallParameters(16, 16);
        IDirect3DDevice8* device = nullptr;
        // Starts as a code that neither branch below accepts, so a throw that leaves it unset
        // fails those checks too.
        HRESULT made = E_FAIL;
        uint64_t refused = 0;
        {
            // Lives only around CreateDevice, so that the allocations of the test's own checks and
            // messages are not refused. The count has to be read before the scope ends.
            const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling);
            try {
                made = d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device);
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "std::bad_alloc thrown through CreateDevice";
            }
            refused = fail.Refused();
        }
        if (!refused) {
            ASSERT_EQ(D3D_OK, made);
            ASSERT_NE(nullptr, device);
            EXPECT_EQ(0u, device->Release());
            break;
        }
        EXPECT_EQ(E_OUTOFMEMORY, made);
        EXPECT_EQ(nullptr, device);
        if (device)
            device->Release();
        // Bounds the sweep if refusals never stop: the last attempt is n = 301.
        if (n > 300)
            break;
    }
    // When the sweep ends by itself, n is the first number that creation did not reach: 3 would
    // mean that allocations 1 and 2 were refused in turn.
    EXPECT_GE(n, 3u) << "the context, the device and its place among the live devices";
}

TEST_F(DeviceTest, ResetNeedsTheDefaultPoolReleasedAndRestoresDefaults)
{
    // A live object in the default pool, there to make the first Reset fail.
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target));
    // One green pixel in the managed pool, which does not stand in the way of Reset. It is bound
    // here so that the test can see the binding go while the pixel stays.
    IDirect3DTexture8* managed = MakeTexture(1, 1, {0xff00ff00});
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetTexture(0, managed);

    D3DPRESENT_PARAMETERS p = SmallParameters(32, 16);
    // The refused Reset is also what puts the device in the lost state that the next checks look
    // at.
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->Reset(&p));
    EXPECT_EQ(D3DERR_DEVICENOTRESET, device_->TestCooperativeLevel());
    EXPECT_EQ(D3DERR_DEVICELOST, device_->Present(nullptr, nullptr, nullptr, nullptr));
    // Drawing on a lost device does nothing and reports nothing.
    EXPECT_EQ(D3D_OK, device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0));

    // The program's own reference to the back buffer also keeps the device from resetting.
    target->Release();
    IDirect3DSurface8* back = nullptr;
    device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->Reset(&p));
    back->Release();

    ASSERT_EQ(D3D_OK, device_->Reset(&p));
    EXPECT_EQ(D3D_OK, device_->TestCooperativeLevel());
    // The fixture's device began at 64 x 64, so 32 x 16 can only come from the parameters given to
    // Reset.
    const Picture after = Back();
    EXPECT_EQ(32u, after.width);
    EXPECT_EQ(16u, after.height);
    // Starts as FALSE, the value set before the reset, so TRUE must have been written by
    // GetRenderState from the restored default.
    DWORD lighting = 0;
    device_->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(static_cast<DWORD>(TRUE), lighting);
    // Starts non-null so that the null expected below must come from GetTexture.
    IDirect3DBaseTexture8* bound = reinterpret_cast<IDirect3DBaseTexture8*>(managed);
    device_->GetTexture(0, &bound);
    EXPECT_EQ(nullptr, bound);
    D3DVIEWPORT8 viewport{};
    device_->GetViewport(&viewport);
    EXPECT_EQ(32u, viewport.Width);

    // Managed textures live on through the reset.
    PlainState();
    device_->SetTexture(0, managed);
    // Takes the texture's colour alone and ignores the quad's white, so green in the picture
    // proves that the managed pixel outlived the reset.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->BeginScene();
    DrawScreenQuad(0, 0, 32, 16, 0xffffffff);
    device_->EndScene();
    EXPECT_EQ(0xff00ff00u, Back().At(5, 5));
    device_->SetTexture(0, nullptr);
    managed->Release();
}

TEST_F(DeviceTest, DefaultPoolReleasedOnTwoThreadsAtOnceLetsTheDeviceReset)
{
    // The device counts what the default pool holds to decide whether Reset may go on; objects
    // released on two threads at once must each leave the count, or the device stays lost.
    struct Kind {
        const char* what;
        // Returns the new object as IUnknown so that one loop can release any kind. A failed
        // creation leaves the local pointer null, which the caller asserts against.
        std::function<IUnknown*(IDirect3DDevice8*)> make;
    };
    const Kind kinds[] = {
        {"render target",
         [](IDirect3DDevice8* d) -> IUnknown* {
             IDirect3DSurface8* s = nullptr;
             d->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &s);
             return s;
         }},
        {"depth stencil",
         [](IDirect3DDevice8* d) -> IUnknown* {
             IDirect3DSurface8* s = nullptr;
             d->CreateDepthStencilSurface(4, 4, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &s);
             return s;
         }},
        {"render target texture",
         [](IDirect3DDevice8* d) -> IUnknown* {
             IDirect3DTexture8* t = nullptr;
             d->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t);
             return t;
         }},
        {"vertex buffer",
         [](IDirect3DDevice8* d) -> IUnknown* {
             IDirect3DVertexBuffer8* b = nullptr;
             d->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &b);
             return b;
         }},
        {"index buffer",
         [](IDirect3DDevice8* d) -> IUnknown* {
             IDirect3DIndexBuffer8* b = nullptr;
             d->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &b);
             return b;
         }},
    };
    // Enough that two threads' counts meet now and then even without a sanitizer slowing them.
    constexpr int kEach = 2000;
    D3DPRESENT_PARAMETERS p = SmallParameters(kSize, kSize);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        std::vector<IUnknown*> made;
        for (int i = 0; i < 2 * kEach; ++i) {
            made.push_back(kind.make(device_));
            ASSERT_NE(nullptr, made.back());
        }
        // Shows that the objects just made do count against Reset. The device is lost from here
        // until the Reset after the releases succeeds.
        EXPECT_EQ(D3DERR_INVALIDCALL, device_->Reset(&p));
        // Holds the second thread back until the first is ready to release too. Without it, one
        // thread could finish its half before the other had started.
        std::atomic<bool> go{false};
        // Steps by two from its start: 0 takes the even places and 1 the odd ones. Of 4000 objects
        // each thread releases 2000, none twice, and the vector itself is only read.
        auto releaseEvery = [&](size_t first) {
            while (!go.load())
                std::this_thread::yield();
            for (size_t i = first; i < made.size(); i += 2)
                made[i]->Release();
        };
        std::thread other(releaseEvery, 1);
        go = true;
        releaseEvery(0);
        // Both halves must be finished before Reset asks what the pool still holds. The thread
        // also uses go and made by reference, so it may not outlive this pass.
        other.join();
        // A count lost here stays with the device, so the next kinds would fail for this one.
        ASSERT_EQ(D3D_OK, device_->Reset(&p));
        EXPECT_EQ(D3D_OK, device_->TestCooperativeLevel());
    }
}

TEST_F(DeviceTest, CreatedAndResetOnOneThreadDrawnOnAnother)
{
    // A device thread creates and resets, the interface thread draws.
    IDirect3DDevice8* device = nullptr;
    // Joined at once, so the two threads take turns and never use the device at the same moment.
    // What is tested is the device moving between threads.
    std::thread([&] {
        D3DPRESENT_PARAMETERS p = SmallParameters(16, 16);
        EXPECT_EQ(D3D_OK, d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                             D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &p, &device));
    }).join();
    // Asserted here and not in the thread, where a fatal check would only leave the lambda and let
    // the test go on with a null device.
    ASSERT_NE(nullptr, device);
    // Fetches the back buffer anew on each call and lets it go before returning: a reference still
    // held would make the Reset below fail, and the buffer has another size afterwards.
    auto drawAndRead = [&](D3DCOLOR color) {
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0);
        device->EndScene();
        IDirect3DSurface8* back = nullptr;
        device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
        const Picture p = ReadSurface(back);
        back->Release();
        return p;
    };
    EXPECT_EQ(0xff112233u, drawAndRead(0xff112233).At(3, 3));
    std::thread([&] {
        D3DPRESENT_PARAMETERS p = SmallParameters(24, 8);
        EXPECT_EQ(D3D_OK, device->Reset(&p));
    }).join();
    const Picture p = drawAndRead(0xff445566);
    EXPECT_EQ(24u, p.width);
    // The last pixel of the 24 x 8 picture. Its column 23 did not exist in the 16 x 16 buffer, so
    // the clear must have reached the new storage.
    EXPECT_EQ(0xff445566u, p.At(23, 7));
    std::thread([&] { EXPECT_EQ(0u, device->Release()); }).join();
}

TEST_F(DeviceTest, BoundObjectsDoNotKeepTheDeviceAlive)
{
    D3DPRESENT_PARAMETERS p = SmallParameters(16, 16);
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(D3D_OK, d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device));
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture));
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb));
    device->SetTexture(0, texture);
    device->SetStreamSource(0, vb, 16);
    // Each object holds the device; the bindings do not count as references of the objects.
    EXPECT_EQ(4u, device->AddRef());
    EXPECT_EQ(3u, device->Release());
    // Reaches 0 although the texture is still bound to stage 0, and gives back its reference on
    // the device. After the vertex buffer does the same, only the creator's is left.
    EXPECT_EQ(0u, texture->Release());
    EXPECT_EQ(0u, vb->Release());
    // The last reference goes; the bindings are released with the device.
    EXPECT_EQ(0u, device->Release());
}

TEST_F(DeviceTest, SurfacesShareTheirTexturesCount)
{
    IDirect3DTexture8* texture = nullptr;
    // Zero levels asks for the full chain: 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1. Level 2 below is
    // therefore the 4 x 2 one.
    ASSERT_EQ(D3D_OK, device_->CreateTexture(16, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture));
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(D3D_OK, texture->GetSurfaceLevel(2, &level));
    // One count for both: the creation, the level fetched above and this AddRef make three.
    EXPECT_EQ(3u, texture->AddRef());
    EXPECT_EQ(2u, texture->Release());
    IDirect3DTexture8* container = nullptr;
    ASSERT_EQ(D3D_OK, level->GetContainer(IID_IDirect3DTexture8, reinterpret_cast<void**>(&container)));
    EXPECT_EQ(texture, container);
    // GetContainer added a reference of its own. Without this release the two counts expected next
    // would each be one higher.
    container->Release();
    EXPECT_EQ(1u, level->Release());
    EXPECT_EQ(0u, texture->Release());

    IDirect3DSurface8* depth = nullptr;
    EXPECT_EQ(D3D_OK, device_->GetDepthStencilSurface(&depth));
    // A null target keeps the present one, while a null depth surface takes the depth buffer away.
    ASSERT_EQ(D3D_OK, device_->SetRenderTarget(nullptr, nullptr));
    IDirect3DSurface8* none = depth;
    EXPECT_EQ(D3DERR_NOTFOUND, device_->GetDepthStencilSurface(&none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
    // Puts the depth buffer back while the test still holds its reference, and only then lets go
    // of it.
    ASSERT_EQ(D3D_OK, device_->SetRenderTarget(nullptr, depth));
    depth->Release();
}

TEST_F(DeviceTest, LightsAndTheirLimit)
{
    D3DLIGHT8 light{};
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->GetLight(3, &light));
    BOOL enabled = TRUE;
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->GetLightEnable(3, &enabled));
    // Enabling a light never set gives Direct3D's default light.
    ASSERT_EQ(D3D_OK, device_->LightEnable(3, TRUE));
    ASSERT_EQ(D3D_OK, device_->GetLight(3, &light));
    EXPECT_EQ(D3DLIGHT_DIRECTIONAL, light.Type);
    EXPECT_FLOAT_EQ(1.0f, light.Diffuse.r);
    EXPECT_FLOAT_EQ(1.0f, light.Direction.z);
    EXPECT_EQ(D3D_OK, device_->GetLightEnable(3, &enabled));
    EXPECT_EQ(TRUE, enabled);
    // Outside the light types Direct3D defines, which are point, spot and directional.
    light.Type = static_cast<D3DLIGHTTYPE>(7);
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->SetLight(0, &light));

    D3DCAPS8 caps{};
    device_->GetDeviceCaps(&caps);
    // Light 3 is already on, so one fewer is enabled here. With a limit of 8, lights 10 to 16 make
    // seven more, and light 100 would be the ninth. The limit counts enabled lights, whatever
    // their index.
    for (DWORD i = 10; i < 10 + caps.MaxActiveLights - 1; ++i)
        ASSERT_EQ(D3D_OK, device_->LightEnable(i, TRUE));
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->LightEnable(100, TRUE));
    // Frees one place, so the same call that was just refused now succeeds.
    EXPECT_EQ(D3D_OK, device_->LightEnable(3, FALSE));
    EXPECT_EQ(D3D_OK, device_->LightEnable(100, TRUE));
}

TEST_F(DeviceTest, DrawsReadOnlyWhatTheBuffersHold)
{
    PlainState();
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateVertexBuffer(4 * sizeof(Vertex), 0, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &vb));
    BYTE* data = nullptr;
    // A vertex is 20 bytes and the buffer 80, so 40 bytes from offset 60 would end at 100.
    EXPECT_EQ(D3DERR_INVALIDCALL, vb->Lock(60, 40, &data, 0));
    // Offset and size of zero lock the whole buffer.
    ASSERT_EQ(D3D_OK, vb->Lock(0, 0, &data, 0));
    const Vertex quad[4] = {{0, 0, 0.5f, 1, 0xffff0000}, {16, 0, 0.5f, 1, 0xffff0000}, {16, 16, 0.5f, 1, 0xffff0000},
                            {0, 16, 0.5f, 1, 0xffff0000}};
    std::memcpy(data, quad, sizeof quad);
    vb->Unlock();
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib));
    ASSERT_EQ(D3D_OK, ib->Lock(0, 0, &data, 0));
    const WORD indices[6] = {0, 1, 2, 0, 2, 4};  // 4 is past the buffer
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();

    device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device_->SetStreamSource(0, vb, sizeof(Vertex));
    device_->SetIndices(ib, 0);
    device_->BeginScene();
    // One triangle reads indices 0, 1 and 2, all within the four vertices. A second one would also
    // read the index 4.
    EXPECT_EQ(D3D_OK, device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1));
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2));
    // Two triangles from index 3 need places 3 to 8, but the index buffer ends at 5.
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 3, 2));
    device_->SetIndices(ib, 2);  // base vertex 2 takes index 2 past the end
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1));
    // A fan of two triangles takes four vertices: from 0 it uses 0 to 3, from 1 it would need
    // vertex 4. The base vertex set above plays no part in a draw without indices.
    EXPECT_EQ(D3D_OK, device_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2));
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->DrawPrimitive(D3DPT_TRIANGLEFAN, 1, 2));
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->SetVertexShader(0x1001));  // a shader handle
    device_->EndScene();
    EXPECT_EQ(0xffff0000u, Back().At(8, 8));

    // Drawing from user memory unbinds the stream.
    device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex));
    // Starts as the buffer that was bound, so null must have been written by GetStreamSource.
    IDirect3DVertexBuffer8* stream = vb;
    UINT stride = 1;
    device_->GetStreamSource(0, &stream, &stride);
    EXPECT_EQ(nullptr, stream);
    device_->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}
