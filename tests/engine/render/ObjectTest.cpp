/*
 * Checks what an Object_ derives from its model and its placement: world matrix, inverse,
 * determinant, bounds and size on screen. Most tests build a model through the fixture, create an
 * object on it, change it through the Object functions or directly through its members, and
 * compare the results with values worked out by hand. Objects and models are linked both ways: the
 * object holds a reference to its model and the model lists its objects. Part overrides are even
 * written into the model's own parts for a while. The tests therefore release what they create
 * and, where ownership matters, check the counts on both sides.
 */
#include "SceneFixture.h"

#include "engine/core/Light_.h"
#include "engine/core/View_.h"
#include "engine/render/Material_.h"
#include "engine/render/Object_.h"
#include "engine/render/ObjectInterface.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace rendertest {
namespace {

// Compares element by element with non-fatal checks, so one failure reports all differing
// elements. A tolerance of 0 demands equal values.
void ExpectMatrixNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.m[r][c], actual.m[r][c], tolerance) << "element " << r << "," << c;
    }
}

D3DXMATRIX Placement()
{
    D3DXMATRIX turn, move;
    D3DXMatrixRotationX(&turn, 0.5f);
    D3DXMatrixTranslation(&move, 3, -2, 1);
    // D3DX matrices act on row vectors, so the left factor applies first: the point is turned,
    // then moved. With both a turn and a move in it, a product taken in the wrong order gives a
    // different matrix.
    return turn * move;
}

using ObjectTest = SceneFixture;

TEST_F(ObjectTest, PlacementReadsBackAndTurnedModelsTurnTheWorld)
{
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, 3.14159265f);
    const D3DXMATRIX placement = Placement();
    for (uint8_t turned : {0, 1}) {
        Model_* model = MakeModel(Cube(), {PartRecord(0, 12)}, turned);
        Object_* object = nullptr;
        ASSERT_EQ(S_OK, CreateObject(model, &object, nullptr));
        ASSERT_EQ(S_OK, ObjectSetTransform(object, &placement));
        D3DXMATRIX back, world;
        ASSERT_EQ(S_OK, ObjectGetTransform(object, &back));
        ASSERT_EQ(S_OK, ObjectGetWorldMatrix(object, &world));
        ExpectMatrixNear(placement, back);
        // For a turned model the half turn about z is applied before the placement.
        // ObjectGetTransform leaves it out and returns what was set, while ObjectGetWorldMatrix
        // includes it.
        ExpectMatrixNear(turned ? turn * placement : placement, world);

        // The clone has the same world, also for a turned model.
        Object_* clone = object->Clone();
        ASSERT_NE(nullptr, clone);
        // Comparing the stored matrices catches a clone that applies the turn a second time: two
        // half turns cancel, and its world would be the bare placement.
        ExpectMatrixNear(*object->m_world, *clone->m_world);
        delete clone;
        ReleaseObject(&object);
    }
}

TEST_F(ObjectTest, ScalesBeyondTheLimitFallBackToTheIdentity)
{
    Model_* model = MakeModel(Cube(), {PartRecord(0, 12)});
    Object_* object = nullptr;
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 300, 300, 300);  // determinant 2.7e7
    // Creation still succeeds with a scale over the limit; the matrix is replaced instead of being
    // refused.
    ASSERT_EQ(S_OK, CreateObject(model, &object, &scale));
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // World, inverse and determinant must fall back together, or they would describe different
    // placements.
    ExpectMatrixNear(identity, *object->m_world, 0.0f);
    ExpectMatrixNear(identity, *object->m_inverseWorld, 0.0f);
    EXPECT_EQ(1.0f, object->m_determinant);

    D3DXMatrixScaling(&scale, -2, 2, 2);
    ASSERT_EQ(S_OK, ObjectSetTransform(object, &scale));
    // The determinant keeps its sign, -2 * 2 * 2 = -8, so a mirrored placement remains
    // recognisable. The inverse holds 1 / -2 = -0.5 in its first element.
    EXPECT_FLOAT_EQ(-8.0f, object->m_determinant);
    EXPECT_FLOAT_EQ(-0.5f, object->m_inverseWorld->_11);
    ReleaseObject(&object);
}

