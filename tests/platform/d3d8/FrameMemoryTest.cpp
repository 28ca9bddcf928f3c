// Frames that memory runs short for: a call that answers E_OUTOFMEMORY, or OpenGL's own
// GL_OUT_OF_MEMORY, marks the frame, EndScene answers it, and the next frame is whole; programs that
// the compiler ran short for are built again; the layer's own allocations are answered, and what
// the driver throws ends the process. Frames whose target OpenGL left incomplete fail alike.
#include "D3D8TestSupport.h"
#include "support/DriverDoubles.h"
#include "d3d8/EglContext.h"
#include "d3d8/Texture.h"
#include "support/FailingNew.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

using namespace d3dtest;

namespace {

constexpr UINT kCentre = 32;  // of the 64-pixel target

// Index 1 of the palette is the quad's colour; the rest is black.
constexpr PALETTEENTRY kRed = {255, 0, 0, 255};

constexpr uint32_t kTextureColour = 0xff2080c0;

// A storage call of the driver that the next call refuses (GL_OUT_OF_MEMORY told at the next
// question, as the driver does where its memory runs out); none for a case with memory.
struct StorageFailure {
    const char* what;
    void (*failNext)();
};

// A quad facing the light, filling the target, lit and textured with a paletted texture: its
// draw makes the program and converts the texture's level.
class FrameMemoryTest : public DeviceTest {
protected:
    // A device in that state, with its texture; the fixture's device for the first call.
    IDirect3DDevice8* LitTexturedDevice(IDirect3DDevice8* device)
    {
        const D3DMATRIX identity = Identity();
        device->SetTransform(D3DTS_PROJECTION, &identity);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0);
        D3DMATERIAL8 material{};
        material.Diffuse = {1, 1, 1, 1};
        device->SetMaterial(&material);
        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {0.5f, 0.5f, 0.5f, 1};
        light.Direction = {0, 0, 1};
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        PALETTEENTRY palette[256] = {};
        palette[1] = kRed;
        device->SetPaletteEntries(0, palette);
        device->SetCurrentTexturePalette(0);
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &texture));
        if (texture) {
            D3DLOCKED_RECT locked{};
            EXPECT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
            for (UINT y = 0; y < 4; ++y)
                std::memset(static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch, 1, 4);
            texture->UnlockRect(0);
            device->SetTexture(0, texture);
            texture->Release();
        }
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetVertexShader(kModelFvf);
        return device;
    }

    static HRESULT DrawQuad(IDirect3DDevice8* device)
    {
        static const ModelVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xffffffff, 0, 0},
                                            {1, 1, 0.5f, 0, 0, -1, 0xffffffff, 1, 0},
                                            {1, -1, 0.5f, 0, 0, -1, 0xffffffff, 1, 1},
                                            {-1, -1, 0.5f, 0, 0, -1, 0xffffffff, 0, 1}};
        return device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ModelVertex));
    }

    // One frame of the quad on black: EndScene's answer.
    static HRESULT Frame(IDirect3DDevice8* device)
    {
        EXPECT_EQ(D3D_OK, device->BeginScene());
        EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0));
        EXPECT_EQ(D3D_OK, DrawQuad(device));
        return device->EndScene();
    }

    static uint32_t CentreOf(IDirect3DDevice8* device)
    {
        IDirect3DSurface8* surface = nullptr;
        device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface);
        const Picture picture = ReadSurface(surface);
        surface->Release();
        return picture.pixels.empty() ? 0 : picture.At(kCentre, kCentre);
    }

    // The untextured program and the target's storage made, the device draws a quad that fills the
    // target with the texture of stage 0, unlit; the quad's vertex buffer is set (the caller's).
    static IDirect3DVertexBuffer8* TexturedQuadState(IDirect3DDevice8* device)
    {
        const D3DMATRIX identity = Identity();
        device->SetTransform(D3DTS_PROJECTION, &identity);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetVertexShader(kModelFvf);
        EXPECT_EQ(D3D_OK, Frame(device));
        static const ModelVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xffffffff, 0, 0},
                                            {1, 1, 0.5f, 0, 0, -1, 0xffffffff, 1, 0},
                                            {1, -1, 0.5f, 0, 0, -1, 0xffffffff, 1, 1},
                                            {-1, -1, 0.5f, 0, 0, -1, 0xffffffff, 0, 1}};
        IDirect3DVertexBuffer8* vertices = nullptr;
        EXPECT_EQ(D3D_OK,
                  device->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, kModelFvf, D3DPOOL_MANAGED, &vertices));
        if (!vertices)
            return nullptr;
        BYTE* bytes = nullptr;
        EXPECT_EQ(D3D_OK, vertices->Lock(0, 0, &bytes, 0));
        std::memcpy(bytes, quad, sizeof quad);
        vertices->Unlock();
        device->SetStreamSource(0, vertices, sizeof(ModelVertex));
        return vertices;
    }

    // A managed texture of one level, every pixel the colour.
    static IDirect3DTexture8* SolidTexture(IDirect3DDevice8* device, UINT side, uint32_t colour)
    {
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(D3D_OK, device->CreateTexture(side, side, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture));
        if (!texture)
            return nullptr;
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD));
        for (UINT y = 0; y < side; ++y)
            std::fill_n(static_cast<uint32_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch / 4, side, colour);
        texture->UnlockRect(0);
        return texture;
    }

    // TexturedQuadState with a 4 x 4 texture of kTextureColour set, while it lives.
    struct TexturedQuad {
        explicit TexturedQuad(IDirect3DDevice8* device)
            : device(device), vertices(TexturedQuadState(device)), texture(SolidTexture(device, 4, kTextureColour))
        {
            device->SetTexture(0, texture);
        }
        ~TexturedQuad()
        {
            device->SetStreamSource(0, nullptr, 0);
            device->SetTexture(0, nullptr);
            if (vertices)
                vertices->Release();
            if (texture)
                texture->Release();
        }
        TexturedQuad(const TexturedQuad&) = delete;
        TexturedQuad& operator=(const TexturedQuad&) = delete;

        IDirect3DDevice8* device;
        IDirect3DVertexBuffer8* vertices;
        IDirect3DTexture8* texture;
    };

    static bool HoldsCopy(IDirect3DTexture8* texture)
    {
        return dynamic_cast<korvelin::d3d::Texture*>(texture)->HoldsMemoryCopy(0);
    }

    static HRESULT TexturedFrame(IDirect3DDevice8* device)
    {
        EXPECT_EQ(D3D_OK, device->BeginScene());
        EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0));
        EXPECT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2));
        return device->EndScene();
    }

    IDirect3DDevice8* NewDevice()
    {
        IDirect3DDevice8* device = nullptr;
        EXPECT_EQ(D3D_OK, d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                             &parameters_, &device));
        return device;
    }
};

