/*
 * Exercises stage wings against real engine parts: how a material takes over a texture, how wings
 * count references, when they load pictures, which rectangle they cover, and what drawing a layer
 * does to the device. The fixture serves pictures from memory and holds one reference to each wing
 * made through its helper, so that teardown can drop the wings before the loader and the engine.
 * Results are read from side effects: the loader's count of reads shows when a picture was
 * fetched, and the recording device shows draws and states. The last test lets decoding run out of
 * memory and bounds how often the picture is read again.
 */
#include "engine/core/client/StageWing.h"

#include "SceneFixture.h"
#include "engine/render/Material_.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "engine/render/Texture_.h"
#include "support/FailingNew.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using tolmVisEx::CtvxStageWing;
using tolmVisEx::ItvxStageWing;

namespace {

class StageWingTest : public rendertest::SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        textures = std::make_unique<rendertest::MemoryLoader>(0);
        // The keys are upper case while the tests name their pictures in lower case, so each
        // successful load also depends on the lookup bridging that difference.
        textures->files["SKY.PNG"] = rendertest::ReadFixture("key4x4.png");
        textures->files["WALL.BMP"] = rendertest::ReadFixture("key4x4.bmp");
    }
    void TearDown() override
    {
        // Wings hold engine parts: they go before the engine stops.
        m_wings.clear();
        // Teardown runs in the reverse order of SetUp: the loader was made after the scene and
        // goes before it.
        textures.reset();
        SceneFixture::TearDown();
    }

    // A wing with one reference, released at the end of the test.
    CtvxStageWing* Wing(const char* picture, uint8_t layer = 1)
    {
        // Creating a wing reads no picture, so a test can still change the loader's files
        // afterwards. The new wing has a count of zero; the AddRef here makes the one reference
        // that m_wings gives back. The returned pointer is borrowed and valid until TearDown
        // clears that list.
        StageWingDesc desc;
        desc.imageName = picture;
        StageWingPlacement placement;
        placement.Init(layer);
        ItvxStageWing* wing = CreateStageWing(desc, placement);
        wing->AddRef();
        m_wings.emplace_back(wing);
        return static_cast<CtvxStageWing*>(wing);
    }

    // Gives back a reference instead of deleting, since a wing destroys itself when its count
    // reaches zero.
    struct Releaser {
        void operator()(ItvxStageWing* wing) const { wing->Release(); }
    };
    // Declared before the loader, so plain member destruction would take the loader first; the
    // explicit clear in TearDown keeps the needed order.
    std::vector<std::unique_ptr<ItvxStageWing, Releaser>> m_wings;
    std::unique_ptr<rendertest::MemoryLoader> textures;
};

