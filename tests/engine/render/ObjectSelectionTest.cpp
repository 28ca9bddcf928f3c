// Which objects a pass draws, with which model and in which batches.
#include "PassFixture.h"
#include "engine/core/tolmVector.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectSelection.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/Texture_.h"

#include <functional>

namespace rendertest {
namespace {

// Sets up one scene per test and runs SelectObjects over hand-placed objects. The batches are not
// held in the returned lists alone: followers sit in the leader's m_instances and the leaders in
// the model's m_batchLeaders, so PassLists::Empty has to run before the same objects or model are
// selected again for a clean start.
class SelectionTest : public PassFixture {
protected:
    void SetUp() override
    {
        PassFixture::SetUp();
        // The planes are read once here and reused by each Select call, so a test that moves the
        // view has to fetch them again.
        m_view->GetFrustumPlanes(m_frustum);
    }

    PassLists Select(std::vector<Object_*> objects, uint32_t passMode = 0)
    {
        SelectionContext context{&m_params, m_view, &m_frustum, nullptr, passMode, 64, 64, false};
        PassLists lists;
        SelectObjects(context, objects.data(), uint32_t(objects.size()), false, lists, nullptr);
        return lists;
    }

    // A model of 40 small squares (80 faces), enough for impostors.
    Model_* DetailedModel()
    {
        MeshArrays mesh = Square(0, 0, 0.5f, 0.5f);
        // One square plus nineteen joined copies, each 0.001 further along z, gives 20 squares of
        // two faces, 40 faces in all.
        for (int i = 1; i < 20; ++i)
            mesh = Join(mesh, Square(0, 0, 0.5f, 0.5f, float(i) * 0.001f));
        // The single part takes its length from the joined mesh, so it still covers all faces if
        // the loop count changes.
        return MakeModel(mesh, {PartRecord(0, int32_t(mesh.FaceCount()))});
    }

    // A small picture standing for an impostor atlas, kept by the fixture.
    Texture_* Atlas()
    {
        const uint32_t texel = 0xFF808080;
        Texture_* texture = nullptr;
        // EXPECT is used because gtest's ASSERT macros return without a value and do not compile
        // in a function that returns a pointer.
        EXPECT_EQ(S_OK, CreateTextureFromPixels(&texel, nullptr, 1, 1, nullptr, &texture));
        m_atlases.push_back(texture);
        return texture;
    }

    void TearDown() override
    {
        // Each atlas in m_atlases holds the reference its creation gave, which is dropped here
        // before the base class tears down, the reverse of the order in SetUp.
        for (Texture_* texture : m_atlases)
            texture->Release();
        PassFixture::TearDown();
    }