// The lit red quad: half of the red.
constexpr uint32_t kLitRed = 0xff800000;

// Each allocation of a first draw on a fresh device refused in turn (the program's entry, record and
// sources, the texture's conversion): the draw answers E_OUTOFMEMORY, so does EndScene, and the
// next frame draws the whole quad. A frame whose draw got its memory ends right.
TEST_F(FrameMemoryTest, AFrameWhoseDrawMemoryRanShortForIsMarkedAndTheNextIsWhole)
{
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "without the symbolizer the driver's allocations would be refused as the program's";
    uint64_t marked = 0;
    const testsupport::AllocationSweep sweep = testsupport::SweepAllocationFailures(
        [&](uint64_t n) {
            IDirect3DDevice8* device = LitTexturedDevice(NewDevice());
            EXPECT_EQ(D3D_OK, device->BeginScene());
            EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0));
            HRESULT drawn = E_FAIL;
            uint64_t refused = 0;
            {
                const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling);
                drawn = DrawQuad(device);
                refused = fail.Refused();
            }
            const HRESULT ended = device->EndScene();
            EXPECT_EQ(refused ? E_OUTOFMEMORY : D3D_OK, drawn) << "allocation " << n;
            EXPECT_EQ(drawn, ended) << "allocation " << n;
            marked += ended == E_OUTOFMEMORY;
            EXPECT_EQ(D3D_OK, Frame(device)) << "allocation " << n;
            EXPECT_TRUE(Near(kLitRed, CentreOf(device), 2)) << "allocation " << n << ": " << std::hex << CentreOf(device);
            EXPECT_EQ(0u, device->Release());
            return refused > 0;
        },
        10000, 1, 5);
    EXPECT_GT(sweep.failedRuns, 2u);
    EXPECT_EQ(sweep.failedRuns, marked);
}