TEST_F(StageWingTest, MaterialTextureReplacementFollowsTheTintFlag)
{
    Texture_* sky = nullptr;
    ASSERT_EQ(S_OK, LoadTexture("SKY.PNG", nullptr, &sky));
    const struct {
        bool tint;
        bool texture;
        D3DCOLORVALUE diffuse;
    } cases[] = {
        {false, true, {1, 1, 1, 0.75f}},  // white-lit, the alpha drawn stays
        {true, true, {0.2f, 0.4f, 0.6f, 0.5f}},
        {false, false, {0.2f, 0.4f, 0.6f, 0.5f}},
        {true, false, {0.2f, 0.4f, 0.6f, 0.5f}},
    };
    for (const auto& c : cases) {
        D3DMATERIAL8 record = {};
        record.Diffuse = {0.2f, 0.4f, 0.6f, 0.5f};
        Material_* material = Color(0, 0, 0);
        material->m_keptColor = record.Diffuse;
        // Values unlike both white and the kept colour, so that the check tells which source each
        // component came from.
        material->m_d3d.Diffuse = {9, 9, 9, 0.75f};
        if (c.tint)
            material->m_flags |= MATERIAL_TINT;
        Material_::ReplaceTexture(material, c.texture ? sky : nullptr);
        EXPECT_EQ(material->m_baseTexture, c.texture ? sky : nullptr);
        const D3DCOLORVALUE& d = material->m_d3d.Diffuse;
        EXPECT_TRUE(d.r == c.diffuse.r && d.g == c.diffuse.g && d.b == c.diffuse.b && d.a == c.diffuse.a)
            << c.tint << c.texture << ": " << d.r << " " << d.g << " " << d.b << " " << d.a;
        // Takes the texture out of the slot again, so that after four rounds only the test's own
        // reference is left for the count below.
        Material_::ReplaceTexture(material, nullptr);
    }
    EXPECT_EQ(sky->m_refCount, 1);

    // The texture the slot already holds: its last other reference may go meanwhile.
    Material_* holder = Color(1, 1, 1);
    Material_::ReplaceTexture(holder, sky);
    ReleaseTexture(&sky);
    Texture_* held = holder->m_baseTexture;
    // The slot now holds the only reference. Releasing the old texture before adding a reference
    // to the new one would destroy it here, as both are the same object.
    Material_::ReplaceTexture(holder, held);
    ASSERT_EQ(holder->m_baseTexture, held);
    EXPECT_EQ(held->m_refCount, 1);
    Material_::ReplaceTexture(nullptr, held);
}

// A creator has to call AddRef before anything else pairs AddRef with Release. The count runs 0,
// 1, 2, 1, 0, and the pointer is dead after the last step.
TEST_F(StageWingTest, CountsReferencesFromZero)
{
    StageWingDesc desc;
    StageWingPlacement placement;
    placement.Init(0);
    ItvxStageWing* wing = CreateStageWing(desc, placement);
    EXPECT_EQ(static_cast<CtvxStageWing*>(wing)->GetRefCount(), 0);
    EXPECT_EQ(wing->AddRef(), 1);
    EXPECT_EQ(wing->AddRef(), 2);
    EXPECT_EQ(wing->Release(), 1);
    EXPECT_EQ(wing->GetPlacement()->layer, 0);
    EXPECT_EQ(wing->Release(), 0);  // destroyed; the leak checker sees the rest
}

