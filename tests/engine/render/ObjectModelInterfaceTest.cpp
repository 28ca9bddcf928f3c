/*
 * Exercises the flat functions through which objects, models, lights and materials are handled,
 * and the rules for merging one material into another. Most tests follow reference counts: each
 * function that stores or hands out a pointer is expected to change the count by a known amount,
 * and releasing through a holder also nulls it. Output variables are often filled with a wrong
 * value first, so that a function that forgets to write them is noticed. The first test stops the
 * engine and starts it again, so there the order of the calls is essential.
 */
#include "SceneFixture.h"

#include "engine/core/BuiltinLoaderSlot.h"
#include "engine/core/Light_.h"
#include "engine/render/Material_.h"
#include "engine/render/MergeMaterial.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Object_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Texture_.h"

#include <cstdlib>
#include <cstring>
#include <functional>

namespace rendertest {
namespace {

using ObjectModelInterfaceTest = SceneFixture;

// Each call is made with the engine running and again after it was stopped. The second round
// expects E_FAIL even where arguments are missing, which can hold only if the engine is tested
// before the arguments.
TEST_F(ObjectModelInterfaceTest, TheEngineIsTestedFirstThenTheArguments)
{
    Model_* model = MakeModel(Cube(), {PartRecord(0, 12)});
    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &object, nullptr));
    Material_* material = Color(1, 1, 1);
    D3DXMATRIX m;
    D3DXVECTOR3 v;
    Model_* gotModel = nullptr;
    uint8_t* blob = nullptr;
    ModelStatistics statistics;

    // A nullptr in the table makes an empty std::function, which converts to false, so that half
    // of the entry is skipped in both rounds.
    struct Call {
        const char* name;
        std::function<HRESULT()> withNulls;  // arguments missing
        std::function<HRESULT()> valid;
    };
    // The table also records which nulls are allowed: a null object for ObjectAddRef, a null
    // matrix for ObjectSetTransform and a holder that contains null for the release functions all
    // succeed.
    const std::vector<Call> calls = {
        {"CreateObject", [&] { return CreateObject(model, nullptr, nullptr); },
         [&] {
             Object_* made = nullptr;
             const HRESULT hr = CreateObject(model, &made, nullptr);
             // In the round with the stopped engine nothing is created. The pointer is then still
             // null, and deleting null does nothing.
             delete made;
             return hr;
         }},
        {"ObjectAddRef", nullptr, [&] { return ObjectAddRef(nullptr); }},
        {"ReleaseObject", [&] { return ReleaseObject(nullptr); },
         [&] {
             Object_* none = nullptr;
             return ReleaseObject(&none);
         }},
        {"ObjectGetModel", [&] { return ObjectGetModel(object, nullptr); },
         [&] {
             gotModel = nullptr;
             const HRESULT hr = ObjectGetModel(object, &gotModel);
             // ObjectGetModel hands out a reference of its own, which must be given back or the
             // model's count would grow. The test for null covers the failing round.
             if (gotModel)
                 gotModel->Release();
             return hr;
         }},
        {"ObjectSetTransform", [&] { return ObjectSetTransform(nullptr, &m); },
         [&] { return ObjectSetTransform(object, nullptr); }},
        {"ObjectGetTransform", [&] { return ObjectGetTransform(object, nullptr); },
         [&] { return ObjectGetTransform(object, &m); }},
        {"ObjectGetWorldMatrix", [&] { return ObjectGetWorldMatrix(nullptr, &m); },
         [&] { return ObjectGetWorldMatrix(object, &m); }},
        {"ObjectSetAnimationTime", [&] { return ObjectSetAnimationTime(nullptr, 1); },
         [&] { return ObjectSetAnimationTime(object, 1); }},
        {"ObjectApplyMaterial", [&] { return ObjectApplyMaterial(object, nullptr); },
         [&] { return ObjectApplyMaterial(object, material); }},
        {"ObjectGetBoundingBox", [&] { return ObjectGetBoundingBox(object, &v, nullptr); },
         [&] { return ObjectGetBoundingBox(object, &v, &v); }},
        {"ModelSetLodFactor", [&] { return ModelSetLodFactor(nullptr, 1); },
         [&] { return ModelSetLodFactor(model, 1); }},
        {"ModelSaveToBlob", [&] { return ModelSaveToBlob(model, 0, 0, 0, 0, 0, &blob, nullptr); }, nullptr},
        {"FreeModelBlob", [&] { return FreeModelBlob(nullptr); }, [&] { return FreeModelBlob(&blob); }},
        {"ModelGetInfo", [&] { return ModelGetInfo(nullptr, &statistics, nullptr); },
         [&] { return ModelGetInfo(model, &statistics, nullptr); }},
        {"ModelApplyMaterials", [&] { return ModelApplyMaterials(model, &material, 0); },
         [&] { return ModelApplyMaterials(model, &material, 1); }},
        {"ReleaseModel", [&] { return ReleaseModel(nullptr); },
         [&] {
             // A holder that contains null is accepted, while a null pointer to the holder is an
             // invalid argument.
             Model_* none = nullptr;
             return ReleaseModel(&none);
         }},
    };
    for (const Call& call : calls) {
        if (call.withNulls) {
            EXPECT_EQ(E_INVALIDARG, call.withNulls()) << call.name;
        }
        if (call.valid) {
            EXPECT_EQ(S_OK, call.valid()) << call.name;
        }
    }
    // Stopped engine: every one of them fails before looking at its arguments.
    object->m_refCount += 1;  // kept alive past the stop
    Object_* kept = object;
    TVStop();
    for (const Call& call : calls) {
        if (call.withNulls) {
            EXPECT_EQ(E_FAIL, call.withNulls()) << call.name;
        }
        if (call.valid) {
            EXPECT_EQ(E_FAIL, call.valid()) << call.name;
        }
    }
    EXPECT_EQ(E_FAIL, SetModelSearchPath("models", 0));
    // The light slots and the name list and light records need no engine.
    EXPECT_EQ(S_OK, ObjectSetLight(kept, nullptr));
    EXPECT_EQ(S_OK, ModelSetNameList(model, nullptr));
    // A value other than zero, so that the 0 checked below must have been written by the call.
    uint32_t count = 9;
    EXPECT_EQ(S_OK, ModelGetLightRecords(model, &count, nullptr));
    EXPECT_EQ(0u, count);
    // The engine has to run again before the releases below, because ReleaseObject fails without
    // it and would leave the object alive.
    Start();
    ReleaseObject(&object);
    ReleaseObject(&kept);
}