// A draw whose program and texture are made allocates nothing of the layer's: the state's lights,
// key and uniforms need no memory.
TEST_F(FrameMemoryTest, ADrawOfAMadeStateAllocatesNothing)
{
    LitTexturedDevice(device_);
    ASSERT_EQ(D3D_OK, Frame(device_));
    D3DLIGHT8 brighter{};
    brighter.Type = D3DLIGHT_DIRECTIONAL;
    brighter.Diffuse = {1, 1, 1, 1};
    brighter.Direction = {0, 0, 1};
    device_->SetLight(0, &brighter);
    ASSERT_EQ(D3D_OK, device_->BeginScene());
    {
        const testsupport::FailNthAllocation fail(1, true, testsupport::CountedThreads::Calling);
        EXPECT_EQ(D3D_OK, device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0));
        EXPECT_EQ(D3D_OK, DrawQuad(device_));
        EXPECT_EQ(0u, fail.Refused());
    }
    EXPECT_EQ(D3D_OK, device_->EndScene());
    EXPECT_TRUE(Near(0xffff0000, CentreOf(device_), 2)) << std::hex << CentreOf(device_);
}

// A device's first clear makes its OpenGL objects without memory of the layer's; validating a state
// whose program memory runs short for answers E_OUTOFMEMORY and marks the frame, and the next
// validation builds it.
TEST_F(FrameMemoryTest, ClearAndValidationAnswerInsteadOfThrowing)
{
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "without the symbolizer the driver's allocations would be refused as the program's";
    {
        const testsupport::FailNthAllocation fail(1, true, testsupport::CountedThreads::Calling);
        EXPECT_EQ(D3D_OK, device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0));
        EXPECT_EQ(0u, fail.Refused());
    }
    uint64_t outOfMemory = 0;
    const testsupport::AllocationSweep sweep = testsupport::SweepAllocationFailures(
        [&](uint64_t n) {
            IDirect3DDevice8* device = LitTexturedDevice(NewDevice());
            DWORD passes = 7;
            HRESULT validated = E_FAIL;
            uint64_t refused = 0;
            {
                const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling);
                validated = device->ValidateDevice(&passes);
                refused = fail.Refused();
            }
            EXPECT_EQ(refused ? E_OUTOFMEMORY : D3D_OK, validated) << "allocation " << n;
            outOfMemory += validated == E_OUTOFMEMORY;
            EXPECT_EQ(D3D_OK, device->ValidateDevice(&passes)) << "allocation " << n;
            EXPECT_EQ(1u, passes);
            // A state validated without its program is no sure picture: the frame is marked.
            EXPECT_EQ(validated, Frame(device)) << "allocation " << n;
            EXPECT_EQ(D3D_OK, Frame(device));
            EXPECT_TRUE(Near(kLitRed, CentreOf(device), 2)) << "allocation " << n;
            EXPECT_EQ(0u, device->Release());
            return refused > 0;
        },
        10000, 1, 5);
    EXPECT_GT(outOfMemory, 0u);
    EXPECT_EQ(sweep.failedRuns, outOfMemory);
}