TEST_F(ObjectTest, BoundsFollowThePlacementAndAreRecomputedAfterChanges)
{
    Model_* model = MakeModel(Cube(), {PartRecord(0, 12)});
    D3DXMATRIX scale, move;
    D3DXMatrixScaling(&scale, 2, 1, 1);
    D3DXMatrixTranslation(&move, 10, 0, 0);
    const D3DXMATRIX placement = scale * move;
    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &object, &placement));
    D3DXVECTOR3 low, high;
    ASSERT_EQ(S_OK, ObjectGetBoundingBox(object, &low, &high));
    // The cube reaches from -1 to 1. Scaling x by 2 gives -2 to 2, and the move by 10 gives 8 to
    // 12, while z is unchanged.
    EXPECT_FLOAT_EQ(8.0f, low.x);
    EXPECT_FLOAT_EQ(12.0f, high.x);
    EXPECT_FLOAT_EQ(-1.0f, low.z);
    EXPECT_FLOAT_EQ(10.0f, object->m_worldCentre[0]);
    // The radius is half the diagonal of the placed box of 4 by 2 by 2: sqrt(24) / 2, about 2.45.
    EXPECT_NEAR(std::sqrt(16.0f + 4 + 4) / 2, object->m_worldRadius, 1e-5f);
    EXPECT_EQ(1, object->m_boundsValid);

    // The clock of an object whose model does not move keeps its bounds.
    ObjectSetAnimationTime(object, 2.0f);
    EXPECT_EQ(1, object->m_boundsValid);
    EXPECT_EQ(2.0f, object->m_animationTime);
    // A null transform stands for the identity. The low x of -1 read next shows that the cached 8
    // was discarded.
    ASSERT_EQ(S_OK, ObjectSetTransform(object, nullptr));
    ObjectGetBoundingBox(object, &low, &high);
    EXPECT_FLOAT_EQ(-1.0f, low.x);

    // An object of an empty model keeps the starting values.
    Model_ empty;
    // Declared after the model, the object is destroyed first, while the model it points to still
    // exists.
    Object_ lone(&empty, nullptr, nullptr, 0);
    lone.GetBounds(&low, &high);
    // The starting box is inside out, low above high, so the first point added would replace both
    // ends. Code that reads the bounds of an empty model has to expect this.
    EXPECT_EQ(1e10f, low.x);
    EXPECT_EQ(-1e10f, high.x);
    ReleaseObject(&object);
}

TEST_F(ObjectTest, AnAnimatedObjectsBoundsFollowItsClock)
{
    Model_* model = MakeModel(Cube(), {PartRecord(0, 12)});
    GiveRisingAnimation(*model, {0});
    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &object, nullptr));
    D3DXVECTOR3 low, high;
    // The animation lifts the cube by 2 per second, so time 1 gives z from 1 to 3. The repeated 1
    // checks that an unchanged clock keeps the result, and the return to 0 that the bounds come
    // back down instead of growing.
    for (const float time : {0.0f, 1.0f, 1.0f, 0.0f}) {
        ObjectSetAnimationTime(object, time);
        ASSERT_EQ(S_OK, ObjectGetBoundingBox(object, &low, &high));
        EXPECT_NEAR(-1.0f + 2.0f * time, low.z, 1e-5f) << "at " << time << " s";
        EXPECT_NEAR(1.0f + 2.0f * time, high.z, 1e-5f) << "at " << time << " s";
    }
    ReleaseObject(&object);
}

