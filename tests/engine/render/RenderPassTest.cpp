// Render calls on the memory device: what is cleared, lit, drawn in which order and presented.
#include "PassFixture.h"
#include "engine/core/BackBufferPart_.h"
#include "engine/core/Light_.h"
#include "engine/core/tolmVector.h"
#include "engine/render/BackG_.h"
#include "engine/render/Fog_.h"
#include "engine/render/Material_.h"
#include "engine/render/MaterialArchive.h"
#include "engine/render/Model_.h"
#include "engine/render/PassLights.h"
#include "engine/render/RenderObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rendertest {
namespace {

// Renders through the shared parameter record and checks what the memory device recorded. Tests
// change m_params first and then call Render, so settings carry over between calls within one
// test.
class RenderPassTest : public PassFixture {
protected:
    void SetUp() override
    {
        PassFixture::SetUp();
        m_square = MakeModel(UnitSquare(), {PartRecord(0, 2, Color(1, 1, 1))});
        // Cleared after the model is made, so that the tests count only what their own render
        // calls cause.
        Primary()->ClearRecords();
    }

    // The vectors are taken by value, so their arrays stay valid until the render call returns. An
    // empty light list is passed as null with a count of 0.
    HRESULT Render(std::vector<Object_*> objects, std::vector<Light_*> lights = {})
    {
        return RenderObjects(&m_params, uint32_t(objects.size()), objects.data(), uint32_t(lights.size()),
                             lights.empty() ? nullptr : lights.data());
    }

    // The draws of the opaque and translucent passes (the pass draws nothing else here).
    std::vector<float> DrawnXs() const
    {
        std::vector<float> xs;
        for (const MemoryDraw& draw : Primary()->m_draws)
            xs.push_back(DrawnX(draw));
        return xs;
    }

    // A mirror: a square whose part is a category-level-1 surface in the plane z = d.
    Model_* Mirror(float normalZ, bool twoSided)
    {
        Material_* glass = Color(0.8f, 0.8f, 0.9f, 1.0f, twoSided);
        glass->m_flags |= MATERIAL_CATEGORY;
        glass->m_categoryValue = 1.0f;
        ModelPart part = PartRecord(0, 2, glass);
        part.lightBufferFlag = 1;
        part.category = 0x5000;
        // PartRecord zeroes the record, so x and y stay 0 and the sign of normalZ alone decides
        // which way the mirror faces.
        part.alternativeDirection[2] = normalZ;
        return MakeModel(UnitSquare(), {part});
    }

    Light_* MakeLight(D3DLIGHTTYPE type)
    {
        // The defaults come first and the type and direction overwrite them. The light is kept in
        // m_lights, and TearDown releases it, so tests must not.
        LightDescStruct_TYP desc;
        LightDescSetDefaults(&desc);
        desc.light.Type = type;
        desc.light.Direction = {0, 0, -1};
        Light_* light = nullptr;
        CreateLight(&desc, &light);
        m_lights.push_back(light);
        return light;
    }

    void TearDown() override
    {
        // Lights are released while the base fixture is still up.
        for (Light_* light : m_lights)
            ReleaseLight(&light);
        PassFixture::TearDown();
    }

    Model_* m_square = nullptr;
    std::vector<Light_*> m_lights;
};

TEST_F(RenderPassTest, ABareRecordShowsTheDefaultBackground)
{
    // With no objects there are no mirrors either, so asking for reflections must give the same
    // single clear and present as mode 0.
    for (uint32_t mode : {0u, RENDER_REFLECTIONS}) {
        Primary()->ClearRecords();
        m_params.mode = mode;
        ASSERT_EQ(S_OK, Render({}));
        ASSERT_EQ(1u, Primary()->m_clears.size());
        const MemoryClear& clear = Primary()->m_clears[0];
        EXPECT_EQ(DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL), clear.flags);
        EXPECT_EQ(ColorToD3DColor({58 / 255.0f, 110 / 255.0f, 165 / 255.0f, 1}), clear.color);
        // The low byte of a D3DCOLOR is blue. The tolerance of 1 allows for rounding when 165 /
        // 255 is turned back into a byte.
        EXPECT_NEAR(165, int(clear.color & 0xFF), 1);
        EXPECT_TRUE(Primary()->m_lights.empty()) << "no headlight unless asked for";
        EXPECT_EQ(1, Primary()->m_presents);
        EXPECT_EQ(mode, m_params.mode);
    }
    EXPECT_EQ(E_INVALIDARG, RenderObjects(nullptr, 0, nullptr, 0, nullptr));
    // The view is taken away last because the earlier calls need it.
    m_params.view = nullptr;
    EXPECT_EQ(E_INVALIDARG, Render({}));
}