TEST_F(StageWingTest, LoadsItsPictureOnceAndFollowsNewPictures)
{
    CtvxStageWing* wing = Wing("sky.png");
    EXPECT_EQ(textures->loads, 0);
    Texture_* sky = wing->GetTexture();
    ASSERT_NE(sky, nullptr);
    TextureAddRef(sky);  // the test's own, for setting it again below
    EXPECT_EQ(wing->GetTexture(), sky);
    EXPECT_EQ(textures->loads, 1);

    // A picture that cannot be loaded is not asked for again until the texture is set.
    CtvxStageWing* missing = Wing("later.png");
    EXPECT_EQ(missing->GetTexture(), nullptr);
    // The file exists from here on, yet the next call still gives null: the wing remembers the
    // failure rather than looking again. Setting the texture, even to null, clears that memory.
    textures->files["LATER.PNG"] = textures->files["SKY.PNG"];
    EXPECT_EQ(missing->GetTexture(), nullptr);
    missing->SetTexture(nullptr);
    EXPECT_NE(missing->GetTexture(), nullptr);

    // The material made from the picture; a new descriptor loads its picture at once and the
    // material shows it, a new colour tints it.
    Material_* material = wing->GetMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->m_baseTexture, sky);
    ASSERT_NE(material->m_baseStage, nullptr);
    EXPECT_EQ(material->m_baseStage->addressU, 3u);
    EXPECT_EQ(material->m_baseStage->addressV, 3u);
    EXPECT_EQ(material->m_baseStage->matrix[2][2], 1.0f);
    EXPECT_EQ(material->m_baseStage->matrix[0][1], 0.0f);
    EXPECT_TRUE(material->m_flags & MATERIAL_HAS_BASE_STAGE);
    EXPECT_EQ(material->m_d3d.Diffuse.r, 1.0f);

    StageWingDesc desc = *wing->GetDescriptor();
    // An equal descriptor reports no change; the return value tells whether anything differed.
    EXPECT_FALSE(wing->SetDescriptor(desc));
    desc.imageName = "wall.bmp";
    const int loads = textures->loads;
    EXPECT_TRUE(wing->SetDescriptor(desc));
    // Counted before GetTexture is called, which proves that SetDescriptor itself did the reading,
    // unlike the first picture, which waited for GetTexture.
    EXPECT_EQ(textures->loads, loads + 1);
    Texture_* wall = wing->GetTexture();
    ASSERT_NE(wall, nullptr);
    EXPECT_NE(wall, sky);
    EXPECT_EQ(material->m_baseTexture, wall);

    // The descriptor still names wall.bmp, so only colour and tint change. With the tint on, the
    // colour reaches the drawn diffuse as well as the kept one.
    desc.color[0] = 0.5f;
    desc.tint = 1;
    EXPECT_TRUE(wing->SetDescriptor(desc));
    EXPECT_EQ(material->m_keptColor.r, 0.5f);
    EXPECT_EQ(material->m_d3d.Diffuse.r, 0.5f);
    EXPECT_TRUE(material->m_flags & MATERIAL_TINT);

    // Another picture set directly goes into the material as well.
    wing->SetTexture(sky);
    EXPECT_EQ(wing->GetTexture(), sky);
    EXPECT_EQ(material->m_baseTexture, sky);
    // Three holders: the test, the wing and the material's base slot.
    EXPECT_EQ(sky->m_refCount, 3);
    ReleaseTexture(&sky);

    StageWingPlacement placement = *wing->GetPlacement();
    EXPECT_FALSE(wing->SetPlacement(placement));
    placement.vertical.size.value = 0.5f;
    EXPECT_TRUE(wing->SetPlacement(placement));
    EXPECT_EQ(wing->GetPlacement()->vertical.size.value, 0.5f);
}

TEST_F(StageWingTest, ScreenRectangles)
{
    const D3DVECTOR eye = {0, -10, 0}, at = {0, 0, 0}, up = {0, 0, 1};
    View_* view = nullptr;
    ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 4, 3, 1, 100, &view));
    D3DXVECTOR2 lo, hi;
    // Without a picture name there is no picture size to fit, so no rectangle results.
    CtvxStageWing* none = Wing("");
    EXPECT_FALSE(none->GetScreenRectInViewport(view, RECT{0, 0, 400, 300}, &lo, &hi));
    CtvxStageWing* wing = Wing("sky.png");
    EXPECT_FALSE(wing->GetScreenRectInViewport(nullptr, RECT{0, 0, 400, 300}, &lo, &hi));
    EXPECT_FALSE(wing->GetScreenRect(view, nullptr, &lo, &hi));
    // A square picture covering a 4:3 window.
    ASSERT_TRUE(wing->GetScreenRectInViewport(view, RECT{0, 0, 400, 300}, &lo, &hi));
    // Covering a 4 x 3 window with a square picture takes the larger side: 4 x 4 units, from -2 to
    // 2 both ways, which overhangs the window's 1.5 above and below.
    EXPECT_FLOAT_EQ(lo.x, -2);
    EXPECT_FLOAT_EQ(hi.x, 2);
    EXPECT_FLOAT_EQ(lo.y, -2);
    EXPECT_FLOAT_EQ(hi.y, 2);
    // A square part's viewport: the window is 4:3 still, the pixels are not square.
    ASSERT_TRUE(wing->GetScreenRect(view, DrawPart(), &lo, &hi));
    // The fit is made in window units, so the picture stays 4 x 4 although a pixel now spans 4/64
    // units across and 3/64 down on a 64 x 64 part, for example.
    EXPECT_FLOAT_EQ(hi.x - lo.x, 4);
    EXPECT_FLOAT_EQ(hi.y - lo.y, 4);
    ReleaseView(&view);
}