TEST_F(ObjectTest, CullingAgainstPlanes)
{
    Model_* model = MakeModel(Cube(), {PartRecord(0, 12)});
    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &object, nullptr));
    const float r = std::sqrt(3.0f);
    std::vector<D3DXPLANE> planes;
    // The function returns true for an object that is kept. With no planes at all it returns
    // false.
    EXPECT_FALSE(object->CullByPlanes(planes, nullptr, nullptr, nullptr));

    // Near plane 5 below the centre, far plane facing back; side planes all around.
    planes = {D3DXPLANE(0, 0, 1, 5), D3DXPLANE(0, 0, -1, 50), D3DXPLANE(1, 0, 0, 5), D3DXPLANE(-1, 0, 0, 5),
              D3DXPLANE(0, 1, 0, 5), D3DXPLANE(0, -1, 0, 5)};
    float nearDistance = 0, farDistance = 0;
    EXPECT_TRUE(object->CullByPlanes(planes, nullptr, &nearDistance, &farDistance));
    // The centre lies 5 in front of the first plane and the sphere's radius is sqrt(3), about
    // 1.73, so the range is about 3.27 to 6.73. Both distances are measured from that first plane,
    // not from the far one.
    EXPECT_NEAR(5 - r, nearDistance, 1e-5f);
    EXPECT_NEAR(5 + r, farDistance, 1e-5f);

    // With near and far asked for, the first two planes are not tested.
    planes[0] = D3DXPLANE(0, 0, 1, -10);
    EXPECT_TRUE(object->CullByPlanes(planes, nullptr, &nearDistance, &farDistance));
    EXPECT_FALSE(object->CullByPlanes(planes, nullptr, nullptr, nullptr));
    planes[0] = D3DXPLANE(0, 0, 1, 5);
    // A sphere just touching a side plane from outside is still in; beyond its radius it is out.
    planes[2] = D3DXPLANE(1, 0, 0, -r + 0.01f);
    EXPECT_TRUE(object->CullByPlanes(planes, nullptr, nullptr, nullptr));
    D3DXMATRIX move;
    D3DXMatrixTranslation(&move, -1, 0, 0);
    EXPECT_FALSE(object->CullByPlanes(planes, &move, nullptr, nullptr));
    ReleaseObject(&object);
}

TEST_F(ObjectTest, ProjectedSizeAndTheDetailThreshold)
{
    // 39 faces, and 40.
    MeshArrays mesh;
    for (int i = 0; i < 20; ++i)
        mesh = Join(mesh, Square(-1, -1, 1, 1));
    // Both models use the same 40-face mesh, and the part length alone makes the difference, so
    // the two objects look alike in size.
    Model_* small = MakeModel(mesh, {PartRecord(0, 39)});
    Model_* large = MakeModel(mesh, {PartRecord(0, 40)});
    View_* view = nullptr;
    const D3DVECTOR eye = {0, 0, 20}, at = {0, 0, 0}, up = {0, 1, 0};
    ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 4.0f, 4.0f, 1.0f, 100.0f, &view));
    Object_* a = nullptr;
    Object_* b = nullptr;
    ASSERT_EQ(S_OK, CreateObject(small, &a, nullptr));
    ASSERT_EQ(S_OK, CreateObject(large, &b, nullptr));
    // The window is 4 wide at the look-at point: the sphere of diameter 2 sqrt(2) covers 70.7 %.
    const float size = b->ProjectedSize(100, 100, view);
    EXPECT_NEAR(100.0f * 2 * std::sqrt(2.0f) / 4, size, 0.5f);
    // With 39 faces the object is not reported as below the threshold, even with a limit of 1000
    // far above its size of about 71. The same limit gives true at 40 faces, and a limit of 10
    // gives false because 71 is above it.
    EXPECT_FALSE(a->BelowDetailThreshold(1000, 100, 100, view));
    EXPECT_TRUE(b->BelowDetailThreshold(1000, 100, 100, view));
    EXPECT_FALSE(b->BelowDetailThreshold(10, 100, 100, view));

    // Behind the eye: size 0.
    D3DXMATRIX behind;
    // The eye stands at z 20 and looks towards 0, so z 40 is behind it.
    D3DXMatrixTranslation(&behind, 0, 0, 40);
    ObjectSetTransform(b, &behind);
    EXPECT_EQ(0.0f, b->ProjectedSize(100, 100, view));
    ReleaseObject(&a);
    ReleaseObject(&b);
    ReleaseView(&view);
}