TEST_F(ObjectModelInterfaceTest, ReleasingNullsTheHolderAndDeletesAtZero)
{
    Model_* model = MakeModel(Cube(), {PartRecord(0, 12)});
    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &object, nullptr));
    EXPECT_EQ(1, object->m_refCount);
    EXPECT_EQ(S_OK, ObjectAddRef(object));
    // Both pointers name the same object with a count of 2. Releasing through one nulls that
    // holder only and leaves the other usable.
    Object_* copy = object;
    EXPECT_EQ(S_OK, ReleaseObject(&copy));
    EXPECT_EQ(nullptr, copy);
    EXPECT_EQ(1, object->m_refCount);
    EXPECT_EQ(1, model->m_objectCount);

    Model_* got = nullptr;
    ASSERT_EQ(S_OK, ObjectGetModel(object, &got));
    EXPECT_EQ(model, got);
    // The three are the creator's reference, the one the object holds on its model and the one
    // just handed out.
    EXPECT_EQ(3, model->m_refCount);
    EXPECT_EQ(S_OK, ReleaseModel(&got));
    EXPECT_EQ(nullptr, got);
    EXPECT_EQ(2, model->m_refCount);

    // An impossible address instead of null, to show that CreateObject clears its output even when
    // it refuses the arguments.
    Object_* none = reinterpret_cast<Object_*>(1);
    EXPECT_EQ(E_INVALIDARG, CreateObject(nullptr, &none, nullptr));
    EXPECT_EQ(nullptr, none);

    auto* list = new tolmVector<Object_*>();
    Object_* extra = nullptr;
    CreateObject(model, &extra, nullptr);
    list->PushBack(object);
    list->PushBack(extra);
    // Every object in the list loses the reference the list held. With both gone the model has no
    // objects left, and its count falls back to the creator's one.
    EXPECT_EQ(S_OK, ReleaseObjectVector(list));
    EXPECT_EQ(0, model->m_objectCount);
    EXPECT_EQ(1, model->m_refCount);
}