TEST_F(RenderPassTest, OpaqueThenPlanarShadowsThenTransparentFromFarToNear)
{
    Model_* glass = MakeModel(UnitSquare(), {PartRecord(0, 2, Color(0, 0, 1, 0.5f))});
    Model_* otherGlass = MakeModel(UnitSquare(), {PartRecord(0, 2, Color(0, 1, 0, 0.5f))});
    // The near glass comes first in the list, so drawing in list order would fail the test. From
    // the eye at z = 10 it is 5 away and the far glass 15.
    Object_* nearGlass = Place(glass, 1, 0, 5);
    Object_* opaque = Place(m_square, -1);
    Object_* farGlass = Place(otherGlass, 0.5f, 0, -5);
    Light_* sun = MakeLight(D3DLIGHT_POINT);
    sun->m_desc.light.Position = {-1, 0, 5};
    // The complement of (1, 0.5, 0) is (0, 0.5, 1), which is what the green and blue checks on the
    // shadow expect.
    sun->m_desc.light.Diffuse = {1, 0.5f, 0, 1};
    opaque->m_shadowLights = {sun};
    // The plane 0x + 0y + 1z + 1 = 0 is z = -1.
    opaque->m_shadowPlanes = {D3DXPLANE(0, 0, 1, 1)};
    m_params.drawPlanarShadows = 1;

    ASSERT_EQ(S_OK, Render({nearGlass, opaque, farGlass}));
    const std::vector<MemoryDraw>& draws = Primary()->m_draws;
    // One draw each for the opaque square, its shadow and the two glasses. Each is told apart by
    // its x position or, for the shadow, by its colour.
    ASSERT_EQ(4u, draws.size());
    EXPECT_EQ(-1.0f, DrawnX(draws[0]));
    // The shadow: the caster flattened on z = -1 in the light's complementary colour, half opaque.
    EXPECT_FLOAT_EQ(0.5f, draws[1].diffuse.a);
    EXPECT_FLOAT_EQ(0.5f, draws[1].diffuse.g);
    EXPECT_FLOAT_EQ(1.0f, draws[1].diffuse.b);
    EXPECT_EQ(0.5f, DrawnX(draws[2]));
    EXPECT_EQ(1.0f, DrawnX(draws[3]));
    EXPECT_TRUE(draws[2].blend && draws[3].blend);
}

TEST_F(RenderPassTest, ClipPlanesAndTheObjectsExemptFromThem)
{
    // The planes keep y >= 0 and x >= -2. They go into places 0 and 3, leaving a gap, to show that
    // each keeps its own index on the device.
    const float cut[4] = {0, 1, 0, 0}, side[4] = {1, 0, 0, 2};
    m_params.clipPlane0 = cut;
    m_params.clipPlane3 = side;
    Object_* cut0 = Place(m_square, -1);
    Object_* exempt = Place(m_square, 1);
    exempt->m_clipOverride = 1;
    exempt->ApplyPartMaterial(Color(1, 0, 0), 0);  // a batch of its own
    ASSERT_EQ(S_OK, Render({cut0, exempt}));
    const std::vector<MemoryDraw>& draws = Primary()->m_draws;
    ASSERT_EQ(2u, draws.size());
    // One bit for each plane in use: bit 0 plus bit 3 is 1 + 8 = 9. The exempt object must be
    // drawn with 0.
    EXPECT_EQ(9u, draws[0].clipPlanes);
    EXPECT_EQ(0u, draws[1].clipPlanes);
    EXPECT_EQ(std::vector<float>(cut, cut + 4), Primary()->m_clipPlanes[0]);
    EXPECT_EQ(std::vector<float>(side, side + 4), Primary()->m_clipPlanes[3]);
}

