// The pieces of the light-buffer computation that need no picture: which parts get a buffer, the
// texture sizes, the frames and texture coordinates of a record, the shadow views, the sample
// grids, the one-colour test and its shared textures, the driver's arguments and the plane and
// filter tests of the visibility query.
#include "SceneFixture.h"
#include "engine/core/View_.h"
#include "engine/render/ComputeLightBuffers.h"
#include "engine/render/LightBufferFrame.h"
#include "engine/render/LightBufferPasses.h"
#include "engine/render/LightBufferRecord.h"
#include "engine/render/LightBufferTextureCache.h"
#include "engine/render/LightBuffers.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Object_.h"
#include "engine/render/TextureIsUniformColour.h"
#include "engine/render/Texture_.h"
#include "engine/render/VisibilityQuery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using rendertest::MeshArrays;

constexpr float kTolerance = 1e-4f;

// 40-byte vertices of the arrays (normals +z), as a part's locked mesh.
struct MeshCopy {
    explicit MeshCopy(const MeshArrays& mesh) : indices(mesh.indices.begin(), mesh.indices.end())
    {
        vertices.resize(size_t(mesh.VertexCount()) * 40);
        for (uint32_t v = 0; v < mesh.VertexCount(); ++v) {
            const float values[10] = {mesh.vertices[v * 5], mesh.vertices[v * 5 + 1], mesh.vertices[v * 5 + 2], 0, 0, 1,
                                      mesh.vertices[v * 5 + 3], mesh.vertices[v * 5 + 4], -1, -1};
            std::memcpy(&vertices[v * 40], values, 40);
        }
    }
    LockedPartMesh Locked()
    {
        return {vertices.data(), 40, uint32_t(vertices.size() / 40), indices.data(), uint32_t(indices.size() / 3)};
    }
    D3DXVECTOR2 LightCoordinates(uint32_t v) const
    {
        D3DXVECTOR2 uv;
        std::memcpy(&uv, &vertices[v * 40 + 32], 8);
        return uv;
    }
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

class LightBufferTest : public rendertest::SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        Start();
    }
    void TearDown() override
    {
        for (Object_*& object : m_objects)
            ReleaseObject(&object);
        SceneFixture::TearDown();
    }

    // An object of a flat part from (0, 0) to (2, 1) in z = 0, placed by the matrix.
    Object_* FlatObject(const D3DXMATRIX* placement = nullptr)
    {
        Model_* model = MakeModel(m_mesh, {rendertest::PartRecord(0, 2)});
        Object_* object = nullptr;
        EXPECT_EQ(S_OK, CreateObject(model, &object, placement));
        m_objects.push_back(object);
        return object;
    }

    MeshArrays m_mesh = rendertest::Square(0, 0, 2, 1);
    std::vector<Object_*> m_objects;
};

struct RecordDeleter {
    void operator()(LightBufferRecord* record) const { FreeLightBufferRecord(record); }
};
using RecordPtr = std::unique_ptr<LightBufferRecord, RecordDeleter>;

TEST(LightBufferCategories, LevelsBlocksAndSpecialCategories)
{
    LightSettingsStruct_TYP settings;
    LightSettingsSetDefaults(&settings);
    const struct {
        int32_t level;
        int32_t category;
        uint8_t flag;
        bool first, second;
    } cases[] = {
        {1, int32_t(0x80000000), 1, true, true},   // at every level with the flag
        {3, int32_t(0x80000000), 1, true, true},
        {3, int32_t(0x80000000), 0, false, false},  // never without it
        {1, 0x5123, 1, true, true},
        {1, 0x2000, 1, false, false},  // level 2 and up
        {2, 0x2000, 1, true, true},
        {2, 0x8000, 1, false, false},  // level 3 only
        {3, 0xB000, 1, true, true},
        {4, 0x5000, 1, false, false},  // no such level
        {3, 0x12, 1, false, false},    // special (block 5), blocks off
        {3, 0x1003000, 1, false, false},
    };
    for (const auto& c : cases) {
        settings.level = c.level;
        EXPECT_EQ(c.first, LightBufferCategoryTest(settings, c.category, c.flag, true)) << std::hex << c.category;
        EXPECT_EQ(c.second, LightBufferCategoryTest(settings, c.category, c.flag, false)) << std::hex << c.category;
    }
    settings.categoryBlocksOn = 1;
    settings.blocks[5].enabled = 1;
    settings.blocks[3].enabled = 1;
    EXPECT_TRUE(LightBufferCategoryTest(settings, 0x12, 0, true));
    EXPECT_FALSE(LightBufferCategoryTest(settings, 0x12, 1, false));  // the second form never takes them
    EXPECT_TRUE(LightBufferCategoryTest(settings, 0x1003456, 0, true));
    EXPECT_FALSE(LightBufferCategoryTest(settings, 0xC000, 1, true));  // block 4 is off
    EXPECT_FALSE(LightBufferCategoryTest(settings, 0xE000, 1, true));  // block 0 is off

    const struct {
        int32_t category;
        int block;
    } blocks[] = {{0x1002000, 3}, {0x100A000, 4}, {0xD000, 4}, {0x10000, 1}, {0x1000000, 2},
                  {0xFFF, 5},     {0xE000, 0},    {0x1001000, 0}, {int32_t(0x80000000), 0}};
    for (const auto& b : blocks)
        EXPECT_EQ(b.block, LightCategoryBlockIndex(b.category)) << std::hex << b.category;
}

