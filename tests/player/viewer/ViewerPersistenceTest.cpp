// Files into and out of the current scene, and the view-state blob.
#include "ViewerFixture.h"

#include "TestData.h"
#include "engine/core/View_.h"
#include "support/FailingNew.h"
#include "win32/kernel/LastError.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <vector>

namespace viewertest {
namespace {

// Takes a scene's content out of the viewer and back in by several routes: the view-state blob, a
// model file, a saved file of objects and a view record. The tests share a fixture that copies the
// viewer's blob into a vector and frees the original, and that records temporary paths so their
// files go when a test ends. The blob tests read or alter single fields of the copy by byte
// offset. The saved-file test depends on order: the viewer refuses the file until the producer
// below has been accepted.
const GUID kViewerProducer = {0x04E945C9, 0x2FAB, 0x4AD4, {0xBC, 0xBA, 0x5F, 0x41, 0x86, 0xB4, 0x70, 0x37}};

// Builds the value from single bytes, lowest first, because the blob is packed: fields start at
// offsets such as 37 and 71, which are not multiples of four. The bytes 60 EA 00 00 give 60000.
// The caller makes sure that offset + 3 lies inside the buffer.
uint32_t Word(const BYTE* bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

float Float(const BYTE* bytes, size_t offset)
{
    const uint32_t word = Word(bytes, offset);
    float value;
    // Copies the bits instead of converting the number; a pointer cast would break the aliasing
    // rules.
    std::memcpy(&value, &word, sizeof value);
    return value;
}

class PersistenceTest : public ViewerTest {
protected:
    void TearDown() override
    {
        // The result of remove is ignored, so a path whose file was never written does no harm.
        for (const std::string& path : files)
            std::remove(path.c_str());
        ViewerTest::TearDown();
    }

    std::string TempPath(const char* name)
    {
        // The process id keeps test processes that run at the same time apart. Within one process
        // the same name gives the same path.
        const std::string path = (std::filesystem::temp_directory_path() /
                                  (std::string("viewer_") + std::to_string(::getpid()) + "_" + name))
                                     .string();
        // Recorded before the file exists, so it is removed even when a failed assertion ends the
        // test early.
        files.push_back(path);
        return path;
    }

    // A null scene stands for the current one. The bytes are copied before FreeViewState takes the
    // buffer back and nulls the pointer, so the returned vector belongs to the caller.
    std::vector<BYTE> ViewState()
    {
        BYTE* buffer = nullptr;
        UINT size = 0;
        EXPECT_TRUE(viewer->GetViewState(nullptr, &buffer, &size));
        std::vector<BYTE> bytes(buffer, buffer + size);
        EXPECT_TRUE(viewer->FreeViewState(nullptr, &buffer));
        EXPECT_EQ(nullptr, buffer);
        return bytes;
    }

    std::vector<std::string> files;
};

TEST_F(PersistenceTest, TheViewStateIsA148ByteBlobThatRestoresTheScenesNavigation)
{
    AddCube();
    const D3DXVECTOR3 eye(3, -7, 2);
    const D3DXVECTOR3 target(0, 0, 1);
    // These values differ from a new scene's defaults, so a field that was not stored or not
    // restored shows up below.
    viewer->SetCamera(&eye, &target, nullptr, false);
    viewer->SetMoveSpeeds(4, 8);
    viewer->SetViewSize(2.5f);
    viewer->SetSpin(5, -2, 0);
    viewer->RenderNow();
    const std::vector<BYTE> blob = ViewState();
    // An assertion that ends the test, because the reads below reach as far as byte 82.
    ASSERT_EQ(148u, blob.size());
    EXPECT_EQ(1u, Word(blob.data(), 0));
    EXPECT_FLOAT_EQ(4.0f, Float(blob.data(), 8));
    // The second move speed is stored per millisecond: 8 / 1000 = 0.008.
    EXPECT_FLOAT_EQ(0.008f, Float(blob.data(), 20));
    EXPECT_FLOAT_EQ(2.5f, Float(blob.data(), 24));
    EXPECT_EQ(60000u, Word(blob.data(), 32));
    EXPECT_FLOAT_EQ(5.0f, Float(blob.data(), 37));
    EXPECT_FLOAT_EQ(3.402823466e38f, Float(blob.data(), 47));  // the empty box
    EXPECT_EQ(57u, Word(blob.data(), 71));
    // The version of the camera block; the next test changes this byte to have the camera refused.
    EXPECT_EQ(1u, Word(blob.data(), 75));
    EXPECT_FLOAT_EQ(3.0f, Float(blob.data(), 79));

    // Another scene takes it over.
    ViewerScene* other = nullptr;
    // Created with key 4, so the key of 0 found after the restore must have come from the blob.
    viewer->CreateScene(&other, 4);
    viewer->RegisterScene(other);
    ASSERT_TRUE(viewer->SetViewState(other, blob.data(), UINT(blob.size())));
    EXPECT_EQ(0, other->key);
    EXPECT_EQ(8.0f, other->moveSpeeds[1]);
    EXPECT_EQ(2.5f, other->viewSize);
    EXPECT_EQ(5.0f, other->spin[0]);
    EXPECT_EQ(-2.0f, other->spin[1]);
    EXPECT_EQ(0, other->spinPause);
    EXPECT_EQ(eye, other->camera.eye);
    EXPECT_EQ(target, other->camera.target);
    // Scene() is still the source scene here. These comparisons have to come before
    // SetCurrentScene, or the restored scene would be compared with itself.
    EXPECT_EQ(Scene().camera.nearPlane, other->camera.nearPlane);
    EXPECT_EQ(Scene().centre, other->centre);
    EXPECT_EQ(Scene().autoFit, other->autoFit);
    viewer->SetCurrentScene(other, false);
    // SetSpin works on the current scene, so this stops the restored spin only after the switch.
    viewer->SetSpin(0, 0, 1);
}

TEST_F(PersistenceTest, AForeignOrDamagedViewStateChangesNothing)
{
    const D3DXVECTOR3 eye(3, -7, 2);
    viewer->SetCamera(&eye, nullptr, nullptr, true);
    std::vector<BYTE> blob = ViewState();
    // The scene is moved away from what the blob holds. A refused blob that was applied even in
    // part would bring back the eye (3, -7, 2) or the view size 1.
    const D3DXVECTOR3 moved(1, 1, 1);
    viewer->SetCamera(&moved, nullptr, nullptr, true);
    viewer->SetViewSize(9.0f);

    std::vector<BYTE> version = blob;
    // The lowest byte of the version word at offset 0, which turns version 1 into 2.
    version[0] = 2;
    EXPECT_FALSE(viewer->SetViewState(nullptr, version.data(), UINT(version.size())));
    // Cut inside the camera block.
    EXPECT_FALSE(viewer->SetViewState(nullptr, blob.data(), 100));
    // A missing buffer with a full size and a good buffer with size zero are refused separately.
    EXPECT_FALSE(viewer->SetViewState(nullptr, nullptr, 148));
    EXPECT_FALSE(viewer->SetViewState(nullptr, blob.data(), 0));
    EXPECT_EQ(moved, Eye());
    float size = 0;
    viewer->GetViewSize(&size);
    EXPECT_EQ(9.0f, size);

    // A camera block of another version keeps the camera but takes the rest.
    std::vector<BYTE> camera = blob;
    camera[75] = 2;
    EXPECT_TRUE(viewer->SetViewState(nullptr, camera.data(), UINT(camera.size())));
    EXPECT_EQ(moved, Eye());
    viewer->GetViewSize(&size);
    // The view size falls from 9 to the 1 stored in the blob, while the eye stays where it was
    // moved: the two parts are taken independently.
    EXPECT_EQ(1.0f, size);
}

TEST_F(PersistenceTest, AModelFileBecomesOneMoreObjectOfTheScene)
{
    const std::filesystem::path path = testdata::shared("3ds/test1.3ds");
    KORVELIN_REQUIRE_SHARED(path);
    AddCube();
    // Read after AddCube, since adding to an empty scene fits the camera and moves the eye.
    const D3DXVECTOR3 eye = Eye();
    EXPECT_TRUE(viewer->LoadFile(path.string().c_str(), nullptr));
    EXPECT_EQ(2u, Scene().objects.size());
    EXPECT_EQ(eye, Eye());  // a scene with objects keeps its camera

    // Neither a model nor, without accepted producers, a project: not for want of memory.
    const std::string junk = TempPath("junk.qrb");
    // The unnamed stream is destroyed at the end of the statement, so the text is flushed and the
    // file closed before LoadFile opens it.
    std::ofstream(junk, std::ios::binary) << "not a model";
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    // The stale memory error set above must be gone afterwards, or a caller would take an
    // unreadable format for a shortage of memory.
    EXPECT_FALSE(viewer->LoadFile(junk.c_str(), nullptr));
    EXPECT_EQ(DWORD(ERROR_SUCCESS), ::GetLastError());
    EXPECT_EQ(2u, Scene().objects.size());
}

// A model file loaded into an empty scene, which fits it and draws a frame with the four standard
// lights, with each allocation of the model's load, of the scene's list of objects or of the
// standard lights refused in turn: no std::bad_alloc leaves the call; a load that memory ran short
// for answers false with ERROR_NOT_ENOUGH_MEMORY and the scene as it was; without all four lights
// the frame is not drawn rather than drawn in three; and the next load and frame with memory draw
// the object in the four lights.
TEST_F(PersistenceTest, AModelFileThatMemoryRunsShortForIsNotAddedAndTheNextLoadIs)
{
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "allocations cannot be told by their callers here";
    const std::filesystem::path path = testdata::shared("3ds/test1.3ds");
    KORVELIN_REQUIRE_SHARED(path);
    const std::string file = path.string();
    // The lights the frames drawn since the last forgetting set.
    const auto forgetLights = [&] {
        for (rendertest::MemoryDevice* device : d3d.devices)
            device->m_lights.clear();
    };
    // Adds up the lights over all devices; after forgetLights the sum covers just the frames drawn
    // since.
    const auto lightsOn = [&] {
        size_t on = 0;
        for (rendertest::MemoryDevice* device : d3d.devices)
            on += device->m_lights.size();
        return on;
    };
    // Each row names the function whose allocations are refused and the stride handed to its
    // sweep.
    const struct {
        const char* place;
        uint64_t stride;
    } places[] = {{"tolm3DViewerImpl::ReserveObjects", 1}, {"tolm3DViewerImpl::BuildStandardLights", 1}, {"LoadModel", 7}};
    for (const auto& [place, stride] : places) {
        SCOPED_TRACE(place);
        uint64_t failures = 0;
        const testsupport::AllocationSweep sweep = testsupport::SweepAllocationFailures(
            [&](uint64_t n) {
                bool loaded = false;
                bool refused = false;
                DWORD error = ERROR_SUCCESS;
                forgetLights();
                {
                    // Refusals last only for this inner block, so the second load and the frame
                    // after it run with memory. The error code and the refusal count are read
                    // before the block ends.
                    const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling, {place});
                    try {
                        loaded = viewer->LoadFile(file.c_str(), nullptr);
                        error = ::GetLastError();
                    } catch (const std::bad_alloc&) {
                        // After a throw, loaded stays false and error stays ERROR_SUCCESS, so the
                        // error check below fails as well.
                        ADD_FAILURE() << "allocation " << n << ": std::bad_alloc thrown through LoadFile, refused at\n"
                                      << fail.RefusedStack();
                    }
                    refused = fail.Refused() > 0;
                }
                // The load draws one frame: in the four lights, or none.
                const size_t lights = lightsOn();
                EXPECT_TRUE(lights == 0 || lights == 4) << "allocation " << n << ": a frame drawn in " << lights << " lights";
                if (!loaded) {
                    ++failures;
                    EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error) << "allocation " << n;
                    EXPECT_TRUE(Scene().objects.empty()) << "allocation " << n;
                    EXPECT_TRUE(viewer->LoadFile(file.c_str(), nullptr)) << "allocation " << n;
                } else if (refused) {
                    // The load succeeded although an allocation was refused, as may happen when
                    // the frame goes undrawn for want of lights.
                    ++failures;
                }
                EXPECT_EQ(1u, Scene().objects.size()) << "allocation " << n;
                forgetLights();
                viewer->RenderNow();
                EXPECT_EQ(4u, lightsOn()) << "allocation " << n << ": the frame with memory";
                // Empties the scene again, because each run has to start with the first object of
                // an empty scene.
                viewer->RemoveAllObjects();
                return refused;
            },
            1000, stride, 5);
        // Without this a place name that matches no caller would pass with nothing refused.
        EXPECT_GT(failures, 0u);
        // A load that failed with nothing refused would raise failures while the lambda returns
        // false, so comparing the counts ties failures to refusals.
        EXPECT_EQ(failures, sweep.failedRuns);
    }
}

TEST_F(PersistenceTest, SavedObjectsComeBackOnlyForAViewerThatAcceptsTheirProducer)
{
    Object_* box = Box(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 1, 1));
    viewer->AddObjects(&box, 1, nullptr);
    AddCube();
    const std::string path = TempPath("saved.qrb");
    ASSERT_TRUE(viewer->SaveObjects(nullptr, path.c_str()));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    EXPECT_FALSE(viewer->SaveObjects(nullptr, "/nonexistent-folder/x.qrb"));