TEST_F(RenderPassTest, DepthOnlyObjectsFillTheDepthBufferFirst)
{
    Object_* occluder = Place(m_square, 1);
    Object_* seen = Place(m_square, -1);
    tolmVector<Object_*> depthOnly;
    depthOnly.PushBack(occluder);
    m_params.depthOnlyObjects = &depthOnly;
    ASSERT_EQ(S_OK, Render({seen}));
    // The depth-only object is drawn as translucent: both of its sides.
    const std::vector<MemoryDraw>& draws = Primary()->m_draws;
    // Two draws for the sides of the occluder and one for the visible square, which must come
    // last.
    ASSERT_EQ(3u, draws.size());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(1.0f, DrawnX(draws[i]));
        // No colour is written, so the object leaves its mark only in depth and stencil.
        EXPECT_EQ(0u, draws[i].colorWrite);
        EXPECT_EQ(DWORD(D3DCMP_ALWAYS), draws[i].zFunc);
        EXPECT_EQ(1u, draws[i].stencilRef);
    }
    EXPECT_EQ(-1.0f, DrawnX(draws[2]));
    EXPECT_EQ(0xFu, draws[2].colorWrite);
    EXPECT_EQ(DWORD(D3DCMP_LESSEQUAL), draws[2].zFunc);
    // The last clear leaves out the colour target, so a background already drawn survives it.
    const MemoryClear& depthClear = Primary()->m_clears.back();
    EXPECT_EQ(DWORD(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL), depthClear.flags);
    // The caller's record and the object's override must read as they did before the call.
    EXPECT_EQ(&depthOnly, m_params.depthOnlyObjects);
    EXPECT_EQ(0, occluder->m_transparentOverride);
}

TEST_F(RenderPassTest, LightsBeyondTheDeviceLimitAreSetButLeftOff)
{
    g_pAllGlobals->m_devices.m_primaryLightLimit = 8;
    // 9 is neither of the two results expected below, so a value that is never written shows up.
    uint8_t complete = 9;
    m_params.lightsCompleteOut = &complete;
    std::vector<Light_*> lights;
    for (int i = 0; i < 8; ++i)
        lights.push_back(MakeLight(D3DLIGHT_DIRECTIONAL));
    ASSERT_EQ(S_OK, Render({Place(m_square, 0)}, lights));
    EXPECT_EQ(1, complete);
    // The ninth light is one more than the limit of 8. It still gets slot 8 and its description
    // reaches the device, but the lights are reported as incomplete.
    lights.push_back(MakeLight(D3DLIGHT_DIRECTIONAL));
    ASSERT_EQ(S_OK, Render({}, lights));
    EXPECT_EQ(0, complete);
    EXPECT_EQ(1u, Primary()->m_lights.count(8));
    EXPECT_EQ(8u, lights[8]->m_slot);

    // Without lights the headlight shines from the eye to the look-at point.
    Primary()->ClearRecords();
    m_params.headlightWhenNoLights = 1;
    ASSERT_EQ(S_OK, Render({}));
    ASSERT_EQ(1u, Primary()->m_lights.count(0));
    EXPECT_EQ(D3DLIGHT_DIRECTIONAL, Primary()->m_lights[0].Type);
    // The eye is at z = 10 and looks down, so the direction from it to the look-at point is -z.
    EXPECT_FLOAT_EQ(-1.0f, Primary()->m_lights[0].Direction.z);
    EXPECT_EQ(FALSE, Primary()->m_lightEnabled[8]) << "slots the last pass used are switched off";
}