// State changes whose slots memory runs short for answer E_OUTOFMEMORY and change nothing; their
// frame is marked.
TEST_F(FrameMemoryTest, AStateChangeMemoryRanShortForAnswersAndMarksTheFrame)
{
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "without the symbolizer the driver's allocations would be refused as the program's";
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_POINT;
    light.Range = 10;
    light.Attenuation0 = 1;
    PALETTEENTRY palette[256] = {};
    struct Change {
        const char* name;
        HRESULT (*call)(IDirect3DDevice8*, const D3DLIGHT8&, const PALETTEENTRY*);
        DWORD index;
    };
    const Change changes[] = {
        {"SetLight", [](IDirect3DDevice8* d, const D3DLIGHT8& l, const PALETTEENTRY*) { return d->SetLight(5000, &l); }, 5000},
        {"LightEnable", [](IDirect3DDevice8* d, const D3DLIGHT8&, const PALETTEENTRY*) { return d->LightEnable(6000, TRUE); }, 6000},
        {"SetPaletteEntries", [](IDirect3DDevice8* d, const D3DLIGHT8&, const PALETTEENTRY* p) { return d->SetPaletteEntries(9000, p); }, 9000},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        ASSERT_EQ(D3D_OK, device_->BeginScene());
        HRESULT answered = E_FAIL;
        {
            const testsupport::FailNthAllocation fail(1, true, testsupport::CountedThreads::Calling);
            answered = change.call(device_, light, palette);
        }
        EXPECT_EQ(E_OUTOFMEMORY, answered);
        D3DLIGHT8 read{};
        BOOL enabled = FALSE;
        PALETTEENTRY entries[256];
        EXPECT_EQ(D3DERR_INVALIDCALL, device_->GetLight(change.index, &read));
        EXPECT_EQ(D3DERR_INVALIDCALL, device_->GetLightEnable(change.index, &enabled));
        EXPECT_EQ(D3DERR_INVALIDCALL, device_->GetPaletteEntries(change.index, entries));
        EXPECT_EQ(E_OUTOFMEMORY, device_->EndScene());
        EXPECT_EQ(D3D_OK, change.call(device_, light, palette));
        ASSERT_EQ(D3D_OK, device_->BeginScene());
        EXPECT_EQ(D3D_OK, device_->EndScene());
    }
}

// A read-back of the back buffer whose rows memory runs short for answers E_OUTOFMEMORY; the next
// one reads the picture.
TEST_F(FrameMemoryTest, AReadBackMemoryRanShortForAnswersOutOfMemory)
{
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "without the symbolizer the driver's allocations would be refused as the program's";
    LitTexturedDevice(device_);
    ASSERT_EQ(D3D_OK, Frame(device_));
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(D3D_OK, device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back));
    D3DLOCKED_RECT locked{};
    {
        const testsupport::FailNthAllocation fail(1, true, testsupport::CountedThreads::Calling);
        EXPECT_EQ(E_OUTOFMEMORY, back->LockRect(&locked, nullptr, D3DLOCK_READONLY));
        EXPECT_GT(fail.Refused(), 0u);
    }
    EXPECT_EQ(D3DERR_INVALIDCALL, back->UnlockRect());  // nothing was locked
    const Picture picture = ReadSurface(back);
    back->Release();
    EXPECT_TRUE(Near(kLitRed, picture.At(kCentre, kCentre), 2));
}

// A compile the compiler ran short of memory for (no log) is tried again by the next draw, which
// draws the quad; a source the compiler names an error in is kept as unbuildable and not compiled
// again.
TEST_F(FrameMemoryTest, AProgramTheCompilerRanShortForIsBuiltByTheNextDraw)
{
    LitTexturedDevice(device_);
    const uint64_t compiles = ShaderCompiles();
    SkipShaderCompiles(1);
    ASSERT_EQ(D3D_OK, device_->BeginScene());
    EXPECT_EQ(E_OUTOFMEMORY, DrawQuad(device_));
    EXPECT_EQ(E_OUTOFMEMORY, device_->EndScene());
    EXPECT_EQ(compiles + 1, ShaderCompiles());
    EXPECT_EQ(D3D_OK, Frame(device_));
    EXPECT_EQ(compiles + 3, ShaderCompiles());  // both shaders of the program
    EXPECT_TRUE(Near(kLitRed, CentreOf(device_), 2)) << std::hex << CentreOf(device_);

    // Another program (the light's type is in the key), whose vertex shader does not compile.
    D3DLIGHT8 point{};
    point.Type = D3DLIGHT_POINT;
    point.Diffuse = {0.5f, 0.5f, 0.5f, 1};
    point.Position = {0, 0, -1};
    point.Range = 100;
    point.Attenuation0 = 1;
    device_->SetLight(0, &point);
    BreakShaderSources(1);
    ASSERT_EQ(D3D_OK, device_->BeginScene());
    EXPECT_EQ(D3DERR_INVALIDCALL, DrawQuad(device_));
    const uint64_t tried = ShaderCompiles();
    EXPECT_EQ(D3DERR_INVALIDCALL, DrawQuad(device_));
    EXPECT_EQ(tried, ShaderCompiles());
    EXPECT_EQ(D3D_OK, device_->EndScene());  // no failure of memory
}

