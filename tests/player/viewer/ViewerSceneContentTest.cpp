// What hosts put into a scene and how they tune it: objects and their references, lights, accepted
// producers, placement, level of detail, triangle counts, background, fog and statistics.
#include "ViewerFixture.h"

#include "engine/core/Light_.h"
#include "engine/render/BackG_.h"
#include "engine/render/Fog_.h"
#include "engine/render/Object_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Texture_.h"
#include "gdiplus/Gdiplus.h"

#include <cstring>

namespace viewertest {
namespace {

// Checks what a scene does with the things a host hands it, mostly by watching reference counts. A
// created object, light or fog starts with one reference held by the test; the scene adds its own,
// and the counts after each call show who still holds what. The remaining tests follow settings
// into the render parameters and read the frame statistics against the fixture's clock, which the
// test moves by hand.
class SceneContentTest : public ViewerTest {
protected:
    // Returns a light with one reference, which the calling test has to give back with
    // ReleaseLight.
    Light_* MakeLight()
    {
        LightDescStruct_TYP desc;
        LightDescSetDefaults(&desc);
        Light_* light = nullptr;
        EXPECT_EQ(S_OK, CreateLight(&desc, &light));
        return light;
    }
};

TEST_F(SceneContentTest, RemovedObjectsGiveTheirReferenceBackThroughTheCallersEntries)
{
    Object_* a = AddCube();
    Object_* b = AddCube();
    Object_* c = Box(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
    viewer->AddObjects(&a, 1, nullptr);  // a second entry of a
    ASSERT_EQ(3u, Scene().objects.size());
    // One reference held by the test and one for each of the two list entries.
    EXPECT_EQ(3, a->m_refCount);

    // The array holds copies of the pointers, so the call can null its entries while a and b stay
    // usable. The single entry for a takes out both of its list entries, and its count drops from
    // 3 to 1.
    Object_* remove[2] = {a, b};
    EXPECT_TRUE(viewer->RemoveObjects(remove, 2));
    EXPECT_EQ(nullptr, remove[0]);
    EXPECT_EQ(nullptr, remove[1]);
    EXPECT_TRUE(Scene().objects.empty());
    EXPECT_EQ(1, a->m_refCount);  // the test's own
    EXPECT_EQ(1, b->m_refCount);

    Object_* absent[1] = {c};
    // An object the scene does not hold makes the call false and leaves the caller's entry alone;
    // an empty request succeeds.
    EXPECT_FALSE(viewer->RemoveObjects(absent, 1));
    EXPECT_EQ(c, absent[0]);
    EXPECT_TRUE(viewer->RemoveObjects(nullptr, 0));
}

TEST_F(SceneContentTest, ClearingLightsKeepsThemAliveAndRemovingThemReleases)
{
    Light_* light = MakeLight();
    Light_* other = MakeLight();
    Light_* lights[2] = {light, other};
    EXPECT_TRUE(viewer->AddLights(lights, 2));
    EXPECT_EQ(2, light->m_refCount);
    viewer->RenderNow();
    // With lights in the scene the headlight is off; a scene without lights draws with this value
    // at 1.
    EXPECT_EQ(0u, viewer->GetRenderParams().headlightWhenNoLights);

    EXPECT_TRUE(viewer->ClearLights());
    EXPECT_TRUE(Scene().lights.empty());
    EXPECT_EQ(2, light->m_refCount);  // the scene's reference was not given back

    Scene().lights.push_back(light);  // the scene owns the reference it kept
    Light_* remove[2] = {light, other};
    // False does not mean that nothing happened: light is removed and its entry nulled, while
    // other is reported as missing.
    EXPECT_FALSE(viewer->RemoveLights(remove, 2));  // other is not in the list
    EXPECT_EQ(nullptr, remove[0]);
    EXPECT_EQ(other, remove[1]);
    EXPECT_EQ(1, light->m_refCount);
    // Two references to other remain, the test's and the one ClearLights did not return, so it is
    // released twice.
    Light_* left = other;  // the reference ClearLights left behind
    ReleaseLight(&left);
    ReleaseLight(&other);

    // A light added twice holds two references; removing it gives both back.
    Light_* twice[2] = {light, light};
    EXPECT_TRUE(viewer->AddLights(twice, 2));
    EXPECT_EQ(3, light->m_refCount);
    Light_* once[1] = {light};
    EXPECT_TRUE(viewer->RemoveLights(once, 1));
    EXPECT_TRUE(Scene().lights.empty());
    EXPECT_EQ(nullptr, once[0]);
    EXPECT_EQ(1, light->m_refCount);  // the test's own
    ReleaseLight(&light);
}

TEST_F(SceneContentTest, AcceptedProducersAreKeptOnce)
{
    EXPECT_FALSE(viewer->HasAcceptedIds());
    const GUID first = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Differs from first in the last byte alone, so ids must be compared in full. Repeats are
    // dropped both within one list and across calls, and the order of first arrival is kept.
    const GUID second = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 12}};
    const GUID* ids[] = {&first, &second, &first, nullptr};
    viewer->AddAcceptedIds(ids);
    const GUID* again[] = {&second, nullptr};
    viewer->AddAcceptedIds(again);
    EXPECT_TRUE(viewer->HasAcceptedIds());
    ASSERT_EQ(2u, viewer->m_acceptedIds.size());
    EXPECT_EQ(0, std::memcmp(&first, &viewer->m_acceptedIds[0], sizeof first));
    EXPECT_EQ(0, std::memcmp(&second, &viewer->m_acceptedIds[1], sizeof second));
}

TEST_F(SceneContentTest, AMatrixMovesTheAddedObjectsAndHostsGetCountedHandles)
{
    Object_* object = Box(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
    D3DXMATRIX offset;
    D3DXMatrixTranslation(&offset, 5, 0, 0);
    // The matrix is passed as a pointer to its first element. Moved by 5, the box from -1 to 1
    // starts at x = 4.
    viewer->AddObjects(&object, 1, &offset._11);
    D3DXVECTOR3 minimum, maximum;
    ObjectGetBoundingBox(object, &minimum, &maximum);
    EXPECT_NEAR(4.0f, minimum.x, 1e-5f);

    Object_* got = viewer->GetObject(0);
    EXPECT_EQ(object, got);
    // The test, the scene and the handle from GetObject hold one reference each, so the host must
    // release what it gets.
    EXPECT_EQ(3, object->m_refCount);
    ReleaseObject(&got);
    EXPECT_EQ(nullptr, viewer->GetObject(1));

    tolmVector<Object_*> received;
    EXPECT_TRUE(viewer->EnumObjects(&received));
    ASSERT_EQ(1u, received.Size());
    EXPECT_EQ(3, object->m_refCount);
    // EnumObjects counts its handles too; the 3 above is reached again because got was released
    // first.
    ReleaseObject(received.Element(0));

    // Starts at 1 to show that CountTriangles adds to the caller's value and does not overwrite
    // it: 1 + 24 for the box.
    int triangles = 1;
    viewer->CountTriangles(&triangles);
    EXPECT_EQ(1 + 24, triangles);
}

TEST_F(SceneContentTest, ADetailFactorRebuildsEveryObjectInItsPlace)
{
    Object_* object = Box(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
    D3DXMATRIX offset;
    D3DXMatrixTranslation(&offset, 0, 0, 3);
    viewer->AddObjects(&object, 1, &offset._11);
    viewer->SetDetailFactor(0.5f);
    ASSERT_EQ(1u, Scene().objects.size());
    Object_* rebuilt = Scene().objects[0];
    // The test still holds the old object, so its address cannot have been reused and a different
    // pointer means a new object.
    EXPECT_NE(object, rebuilt);
    EXPECT_EQ(1, object->m_refCount);  // the scene gave its reference back
    D3DXMATRIX placement;
    ObjectGetTransform(rebuilt, &placement);
    // _43 is the z part of the translation, carried over from the old object.
    EXPECT_FLOAT_EQ(3.0f, placement._43);
}

TEST_F(SceneContentTest, TheSceneKeepsItsOwnReferencesToTheBackgroundTextures)
{
    Gdiplus::Bitmap bitmap(4, 4, PixelFormat32bppARGB);
    HBITMAP handle = nullptr;
    ASSERT_EQ(Gdiplus::Ok, bitmap.GetHBITMAP(Gdiplus::Color(0xFF000000), &handle));
    TextureCreateParamsStruct_TYP params = {4, 4, 1, 21, 4, 4, 0};
    Texture_* texture = nullptr;
    ASSERT_EQ(S_OK, CreateTextureFromBitmapHandle(handle, &params, &texture));
    ::DeleteObject(handle);

    BackgroundDescStruct_TYP desc = {};
    desc.type = BACKGROUND_PICTURE;
    desc.textureCount = 1;
    desc.textures = &texture;
    viewer->SetBackground(1, &desc);
    // Gives up the test's reference, leaving the picture to the references the scene took.
    ReleaseTexture(&texture);
    ASSERT_NE(nullptr, Scene().background);
    // Built again later from the stored description, whose texture is still the scene's.
    viewer->SetBackground(1, nullptr);
    ASSERT_NE(nullptr, Scene().background);
    EXPECT_EQ(BACKGROUND_PICTURE, Scene().background->m_desc.type);
    EXPECT_EQ(1u, Scene().background->m_desc.textureCount);
    viewer->RenderNow();
    // RenderNow comes first because the background is looked up in the parameters of the drawn
    // frame.
    EXPECT_EQ(Scene().background, viewer->GetRenderParams().background);
}

TEST_F(SceneContentTest, FogIsReferencedAndSettingsReachTheFrame)
{
    const float colour[4] = {1, 1, 1, 1};
    Fog_* fog = nullptr;
    ASSERT_EQ(S_OK, CreateFog(1, 10, colour, 0, &fog));
    viewer->SetFog(fog);
    EXPECT_EQ(2, fog->m_refCount);
    Fog_* got = nullptr;
    viewer->GetFog(&got);
    EXPECT_EQ(fog, got);
    // GetFog, unlike GetObject, adds no reference, so got must not be released.
    EXPECT_EQ(2, fog->m_refCount);
    viewer->SetFog(nullptr);
    EXPECT_EQ(1, fog->m_refCount);
    viewer->SetFog(fog);
    // From here on the scene's reference alone keeps the fog alive for the last check.
    ReleaseFog(&fog);

    viewer->SetRenderFlags(0x10002);
    uint32_t flags = 0;
    viewer->GetRenderFlags(&flags);
    EXPECT_EQ(0x10002u, flags);
    EXPECT_EQ(0x10002u, viewer->GetRenderParams().mode);
    EXPECT_NE(nullptr, viewer->GetRenderParams().fog);
}

TEST_F(SceneContentTest, FrameStatisticsCountFromTheirRestart)
{
    // Two null pointers restart the count, so earlier frames and time are left out of the 2 frames
    // and 250 milliseconds below.
    viewer->GetFrameStats(nullptr, nullptr);
    clock.tick += 250;
    viewer->RenderNow();
    viewer->RenderNow();
    uint32_t frames = 0, milliseconds = 0;
    viewer->GetFrameStats(&frames, &milliseconds);
    EXPECT_EQ(2u, frames);
    EXPECT_EQ(250u, milliseconds);
}

}  // namespace
}  // namespace viewertest
