/*
 * Checks how a material turns its textures, its flags and the render mode into Direct3D 8 stage,
 * render and material state on an in-memory device. A test makes a material from the shared
 * textures, applies it through one helper, then reads back what the device was given and what the
 * validation cache noted. The cache lasts from one application to the next, so tests clear it
 * where an answer must be found afresh and keep it where remembering is the point. Fewer blend
 * stages, or a validate callback that refuses an operation, force the fallbacks.
 */
#include "RenderFixture.h"

#include "engine/render/Material_.h"
#include "engine/render/Object_.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "engine/render/Texture_.h"

#include <cstring>
#include <memory>
#include <tuple>

namespace rendertest {
namespace {

// The bits add up to a configuration's key in the cache; the gap at 8 belongs to additive
// reflection. B | R | L is 1 + 2 + 16 = 19, and B | R made additive is 1 + 2 + 8 = 11.
enum Textures : unsigned { B = 1, R = 2, U = 4, L = 16 };

// Textures, materials and cache go with the engine run started last, so Begin renews them
// together. The device pointer is borrowed and fetched again at each start.
class MaterialApplicationTest : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Begin();
    }
    void TearDown() override
    {
        // Must come before the base class ends the engine: with the globals gone, ReleaseAll
        // leaves the texture pointers alone.
        ReleaseAll();
        RenderFixture::TearDown();
    }

    // (Re)starts the engine on adapters with this many blend stages.
    void Begin(DWORD stages = 8)
    {
        ReleaseAll();
        if (g_pAllGlobals)
            TVStop();
        // Replaced between stop and start, so that the new run is built on an adapter with the
        // stage count asked for.
        d3d.adapters = {MemoryAdapter{4096, stages}};
        Start();
        device = Primary();
        const std::vector<uint8_t> png = ReadFixture("key4x4.png");
        const std::vector<uint8_t> bmp = ReadFixture("key4x4.bmp");
        for (auto [texture, bytes] : {std::pair{&base, &bmp}, {&sky, &png}, {&light, &bmp}, {&height, &bmp}})
            ASSERT_EQ(S_OK, CreateTextureFromMemory(bytes->data(), uint32_t(bytes->size()), nullptr, texture, nullptr));
        // Derived from the height texture, so it has to follow the loop that loads it.
        ASSERT_EQ(S_OK, CreateBumpTexture(height, &bump, D3DFMT_V8U8));
        D3DXMatrixIdentity(&identity);
        // Answers noted for the previous adapter would not hold for one with another stage count.
        cache = {};
    }

    void ReleaseAll()
    {
        // Materials go before the textures they were made with; clearing the list runs the deleter
        // that calls Release on each.
        materials.clear();
        if (!g_pAllGlobals)
            return;
        // Null pointers are passed over, as on the first Begin, when nothing has been loaded yet.
        for (Texture_** t : {&base, &sky, &light, &height, &bump}) {
            if (*t)
                ReleaseTexture(t);
        }
    }

    // A material with the textures asked for (the light buffer is handed to Apply).
    Material_* Make(unsigned textures, float weight = 0.5f, bool additive = false)
    {
        // The L bit has no effect here. The 0.75 is the bump height that the bump matrix test
        // reads back from the device.
        auto* m = new Material_(nullptr, textures & B ? base : nullptr, textures & R ? sky : nullptr,
                                textures & U ? bump : nullptr, false, false, false, weight, 0.75f, false, 0);
        if (additive)
            m->m_flags |= MATERIAL_ADDITIVE_REFLECTION;
        // The list keeps the reference and gives it up through Release, not delete. The raw
        // pointer returned stays good until ReleaseAll.
        materials.emplace_back(m, [](Material_* p) { p->Release(); });
        return m;
    }