// OpenGL's own GL_OUT_OF_MEMORY marks the frame it is asked for in, once a frame however many
// draws it has, and a picture read back after it; the next frame is whole.
TEST_F(FrameMemoryTest, OpenGlsOutOfMemoryMarksTheFrameAskedOnceAFrame)
{
    LitTexturedDevice(device_);
    ASSERT_EQ(D3D_OK, Frame(device_));
    ASSERT_EQ(D3D_OK, device_->BeginScene());
    const uint64_t asked = ErrorQueries();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(D3D_OK, DrawQuad(device_));
    EXPECT_EQ(asked, ErrorQueries());
    EXPECT_EQ(D3D_OK, device_->EndScene());
    EXPECT_EQ(asked + 1, ErrorQueries());

    ReportOutOfMemoryOnce();
    EXPECT_EQ(E_OUTOFMEMORY, Frame(device_));
    EXPECT_EQ(D3D_OK, Frame(device_));
    EXPECT_TRUE(Near(kLitRed, CentreOf(device_), 2));

    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(D3D_OK, device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back));
    D3DLOCKED_RECT locked{};
    ReportOutOfMemoryOnce();
    EXPECT_EQ(E_OUTOFMEMORY, back->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    EXPECT_EQ(D3D_OK, back->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    back->UnlockRect();
    back->Release();
}

// Storage that OpenGL could not make or fill (the call not done, GL_OUT_OF_MEMORY told at the
// frame's end, as the driver does where its memory runs out) is made and filled again by the next
// frame from what the layer holds: a managed texture keeps its pixels until OpenGL has told the
// frame whole, a vertex buffer its bytes.
TEST_F(FrameMemoryTest, StorageOpenGlRanShortForIsMadeAgainByTheNextFrame)
{
    const StorageFailure cases[] = {{"a texture's storage", FailNextTexImage},
                                    {"a texture level's upload", FailNextTexSubImage},
                                    {"a vertex buffer's storage", FailNextBufferData}};
    for (const StorageFailure& c : cases) {
        SCOPED_TRACE(c.what);
        const TexturedQuad quad(device_);
        ASSERT_TRUE(quad.vertices && quad.texture);
        c.failNext();
        EXPECT_EQ(E_OUTOFMEMORY, TexturedFrame(device_));
        EXPECT_TRUE(HoldsCopy(quad.texture));
        EXPECT_EQ(D3D_OK, TexturedFrame(device_));
        EXPECT_TRUE(Near(kTextureColour, CentreOf(device_), 2)) << std::hex << CentreOf(device_);
        EXPECT_FALSE(HoldsCopy(quad.texture)) << "held by OpenGL alone once it told the frame whole";
    }
}

// A render target's or depth buffer's storage that OpenGL could not make (the device's own growing
// to a larger viewport, as for a window given a new size) is made again by the next frame: the frame
// that ran short answers E_OUTOFMEMORY, and the next draws into the whole viewport. Before, the
// storage stayed a name without storage, and every later draw, clear and present failed on the
// incomplete framebuffer with D3DERR_INVALIDCALL while EndScene answered D3D_OK.
TEST_F(FrameMemoryTest, TargetStorageOpenGlRanShortForIsMadeAgainByTheNextFrame)
{
    struct Case {
        const char* what;
        D3DMULTISAMPLE_TYPE samples;
        void (*failNext)();
    };
    const Case cases[] = {{"the back buffer's texture", D3DMULTISAMPLE_NONE, FailNextTexImage},
                          {"the depth buffer's renderbuffer", D3DMULTISAMPLE_NONE, FailNextRenderbufferStorage},
                          {"a multisampled back buffer's renderbuffer", D3DMULTISAMPLE_4_SAMPLES,
                           FailNextRenderbufferStorage}};
    constexpr D3DCOLOR kBlue = 0xff0000ff, kGreen = 0xff00ff00;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.samples != D3DMULTISAMPLE_NONE &&
            (FAILED(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, c.samples)) ||
             FAILED(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D24S8, TRUE, c.samples))))
            continue;
        D3DPRESENT_PARAMETERS parameters = parameters_;
        parameters.MultiSampleType = c.samples;
        IDirect3DDevice8* device = nullptr;
        ASSERT_EQ(D3D_OK, d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                             &parameters, &device));
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetVertexShader(kScreenFvf);
        // Blue, with a green square in the middle of the viewport (depth tested).
        const auto frame = [device](DWORD size) {
            const D3DVIEWPORT8 viewport = {0, 0, size, size, 0.0f, 1.0f};
            device->SetViewport(&viewport);
            device->BeginScene();
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0);
            const float low = float(size) / 4, high = float(size) * 3 / 4;
            const ScreenVertex quad[4] = {{low, low, 0.5f, 1, kGreen, 0, 0},
                                          {high, low, 0.5f, 1, kGreen, 1, 0},
                                          {high, high, 0.5f, 1, kGreen, 1, 1},
                                          {low, high, 0.5f, 1, kGreen, 0, 1}};
            device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
            return device->EndScene();
        };
        ASSERT_EQ(D3D_OK, frame(kSize / 2));  // storage for the top-left quarter
        c.failNext();
        EXPECT_EQ(E_OUTOFMEMORY, frame(kSize));
        EXPECT_EQ(D3D_OK, frame(kSize));
        IDirect3DSurface8* back = nullptr;
        ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back));
        const Picture picture = ReadSurface(back);
        back->Release();
        ASSERT_EQ(kSize, picture.width);
        EXPECT_TRUE(Near(kGreen, picture.At(kSize / 2, kSize / 2), 2)) << std::hex << picture.At(kSize / 2, kSize / 2);
        EXPECT_TRUE(Near(kBlue, picture.At(kSize - 2, kSize - 2), 2)) << std::hex << picture.At(kSize - 2, kSize - 2);
        EXPECT_TRUE(Near(kBlue, picture.At(1, 1), 2)) << std::hex << picture.At(1, 1);
        EXPECT_EQ(0u, device->Release());
    }
}

