// Loading the layer, adapters, capabilities and format checks.
#include "D3D8TestSupport.h"

#include "d3d8/Direct3D8.h"
#include "d3d8/EglContext.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Modules.h"
#include "support/FailingNew.h"

#include <EGL/eglext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

using namespace d3dtest;

TEST(Direct3DModule, LoadsThroughLoadLibraryAndChecksTheVersion)
{
    HMODULE module = LoadLibraryA("D3D8.DLL");
    ASSERT_NE(nullptr, module);
    auto create = reinterpret_cast<PFN_Direct3DCreate8>(reinterpret_cast<void (*)()>(GetProcAddress(module, "Direct3DCreate8")));
    ASSERT_NE(nullptr, create);
    EXPECT_EQ(nullptr, create(D3D_SDK_VERSION - 1));
    IDirect3D8* d3d = create(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, d3d);
    IDirect3D8* same = nullptr;
    EXPECT_EQ(S_OK, d3d->QueryInterface(IID_IDirect3D8, reinterpret_cast<void**>(&same)));
    EXPECT_EQ(d3d, same);
    same->Release();
    EXPECT_EQ(0u, d3d->Release());
    FreeLibrary(module);

    // A module that cannot be had (as without OpenGL) makes LoadLibraryA fail.
    korvelin::SetBuiltinModuleDisabled("d3d8.dll", true);
    EXPECT_EQ(nullptr, LoadLibraryA("d3d8.dll"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
    korvelin::SetBuiltinModuleDisabled("d3d8.dll", false);
}

class AdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        d3d_ = CreateDirect3D();
        ASSERT_NE(nullptr, d3d_);
    }
    void TearDown() override
    {
        if (d3d_)
            d3d_->Release();
    }
    IDirect3D8* d3d_ = nullptr;
};

TEST_F(AdapterTest, OneHeadlessAdapterWithHonestCaps)
{
    ASSERT_EQ(1u, d3d_->GetAdapterCount());
    EXPECT_EQ(nullptr, d3d_->GetAdapterMonitor(0));
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(D3D_OK, d3d_->GetAdapterDisplayMode(0, &mode));
    EXPECT_EQ(D3DFMT_X8R8G8B8, mode.Format);
    EXPECT_GT(mode.Width, 0u);
    EXPECT_EQ(1u, d3d_->GetAdapterModeCount(0));
    EXPECT_EQ(D3DERR_INVALIDCALL, d3d_->GetAdapterDisplayMode(1, &mode));

    D3DADAPTER_IDENTIFIER8 id{};
    ASSERT_EQ(D3D_OK, d3d_->GetAdapterIdentifier(0, D3DENUM_NO_WHQL_LEVEL, &id));
    const korvelin::d3d::GlImplementationInfo& gl = korvelin::d3d::EglDisplay::Get(nullptr)->Info();
    EXPECT_EQ(gl.renderer, id.Description);

    D3DCAPS8 caps{};
    ASSERT_EQ(D3D_OK, d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps));
    EXPECT_EQ(8u, caps.MaxActiveLights);
    EXPECT_EQ(8u, caps.MaxTextureBlendStages);
    EXPECT_EQ(8u, caps.MaxSimultaneousTextures);
    EXPECT_GE(caps.MaxUserClipPlanes, 5u);
    EXPECT_EQ(static_cast<DWORD>(gl.maxTextureSize), caps.MaxTextureWidth);
    EXPECT_TRUE(caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    for (DWORD op : {D3DTOP_DISABLE, D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_ADD, D3DTOP_BLENDFACTORALPHA,
                     D3DTOP_MULTIPLYADD, D3DTOP_BUMPENVMAP})
        EXPECT_TRUE(caps.TextureOpCaps & (1u << (op - 1))) << op;
    EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d_->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps));
}

