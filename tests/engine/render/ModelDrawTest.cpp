#include "SceneFixture.h"

#include "engine/core/Light_.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/Material_.h"
#include "engine/render/Object_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "engine/render/TLXMesh_.h"
#include "engine/render/LightBufferSettings.h"
#include "engine/render/VisibilityQuery.h"

#include <cstring>

namespace rendertest {
namespace {

// A row of unit squares along x, one part each, faces in part order.
MeshArrays Row(int count)
{
    MeshArrays mesh;
    for (int i = 0; i < count; ++i)
        mesh = Join(mesh, Square(float(2 * i), 0, float(2 * i + 1), 1));
    return mesh;
}

class ModelDrawTest : public SceneFixture {
protected:
    // A model of one square per material (null: no material).
    Model_* Squares(const std::vector<Material_*>& materials)
    {
        std::vector<ModelPart> parts;
        for (size_t i = 0; i < materials.size(); ++i)
            parts.push_back(PartRecord(int32_t(2 * i), 2, materials[i], int32_t(i)));
        m_model = MakeModel(Row(int(materials.size())), parts);
        EXPECT_EQ(S_OK, CreateObject(m_model, &m_object, nullptr));
        return m_model;
    }

    void TearDown() override
    {
        if (m_object && g_pAllGlobals)
            ReleaseObject(&m_object);
        SceneFixture::TearDown();
    }

    // Draws the object and answers the parts drawn, in draw order.
    std::vector<int> Draw(int32_t mode = 0, const RenderParamsStruct_TYP* params = nullptr,
                          const PassState* pass = nullptr, const D3DXVECTOR3* eye = nullptr, Light_* light = nullptr)
    {
        Primary()->ClearRecords();
        EXPECT_EQ(S_OK, m_object->Draw(DrawPart(), eye, mode, params, light, pass));
        std::vector<int> parts;
        for (const MemoryDraw& draw : Primary()->m_draws)
            parts.push_back(PartOf(draw));
        return parts;
    }

    // The part whose faces a triangle draw covers; -1 for other draws.
    int PartOf(const MemoryDraw& draw) const
    {
        if (draw.type != D3DPT_TRIANGLELIST)
            return -1;
        for (uint32_t k = 0; k < m_model->m_partCount; ++k) {
            const D3DXATTRIBUTERANGE* range = Mesh()->FindAttributeRange(k);
            if (range && range->FaceStart * 3 == draw.startIndex && range->FaceCount == draw.primitiveCount)
                return int(k);
        }
        return -1;
    }

    TLXMesh_* Mesh() const { return static_cast<DeviceSpecificModelData_*>(m_model->m_primary)->m_meshes[0]; }
    const std::vector<MemoryDraw>& Draws() const { return Primary()->m_draws; }

    Model_* m_model = nullptr;
    Object_* m_object = nullptr;
};

TEST_F(ModelDrawTest, OpaquePartsFirstThenTranslucentOnesAndTwoSidedPartsTwice)
{
    Squares({Color(1, 0, 0), Color(0, 1, 0, 0.5f), Color(0, 0, 1, 1, true), Color(1, 1, 0, 0.999f)});
    EXPECT_EQ((std::vector<int>{0, 2, 2, 1, 3}), Draw());
    const std::vector<MemoryDraw>& draws = Draws();
    EXPECT_EQ(1u, draws[0].zWrite);
    EXPECT_EQ(0u, draws[0].blend);
    EXPECT_EQ(Mesh()->m_vertexBuffer, draws[1].stream);
    // The second side: the copy with negated normals.
    ASSERT_NE(nullptr, Mesh()->m_flippedVertexBuffer);
    EXPECT_EQ(Mesh()->m_flippedVertexBuffer, draws[2].stream);
    for (int i : {3, 4}) {
        EXPECT_EQ(0u, draws[i].zWrite);
        EXPECT_EQ(1u, draws[i].blend);
    }
    EXPECT_EQ(0x212u, draws[0].fvf);
    EXPECT_EQ(1, m_object->m_drawable);
    // Nothing is left bound.
    EXPECT_EQ(nullptr, Primary()->m_stream);
    EXPECT_EQ(nullptr, Primary()->m_indices);
    EXPECT_EQ(D3DTOP_DISABLE, Primary()->StageState(0, D3DTSS_COLOROP));

    // Forced translucent: every part in the translucent pass, twice, without depth writes.
    m_object->m_transparentOverride = 1;
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3}), Draw());
    for (const MemoryDraw& draw : Draws())
        EXPECT_EQ(0u, draw.zWrite);
    EXPECT_TRUE(m_object->IsTransparent());

    // Mirror marking draws no translucent part and writes each part's stencil reference.
    m_object->m_transparentOverride = 0;
    m_model->m_parts[2].stencilReference = 5;
    EXPECT_EQ((std::vector<int>{0, 2, 2}), Draw(6));
    EXPECT_EQ(1u, Draws()[0].stencil);
    EXPECT_EQ(DWORD(D3DCMP_ALWAYS), Draws()[0].stencilFunc);
    EXPECT_EQ(5u, Draws()[1].stencilRef);
    EXPECT_EQ(0u, Primary()->RenderState(D3DRS_STENCILENABLE));
    Draw(7);
    for (const MemoryDraw& draw : Draws())
        EXPECT_EQ(1u, draw.stencilRef);
}