TEST(LightBufferSamples, SharpnessAndOcclusionCounts)
{
    const struct {
        float sharpness;
        bool directional;
        int k;
        float spread;
    } samples[] = {{1.0f, false, 1, 0.1f}, {0.5f, false, 4, 0.3f}, {0.1f, false, 8, 0.6f},
                   {0.85f, false, 2, 0.1f}, {0.3f, false, 7, 0.4f}, {0.1f, true, 1, 0.1f}};
    for (const auto& s : samples) {
        int k = 0;
        float spread = 0;
        ShadowSampleGrid(s.sharpness, s.directional, &k, &spread);
        EXPECT_EQ(s.k, k) << s.sharpness;
        EXPECT_FLOAT_EQ(s.spread, spread) << s.sharpness;
    }
    EXPECT_EQ(64u, OcclusionDirectionCount(100, 60));
    EXPECT_EQ(32u, OcclusionDirectionCount(32, 32));
    EXPECT_EQ(128u, OcclusionDirectionCount(65, 70));
    EXPECT_EQ(32u, OcclusionDirectionCount(8, 200));
    EXPECT_EQ(256u, OcclusionDirectionCount(129, 300));
}

TEST_F(LightBufferTest, TextureSizesSnapWithinTheDisplayAndTheDevices)
{
    AllDevices_& devices = g_pAllGlobals->m_devices;
    devices.m_primaryWidth = 1024;
    devices.m_maxTextureWidth = 0;
    const struct {
        float texels;
        uint32_t size;
    } cases[] = {{3000, 1024}, {900, 1024}, {513, 512}, {300, 512}, {700, 512}, {200, 256},
                 {3, 4},       {2, 2},      {0, 2},     {-5, 2},    {NAN, 2},   {1e12f, 1024}};
    for (const auto& c : cases) {
        LightBufferRecord record = {};
        ChooseLightBufferSize(&record, true, c.texels * 0.01f, 0.01f);
        EXPECT_EQ(c.size, record.width) << c.texels;
    }

    LightBufferRecord record = {};
    devices.m_primaryWidth = 1366;  // a limit of 1364
    ChooseLightBufferSize(&record, true, 5000, 1);
    EXPECT_EQ(1364u, record.width);
    devices.m_maxTextureWidth = 512;  // the devices take less
    ChooseLightBufferSize(&record, true, 5000, 1);
    EXPECT_EQ(512u, record.width);
    devices.m_primaryHeight = 768;
    record.fixedSize = 1;
    record.renderSize = 16;
    ChooseLightBufferSize(&record, false, 500, 1);
    EXPECT_EQ(16u, record.height);
}