    // Applies the material and answers its completeness flag: 1 when nothing visible was lost, 0
    // when a fallback dropped something. Of the textures argument L alone matters here, since the
    // others were fixed when the material was made.
    uint8_t Apply(Material_* m, unsigned textures, uint32_t mode = 0, const RenderParamsStruct_TYP* params = nullptr,
                  uint8_t mirrored = 0, uint8_t secondSide = 0, uint8_t finalPass = 0)
    {
        // Starts the records anew, so that a count such as m_validateCalls covers this application
        // alone.
        device->ClearRecords();
        // Neither 7 nor the pointer value 1 below is a result a test accepts, so an Apply that
        // forgets to write its outputs shows up.
        uint8_t complete = 7;
        IPassInterface* pass = reinterpret_cast<IPassInterface*>(1);
        // The return value is 1 even when a fallback was taken; the loss is told through the last
        // argument.
        EXPECT_EQ(1, m->Apply(device, &cache, &pass, mirrored, &object, mode, params, textures & L ? light : nullptr,
                              secondSide, finalPass, &complete));
        EXPECT_EQ(nullptr, pass);
        return complete;
    }

    DWORD Op(DWORD stage) const { return device->StageState(stage, D3DTSS_COLOROP); }
    IDirect3DBaseTexture8* Bound(DWORD stage) const { return device->m_textures[stage]; }
    IDirect3DTexture8* Of(Texture_* t) const { return t->GetSourceTexture(); }
    const MaterialValidationEntry& Entry(uint32_t key) const { return cache.entries[key]; }

    MemoryDevice* device = nullptr;
    Texture_* base = nullptr;
    Texture_* sky = nullptr;
    Texture_* light = nullptr;
    Texture_* height = nullptr;
    Texture_* bump = nullptr;
    D3DXMATRIX identity;
    // No model: an object placed at the origin.
    Object_ object{nullptr, nullptr, nullptr, 0};
    MaterialValidationCache cache = {};
    std::vector<std::unique_ptr<Material_, void (*)(Material_*)>> materials;
};