    viewer->RemoveAllObjects();
    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // The lists of ids end with a null pointer instead of carrying a count.
    const GUID* foreign[] = {&other, nullptr};
    viewer->AddAcceptedIds(foreign);
    EXPECT_FALSE(viewer->LoadFile(path.c_str(), nullptr));
    EXPECT_TRUE(Scene().objects.empty());

    const GUID* ours[] = {&kViewerProducer, nullptr};
    // Adds to the foreign id accepted above and does not replace it.
    viewer->AddAcceptedIds(ours);
    if (testsupport::FailNthAllocation::PathFilterWorks()) {
        // A read that memory ran short for says so.
        const testsupport::FailNthAllocation fail(1, false, testsupport::CountedThreads::Calling, {"ReadR3EFile"});
        EXPECT_FALSE(viewer->LoadFile(path.c_str(), nullptr));
        EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), ::GetLastError());
        EXPECT_EQ(1u, fail.Refused());
        EXPECT_TRUE(Scene().objects.empty());
    }
    EXPECT_TRUE(viewer->LoadFile(path.c_str(), nullptr));
    ASSERT_EQ(2u, Scene().objects.size());
    D3DXVECTOR3 minimum, maximum;
    ObjectGetBoundingBox(Scene().objects[0], &minimum, &maximum);
    // The box reaches x = 2 and the cube only x = 1, so this also shows that the objects return in
    // the order they were saved.
    EXPECT_NEAR(2.0f, maximum.x, 1e-3f);
}

TEST_F(PersistenceTest, AViewFromAViewRecordReplacesTheScenesView)
{
    ViewParamsStruct_TYP params = {};
    params.eye = D3DXVECTOR3(0, -4, 0);
    params.lookAt = D3DXVECTOR3(0, 0, 0);
    params.up = D3DXVECTOR3(0, 0, 1);
    params.windowLeft = -3;
    params.windowRight = 3;
    params.windowTop = 2;
    params.windowBottom = -2;
    params.nearPlane = 0.5f;
    params.farPlane = 50;
    viewer->SetViewFromParams(&params);
    float left = 0, right = 0, top = 0, bottom = 0;
    // The record's window is 6 wide and 4 high, which is not the 4:3 shape of the viewer's window.
    // Edges at -3 and 3 show that it was taken over and not worked out from the view size.
    ViewGetWindow(Scene().view, &left, &right, &top, &bottom);
    EXPECT_EQ(-3.0f, left);
    EXPECT_EQ(3.0f, right);
}

}  // namespace
}  // namespace viewertest