TEST_F(LightBufferTest, RecordFramesSizeViewAndCoordinates)
{
    Object_* object = FlatObject();
    MeshCopy mesh(m_mesh);
    RecordPtr record(new LightBufferRecord());
    ASSERT_TRUE(BuildLightBufferRecord(object, 0, D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(1, 0, 0), 2, mesh.Locked(),
                                       record.get()));
    EXPECT_EQ(1, record->complete);
    EXPECT_EQ(256u, record->width);  // 200 x 100 texels asked for
    EXPECT_EQ(128u, record->height);
    // The rectangle becomes the unit square.
    D3DXVECTOR3 corner(2, 1, 0), mapped;
    D3DXVec3TransformCoord(&mapped, &corner, &record->worldFrame);
    EXPECT_NEAR(1, mapped.x, kTolerance);
    EXPECT_NEAR(1, mapped.y, kTolerance);
    EXPECT_NEAR(0, mapped.z, kTolerance);
    // Texture coordinates (x, 1 - y): the square's vertices run (0,0) (2,0) (2,1) (0,1).
    const D3DXVECTOR2 expected[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_NEAR(expected[v].x, mesh.LightCoordinates(v).x, kTolerance) << v;
        EXPECT_NEAR(expected[v].y, mesh.LightCoordinates(v).y, kTolerance) << v;
    }
    // The view looks at the rectangle's centre from the front.
    ASSERT_NE(nullptr, record->view);
    EXPECT_EQ(1, record->view->m_params.parallel);
    EXPECT_NEAR(1.0f, record->view->m_params.lookAt.x, kTolerance);
    EXPECT_NEAR(1.0f, record->view->m_params.eye.z, kTolerance);
    EXPECT_NEAR(2 * 0.999f, record->view->m_params.windowRight - record->view->m_params.windowLeft, kTolerance);

    // A degenerate part gets no frame.
    MeshArrays sliver = rendertest::Square(0, 0, 2, 0.0005f);
    MeshCopy thin(sliver);
    RecordPtr none(new LightBufferRecord());
    EXPECT_FALSE(BuildLightBufferRecord(object, 0, D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(1, 0, 0), 2, thin.Locked(),
                                        none.get()));
    EXPECT_EQ(0, none->complete);
}