TEST_F(ObjectModelInterfaceTest, AttachedAndModelLights)
{
    // Two lights, so 0 and 1 are the valid slots for the object's model lights and 2 is the first
    // invalid one.
    Model_* model = MakeModel(Cube(), {PartRecord(0, 12)}, 0,
                              {ModelLightInput{{1, 1, 1}, {1, 2, 3}, {}}, ModelLightInput{{1, 0, 0}, {4, 5, 6}, {}}});
    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &object, nullptr));
    LightDescStruct_TYP desc;
    LightDescSetDefaults(&desc);
    Light_* first = nullptr;
    Light_* second = nullptr;
    CreateLight(&desc, &first);
    CreateLight(&desc, &second);

    Light_* got = reinterpret_cast<Light_*>(1);
    // A slot out of range fails, yet the output is still cleared.
    EXPECT_EQ(E_FAIL, ObjectGetModelLight(object, 2, &got));
    EXPECT_EQ(nullptr, got);
    EXPECT_EQ(E_FAIL, ObjectSetModelLight(object, 2, first));
    // The refused call must not have created the slot array; it does not exist until a light is
    // really set.
    EXPECT_EQ(nullptr, object->m_modelLights);
    // A valid slot that was never set is not an error: the call succeeds and gives null.
    ASSERT_EQ(S_OK, ObjectGetModelLight(object, 1, &got));
    EXPECT_EQ(nullptr, got);
    ASSERT_EQ(S_OK, ObjectSetModelLight(object, 1, first));
    EXPECT_EQ(2, first->m_refCount);
    // Replacing a light releases the earlier one, so the first drops from 2 back to 1.
    ASSERT_EQ(S_OK, ObjectSetModelLight(object, 1, second));
    EXPECT_EQ(1, first->m_refCount);
    ASSERT_EQ(S_OK, ObjectSetModelLight(object, 1, nullptr));  // changes nothing
    ASSERT_EQ(S_OK, ObjectGetModelLight(object, 1, &got));
    EXPECT_EQ(second, got);
    // One reference each for the creator, the slot and the pointer just returned.
    EXPECT_EQ(3, second->m_refCount);
    ReleaseLight(&got);

    ASSERT_EQ(S_OK, ObjectSetLight(object, first));
    // Setting the same light again must leave the count at 2. An extra reference here would keep
    // the light alive after the object is gone.
    ASSERT_EQ(S_OK, ObjectSetLight(object, first));
    EXPECT_EQ(2, first->m_refCount);
    ASSERT_EQ(S_OK, ObjectGetLight(object, &got));
    EXPECT_EQ(first, got);
    ReleaseLight(&got);
    EXPECT_EQ(E_INVALIDARG, ObjectSetLight(nullptr, first));
    EXPECT_EQ(E_INVALIDARG, ObjectGetLight(object, nullptr));

    // Deleting the object gives back both the attached light and the one in the model slot.
    ReleaseObject(&object);
    EXPECT_EQ(1, first->m_refCount);
    EXPECT_EQ(1, second->m_refCount);
    ReleaseLight(&first);
    ReleaseLight(&second);
}

