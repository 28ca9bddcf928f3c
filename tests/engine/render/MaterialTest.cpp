/*
 * Checks how materials take their state from colours, parts, descriptors and named files, and what
 * they hand back. Most tests start from Desc, change a few fields, build a Material_ directly or
 * through the flat functions, and compare its Direct3D record, flags, stages and textures. The
 * colour as given and the colour drawn are kept apart, since a base texture turns the drawn one
 * white unless the material is tinted. Later tests cover loading and caching, search paths, model
 * and object parts, and the error codes. Reference counts are checked along the way, so each
 * pointer received must be released exactly once.
 */
#include "RenderFixture.h"

#include "engine/core/BuiltinLoaderSlot.h"
#include "engine/render/MaterialArchive.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/Texture_.h"

#include <cmath>
#include <cstring>

namespace rendertest {
namespace {

// Compares exactly, without a tolerance. That works because these colours are copied as floats and
// are not packed into 8 bits on the way.
bool SameColor(const D3DCOLORVALUE& c, float r, float g, float b, float a)
{
    return c.r == r && c.g == g && c.b == b && c.a == a;
}

// Runs each test on a started engine with three in-memory images, one for each place a texture can
// take: base, reflection and height.
class MaterialTest : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
        textures = std::make_unique<MemoryLoader>(0);
        textures->files["BASE.PNG"] = ReadFixture("key4x4.png");
        textures->files["SKY.BMP"] = ReadFixture("key4x4.bmp");
        textures->files["HEIGHT.GIF"] = ReadFixture("key4x4.gif");
    }
    void TearDown() override
    {
        textures.reset();
        RenderFixture::TearDown();
    }

    // A descriptor as an importer fills it (strings owned by the descriptor).
    static MaterialDescStruct_TYP* Desc()
    {
        // The caller owns the result and frees it with FreeMaterialDesc. Fields not set here, such
        // as the stages, flags and names, keep what NewMaterialDesc gave them.
        MaterialDescStruct_TYP* desc = NewMaterialDesc();
        // Four different values, so that swapped channels or a lost alpha would show.
        desc->color = {0.2f, 0.4f, 0.6f, 0.8f};
        desc->ambient = {0.1f, 0.1f, 0.1f, 1.0f};
        desc->specular = {0.3f, 0.3f, 0.3f, 1.0f};
        desc->power = 12.0f;
        desc->reflectionWeight = 0.25f;
        desc->bumpHeight = 0.5f;
        desc->categoryValue = 0.5f;
        desc->alphaRef = 100;
        return desc;
    }

    std::unique_ptr<MemoryLoader> textures;
};

