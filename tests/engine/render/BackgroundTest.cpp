// Backgrounds and fogs: descriptions, the shapes they build, the "TVBG" blob, the ground plane.
#include "PassFixture.h"
#include "engine/core/IP3DMatBlobReplaceName.h"
#include "engine/render/BackG_.h"
#include "engine/render/BackgroundBlob.h"
#include "engine/render/Fog_.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/Texture_.h"
#include "gdiplus/Gdiplus.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace rendertest {
namespace {

// Adds pictures, face counting and blob helpers to the pass fixture. Each texture in m_textures
// carries one reference that belongs to the fixture, so a test that uses Picture() must not
// release that reference itself.
class BackgroundTest : public PassFixture {
protected:
    void TearDown() override
    {
        // The textures go before the base class takes down what it set up.
        for (Texture_* texture : m_textures)
            texture->Release();
        PassFixture::TearDown();
    }

    // The returned pointer is borrowed: the fixture keeps the reference from the creation. That is
    // why a reference count of 1 later means that nobody else holds the picture.
    Texture_* Picture(uint32_t argb = 0xFF336699, UINT width = 4, UINT height = 2)
    {
        std::vector<uint32_t> pixels(size_t(width) * height, argb);
        Texture_* texture = nullptr;
        EXPECT_EQ(S_OK, CreateTextureFromPixels(pixels.data(), nullptr, width, height, nullptr, &texture));
        m_textures.push_back(texture);
        return texture;
    }

    // Sums over the parts, as a shape may spread its faces over several of them. A null model
    // counts as 0, which lets types without a shape share the checks of the others.
    static uint32_t FaceCount(const Model_* model)
    {
        uint32_t faces = 0;
        for (uint32_t k = 0; model && k < model->m_partCount; ++k)
            faces += uint32_t(model->m_parts[k].faceCount);
        return faces;
    }

    static uint32_t U32(const std::vector<uint8_t>& bytes, size_t at)
    {
        uint32_t value;
        // Copied with memcpy because fields need not lie at aligned addresses. There is no range
        // check, so test the blob's size first.
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    }

    static std::vector<uint8_t> ToBlob(const BackgroundDescStruct_TYP& desc, IP3DMatBlobReplaceName* mapper = nullptr,
                                       ItolmVector<std::string>* collector = nullptr)
    {
        uint8_t* blob = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(S_OK, BackgroundDescToBlob(&desc, &blob, &size, collector, mapper));
        // The bytes are copied out before the blob is freed, so the result outlives it. Freeing
        // takes the pointer's address and must leave it null.
        std::vector<uint8_t> bytes(blob, blob + size);
        EXPECT_EQ(S_OK, FreeBackgroundBlob(&blob));
        EXPECT_EQ(nullptr, blob);
        return bytes;
    }

