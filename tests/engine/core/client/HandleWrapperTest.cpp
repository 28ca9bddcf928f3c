// Handle wrappers on a started engine: each holds one reference, copies and assignments count, and
// destruction gives back exactly what was held.
#include "engine/core/client/HandleArrays.h"
#include "engine/core/client/HandleWrappers.h"
#include "engine/core/client/tvhViewWrapper.h"

#include "SceneFixture.h"
#include "engine/render/Object_.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tolmvis;

namespace {

// Leaves every message to the default handling; the back buffer test needs a window only for its
// size.
LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Starts the engine for each test, after the base fixture has set itself up, because the handles
// made below need a running engine.
class HandleWrapperTest : public rendertest::SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        Start();
    }

    // Makes an object from a one-part cube model. It comes back with a reference count of 1 that
    // belongs to the caller, who has to give it back with ReleaseObject.
    Object_* NewObject()
    {
        const rendertest::MeshArrays cube = rendertest::Cube();
        Model_* model = MakeModel(cube, {rendertest::PartRecord(0, cube.FaceCount())});
        Object_* object = nullptr;
        EXPECT_EQ(S_OK, CreateObject(model, &object, nullptr));
        return object;
    }
};

// Follows one object's count through each way of gaining or losing a reference. The caller's own
// reference accounts for 1 throughout, so the count has to be back at 1 whenever the wrappers are
// gone.
TEST_F(HandleWrapperTest, ReferencesAreCountedThroughCopiesAssignmentsAndDestruction)
{
    Object_* object = NewObject();
    ASSERT_EQ(1, object->m_refCount);
    {
        tvhObjectWrapper held(object, true);  // the caller's reference stays the caller's
        EXPECT_EQ(2, object->m_refCount);
        tvhObjectWrapper copy(held);
        EXPECT_EQ(3, object->m_refCount);
        tvhObjectWrapper assigned;
        assigned = copy;
        EXPECT_EQ(4, object->m_refCount);
        // Through the alias both sides of the assignment are the same wrapper. Releasing the old
        // handle before adding the new reference could drop the last one in such a case.
        tvhObjectWrapper& same = assigned;
        assigned = same;  // self-assignment changes nothing
        EXPECT_EQ(4, object->m_refCount);
        EXPECT_EQ(object, held.Get());  // Get never counts
        EXPECT_EQ(4, object->m_refCount);

        // Assigning the held handle again: with addRef it stays alive, the count unchanged.
        held.Assign(object, true);
        EXPECT_EQ(4, object->m_refCount);
        // GetAddRef hands out a further reference that the caller must release, unlike Get.
        // ReleaseObject also clears the pointer passed to it.
        Object_* added = held.GetAddRef();
        EXPECT_EQ(5, object->m_refCount);
        ReleaseObject(&added);
        EXPECT_EQ(nullptr, added);

        // Three copies raise the count from 4 to 7. Erasing the first moves the others down by
        // assignment and destroys the last, which nets one reference less.
        std::vector<tvhObjectWrapper> list(3, held);
        EXPECT_EQ(7, object->m_refCount);
        list.erase(list.begin());
        EXPECT_EQ(6, object->m_refCount);
        // Leaves five: the caller, held, assigned and the two list elements. The end of the block
        // gives back the last four, as copy is already empty.
        copy.Release();
        EXPECT_FALSE(copy.IsValid());
        EXPECT_EQ(5, object->m_refCount);
    }
    EXPECT_EQ(1, object->m_refCount);

    // Assign without addRef takes over the caller's reference.
    ObjectAddRef(object);
    {
        tvhObjectWrapper owner;
        owner.Assign(object, false);
        EXPECT_EQ(2, object->m_refCount);
    }
    EXPECT_EQ(1, object->m_refCount);
    ReleaseObject(&object);
}

// An empty wrapper accepts AddRef and Release as calls without effect, and Address still yields a
// readable slot that holds null. A texture name that cannot be found leaves the wrapper empty too.
TEST_F(HandleWrapperTest, EmptyWrappersHandOutNothing)
{
    tvhTextureWrapper empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(nullptr, empty.GetAddRef());
    empty.AddRef();
    empty.Release();
    EXPECT_EQ(nullptr, *empty.Address());
    tvhTextureWrapper missing("NO SUCH TEXTURE.PNG", nullptr);
    EXPECT_FALSE(missing.IsValid());
}