TEST_F(ObjectModelInterfaceTest, ModelSettingsNamesAndLightRecords)
{
    // The third argument makes this a turned model, which matters for the light records further
    // down.
    Model_* model = MakeModel(Cube(), {PartRecord(0, 6), PartRecord(6, 6)}, 1,
                              {ModelLightInput{{0.5f, 0.5f, 0.5f}, {1, 2, 3}, {}}});
    struct Lod {
        float in, stored;
    };
    // Factors outside 0 to 1 are clamped to the nearer end, and those inside are stored unchanged.
    for (const Lod& c : {Lod{-0.5f, 0.0f}, Lod{2.0f, 1.0f}, Lod{0.25f, 0.25f}}) {
        ASSERT_EQ(S_OK, ModelSetLodFactor(model, c.in));
        EXPECT_EQ(c.stored, model->m_lodFactor);
    }

    ASSERT_EQ(S_OK, ModelSetNameList(model, "a\0bc\0"));
    EXPECT_EQ(2, model->m_nameCount);
    // Six bytes: the two names with their terminators make five, and the closing empty string adds
    // one.
    EXPECT_EQ(0, std::memcmp(model->m_nameList, "a\0bc\0", 6));
    // An empty list is still stored, as a single zero byte, whereas a null argument below removes
    // the list altogether.
    ASSERT_EQ(S_OK, ModelSetNameList(model, "\0"));
    EXPECT_EQ(0, model->m_nameCount);
    EXPECT_EQ(0, model->m_nameList[0]);
    ASSERT_EQ(S_OK, ModelSetNameList(model, nullptr));
    EXPECT_EQ(nullptr, model->m_nameList);
    EXPECT_EQ(E_INVALIDARG, ModelSetNameList(nullptr, "a\0"));

    // A turned model reports its lights with x and y negated.
    uint32_t count = 0;
    ModelLightRecord* records = nullptr;
    ASSERT_EQ(S_OK, ModelGetLightRecords(model, &count, &records));
    ASSERT_EQ(1u, count);
    EXPECT_EQ(-1.0f, records[0].position[0]);
    EXPECT_EQ(-2.0f, records[0].position[1]);
    EXPECT_EQ(3.0f, records[0].position[2]);
    EXPECT_EQ(0.5f, records[0].color[0]);
    FreeArray(&records);
    EXPECT_EQ(nullptr, records);
    Model_* plain = MakeModel(Cube(), {PartRecord(0, 12)});
    // With no lights the output must become null, so that freeing it afterwards cannot touch a
    // stale address.
    records = reinterpret_cast<ModelLightRecord*>(1);
    ASSERT_EQ(S_OK, ModelGetLightRecords(plain, &count, &records));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, records);
    EXPECT_EQ(E_INVALIDARG, ModelGetLightRecords(plain, nullptr, &records));

    // Part settings: out in part order after what the list held, back in by count.
    tolmVector<PartSettings> settings;
    // One entry is already present, and the call appends behind it: 1 + 2 parts = 3.
    settings.PushBack(PartSettings{});
    ASSERT_EQ(S_OK, ModelGetPartSettings(model, &settings));
    ASSERT_EQ(3u, settings.Size());
    // The number of entries has to equal the number of parts, and three do not fit two.
    EXPECT_EQ(E_FAIL, ModelSetPartSettings(model, &settings));
    tolmVector<PartSettings> two;
    two.Append(settings, false);
    // Dropping the entry that was there before leaves one entry for each part, in part order.
    two.GetArray().erase(two.GetArray().begin());
    two.At(1).category = 0x2000;
    two.At(1).plane[3] = 4;
    two.At(1).emitter = 1;
    ASSERT_EQ(S_OK, ModelSetPartSettings(model, &two));
    EXPECT_EQ(0x2000, model->m_parts[1].category);
    EXPECT_EQ(4.0f, model->m_parts[1].plane[3]);
    EXPECT_EQ(1, model->m_parts[1].emitter);
    EXPECT_EQ(E_INVALIDARG, ModelSetPartSettings(model, nullptr));
}

TEST_F(ObjectModelInterfaceTest, StatisticsAndTheUnitCube)
{
    // The square reaches from (1, 1) to (5, 3) at z 1, so it widens the cube's box in x and y but
    // not in z.
    const MeshArrays mesh = Join(Cube(), Square(1, 1, 5, 3, 1));
    Model_* model = MakeModel(mesh, {PartRecord(0, 12), PartRecord(12, 2)});
    model->m_blobOptions[2] = 7;
    model->m_blobOptionValue = 2.5f;
    ModelStatistics s;
    // A pattern instead of zeros, so that a field the call does not fill stands out. Further down
    // the same pattern shows that a failing call writes nothing.
    std::memset(&s, 0xCD, sizeof s);
    D3DXMATRIX cube;
    ASSERT_EQ(S_OK, ModelGetInfo(model, &s, &cube));
    EXPECT_EQ(-1.0f, s.minimum[0]);
    EXPECT_EQ(5.0f, s.maximum[0]);
    EXPECT_EQ(1u, s.meshCount);
    EXPECT_EQ(2u, s.partCount);
    EXPECT_EQ(12u, s.vertexCount);
    EXPECT_EQ(14u, s.faceCount);
    // Without levels of detail the lowest and the current face count both equal the full 12 + 2.
    EXPECT_EQ(14u, s.minimumFaces);
    EXPECT_EQ(14u, s.currentFaces);
    EXPECT_EQ(0, s.hasLevelOfDetail);
    EXPECT_EQ(7, s.blobOptions[2]);
    EXPECT_EQ(2.5f, s.blobOptionValue);
    // The box (-1..5, -1..3, -1..1) into -1..1: centre (2, 1, 0), scale 1/3.
    for (const auto& corner : {D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(5, 3, 1)}) {
        D3DXVECTOR3 mapped;
        D3DXVec3TransformCoord(&mapped, &corner, &cube);
        // The longest side, 6 in x, fills the whole range. The scale is the same for all axes, so
        // y ends at (3 - 1) / 3 = 2/3 and the proportions are kept.
        EXPECT_NEAR(corner.x < 0 ? -1.0f : 1.0f, mapped.x, 1e-6f);
        EXPECT_NEAR(corner.x < 0 ? -2.0f / 3 : 2.0f / 3, mapped.y, 1e-6f);
    }
    Model_ empty;
    std::memset(&s, 0xCD, sizeof s);
    // A model without meshes has its own failure code, and the check after it shows that the
    // structure was left as it was.
    EXPECT_EQ(-9, ModelGetInfo(&empty, &s, nullptr));
    EXPECT_EQ(0xCDCDCDCDu, s.meshCount);
}