TEST_F(MaterialApplicationTest, EveryConfigurationSetsItsStages)
{
    // The key is the sum of the texture bits, plus 8 if additive: BRUL is 23, its additive form
    // 31. A stage with an operation but no entry in bound has its texture left unchecked, such as
    // stage 2 of BR. RUL and RL list the light texture twice because the reflection weight is
    // applied in one more stage after the lighting.
    struct Case {
        const char* name;
        unsigned textures;
        bool additive;
        uint32_t key;
        std::vector<DWORD> ops;  // colour operation per stage, up to the first disabled one
        std::vector<Texture_**> bound;
    } cases[] = {
        {"BRUL", B | R | U | L, false, 23, {D3DTOP_BUMPENVMAP, D3DTOP_SELECTARG1, D3DTOP_BLENDFACTORALPHA, D3DTOP_MODULATE},
         {&bump, &sky, &base, &light}},
        {"BRUL additive", B | R | U | L, true, 31,
         {D3DTOP_BUMPENVMAP, D3DTOP_SELECTARG1, D3DTOP_MULTIPLYADD, D3DTOP_MODULATE}, {&bump, &sky, &base, &light}},
        {"BRL", B | R | L, false, 19, {D3DTOP_SELECTARG1, D3DTOP_BLENDFACTORALPHA, D3DTOP_MODULATE, D3DTOP_DISABLE},
         {&sky, &base, &light}},
        {"BUL", B | U | L, false, 21, {D3DTOP_BUMPENVMAP, D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_DISABLE},
         {&bump, &base, &light}},
        {"BL", B | L, false, 17, {D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_DISABLE}, {&base, &light}},
        {"RUL", R | U | L, false, 22,
         {D3DTOP_BUMPENVMAP, D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_BLENDFACTORALPHA, D3DTOP_DISABLE},
         {&bump, &sky, &light, &light}},
        {"RL additive", R | L, true, 26, {D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_MULTIPLYADD, D3DTOP_DISABLE},
         {&sky, &light, &light}},
        {"L", L, false, 16, {D3DTOP_SELECTARG1, D3DTOP_DISABLE}, {&light}},
        {"BRU", B | R | U, false, 7, {D3DTOP_BUMPENVMAP, D3DTOP_SELECTARG1, D3DTOP_BLENDFACTORALPHA, D3DTOP_MODULATE},
         {&bump, &sky, &base}},
        {"BR", B | R, false, 3, {D3DTOP_SELECTARG1, D3DTOP_BLENDFACTORALPHA, D3DTOP_MODULATE, D3DTOP_DISABLE},
         {&sky, &base}},
        {"BU", B | U, false, 5, {D3DTOP_BUMPENVMAP, D3DTOP_MODULATE, D3DTOP_DISABLE}, {&bump, &base}},
        {"B", B, false, 1, {D3DTOP_MODULATE, D3DTOP_DISABLE}, {&base}},
        {"RU additive", R | U, true, 14, {D3DTOP_BUMPENVMAP, D3DTOP_MODULATE, D3DTOP_MULTIPLYADD, D3DTOP_DISABLE},
         {&bump, &sky}},
        {"R", R, false, 2, {D3DTOP_MODULATE, D3DTOP_BLENDFACTORALPHA, D3DTOP_DISABLE}, {&sky}},
        {"empty", 0, false, 0, {D3DTOP_DISABLE}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes the entry checked below the work of this case and not of an earlier one.
        cache = {};
        Material_* m = Make(c.textures & ~unsigned(L), 0.5f, c.additive);
        EXPECT_EQ(1, Apply(m, c.textures));
        for (size_t s = 0; s < c.ops.size(); ++s)
            EXPECT_EQ(c.ops[s], Op(DWORD(s))) << "stage " << s;
        for (size_t s = 0; s < c.bound.size(); ++s)
            EXPECT_EQ(static_cast<IDirect3DBaseTexture8*>(Of(*c.bound[s])), Bound(DWORD(s))) << "stage " << s;
        EXPECT_TRUE(Entry(c.key).tested);
        EXPECT_TRUE(Entry(c.key).valid);
        EXPECT_EQ(1u, Entry(c.key).passes);
    }
}

TEST_F(MaterialApplicationTest, CoordinateSourcesBumpMatrixAndLightStage)
{
    Material_* m = Make(B | R | U);
    // The stage numbers below follow the BRUL layout: bump 0, sky 1, base 2, light 3. The
    // projective base matrix is what makes stage 2 take camera space positions in place of a
    // coordinate set.
    m->m_baseStage = new TextureStageStruct_TYP(DefaultTextureStage());
    m->m_baseStage->matrix[0][3] = 1.0f;  // projective base
    m->m_flags |= MATERIAL_HAS_BASE_STAGE;
    Apply(m, B | R | U | L);
    EXPECT_EQ(DWORD(D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR), device->StageState(1, D3DTSS_TEXCOORDINDEX));
    EXPECT_EQ(DWORD(D3DTTFF_COUNT3), device->StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS));
    EXPECT_EQ(DWORD(D3DTSS_TCI_CAMERASPACEPOSITION), device->StageState(2, D3DTSS_TEXCOORDINDEX));
    EXPECT_EQ(1u, device->StageState(3, D3DTSS_TEXCOORDINDEX));
    EXPECT_EQ(DWORD(D3DTADDRESS_CLAMP), device->StageState(3, D3DTSS_ADDRESSU));
    float height = 0;
    const DWORD bits = device->StageState(0, D3DTSS_BUMPENVMAT00);
    // Direct3D 8 passes float stage states as the bits of a DWORD, so they are copied back into a
    // float to be compared.
    std::memcpy(&height, &bits, sizeof height);
    EXPECT_EQ(0.75f, height);
    EXPECT_EQ(bits, device->StageState(0, D3DTSS_BUMPENVMAT10));
    EXPECT_EQ(DWORD(D3DTA_CURRENT), device->StageState(1, D3DTSS_RESULTARG));
    // The light buffer draws the lighting: the material block keeps only alphas.
    EXPECT_EQ(0.0f, device->m_material.Diffuse.r);
    EXPECT_EQ(0.0f, device->m_material.Ambient.g);
    EXPECT_EQ(1.0f, device->m_material.Diffuse.a);
}