// A frame whose target OpenGL left incomplete for a cause other than memory (the storage of the
// back buffer or of the depth buffer not made as the viewport grew, nothing told; or the framebuffer
// refused once) fails: its draws answer D3DERR_DRIVERINTERNALERROR, and so does EndScene. The
// storage is made again, and the next frame is whole. Before, the draws answered D3DERR_INVALIDCALL
// while EndScene answered D3D_OK, and storage that was never made left every later frame so.
TEST_F(FrameMemoryTest, AFrameWhoseTargetOpenGlLeftIncompleteFailsAndTheNextIsWhole)
{
    struct Case {
        const char* what;
        void (*failNext)();
    };
    const Case cases[] = {{"the back buffer's texture not made", SkipNextTexImage},
                          {"the depth buffer's renderbuffer not made", SkipNextRenderbufferStorage},
                          {"the framebuffer refused once", [] { FailFramebufferChecks(1); }}};
    constexpr D3DCOLOR kBlue = 0xff0000ff, kGreen = 0xff00ff00;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IDirect3DDevice8* device = NewDevice();
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetVertexShader(kScreenFvf);
        // Blue, with a green square in the middle of the viewport (depth tested): the draws'
        // answers, and EndScene's.
        const auto frame = [device](DWORD size, HRESULT* cleared, HRESULT* drawn) {
            const D3DVIEWPORT8 viewport = {0, 0, size, size, 0.0f, 1.0f};
            device->SetViewport(&viewport);
            EXPECT_EQ(D3D_OK, device->BeginScene());
            *cleared = device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0);
            const float low = float(size) / 4, high = float(size) * 3 / 4;
            const ScreenVertex quad[4] = {{low, low, 0.5f, 1, kGreen, 0, 0},
                                          {high, low, 0.5f, 1, kGreen, 1, 0},
                                          {high, high, 0.5f, 1, kGreen, 1, 1},
                                          {low, high, 0.5f, 1, kGreen, 0, 1}};
            *drawn = device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
            return device->EndScene();
        };
        HRESULT cleared = E_FAIL, drawn = E_FAIL;
        ASSERT_EQ(D3D_OK, frame(kSize / 2, &cleared, &drawn));  // storage for the top-left quarter
        c.failNext();
        EXPECT_EQ(D3DERR_DRIVERINTERNALERROR, frame(kSize, &cleared, &drawn));
        EXPECT_EQ(D3DERR_DRIVERINTERNALERROR, cleared);
        EXPECT_EQ(D3DERR_DRIVERINTERNALERROR, drawn);
        EXPECT_EQ(D3D_OK, frame(kSize, &cleared, &drawn));
        EXPECT_EQ(D3D_OK, cleared);
        EXPECT_EQ(D3D_OK, drawn);
        IDirect3DSurface8* back = nullptr;
        ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back));
        const Picture picture = ReadSurface(back);
        back->Release();
        ASSERT_EQ(kSize, picture.width);
        EXPECT_TRUE(Near(kGreen, picture.At(kSize / 2, kSize / 2), 2)) << std::hex << picture.At(kSize / 2, kSize / 2);
        EXPECT_TRUE(Near(kBlue, picture.At(kSize - 2, kSize - 2), 2)) << std::hex << picture.At(kSize - 2, kSize - 2);
        EXPECT_EQ(0u, device->Release());
    }
}