TEST_F(RenderPassTest, LightDescriptionsBecomeDirect3DLights)
{
    LightDescStruct_TYP desc;
    LightDescSetDefaults(&desc);
    desc.light.Type = D3DLIGHT_SPOT;
    desc.light.Diffuse = {1, 0.5f, 0.25f, 0.75f};
    desc.light.Specular = {1, 1, 1, 1};
    desc.light.Position = {1, 2, 3};
    desc.light.Direction = {0, 0, -1};
    desc.light.Theta = 0.5f;
    // The outer angle is smaller than the inner one of 0.5, which Direct3D does not allow, so the
    // conversion has to bring Theta down.
    desc.light.Phi = 0.4f;
    // Direct3D divides by the sum of the attenuation terms. With all three at 0 that would be a
    // division by zero, so Attenuation0 is expected to come out as 1.
    desc.light.Attenuation0 = desc.light.Attenuation1 = desc.light.Attenuation2 = 0;
    desc.diffuseOn = 1;
    desc.specularOn = 0;
    desc.spotCone = 1;
    // An intensity of 2 and the factor 0.5 passed below cancel out, so green stays 0.5.
    desc.intensity = 2;
    D3DXMATRIX move;
    D3DXMatrixTranslation(&move, 10, 0, 0);
    D3DLIGHT8 out;
    LightDescToD3DLight(desc, &out, 0.5f, &move);
    // The translation moves the position, 1 + 10 = 11, but must leave the direction alone.
    EXPECT_FLOAT_EQ(11, out.Position.x);
    EXPECT_FLOAT_EQ(-1, out.Direction.z);
    EXPECT_FLOAT_EQ(0, out.Direction.x);
    EXPECT_FLOAT_EQ(0.5f, out.Diffuse.g);
    EXPECT_FLOAT_EQ(0.75f, out.Diffuse.a);
    EXPECT_FLOAT_EQ(0, out.Specular.r);
    EXPECT_FLOAT_EQ(1, out.Attenuation0);
    // 0.36 is 0.9 * 0.4, a little inside Phi. With spotCone off, the check further down expects
    // Theta to equal Phi at 0.4.
    EXPECT_FLOAT_EQ(0.36f, out.Theta) << "a cone narrower than its core";
    desc.spotCone = 0;
    LightDescToD3DLight(desc, &out, 1.0f, nullptr);
    EXPECT_FLOAT_EQ(1, out.Falloff);
    EXPECT_FLOAT_EQ(0.4f, out.Theta);
}

// Reads the view's near and far planes while the objects are drawn.
class NearFarProbe : public PassFilter {
public:
    uint32_t GetSubPassCount() override { return 1; }
    bool PrepareSubPass(uint32_t, void*, RenderParamsStruct_TYP* params) override
    {
        // The planes must be read here, during the call, because the view has its own values back
        // once the render returns.
        params->view->GetNearFar(&nearPlane, &farPlane);
        return false;
    }
    float nearPlane = 0, farPlane = 0;
};

TEST_F(RenderPassTest, AutomaticNearAndFarFitWhatIsDrawn)
{
    NearFarProbe probe;
    m_params.passFilter = &probe;
    m_view->m_params.autoNearFar = 1;
    Model_* tiny = MakeModel(Square(-0.01f, -0.01f, 0.01f, 0.01f), {PartRecord(0, 2)});
    // Half the diagonal of a square with sides of 0.02, about 0.0141.
    const float r = 0.01f * std::sqrt(2.0f);  // the bounding sphere's radius
    // An object at z = 0 is 10 from the eye, so the planes lie one radius either side of 10. An
    // object at the eye gives the smallest near plane, 0.05, with the far plane 1 behind it. One
    // at z = -2000 is 2010 away, but the far plane stops at 1000.
    struct Case {
        std::vector<float> z;
        float nearPlane, farPlane;
    };
    // Eye at z = 10 looking down.
    const Case cases[] = {{{0}, 10 - r, 10 + r},
                          {{10}, 0.05f, 1.05f},  // nothing in front of the eye
                          {{0, -2000}, 10 - r, 1000}};
    for (const Case& c : cases) {
        std::vector<Object_*> objects;
        for (float z : c.z)
            objects.push_back(Place(tiny, 0, 0, z));
        ASSERT_EQ(S_OK, Render(objects));
        EXPECT_NEAR(c.nearPlane, probe.nearPlane, 1e-3f) << c.z[0];
        EXPECT_NEAR(c.farPlane, probe.farPlane, 1e-3f) << c.z[0];
        float nearPlane, farPlane;
        // The fitted planes hold only during the render; afterwards the view reports its own 1 and
        // 100 again.
        m_view->GetNearFar(&nearPlane, &farPlane);
        EXPECT_EQ(1.0f, nearPlane);
        EXPECT_EQ(100.0f, farPlane);
    }
    EXPECT_TRUE(Primary()->m_draws.empty()) << "the filter declined every sub-pass";
}