TEST_F(MaterialApplicationTest, CullingShadingAndAlphaTest)
{
    Material_* m = Make(0);
    struct Cull {
        uint8_t mirrored, secondSide;
        DWORD cull;
    } culls[] = {{0, 0, D3DCULL_CW}, {1, 1, D3DCULL_CW}, {1, 0, D3DCULL_CCW}, {0, 1, D3DCULL_CCW}};
    // Mirroring and drawing the second side each reverse the winding, so together they cancel out:
    // equal values give CW, unequal ones CCW.
    for (const Cull& c : culls) {
        Apply(m, 0, 0, nullptr, c.mirrored, c.secondSide);
        EXPECT_EQ(c.cull, device->RenderState(D3DRS_CULLMODE));
    }
    for (uint32_t mode : {4u, 5u, 8u}) {
        Apply(m, 0, mode);
        EXPECT_EQ(DWORD(D3DSHADE_FLAT), device->RenderState(D3DRS_SHADEMODE));
    }
    Apply(m, 0, 2);
    EXPECT_EQ(DWORD(D3DSHADE_GOURAUD), device->RenderState(D3DRS_SHADEMODE));

    // Without the reference flag the material's own 60 is ignored in favour of 254 with NOTEQUAL.
    // With it, 60 is used as it stands and 0 becomes 128. The reference flag alone does not switch
    // the test on.
    struct Alpha {
        uint32_t flags;
        uint8_t reference;
        DWORD enable, ref, func;
    } alphas[] = {{MATERIAL_ALPHA_TEST, 60, TRUE, 254, D3DCMP_NOTEQUAL},
                  {MATERIAL_ALPHA_TEST | MATERIAL_ALPHA_REFERENCE, 0, TRUE, 128, D3DCMP_GREATEREQUAL},
                  {MATERIAL_ALPHA_TEST | MATERIAL_ALPHA_REFERENCE, 60, TRUE, 60, D3DCMP_GREATEREQUAL},
                  {MATERIAL_ALPHA_REFERENCE, 60, FALSE, 0, 0}};
    for (const Alpha& a : alphas) {
        // Assigned whole, so no flag of the previous row carries over.
        m->m_flags = a.flags;
        m->m_alphaRef = a.reference;
        Apply(m, 0);
        EXPECT_EQ(a.enable, device->RenderState(D3DRS_ALPHATESTENABLE));
        EXPECT_EQ(a.ref, device->RenderState(D3DRS_ALPHAREF));
        EXPECT_EQ(a.func, device->RenderState(D3DRS_ALPHAFUNC));
    }
}

TEST_F(MaterialApplicationTest, ThreeStageAdaptersSettleOnBrlAndRememberIt)
{
    Begin(3);
    Material_* m = Make(B | R | U);
    // BRUL takes four stages and the adapter has three. Dropping U leaves BRL, which takes exactly
    // three, and the lost bump makes the answer 0.
    EXPECT_EQ(0, Apply(m, B | R | U | L));
    EXPECT_TRUE(Entry(23).tested);
    EXPECT_FALSE(Entry(23).valid);
    EXPECT_TRUE(Entry(19).valid);
    EXPECT_EQ(DWORD(D3DTOP_BLENDFACTORALPHA), Op(1));  // BRL
    EXPECT_EQ(static_cast<IDirect3DBaseTexture8*>(Of(sky)), Bound(0));
    // Next time U is dropped at once and BRL comes from the table.
    EXPECT_EQ(0, Apply(m, B | R | U | L));
    // The remembered entries spare the validation, yet the result above is still 0, since the bump
    // is missing this time too.
    EXPECT_EQ(0, device->m_validateCalls);
    EXPECT_EQ(DWORD(D3DTOP_BLENDFACTORALPHA), Op(1));
    EXPECT_EQ(static_cast<IDirect3DBaseTexture8*>(Of(light)), Bound(2));
}