    std::vector<Texture_*> m_textures;
};

class Mapper : public IP3DMatBlobReplaceName {
public:
    const char* ReplaceName(const char* name) override
    {
        // Names are matched exactly, including case, so keys need the spelling the engine passes
        // in. An unmapped name comes back as the same pointer; a mapped one points into the map
        // and lasts while that entry is unchanged.
        auto it = map.find(name);
        return it != map.end() ? it->second.c_str() : name;
    }
    std::map<std::string, std::string> map;
};

TEST_F(BackgroundTest, EachTypeKeepsThePicturesItShows)
{
    BackgroundDescStruct_TYP defaults;
    ASSERT_EQ(S_OK, BackgroundDescSetDefaults(&defaults));
    EXPECT_EQ(BACKGROUND_GRADIENT, defaults.type);
    EXPECT_FLOAT_EQ(102 / 255.0f, defaults.topColor.g);
    // 1.0471976 is a third of pi, or 60 degrees.
    EXPECT_FLOAT_EQ(1.0471976f, defaults.verticalAngle);
    EXPECT_EQ(1, defaults.stretch);
    EXPECT_EQ(1.0f, defaults.rectRight);
    EXPECT_EQ(0.0f, defaults.rectTop);
    EXPECT_EQ(E_INVALIDARG, BackgroundDescSetDefaults(nullptr));

    // A null description gives a colour background of value 0 without a shape, not the gradient
    // that the defaults describe.
    BackG_* black = nullptr;
    ASSERT_EQ(S_OK, CreateBackground(nullptr, &black));
    EXPECT_EQ(BACKGROUND_COLOR, black->m_desc.type);
    EXPECT_EQ(0u, black->m_color);
    EXPECT_EQ(nullptr, black->m_model);
    // A second holder: the background lives until both have released it.
    ASSERT_EQ(S_OK, BackgroundAddRef(black));
    EXPECT_EQ(S_OK, BackgroundAddRef(nullptr));
    // ReleaseBackground nulls the pointer it is given, so the first release goes through a copy
    // and leaves black usable for the count.
    BackG_* holder = black;
    ReleaseBackground(&holder);
    EXPECT_EQ(1, black->m_refCount);
    ReleaseBackground(&black);
    EXPECT_EQ(nullptr, black);

    std::vector<Texture_*> pictures;
    for (int i = 0; i < 8; ++i)
        pictures.push_back(Picture());
    // A hole in the list is allowed. It lies among the first five pictures, so both panoramas and
    // the skybox meet it and still count it as kept.
    pictures[3] = nullptr;
    struct Case {
        uint32_t type;
        uint32_t given;
        uint32_t kept;
        uint32_t faces;  // of the shape
    };
    // The kept number depends on the type: a skybox cuts eight pictures to its six sides, at two
    // triangles each, and a panorama takes what it gets. The gradient's 960 faces are 448 * 2 + 2
    // * 32, and the first panorama's 120 are 5 * 24. The unknown type 9 keeps the whole list but
    // builds no shape.
    const Case cases[] = {
        {BACKGROUND_COLOR, 8, 0, 0},
        {BACKGROUND_GRADIENT, 8, 1, 960},  // its own gradient: 448 quads and two caps of 32
        {BACKGROUND_PICTURE, 8, 1, 2},
        {BACKGROUND_SPHERE, 8, 1, 960},
        {BACKGROUND_PANORAMA, 5, 5, 120},  // 6 segments a picture: 12 side faces and 12 in the caps
        {BACKGROUND_PANORAMA, 8, 8, 128},
        {BACKGROUND_SKYBOX, 8, 6, 12},
        {9, 8, 8, 0},
    };
    for (const Case& c : cases) {
        BackgroundDescStruct_TYP desc = defaults;
        desc.type = c.type;
        desc.textureCount = c.given;
        desc.textures = pictures.data();
        BackG_* background = nullptr;
        ASSERT_EQ(S_OK, CreateBackground(&desc, &background));
        EXPECT_EQ(c.kept, background->m_desc.textureCount) << c.type;
        EXPECT_EQ(c.faces, FaceCount(background->m_model)) << c.type;
        BackgroundDescStruct_TYP* copy = nullptr;
        ASSERT_EQ(S_OK, BackgroundGetDesc(background, &copy));
        EXPECT_EQ(c.kept, copy->textureCount);
        if (c.kept) {
            // The copy must have an array of its own, because it is freed below while the
            // background still uses the original.
            EXPECT_NE(background->m_desc.textures, copy->textures);
        }
        if (c.type == BACKGROUND_GRADIENT) {
            EXPECT_NE(nullptr, copy->textures[0]);
        }
        EXPECT_EQ(S_OK, FreeBackgroundDesc(&copy));
        EXPECT_EQ(nullptr, copy);
        ReleaseBackground(&background);
    }
    // Every reference the backgrounds and their copies took is given back.
    EXPECT_EQ(1, pictures[0]->m_refCount);
    EXPECT_EQ(1, pictures[7]->m_refCount);
    EXPECT_EQ(S_OK, FreeBackgroundDesc(nullptr));
}

TEST_F(BackgroundTest, BlobsStoreThePicturesByName)
{
    MemoryLoader loader(0);
    // Files are stored under upper-case names, and the request for "sky.png" below finds this one.
    loader.files["SKY.PNG"] = ReadFixture("key4x4.png");
    loader.files["IMAGES/7.PNG"] = ReadFixture("key4x4.png");
    Texture_* sky = nullptr;
    ASSERT_EQ(S_OK, LoadTexture("sky.png", nullptr, &sky));
    m_textures.push_back(sky);

    BackgroundDescStruct_TYP desc;
    BackgroundDescSetDefaults(&desc);
    desc.type = BACKGROUND_SKYBOX;
    // One picture of each kind: loaded by name, missing, and made from pixels and so without a
    // name. All three need a place in the blob, or the later ones would move to another side of
    // the skybox.
    Texture_* pictures[3] = {sky, nullptr, Picture()};
    desc.textureCount = 3;
    desc.textures = pictures;
    desc.heightOffset = -0.25f;
    desc.rotation = 1.5f;
    desc.useTextureRect = 1;
    desc.rectTop = 0.125f;
    Mapper mapper;
    // The key is upper case because the mapper is asked with the texture's recorded name, not with
    // the spelling used to load it.
    mapper.map["SKY.PNG"] = "images/7.png";
    tolmVector<std::string> collected;
    const std::vector<uint8_t> blob = ToBlob(desc, &mapper, &collected);

    // The fixed part of 114 bytes is followed by "images/7.png" with its terminator, 13 bytes, and
    // by one empty name each for the missing and the unnamed picture.
    ASSERT_EQ(114u + 13 + 1 + 1, blob.size());
    EXPECT_EQ(0, std::memcmp(blob.data(), "TVBG", 4));
    // The word at 4 is the length of the fixed part, which tells a reader where the names begin.
    EXPECT_EQ(114u, U32(blob, 4));
    EXPECT_EQ(BACKGROUND_SKYBOX, U32(blob, 8));
    EXPECT_EQ(3u, U32(blob, 76));
    EXPECT_EQ(1, blob[97]);
    EXPECT_EQ(std::string("images/7.png"), reinterpret_cast<const char*>(blob.data() + 114));
    EXPECT_EQ(0, blob[114 + 13]);
    EXPECT_EQ(0, blob[114 + 14]);
    // The collector gets the name after replacement, and nothing for the two empty ones.
    ASSERT_EQ(1u, collected.Size());
    EXPECT_EQ("images/7.png", collected.At(0));

    BackG_* read = nullptr;
    uint32_t consumed = 0;
    ASSERT_EQ(S_OK, CreateBackgroundFromBlob(blob.data(), &read, &consumed, uint32_t(blob.size())));
    EXPECT_EQ(blob.size(), consumed);
    const BackgroundDescStruct_TYP& back = read->m_desc;
    EXPECT_EQ(BACKGROUND_SKYBOX, back.type);
    ASSERT_EQ(3u, back.textureCount);
    ASSERT_NE(nullptr, back.textures[0]);
    EXPECT_STREQ("IMAGES/7.PNG", back.textures[0]->m_record->name);
    EXPECT_EQ(nullptr, back.textures[1]);
    EXPECT_EQ(nullptr, back.textures[2]) << "a picture without a name cannot be found again";
    // Compares the four colours in one go, which relies on their lying next to each other from
    // topColor on.
    EXPECT_EQ(0, std::memcmp(&desc.topColor, &back.topColor, 4 * sizeof(D3DCOLORVALUE)));
    EXPECT_EQ(-0.25f, back.heightOffset);
    EXPECT_EQ(1.5f, back.rotation);
    EXPECT_EQ(desc.verticalAngle, back.verticalAngle);
    EXPECT_EQ(1, back.stretch);
    EXPECT_EQ(0.125f, back.rectTop);
    EXPECT_EQ(1.0f, back.rectBottom);
    // Only the background (and its shape's materials) hold the loaded picture.
    Texture_* loaded = back.textures[0];
    // The extra reference keeps the texture alive past the background's release, so that its count
    // can still be read.
    loaded->AddRef();
    ReleaseBackground(&read);
    EXPECT_EQ(1, loaded->m_refCount);
    loaded->Release();

    // A gradient stores its generated picture as an empty name and makes it anew when read.
    desc.type = BACKGROUND_GRADIENT;
    BackG_* gradient = nullptr;
    ASSERT_EQ(S_OK, CreateBackground(&desc, &gradient));
    const std::vector<uint8_t> gradientBlob = ToBlob(gradient->m_desc);
    ReleaseBackground(&gradient);
    // 114 bytes and one empty name. The three pictures still set in desc do not appear, as the
    // gradient has replaced them with its own.
    ASSERT_EQ(115u, gradientBlob.size());
    EXPECT_EQ(1u, U32(gradientBlob, 76));
    ASSERT_EQ(S_OK, CreateBackgroundFromBlob(gradientBlob.data(), &gradient, nullptr, 115));
    ASSERT_EQ(1u, gradient->m_desc.textureCount);
    EXPECT_NE(nullptr, gradient->m_desc.textures[0]);
    EXPECT_NE(nullptr, gradient->m_model);
    ReleaseBackground(&gradient);
}

TEST_F(BackgroundTest, ShorterAndLongerFixedPartsAndDamagedBlobs)
{
    MemoryLoader loader(0);
    loader.files["SKY.PNG"] = ReadFixture("key4x4.png");
    BackgroundDescStruct_TYP desc;
    BackgroundDescSetDefaults(&desc);
    desc.type = BACKGROUND_PICTURE;
    desc.textureCount = 1;
    desc.horizontalAngle = 2;
    const std::vector<uint8_t> full = ToBlob(desc);

    // Cuts or pads the fixed part to the given length, corrects the length at offset 4 and puts a
    // name behind it. 80 ends just after the picture count at 76 and gives 88 bytes in all; 130
    // adds 16 filler bytes and gives 138.
    auto withFixedPart = [&](uint32_t fixed) {
        std::vector<uint8_t> bytes(full.begin(), full.begin() + std::min<size_t>(fixed, 114));
        bytes.resize(fixed, 0xAB);
        std::memcpy(bytes.data() + 4, &fixed, 4);
        const char name[] = "SKY.PNG";
        bytes.insert(bytes.end(), name, name + sizeof name);
        return bytes;
    };
    for (uint32_t fixed : {80u, 130u}) {
        const std::vector<uint8_t> bytes = withFixedPart(fixed);
        BackG_* background = nullptr;
        uint32_t consumed = 0;
        ASSERT_EQ(S_OK, CreateBackgroundFromBlob(bytes.data(), &background, &consumed, uint32_t(bytes.size())))
            << fixed;
        EXPECT_EQ(bytes.size(), consumed);
        const BackgroundDescStruct_TYP& read = background->m_desc;
        EXPECT_EQ(BACKGROUND_PICTURE, read.type);
        ASSERT_EQ(1u, read.textureCount);
        EXPECT_NE(nullptr, read.textures[0]) << "names begin after the fixed part";
        // Fields beyond a short fixed part read as zero, not as the defaults: the vertical angle
        // is 0 instead of 60 degrees, and stretch is 0 instead of 1.
        if (fixed == 80) {
            EXPECT_EQ(0.0f, read.horizontalAngle);
            EXPECT_EQ(0.0f, read.verticalAngle);
            EXPECT_EQ(0, read.stretch);
            EXPECT_EQ(0.0f, read.rectRight);
        } else {
            // The longer part still yields its known fields, and the filler behind them is
            // skipped.
            EXPECT_EQ(2.0f, read.horizontalAngle);
        }
        ReleaseBackground(&background);
    }

    std::vector<uint8_t> wrongTag = full;
    wrongTag[3] = 'X';
    std::vector<uint8_t> longFixed = full;
    // A fixed part of 200 bytes would reach past the end of the blob.
    longFixed[4] = 200;
    std::vector<uint8_t> manyNames = full;
    // The count now asks for three names where one is stored.
    manyNames[76] = 3;
    // Without its last byte the single name has no terminator, so reading it would run off the
    // end.
    const std::vector<uint8_t> noName(full.begin(), full.end() - 1);
    const std::vector<uint8_t> damaged[] = {wrongTag, longFixed, manyNames, noName, {'T', 'V', 'B', 'G'}};
    for (const std::vector<uint8_t>& bytes : damaged) {
        // Both outputs start with values a failure must overwrite: callers get null and 0 even if
        // they did not initialise them.
        BackG_* background = reinterpret_cast<BackG_*>(1);
        uint32_t consumed = 7;
        EXPECT_EQ(E_FAIL, CreateBackgroundFromBlob(bytes.data(), &background, &consumed, uint32_t(bytes.size())));
        EXPECT_EQ(nullptr, background);
        EXPECT_EQ(0u, consumed);
    }
    BackG_* background = nullptr;
    EXPECT_EQ(E_INVALIDARG, CreateBackgroundFromBlob(nullptr, &background, nullptr, 0));
    EXPECT_EQ(E_INVALIDARG, BackgroundDescToBlob(nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(BackgroundTest, TheGroundPlaneFollowsItsMaterial)
{
    BackG_* background = nullptr;
    ASSERT_EQ(S_OK, CreateBackground(nullptr, &background));
    Material_* grass = Color(0, 1, 0);
    Material_* sand = Color(1, 1, 0);
    // Setting no material where there is no ground succeeds and creates nothing.
    ASSERT_EQ(S_OK, BackgroundSetGroundMaterial(background, nullptr));
    EXPECT_EQ(nullptr, background->m_ground);
    ASSERT_EQ(S_OK, BackgroundSetGroundMaterial(background, grass));
    Model_* ground = background->m_ground;
    ASSERT_NE(nullptr, ground);
    EXPECT_EQ(2u, FaceCount(ground));
    EXPECT_EQ(grass, ground->m_parts[0].material);
    // One reference belongs to the test, the other to the ground's part.
    EXPECT_EQ(2, grass->m_refCount);
    BackgroundSetGroundMaterial(background, grass);
    // Setting the same material again must neither rebuild the plane nor lose its material.
    EXPECT_EQ(ground, background->m_ground);
    EXPECT_EQ(grass, ground->m_parts[0].material);

    BackgroundSetGroundMaterial(background, sand);
    EXPECT_EQ(ground, background->m_ground);
    // The model stays and its material changes. Red tells the two apart: sand has 1, grass 0.
    EXPECT_EQ(1.0f, ground->m_parts[0].material->m_d3d.Diffuse.r);
    Model_* held = nullptr;
    ASSERT_EQ(S_OK, BackgroundGetGroundModel(background, &held));
    EXPECT_EQ(ground, held);
    // The getter hands out a reference of its own, which the caller has to release.
    held->Release();

    BackgroundSetGroundMaterial(background, nullptr);
    EXPECT_EQ(nullptr, background->m_ground);
    EXPECT_EQ(E_INVALIDARG, BackgroundSetGroundMaterial(nullptr, grass));
    ReleaseBackground(&background);
    // Grass is down to the test's reference: the switch to sand and the removal of the plane left
    // none behind.
    EXPECT_EQ(1, grass->m_refCount);
}

TEST_F(BackgroundTest, ShapesAreCentredOnTheEyeAndDrawnBehindEverything)
{
    BackgroundDescStruct_TYP desc;
    BackgroundDescSetDefaults(&desc);
    desc.heightOffset = 0.5f;
    BackG_* sky = nullptr;
    ASSERT_EQ(S_OK, CreateBackground(&desc, &sky));
    m_params.background = sky;
    // Drops what was recorded before, so that the first clear and the first draw below belong to
    // this frame.
    Primary()->ClearRecords();
    ASSERT_EQ(S_OK, RenderObjects(&m_params, 0, nullptr, 0, nullptr));
    ASSERT_EQ(1u, Primary()->m_clears.size());
    // The colour target is not cleared, because the sky paints over it; depth is enough.
    EXPECT_EQ(DWORD(D3DCLEAR_ZBUFFER), Primary()->m_clears[0].flags);
    ASSERT_FALSE(Primary()->m_draws.empty());
    const MemoryDraw& draw = Primary()->m_draws[0];
    // Drawn first and without depth testing, the sky ends up behind whatever follows, however
    // small its shape is.
    EXPECT_EQ(0u, draw.zEnable);
    EXPECT_FLOAT_EQ(0.0f, draw.world._41);
    // The eye's height of 10 plus the height offset of 0.5.
    EXPECT_FLOAT_EQ(10.5f, draw.world._43);
    // The sky's pass changes depth, addressing and the near plane; later drawing relies on finding
    // them restored.
    EXPECT_EQ(TRUE, Primary()->RenderState(D3DRS_ZENABLE));
    EXPECT_EQ(DWORD(D3DTADDRESS_WRAP), Primary()->StageState(0, D3DTSS_ADDRESSU));
    float nearPlane = 0;
    m_view->GetNearFar(&nearPlane, nullptr);
    EXPECT_EQ(1.0f, nearPlane) << "the view is given back";
    // The parameters belong to the fixture and must not keep a pointer to a background that is
    // about to be released.
    m_params.background = nullptr;
    ReleaseBackground(&sky);
}

TEST_F(BackgroundTest, FogValues)
{
    const float colour[4] = {1.5f, 0.5f, -1, 1};
    Fog_* fog = nullptr;
    ASSERT_EQ(S_OK, CreateFog(2, 20, colour, 1, &fog));
    // Each channel is clamped to 0..1 and scaled by 255, dropping the fraction: 1.5 gives FF, 0.5
    // gives 127.5 and so 7F, -1 gives 00. Alpha comes first.
    EXPECT_EQ(0xFFFF7F00u, fog->m_colorWord);
    float start = 0, end = 0, read[4] = {};
    uint8_t fill = 0, enabled = 0;
    ASSERT_EQ(S_OK, FogGetValues(fog, &start, &end, read, &fill, &enabled));
    EXPECT_EQ(2.0f, start);
    EXPECT_EQ(20.0f, end);
    // The colour reads back as it was given; the clamping affects the packed word alone.
    EXPECT_EQ(1.5f, read[0]);
    EXPECT_EQ(1, fill);
    EXPECT_EQ(1, enabled);
    // Each output may be null, so a caller can ask for just the values it needs.
    EXPECT_EQ(S_OK, FogGetValues(fog, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(S_OK, FogAddRef(fog));
    Fog_* second = fog;
    ReleaseFog(&second);
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(1, fog->m_refCount);
    ReleaseFog(&fog);

    ASSERT_EQ(S_OK, CreateFog(1, 2, nullptr, 0, &fog));
    // No colour means a word of 0, with zero alpha as well.
    EXPECT_EQ(0u, fog->m_colorWord);
    ReleaseFog(&fog);
    EXPECT_EQ(E_INVALIDARG, CreateFog(1, 2, nullptr, 0, nullptr));
    EXPECT_EQ(E_INVALIDARG, FogGetValues(nullptr, &start, nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
}  // namespace rendertest