// The Make functions fill a wrapper passed in by reference. White takes its alpha as an argument,
// while the grey and the coloured material come out opaque.
TEST_F(HandleWrapperTest, ColourMaterialsAndTheirCopies)
{
    tvhMaterialWrapper grey;
    MakeGreyMaterial(grey);
    ASSERT_TRUE(grey.IsValid());
    EXPECT_FLOAT_EQ(0.66f, grey.Get()->m_d3d.Diffuse.r);
    EXPECT_FLOAT_EQ(1.0f, grey.Get()->m_d3d.Diffuse.a);
    Material_* material = grey.Get();
    // Compared with the starting count instead of a fixed number, so the check does not depend on
    // how many references the new material begins with.
    const long before = material->m_refCount;
    {
        tvhMaterialWrapper copy(grey);
        EXPECT_EQ(before + 1, material->m_refCount);
    }
    EXPECT_EQ(before, material->m_refCount);

    tvhMaterialWrapper white;
    MakeWhiteMaterial(white, 0.5f);
    ASSERT_TRUE(white.IsValid());
    EXPECT_FLOAT_EQ(1.0f, white.Get()->m_d3d.Diffuse.g);
    EXPECT_FLOAT_EQ(0.5f, white.Get()->m_d3d.Diffuse.a);
    MakeColorMaterial(white, 0.1f, 0.2f, 0.3f);  // the former material is given back
    EXPECT_FLOAT_EQ(0.3f, white.Get()->m_d3d.Diffuse.b);
    EXPECT_FLOAT_EQ(1.0f, white.Get()->m_d3d.Diffuse.a);
}

// Wrappers built from a description create the engine object themselves. A count of 1 right after
// construction shows that the creation's reference is taken over and not added to.
TEST_F(HandleWrapperTest, LightsAndViewsMadeFromDescriptions)
{
    LightDescStruct_TYP desc;
    LightDescSetDefaults(&desc);
    tvhLightWrapper light(desc);
    ASSERT_TRUE(light.IsValid());
    EXPECT_EQ(1, light.Get()->m_refCount);
    tvhLightWrapper other;
    other = light;
    EXPECT_EQ(2, light.Get()->m_refCount);

    // Zeroed first, so that fields not set below, such as the target point, are 0: the eye at z =
    // 5 looks at the origin.
    ViewParamsStruct_TYP record = {};
    record.eye = {0, 0, 5};
    record.up = {0, 1, 0};
    record.windowLeft = record.windowBottom = -1;
    record.windowRight = record.windowTop = 1;
    record.nearPlane = 1;
    record.farPlane = 10;
    tvhViewWrapper view(record);
    ASSERT_TRUE(view.IsValid());
    ViewParamsStruct_TYP back;
    ASSERT_TRUE(view.GetParams(&back));
    EXPECT_FLOAT_EQ(5.0f, back.eye.z);
}

// A back buffer takes its size from the window's client area. When no new one can be made, the
// wrapper keeps the buffer it has.
TEST_F(HandleWrapperTest, BackBufferForAWindow)
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = PlainWindowProc;
    windowClass.lpszClassName = "WrapperTestWindow";
    RegisterClassA(&windowClass);
    // A popup without border or caption has a client area as large as the window, so the buffer
    // must come out at 64 x 48.
    HWND window = CreateWindowExA(0, "WrapperTestWindow", "", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(nullptr, window);
    tvhBackBufferWrapper backBuffer;
    ASSERT_EQ(S_OK, backBuffer.CreateForWindow(window));
    BackBuffer_* first = backBuffer.Get();
    ASSERT_NE(nullptr, first);
    UINT width = 0, height = 0;
    EXPECT_EQ(S_OK, BackBufferGetSize(first, &width, &height));
    EXPECT_EQ(64u, width);
    EXPECT_EQ(48u, height);

    // No window counts as success, but the present buffer stays in place.
    EXPECT_EQ(S_OK, backBuffer.CreateForWindow(nullptr));
    EXPECT_EQ(first, backBuffer.Get());

    DestroyWindow(window);  // a window that is gone has no client area
    // Here the result is a failure code, below 0, and the old buffer survives.
    EXPECT_LT(backBuffer.CreateForWindow(window), 0);
    EXPECT_EQ(first, backBuffer.Get());
}

// Turns lists of wrappers into plain handle arrays as the engine's calls take them. The arrays
// borrow their handles: three wrappers and the caller make 4 references, and building the array
// adds none.
TEST_F(HandleWrapperTest, HandleArraysFromWrapperLists)
{
    Object_* object = NewObject();
    std::vector<tvhObjectWrapper> objects(3, tvhObjectWrapper(object, true));
    uint32_t count = 0;
    Object_** array = nullptr;
    MakeObjectHandleArray(objects, &count, &array);
    ASSERT_EQ(3u, count);
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(object, array[2]);
    // The array has one element more than the count, holding a closing null.
    EXPECT_EQ(nullptr, array[3]);
    EXPECT_EQ(4, object->m_refCount);
    // The caller frees the array only; the handles in it still belong to the wrappers, which have
    // to live as long as the array is used.
    delete[] array;
    // An empty list gives count 0 and a null array, overwriting the pointer just deleted.
    MakeObjectHandleArray({}, &count, &array);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, array);

    LightDescStruct_TYP desc;
    LightDescSetDefaults(&desc);
    std::vector<tvhLightWrapper> lights;
    // Each call creates a light of its own from the same description, so the order of the array
    // can be checked by handle.
    lights.emplace_back(desc);
    lights.emplace_back(desc);
    Light_** lightArray = nullptr;
    MakeLightHandleArray(lights, &count, &lightArray);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(lights[1].Get(), lightArray[1]);
    delete[] lightArray;
    objects.clear();
    EXPECT_EQ(1, object->m_refCount);
    ReleaseObject(&object);
}

}  // namespace