TEST_F(ModelDrawTest, PartsWithoutFacesOrMaterialsAndEmitters)
{
    Material_* red = Color(1, 0, 0);
    // The middle part has no faces, so the mesh has no range for it: the last part still draws its
    // own faces.
    m_model = MakeModel(Row(2), {PartRecord(0, 2, red), PartRecord(2, 0, red), PartRecord(2, 2)});
    ASSERT_EQ(S_OK, CreateObject(m_model, &m_object, nullptr));
    ASSERT_EQ(2u, Mesh()->m_attributeCount);
    EXPECT_EQ((std::vector<int>{0, 2}), Draw());
    // A part without any material is drawn with the engine's grey.
    EXPECT_FLOAT_EQ(0.5f, Draws()[1].diffuse.r);
    EXPECT_FLOAT_EQ(1.0f, Draws()[0].diffuse.r);

    LightDescStruct_TYP desc;
    LightDescSetDefaults(&desc);
    Light_* lamp = nullptr;
    CreateLight(&desc, &lamp);
    ObjectSetLight(m_object, lamp);
    m_model->m_parts[0].emitter = 1;
    EXPECT_EQ((std::vector<int>{2}), Draw(3, nullptr, nullptr, nullptr, lamp));
    EXPECT_EQ((std::vector<int>{0, 2}), Draw(3, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ((std::vector<int>{0, 2}), Draw(0, nullptr, nullptr, nullptr, lamp));
    ReleaseLight(&lamp);
}

TEST_F(ModelDrawTest, OneSidedPartsSeenFromBehindAreLeftOut)
{
    Material_* red = Color(1, 0, 0);
    Squares({red, Color(0, 1, 0, 1, true)});
    for (uint32_t k = 0; k < 2; ++k) {
        m_model->m_parts[k].oneSided = 1;
        m_model->m_parts[k].plane[2] = 1;  // facing +z through the origin
    }
    const D3DXVECTOR3 front(0.5f, 0.5f, 5), behind(0.5f, 0.5f, -5);
    EXPECT_EQ((std::vector<int>{0, 1, 1}), Draw(0, nullptr, nullptr, &front));
    // From behind only the two-sided part stays.
    EXPECT_EQ((std::vector<int>{1, 1}), Draw(0, nullptr, nullptr, &behind));
    // Mirrored and stretched objects do not cull.
    D3DXMATRIX flip;
    D3DXMatrixScaling(&flip, -1, 1, 1);
    ObjectSetTransform(m_object, &flip);
    EXPECT_EQ((std::vector<int>{0, 1, 1}), Draw(0, nullptr, nullptr, &behind));
    ObjectSetTransform(m_object, nullptr);
    m_object->m_stretches.push_back(StretchRecord{{1, 0, 0}, 0, 100, 100, 0});
    EXPECT_EQ((std::vector<int>{0, 1, 1}), Draw(0, nullptr, nullptr, &behind));
    // Stretched objects draw their group's vertices.
    EXPECT_EQ(Mesh()->m_groupBuffers[0].first, Draws()[0].stream);
}

TEST_F(ModelDrawTest, VariantsAreChosenByKeyThenByMaskedKey)
{
    Material_* own = Color(0.1f, 0, 0);
    Material_* three = Color(0.3f, 0, 0);
    Material_* six = Color(0.6f, 0, 0);
    own->m_variants = {{three, 3}, {six, 6}};
    Squares({own});
    tolmVector<uint32_t> masks;
    RenderParamsStruct_TYP params;
    std::memset(&params, 0, sizeof params);
    params.variantKeyList = &masks;
    struct Case {
        uint32_t key;
        std::vector<uint32_t> masks;
        float red;
    };
    const Case cases[] = {{0, {}, 0.1f}, {6, {}, 0.6f}, {7, {0x4, 0x2}, 0.6f}, {7, {0x2}, 0.3f}, {8, {0x7}, 0.1f}};
    for (const Case& c : cases) {
        params.variantKey = c.key;
        masks.GetArray() = c.masks;
        Draw(0, &params);
        ASSERT_EQ(1u, Draws().size());
        EXPECT_FLOAT_EQ(c.red, Draws()[0].diffuse.r) << c.key;
    }
    own->m_variants.clear();
}

TEST_F(ModelDrawTest, InstancesDrawEachPartAgainWithTheirWorlds)
{
    Squares({Color(1, 0, 0), Color(0, 1, 0)});
    std::vector<Object_*> instances(3, nullptr);
    for (int i = 0; i < 3; ++i) {
        D3DXMATRIX move;
        D3DXMatrixTranslation(&move, 0, 0, float(10 * (i + 1)));
        ASSERT_EQ(S_OK, CreateObject(m_model, &instances[i], &move));
    }
    m_object->m_instances = instances;
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1}), Draw());
    EXPECT_EQ(0.0f, Draws()[0].world._43);
    EXPECT_EQ(10.0f, Draws()[1].world._43);
    EXPECT_EQ(30.0f, Draws()[3].world._43);

    // In a reflected pass every world takes the mirror too.
    const float plane[4] = {0, 0, 1, 0};
    PassState pass = {plane, 0, 4, 0, 0, 0};
    Draw(0, nullptr, &pass);
    EXPECT_EQ(-10.0f, Draws()[1].world._43);
    EXPECT_EQ(-1.0f, Draws()[0].world._33);
    m_object->m_instances.clear();
    for (Object_*& instance : instances)
        ReleaseObject(&instance);
}