// Draws sub-pass 0 as it is and sub-pass 1 with a clip plane of its own; declines sub-pass 2.
class ClippingFilter : public PassFilter {
public:
    uint32_t GetSubPassCount() override { return 3; }
    bool PrepareSubPass(uint32_t index, void* scratch, RenderParamsStruct_TYP* params) override
    {
        // Notes for each call whether the record arrives without a clip plane and with scratch
        // memory. Since sub-pass 1 sets a plane, a true entry for sub-pass 2 proves that the
        // change was not carried over.
        seen.push_back(params->clipPlane0 == nullptr && scratch != nullptr);
        if (index == 1)
            params->clipPlane0 = plane;
        return index < 2;
    }
    // The record keeps a pointer to this array, so it has to live as long as the filter and cannot
    // be a local of PrepareSubPass.
    const float plane[4] = {0, 1, 0, 0};
    std::vector<bool> seen;
};

TEST_F(RenderPassTest, APassFilterSplitsTheObjectsIntoSubPasses)
{
    ClippingFilter filter;
    m_params.passFilter = &filter;
    std::vector<Light_*> lights = {MakeLight(D3DLIGHT_DIRECTIONAL)};
    ASSERT_EQ(S_OK, Render({Place(m_square, 0)}, lights));
    EXPECT_EQ((std::vector<bool>{true, true, true}), filter.seen) << "every sub-pass starts from the record";
    // Three sub-passes were prepared, but the last was declined, so only two draws follow.
    ASSERT_EQ(2u, Primary()->m_draws.size());
    EXPECT_EQ(0u, Primary()->m_draws[0].clipPlanes);
    EXPECT_EQ(1u, Primary()->m_draws[1].clipPlanes);
    EXPECT_EQ(nullptr, m_params.clipPlane0);
    // After each sub-pass that another follows, the lights are switched on again.
    EXPECT_EQ(TRUE, Primary()->m_lightEnabled[0]);
}

TEST_F(RenderPassTest, MirrorGroupsByPlane)
{
    // Makes the tilted normal (tilt, 0, 0.999) a unit vector, so its dot product with (0, 0, 1) is
    // 0.999. Tilt is about 0.0447.
    const float tilt = std::sqrt(1.0f - 0.999f * 0.999f);
    struct Case {
        const char* name;
        float second[4];
        size_t groups;
    };
    // Both limits are strict: a distance of 0.0099 still joins the first plane and 0.01 does not,
    // and a dot product of exactly 0.999 is already too small. Opposite normals give -1, so the
    // two faces of one plane are separate groups.
    const Case cases[] = {
        {"same plane", {0, 0, 1, 0}, 1},
        {"distance just inside", {0, 0, 1, 0.0099f}, 1},
        {"distance 0.01 apart", {0, 0, 1, 0.01f}, 2},
        {"normals at exactly 0.999", {tilt, 0, 0.999f, 0}, 2},
        {"facing the other way", {0, 0, -1, 0}, 2},
    };
    for (const Case& c : cases) {
        // The first and third entries share a plane, with the tested one between them, so a group
        // must also take in members that are not neighbours.
        std::vector<MirrorEntry> entries = {{0, 0, {0, 0, 1, 0}, 0, 0},
                                            {1, 0, {c.second[0], c.second[1], c.second[2], c.second[3]}, 0, 0},
                                            {2, 0, {0, 0, 1, 0}, 0, 0}};
        EXPECT_EQ(c.groups, GroupMirrors(entries).size()) << c.name;
        // Group numbers start at 2 and are written back into the entries, so a second group gets
        // 3.
        EXPECT_EQ(2, entries[0].group);
        EXPECT_EQ(2, entries[2].group);
        EXPECT_EQ(c.groups == 1 ? 2 : 3, entries[1].group) << c.name;
    }
}

