/*
 * Starts the engine on scripted Direct3D 8 adapters and checks which devices are made, with which
 * present parameters, and how a refused creation or reset falls back to other settings. A test
 * describes the adapters in d3d.adapters before Start(), then reads the outcome from the global
 * device list and from d3d.creates, the record of creation attempts. Tests that start the engine
 * more than once call TVStop() between the runs.
 */
#include "EngineFixture.h"

#include "engine/core/BackBuffer_.h"
#include "engine/core/Device_.h"

#include <gtest/gtest.h>

namespace enginetest {
namespace {

class Devices : public EngineFixture {
protected:
    AllDevices_& Manager() { return g_pAllGlobals->m_devices; }
    // An index here is a position among the devices made, not an adapter ordinal: an adapter that
    // is passed over leaves no gap.
    std::vector<Device_*>& List() { return g_pAllGlobals->m_devices.m_list.m_devices; }
    // The cast is unchecked and relies on the fixture having made m_device as a ScriptedDevice.
    static ScriptedDevice* Scripted(Device_* d) { return static_cast<ScriptedDevice*>(d->m_device); }

    // Lies directly to the right of the default adapter, whose rectangle ends at x = 1280, and is
    // 2560 - 1280 = 1280 wide.
    ScriptedAdapter SecondMonitor()
    {
        ScriptedAdapter a;
        a.monitor = {1280, 0, 2560, 1024};
        return a;
    }
};

TEST_F(Devices, MultisampleTypeIsLoweredUntilEveryAdapterAcceptsIt)
{
    // Only the second adapter's types vary. In the first row 4 is requested, the second adapter
    // refuses 4 and 3 and takes 2, so the first device must end at 2 as well.
    struct Case {
        UINT requested;
        std::set<UINT> secondAdapterTypes;
        UINT expected;
    } cases[] = {
        {4, {2}, 2},     // lowered on the second adapter, kept for all
        {4, {2, 4}, 4},
        {1, {2, 4}, 0},  // 1 is no multisample type: it ends at none
        {3, {4}, 0},     // 3 fails, 2 fails, then none
        {0, {2}, 0},
    };
    for (const Case& c : cases) {
        d3d.adapters = {ScriptedAdapter{}, SecondMonitor()};
        d3d.adapters[1].multisampleTypes = c.secondAdapterTypes;
        d3d.creates.clear();
        EngineStartStruct_TYP descriptor = {};
        descriptor.multisampleType = c.requested;
        ASSERT_EQ(S_OK, Start(&descriptor));
        ASSERT_EQ(2u, List().size());
        for (Device_* device : List()) {
            EXPECT_EQ(c.expected, static_cast<UINT>(device->m_present.MultiSampleType)) << c.requested;
            // The wanted type is lowered along with the present parameters: in the first row it
            // holds 2 afterwards, not the requested 4.
            EXPECT_EQ(c.expected, static_cast<UINT>(device->m_wantedMultisample));
        }
        TVStop();
    }
}

TEST_F(Devices, PrimaryAdapterPrefersHalThenMoreSimultaneousTextures)
{
    // In the third row the HAL adapter wins with 2 textures against 8. In the fourth the choice is
    // already HAL, so the software adapter's 8 textures do not displace it.
    struct Case {
        std::set<D3DDEVTYPE> types0;
        DWORD textures0;
        std::set<D3DDEVTYPE> types1;
        DWORD textures1;
        size_t primary;
    } cases[] = {
        {{D3DDEVTYPE_HAL}, 4, {D3DDEVTYPE_HAL}, 8, 1},
        {{D3DDEVTYPE_HAL}, 4, {D3DDEVTYPE_HAL}, 4, 0},  // a tie keeps the lower ordinal
        {{D3DDEVTYPE_REF}, 8, {D3DDEVTYPE_HAL}, 2, 1},  // HAL beats more textures
        {{D3DDEVTYPE_HAL}, 2, {D3DDEVTYPE_SW}, 8, 1},   // ... but only when the choice so far is not HAL
    };
    for (const Case& c : cases) {
        d3d.adapters = {ScriptedAdapter{}, SecondMonitor()};
        d3d.adapters[0].types = c.types0;
        d3d.adapters[0].maxSimultaneousTextures = c.textures0;
        d3d.adapters[1].types = c.types1;
        d3d.adapters[1].maxSimultaneousTextures = c.textures1;
        ASSERT_EQ(S_OK, Start());
        ASSERT_EQ(2u, List().size());
        // Both adapters get a device in every row, so here the list index equals the adapter
        // ordinal.
        EXPECT_EQ(List()[c.primary], Manager().m_primary) << c.textures0 << " " << c.textures1;
        TVStop();
    }
}

TEST_F(Devices, UnusableAdaptersGetNoDeviceAndTheOthersKeepTheirOrder)
{
    ScriptedAdapter noWindow = SecondMonitor();
    // Being unable to render in a window is enough to rule an adapter out; the next one is ruled
    // out by its empty list of depth formats instead.
    noWindow.rendersWindowed = false;
    ScriptedAdapter noDepth;
    noDepth.monitor = {2560, 0, 3840, 1024};
    noDepth.depthFormats = {};
    ScriptedAdapter third;
    third.monitor = {0, 1024, 800, 1624};
    // The 16-bit format of the display mode must come back as the back buffer's format.
    third.mode = {800, 600, 60, D3DFMT_R5G6B5};
    third.types = {D3DDEVTYPE_REF};
    third.depthFormats = {D3DFMT_D16, D3DFMT_D32};
    d3d.adapters = {ScriptedAdapter{}, noWindow, noDepth, third};

    ASSERT_EQ(S_OK, Start());
    ASSERT_EQ(2u, List().size());
    EXPECT_EQ(1280, List()[0]->m_backBufferRect.right);
    EXPECT_EQ(D3DDEVTYPE_HAL, List()[0]->m_type);
    // The bottom edge 1624 identifies the fourth adapter, which moves up to index 1 because the
    // two before it have no device.
    EXPECT_EQ(1624, List()[1]->m_backBufferRect.bottom);
    EXPECT_EQ(D3DDEVTYPE_REF, List()[1]->m_type);
    EXPECT_EQ(D3DFMT_R5G6B5, List()[1]->m_present.BackBufferFormat);
    // D32 comes before D16 in the order of preference.
    EXPECT_EQ(D3DFMT_D32, List()[1]->m_present.AutoDepthStencilFormat);
    EXPECT_EQ(D3DFMT_D24S8, List()[0]->m_present.AutoDepthStencilFormat);
    // Every creation ran on the device thread.
    ASSERT_EQ(1u, d3d.deviceThreads.size());
    // One thread made all the devices, and it is not the one that called Start().
    EXPECT_NE(std::this_thread::get_id(), *d3d.deviceThreads.begin());
}

TEST_F(Devices, DisplayModeSizeFailsThen1280x1024Succeeds)
{
    d3d.adapters[0].mode = {1920, 1200, 60, D3DFMT_X8R8G8B8};
    d3d.adapters[0].monitor = {100, 50, 2020, 1250};
    // Only the width decides: 1920 is refused, and 1280 is the first width offered that passes.
    d3d.adapters[0].accepts = [](const D3DPRESENT_PARAMETERS& p) { return p.BackBufferWidth <= 1280; };
    ASSERT_EQ(S_OK, Start());

    UINT width = 0, height = 0;
    ASSERT_EQ(S_OK, GetPrimaryBackBufferSize(&width, &height));
    EXPECT_EQ(1280u, width);
    EXPECT_EQ(1024u, height);
    Device_* device = List().at(0);
    EXPECT_EQ(100, device->m_backBufferRect.left);
    EXPECT_EQ(50, device->m_backBufferRect.top);
    // The rectangle keeps the monitor's origin and takes the size of the back buffer: 100 + 1280 =
    // 1380 and 50 + 1024 = 1074.
    EXPECT_EQ(1380, device->m_backBufferRect.right);
    EXPECT_EQ(1074, device->m_backBufferRect.bottom);
    EXPECT_EQ(1920u, device->m_modeWidth);  // the adapter's own mode stays recorded
    // Mode size, again after the suspend broadcast, then the first fallback.
    ASSERT_EQ(3u, d3d.creates.size());
    EXPECT_EQ(1920u, d3d.creates[1].present.BackBufferWidth);
    EXPECT_EQ(1280u, d3d.creates[2].present.BackBufferWidth);
    // A fixed fallback size is final; only the one-by-one back buffer leaves a window reset
    // pending.
    EXPECT_EQ(0, device->m_needsWindowReset);
}

TEST_F(Devices, FailedCreationAsksOtherProgramsToReleaseTheirDevices)
{
    auto hwnd = [](uintptr_t n) { return reinterpret_cast<HWND>(n); };
    windows.foreign = {hwnd(1), hwnd(2), hwnd(3)};
    // An answer of 42 means that the window has released its device.
    windows.answers = {{hwnd(1), 42}, {hwnd(21), 42}};
    windows.children = {{hwnd(1), {hwnd(11)}}, {hwnd(2), {hwnd(20), hwnd(21), hwnd(22)}}};
    int attempts = 0;
    // Refuses the first attempt only, so the windows are asked once and the second attempt
    // succeeds.
    d3d.adapters[0].accepts = [&attempts](const D3DPRESENT_PARAMETERS&) { return ++attempts > 1; };
    ASSERT_EQ(S_OK, Start());
    // Window 1 gave its device up itself; window 2's children are asked until one answers 42.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {hwnd(1), 0xC123}, {hwnd(2), 0xC123}, {hwnd(20), 0xC123}, {hwnd(21), 0xC123}, {hwnd(3), 0xC123}};
    // Window 11 is missing because its parent answered, and 22 because 21 answered before it.
    // Window 3 is still asked: an answer ends the search below one top-level window, not the whole
    // round.
    EXPECT_EQ(expected, windows.sent);
}

TEST_F(Devices, CreationRetriesWithoutMultisamplingBeforeSmallerSizes)
{
    d3d.adapters[0].accepts = [](const D3DPRESENT_PARAMETERS& p) { return p.MultiSampleType == D3DMULTISAMPLE_NONE; };
    EngineStartStruct_TYP descriptor = {};
    descriptor.multisampleType = 4;
    ASSERT_EQ(S_OK, Start(&descriptor));
    // Two attempts with type 4, before and after the other programs are asked, then one without
    // multisampling at the full 1280 width.
    ASSERT_EQ(3u, d3d.creates.size());
    EXPECT_EQ(D3DMULTISAMPLE_NONE, d3d.creates[2].present.MultiSampleType);
    EXPECT_EQ(1280u, d3d.creates[2].present.BackBufferWidth);
}

TEST_F(Devices, LastResortIsAOneByOneBackBufferThatFollowsTheWindow)
{
    // Refuses every real size, with or without multisampling, so that only the last resort is
    // left.
    d3d.adapters[0].accepts = [](const D3DPRESENT_PARAMETERS& p) { return p.BackBufferWidth == 1; };
    ASSERT_EQ(S_OK, Start());
    Device_* device = List().at(0);
    EXPECT_EQ(1, device->m_needsWindowReset);
    // The device was created with width 1, but the stored parameters hold 0, which in Direct3D 8
    // windowed mode means the size of the window.
    EXPECT_EQ(0u, device->m_present.BackBufferWidth);
    UINT width = 0, height = 0;
    GetPrimaryBackBufferSize(&width, &height);
    // Until a window reset the reported size is 640 x 480, not the 1 x 1 that was created.
    EXPECT_EQ(640u, width);
    EXPECT_EQ(480u, height);
    EXPECT_EQ(640, device->m_backBufferRect.right);
}

TEST_F(Devices, AdapterThatCannotCreateAnyDeviceStopsStartUp)
{
    d3d.adapters = {ScriptedAdapter{}, SecondMonitor()};
    d3d.adapters[1].accepts = [](const D3DPRESENT_PARAMETERS&) { return false; };
    // One adapter without a device fails the whole start, although the first adapter works.
    EXPECT_EQ(-2, Start());
    // The first device was made and stays until the stop.
    EXPECT_EQ(1u, List().size());
    EXPECT_EQ(1, d3d.liveDevices.load());
    // A failed start still needs the stop: this is what releases the first adapter's device.
    TVStop();
    EXPECT_EQ(0, d3d.liveDevices.load());
}

TEST_F(Devices, SmallBackBuffersStartAtZeroSizeAndFollowTheirWindows)
{
    d3d.adapters = {ScriptedAdapter{}, SecondMonitor()};
    EngineStartStruct_TYP descriptor = {};
    descriptor.smallBackBuffers = 1;
    ASSERT_EQ(S_OK, Start(&descriptor));
    // Creation asks for one pixel; the zero size checked below is stored afterwards.
    for (const CreateCall& c : d3d.creates)
        EXPECT_EQ(1u, c.present.BackBufferWidth);
    for (Device_* device : List()) {
        EXPECT_EQ(1, device->m_needsWindowReset);
        EXPECT_EQ(0u, device->m_present.BackBufferWidth);
        EXPECT_EQ(0u, device->m_present.BackBufferHeight);
    }
}

TEST_F(Devices, BehaviourFlagsAndLightLimit)
{
    // Mixed vertex processing needs both hardware transform and at least 8 lights. With 7 lights
    // the device falls back to software processing, and the light limit is then -1.
    struct Case {
        bool hardwareTransform;
        DWORD lights;
        BYTE preserveFPU;
        DWORD flags;
        int32_t lightLimit;
    } cases[] = {
        {true, 8, 0, D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, 8},
        {true, 7, 0, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, -1},
        {false, 8, 1, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE, -1},
    };
    for (const Case& c : cases) {
        d3d.adapters[0].hardwareTransform = c.hardwareTransform;
        d3d.adapters[0].maxActiveLights = c.lights;
        // The record would otherwise still hold the previous row's creation, and both the count
        // and index 0 below would be wrong.
        d3d.creates.clear();
        EngineStartStruct_TYP descriptor = {};
        descriptor.preserveFPU = c.preserveFPU;
        ASSERT_EQ(S_OK, Start(&descriptor));
        ASSERT_EQ(1u, d3d.creates.size());
        EXPECT_EQ(c.flags, d3d.creates[0].behavior);
        EXPECT_EQ(c.lightLimit, Manager().m_primaryLightLimit);
        TVStop();
    }
}

// A depth surface that counts its releases.
struct CountedSurface : IDirect3DSurface8 {
    // Starts with the one reference that the global pointer stands for. Release only counts down
    // and deletes nothing, because the surface lives on the test's stack.
    int refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT GetDevice(IDirect3DDevice8**) override { return D3DERR_INVALIDCALL; }
    HRESULT GetContainer(REFIID, void**) override { return D3DERR_INVALIDCALL; }
    HRESULT GetDesc(D3DSURFACE_DESC*) override { return D3DERR_INVALIDCALL; }
    HRESULT LockRect(D3DLOCKED_RECT*, const RECT*, DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT UnlockRect() override { return D3DERR_INVALIDCALL; }
};

TEST_F(Devices, SharedDepthSurfaceStaysWithVendor10DEUnlessForced)
{
    d3d.adapters = {ScriptedAdapter{}, SecondMonitor()};
    // A single adapter with this vendor id sets the flag, even when it is not the first.
    d3d.adapters[1].vendorId = 0x10DE;
    ASSERT_EQ(S_OK, Start());
    EXPECT_EQ(1, Manager().m_vendorFlag);
    CountedSurface surface;
    g_pSharedDepthSurface = &surface;
    // The call also succeeds when it keeps the surface, so only the global pointer tells whether
    // it was released.
    EXPECT_EQ(S_OK, ReleaseSharedDepthSurface(0));
    EXPECT_EQ(&surface, g_pSharedDepthSurface);
    EXPECT_EQ(S_OK, ReleaseSharedDepthSurface(1));
    EXPECT_EQ(nullptr, g_pSharedDepthSurface);
    EXPECT_EQ(0, surface.refs);
    TVStop();

    d3d.adapters[1].vendorId = 0x1002;
    ASSERT_EQ(S_OK, Start());
    // The forced release above left the count at 0.
    surface.refs = 1;
    g_pSharedDepthSurface = &surface;
    EXPECT_EQ(S_OK, ReleaseSharedDepthSurface(0));
    EXPECT_EQ(nullptr, g_pSharedDepthSurface);
}

TEST_F(Devices, ResetToWindowFallsBackToFixedSizes)
{
    ASSERT_EQ(S_OK, Start());
    Device_* device = List().at(0);
    HWND window = windows.AddWindow({10, 40, 1910, 1140}, 0);  // outer 1900 x 1120
    D3DDeviceList& list = Manager().m_list;

    EXPECT_EQ(S_OK, list.ResetDeviceToWindow(device, window));
    EXPECT_EQ(1900u, device->m_present.BackBufferWidth);
    EXPECT_EQ(1120u, device->m_present.BackBufferHeight);
    EXPECT_EQ(1900, device->m_backBufferRect.right);

    d3d.adapters[0].accepts = [](const D3DPRESENT_PARAMETERS& p) { return p.BackBufferWidth <= 800; };
    // A reset asks the device's own m_adapter, so the new rule has to be assigned to it as well as
    // to the adapter list.
    Scripted(device)->m_adapter = d3d.adapters[0];
    EXPECT_EQ(S_OK, list.ResetDeviceToWindow(device, window));
    // The window's width of 1900 is now refused, and the reset settles on 800 x 600.
    EXPECT_EQ(800u, device->m_present.BackBufferWidth);
    EXPECT_EQ(600, device->m_backBufferRect.bottom);

    Scripted(device)->m_adapter.accepts = [](const D3DPRESENT_PARAMETERS&) { return false; };
    EXPECT_EQ(E_FAIL, list.ResetDeviceToWindow(device, window));
    // After a failed reset the stored size describes no working back buffer, so callers must go by
    // the result.
    EXPECT_EQ(640u, device->m_present.BackBufferWidth);  // the last size tried stays
}

}  // namespace
}  // namespace enginetest