// An animated part of a batch is moved in every instance by its node at that instance's own time;
// a still part of the same model is not.
TEST_F(ModelDrawTest, AnimatedPartsOfInstancesMoveWithEachInstancesClock)
{
    Squares({Color(1, 0, 0), Color(0, 1, 0)});
    // The model's second square (index 1) hangs on the animation's only node, which rises by 2 over
    // the first second; the first square hangs on none.
    GiveRisingAnimation(*m_model, {-1, 0});
    ASSERT_NE(nullptr, m_model->m_parts[1].animationTrack);

    std::vector<Object_*> instances(2, nullptr);
    for (int i = 0; i < 2; ++i) {
        D3DXMATRIX move;
        D3DXMatrixTranslation(&move, 0, 0, float(10 * (i + 1)));
        ASSERT_EQ(S_OK, CreateObject(m_model, &instances[i], &move));
    }
    ObjectSetAnimationTime(m_object, 0.0f);
    ObjectSetAnimationTime(instances[0], 0.5f);
    ObjectSetAnimationTime(instances[1], 1.0f);
    m_object->m_instances = instances;
    EXPECT_EQ((std::vector<int>{0, 0, 0, 1, 1, 1}), Draw());
    const float still[] = {0.0f, 10.0f, 20.0f}, moved[] = {0.0f, 11.0f, 22.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(still[i], Draws()[size_t(i)].world._43, 1e-5f) << "still part, object " << i;
        EXPECT_NEAR(moved[i], Draws()[size_t(3 + i)].world._43, 1e-5f) << "animated part, object " << i;
    }
    // In a reflected pass the mirror comes after the node.
    const float plane[4] = {0, 0, 1, 0};
    PassState pass = {plane, 0, 4, 0, 0, 0};
    Draw(0, nullptr, &pass);
    EXPECT_NEAR(-22.0f, Draws()[5].world._43, 1e-5f);
    m_object->m_instances.clear();
    for (Object_*& instance : instances)
        ReleaseObject(&instance);
}

TEST_F(ModelDrawTest, MirrorSurfacesInTheFinalPass)
{
    Material_* glass = Color(0.5f, 0.5f, 0.5f);
    glass->m_flags |= MATERIAL_CATEGORY;
    glass->m_categoryValue = 0.8f;
    Squares({Color(1, 0, 0), glass});
    m_model->m_parts[1].category = 0x5ABC;
    RenderParamsStruct_TYP params;
    std::memset(&params, 0, sizeof params);
    params.categoryLevel = 1;
    params.categoryThreshold = 0.5f;
    PassState pass = {nullptr, 1, 3, 1, 1, 0};  // final pass, mirror surfaces only, inside the stencil
    EXPECT_EQ((std::vector<int>{1}), Draw(0, &params, &pass));
    EXPECT_EQ(1u, Draws()[0].blend);  // blended over its reflection although opaque
    EXPECT_EQ(1u, Draws()[0].zWrite);
    EXPECT_EQ(DWORD(D3DCMP_EQUAL), Draws()[0].stencilFunc);
    pass.skipOthers = 0;
    pass.skipMirrors = 1;
    EXPECT_EQ((std::vector<int>{0}), Draw(0, &params, &pass));
    // Above the material's value the part is no mirror surface.
    params.categoryThreshold = 0.9f;
    pass.skipMirrors = 0;
    Draw(0, &params, &pass);
    EXPECT_EQ(0u, Draws()[1].blend);

    struct Case {
        uint32_t code;
        int level;
        bool mirror;
    };
    for (const Case& c : {Case{0x80000123, 1, true}, Case{0x3000, 1, false}, Case{0x3000, 2, true},
                          Case{0xF000, 3, true}, Case{0xF000, 2, false}, Case{0x5000, 4, false}, Case{0, 3, false}}) {
        EXPECT_EQ(c.mirror, MaterialMatchesCategoryLevel(glass, int32_t(c.code), c.level, 0.8f)) << std::hex << c.code;
    }
    glass->m_flags &= ~MATERIAL_CATEGORY;
    EXPECT_FALSE(MaterialMatchesCategoryLevel(glass, 0x5000, 1, 0.0f));
}

