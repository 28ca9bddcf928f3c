// Materials applied on the real device: every texture-stage configuration drawn and its colour
// read back, also where the device refuses a form and a simpler one is drawn instead.
#include "engine/core/AllGlobals_.h"
#include "engine/core/Device_.h"
#include "engine/render/Material_.h"
#include "engine/render/Object_.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "engine/render/Texture_.h"
#include "d3d8/Texture.h"
#include "gdiplus/GdiplusStartup.h"
#include "support/PixelColours.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Draws a single quad per material and compares the colour that reaches the back buffer with a
// value worked out beforehand. The fixture starts GDI+ and the engine, then makes four one-colour
// textures and a bump map. Make builds a material from a mask of these, Draw lights, applies and
// draws it, and Pixel reads the back buffer, so it sees whatever the last Draw left there. One
// test plants refusals in the device's validation table to force simpler forms. The last two use a
// colour-keyed picture, and the final one draws nothing but inspects the texture itself.
constexpr UINT kSize = 16;

// Bits that combine into the mask given to Make and Draw: base, reflection, bump and light buffer.
// The value 8 is left out because the validation keys use it for the additive form: key 11 below
// is B | R plus 8.
enum Textures : unsigned { B = 1, R = 2, U = 4, L = 16 };

// A top-down 32-bit BMP of one colour.
std::vector<uint8_t> SolidBmp(uint32_t argb, UINT size = 4)
{
    // 14 bytes of file header and 40 of info header come before the texels, so a 4 x 4 picture
    // takes 54 + 64 = 118 bytes. Fields not written below stay zero, among them the compression
    // field, which then means plain RGB. Rows of 32-bit texels need no padding.
    std::vector<uint8_t> bmp(54 + size * size * 4, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        // Low byte first, as BMP stores its numbers; a texel 0xFFFF0000 becomes 00 00 FF FF, that
        // is blue, green, red, alpha.
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, uint32_t(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, size);
    // A negative height marks the rows as stored from the top down.
    put32(22, uint32_t(-int32_t(size)));
    bmp[26] = 1;
    bmp[28] = 32;
    for (UINT i = 0; i < size * size; ++i)
        put32(54 + i * 4, argb);
    return bmp;
}

// Must match the vertex format set in Draw field for field: position, normal, then two pairs of
// texture coordinates, ten floats or 40 bytes.
struct ModelVertex {
    float x, y, z, nx, ny, nz, u0, v0, u1, v1;
};

class MaterialDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        // A failed assertion here ends SetUp and skips the test body, but TearDown still runs and
        // has to cope with whatever was not yet made.
        ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&m_gdiplus, &input, nullptr));
        ASSERT_EQ(S_OK, TVStart(nullptr)) << "no OpenGL";
        device = g_pAllGlobals->m_devices.m_primary->m_device;
        TextureCreateParamsStruct_TYP params = DefaultTextureCreateParams();
        params.colorKey = 0x01020304;  // no keying of the solid colours
        for (auto [texture, colour] : {std::pair{&base, 0xFFFF0000u}, {&sky, 0xFF0000FFu}, {&light, 0xFF808080u},
                                       {&height, 0xFF404040u}}) {
            const std::vector<uint8_t> bmp = SolidBmp(colour);
            ASSERT_EQ(S_OK, CreateTextureFromMemory(bmp.data(), uint32_t(bmp.size()), &params, texture, nullptr));
        }
        // The height picture is a single grey, so the bump map has no slopes. That is why the
        // expected colours are the same with and without U.
        ASSERT_EQ(S_OK, CreateBumpTexture(height, &bump, D3DFMT_V8U8));
        D3DXMatrixIdentity(&identity);
    }

    void TearDown() override
    {
        // Textures go before the engine stops. Those that SetUp never reached are still null and
        // are skipped.
        for (Texture_** t : {&base, &sky, &light, &height, &bump}) {
            if (*t)
                ReleaseTexture(t);
        }
        // Stops until the globals are gone, so that no engine state carries over into the next
        // test.
        while (g_pAllGlobals)
            TVStop();
        Gdiplus::GdiplusShutdown(m_gdiplus);
    }

    // Builds a material whose ambient, specular and emissive parts are black, so that only the
    // diffuse colour answers to the light. The L bit is ignored here, because the light buffer is
    // an argument of Apply and not part of the material. The caller releases the result.
    Material_* Make(unsigned textures, float weight, bool additive, const D3DCOLORVALUE& diffuse)
    {
        D3DMATERIAL8 record = {diffuse, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0};
        auto* m = new Material_(&record, textures & B ? base : nullptr, textures & R ? sky : nullptr,
                                textures & U ? bump : nullptr, false, false, false, weight, 1.0f, false, 0);
        // The additive form is chosen by a flag set after construction; without it the reflection
        // is blended with the base.
        if (additive)
            m->m_flags |= MATERIAL_ADDITIVE_REFLECTION;
        return m;
    }

    // Draws a quad over a 16 x 16 viewport with the material and answers its centre pixel.
    uint32_t Draw(Material_* material, unsigned textures, uint8_t* complete)
    {
        D3DVIEWPORT8 viewport = {0, 0, kSize, kSize, 0.0f, 1.0f};
        EXPECT_EQ(D3D_OK, device->SetViewport(&viewport));
        // Green is not an expected colour in either table of cases, so a quad that failed to
        // appear cannot pass for a drawn one. Only the colour is cleared, hence the depth test is
        // switched off below.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
        device->BeginScene();
        // With all three transforms the identity, the quad's corners at -1 and 1 are already the
        // corners of the viewport.
        for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
            device->SetTransform(t, &identity);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0);
        // A white light straight onto the quad: the lit colour is the material's diffuse.
        D3DLIGHT8 sun = {};
        sun.Type = D3DLIGHT_DIRECTIONAL;
        sun.Diffuse = {1, 1, 1, 1};
        // The light travels along +z and the quad's normals point along -z, so it strikes at full
        // strength and the diffuse colour comes through unscaled.
        sun.Direction = {0, 0, 1};
        device->SetLight(0, &sun);
        device->LightEnable(0, TRUE);
        // Apply gets the device's own validation table, the same one the fallback test writes to,
        // and reports through complete whether the material was drawn in its full form (1) or a
        // simpler one (0).
        material->Apply(device, reinterpret_cast<MaterialValidationCache*>(Validation()), nullptr, 0, &object, 0,
                        nullptr, textures & L ? light : nullptr, 0, 0, complete);
        const ModelVertex quad[4] = {{-1, -1, 0.5f, 0, 0, -1, 0, 1, 0, 1},
                                     {-1, 1, 0.5f, 0, 0, -1, 0, 0, 0, 0},
                                     {1, -1, 0.5f, 0, 0, -1, 1, 1, 1, 1},
                                     {1, 1, 0.5f, 0, 0, -1, 1, 0, 1, 0}};
        // Set after Apply, as is the cull mode, so that nothing Apply chooses can override them
        // for this draw.
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2);
        // Both windings drawn: culling is the material's business, the colour is ours.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        EXPECT_EQ(D3D_OK, device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ModelVertex)));
        device->EndScene();
        return Pixel(kSize / 2, kSize / 2);
    }

    // Reads one pixel of the back buffer, row 0 at the top, and drops its alpha so that results
    // compare as 0xRRGGBB. Pitch, not width, gives the distance between rows.
    uint32_t Pixel(UINT x, UINT y)
    {
        IDirect3DSurface8* back = nullptr;
        EXPECT_EQ(D3D_OK, device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back));
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(D3D_OK, back->LockRect(&locked, nullptr, D3DLOCK_READONLY));
        uint32_t pixel = 0;
        std::memcpy(&pixel, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        back->UnlockRect();
        back->Release();
        return pixel & 0xFFFFFF;
    }

    // The table belongs to the primary device and outlives a single Draw, so verdicts from one
    // draw are there for the next.
    BYTE* Validation() { return g_pAllGlobals->m_devices.m_primary->m_validation; }

    IDirect3DDevice8* device = nullptr;
    Texture_* base = nullptr;
    Texture_* sky = nullptr;
    Texture_* light = nullptr;
    Texture_* height = nullptr;
    Texture_* bump = nullptr;
    D3DXMATRIX identity;
    // No model: an object placed at the origin.
    Object_ object{nullptr, nullptr, nullptr, 0};