TEST_F(ObjectModelInterfaceTest, MaterialsAreMergedIntoCopiesOfSharedOnes)
{
    Material_* shared = Color(0.2f, 0.2f, 0.2f);
    Material_* blue = Color(0, 0, 1);
    Material_* green = Color(0, 1, 0);
    Model_* model = MakeModel(Cube(), {PartRecord(0, 6, shared), PartRecord(6, 6, shared)});
    Model_* other = MakeModel(Cube(), {PartRecord(0, 12, shared)});
    // The creator's reference and one for each of the three parts that use it, spread over two
    // models.
    EXPECT_EQ(4, shared->m_refCount);

    // Without rules the part's material is replaced outright.
    Material_* list[3] = {blue, nullptr, green};
    ASSERT_EQ(S_OK, ModelApplyMaterials(model, list, 3));
    EXPECT_EQ(blue, model->m_parts[0].material);
    EXPECT_EQ(nullptr, model->m_parts[1].material);  // a null entry empties the slot
    EXPECT_EQ(shared, other->m_parts[0].material);
    // Both parts of the first model let go. What remains is the creator and the other model's
    // part.
    EXPECT_EQ(2, shared->m_refCount);
    EXPECT_EQ(0.2f, shared->m_d3d.Diffuse.r);

    // Objects take their own copies; the model's materials stay.
    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(other, &object, nullptr));
    ASSERT_EQ(S_OK, ObjectApplyMaterial(object, green));
    EXPECT_EQ(green, object->m_partMaterials[0]);
    EXPECT_EQ(shared, other->m_parts[0].material);
    // Set to 9 so that the 0 below must have been written; it says that the material came from the
    // object and not from its model.
    uint8_t fromModel = 9;
    Material_* got = object->GetPartMaterial(0, &fromModel);
    EXPECT_EQ(green, got);
    EXPECT_EQ(0, fromModel);
    // GetPartMaterial returns a counted reference, which the caller has to release.
    got->Release();
    // The model has a single part, so index 1 is out of range.
    EXPECT_EQ(E_FAIL, object->ApplyPartMaterial(green, 1));
    ReleaseObject(&object);
}

TEST_F(ObjectModelInterfaceTest, PartMaterialsAreSetThroughTheFlatFunctions)
{
    Material_* shared = Color(0.2f, 0.2f, 0.2f);
    Material_* red = Color(1, 0, 0);
    Model_* model = MakeModel(Cube(), {PartRecord(0, 6, shared), PartRecord(6, 6, shared)});
    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &object, nullptr));

    EXPECT_EQ(E_INVALIDARG, ModelSetPartMaterial(nullptr, 0, red));
    EXPECT_EQ(E_FAIL, ModelSetPartMaterial(model, 2, red));
    EXPECT_EQ(E_INVALIDARG, ObjectSetPartMaterial(nullptr, 0, red));
    // An object refuses a null material, while the model's function further down takes null to
    // mean an emptied slot.
    EXPECT_EQ(E_INVALIDARG, ObjectSetPartMaterial(object, 0, nullptr));
    EXPECT_EQ(E_FAIL, ObjectSetPartMaterial(object, 2, red));
    // These two checks make sure that none of the refused calls above changed anything.
    EXPECT_EQ(shared, model->m_parts[0].material);
    EXPECT_EQ(nullptr, object->m_partMaterials[1]);

    // A material without rules replaces the part's; the shared one stays as it was.
    const int32_t redCount = red->m_refCount;
    ASSERT_EQ(S_OK, ModelSetPartMaterial(model, 0, red));
    EXPECT_EQ(red, model->m_parts[0].material);
    EXPECT_EQ(redCount + 1, red->m_refCount);
    EXPECT_EQ(0.2f, shared->m_d3d.Diffuse.r);
    EXPECT_EQ(shared, model->m_parts[1].material);
    ASSERT_EQ(S_OK, ModelSetPartMaterial(model, 1, nullptr));
    EXPECT_EQ(nullptr, model->m_parts[1].material);

    // The object's own part material starts from the model's and leaves the model alone; the
    // impostor made from the old look goes.
    const std::vector<uint8_t> bmp = ReadFixture("key4x4.bmp");
    // Put straight into the object's field to stand for an earlier impostor. Setting a part
    // material must drop it, as it shows the look from before.
    ASSERT_EQ(S_OK, CreateTextureFromMemory(bmp.data(), uint32_t(bmp.size()), nullptr, &object->m_impostor, nullptr));
    ASSERT_EQ(S_OK, ObjectSetPartMaterial(object, 1, red));
    EXPECT_EQ(red, object->m_partMaterials[1]);
    EXPECT_EQ(nullptr, model->m_parts[1].material);
    EXPECT_EQ(nullptr, object->m_impostor);
    ReleaseObject(&object);
}