TEST_F(RenderPassTest, MirrorsAddAStencilPassAndAReflectedPassPerGroup)
{
    Model_* facing = Mirror(1, false);
    Model_* away = Mirror(-1, false);
    Model_* awayTwoSided = Mirror(-1, true);
    m_params.categoryLevel = 3;
    m_params.mode = RENDER_REFLECTIONS;
    // -1 cannot be a count, so a result that is never written is noticed.
    int32_t groups = -1;
    m_params.mirrorGroupCountOut = &groups;
    // The two facing mirrors lie in the plane z = 0 and make one group. The third turns its only
    // visible side away from the eye and is not counted.
    ASSERT_EQ(S_OK, Render({Place(facing, -1), Place(facing, 1), Place(away, 0, 1, 2)}));
    EXPECT_EQ(1, groups);
    // While a place for the count is given, the call only counts mirrors and neither draws nor
    // presents.
    EXPECT_TRUE(Primary()->m_draws.empty());
    EXPECT_EQ(0, Primary()->m_presents);
    // Being two-sided, the turned mirror now counts. It lies at z = 2 and faces the other way,
    // hence a second group.
    ASSERT_EQ(S_OK, Render({Place(facing, -1), Place(awayTwoSided, 0, 1, 2)}));
    EXPECT_EQ(2, groups);
    EXPECT_EQ(RENDER_REFLECTIONS, m_params.mode);

    // Outline modes past 0x100 have no reflections: one plain pass.
    m_params.mode = RENDER_REFLECTIONS | 0x101;
    groups = -1;
    ASSERT_EQ(S_OK, Render({Place(facing, -1)}));
    EXPECT_EQ(0, groups);
    EXPECT_EQ(1, Primary()->m_presents);
    EXPECT_EQ(RENDER_REFLECTIONS | 0x101, m_params.mode);
    Primary()->ClearRecords();
    m_params.mode = RENDER_REFLECTIONS;

    m_params.mirrorGroupCountOut = nullptr;
    // The list is empty and adds no draws; it is there to check that the caller's pointer is put
    // back after the passes.
    tolmVector<Object_*> none;
    m_params.depthOnlyObjects = &none;
    Object_* mirror = Place(facing, 0);
    // The box stands 1 in front of the mirror plane z = 0, so its reflection is expected at z =
    // -1.
    Object_* box = Place(m_square, 0, 1, 1);
    ASSERT_EQ(S_OK, Render({mirror, box}));
    EXPECT_EQ(1, Primary()->m_presents);
    EXPECT_EQ(2, facing->m_parts[0].stencilReference);
    EXPECT_EQ(RENDER_REFLECTIONS, m_params.mode);
    EXPECT_EQ(&none, m_params.depthOnlyObjects);
    EXPECT_EQ(0, m_view->m_params.autoNearFar);

    // Stencil pass: the mirror writes its group number. Reflected pass: the box mirrored in z = 0,
    // only where the stencil holds 2. Final pass: the mirror over its reflection, then the rest.
    const std::vector<MemoryDraw>& draws = Primary()->m_draws;
    ASSERT_GE(draws.size(), 6u);
    EXPECT_EQ(0u, draws[0].colorWrite);
    EXPECT_EQ(DWORD(D3DCMP_ALWAYS), draws[0].stencilFunc);
    // Nothing placed here has a negative z, so the first draw with one must belong to the
    // reflected pass.
    const auto reflected = std::find_if(draws.begin(), draws.end(), [](const MemoryDraw& d) { return d.world._43 < 0; });
    ASSERT_NE(draws.end(), reflected);
    EXPECT_FLOAT_EQ(-1.0f, reflected->world._43);
    EXPECT_EQ(DWORD(D3DCMP_EQUAL), reflected->stencilFunc);
    EXPECT_EQ(2u, reflected->stencilRef);
    EXPECT_EQ(0xFu, reflected->colorWrite);
}

