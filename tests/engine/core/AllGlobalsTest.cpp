/*
 * Runs the engine's start and stop paths against a simulated Direct3D, and checks the aligned
 * matrix allocator on its own. Starts are counted on one instance behind g_pAllGlobals, and the
 * stop that matches the last start tears it down. A start that fails for lack of Direct3D or a
 * device still leaves an instance that has to be stopped. The doubles log registration and release
 * events and count live objects, so the tests can check both the order of teardown and that
 * nothing is left over.
 */
#include "EngineFixture.h"
#include "LaterPartsDouble.h"

#include "engine/core/AlignedMatrix.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/MaterialFunctions.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/ResourceTable.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace enginetest {
namespace {

// A call that only answers S_OK while the engine runs.
HRESULT Probe()
{
    UINT w = 0, h = 0;
    return GetPrimaryBackBufferSize(&w, &h);
}

using EngineStartStop = EngineFixture;

// The count goes 1, 2, 1, 0: the first stop only lowers it, the second destroys the instance, and
// a third finds nothing to stop and answers E_FAIL.
TEST_F(EngineStartStop, CountsStartsAndStops)
{
    EXPECT_EQ(E_FAIL, Probe());
    ASSERT_EQ(S_OK, Start());
    ASSERT_EQ(S_OK, Start());
    // Kept so that the address can be compared after the first stop, which must leave the same
    // instance in place.
    AllGlobals_* engine = g_pAllGlobals;
    EXPECT_EQ(2, engine->m_startCount);
    EXPECT_EQ(S_OK, TVStop());
    EXPECT_EQ(engine, g_pAllGlobals);
    EXPECT_EQ(S_OK, Probe());
    EXPECT_EQ(S_OK, TVStop());
    EXPECT_EQ(nullptr, g_pAllGlobals);
    EXPECT_EQ(E_FAIL, Probe());
    EXPECT_EQ(E_FAIL, TVStop());
    EXPECT_EQ(0, d3d.liveDevices.load());
    EXPECT_EQ(0, d3d.liveObjects.load());
}

// Memory that ran short for Direct3D's first object or for the device is the start's answer
// (E_OUTOFMEMORY, which the player tells as memory); a Direct3D or a device that is not there for
// another reason leaves the start without graphics output, as before.
TEST_F(EngineStartStop, AStartThatMemoryRanShortForSaysSo)
{
    // A createError of 0 lets Direct3D be created, so deviceResult decides the answer; with a
    // nonzero createError the start fails before a device matters. The third case therefore gets
    // as far as the device and returns its E_OUTOFMEMORY.
    const struct Case {
        const char* name;
        DWORD createError;
        HRESULT deviceResult;
        HRESULT start;
    } cases[] = {
        {"Direct3D without memory", ERROR_NOT_ENOUGH_MEMORY, D3D_OK, E_OUTOFMEMORY},
        {"Direct3D not there", ERROR_FILE_NOT_FOUND, D3D_OK, -1},
        {"a device without memory", 0, E_OUTOFMEMORY, E_OUTOFMEMORY},
        {"no device", 0, D3DERR_NOTAVAILABLE, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d3d.createError = c.createError;
        d3d.deviceResult = c.deviceResult;
        EXPECT_EQ(c.start, Start());
        // A failed start owes a stop too; without it the next case would count on the old instance
        // instead of beginning with none.
        EXPECT_EQ(S_OK, TVStop());
        EXPECT_EQ(nullptr, g_pAllGlobals);
    }
    // With both failures switched off the engine starts normally, so the failed starts above left
    // nothing behind that blocks a later one.
    d3d.createError = 0;
    d3d.deviceResult = D3D_OK;
    EXPECT_EQ(S_OK, Start());
    EXPECT_EQ(S_OK, TVStop());
}

// The failed start leaves an instance with m_engineStarted at 0. Calls that need a running engine
// then answer E_FAIL, although g_pAllGlobals is set.
TEST_F(EngineStartStop, WithoutDirect3DStartFailsButStopStillDestroys)
{
    korvelin::SetBuiltinModuleDisabled("d3d8.dll", true);
    EXPECT_EQ(-1, Start());
    // The module is available again from here on, yet the second start still answers -1: the
    // instance keeps its first error and does not try Direct3D again.
    korvelin::SetBuiltinModuleDisabled("d3d8.dll", false);
    ASSERT_NE(nullptr, g_pAllGlobals);
    EXPECT_EQ(0, g_pAllGlobals->m_engineStarted);
    EXPECT_EQ(E_FAIL, Probe());
    BackBuffer_* backBuffer = nullptr;
    EXPECT_EQ(E_FAIL, CreateBackBuffer(windows.AddWindow({0, 0, 10, 10}), &backBuffer, nullptr));
    // Started again: still the same error, and one more stop is owed.
    EXPECT_EQ(-1, TVStart(nullptr));
    EXPECT_EQ(S_OK, TVStop());
    EXPECT_EQ(S_OK, TVStop());
    EXPECT_EQ(nullptr, g_pAllGlobals);
    EXPECT_EQ(E_FAIL, TVStop());
}

// Here Direct3D itself exists but its adapter cannot render in a window, which is told apart from
// missing Direct3D by -2 instead of -1. The Direct3D object made on the way must still be released
// by the stop.
TEST_F(EngineStartStop, NoUsableAdapterAnswersMinusTwo)
{
    d3d.adapters[0].rendersWindowed = false;
    EXPECT_EQ(-2, Start());
    EXPECT_EQ(E_FAIL, Probe());
    EXPECT_EQ(S_OK, TVStop());
    EXPECT_EQ(0, d3d.liveObjects.load());
}

// A refused instance sets neither global and remains the caller's, which is why the test deletes
// it itself.
TEST_F(EngineStartStop, RejectsAForeignInstanceWithoutTheMagic)
{
    SyncMonitors();
    EngineStartStruct_TYP descriptor = {};
    AllGlobals_* other = new AllGlobals_(descriptor);
    other->m_magic = 0;
    EXPECT_EQ(E_FAIL, TVStartShared(nullptr, other));
    EXPECT_EQ(nullptr, g_pAllGlobals);
    EXPECT_EQ(nullptr, g_pOwnAllGlobals);
    delete other;
}

// With an adopted instance g_pAllGlobals points at the foreign one, while g_pOwnAllGlobals holds a
// separate instance whose own count stays 0. Starts and stops after that count on the foreign one:
// 1, 2, 1, 0.
TEST_F(EngineStartStop, AdoptsAForeignInstanceUntilItsLastStop)
{
    SyncMonitors();
    EngineStartStruct_TYP descriptor = {};
    AllGlobals_* other = new AllGlobals_(descriptor);
    ASSERT_TRUE(other->IsValid());

    EXPECT_EQ(S_OK, TVStartShared(nullptr, other));
    EXPECT_EQ(other, g_pAllGlobals);
    ASSERT_NE(nullptr, g_pOwnAllGlobals);
    EXPECT_NE(other, g_pOwnAllGlobals);
    EXPECT_EQ(0, g_pOwnAllGlobals->m_startCount);

    EXPECT_EQ(S_OK, TVStart(nullptr));  // counts on the adopted instance
    EXPECT_EQ(2, other->m_startCount);
    EXPECT_EQ(S_OK, TVStop());
    EXPECT_EQ(other, g_pAllGlobals);
    EXPECT_EQ(S_OK, TVStop());
    // The own instance had no starts of its own: it goes with the last stop.
    EXPECT_EQ(nullptr, g_pAllGlobals);
    EXPECT_EQ(nullptr, g_pOwnAllGlobals);
    EXPECT_EQ(0, other->m_startCount);
    // The last stop brings the foreign instance's count to 0 and clears both globals, but leaves
    // its memory to whoever created it.
    delete other;
    EXPECT_EQ(0, d3d.liveDevices.load());
}

// Each logged event records which loader types were registered at that moment, so the order of
// teardown can be read from the log.
TEST_F(EngineStartStop, RegistersAndTearsDownInOrder)
{
    // The log is shared by the whole program, so what earlier starts wrote has to go before the
    // indexes below mean anything.
    LaterPartEvents().clear();
    ASSERT_EQ(S_OK, Start());
    AllGlobals_* engine = g_pAllGlobals;
    // texture, material, model, effect, each with its slot.
    const std::vector<int> order = {0, 1, 2, 3};
    ASSERT_EQ(1u, LaterPartEvents().size());
    EXPECT_EQ("RegisterTexEffects", LaterPartEvents()[0].name);
    EXPECT_EQ(order, LaterPartEvents()[0].loaderTypes);
    EXPECT_EQ(engine->m_textureLoader.handle, engine->m_loaders.m_loaders[0]);
    EXPECT_EQ(engine->m_materialLoader.handle, engine->m_loaders.m_loaders[1]);
    EXPECT_EQ(engine->m_modelLoader.handle, engine->m_loaders.m_loaders[2]);
    EXPECT_EQ(engine->m_effectLoader.handle, engine->m_loaders.m_loaders[3]);
    EXPECT_EQ(3u, engine->m_texEffectCount);

    // The default material is made once.
    Material_** material = engine->GetDefaultMaterial();
    ASSERT_NE(nullptr, *material);
    EXPECT_EQ(material, engine->GetDefaultMaterial());
    EXPECT_EQ(1, LiveDoubleMaterials());

    LaterPartEvents().clear();
    EXPECT_EQ(S_OK, TVStop());
    // Effects go first, while everything else is still there; the material after the loaders.
    ASSERT_EQ(2u, LaterPartEvents().size());
    EXPECT_EQ("FreeTexEffects", LaterPartEvents()[0].name);
    EXPECT_EQ(order, LaterPartEvents()[0].loaderTypes);
    EXPECT_EQ("ReleaseMaterial", LaterPartEvents()[1].name);
    // An empty list means that all four loaders were already gone when the material was released.
    EXPECT_TRUE(LaterPartEvents()[1].loaderTypes.empty());
    EXPECT_EQ(0, LiveDoubleMaterials());
}

// Flare pictures 200 and 202 and 205 exist in the program; the others are missing.
alignas(4) const char kRing0[] = "ring0";
alignas(4) const char kRing2[] = "ring2";
alignas(4) const char kSpot2[] = "spot2";
// The sizes leave out the terminating zero: "ring0" is 5 bytes, and the loaded texture must hold
// just those.
const korvelin::ResourceEntry kFlares[] = {
    {{"TEXFILE", 0}, {nullptr, 200}, 0, kRing0, 5},
    {{"TEXFILE", 0}, {nullptr, 202}, 0, kRing2, 5},
    {{"TEXFILE", 0}, {nullptr, 205}, 0, kSpot2, 5},
};
const korvelin::ResourceTable kFlareTable = {kFlares, 3};

// Ring flares cover pictures 200 to 202 and spot flares 203 to 206. A missing picture leaves a
// null at its position instead of moving later ones up, so 202 lands at ring index 2 and 205 at
// spot index 2.
TEST_F(EngineStartStop, FlareListsKeepTheirPositionsAndLoadOnce)
{
    // A function static registers the table once per process, so repeating the test in one run
    // does not add it a second time.
    static const bool registered = [] {
        korvelin::RegisterModuleResources(nullptr, kFlareTable);
        return true;
    }();
    (void)registered;
    ASSERT_EQ(S_OK, Start());
    AllGlobals_* engine = g_pAllGlobals;
    engine->LoadRingFlareTextures();
    engine->LoadSpotFlareTextures();
    ASSERT_EQ(3u, engine->m_ringFlares.size());
    ASSERT_EQ(4u, engine->m_spotFlares.size());
    ASSERT_NE(nullptr, engine->m_ringFlares[0]);
    EXPECT_EQ("ring0", AsDoubleTexture(engine->m_ringFlares[0])->bytes);
    EXPECT_EQ(nullptr, engine->m_ringFlares[1]);
    EXPECT_EQ("ring2", AsDoubleTexture(engine->m_ringFlares[2])->bytes);
    EXPECT_EQ(nullptr, engine->m_spotFlares[0]);
    EXPECT_EQ("spot2", AsDoubleTexture(engine->m_spotFlares[2])->bytes);
    const DoubleTexture* ring = AsDoubleTexture(engine->m_ringFlares[0]);
    EXPECT_EQ(21u, ring->format);
    EXPECT_EQ(4u, ring->filter);
    EXPECT_EQ(4u, ring->mipFilter);
    EXPECT_EQ(0xFF000000u, ring->colorKey);
    // Ring 0, ring 2 and spot 2 make three; the null positions have no texture.
    EXPECT_EQ(3, LiveDoubleTextures());

    const Texture_* first = engine->m_ringFlares[0];
    // A second load must neither append to the list nor replace its textures, because pointers
    // taken earlier would otherwise go stale.
    engine->LoadRingFlareTextures();
    EXPECT_EQ(3u, engine->m_ringFlares.size());
    EXPECT_EQ(first, engine->m_ringFlares[0]);
    EXPECT_EQ(3, LiveDoubleTextures());

    TVStop();
    EXPECT_EQ(0, LiveDoubleTextures());
}

// A nonzero spin count lets a thread on a multiprocessor machine retry a held lock for a while
// before it waits in the kernel.
TEST_F(EngineStartStop, EngineLocksSpin)
{
    ASSERT_EQ(S_OK, Start());
    EXPECT_EQ(4000u, g_pAllGlobals->m_lock.SpinCount);
    EXPECT_EQ(4000u, g_pAllGlobals->m_devices.m_list.m_lock.SpinCount);
}

// The byte just before a block stores how far the block lies from the start of its allocation.
// That byte needs room of its own, so the distance is at least 1, and alignment to 16 limits it to
// 16. For example, an allocation at 0x1008 with its block at 0x1010 stores 8.
TEST(AlignedMatrix, BlocksAreAlignedAndRecordTheirDistance)
{
    FreeAligned(nullptr);
    // Repeated because the heap may return differently aligned addresses, each needing another
    // distance.
    for (int i = 0; i < 16; ++i) {
        D3DXMATRIX* one = AllocAlignedMatrix();
        D3DXMATRIX* four = AllocAlignedMatrices(4);
        for (D3DXMATRIX* m : {one, four}) {
            ASSERT_NE(nullptr, m);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(m) % 16);
            const unsigned distance = reinterpret_cast<unsigned char*>(m)[-1];
            EXPECT_GE(distance, 1u);
            EXPECT_LE(distance, 16u);
        }
        // All four matrices are usable (the sanitizer checks the bounds).
        for (int k = 0; k < 4; ++k)
            four[k]._44 = 1.0f;
        FreeAligned(one);
        FreeAligned(four);
    }
}

}  // namespace
}  // namespace enginetest