    std::vector<D3DXPLANE> m_frustum;
    std::vector<Texture_*> m_atlases;
};

TEST_F(SelectionTest, ObjectsShareABatchOnlyWhenTheyWouldLookAlike)
{
    // Two parts of two faces each let one case change the material of part 1 while part 0 stays
    // equal.
    Model_* model = MakeModel(Join(UnitSquare(), Square(1, 1, 2, 2)), {PartRecord(0, 2), PartRecord(2, 2)});
    Material_* red = Color(1, 0, 0);
    StretchRecord stretch = {{1, 0, 0}, 0, 1, 2, 0};
    struct Case {
        const char* name;
        std::function<void(Object_*)> change;
        bool shares;
    };
    const Case cases[] = {
        {"unchanged", [](Object_*) {}, true},
        {"other material in part 1", [&](Object_* o) { o->ApplyPartMaterial(red, 1); }, false},
        {"mirrored placement",
         [](Object_* o) {
             D3DXMATRIX mirror;
             // Flipping x alone gives a determinant of -1, which reverses the winding of the
             // triangles.
             D3DXMatrixScaling(&mirror, -1, 1, 1);
             o->SetPlacement(&mirror, 1);
         },
         false},
        {"colour override on", [](Object_* o) { o->m_colorOverride = 1; }, false},
        {"transparent override on", [](Object_* o) { o->m_transparentOverride = 1; }, false},
        {"stretched", [&](Object_* o) { o->m_stretches.push_back(stretch); }, false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh pair, so changes do not pile up. The two stand 0.5 apart, and the
        // unchanged case shows that a different position alone does not prevent sharing.
        Object_* leader = Place(model, 0);
        Object_* other = Place(model, 0.5f);
        c.change(other);
        EXPECT_EQ(c.shares, BatchesMatch(leader, other, model)) << c.name;
    }
    // Set overrides compare by value.
    Object_* a = Place(model, 0);
    Object_* b = Place(model, 0);
    // With the flags equal on both objects, the results below depend on the values: channel 1
    // differs first, then agrees, and finally the alpha factor differs.
    a->m_colorOverride = b->m_colorOverride = 1;
    a->m_overrideColor[1] = 0.5f;
    EXPECT_FALSE(BatchesMatch(a, b, model));
    b->m_overrideColor[1] = 0.5f;
    EXPECT_TRUE(BatchesMatch(a, b, model));
    a->m_transparentOverride = b->m_transparentOverride = 1;
    a->m_alphaFactor = 0.25f;
    EXPECT_FALSE(BatchesMatch(a, b, model));
}

TEST_F(SelectionTest, VisibleObjectsAreBatchedByModelInTheOrderMet)
{
    Model_* square = MakeModel(UnitSquare(), {PartRecord(0, 2)});
    Model_* cube = MakeModel(Cube(), {PartRecord(0, 12)});
    Object_* a = Place(square, -1);
    Object_* c = Place(cube, 0);
    Object_* b = Place(square, 1);
    Object_* outside = Place(square, 50);
    Object_* behind = Place(square, 0, 0, 20);
    Object_* d = Place(square, 0, 1);
    d->ApplyPartMaterial(Color(0, 1, 0), 0);

    // The null entry must be skipped, and outside and behind must appear nowhere in the result.
    PassLists lists = Select({a, nullptr, c, b, outside, behind, d});
    // Batches come out grouped by model, models in the order first met: the square's a (with b)
    // and d, then the cube's c, although c stands before b and d in the input. The own material of
    // d keeps it out of a's batch.
    ASSERT_EQ(3u, lists.pairs.size());
    EXPECT_EQ(a, lists.pairs[0].first);
    EXPECT_EQ(std::vector<Object_*>{b}, a->m_instances);
    EXPECT_EQ(d, lists.pairs[1].first);
    EXPECT_EQ(c, lists.pairs[2].first);
    EXPECT_EQ(cube, lists.pairs[2].second);
    lists.Empty();
    // Empty also undoes the links kept in objects and models; left in place, they would leak into
    // the next selection.
    EXPECT_TRUE(a->m_instances.empty());
    EXPECT_TRUE(square->m_batchLeaders.empty());
}

TEST_F(SelectionTest, ObjectsOfModelsThatDependOnTheObjectAreDrawnOneByOne)
{
    ModelPart part = PartRecord(0, 2);
    // This one flag is the difference from the plain squares that share a batch in the test above.
    part.oneSided = 1;
    Model_* oneSided = MakeModel(UnitSquare(), {part});
    Object_* a = Place(oneSided, -1);
    Object_* b = Place(oneSided, 1);
    PassLists lists = Select({a, b});
    ASSERT_EQ(2u, lists.pairs.size());
    EXPECT_TRUE(a->m_instances.empty());

    // The outline modes never batch.
    Model_* square = MakeModel(UnitSquare(), {PartRecord(0, 2)});
    Object_* c = Place(square, -1);
    Object_* d = Place(square, 1);
    // The two objects are alike and would share a batch in pass mode 0, so the split comes from
    // the mode.
    lists = Select({c, d}, 0x101);
    ASSERT_EQ(2u, lists.pairs.size());
    EXPECT_EQ(c, lists.pairs[0].first);
    EXPECT_EQ(d, lists.pairs[1].first);
}

TEST_F(SelectionTest, LevelOfDetailAndVariantChoice)
{
    Model_* own = MakeModel(UnitSquare(), {PartRecord(0, 2)});
    Model_* a = MakeModel(UnitSquare(), {PartRecord(0, 2)});
    Model_* b = MakeModel(UnitSquare(), {PartRecord(0, 2)});
    // Entries run from the smallest limit up, and a limit is exclusive: 30 is below 50 and picks
    // b, 50 is not and moves on to a, and 100 is below neither, so the model itself is used.
    own->m_levelsOfDetail = {{b, 50.0f}, {a, 100.0f}};
    for (auto [size, expected] : {std::pair{30.0f, b}, {50.0f, a}, {70.0f, a}, {100.0f, own}, {500.0f, own}})
        EXPECT_EQ(expected, ChooseLevelOfDetail(own, size)) << size;
    own->m_levelsOfDetail.clear();

    own->m_variants = {{a, 0x13}, {b, 0x26}};
    tolmVector<uint32_t> masks;
    masks.PushBack(0x0F);
    masks.PushBack(0xF0);
    m_params.variantKeyList = &masks;
    struct Case {
        uint32_t key;
        Model_* expected;
    };
    // Key and variant key are compared after masking both. For 0x16 the first mask gives 6, as
    // does 0x26, so b wins, although the second mask would match a: masks are tried in list order.
    // For 0x1F the first mask gives 0xF and fits neither, while the second gives 0x10, as does
    // 0x13.
    const Case cases[] = {
        {0, own},      // no key: no variant, even with masks
        {0x26, b},     // exact key
        {0x16, b},     // first mask (0x0F) finds 0x26
        {0x1F, a},     // second mask (0xF0) finds 0x13
        {0x77, own},   // nothing matches under any mask
    };
    for (const Case& c : cases) {
        m_params.variantKey = c.key;
        EXPECT_EQ(c.expected, ChooseVariant(own, &m_params)) << std::hex << c.key;
    }
    own->m_variants.clear();
    // The list is a local of this test while m_params belongs to the fixture, so the pointer is
    // cleared before the list goes away.
    m_params.variantKeyList = nullptr;
}

TEST_F(SelectionTest, LargeBatchesOfSmallObjectsBecomeImpostors)
{
    Model_* model = DetailedModel();
    m_params.impostorThreshold = 5.0f;
    // No picture can be taken on this device: the batch's first object carries an atlas already.
    Texture_* atlas = Atlas();
    // The two counts straddle the minimum batch size: 63 objects stay one leader with 62
    // instances, and 64 all move to the impostor list in input order.
    for (size_t count : {63u, 64u}) {
        std::vector<Object_*> objects;
        for (size_t i = 0; i < count; ++i)
            objects.push_back(Place(model, 0, 0, -80));
        objects[0]->SetImpostor(atlas, 0);
        PassLists lists = Select(objects);
        if (count == 63) {
            ASSERT_EQ(1u, lists.pairs.size());
            EXPECT_EQ(62u, lists.pairs[0].first->m_instances.size());
            EXPECT_TRUE(lists.impostors.empty());
        } else {
            EXPECT_TRUE(lists.pairs.empty());
            EXPECT_EQ(objects, lists.impostors);
        }
        // Both rounds use the same model, so its batch leaders must be cleared before the next
        // one.
        lists.Empty();
    }

    // A large object in the batch takes the leader's place and is drawn normally.
    std::vector<Object_*> objects = {Place(model, 0, 0, 8)};
    for (int i = 0; i < 64; ++i)
        objects.push_back(Place(model, 0, 0, -80));
    objects[1]->SetImpostor(atlas, 0);
    PassLists lists = Select(objects);
    EXPECT_EQ(64u, lists.impostors.size());
    ASSERT_EQ(1u, lists.pairs.size());
    EXPECT_EQ(objects[0], lists.pairs[0].first);
    EXPECT_TRUE(objects[0]->m_instances.empty());
    lists.Empty();
}

TEST_F(SelectionTest, ImpostorsServeEveryPassOfARenderWithReflections)
{
    Model_* model = DetailedModel();
    m_params.impostorThreshold = 5.0f;
    std::vector<Object_*> objects;
    for (int i = 0; i < 64; ++i)
        objects.push_back(Place(model, 0, 0, -80));
    // The atlas of the plain mode, as the first frame built it.
    Texture_* built = Atlas();
    objects[0]->SetImpostor(built, 0);
    // Two frames with reflections: the stencil pass, a reflected pass and the final pass each. The
    // one atlas serves them all; none of them builds another.
    for (uint32_t mode : {6u, 0u, 0x40000u, 6u, 0u, 0x40000u}) {
        m_params.mode = mode;
        // The selection gets the low twelve bits, so 0x40000 arrives as pass mode 0, while
        // m_params.mode keeps the full value.
        PassLists lists = Select(objects, mode & 0xFFF);
        EXPECT_EQ(objects, lists.impostors) << std::hex << mode;
        ASSERT_NE(nullptr, objects[0]->m_impostor) << std::hex << mode;
        EXPECT_EQ(built, objects[0]->m_impostor) << "the atlas was rebuilt in pass mode " << std::hex << mode;
        // The recorded mode stays 0 even after the passes in mode 6, so those use the atlas
        // without relabelling it.
        EXPECT_EQ(0, objects[0]->m_impostorMode);
        lists.Empty();
    }

    // A mode no picture can be taken in leaves no atlas, and the objects are drawn as themselves.
    m_params.mode = PASS_MODE_VISIBILITY + 1;
    PassLists lists = Select(objects, m_params.mode);
    EXPECT_TRUE(lists.impostors.empty());
    ASSERT_EQ(1u, lists.pairs.size());
    EXPECT_EQ(63u, lists.pairs[0].first->m_instances.size());
    EXPECT_EQ(nullptr, objects[0]->m_impostor);
    lists.Empty();
}

}  // namespace
}  // namespace rendertest