class MergeMaterialTest : public SceneFixture {
protected:
    // A material whose every rule is the given code.
    Material_* WithRules(uint32_t code, float r, float g, float b, float a)
    {
        Material_* material = Color(r, g, b, a);
        // The rules and the flag belong together, so both are set here.
        material->m_rules = new MaterialRulesStruct_TYP;
        // Treats the structure as a plain array of 32-bit codes. This holds as long as every
        // member is four bytes wide; a member of another size would need a different way to fill
        // it.
        uint32_t* rules = reinterpret_cast<uint32_t*>(material->m_rules);
        for (size_t i = 0; i < sizeof(MaterialRulesStruct_TYP) / 4; ++i)
            rules[i] = code;
        material->m_flags |= MATERIAL_HAS_RULES;
        return material;
    }

    Texture_* MakeTexture()
    {
        const std::vector<uint8_t> bmp = ReadFixture("key4x4.bmp");
        Texture_* texture = nullptr;
        EXPECT_EQ(S_OK, CreateTextureFromMemory(bmp.data(), uint32_t(bmp.size()), nullptr, &texture, nullptr));
        // The list keeps the creation reference, so a test must add one of its own for each place
        // it stores the texture in.
        m_textures.push_back(texture);
        return texture;
    }

    void TearDown() override
    {
        // Gives back the creation references before the base class takes the fixture down.
        for (Texture_* texture : m_textures)
            texture->Release();
        SceneFixture::TearDown();
    }

    std::vector<Texture_*> m_textures;
};

TEST_F(MergeMaterialTest, EmptySlotsAndSourcesWithoutRules)
{
    Material_* source = Color(1, 0, 0);
    Material_* slot = nullptr;
    // An empty slot takes the source itself, not a copy, and adds a reference: 1 + 1 = 2.
    MergeMaterial(&slot, source);
    EXPECT_EQ(source, slot);
    EXPECT_EQ(2, source->m_refCount);
    Material_* other = Color(0, 1, 0);
    // A source without rules replaces what the slot held, and the earlier material gets its
    // reference back.
    MergeMaterial(&slot, other);
    EXPECT_EQ(other, slot);
    EXPECT_EQ(1, source->m_refCount);
    MergeMaterial(&slot, nullptr);
    EXPECT_EQ(nullptr, slot);
    EXPECT_EQ(1, other->m_refCount);
}

TEST_F(MergeMaterialTest, KeepRulesChangeOnlyTheDerivedValues)
{
    Material_* target = Color(0.1f, 0.2f, 0.3f, 0.4f);
    target->m_flags |= MATERIAL_BUMP_FROM_BASE;
    // Values that do not match the kept colour, so that the checks below show the diffuse being
    // computed anew even though every rule says keep.
    target->m_d3d.Diffuse = {9, 9, 9, 9};
    // Code 1 keeps the target's value, so the source's colour and power must not arrive.
    Material_* source = WithRules(1, 1, 1, 1, 0.5f);
    source->m_flags |= MATERIAL_ADDITIVE_REFLECTION | MATERIAL_CATEGORY | MATERIAL_TWO_SIDED;
    source->m_d3d.Power = 42;
    // The slot needs a reference of its own, which is released at the end. The target is then held
    // twice, and MergeMaterial still changes it in place: the slot points to the same material
    // afterwards.
    target->AddRef();
    Material_* slot = target;
    MergeMaterial(&slot, source);
    EXPECT_EQ(target, slot);
    EXPECT_EQ(0.3f, target->m_d3d.Diffuse.b);  // from the kept colour
    EXPECT_EQ(0.4f, target->m_d3d.Diffuse.a);
    EXPECT_NE(42.0f, target->m_d3d.Power);
    // The additive reflection switch is carried over even under keep rules, unlike the category
    // and two-sided switches below.
    EXPECT_TRUE(target->m_flags & MATERIAL_ADDITIVE_REFLECTION);
    EXPECT_FALSE(target->m_flags & MATERIAL_BUMP_FROM_BASE);
    EXPECT_FALSE(target->m_flags & MATERIAL_TWO_SIDED);
    EXPECT_FALSE(target->m_flags & MATERIAL_CATEGORY);
    // The merge writes to its source too: the alpha of 0.5 it was made with has become 1.
    EXPECT_EQ(1.0f, source->m_d3d.Diffuse.a);  // a category source goes opaque
    slot->Release();
}