TEST_F(MaterialTest, ColourMaterialsAndMaterialsFromParts)
{
    // The last argument makes the material two-sided, which is the one flag expected below.
    Material_ colour(0.1f, 0.2f, 0.3f, 0.4f, true);
    EXPECT_TRUE(SameColor(colour.m_d3d.Diffuse, 0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_TRUE(SameColor(colour.m_keptColor, 0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_TRUE(SameColor(colour.m_d3d.Ambient, 0, 0, 0, 0));
    EXPECT_TRUE(SameColor(colour.m_d3d.Specular, 0, 0, 0, 0));
    EXPECT_EQ(0.0f, colour.m_d3d.Power);
    EXPECT_EQ(MATERIAL_TWO_SIDED, colour.m_flags);
    EXPECT_EQ(128, colour.m_alphaRef);
    EXPECT_EQ(0.5f, colour.m_categoryValue);

    // With null for the record the constructor falls back on its own default colours and a power
    // of 10; the single true among the flags stands for the alpha test.
    Material_ defaults(nullptr, nullptr, nullptr, nullptr, false, false, true, 0.7f, 2.0f, false, 0);
    EXPECT_TRUE(SameColor(defaults.m_keptColor, 0.5f, 0.5f, 0.2f, 1.0f));
    EXPECT_TRUE(SameColor(defaults.m_d3d.Ambient, 0.05f, 0.05f, 0.05f, 1.0f));
    EXPECT_EQ(10.0f, defaults.m_d3d.Power);
    EXPECT_EQ(MATERIAL_ALPHA_TEST, defaults.m_flags);
    EXPECT_EQ(0.7f, defaults.m_reflectionWeight);

    // A base texture whitens what is drawn unless tinted; a small one is drawn point-filtered; a
    // reflection map gets the reflection matrix.
    Texture_* small = nullptr;
    ASSERT_EQ(S_OK, LoadTexture("base.png", nullptr, &small));
    // The power is the last member, 0.5 here, chosen to lie between 0 and 1.
    D3DMATERIAL8 record = {{0.5f, 0.25f, 1.0f, 0.5f}, {}, {}, {}, 0.5f};
    Material_ textured(&record, small, small, nullptr, false, false, false, 1, 1, true, 0);
    // Red, green and blue go to 1 so that the texture shows unchanged, but alpha stays 0.5 because
    // it still controls transparency.
    EXPECT_TRUE(SameColor(textured.m_d3d.Diffuse, 1, 1, 1, 0.5f));
    EXPECT_TRUE(SameColor(textured.m_keptColor, 0.5f, 0.25f, 1.0f, 0.5f));
    EXPECT_EQ(5.0f, textured.m_d3d.Power);  // powers below 1 become 5
    ASSERT_NE(nullptr, textured.m_baseStage);
    EXPECT_EQ(1, textured.m_baseStage->pointFilter);
    ASSERT_NE(nullptr, textured.m_reflectionStage);
    EXPECT_EQ(0.25f, textured.m_reflectionStage->matrix[3][0]);
    EXPECT_EQ(0.5f, textured.m_reflectionStage->matrix[1][1]);
    EXPECT_EQ(MATERIAL_HAS_BASE_STAGE | MATERIAL_HAS_REFLECTION_STAGE, textured.m_flags);
    // The same record and texture with tint on: the drawn colour is now the record's own, and no
    // base stage is created.
    Material_ tinted(&record, small, nullptr, nullptr, true, false, false, 1, 1, false, 0);
    EXPECT_TRUE(SameColor(tinted.m_d3d.Diffuse, 0.5f, 0.25f, 1.0f, 0.5f));
    EXPECT_EQ(nullptr, tinted.m_baseStage);
    // One reference from LoadTexture, two from textured, which uses the texture as base and as
    // reflection, and one from tinted.
    EXPECT_EQ(4, small->m_refCount);
    ReleaseTexture(&small);

    // The call returns the address of the engine's own pointer, not a new reference, so nothing is
    // released here and a second call gives the same address.
    Material_** grey = g_pAllGlobals->GetDefaultMaterial();
    ASSERT_NE(nullptr, *grey);
    EXPECT_TRUE(SameColor((*grey)->m_d3d.Diffuse, 0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(grey, g_pAllGlobals->GetDefaultMaterial());
}

// Follows one descriptor into a material, back out to a descriptor and into a second material, to
// show that nothing but the auxiliary name gets lost.
TEST_F(MaterialTest, DescriptorToMaterialAndBack)
{
    MaterialDescStruct_TYP* desc = Desc();
    SetDescString(desc->baseTextureName, "BASE.PNG");
    SetDescString(desc->reflectionTextureName, "SKY.BMP");
    SetDescString(desc->name, "Brick");
    SetDescString(desc->auxName, "aux");
    desc->hasRules = 1;
    desc->rules.colorRule = 1;
    desc->hasBaseStage = 1;
    desc->baseStage.matrix[3][0] = 0.5f;
    desc->baseStage.animated = 1;
    desc->baseStage.effectIndex = 2;
    desc->hasReflectionStage = 1;
    desc->additiveReflection = 1;
    desc->alphaTest = 1;
    desc->useAlphaRef = 1;
    desc->userByte = 1;
    Material_* material = nullptr;
    ASSERT_EQ(S_OK, CreateMaterialFromDesc(desc, &material));
    EXPECT_TRUE(SameColor(material->m_d3d.Diffuse, 1, 1, 1, 0.8f));  // textured, not tinted
    EXPECT_TRUE(SameColor(material->m_keptColor, 0.2f, 0.4f, 0.6f, 0.8f));
    // The flags are compared as a whole, so a bit set by mistake fails too; userByte and colorRule
    // are set above without adding flags of their own.
    EXPECT_EQ(MATERIAL_ALPHA_TEST | MATERIAL_ALPHA_REFERENCE | MATERIAL_HAS_RULES | MATERIAL_HAS_BASE_STAGE |
                  MATERIAL_HAS_REFLECTION_STAGE | MATERIAL_ADDITIVE_REFLECTION,
              material->m_flags);
    EXPECT_EQ("Brick", material->m_name);
    ASSERT_NE(nullptr, material->m_baseTexture);
    ASSERT_NE(nullptr, material->m_reflectionTexture);

    MaterialDescStruct_TYP* back = nullptr;
    ASSERT_EQ(S_OK, MaterialGetDesc(material, &back));
    EXPECT_EQ(nullptr, back->auxName);  // materials do not keep it
    // Put back by hand, so that the known loss cannot influence the comparison that follows.
    SetDescString(back->auxName, "aux");
    // This holds only if GetDesc returns the kept colour: the drawn one is white by now, and 1, 1,
    // 1 would differ from 0.2, 0.4, 0.6.
    EXPECT_TRUE(MaterialDescsEqual(*desc, *back));
    EXPECT_STREQ("Brick", back->name);
    // The same state again from the descriptor handed out.
    Material_* again = nullptr;
    ASSERT_EQ(S_OK, CreateMaterialFromDesc(back, &again));
    // D3DMATERIAL8 consists of floats alone and has no padding, so comparing its bytes is
    // meaningful.
    EXPECT_EQ(0, std::memcmp(&material->m_d3d, &again->m_d3d, sizeof(D3DMATERIAL8)));
    EXPECT_EQ(material->m_flags, again->m_flags);
    EXPECT_EQ(material->m_baseTexture, again->m_baseTexture);  // named textures are shared
    FreeMaterialDesc(&back);
    FreeMaterialDesc(&desc);
    EXPECT_EQ(nullptr, desc);
    ReleaseMaterial(&again);
    ReleaseMaterial(&material);
}

// Two values are corrected on their way into a material: small powers, and effect indices that do
// not apply.
TEST_F(MaterialTest, PowerAndEffectIndexEnterMaterialsChecked)
{
    // Only a power between 0 and 1 is replaced by 5. Zero stays zero, and 1 is already accepted as
    // it is.
    for (const auto& [power, expected] : {std::pair{0.5f, 5.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {40.0f, 40.0f}}) {
        MaterialDescStruct_TYP* desc = Desc();
        desc->power = power;
        Material_ material(*desc, nullptr);
        EXPECT_EQ(expected, material.m_d3d.Power) << power;
        FreeMaterialDesc(&desc);
    }
    // An index survives only when animated is set and the index is known: 2 without animation
    // becomes 0, 3 and 0xFFFFFFFF become 0, while 1 and 2 are kept.
    struct Case {
        uint8_t animated;
        uint32_t index;
        uint32_t kept;
    } cases[] = {{0, 2, 0}, {1, 3, 0}, {1, 0xFFFFFFFF, 0}, {1, 2, 2}, {1, 1, 1}};
    for (const Case& c : cases) {
        MaterialDescStruct_TYP* desc = Desc();
        // Needed for the check below: without this flag the material gets no base stage, and
        // m_baseStage would be null.
        desc->hasBaseStage = 1;
        desc->baseStage.animated = c.animated;
        desc->baseStage.effectIndex = c.index;
        Material_ material(*desc, nullptr);
        EXPECT_EQ(c.kept, material.m_baseStage->effectIndex) << c.index;
        FreeMaterialDesc(&desc);
    }
}

// With reflectionOnly the texture named as base moves to the reflection slot, and the base slot
// stays empty.
TEST_F(MaterialTest, ReflectionOnlyPutsTheTextureInTheReflectionSlot)
{
    MaterialDescStruct_TYP* desc = Desc();
    SetDescString(desc->baseTextureName, "SKY.BMP");
    desc->reflectionOnly = 1;
    desc->additiveReflection = 1;
    Material_ material(*desc, nullptr);
    EXPECT_EQ(nullptr, material.m_baseTexture);
    ASSERT_NE(nullptr, material.m_reflectionTexture);
    // The reflection stage is there although the descriptor did not ask for one, and the request
    // for additive reflection is dropped.
    EXPECT_EQ(MATERIAL_HAS_REFLECTION_STAGE, material.m_flags);
    ASSERT_NE(nullptr, material.m_reflectionStage);
    // No stage was given, so the default reflection matrix is used: scale 0.5 with an offset of
    // 0.25 in the last row.
    EXPECT_EQ(0.5f, material.m_reflectionStage->matrix[0][0]);
    EXPECT_EQ(0.25f, material.m_reflectionStage->matrix[3][1]);
    // The reflection texture whitens the drawn colour just as a base texture does, and alpha again
    // stays at 0.8.
    EXPECT_TRUE(SameColor(material.m_d3d.Diffuse, 1, 1, 1, 0.8f));
    // Specular was 0.3 and ambient 0.1 in the descriptor; both go to black, with alpha 1.
    EXPECT_TRUE(SameColor(material.m_d3d.Specular, 0, 0, 0, 1));
    EXPECT_TRUE(SameColor(material.m_d3d.Ambient, 0, 0, 0, 1));
    FreeMaterialDesc(&desc);
}

TEST_F(MaterialTest, BumpMapsFromTheBaseOrFromANamedHeightImage)
{
    MaterialDescStruct_TYP* desc = Desc();
    SetDescString(desc->baseTextureName, "BASE.PNG");
    SetDescString(desc->bumpTextureName, "HEIGHT.GIF");
    desc->hasBumpStage = 1;
    // Set together with a named height image, to show which of the two wins: the base texture
    // does.
    desc->bumpFromBase = 1;
    Material_ fromBase(*desc, nullptr);
    ASSERT_NE(nullptr, fromBase.m_bumpTexture);
    // A bump texture remembers the texture it was made from, which here is the base and not the
    // height image.
    EXPECT_EQ(fromBase.m_baseTexture, fromBase.m_bumpTexture->m_sourceTexture);
    // hasBumpStage was set, but a bump map taken from the base gets no stage, and its flag is
    // missing below as well.
    EXPECT_EQ(nullptr, fromBase.m_bumpStage);
    EXPECT_EQ(MATERIAL_BUMP_FROM_BASE, fromBase.m_flags);
    MaterialDescStruct_TYP* back = fromBase.GetDesc();
    EXPECT_EQ(nullptr, back->bumpTextureName);
    FreeMaterialDesc(&back);

    // The same descriptor with this one switch off now uses the name and the stage that were
    // ignored before.
    desc->bumpFromBase = 0;
    Material_ named(*desc, nullptr);
    ASSERT_NE(nullptr, named.m_bumpTexture);
    Texture_* heightImage = nullptr;
    // Slot 3 gives the height image behind the bump map, not the bump map itself, and adds a
    // reference that is released below.
    EXPECT_EQ(S_OK, MaterialGetTexture(&named, 3, &heightImage));
    ASSERT_NE(nullptr, heightImage);
    EXPECT_NE(named.m_baseTexture, heightImage);
    back = named.GetDesc();
    // The descriptor must name the source image, since that is what a later load needs to build
    // the bump map again.
    EXPECT_STREQ("HEIGHT.GIF", back->bumpTextureName);
    EXPECT_EQ(1, back->hasBumpStage);
    FreeMaterialDesc(&back);
    ReleaseTexture(&heightImage);
    FreeMaterialDesc(&desc);
}

TEST_F(MaterialTest, DescriptorComparison)
{
    MaterialDescStruct_TYP* base = Desc();
    SetDescString(base->baseTextureName, "Wall.png");
    SetDescString(base->name, "first");
    // Each case changes one thing in a copy of base. Texture names compare without regard to case
    // and the material's own name does not count. The remaining cases must differ, even where the
    // field has no effect: -0.0 equals 0.0 as a number, so that case shows that the matrices are
    // not compared as numbers.
    struct Case {
        const char* what;
        // A plain function pointer suffices, because the lambdas below capture nothing.
        void (*change)(MaterialDescStruct_TYP&);
        bool equal;
    } cases[] = {
        {"texture name in other case", [](MaterialDescStruct_TYP& d) { SetDescString(d.baseTextureName, "WALL.PNG"); }, true},
        {"material name", [](MaterialDescStruct_TYP& d) { SetDescString(d.name, "second"); }, true},
        {"texture name missing", [](MaterialDescStruct_TYP& d) { SetDescString(d.baseTextureName, nullptr); }, false},
        {"negative zero in a matrix", [](MaterialDescStruct_TYP& d) { d.baseStage.matrix[2][1] = -0.0f; }, false},
        {"power", [](MaterialDescStruct_TYP& d) { d.power = 12.5f; }, false},
        {"rules without their flag", [](MaterialDescStruct_TYP& d) { d.rules.twoSidedRule = 3; }, false},
        {"flag byte 2 against 1", [](MaterialDescStruct_TYP& d) { d.tint = 2; }, false},
        {"alpha reference", [](MaterialDescStruct_TYP& d) { d.alphaRef = 101; }, false},
        {"effect speed", [](MaterialDescStruct_TYP& d) { d.reflectionStage.speed = 1.0f; }, false},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that an earlier change cannot hide a later one.
        MaterialDescStruct_TYP* other = CopyMaterialDesc(*base);
        c.change(*other);
        // Neither 0 nor 1, so a result that was not written fails the check.
        BYTE equal = 7;
        EXPECT_EQ(S_OK, MaterialDescCompare(base, other, &equal));
        EXPECT_EQ(c.equal ? 1 : 0, equal) << c.what;
        FreeMaterialDesc(&other);
    }
    BYTE equal = 7;
    EXPECT_EQ(S_OK, MaterialDescCompare(base, base, &equal));
    EXPECT_EQ(1, equal);
    EXPECT_EQ(E_INVALIDARG, MaterialDescCompare(base, nullptr, &equal));
    // On a wrong argument the result is still written, as not equal; it held 1 from the call
    // before.
    EXPECT_EQ(0, equal);
    EXPECT_EQ(E_INVALIDARG, MaterialDescCompare(base, base, nullptr));
    FreeMaterialDesc(&base);
    // base is null after the line above, and freeing a null descriptor succeeds. Only a missing
    // address is an error.
    EXPECT_EQ(S_OK, FreeMaterialDesc(&base));
    EXPECT_EQ(E_INVALIDARG, FreeMaterialDesc(nullptr));
}

TEST_F(MaterialTest, TexturesNamesAndListsThroughTheInterface)
{
    MaterialDescStruct_TYP* desc = Desc();
    SetDescString(desc->baseTextureName, "BASE.PNG");
    Material_* material = nullptr;
    ASSERT_EQ(S_OK, CreateMaterialFromDesc(desc, &material));
    FreeMaterialDesc(&desc);
    for (UINT slot : {0u, 1u, 2u, 3u, 4u}) {
        // An impossible pointer to start with, so the check proves that an empty slot, and also
        // slot 4, writes null while still returning S_OK.
        Texture_* texture = reinterpret_cast<Texture_*>(1);
        EXPECT_EQ(S_OK, MaterialGetTexture(material, slot, &texture));
        EXPECT_EQ(slot == 0 ? material->m_baseTexture : nullptr, texture) << slot;
        if (texture)
            ReleaseTexture(&texture);
    }
    Texture_* texture = nullptr;
    EXPECT_EQ(E_INVALIDARG, MaterialGetTexture(nullptr, 0, &texture));

    char* name = reinterpret_cast<char*>(1);
    EXPECT_EQ(S_OK, MaterialGetName(material, &name));
    // A material without a name gives a null pointer, not an empty string, and the call still
    // succeeds.
    EXPECT_EQ(nullptr, name);  // unnamed
    material->m_name = "Stone";
    EXPECT_EQ(S_OK, MaterialGetName(material, &name));
    EXPECT_STREQ("Stone", name);
    EXPECT_EQ(S_OK, FreeArray(&name));
    EXPECT_EQ(nullptr, name);

    // Allocated with new[] because FreeMaterialList takes over the array as well as one reference
    // for each entry; null entries are allowed.
    Material_** list = new Material_*[2]{material, nullptr};
    // The list needs a reference of its own; the one from CreateMaterialFromDesc is still used
    // after the list is gone.
    material->AddRef();
    // A count of 0 is refused before anything is touched, so the list remains valid for the next
    // call.
    EXPECT_EQ(E_INVALIDARG, FreeMaterialList(&list, 0));
    EXPECT_EQ(2, material->m_refCount);  // nothing freed
    EXPECT_EQ(S_OK, FreeMaterialList(&list, 2));
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(1, material->m_refCount);

    float rgba[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    material->SetColor(rgba, true);
    EXPECT_TRUE(SameColor(material->m_d3d.Diffuse, 0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_TRUE(material->m_flags & MATERIAL_TINT);
    material->SetColor(rgba, false);
    // Without tint the material's base texture makes the drawn colour white again, and only the
    // alpha of 0.4 is taken over.
    EXPECT_TRUE(SameColor(material->m_d3d.Diffuse, 1, 1, 1, 0.4f));
    EXPECT_FALSE(material->m_flags & MATERIAL_TINT);

    float point[4] = {9, 9, 9, 9};
    const float vector[3] = {1, 2, 3};
    ScaleToPoint4(point, vector, nullptr);
    // Without a factor the function leaves the point as it was.
    EXPECT_EQ(9.0f, point[0]);
    const float factor = 2.0f;
    ScaleToPoint4(point, vector, &factor);
    // The first three values are multiplied by 2, giving 2, 4 and 6; the fourth is set to 1 and
    // not scaled.
    EXPECT_EQ((std::vector<float>{2, 4, 6, 1}), std::vector<float>(point, point + 4));
    ReleaseMaterial(&material);
}

TEST_F(MaterialTest, CloneKeepsTexturesButRestartsAndDropsVariants)
{
    const std::vector<uint8_t> png = ReadFixture("key4x4.png");
    Texture_* unnamed = nullptr;
    // Created without a name, so a clone cannot find it again by loading and has to share the
    // pointer.
    ASSERT_EQ(S_OK, CreateTextureFromMemory(png.data(), uint32_t(png.size()), nullptr, &unnamed, nullptr));
    Material_ source(nullptr, unnamed, nullptr, nullptr, true, true, false, 1, 1, false, 0);
    // The material holds its own reference, so the texture lives on after the test gives up its
    // own.
    ReleaseTexture(&unnamed);
    source.m_name = "Original";
    // Changed after construction, to show that the clone copies the current state and not the
    // values the material was built from.
    source.m_d3d.Diffuse.g = 0.9f;
    source.m_variants.emplace_back(new Material_(1, 1, 1, 1, false), 4);
    Material_* clone = source.Clone();
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(source.m_baseTexture, clone->m_baseTexture);  // a texture without a name is taken over
    EXPECT_EQ(0.9f, clone->m_d3d.Diffuse.g);
    EXPECT_EQ("Original", clone->m_name);
    EXPECT_TRUE(clone->m_variants.empty());
    EXPECT_EQ(source.m_flags, clone->m_flags);
    clone->Release();
}

TEST_F(MaterialTest, LoadedByNameFromRecordsAndImages)
{
    MemoryLoader materials(1);
    MaterialDescStruct_TYP* desc = Desc();
    SetDescString(desc->name, "Red");
    desc->color = {1, 0, 0, 1};
    std::vector<uint8_t> record;
    WriteMaterialRecord(*desc, nullptr, record);
    FreeMaterialDesc(&desc);
    materials.files["LIB\\RED.MAT"] = record;
    // Both files hold the same record, so the two materials are told apart by pointer and not by
    // content.
    materials.files["LIB\\BLUE.MAT"] = record;
    materials.files["PICTURE.MAT"] = ReadFixture("key4x4.bmp");
    materials.files["JUNK.MAT"] = {1, 2, 3};
    // Names two alternatives with their numbers. "none.mat" is not among the files, so only the
    // first can become a variant.
    materials.alternatives["LIB\\RED.MAT"] = {{"lib\\blue.mat", 3}, {"none.mat", 4}};

    Material_* red = nullptr;
    // The name is given in lower case although the file is stored in upper case: lookup does not
    // depend on case.
    ASSERT_EQ(S_OK, LoadMaterial("lib\\red.mat", &red));
    EXPECT_EQ("Red", red->m_name);
    EXPECT_TRUE(SameColor(red->m_d3d.Diffuse, 1, 0, 0, 1));
    ASSERT_EQ(1u, red->m_variants.size());
    // The number that came with the alternative is kept beside the variant.
    EXPECT_EQ(3u, red->m_variants[0].second);
    Material_* again = nullptr;
    ASSERT_EQ(S_OK, LoadMaterial("LIB\\RED.MAT", &again));
    EXPECT_EQ(red, again);
    // The second load found the cached material and added a reference. The cache itself holds
    // none, or the count would be 3.
    EXPECT_EQ(2, red->m_refCount);
    // The folder of the name is where the textures it names are searched.
    Material_* blue = nullptr;
    ASSERT_EQ(S_OK, LoadMaterial("lib\\blue.mat", &blue));
    // Loading red already loaded blue as its variant, so this load returns that same object.
    EXPECT_EQ(red->m_variants[0].first, blue);
    EXPECT_STREQ("LIB", g_pAllGlobals->m_materialLoader.paths.modelDir);
    EXPECT_STREQ("LIB", g_pAllGlobals->m_textureLoader.paths.modelDir);
    ReleaseMaterial(&blue);

    Material_* picture = nullptr;
    ASSERT_EQ(S_OK, LoadMaterial("picture.mat", &picture));
    ASSERT_NE(nullptr, picture->m_baseTexture);
    // An image in place of a record gives a material with the default colours and the image as its
    // base texture.
    EXPECT_TRUE(SameColor(picture->m_keptColor, 0.5f, 0.5f, 0.2f, 1.0f));
    // The name has no folder part, so the whole name is stored as the folder.
    EXPECT_STREQ("PICTURE.MAT", g_pAllGlobals->m_textureLoader.paths.modelDir);

    Material_* junk = nullptr;
    EXPECT_EQ(E_FAIL, LoadMaterial("junk.mat", &junk));
    // A failed load must leave no cache entry, or a later request would find a material that was
    // never made.
    EXPECT_FALSE(g_pAllGlobals->m_loaders.FindCached(1, "JUNK.MAT", nullptr));
    EXPECT_TRUE(FAILED(LoadMaterial("unknown.mat", &junk)));
    EXPECT_EQ(E_INVALIDARG, LoadMaterial(nullptr, &junk));
    for (Material_** m : {&red, &again, &picture})
        ReleaseMaterial(m);
}

TEST_F(MaterialTest, SearchPathsOfTheMaterialLoader)
{
    EXPECT_EQ(S_OK, SetMaterialSearchPath("mats;more", 1));
    // The search path is stored as given, while the model folder below is turned into upper case.
    EXPECT_STREQ("mats;more", g_pAllGlobals->m_materialLoader.paths.searchPath);
    EXPECT_EQ(1u, g_pAllGlobals->m_materialLoader.paths.flags);
    EXPECT_EQ(E_INVALIDARG, SetMaterialSearchPath(nullptr, 0));
    SetMaterialModelDir("models\\here");
    EXPECT_STREQ("MODELS\\HERE", g_pAllGlobals->m_materialLoader.paths.modelDir);
    SetMaterialModelDir(nullptr);
    EXPECT_EQ(nullptr, g_pAllGlobals->m_materialLoader.paths.modelDir);
    UnregisterMaterialLoader();
    EXPECT_EQ(E_FAIL, SetMaterialSearchPath("x", 0));
    // Removing the material loader leaves the texture loader working, and that one accepts a null
    // path, which the material loader refused above.
    EXPECT_EQ(S_OK, SetTextureSearchPath(nullptr, 0));
}

TEST_F(MaterialTest, ModelAndObjectPartMaterials)
{
    Material_* first = nullptr;
    Material_* second = nullptr;
    Material_* own = nullptr;
    CreateMaterialFromColor(1, 0, 0, 1, &first);
    CreateMaterialFromColor(0, 1, 0, 1, &second);
    CreateMaterialFromColor(0, 0, 1, 1, &own);
    // Four vertices of five floats each: a position and two further values that stay zero. The
    // positions are the corners of a unit square.
    const float vertices[] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0};
    // Two triangles that share the edge between vertices 1 and 2.
    const uint32_t indices[] = {0, 1, 2, 1, 3, 2};
    ModelPart parts[2] = {};
    parts[0] = {0, 0, 1, first, 0, {}, nullptr, nullptr, 0, nullptr, nullptr, 0, {}, {}, 0, {0, -1, -1}, {}, {}, {}, {}, 0, 0, 0, 0};
    // The second part starts as a copy and then differs only in its first face and its material,
    // so each triangle is a part of its own.
    parts[1] = parts[0];
    parts[1].firstFace = 1;
    parts[1].material = second;
    // Starts as a failure, so the assertion passes only if the build reports success.
    HRESULT result = E_FAIL;
    Model_ model;
    model.BuildFromArrays(false, vertices, nullptr, 4, indices, 2, parts, 2, nullptr, &result, 0, nullptr, 0, false);
    ASSERT_EQ(S_OK, result);

    Material_* got = nullptr;
    EXPECT_EQ(S_OK, ModelGetPartMaterial(&model, 1, &got));
    EXPECT_EQ(second, got);
    ReleaseMaterial(&got);
    // The parts are 0 and 1, so 2 is the first index out of range.
    EXPECT_EQ(E_FAIL, ModelGetPartMaterial(&model, 2, &got));
    EXPECT_EQ(nullptr, got);

    // Declared after the model it uses, so it is destroyed before it.
    Object_ object(&model, nullptr, nullptr, 0);
    object.m_partMaterials[1] = own;
    // The pointer was written straight into the object, so the reference the object will hold has
    // to be added by hand.
    own->AddRef();
    Material_** list = nullptr;
    UINT count = 0;
    ASSERT_EQ(S_OK, ObjectGetPartMaterials(&object, &list, &count));
    ASSERT_EQ(2u, count);
    // The object has no material of its own for part 0, so the model's is returned; for part 1 its
    // own takes precedence over second.
    EXPECT_EQ(first, list[0]);
    EXPECT_EQ(own, list[1]);
    // The test, the object and the list hold one reference each; freeing the list gives its own
    // back.
    EXPECT_EQ(3, own->m_refCount);
    FreeMaterialList(&list, count);
    EXPECT_EQ(E_INVALIDARG, ObjectGetPartMaterials(&object, &list, nullptr));
    for (Material_** m : {&first, &second, &own})
        ReleaseMaterial(m);
}

// Wrong arguments are reported as such while the engine runs; once it has stopped, the same
// functions return E_FAIL.
TEST_F(MaterialTest, FlatFunctionsNeedTheEngine)
{
    Material_* material = nullptr;
    EXPECT_EQ(E_INVALIDARG, CreateMaterialFromColor(1, 1, 1, 1, nullptr));
    EXPECT_EQ(E_INVALIDARG, CreateMaterialFromDesc(nullptr, &material));
    EXPECT_EQ(E_INVALIDARG, ReleaseMaterial(nullptr));
    // TearDown still runs after this, with the engine already stopped.
    TVStop();
    EXPECT_EQ(E_FAIL, CreateMaterialFromColor(1, 1, 1, 1, &material));
    EXPECT_EQ(E_FAIL, LoadMaterial("x", &material));
    EXPECT_EQ(E_FAIL, MaterialAddRef(material));
    // The address is valid and the pointer in it null, so E_FAIL here stands for the missing
    // engine, not for a wrong argument.
    EXPECT_EQ(E_FAIL, ReleaseMaterial(&material));
}

}  // namespace
}  // namespace rendertest