TEST_F(MaterialApplicationTest, RefusedBlendsAndTextureFactors)
{
    // A device that cannot blend by the texture factor.
    d3d.validate = [](const MemoryDevice& d) {
        for (DWORD s = 0; s < 8; ++s) {
            if (d.StageState(s, D3DTSS_COLOROP) == D3DTOP_BLENDFACTORALPHA)
                return false;
        }
        return true;
    };
    // Weight 0 over a base texture: the blend would show the base alone, nothing is lost.
    EXPECT_EQ(1, Apply(Make(B | R, 0.0f), B | R));
    // The refused blend is replaced by selecting the base. At weight 0 that is the same picture;
    // at 0.5 below, the same operation loses the reflection and the answer becomes 0.
    EXPECT_EQ(DWORD(D3DTOP_SELECTARG1), Op(1));
    EXPECT_EQ(0xFF000000u, device->RenderState(D3DRS_TEXTUREFACTOR));
    EXPECT_TRUE(Entry(3).blendTested);
    EXPECT_FALSE(Entry(3).blendValid);
    cache = {};
    EXPECT_EQ(0, Apply(Make(B | R, 0.5f), B | R));
    EXPECT_EQ(DWORD(D3DTOP_SELECTARG1), Op(1));
    // Without a base texture the reduced stage is switched off.
    cache = {};
    EXPECT_EQ(0, Apply(Make(R, 0.5f), R));
    EXPECT_EQ(DWORD(D3DTOP_DISABLE), Op(1));

    // Additive reflection refused, blended accepted.
    d3d.validate = [](const MemoryDevice& d) {
        for (DWORD s = 0; s < 8; ++s) {
            if (d.StageState(s, D3DTSS_COLOROP) == D3DTOP_MULTIPLYADD)
                return false;
        }
        return true;
    };
    cache = {};
    // Key 11 is refused, so the material falls back to key 3, the blended form without the
    // additive 8.
    EXPECT_EQ(0, Apply(Make(B | R, 1.0f, true), B | R));
    EXPECT_EQ(DWORD(D3DTOP_BLENDFACTORALPHA), Op(1));
    EXPECT_FALSE(Entry(11).valid);
    EXPECT_TRUE(Entry(3).valid);

    d3d.validate = nullptr;
    // Additive puts the weight into all four channels: 0.5 * 255 = 127.5, cut to 0x7F. Blended
    // over a base, the alpha is the base's share, 1 - weight, so weight 1 gives 0. With R alone
    // the alpha is the weight itself: 0.25 * 255 = 63.75, cut to 0x3F.
    struct Factor {
        unsigned textures;
        bool additive;
        float weight;
        DWORD factor;
    } factors[] = {{B | R, true, 1.0f, 0xFFFFFFFF}, {B | R, false, 1.0f, 0x00000000}, {R, false, 1.0f, 0xFF000000},
                   {B | R, true, 0.5f, 0x7F7F7F7F}, {R, false, 0.25f, 0x3F000000}};
    for (const Factor& f : factors) {
        cache = {};
        Apply(Make(f.textures, f.weight, f.additive), f.textures);
        EXPECT_EQ(f.factor, device->RenderState(D3DRS_TEXTUREFACTOR)) << f.textures << " " << f.weight;
    }
}

// A validation that memory ran short for is no answer about the configuration: it is not
// remembered, and the next application validates again and settles as if memory had sufficed.
TEST_F(MaterialApplicationTest, AValidationMemoryRanShortForIsAskedAgain)
{
    auto settled = [&](int shortOfMemory) {
        cache = {};
        d3d.validationsShortOfMemory = shortOfMemory;
        Material_* m = Make(B | R, 0.5f);
        // One application more than there are refusals, so the last can validate with memory to
        // spare: 2 refusals give 3 applications.
        for (int i = 0; i <= shortOfMemory; ++i)
            Apply(m, B | R);
        const MaterialValidationEntry& e = Entry(3);
        return std::make_tuple(e.tested, e.valid, e.blendTested, e.blendValid, Op(1), Bound(1));
    };
    const auto reference = settled(0);
    // Makes sure the reference is itself a success; otherwise two equal failures would pass as
    // agreement.
    EXPECT_EQ(1, std::get<1>(reference));
    for (int shortOfMemory : {1, 2})
        EXPECT_EQ(reference, settled(shortOfMemory)) << shortOfMemory << " refused";
}