TEST_F(ObjectTest, CloneCopiesWhatTheObjectHoldsButItsLightAndCaches)
{
    Material_* red = Color(1, 0, 0);
    // The model has one light input, so the object has a model light slot 0 to fill.
    Model_* model = MakeModel(Cube(), {PartRecord(0, 6), PartRecord(6, 6)}, 0,
                              {ModelLightInput{{1, 1, 1}, {0, 0, 5}, {}}});
    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &object, nullptr));
    object->m_partMaterials[1] = red;
    // The material is written straight into the array, so the reference the object gives up on
    // release has to be taken by hand.
    red->AddRef();
    LightDescStruct_TYP desc;
    LightDescSetDefaults(&desc);
    Light_* lamp = nullptr;
    Light_* attached = nullptr;
    CreateLight(&desc, &lamp);
    CreateLight(&desc, &attached);
    ASSERT_EQ(S_OK, ObjectSetModelLight(object, 0, lamp));
    ASSERT_EQ(S_OK, ObjectSetLight(object, attached));
    object->m_name = "door";
    object->m_animationTime = 1.5f;
    object->m_clipOverride = 1;
    object->m_drawOverrides.push_back(PartOverride{1, 0, {0, 0, 1}, {1, 2, 3, 4}, 0, 0, {}, {}});
    object->m_stretches.push_back(StretchRecord{{1, 0, 0}, 0, 1, 2, 0});

    Object_* clone = object->Clone();
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(model, clone->m_model);
    EXPECT_EQ(2, model->m_objectCount);
    EXPECT_EQ(red, clone->m_partMaterials[1]);
    EXPECT_EQ(nullptr, clone->m_partMaterials[0]);
    // One reference each for the test's side, the object and the clone. The lamp counts the same
    // way.
    EXPECT_EQ(3, red->m_refCount);
    ASSERT_NE(nullptr, clone->m_modelLights);
    EXPECT_EQ(lamp, clone->m_modelLights[0]);
    EXPECT_EQ(3, lamp->m_refCount);
    // The attached light is not shared with the clone, unlike the model lights, so a clone that
    // needs one must be given it separately.
    EXPECT_EQ(nullptr, clone->m_light);
    EXPECT_EQ("door", clone->m_name);
    EXPECT_EQ(1.5f, clone->m_animationTime);
    EXPECT_EQ(1, clone->m_clipOverride);
    EXPECT_EQ(1u, clone->m_drawOverrides.size());
    EXPECT_EQ(1u, clone->m_stretches.size());

    delete clone;
    // Deleting the clone gives back exactly the references it took, and the original's stay valid.
    EXPECT_EQ(2, red->m_refCount);
    EXPECT_EQ(2, lamp->m_refCount);
    ReleaseObject(&object);
    EXPECT_EQ(1, red->m_refCount);
    EXPECT_EQ(1, lamp->m_refCount);
    EXPECT_EQ(1, attached->m_refCount);
    ReleaseLight(&lamp);
    ReleaseLight(&attached);
}

TEST_F(ObjectTest, TheLastObjectLeavesItsModel)
{
    Model_* model = MakeModel(Cube(), {PartRecord(0, 12)});
    Object_* first = nullptr;
    Object_* second = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &first, nullptr));
    ASSERT_EQ(S_OK, CreateObject(model, &second, nullptr));
    // One reference from the fixture and one for each of the two objects.
    EXPECT_EQ(3, model->m_refCount);
    ASSERT_EQ(2u, model->m_objects.size());
    EXPECT_EQ(first, model->m_objects[0]);
    ReleaseObject(&first);
    // Releasing an object also takes it off the model's list, which would otherwise keep a
    // dangling pointer.
    ASSERT_EQ(1u, model->m_objects.size());
    EXPECT_EQ(second, model->m_objects[0]);
    ReleaseObject(&second);
    EXPECT_TRUE(model->m_objects.empty());
    EXPECT_EQ(0, model->m_objectCount);
    EXPECT_EQ(1, model->m_refCount);
}