TEST_F(AdapterTest, TheLargestTextureIsTheReportedOne)
{
    D3DCAPS8 caps{};
    d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = p.BackBufferHeight = 4;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(D3D_OK, d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device));
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(D3D_OK, device->CreateTexture(caps.MaxTextureWidth, 1, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &texture));
    if (texture)
        texture->Release();
    EXPECT_EQ(D3DERR_INVALIDCALL, device->CreateTexture(caps.MaxTextureWidth + 1, 1, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &texture));
    device->Release();
}

TEST_F(AdapterTest, FormatChecksFollowWhatDevicesCanMake)
{
    const D3DFORMAT display = D3DFMT_X8R8G8B8;
    EXPECT_EQ(D3D_OK, d3d_->CheckDeviceType(0, D3DDEVTYPE_HAL, display, display, TRUE));
    EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d_->CheckDeviceType(0, D3DDEVTYPE_SW, display, display, TRUE));
    EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d_->CheckDeviceType(0, D3DDEVTYPE_HAL, display, display, FALSE));

    for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                        D3DFMT_P8, D3DFMT_V8U8, D3DFMT_L6V5U5, D3DFMT_X8L8V8U8})
        EXPECT_EQ(D3D_OK, d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, 0, D3DRTYPE_TEXTURE, f)) << f;
    EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1));
    EXPECT_EQ(D3D_OK, d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                              D3DFMT_A8R8G8B8));
    EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, D3DUSAGE_RENDERTARGET,
                                                           D3DRTYPE_TEXTURE, D3DFMT_P8));

    // A depth search in the usual order (D24S8, D24X4S4, D15S1, D32, D16) settles on D24S8.
    D3DFORMAT chosen = D3DFMT_UNKNOWN;
    for (D3DFORMAT f : {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1, D3DFMT_D32, D3DFMT_D16}) {
        if (SUCCEEDED(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, f)) &&
            SUCCEEDED(d3d_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, display, display, f))) {
            chosen = f;
            break;
        }
    }
    EXPECT_EQ(D3DFMT_D24S8, chosen);
    EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, display, D3DFMT_P8, D3DFMT_D16));

    EXPECT_EQ(D3D_OK, d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, display, TRUE, D3DMULTISAMPLE_NONE));
    // Which sample counts exist is the OpenGL implementation's answer (see the multisampling
    // tests); these never do.
    for (UINT type : {1u, 17u})
        EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, display, TRUE,
                                                                         static_cast<D3DMULTISAMPLE_TYPE>(type)))
            << type;
}

// In a process of its own: the OpenGL implementation loads on a thread while the program goes on,
// a fork meanwhile hands the child a finished display, and the program's exit waits for the thread.
TEST(EglDisplayPreparation, ForksAndExitsWhileTheImplementationLoads)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            korvelin::d3d::EglDisplay::Prepare(nullptr);
            const pid_t child = fork();
            if (child == 0)
                _exit(korvelin::d3d::EglDisplay::Get(nullptr) ? 0 : 3);
            alarm(120);  // a child waiting for a thread it does not have would hang
            int status = 0;
            const bool childMadeIt = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            korvelin::d3d::EglDisplay* display = korvelin::d3d::EglDisplay::Get(nullptr);
            korvelin::d3d::EglDisplay::Prepare(nullptr);  // made already: nothing more happens
            std::exit(childMadeIt && display && display == korvelin::d3d::EglDisplay::Get(nullptr) ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    // A program that ends before it asks still ends cleanly.
    EXPECT_EXIT(
        {
            korvelin::d3d::EglDisplay::Prepare(nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Loads the OpenGL implementation and initialises its display without the layer: a refusal in its
// loading (libraries' static initialisers that allocate through the program's `new`) leaves the
// implementation half loaded, which is not the layer's to mend.
void LoadTheImplementation()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        _exit(0);  // nothing to load: the layer makes no display either
    EGLint major = 0, minor = 0;
    eglInitialize(getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr), &major, &minor);
}

// In a process of its own, each of the first allocations refused in turn: of the preparation
// (its thread's start, or the display's making on that thread), or of the display's making on
// the calling thread (five: the display, its table entry and what the implementation tells). A
// fork waits for no thread that never started, and the display is made by the next use.
TEST(EglDisplayPreparation, ADisplayThatMemoryRanShortForIsMadeByTheNextUse)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool prepared : {true, false}) {
        for (uint64_t n = 1; n <= 5; ++n) {
            SCOPED_TRACE(testing::Message() << (prepared ? "prepared, " : "made here, ") << n);
            EXPECT_EXIT(
                {
                    alarm(60);  // a wait for a display nobody makes would hang
                    LoadTheImplementation();
                    {
                        const testsupport::FailNthAllocation fail(n);
                        try {
                            if (prepared)
                                korvelin::d3d::EglDisplay::Prepare(nullptr);
                            else
                                korvelin::d3d::EglDisplay::Get(nullptr);
                        } catch (const std::bad_alloc&) {
                            if (prepared)
                                _exit(5);  // a head start that failed fails nothing else
                        }
                        // The fork waits for the preparation, still refused its memory.
                        const pid_t child = fork();
                        if (child == 0)
                            _exit(0);
                        int status = 0;
                        waitpid(child, &status, 0);
                        if (fail.Refused() == 0)
                            _exit(6);  // the sweep reaches past the display's making
                    }
                    std::exit(korvelin::d3d::EglDisplay::Get(nullptr) ? 0 : 4);
                },
                ::testing::ExitedWithCode(0), "");
        }
    }
}