TEST_F(MergeMaterialTest, ReplaceRulesTakeColoursTexturesAndSwitches)
{
    Texture_* base = MakeTexture();
    Texture_* bump = MakeTexture();
    Material_* target = Color(0.1f, 0.2f, 0.3f, 1.0f);
    // Code 0 replaces the target's value with the source's.
    Material_* source = WithRules(0, 0.5f, 0.6f, 0.7f, 0.8f);
    source->m_baseTexture = base;
    // The pointer is assigned directly, so the reference that the material gives back later has to
    // be added by hand.
    base->AddRef();
    source->m_bumpTexture = bump;
    bump->AddRef();
    source->m_flags |= MATERIAL_TINT | MATERIAL_TWO_SIDED;
    source->m_d3d.Emissive = {0.1f, 0, 0, 1};
    source->m_baseStage = new TextureStageStruct_TYP(DefaultTextureStage());
    source->m_flags |= MATERIAL_HAS_BASE_STAGE;
    source->m_categoryValue = 0.9f;
    target->AddRef();
    Material_* slot = target;
    MergeMaterial(&slot, source);
    EXPECT_EQ(0.5f, target->m_keptColor.r);
    EXPECT_EQ(0.8f, target->m_keptColor.a);
    EXPECT_EQ(0.1f, target->m_d3d.Emissive.r);
    EXPECT_EQ(base, target->m_baseTexture);
    EXPECT_EQ(bump, target->m_bumpTexture);
    // One reference each for the fixture's list, the source and the target.
    EXPECT_EQ(3, base->m_refCount);
    ASSERT_NE(nullptr, target->m_baseStage);
    // The stage is copied, not shared. It has no reference count, so two materials owning the same
    // one would both free it.
    EXPECT_NE(source->m_baseStage, target->m_baseStage);
    EXPECT_TRUE(target->m_flags & MATERIAL_HAS_BASE_STAGE);
    EXPECT_TRUE(target->m_flags & MATERIAL_TWO_SIDED);
    EXPECT_EQ(0.9f, target->m_categoryValue);
    // Tinted: the diffuse is the kept colour even with a base texture.
    EXPECT_EQ(0.6f, target->m_d3d.Diffuse.g);
    EXPECT_TRUE(target->HasTexture());
    Texture_* got = target->GetTexture();
    EXPECT_EQ(base, got);
    // GetTexture adds a reference for the caller, hence the fourth.
    EXPECT_EQ(4, base->m_refCount);
    got->Release();
    EXPECT_EQ(nullptr, target->GetSecondTexture());
    slot->Release();
}

TEST_F(MergeMaterialTest, LinkedTextureRulesFollowEachOther)
{
    Texture_* sky = MakeTexture();
    Texture_* bump = MakeTexture();
    struct Case {
        // Code 5 links a texture's rule to the decision made for the other one. In the second case
        // the bump rule finds no bump texture, so the reflection is not taken although the source
        // has one.
        uint32_t bumpRule, reflectionRule;
        bool sourceHasBump;
        bool expectBump, expectReflection;
    };
    const Case cases[] = {
        {0, 5, true, true, true},     // the reflection follows the bump decision: yes
        {0, 5, false, false, false},  // ... and no (the source has no bump)
        {5, 5, false, true, true},    // both linked: both taken
        {1, 1, true, false, false},   // kept
        {3, 3, true, false, false},   // only where the target has them
    };
    for (const Case& c : cases) {
        Material_* target = Color(1, 1, 1);
        // Every other rule is set to keep, so just the two rules of the case can have an effect.
        Material_* source = WithRules(1, 1, 1, 1, 1);
        source->m_rules->bumpTextureRule = c.bumpRule;
        source->m_rules->reflectionTextureRule = c.reflectionRule;
        source->m_reflectionTexture = sky;
        sky->AddRef();
        if (c.sourceHasBump) {
            source->m_bumpTexture = bump;
            bump->AddRef();
        }
        target->AddRef();
        Material_* slot = target;
        MergeMaterial(&slot, source);
        // In the third case the bump counts as taken, but the source has none, so the target
        // cannot show it. The extra condition allows for that.
        EXPECT_EQ(c.expectBump && c.sourceHasBump, target->m_bumpTexture == bump) << c.bumpRule << c.reflectionRule;
        EXPECT_EQ(c.expectReflection, target->m_reflectionTexture == sky) << c.bumpRule << c.reflectionRule;
        slot->Release();
    }
}