TEST_F(MaterialApplicationTest, ShadowPassColours)
{
    RenderParamsStruct_TYP params = {};
    params.transparencyFactor = 1.0f;
    Material_* opaque = Make(B);
    EXPECT_EQ(1, Apply(opaque, B, 3, &params));
    EXPECT_EQ(DWORD(D3DTOP_DISABLE), Op(0));  // opaque and untested: no texture
    const D3DMATERIAL8& block = device->m_material;
    EXPECT_EQ(1.0f, block.Diffuse.a);
    EXPECT_EQ(0.0f, block.Diffuse.r);
    EXPECT_EQ(0.0f, block.Ambient.r);  // 1 - t
    params.transparencyFactor = 0.25f;
    Apply(opaque, B, 3, &params);
    EXPECT_EQ(0.75f, device->m_material.Ambient.g);

    // Alpha-tested and opaque: the base drawn for its alpha, the colour of the pass.
    opaque->m_flags |= MATERIAL_ALPHA_TEST;
    Apply(opaque, B, 3, &params);
    EXPECT_EQ(DWORD(D3DTOP_SELECTARG2), Op(0));

    Material_* glass = Make(B);
    // With t = 0.25 the alpha becomes 0.5 * 0.25 = 0.125 and the red ambient 0.5 + 1 - 0.25 =
    // 1.25, which is not clamped to 1. The ambient alpha keeps the material's 0.5.
    glass->m_d3d.Diffuse = {0.5f, 0.25f, 0.0f, 0.5f};
    Apply(glass, B, 3, &params);
    EXPECT_EQ(DWORD(D3DTOP_MODULATE), Op(0));
    EXPECT_EQ(0.125f, device->m_material.Diffuse.a);  // a t
    EXPECT_EQ(1.25f, device->m_material.Ambient.r);   // diffuse + 1 - t
    EXPECT_EQ(0.5f, device->m_material.Ambient.a);
}

TEST_F(MaterialApplicationTest, HighlightModeDropsReflectionAndBump)
{
    RenderParamsStruct_TYP params = {};
    params.outlineColour = 0x80FF0000;
    Material_* m = Make(B | R | U);
    m->m_d3d.Diffuse = {0, 0, 1, 1};
    // The answer is 1 although R and U are left out: what the mode itself drops does not count as
    // a loss.
    EXPECT_EQ(1, Apply(m, B | R | U | L, 259, &params));
    EXPECT_EQ(0x80FF0000u, device->RenderState(D3DRS_TEXTUREFACTOR));
    // BL in its highlight form: blended with the diffuse colour by the highlight alpha.
    EXPECT_EQ(static_cast<IDirect3DBaseTexture8*>(Of(base)), Bound(0));
    EXPECT_EQ(DWORD(D3DTOP_BLENDFACTORALPHA), Op(2));
    EXPECT_EQ(DWORD(D3DTOP_DISABLE), Op(3));
    const float h = 128 / 255.0f;
    // The blue material keeps the share h = 128 / 255, about 0.502, and the red highlight gets the
    // remaining 0.498.
    EXPECT_FLOAT_EQ(1.0f - h, device->m_material.Diffuse.r);
    EXPECT_FLOAT_EQ(h, device->m_material.Diffuse.b);
    // With B alone the blend moves to stage 0, since no light texture needs stages before it.
    Apply(m, B | R | U, 259, &params);
    EXPECT_EQ(DWORD(D3DTOP_BLENDFACTORALPHA), Op(0));  // B
}

// The render mode is not part of a configuration's entry: the form validated first decides for all
// modes.
TEST_F(MaterialApplicationTest, TwoStageAdaptersDropTheLightBufferAfterTheHighlightForm)
{
    Begin(2);
    RenderParamsStruct_TYP params = {};
    Material_* m = Make(B);
    // The highlight form of BL takes three stages, one more than the adapter has, so key 17 is
    // noted as invalid.
    EXPECT_EQ(0, Apply(m, B | L, 259, &params));
    EXPECT_FALSE(Entry(17).valid);
    EXPECT_EQ(static_cast<IDirect3DBaseTexture8*>(Of(light)), Bound(0));  // drawn with L
    EXPECT_EQ(DWORD(D3DTOP_DISABLE), Op(1));
    // Plain BL would fit into two stages, but the entry noted above already rules it out. Keeping
    // the cache between the two calls is what this test rests on.
    EXPECT_EQ(0, Apply(m, B | L, 0));
    EXPECT_EQ(static_cast<IDirect3DBaseTexture8*>(Of(base)), Bound(0));  // B alone from now on
    EXPECT_EQ(DWORD(D3DTOP_MODULATE), Op(0));
}