// A part's stored second axis is its model's longest edge, which need not lie in the part's plane
// (a gable's sloping edge in a storey's model, over the walls' parts). The frame takes the axis
// across the projection direction: the rectangle is the part's own, flat in its plane, and the
// shadow views cover it as the texture coordinates lay it. Before, a leaning axis skewed the frame
// (a wall's shadows came in bands), and an axis along the direction gave no frame at all.
TEST_F(LightBufferTest, ASecondAxisOutOfThePartsPlaneIsTakenAcrossTheDirection)
{
    Object_* object = FlatObject();
    const ModelPart& part = object->m_model->m_parts[0];
    const struct {
        D3DXVECTOR3 axis;
        float lengthU, lengthV;  // of the rectangle's sides along the axis and across it
    } cases[] = {{{1, 0, 0}, 2, 1}, {{0.8f, 0, 0.6f}, 2, 1}, {{0, -3, 4}, 1, 2}, {{0, 0, 1}, 2, 1}, {{0, 0, -2}, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis (" << c.axis.x << ", " << c.axis.y << ", " << c.axis.z << ")");
        MeshCopy mesh(m_mesh);
        RecordPtr record(new LightBufferRecord());
        ASSERT_TRUE(BuildLightBufferRecord(object, 0, D3DXVECTOR3(0, 0, 1), c.axis, 2, mesh.Locked(), record.get()));
        const D3DXVECTOR3 stored(record->secondAxis);
        EXPECT_NEAR(0.0f, stored.z, kTolerance);
        EXPECT_NEAR(1.0f, D3DXVec3Length(&stored), kTolerance);
        // Every corner of the part lies in the frame's plane, and the rectangle is the part's.
        for (uint32_t v = 0; v < 4; ++v) {
            const D3DXVECTOR3 corner(&m_mesh.vertices[v * 5]);
            D3DXVECTOR3 mapped;
            D3DXVec3TransformCoord(&mapped, &corner, &record->worldFrame);
            EXPECT_NEAR(0.0f, mapped.z, kTolerance) << v;
            EXPECT_NEAR(std::round(mapped.x), mapped.x, kTolerance) << v;
            EXPECT_NEAR(std::round(mapped.y), mapped.y, kTolerance) << v;
        }
        // A shadow view from straight above the rectangle's middle: its window is the rectangle.
        View_* view = nullptr;
        bool made = false;
        ComputeShadowView(D3DXVECTOR3(1, 0.5f, 10), *record, true, 0, 0, part, *object->m_world, &view, &made);
        ASSERT_TRUE(made);
        EXPECT_NEAR(c.lengthU, view->m_params.windowRight - view->m_params.windowLeft, kTolerance);
        EXPECT_NEAR(c.lengthV, view->m_params.windowTop - view->m_params.windowBottom, kTolerance);
        EXPECT_NEAR(-c.lengthU / 2, view->m_params.windowLeft, kTolerance);
        ReleaseView(&view);
    }
}

TEST_F(LightBufferTest, MirroredObjectsGetUnmirroredCoordinates)
{
    D3DXMATRIX mirror;
    D3DXMatrixScaling(&mirror, -1, 1, 1);
    const D3DXMATRIX* placements[] = {nullptr, &mirror};
    for (const D3DXMATRIX* placement : placements) {
        Object_* object = FlatObject(placement);
        MeshCopy mesh(m_mesh);
        RecordPtr record(new LightBufferRecord());
        ASSERT_TRUE(BuildLightBufferRecordWorld(object, 0, D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(1, 0, 0), 2, mesh.Locked(),
                                                record.get()));
        // Seen from the front (+z), texture x and y (= 1 - v) turn the same way as the world.
        D3DXVECTOR3 p[3];
        D3DXVECTOR2 t[3];
        for (uint32_t v = 0; v < 3; ++v) {
            D3DXVECTOR3 model(&m_mesh.vertices[v * 5]);
            D3DXVec3TransformCoord(&p[v], &model, object->m_world);
            t[v] = mesh.LightCoordinates(v);
            t[v].y = 1 - t[v].y;
        }
        const D3DXVECTOR3 e1 = p[1] - p[0], e2 = p[2] - p[0];
        D3DXVECTOR3 normal;
        D3DXVec3Cross(&normal, &e1, &e2);
        const float world = normal.z;
        const float texture = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
        EXPECT_GT(world * texture, 0.0f) << (placement ? "mirrored" : "plain");
    }
}

TEST_F(LightBufferTest, ShadowViewsCoverTheRectangleFromInFront)
{
    Object_* object = FlatObject();
    MeshCopy mesh(m_mesh);
    RecordPtr record(new LightBufferRecord());
    ASSERT_TRUE(BuildLightBufferRecord(object, 0, D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(1, 0, 0), 2, mesh.Locked(),
                                       record.get()));
    const ModelPart& part = object->m_model->m_parts[0];
    View_* view = nullptr;
    bool made = true;
    ComputeShadowView(D3DXVECTOR3(1, 0.5f, 0.005f), *record, false, 0, 0, part, *object->m_world, &view, &made);
    EXPECT_FALSE(made);
    EXPECT_EQ(nullptr, view);

    ComputeShadowView(D3DXVECTOR3(0.5f, 0.25f, 0.02f), *record, false, 0, 0, part, *object->m_world, &view, &made);
    ASSERT_TRUE(made);
    EXPECT_NEAR(0.015f, view->m_params.farPlane, 1e-6f);
    EXPECT_NEAR(0.01f, view->m_params.nearPlane, 1e-6f);
    // The look-at point is the eye's foot on the part; the window reaches the rectangle's edges.
    EXPECT_NEAR(0.0f, view->m_params.lookAt.z, kTolerance);
    EXPECT_NEAR(-0.5f, view->m_params.windowLeft, kTolerance);
    EXPECT_NEAR(1.5f, view->m_params.windowRight, kTolerance);
    EXPECT_NEAR(-0.25f, view->m_params.windowBottom, kTolerance);
    EXPECT_NEAR(0.75f, view->m_params.windowTop, kTolerance);
    EXPECT_EQ(view->m_params.windowTop, view->m_params.secondTop);
    ReleaseView(&view);

    // Directional: the near plane moves out; offsets move the eye along the sides.
    ComputeShadowView(D3DXVECTOR3(1, 0.5f, 100), *record, true, 0.2f, 0.1f, part, *object->m_world, &view, &made);
    ASSERT_TRUE(made);
    EXPECT_NEAR(0.5f, view->m_params.nearPlane, 1e-6f);
    EXPECT_NEAR(1.2f, view->m_params.eye.x, kTolerance);
    EXPECT_NEAR(0.6f, view->m_params.eye.y, kTolerance);
    EXPECT_NEAR(-1.2f, view->m_params.windowLeft, kTolerance);
    ReleaseView(&view);

    EXPECT_TRUE(LightBufferPlaneFacesPoint(*record, part, D3DXVECTOR3(5, 5, 0.02f), *object->m_world));
    EXPECT_FALSE(LightBufferPlaneFacesPoint(*record, part, D3DXVECTOR3(5, 5, 0.005f), *object->m_world));
}

TEST_F(LightBufferTest, OneColourTexturesAreFoundAndShared)
{
    IDirect3DDevice8* device = Primary();
    auto texture = [&](D3DFORMAT format, uint32_t first, uint32_t other, UINT size = 4) {
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(D3D_OK, device->CreateTexture(size, size, 1, 0, format, D3DPOOL_MANAGED, &t));
        D3DLOCKED_RECT locked;
        EXPECT_EQ(D3D_OK, t->LockRect(0, &locked, nullptr, 0));
        const size_t bytes = format == D3DFMT_R5G6B5 ? 2 : format == D3DFMT_A8 ? 1 : 4;
        for (UINT y = 0; y < size; ++y) {
            for (UINT x = 0; x < size; ++x) {
                const uint32_t value = x == size - 1 && y == size - 1 ? other : first;
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * bytes, &value, bytes);
            }
        }
        t->UnlockRect(0);
        return t;
    };
    const struct {
        D3DFORMAT format;
        uint32_t first, other;
        bool uniform;
        uint32_t colour;
    } cases[] = {
        {D3DFMT_X8R8G8B8, 0x11336699, 0x22336699, true, 0x336699},  // the X byte does not count
        {D3DFMT_A8R8G8B8, 0x11336699, 0x22336699, false, 0},
        {D3DFMT_A8R8G8B8, 0x80112233, 0x80112233, true, 0x80112233},
        {D3DFMT_R5G6B5, 0x1234, 0x1235, false, 0},
        {D3DFMT_R5G6B5, 0xABCD, 0xABCD, true, 0xABCD},
        {D3DFMT_A8, 0x55, 0x55, false, 0},  // not a format that is shared
    };
    for (const auto& c : cases) {
        IDirect3DTexture8* t = texture(c.format, c.first, c.other);
        uint32_t colour = 0;
        D3DFORMAT format = D3DFMT_UNKNOWN;
        EXPECT_EQ(c.uniform, TextureIsUniformColour(t, &colour, &format)) << std::hex << c.first;
        if (c.uniform) {
            EXPECT_EQ(c.colour, colour);
            EXPECT_EQ(c.format, format);
        }
        t->Release();
    }

    // Two buffers of one colour share a 1 x 1 texture; another colour or a picture does not.
    Texture_* first = GetUniformLightBufferTexture(texture(D3DFMT_X8R8G8B8, 0xFF808080, 0x00808080));
    Texture_* second = GetUniformLightBufferTexture(texture(D3DFMT_X8R8G8B8, 0xFF808080, 0xFF808080, 1));
    Texture_* other = GetUniformLightBufferTexture(texture(D3DFMT_X8R8G8B8, 0xFF404040, 0xFF404040));
    Texture_* picture = GetUniformLightBufferTexture(texture(D3DFMT_X8R8G8B8, 0xFF404040, 0xFF000000));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    UINT width = 0, height = 0;
    EXPECT_EQ(S_OK, first->GetSize(&width, &height));
    EXPECT_EQ(1u, width);
    EXPECT_EQ(S_OK, picture->GetSize(&width, &height));
    EXPECT_EQ(4u, width);
    EXPECT_EQ(3, first->m_refCount);  // the cache's and two buffers'
    ClearLightBufferTextureCache();
    EXPECT_EQ(2, first->m_refCount);
    EXPECT_EQ(nullptr, GetUniformLightBufferTexture(nullptr));
    for (Texture_* t : {first, second, other, picture})
        t->Release();
}