TEST_F(ObjectTest, GrowthScalesAboutTheModelsFloor)
{
    Model_* model = MakeModel(Square(-1, -1, 1, 1, 2), {PartRecord(0, 2)});
    model->m_ownBox[2] = 2.0f;  // the square's floor
    model->m_growthEnabled = 1;
    model->m_growthStartTime = 0;
    model->m_growthEndTime = 10;
    model->m_growthStartScale[0] = model->m_growthStartScale[1] = model->m_growthStartScale[2] = 0.5f;
    D3DXMATRIX move;
    D3DXMatrixTranslation(&move, 5, 0, 0);
    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &object, &move));
    struct Case {
        float time;
        float scale;
    };
    // Growth runs linearly from 0.5 to 1 over times 0 to 10, so time 5 gives 0.5 + 0.5 * 0.5 =
    // 0.75. Times before the start and after the end are clamped to 0.5 and 1.
    for (const Case& c : {Case{-1, 0.5f}, Case{5, 0.75f}, Case{20, 1.0f}}) {
        object->SetGrowthTime(c.time);
        // This corner lies on the floor at z 2. Scaling about the origin would pull it down to z 1
        // at scale 0.5, while scaling about the floor leaves z alone and changes x to 5 plus the
        // scale.
        D3DXVECTOR3 corner(1, 1, 2), placed;
        D3DXVec3TransformCoord(&placed, &corner, object->m_world);
        EXPECT_NEAR(5 + c.scale, placed.x, 1e-5f) << c.time;
        EXPECT_NEAR(2.0f, placed.z, 1e-5f) << c.time;  // the floor stays
        D3DXMATRIX world;
        ObjectGetWorldMatrix(object, &world);
        // The growth is part of m_world but not of the matrix handed out, which stays the plain
        // placement at each time.
        ExpectMatrixNear(move, world);
    }
    ReleaseObject(&object);
}

TEST_F(ObjectTest, PartOverridesStandInWhileApplied)
{
    Model_* model = MakeModel(Cube(), {PartRecord(0, 6), PartRecord(6, 6)});
    model->m_parts[1].category = 0x5123;
    // A value other than the default, so that the checks after the restore can tell a saved
    // direction from a cleared one.
    model->m_parts[1].alternativeDirection[0] = 7;
    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &object, nullptr));
    object->m_drawOverrides.push_back(PartOverride{1, 0, {0, 0, 1}, {9, 9, 9, 9}, 0, 0, {}, {}});
    // The model has two parts, so index 5 must be skipped both when applying and when restoring.
    object->m_drawOverrides.push_back(PartOverride{5, 0, {}, {}, 0, 0, {}, {}});  // no such part
    // In this mode the override leaves the category alone; the draw mode below replaces it.
    object->ApplyPartOverrides(PARTOVERRIDES_LIGHTBUFFER);
    EXPECT_EQ(0x5123, model->m_parts[1].category);
    // The override is written into the model's parts, which all objects of the model share. Apply
    // and restore therefore have to be paired, with the same mode, before another object uses the
    // model.
    object->ApplyPartOverrides(PARTOVERRIDES_DRAW);
    EXPECT_EQ(int32_t(0x80000000u), model->m_parts[1].category);
    EXPECT_EQ(1, model->m_parts[1].lightBufferFlag);
    EXPECT_EQ(1.0f, model->m_parts[1].alternativeDirection[2]);
    EXPECT_EQ(9, model->m_parts[1].settingValue[0]);
    object->RestorePartOverrides(PARTOVERRIDES_DRAW);
    // The restore must bring back each field the override touched, including those that were zero
    // before.
    EXPECT_EQ(0x5123, model->m_parts[1].category);
    EXPECT_EQ(0, model->m_parts[1].lightBufferFlag);
    EXPECT_EQ(7.0f, model->m_parts[1].alternativeDirection[0]);
    EXPECT_EQ(0, model->m_parts[1].settingValue[0]);
    ReleaseObject(&object);
}

}  // namespace
}  // namespace rendertest