// A preload hands a texture to OpenGL while it is at hand (a load's, one after another) and asks at
// once whether OpenGL had the memory: the copy goes then, so that a load holds its pictures once,
// not in copies that wait for the first frame. Where OpenGL ran short of memory for the storage or
// the upload, the copy stays, the next frame answers E_OUTOFMEMORY, and the texture is uploaded
// again by its draw.
TEST_F(FrameMemoryTest, APreloadedTextureIsOpenGlsAloneAtOnceOrUploadedAgainByItsDraw)
{
    const StorageFailure cases[] = {{"with memory", nullptr},
                                    {"a texture's storage", FailNextTexImage},
                                    {"a texture level's upload", FailNextTexSubImage}};
    for (const StorageFailure& c : cases) {
        SCOPED_TRACE(c.what);
        const TexturedQuad quad(device_);
        ASSERT_TRUE(quad.vertices && quad.texture);
        if (c.failNext)
            c.failNext();
        quad.texture->PreLoad();
        EXPECT_EQ(c.failNext != nullptr, HoldsCopy(quad.texture));
        EXPECT_EQ(c.failNext ? E_OUTOFMEMORY : D3D_OK, TexturedFrame(device_));
        EXPECT_TRUE(Near(kTextureColour, CentreOf(device_), 2)) << std::hex << CentreOf(device_);
        EXPECT_FALSE(HoldsCopy(quad.texture));
        EXPECT_EQ(D3D_OK, TexturedFrame(device_));
    }
}