// Memory that runs short while the Direct3D object is made: the availability check answers false
// and Direct3DCreate8 null instead of throwing, and the next call with memory succeeds. Each
// allocation of the display's making is refused in a process of its own (the display, once made,
// stays); those after it (the adapters, the object) in a sweep here.
TEST(Direct3DModule, MemoryThatRunsShortAnswersNullAndTheNextCallSucceeds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kRecovered = 0;
    constexpr int kNothingRefused = 3;  // the display's making is swept
    int exitCode = -1;
    const auto recovered = [&exitCode](int status) {
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitCode == kRecovered || exitCode == kNothingRefused;
    };
    for (uint64_t n = 1; n <= 100 && exitCode != kNothingRefused; ++n) {
        SCOPED_TRACE(testing::Message() << "display's allocation " << n);
        EXPECT_EXIT(
            {
                alarm(60);
                LoadTheImplementation();
                bool available = false;
                IDirect3D8* d3d = nullptr;
                uint64_t refused = 0;
                {
                    const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling);
                    available = korvelin::d3d::OpenGlAvailable();
                    d3d = Direct3DCreate8(D3D_SDK_VERSION);
                    refused = fail.Refused();
                }
                if (refused == 0)
                    _exit(available && d3d ? kNothingRefused : 4);
                if (d3d)
                    d3d->Release();
                if (!korvelin::d3d::OpenGlAvailable())
                    _exit(5);
                IDirect3D8* again = Direct3DCreate8(D3D_SDK_VERSION);
                if (!again || again->GetAdapterCount() != 1)
                    _exit(6);
                again->Release();
                std::exit(kRecovered);
            },
            recovered, "");
    }
    EXPECT_EQ(kNothingRefused, exitCode);

    ASSERT_TRUE(korvelin::d3d::OpenGlAvailable());
    const testsupport::AllocationSweep sweep = testsupport::SweepAllocationFailures(
        [](uint64_t n) {
            IDirect3D8* d3d = nullptr;
            bool refused = false;
            {
                const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling);
                d3d = Direct3DCreate8(D3D_SDK_VERSION);
                refused = fail.Refused() > 0;
            }
            EXPECT_EQ(refused, d3d == nullptr) << "allocation " << n;
            if (d3d)
                d3d->Release();
            IDirect3D8* again = Direct3DCreate8(D3D_SDK_VERSION);
            EXPECT_NE(nullptr, again) << "allocation " << n;
            if (again) {
                EXPECT_EQ(1u, again->GetAdapterCount());
                again->Release();
            }
            return refused;
        },
        1000, 1, 3);
    EXPECT_GT(sweep.failedRuns, 0u);
}