// Under a sky that does not fill, the stencil pass clears depth and stencil at once; the final pass
// clears depth only within the mirrors' area where the passes before kept to it (a device that
// limits drawing to a rectangle), else the whole view.
TEST_F(RenderPassTest, ReflectionsClearWhatThePassesBeforeLeft)
{
    BackgroundDescStruct_TYP sky;
    BackgroundDescSetDefaults(&sky);
    BackG_* background = nullptr;
    ASSERT_EQ(S_OK, CreateBackground(&sky, &background));
    m_params.background = background;
    m_params.categoryLevel = 3;
    m_params.mode = RENDER_REFLECTIONS;
    Object_* mirror = Place(Mirror(1, false), 0);
    Object_* box = Place(m_square, 0, 1, 1);
    for (const bool scissors : {false, true}) {
        Primary()->m_scissors = scissors;
        Primary()->ClearRecords();
        ASSERT_EQ(S_OK, Render({mirror, box}));
        const std::vector<MemoryClear>& clears = Primary()->m_clears;
        ASSERT_GE(clears.size(), 3u);
        EXPECT_EQ(DWORD(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL), clears[0].flags) << scissors;
        EXPECT_EQ(0u, clears[0].rectCount);
        // Exactly one clear may touch the stencil, because the group numbers written after it have
        // to last through the later passes.
        EXPECT_EQ(1, std::count_if(clears.begin(), clears.end(), [](const MemoryClear& c) {
                      return (c.flags & D3DCLEAR_STENCIL) != 0;
                  }));
        const MemoryClear& last = clears.back();
        EXPECT_EQ(DWORD(D3DCLEAR_ZBUFFER), last.flags);
        EXPECT_EQ(1.0f, last.z);
        if (!scissors) {
            EXPECT_EQ(0u, last.rectCount);
            continue;
        }
        ASSERT_EQ(1u, last.rectCount);
        const RECT& client = m_params.backBuffer->m_clientRect;
        const LONG width = client.right - client.left, height = client.bottom - client.top;
        // The rectangle must not be empty, yet must cover less than the client area; otherwise it
        // would limit nothing.
        EXPECT_LT(0, last.rect.x2 - last.rect.x1);
        EXPECT_LT(0, last.rect.y2 - last.rect.y1);
        EXPECT_LT((last.rect.x2 - last.rect.x1) * (last.rect.y2 - last.rect.y1), width * height);
    }
    // The record lets go of the background before it is released, and a null background selects
    // the plain colour for the renders below.
    m_params.background = nullptr;
    ReleaseBackground(&background);

    // Under a plain colour the final pass fills around the mirrors within that area only: outside
    // it the stencil pass's clear left the colour and a stencil of 0.
    for (const bool scissors : {false, true}) {
        Primary()->m_scissors = scissors;
        Primary()->ClearRecords();
        ASSERT_EQ(S_OK, Render({mirror, box}));
        ASSERT_EQ(1u, Primary()->m_screenFans.size());
        const std::array<float, 4>& fill = Primary()->m_screenFans[0];
        const MemoryClear& depth = Primary()->m_clears.back();
        EXPECT_EQ(DWORD(D3DCLEAR_ZBUFFER), depth.flags);
        if (!scissors) {
            EXPECT_EQ(0u, depth.rectCount);
            EXPECT_EQ(0.0f, fill[0]);
            EXPECT_EQ(0.0f, fill[1]);
            continue;
        }
        ASSERT_EQ(1u, depth.rectCount);
        // The fill and the depth clear must cover the same rectangle, so the corners are compared
        // one by one as floats.
        EXPECT_EQ(float(depth.rect.x1), fill[0]);
        EXPECT_EQ(float(depth.rect.y1), fill[1]);
        EXPECT_EQ(float(depth.rect.x2), fill[2]);
        EXPECT_EQ(float(depth.rect.y2), fill[3]);
    }
}