TEST_F(ModelDrawTest, QueriesOutlinesAndSilhouettes)
{
    Squares({Color(1, 0, 0), Color(0, 1, 0, 0.5f)});
    RenderParamsStruct_TYP params;
    std::memset(&params, 0, sizeof params);
    LightSettingsStruct_TYP settings;
    LightSettingsSetDefaults(&settings);
    settings.queryMode = VISIBILITY_PLANES;
    VisibilityQuery query(settings, 0, nullptr, nullptr);
    params.visibilityQuery = &query;
    // Translucent parts are only recorded by the query.
    EXPECT_EQ((std::vector<int>{0}), Draw(8, &params));
    params.visibilityQuery = nullptr;

    // Silhouette lines replace the faces of a part that has them.
    const uint16_t edges[4] = {0, 1, 1, 2};
    m_model->m_parts[0].silhouetteEdges = const_cast<uint16_t*>(edges);
    m_model->m_parts[0].silhouetteEdgeCount = 2;
    EXPECT_EQ((std::vector<int>{-1, 1}), Draw(256, &params));
    EXPECT_EQ(D3DPT_LINELIST, Draws()[0].type);
    EXPECT_EQ(2u, Draws()[0].primitiveCount);
    EXPECT_NE(nullptr, Draws()[0].indices);
    EXPECT_NE(Mesh()->m_indexBuffer, Draws()[0].indices);
    m_model->m_parts[0].silhouetteEdges = nullptr;
    m_model->m_parts[0].silhouetteEdgeCount = 0;

    // Outline modes fill the faces flat with the outline ambient; translucent parts only when
    // outlines are drawn for them.
    const uint16_t entries[4] = {0, 1, 2, 0};
    const uint8_t counts[1] = {3};
    for (uint32_t k = 0; k < 2; ++k) {
        m_model->m_parts[k].outlineEntries = const_cast<uint16_t*>(entries);
        m_model->m_parts[k].outlineEdgeCounts = const_cast<uint8_t*>(counts);
        m_model->m_parts[k].outlineCount = 1;
    }
    params.outlineAmbient = 0xFF112233;
    // Each outline entry follows its part's faces with its line, face and line again.
    EXPECT_EQ((std::vector<int>{0, -1, -1, -1}), Draw(258, &params));
    EXPECT_EQ(0xFF112233u, Primary()->RenderState(D3DRS_AMBIENT));
    EXPECT_EQ(0.0f, Draws()[0].diffuse.r);
    params.drawOutlines = 1;
    params.outlineColour = 0xFF000000;  // a highlight of full weight: the material's own colours
    EXPECT_EQ((std::vector<int>{0, -1, -1, -1, 1, -1, -1, -1}), Draw(259, &params));
    EXPECT_EQ(1.0f, Draws()[0].diffuse.r);  // mode 259 keeps the part's own material
    for (uint32_t k = 0; k < 2; ++k) {
        m_model->m_parts[k].outlineEntries = nullptr;
        m_model->m_parts[k].outlineEdgeCounts = nullptr;
        m_model->m_parts[k].outlineCount = 0;
    }
}

TEST(ModelDrawing, ColoursAsFloats)
{
    float rgba[4];
    D3DColorToRgba(0x80FF0033, rgba);
    EXPECT_FLOAT_EQ(1.0f, rgba[0]);
    EXPECT_FLOAT_EQ(0.0f, rgba[1]);
    EXPECT_FLOAT_EQ(0.2f, rgba[2]);
    EXPECT_FLOAT_EQ(128.0f / 255, rgba[3]);
    EXPECT_TRUE(IsCutOutCategory(0x4FFF));
    EXPECT_FALSE(IsCutOutCategory(0x5000));
}

}  // namespace
}  // namespace rendertest