// Textures a frame uploads (a scene's first, not preloaded) keep their copies for OpenGL's answer
// only up to a budget: past it OpenGL is asked at once and the copies go, so that such a frame does
// not hold every picture twice until its end.
TEST_F(FrameMemoryTest, UploadsOfAFrameHoldTheirCopiesOnlyUpToABudget)
{
    IDirect3DVertexBuffer8* vertices = TexturedQuadState(device_);
    ASSERT_NE(nullptr, vertices);
    // 16 MiB each: two are within the budget, the third is past it; a small one waits for the
    // frame's end.
    std::vector<IDirect3DTexture8*> textures;
    for (UINT side : {2048u, 2048u, 2048u, 64u})
        textures.push_back(SolidTexture(device_, side, kTextureColour));
    ASSERT_EQ(D3D_OK, device_->BeginScene());
    const auto draw = [this](IDirect3DTexture8* texture) {
        device_->SetTexture(0, texture);
        EXPECT_EQ(D3D_OK, device_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2));
    };
    draw(textures[0]);
    draw(textures[1]);
    EXPECT_TRUE(HoldsCopy(textures[0]));
    EXPECT_TRUE(HoldsCopy(textures[1]));
    draw(textures[2]);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(HoldsCopy(textures[i])) << i;
    draw(textures[3]);
    EXPECT_TRUE(HoldsCopy(textures[3]));
    ASSERT_EQ(D3D_OK, device_->EndScene());
    EXPECT_FALSE(HoldsCopy(textures[3]));
    device_->SetTexture(0, nullptr);
    device_->SetStreamSource(0, nullptr, 0);
    vertices->Release();
    for (IDirect3DTexture8* texture : textures)
        texture->Release();
}

// What the driver throws while drawing is not the layer's to answer: the process ends at once,
// naming it, instead of going on with the driver's locks held.
TEST_F(FrameMemoryTest, AnExceptionFromTheDriverWhileDrawingEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LitTexturedDevice(device_);
    EXPECT_EXIT(
        {
            ThrowFromNextDraw();
            device_->BeginScene();
            DrawQuad(device_);
            std::_Exit(0);  // went on
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "d3d8: the OpenGL driver threw std::bad_alloc while drawing");
}

// An exception thrown inside the driver's loading (its static constructors refused memory inside
// eglInitialize's dlopen) ends the process with a line instead of being taken for memory of the
// layer's that ran short: a display made again would wait for ever for the loader's lock.
TEST(DriverLoading, AnExceptionFromTheDriverWhileLoadingEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool prepared : {true, false}) {
        SCOPED_TRACE(prepared ? "prepared on its thread" : "made here");
        EXPECT_EXIT(
            {
                alarm(60);
                ThrowFromDisplayInitialisation();
                if (prepared)
                    korvelin::d3d::EglDisplay::Prepare(nullptr);
                try {
                    korvelin::d3d::EglDisplay::Get(nullptr);
                } catch (const std::bad_alloc&) {
                }
                std::_Exit(0);  // went on
            },
            ::testing::ExitedWithCode(EXIT_FAILURE), "d3d8: the OpenGL driver threw std::bad_alloc while loading");
    }
}

}  // namespace

// A texture whose storage OpenGL ran short for, drawn by a state whose program the compiler ran
// short for too (no log), is made again by the next frame: the failed build asks OpenGL through the
// device, which answers the texture. Before, the build took the error itself, and the frame's
// question then confirmed the texture without storage: later frames drew it black.
TEST_F(FrameMemoryTest, StorageRanShortForBeforeAFailedBuildIsMadeAgain)
{
    LitTexturedDevice(device_);
    ASSERT_EQ(D3D_OK, Frame(device_));  // the target's storage and the first program
    // A new texture, and a state of another program (the light's type is in the key).
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateTexture(4, 4, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &texture));
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
    for (UINT y = 0; y < 4; ++y)
        std::memset(static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch, 1, 4);
    texture->UnlockRect(0);
    device_->SetTexture(0, texture);
    texture->Release();
    D3DLIGHT8 point{};
    point.Type = D3DLIGHT_POINT;
    point.Diffuse = {0.5f, 0.5f, 0.5f, 1};
    point.Position = {0, 0, -1000};
    point.Range = 10000;
    point.Attenuation0 = 1;
    device_->SetLight(0, &point);

    FailNextTexImage();
    SkipShaderCompiles(1);
    ASSERT_EQ(D3D_OK, device_->BeginScene());
    EXPECT_EQ(E_OUTOFMEMORY, DrawQuad(device_));
    EXPECT_EQ(E_OUTOFMEMORY, device_->EndScene());
    EXPECT_EQ(D3D_OK, Frame(device_));
    EXPECT_TRUE(Near(kLitRed, CentreOf(device_), 4)) << std::hex << CentreOf(device_);
}