TEST_F(LightBufferTest, DriverArgumentsAndReset)
{
    LightBufferParamsStruct_TYP params = {};
    EXPECT_EQ(S_OK, ComputeLightBuffers(params));
    params.objectCount = 2;
    EXPECT_EQ(E_INVALIDARG, ComputeLightBuffers(params));
    EXPECT_EQ(E_INVALIDARG, ResetLightBuffers(1, nullptr));

    Object_* object = FlatObject();
    object->m_lightBuffers[0] = new LightBufferRecord();
    Object_* list[3] = {nullptr, object, nullptr};
    EXPECT_EQ(S_OK, ResetLightBuffers(3, list));
    EXPECT_EQ(nullptr, object->m_lightBuffers[0]);
}

// Filters that leave out a named object and parts with a reserved word of 7.
class TestFilter final : public IVisibilityFilter {
public:
    bool SkipObject(Object_* object, uint32_t) override { return object == skipped; }
    bool SkipPart(Object_*, Model_*, uint32_t, int32_t, int32_t reserved) override { return reserved == 7; }
    Object_* skipped = nullptr;
};

TEST_F(LightBufferTest, VisibilityPlaneAndFilterTests)
{
    // The eye at the origin looking along +y with a 2 x 2 window at distance 1.
    const D3DVECTOR eye = {0, 0, 0}, at = {0, 1, 0}, up = {0, 0, 1};
    View_* view = nullptr;
    ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 2, 2, 0.1f, 100, &view));
    LightSettingsStruct_TYP settings;
    LightSettingsSetDefaults(&settings);
    settings.queryView = view;
    Object_* object = FlatObject();
    ModelPart part = object->m_model->m_parts[0];

    const D3DXVECTOR3 ahead(-0.5f, 5, -0.5f), aheadMax(0.5f, 6, 0.5f);
    const D3DXVECTOR3 behind(-0.5f, -3, -0.5f), behindMax(0.5f, 0.04f, 0.5f);
    const D3DXVECTOR3 touching(-0.5f, -3, -0.5f), touchingMax(0.5f, 0.05f, 0.5f);  // a corner on the plane
    const D3DXVECTOR3 aside(20, 5, 0), asideMax(21, 6, 1);  // outside the frustum's sides

    settings.queryMode = VISIBILITY_PLANES;
    std::unique_ptr<VisibilityQuery> planes(CreateVisibilityQuery(settings, 1, &object, nullptr));
    ASSERT_NE(nullptr, planes);
    EXPECT_FALSE(planes->IsPartHidden(object, object->m_model, part, 0, ahead, aheadMax));
    EXPECT_TRUE(planes->IsPartHidden(object, object->m_model, part, 0, behind, behindMax));
    EXPECT_FALSE(planes->IsPartHidden(object, object->m_model, part, 0, touching, touchingMax));
    EXPECT_FALSE(planes->IsPartHidden(object, object->m_model, part, 0, aside, asideMax));  // no frustum asked for
    settings.queryFrustum = 1;
    planes.reset(CreateVisibilityQuery(settings, 1, &object, nullptr));
    EXPECT_TRUE(planes->IsPartHidden(object, object->m_model, part, 0, aside, asideMax));
    EXPECT_FALSE(planes->IsPartHidden(object, object->m_model, part, 0, ahead, aheadMax));
    // The object lies in z = 0 from x 0 to 2 at y 0 to 1: partly ahead of the eye plane.
    EXPECT_FALSE(planes->IsObjectHidden(object, 0));

    // Filters alone: the fixed categories and the host's filters hide, boxes do not.
    TestFilter filter;
    settings.queryMode = VISIBILITY_FILTERS;
    settings.queryFrustum = 0;
    std::unique_ptr<VisibilityQuery> filters(CreateVisibilityQuery(settings, 1, &object, &filter));
    EXPECT_FALSE(filters->IsPartHidden(object, object->m_model, part, 0, behind, behindMax));
    part.category = 0x6012;
    EXPECT_TRUE(filters->IsPartHidden(object, object->m_model, part, 0, ahead, aheadMax));
    part.category = 0;
    part.reserved = 7;
    EXPECT_TRUE(filters->IsPartHidden(object, object->m_model, part, 0, ahead, aheadMax));
    part.reserved = 0;
    EXPECT_FALSE(filters->IsObjectHidden(object, 0));
    filter.skipped = object;
    EXPECT_TRUE(filters->IsObjectHidden(object, 0));

    // Without a view nothing is hidden by planes.
    settings.queryMode = VISIBILITY_PLANES;
    settings.queryView = nullptr;
    std::unique_ptr<VisibilityQuery> blind(CreateVisibilityQuery(settings, 1, &object, nullptr));
    EXPECT_FALSE(blind->IsPartHidden(object, object->m_model, part, 0, behind, behindMax));
    settings.queryMode = VISIBILITY_NONE;
    EXPECT_EQ(nullptr, CreateVisibilityQuery(settings, 1, &object, nullptr));

    // A record's view whose back the query's eye sees.
    LightBufferRecord record = {};
    const D3DVECTOR recordEye = {0, 6, 0}, recordAt = {0, 5, 0};
    ASSERT_EQ(S_OK, CreateView(&recordEye, &recordAt, &up, 1, 1, 1, 0.01f, 1.01f, &record.view));
    EXPECT_TRUE(planes->IsEyeBehindView(&record));
    record.view->m_params.eye = {0, 4, 0};
    EXPECT_FALSE(planes->IsEyeBehindView(&record));
    EXPECT_FALSE(planes->IsEyeBehindView(nullptr));
    ReleaseView(&record.view);
    ReleaseView(&view);
}

}  // namespace