TEST_F(StageWingTest, RenderingDrawsTheLayerAndPutsTheStateBack)
{
    BackBufferPart_* part = DrawPart();
    m_backBuffer->m_clientRect = RECT{0, 0, 64, 64};
    rendertest::MemoryDevice* device = Primary();
    const D3DVECTOR eye = {0, -10, 0}, at = {0, 0, 0}, up = {0, 0, 1};
    View_* view = nullptr;
    ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 4, 4, 1, 100, &view));

    CtvxStageWing* behind = Wing("sky.png", 1);
    CtvxStageWing* front = Wing("wall.bmp", 0);
    CtvxStageWing* blank = Wing("", 1);
    CtvxStageWing* away = Wing("sky.png", 1);
    StageWingPlacement outside = *away->GetPlacement();
    // Far enough to the side to miss the window: this wing has a picture and the right layer, but
    // must add no draw.
    outside.horizontal.position.value = 5;
    away->SetPlacement(outside);
    StageWingDesc mirrored = *behind->GetDescriptor();
    mirrored.mirrorHorizontal = 1;
    behind->SetDescriptor(mirrored);
    // The wing without a picture comes first, so skipping it must not end the walk through the
    // list. The list holds plain pointers; m_wings keeps the wings alive.
    tolmVector<ItvxStageWing*> list;
    for (ItvxStageWing* wing : {static_cast<ItvxStageWing*>(blank), static_cast<ItvxStageWing*>(behind),
                                static_cast<ItvxStageWing*>(front), static_cast<ItvxStageWing*>(away)})
        list.PushBack(wing);

    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 5);
    device->ClearRecords();
    // Set once more because clearing the records empties the recorded render states. These are the
    // values that must be found again after drawing.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 5);
    const float plane[4] = {0, 0, 1, 0};
    PassState pass = {};
    // Compared by address after the draw: the caller's pass must come back with this very pointer.
    pass.mirrorPlane = plane;
    RenderParamsStruct_TYP params;
    std::memset(&params, 0, sizeof params);
    params.view = view;

    RenderStageWings(&list, 1, view, 2, part, &params, &pass);
    ASSERT_EQ(device->m_draws.size(), 1u);  // the visible layer-1 wing with a picture
    // Horizontal mirroring shows as a negative x scale in the world matrix, while the vertical
    // scale stays 1.
    EXPECT_EQ(device->m_draws[0].world._11, -1.0f);
    EXPECT_EQ(device->m_draws[0].world._33, 1.0f);
    EXPECT_EQ(device->m_draws[0].primitiveCount, 2u);
    EXPECT_EQ(pass.mirrorPlane, plane);
    EXPECT_EQ(device->RenderState(D3DRS_ZENABLE), DWORD(TRUE));
    EXPECT_EQ(device->RenderState(D3DRS_LIGHTING), DWORD(FALSE));
    EXPECT_EQ(device->RenderState(D3DRS_FOGENABLE), DWORD(TRUE));
    EXPECT_EQ(device->RenderState(D3DRS_CLIPPLANEENABLE), 5u);
    // The wing's material carries an addressing mode other than wrap in its base stage, so wrap
    // here means that the texture stage was put back too.
    EXPECT_EQ(device->StageState(0, D3DTSS_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(device->StageState(0, D3DTSS_ADDRESSV), DWORD(D3DTADDRESS_WRAP));
    // The wing was drawn through its own view, straight from the front.
    const D3DMATRIX viewMatrix = device->Transform(D3DTS_VIEW);
    // The view transform is left as the wing set it. A translation of -1 is an eye one unit from
    // its look-at point; the caller's view, with its eye 10 units away, would give -10.
    EXPECT_FLOAT_EQ(viewMatrix._43, -1.0f);

    device->ClearRecords();
    // The same list with the other layer picks wall.bmp alone, whose descriptor has no mirroring,
    // hence the positive x scale.
    RenderStageWings(&list, 0, view, 0, part, &params, &pass);
    ASSERT_EQ(device->m_draws.size(), 1u);
    EXPECT_EQ(device->m_draws[0].world._11, 1.0f);

    // A layer without wings to draw leaves the device alone.
    tolmVector<ItvxStageWing*> blanks;
    blanks.PushBack(blank);
    // Emptied first so that even a state set and put back again would show up in the records.
    device->ClearRecords();
    RenderStageWings(&blanks, 1, view, 2, part, &params, &pass);
    RenderStageWings(nullptr, 1, view, 2, part, &params, &pass);
    EXPECT_TRUE(device->m_draws.empty());
    EXPECT_TRUE(device->m_renderStates.empty());
    ReleaseView(&view);
}

// A wing's picture whose decoding memory runs short for, drawn frame after frame: it is read and
// decoded again on later frames, further apart the longer the shortage lasts, not at every frame;
// once memory is back it comes with one of the next frames and is drawn.
TEST_F(StageWingTest, APictureMemoryRanShortForIsTriedAgainOnLaterFramesNotAtEveryOne)
{
    using testsupport::FailNthAllocation;
    if (!FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "the decoding's allocations are told only with the sanitizer's symbolizer";
    BackBufferPart_* part = DrawPart();
    m_backBuffer->m_clientRect = RECT{0, 0, 64, 64};
    rendertest::MemoryDevice* device = Primary();
    const D3DVECTOR eye = {0, -10, 0}, at = {0, 0, 0}, up = {0, 0, 1};
    View_* view = nullptr;
    ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 4, 4, 1, 100, &view));
    CtvxStageWing* wing = Wing("sky.png", 1);
    tolmVector<ItvxStageWing*> list;
    list.PushBack(wing);
    RenderParamsStruct_TYP params;
    std::memset(&params, 0, sizeof params);
    params.view = view;
    // One frame of the wing's layer, drawn with no pass state at all.
    const auto frame = [&] { RenderStageWings(&list, 1, view, 0, part, &params, nullptr); };

    constexpr int kShortFrames = 200;
    {
        // Lives only for this block; its destruction ends the shortage. The refusals are limited
        // to allocations under DecodeTexture, so the rest of the frame runs normally.
        const FailNthAllocation shortage(1, true, testsupport::CountedThreads::Calling, {"DecodeTexture"});
        for (int i = 0; i < kShortFrames; ++i)
            frame();
        // Guards against an empty success: without a refused allocation the read counts below
        // would prove nothing.
        EXPECT_GT(shortage.Refused(), 0u);
    }
    const int shortReads = textures->loads;
    // A read counts even when its decoding fails. Giving up after the first failure, as for a
    // missing file, would leave 1 read, and trying at every frame would make 200.
    EXPECT_GE(shortReads, 2) << "tried again during the shortage";
    EXPECT_LE(shortReads, 12) << "reads in " << kShortFrames << " frames";

    // Memory is back: the picture comes within the longest pause between two tries.
    device->ClearRecords();
    int frames = 0;
    // The limit of 200 only ends the loop if the picture never comes; the stricter bound of 64
    // frames is checked afterwards.
    while (device->m_draws.empty() && frames < 200) {
        frame();
        ++frames;
    }
    EXPECT_EQ(device->m_draws.size(), 1u);
    EXPECT_LE(frames, 64);
    // The first try with memory available must succeed, and the frames waited through before it
    // must not read the file.
    EXPECT_EQ(textures->loads, shortReads + 1);
    ASSERT_NE(nullptr, wing->GetTexture());
    EXPECT_EQ(wing->GetMaterial()->m_baseTexture, wing->GetTexture());
    ReleaseView(&view);
}

}  // namespace