TEST_F(RenderPassTest, LostDevicesSkipTheFrameAndResetDevicesDrawAgain)
{
    Object_* object = Place(m_square, 0);
    Primary()->m_cooperativeLevel = D3DERR_DEVICELOST;
    // A lost device is no error for the caller: the call succeeds, nothing is drawn or presented,
    // and the part must not stay marked as busy.
    ASSERT_EQ(S_OK, Render({object}));
    EXPECT_TRUE(Primary()->m_draws.empty());
    EXPECT_EQ(0, Primary()->m_presents);
    EXPECT_EQ(0, m_backBuffer->m_parts[0]->m_busy);

    // This state means the device can be reset, so the same call resets it once and still draws
    // and presents the frame.
    Primary()->m_cooperativeLevel = D3DERR_DEVICENOTRESET;
    ASSERT_EQ(S_OK, Render({object}));
    EXPECT_EQ(1, Primary()->m_resets);
    EXPECT_EQ(1u, Primary()->m_draws.size());
    EXPECT_EQ(1, Primary()->m_presents);
}

TEST_F(RenderPassTest, OneObjectAlone)
{
    Object_* object = Place(m_square, 0);
    Object_* instance = Place(m_square, 1);
    object->m_instances = {instance};
    // Modes 6 and 8 are refused with E_FAIL, while a missing back buffer gives E_INVALIDARG.
    EXPECT_EQ(E_FAIL, RenderObject(m_backBuffer.get(), m_view, 6, 0, object));
    EXPECT_EQ(E_FAIL, RenderObject(m_backBuffer.get(), m_view, 8, 0, object));
    EXPECT_EQ(E_INVALIDARG, RenderObject(nullptr, m_view, 0, 0, object));
    ASSERT_EQ(S_OK, RenderObject(m_backBuffer.get(), m_view, RENDER_WIREFRAME | 2, 0xFF000000, object));
    // One draw shows that the instance was left out, and the check further down that the list of
    // instances was put back afterwards.
    ASSERT_EQ(1u, Primary()->m_draws.size());
    EXPECT_EQ(DWORD(D3DFILL_WIREFRAME), Primary()->m_draws[0].fillMode);
    EXPECT_EQ(0xFF000000u, Primary()->m_clears.at(0).color);
    EXPECT_EQ(std::vector<Object_*>{instance}, object->m_instances);
    // The test made this link by hand, so it takes it out again before tear-down.
    object->m_instances.clear();
}

TEST_F(RenderPassTest, AFillingFogReplacesTheBackground)
{
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    Fog_* fog = nullptr;
    ASSERT_EQ(S_OK, CreateFog(5, 50, grey, 1, &fog));
    m_params.fog = fog;
    ASSERT_EQ(S_OK, Render({Place(m_square, 0)}));
    ASSERT_EQ(1u, Primary()->m_clears.size());
    // 0.5 * 255 is 127.5, which is cut to 127, or 7F in each channel.
    EXPECT_EQ(0xFF7F7F7Fu, Primary()->m_clears[0].color);
    EXPECT_EQ(TRUE, Primary()->RenderState(D3DRS_FOGENABLE));
    float end = 0;
    DWORD bits = Primary()->RenderState(D3DRS_FOGEND);
    // Direct3D 8 passes float render states as the bits of a DWORD, so the bytes are copied back;
    // a cast would convert the number instead.
    std::memcpy(&end, &bits, 4);
    EXPECT_EQ(50.0f, end);

    // Without filling, the background is drawn first and the fog applied after it.
    fog->m_fill = 0;
    Primary()->ClearRecords();
    ASSERT_EQ(S_OK, Render({}));
    ASSERT_EQ(1u, Primary()->m_clears.size());
    EXPECT_NE(0xFF7F7F7Fu, Primary()->m_clears[0].color);
    EXPECT_EQ(TRUE, Primary()->RenderState(D3DRS_FOGENABLE));
    ReleaseFog(&fog);
}

}  // namespace
}  // namespace rendertest