TEST_F(ObjectModelInterfaceTest, SavingNeedsMeshesAndTheContainerCarriesTheSettings)
{
    Model_ empty;
    uint8_t* blob = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 5;
    // Both outputs start with wrong values and must be cleared although the call fails.
    EXPECT_EQ(E_FAIL, ModelSaveToBlob(&empty, 12, 10, 10, 0, 0.5f, &blob, &size));
    EXPECT_EQ(nullptr, blob);
    EXPECT_EQ(0u, size);

    Model_* model = MakeModel(Cube(), {PartRecord(0, 12)}, 0, {ModelLightInput{{0.5f, 0.25f, 1}, {1, 2, 3}, {}}});
    model->m_blobOptions[0] = 9;
    model->m_blobOption = 3;
    const std::vector<std::vector<uint8_t>> records = {{1, 2, 3}, {4, 5}};
    ASSERT_TRUE(BuildGeometryContainer(*model, records, 17, 0.5f, &blob, &size));
    // The parts follow each other without gaps: a header of 64, one light of 28, then for each
    // record a length of 4 and its bytes, 3 and 2. Together that is 105.
    ASSERT_EQ(64u + 28 + 4 + 3 + 4 + 2, size);
    EXPECT_EQ(0, std::memcmp(blob, "TLGY", 4));
    // Copied out with memcpy because some offsets, such as 25 and 99, are not multiples of four.
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, blob + at, 4);
        return v;
    };
    auto f32 = [&](size_t at) {
        float v;
        std::memcpy(&v, blob + at, 4);
        return v;
    };
    EXPECT_EQ(2u, u32(4));
    // This field is counted differently from the real size: it takes the 17 passed in by the
    // caller instead of the 5 record bytes, which makes 117.
    EXPECT_EQ(64u + 28 + 8 + 17, u32(8));
    EXPECT_EQ(9, blob[12]);
    EXPECT_EQ(1, blob[13]);
    EXPECT_EQ(1u, u32(20));
    EXPECT_EQ(3, blob[24]);
    EXPECT_EQ(0.5f, f32(25));
    EXPECT_EQ(0, blob[63]);
    // A light is seven floats, position, colour and alpha. The colour starts at 12, so byte 16 is
    // its second component, 0.25, and the alpha is at 24.
    EXPECT_EQ(1.0f, f32(64));       // light position
    EXPECT_EQ(0.25f, f32(64 + 16));  // light colour
    EXPECT_EQ(1.0f, f32(64 + 24));   // alpha
    // The first record starts right after the light, at 64 + 28 = 92. Its bytes fill 96 to 98, so
    // the next length stands at 99, and the final byte is at 104.
    EXPECT_EQ(3u, u32(92));
    EXPECT_EQ(3, blob[98]);
    EXPECT_EQ(2u, u32(99));
    EXPECT_EQ(5, blob[104]);
    EXPECT_EQ(S_OK, FreeModelBlob(&blob));
    EXPECT_EQ(nullptr, blob);
}

TEST_F(ObjectModelInterfaceTest, ModelSearchPath)
{
    ASSERT_EQ(S_OK, SetModelSearchPath("models;more", 1));
    // The string and the flags are stored with the loader registered in the engine's globals,
    // where later model loads can find them.
    EXPECT_STREQ("models;more", g_pAllGlobals->m_modelLoader.paths.searchPath);
    EXPECT_EQ(1u, g_pAllGlobals->m_modelLoader.paths.flags);
    // Null takes the stored path away instead of being refused as an argument.
    ASSERT_EQ(S_OK, SetModelSearchPath(nullptr, 0));
    EXPECT_EQ(nullptr, g_pAllGlobals->m_modelLoader.paths.searchPath);
    // The path belongs to the registered loader. Once that is gone the call fails, even though the
    // engine itself is still running.
    UnregisterModelLoader();
    EXPECT_EQ(E_FAIL, SetModelSearchPath("models", 0));
}

}  // namespace
}  // namespace rendertest