TEST_F(MaterialApplicationTest, ObjectHighlightAlphaFactorAndMirrorSurfaces)
{
    Material_* m = Make(0);
    object.m_colorOverride = 1;
    object.m_overrideColor[0] = 1.0f;
    // The alpha is raised to at least 0.7: 0.2 becomes 0.7 and 0.9 stays. Red is the mean of the
    // material's 0 and the override's 1. Specular starts white so that its being blacked out can
    // be seen.
    for (const auto& [alpha, drawn] : {std::pair{0.2f, 0.7f}, {0.9f, 0.9f}}) {
        m->m_d3d.Diffuse = {0, 0, 0, alpha};
        m->m_d3d.Specular = {1, 1, 1, 1};
        Apply(m, 0);
        EXPECT_FLOAT_EQ(drawn, device->m_material.Diffuse.a);
        EXPECT_FLOAT_EQ(0.5f, device->m_material.Diffuse.r);
        EXPECT_EQ(0.0f, device->m_material.Specular.r);
    }
    // Switched off first, because its alpha floor of 0.7 would hide the product 0.8 * 0.5 = 0.4.
    object.m_colorOverride = 0;
    object.m_transparentOverride = 1;
    object.m_alphaFactor = 0.5f;
    m->m_d3d.Diffuse.a = 0.8f;
    Apply(m, 0);
    EXPECT_FLOAT_EQ(0.4f, device->m_material.Diffuse.a);
    object.m_transparentOverride = 0;

    // In the final pass a mirror surface shows its reflection through: an opaque one by its
    // category value, a translucent one where it lets light through.
    m->m_flags |= MATERIAL_CATEGORY;
    // The opaque surface gets 1 - 0.25 = 0.75. The translucent one keeps 0.55 whatever its
    // category value, here 1, which would otherwise give 0.
    for (const auto& [alpha, category, drawn] : {std::tuple{1.0f, 0.25f, 0.75f}, {0.55f, 1.0f, 0.55f}}) {
        m->m_d3d.Diffuse.a = alpha;
        m->m_categoryValue = category;
        Apply(m, 0, 0, nullptr, 0, 0, 1);
        EXPECT_FLOAT_EQ(drawn, device->m_material.Diffuse.a) << alpha;
    }
    RenderParamsStruct_TYP params = {};
    const float factor = 0.5f;
    // The parameters hold a pointer, so the factor must outlive the Apply below. It scales the
    // colour, 0.5 * 0.5 = 0.25 in green, but not the alpha.
    params.lightFactor = &factor;
    m->m_d3d.Diffuse = {1, 0.5f, 0, 1};
    Apply(m, 0, 0, &params);
    EXPECT_FLOAT_EQ(0.25f, device->m_material.Ambient.g);
    EXPECT_EQ(1.0f, device->m_material.Ambient.a);
}

TEST_F(MaterialApplicationTest, ModesChooseTheTexturesAndVariantsReplaceThem)
{
    Material_* m = Make(B | R | U);
    // The same material yields BL in mode 2 and no texture at all in mode 5, so the mode narrows
    // what the material offers.
    Apply(m, B | R | U | L, 2);
    EXPECT_EQ(static_cast<IDirect3DBaseTexture8*>(Of(base)), Bound(0));  // BL
    EXPECT_EQ(DWORD(D3DTOP_MODULATE), Op(1));
    Apply(m, B | R | U | L, 5);
    EXPECT_EQ(DWORD(D3DTOP_DISABLE), Op(0));

    // A texture with alternatives: the exact key first, then by the masks of the key list.
    base->m_alternatives = {{sky, 0x10}, {light, 0x21}};
    // The entries in the list need references of their own, beside those the fixture releases.
    sky->AddRef();
    light->AddRef();
    tolmVector<uint32_t> masks;
    masks.PushBack(0xF0);
    RenderParamsStruct_TYP params = {};
    params.variantKeyList = &masks;
    Material_* plain = Make(B);
    // 0x10 and 0x21 match exactly. 0x25 matches nothing until the mask 0xF0 reduces both it and
    // 0x21 to 0x20. 0x30 finds no partner even then, so the base itself is drawn.
    for (const auto& [key, chosen] : {std::pair{0x10u, &sky}, {0x21u, &light}, {0x25u, &light}, {0x30u, &base}}) {
        params.variantKey = key;
        Apply(plain, B, 0, &params);
        EXPECT_EQ(static_cast<IDirect3DBaseTexture8*>(Of(*chosen)), Bound(0)) << key;
    }
    params.variantKey = 0;
    Apply(plain, B, 0, &params);
    EXPECT_EQ(static_cast<IDirect3DBaseTexture8*>(Of(base)), Bound(0));
}

}  // namespace
}  // namespace rendertest