private:
    ULONG_PTR m_gdiplus = 0;
};

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    return testsupport::ColoursNear(a, b, tolerance);
}

TEST_F(MaterialDrawingTest, EveryStageConfigurationDrawsItsColour)
{
    const D3DCOLORVALUE white = {1, 1, 1, 1};
    // Used where there is no light buffer: a diffuse of 0.5 darkens the result as the grey 128
    // light does, so R and RL expect the same colour.
    const D3DCOLORVALUE grey = {0.5f, 0.5f, 0.5f, 1};
    // base red, reflection blue, light buffer grey 128, reflection weight 0.5 (factor 127).
    struct Case {
        const char* name;
        unsigned textures;
        // Additive keeps the base whole and adds the reflection at factor 127: BR gives red 255
        // and blue 127, 0xFF007F.
        bool additive;
        D3DCOLORVALUE diffuse;
        // Blended, the base gets 127/255 and the reflection the remaining 128/255, so BR gives
        // 0x7F0080. The light buffer then scales by 128/255: red 127 * 128 / 255 is about 64,
        // which makes BRL 0x400040.
        uint32_t colour;
    } cases[] = {
        {"BRUL", B | R | U | L, false, white, 0x400040},
        {"BRL", B | R | L, false, white, 0x400040},
        {"BUL", B | U | L, false, white, 0x800000},
        {"BL", B | L, false, white, 0x800000},
        {"RUL", R | U | L, false, white, 0x404080},
        {"RL", R | L, false, white, 0x404080},
        {"RL additive", R | L, true, white, 0x8080BF},
        {"L", L, false, white, 0x808080},
        {"BRU", B | R | U, false, white, 0x7F0080},
        {"BR", B | R, false, white, 0x7F0080},
        {"BR additive", B | R, true, white, 0xFF007F},
        {"BU", B | U, false, white, 0xFF0000},
        {"B", B, false, white, 0xFF0000},
        {"RU", R | U, false, grey, 0x404080},
        {"R", R, false, grey, 0x404080},
        {"R additive", R, true, grey, 0x8080BF},
        {"untextured", 0, false, grey, 0x808080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The light buffer bit is taken out for the material, while Draw below gets the full mask.
        Material_* m = Make(c.textures & ~unsigned(L), 0.5f, c.additive, c.diffuse);
        // Starts at the opposite of the expected value, so the 1 checked below must have come from
        // Apply.
        uint8_t complete = 0;
        const uint32_t pixel = Draw(m, c.textures, &complete);
        EXPECT_TRUE(Near(c.colour, pixel, 3)) << std::hex << pixel;
        EXPECT_EQ(1, complete);
        m->Release();
    }
}

TEST_F(MaterialDrawingTest, RefusedFormsFallBackInOrder)
{
    const D3DCOLORVALUE white = {1, 1, 1, 1};
    struct Case {
        const char* name;
        unsigned textures;
        bool additive;
        // Set to 8 in the rows where the validation table, not the number of stages, is to decide.
        DWORD stages;          // blend stages the adapters offer
        // The key is the texture mask, plus 8 for the additive form: 3 is B | R, 11 the same made
        // additive, 1 is B alone.
        int refusedKey;        // a key the device refused before, or -1
        bool blendRefused;     // the device refused the blend of that key
        uint32_t colour;
    } cases[] = {
        // BRUL needs four stages, BRL three: on two stages the reflection goes, BL remains.
        {"BRUL on three stages draws BRL", B | R | U | L, false, 3, -1, false, 0x400040},
        {"BRL on two stages draws BL", B | R | L, false, 2, -1, false, 0x800000},
        {"BRUL on two stages draws BL", B | R | U | L, false, 2, -1, false, 0x800000},
        {"additive refused: blended", B | R, true, 8, 11, false, 0x7F0080},
        {"blend refused: the base alone", B | R, false, 8, 3, true, 0xFF0000},
        {"base refused: untextured", B, false, 8, 1, false, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pAllGlobals->m_devices.m_maxTextureBlendStages = c.stages;
        // The table is emptied for each case, or a refusal planted or found in an earlier one
        // would decide this one too.
        auto* cache = reinterpret_cast<MaterialValidationCache*>(Validation());
        *cache = {};
        if (c.refusedKey >= 0) {
            MaterialValidationEntry& entry = cache->entries[c.refusedKey];
            if (c.blendRefused) {
                entry.blendTested = 1;
            } else {
                // An entry marked as tested, with its other fields left as the reset made them,
                // stands for a form the device has turned down. Apply then moves on to a simpler
                // form without asking the device again.
                entry.tested = 1;
                entry.passes = 1;
            }
        }
        Material_* m = Make(c.textures & ~unsigned(L), 0.5f, c.additive, white);
        // Starts at 1, so that the 0 expected below must have been written by Apply.
        uint8_t complete = 1;
        const uint32_t pixel = Draw(m, c.textures, &complete);
        EXPECT_TRUE(Near(c.colour, pixel, 3)) << std::hex << pixel;
        // In the first case this is the check that counts: BRUL and BRL give the same colour over
        // the flat bump map, so the picture alone would not show that the bump was dropped.
        EXPECT_EQ(0, complete);
        // Drawn again: the same picture from the table.
        EXPECT_TRUE(Near(c.colour, Draw(m, c.textures, &complete), 3));
        m->Release();
    }
}

TEST_F(MaterialDrawingTest, AlphaTestDropsColourKeyPixels)
{
    // Left half black (the colour key), right half white.
    std::vector<uint8_t> bmp = SolidBmp(0xFFFFFFFF, 4);
    // Clears blue, green and red of texel columns 0 and 1 and leaves their alpha at 0xFF, so the
    // key is matched by colour.
    for (UINT y = 0; y < 4; ++y) {
        for (UINT x = 0; x < 2; ++x)
            std::memset(&bmp[54 + (y * 4 + x) * 4], 0, 3);
    }
    Texture_* keyed = nullptr;
    // No parameters are passed, so the default colour key applies, unlike in SetUp, where it was
    // moved out of the way.
    ASSERT_EQ(S_OK, CreateTextureFromMemory(bmp.data(), uint32_t(bmp.size()), nullptr, &keyed, nullptr));
    D3DMATERIAL8 record = {{1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0};
    for (bool alphaTest : {false, true}) {
        SCOPED_TRACE(alphaTest);
        auto* m = new Material_(&record, keyed, nullptr, nullptr, false, false, alphaTest, 1, 1, false, 0);
        m->m_baseStage = new TextureStageStruct_TYP(DefaultTextureStage());
        // Point sampling keeps black and white texels from mixing where the halves meet at pixel
        // column 8.
        m->m_baseStage->pointFilter = 1;
        m->m_flags |= MATERIAL_HAS_BASE_STAGE;
        uint8_t complete = 0;
        // The centre pixel lies right beside that border, so the answer is ignored and pixels well
        // inside each half are read instead.
        Draw(m, B, &complete);
        // Four texels across 16 pixels make 4 pixels a texel: column 12 falls in texel 3, which is
        // white, and column 3 below in texel 0, which is keyed.
        EXPECT_TRUE(Near(0xFFFFFF, Pixel(12, 8), 3));
        // The keyed half: the background where the test drops it, black otherwise.
        EXPECT_TRUE(Near(alphaTest ? 0x00FF00 : 0x000000, Pixel(3, 8), 3)) << std::hex << Pixel(3, 8);
        m->Release();
    }
    ReleaseTexture(&keyed);
}

TEST_F(MaterialDrawingTest, ADecodedTextureIsHeldByTheDeviceAlone)
{
    // A 4 x 4 picture with its left half the colour key: once made (preloaded, OpenGL asked at once
    // whether its memory sufficed), every level is OpenGL's alone (no memory copy in the Direct3D
    // layer) and reads back as made.
    std::vector<uint8_t> bmp = SolidBmp(0xFFFFFFFF, 4);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 2; ++x)
            std::memset(&bmp[54 + (y * 4 + x) * 4], 0, 3);
    Texture_* keyed = nullptr;
    ASSERT_EQ(S_OK, CreateTextureFromMemory(bmp.data(), uint32_t(bmp.size()), nullptr, &keyed, nullptr));
    // HoldsMemoryCopy is not part of the Direct3D interface, so the test needs the layer's own
    // texture class.
    auto* texture = dynamic_cast<korvelin::d3d::Texture*>(keyed->GetSourceTexture());
    ASSERT_NE(nullptr, texture);
    // A full mip chain: 4 x 4, 2 x 2 and 1 x 1.
    ASSERT_EQ(3u, texture->GetLevelCount());
    for (UINT level = 0; level < texture->GetLevelCount(); ++level)
        EXPECT_FALSE(texture->HoldsMemoryCopy(level)) << "level " << level;
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
    const auto* row = static_cast<const uint32_t*>(locked.pBits);
    EXPECT_EQ(0xFFFFFFFFu, row[3]);
    EXPECT_EQ(0xFE000000u, row[0]);  // keyed: black, marked for the alpha test
    texture->UnlockRect(0);
    // Reading the level back must not leave a memory copy behind once it is unlocked.
    EXPECT_FALSE(texture->HoldsMemoryCopy(0));
    ReleaseTexture(&keyed);
}

}  // namespace
