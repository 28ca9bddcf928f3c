/*
 * Checks light descriptions, their 153-byte stored form and the Light_ objects made from them. The
 * helpers produce a default description, turn a description into a byte vector and read single
 * fields back at fixed offsets, so the layout is checked apart from the engine's own reader. The
 * LightBlob tests deal mainly with conversion and with sizes that do not fit; the Light tests
 * create an object, change it through the flat functions and compare its live description with
 * what it saves. None of them starts the engine.
 */
#include "engine/core/EngineArrays.h"
#include "engine/core/LightBlob.h"
#include "engine/core/Light_.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace enginetest {
namespace {

LightDescStruct_TYP Defaults()
{
    LightDescStruct_TYP desc;
    EXPECT_EQ(S_OK, LightDescSetDefaults(&desc));
    return desc;
}

// Copies the result into a vector and gives the engine's array back at once with FreeEngineArray,
// so callers have nothing to release.
std::vector<uint8_t> Blob(const LightDescStruct_TYP& desc)
{
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(LightDescToBlob(desc, &bytes, &size));
    std::vector<uint8_t> blob(bytes, bytes + size);
    FreeEngineArray(bytes);
    return blob;
}

// Puts the value together from single bytes, lowest first, so the result depends neither on the
// byte order of the machine nor on alignment. Bytes 153, 0, 0, 0 give 153. The caller must make
// sure that at + 3 is still inside the blob.
uint32_t U32(const std::vector<uint8_t>& blob, size_t at)
{
    return uint32_t(blob[at]) | uint32_t(blob[at + 1]) << 8 | uint32_t(blob[at + 2]) << 16 |
           uint32_t(blob[at + 3]) << 24;
}

float F32(const std::vector<uint8_t>& blob, size_t at)
{
    const uint32_t bits = U32(blob, at);
    float value;
    // Copying the bits avoids reading a float through a pointer to an integer, and works for the
    // field at the odd offset 149.
    std::memcpy(&value, &bits, 4);
    return value;
}

// Everything up to castsShadows must match bit for bit, floats included, so 0.0 and -0.0 would
// count as different there. Only shadowSharpness is compared by value.
bool SameBytes(const LightDescStruct_TYP& a, const LightDescStruct_TYP& b)
{
    // Field by field: the padding after the shadow byte is not part of the description.
    return std::memcmp(&a, &b, offsetof(LightDescStruct_TYP, castsShadows) + 1) == 0 &&
           a.shadowSharpness == b.shadowSharpness;
}

TEST(LightBlob, DefaultsGoThroughTheBlobUnchanged)
{
    const LightDescStruct_TYP defaults = Defaults();
    EXPECT_EQ(D3DLIGHT_POINT, defaults.light.Type);
    EXPECT_FLOAT_EQ(0.62831855f, defaults.light.Theta);
    EXPECT_EQ(4, defaults.attenuationPreset);

    const std::vector<uint8_t> blob = Blob(defaults);
    ASSERT_EQ(kLightBlobSize, blob.size());
    EXPECT_EQ(0, std::memcmp(blob.data(), "TVLG", 4));
    EXPECT_EQ(153u, U32(blob, 4));
    EXPECT_EQ(1u, U32(blob, 8));                     // the light type
    EXPECT_FLOAT_EQ(0.6f, F32(blob, 28));            // specular red
    // The light starts at 8: 4 bytes of type, then three colours of 16 bytes each, which puts the
    // position at 60, the direction at 72 and its z at 80. The range follows at 84.
    EXPECT_FLOAT_EQ(-1.0f, F32(blob, 8 + 4 + 48 + 20));  // direction z
    EXPECT_FLOAT_EQ(50.0f, F32(blob, 84));           // range
    // The light takes 104 bytes, so 112 is the first byte behind it.
    EXPECT_EQ(1, blob[112]);
    EXPECT_EQ(4u, U32(blob, 116));
    EXPECT_FLOAT_EQ(30.0f, F32(blob, 132));
    // The byte holds the opposite of castsShadows, and the float behind it holds 1 minus
    // shadowSharpness. Defaults with shadows on and sharpness 1 are therefore stored as zeros. The
    // float fills 149 to 152, which makes 153 bytes in all.
    EXPECT_EQ(0, blob[148]);  // casts shadows
    EXPECT_FLOAT_EQ(0.0f, F32(blob, 149));

    LightDescStruct_TYP read;
    uint32_t stated = 0;
    ASSERT_TRUE(LightDescFromBlob(blob.data(), uint32_t(blob.size()), &read, &stated));
    EXPECT_EQ(153u, stated);
    EXPECT_TRUE(SameBytes(defaults, read));
}

// Gives many fields values other than their defaults, so that a field the writer or reader drops
// shows up as a difference. The sharpness 0.25 and its stored form 0.75 are exact in binary, so
// converting there and back loses nothing.
TEST(LightBlob, EveryFieldRoundTrips)
{
    LightDescStruct_TYP desc = Defaults();
    desc.light.Type = D3DLIGHT_SPOT;
    desc.light.Diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
    desc.light.Position = {1, 2, 3};
    desc.light.Phi = 2.0f;
    desc.diffuseOn = 0;
    desc.spotCone = 1;
    desc.attenuationPreset = 7;
    desc.glowStyle = 5;
    desc.flareStyle = 3;
    desc.glowSize = 2.5f;
    desc.intensity = 0.75f;
    desc.flareIntensity = 0.25f;
    desc.glowOpacity = 0.125f;
    desc.castsShadows = 0;
    desc.shadowSharpness = 0.25f;
    const std::vector<uint8_t> blob = Blob(desc);
    // Shadows are off here, and the inverted byte is 1.
    EXPECT_EQ(1, blob[148]);
    EXPECT_FLOAT_EQ(0.75f, F32(blob, 149));
    LightDescStruct_TYP read;
    ASSERT_TRUE(LightDescFromBlob(blob.data(), uint32_t(blob.size()), &read, nullptr));
    EXPECT_TRUE(SameBytes(desc, read));
}

// Zero is the one value tested here that does not survive the round trip for these two fields: the
// reader takes it as not given and puts in 0.5.
TEST(LightBlob, ZeroFlareIntensityAndGlowOpacityReadAsHalf)
{
    LightDescStruct_TYP desc = Defaults();
    desc.flareIntensity = 0.0f;
    desc.glowOpacity = 0.0f;
    const std::vector<uint8_t> blob = Blob(desc);
    LightDescStruct_TYP read;
    ASSERT_TRUE(LightDescFromBlob(blob.data(), uint32_t(blob.size()), &read, nullptr));
    EXPECT_EQ(0.5f, read.flareIntensity);
    EXPECT_EQ(0.5f, read.glowOpacity);
}

// The reader goes by the size stated in the blob, which must fit into the bytes at hand: 160
// stated with 160 there is read, 160 with 153 is refused. A stated size below 153 is accepted, and
// the fields beyond it read as zero even though their bytes are present.
TEST(LightBlob, StatedSizesAndDamagedBlobs)
{
    const std::vector<uint8_t> good = Blob(Defaults());
    struct Case {
        const char* what;
        uint32_t stated;     // written at offset 4
        uint32_t available;  // bytes handed to the reader
        bool read;
    };
    const Case cases[] = {
        {"whole blob", 153, 153, true},
        {"longer stated size, all there", 160, 160, true},
        {"shorter stated size: missing fields zero", 120, 153, true},
        {"stated size beyond the bytes there are", 153, 100, false},
        {"longer stated size, cut off", 160, 153, false},
        {"too short for its size field", 153, 6, false},
        {"nothing", 153, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> blob = good;
        // Grows the blob only for the case with 160 bytes and never shrinks it, so the size field
        // can be written below in every case. Cutting down to the available bytes happens
        // afterwards.
        blob.resize(std::max<size_t>(blob.size(), c.available), 0);
        // Writes the stated size lowest byte first: 160 becomes 160, 0, 0, 0.
        for (int i = 0; i < 4; ++i)
            blob[4 + i] = uint8_t(c.stated >> (8 * i));
        // An exact-size copy, so that a read beyond the bytes given is caught.
        std::vector<uint8_t> given(blob.begin(), blob.begin() + c.available);
        LightDescStruct_TYP read;
        // 99 is not the stated size of any case, so a successful read that leaves the output alone
        // is noticed. After a refused read its value is not checked.
        uint32_t stated = 99;
        EXPECT_EQ(c.read, LightDescFromBlob(given.data(), c.available, &read, &stated)) << c.what;
        if (c.read) {
            EXPECT_EQ(c.stated, stated) << c.what;
        }
    }

    // A stated size of 120 leaves the fields from 120 on zero: the defaults' replacements apply.
    std::vector<uint8_t> shorter = good;
    // Changing one byte is enough, because 153 and 120 both fit into the lowest byte and the other
    // three are zero.
    shorter[4] = 120;
    LightDescStruct_TYP read;
    ASSERT_TRUE(LightDescFromBlob(shorter.data(), 153, &read, nullptr));
    EXPECT_EQ(0, read.glowStyle);
    EXPECT_EQ(0.0f, read.glowSize);
    EXPECT_EQ(0.5f, read.flareIntensity);
    // Both come out as 1 from zero bytes, since the shadow flag and the sharpness are stored
    // inverted.
    EXPECT_EQ(1, read.castsShadows);
    EXPECT_EQ(1.0f, read.shadowSharpness);

    std::vector<uint8_t> wrongTag = good;
    wrongTag[0] = 'X';
    // Neither the pointer 1 nor the count 7 is a result the call could give, so the checks below
    // prove that a refused blob clears both outputs.
    Light_* light = reinterpret_cast<Light_*>(1);
    uint32_t consumed = 7;
    EXPECT_EQ(E_FAIL, CreateLightFromBlob(wrongTag.data(), &light, &consumed, 153));
    EXPECT_EQ(nullptr, light);
    EXPECT_EQ(0u, consumed);
    // One byte fewer than the blob states is already refused.
    EXPECT_EQ(E_FAIL, CreateLightFromBlob(good.data(), &light, &consumed, 152));
    EXPECT_EQ(E_INVALIDARG, CreateLightFromBlob(nullptr, &light, &consumed, 153));
    EXPECT_EQ(E_INVALIDARG, CreateLightFromBlob(good.data(), nullptr, &consumed, 153));
    ASSERT_EQ(S_OK, CreateLightFromBlob(good.data(), &light, &consumed, 153));
    EXPECT_EQ(153u, consumed);
    EXPECT_EQ(S_OK, ReleaseLight(&light));
}

// Creating a light sets the alpha of its diffuse and ambient colours to 1, whatever the
// description says. Its attenuation preset may also replace the three attenuation factors.
TEST(Light, DescriptionTakesOpaqueColoursAndItsAttenuationPreset)
{
    LightDescStruct_TYP desc = Defaults();
    desc.light.Diffuse.a = 0.5f;
    desc.light.Ambient.a = 0.0f;
    desc.light.Attenuation0 = 3;
    desc.light.Attenuation1 = 4;
    desc.light.Attenuation2 = 5;
    struct Case {
        int32_t preset;
        float expected[3];
    };
    // Presets 2 and 6 overwrite the given 3, 4, 5 with factors of their own, while 7 and 0 leave
    // them as they are.
    for (const Case& c : {Case{2, {1, 0.001f, 0}}, Case{6, {1, 1, 0}}, Case{7, {3, 4, 5}}, Case{0, {3, 4, 5}}}) {
        desc.attenuationPreset = c.preset;
        Light_* light = nullptr;
        ASSERT_EQ(S_OK, CreateLight(&desc, &light));
        LightDescStruct_TYP got;
        ASSERT_EQ(S_OK, LightGetDescription(light, &got));
        EXPECT_EQ(1.0f, got.light.Diffuse.a);
        EXPECT_EQ(1.0f, got.light.Ambient.a);
        EXPECT_FLOAT_EQ(c.expected[0], got.light.Attenuation0) << c.preset;
        EXPECT_FLOAT_EQ(c.expected[1], got.light.Attenuation1) << c.preset;
        EXPECT_FLOAT_EQ(c.expected[2], got.light.Attenuation2) << c.preset;
        ReleaseLight(&light);
    }
}

// A transform decides both place and direction: the light stands at the matrix's translation and
// shines along its turned -z axis.
TEST(Light, TransformPlacesTheLightAndShinesAlongMinusZ)
{
    Light_* light = nullptr;
    const LightDescStruct_TYP desc = Defaults();
    ASSERT_EQ(S_OK, CreateLight(&desc, &light));
    D3DXMATRIX turn, move, m;
    D3DXMatrixRotationX(&turn, 3.14159265f / 2);  // -z turns into +y
    D3DXMatrixTranslation(&move, 1, 2, 3);
    // Row vectors make the left matrix act first, so the light is turned and then moved and ends
    // up at (1, 2, 3). The other order would turn the translation too and give (1, -3, 2).
    m = turn * move;
    ASSERT_EQ(S_OK, LightSetTransform(light, &m));
    LightDescStruct_TYP got;
    LightGetDescription(light, &got);
    EXPECT_FLOAT_EQ(1.0f, got.light.Position.x);
    EXPECT_FLOAT_EQ(3.0f, got.light.Position.z);
    // The direction is compared with a tolerance because the cosine of the rounded angle is not
    // exactly 0.
    EXPECT_NEAR(0.0f, got.light.Direction.x, 1e-6f);
    EXPECT_NEAR(1.0f, got.light.Direction.y, 1e-6f);
    EXPECT_NEAR(0.0f, got.light.Direction.z, 1e-6f);
    D3DXMATRIX back;
    ASSERT_EQ(S_OK, LightGetTransform(light, &back));
    // The matrix is kept as given, so it can be compared byte by byte.
    EXPECT_EQ(0, std::memcmp(&back, &m, sizeof m));

    // A new description keeps the placement.
    ASSERT_EQ(S_OK, LightSetDescription(light, &desc));
    // The description carries a place of its own, yet y remains the 2 of the transform.
    LightGetDescription(light, &got);
    EXPECT_FLOAT_EQ(2.0f, got.light.Position.y);

    // Null: the identity.
    ASSERT_EQ(S_OK, LightSetTransform(light, nullptr));
    LightGetDescription(light, &got);
    EXPECT_EQ(0.0f, got.light.Position.x);
    EXPECT_FLOAT_EQ(-1.0f, got.light.Direction.z);

    // SetPosition changes the direction as well: the light shone along -z before and shines along
    // +z once it is placed at (0, 0, 4).
    light->SetPosition(D3DXVECTOR3(0, 0, 4));
    EXPECT_FLOAT_EQ(4.0f, light->m_desc.light.Position.z);
    EXPECT_FLOAT_EQ(1.0f, light->m_desc.light.Direction.z);
    ReleaseLight(&light);
}

// A new light stands at the origin with the identity transform; its stored form keeps the place
// its description gave until a transform places it.
TEST(Light, NewLightHasTheIdentityAndWritesBackItsStoredPlace)
{
    // The place and direction differ from the origin and -z, so the stored placement can be told
    // from the live one in the checks below.
    LightDescStruct_TYP desc = Defaults();
    desc.light.Position = {7, -8, 9};
    desc.light.Direction = {0.6f, 0, -0.8f};
    desc.light.Attenuation0 = 1;  // as the attenuation preset sets them
    desc.light.Attenuation1 = 0.1f;
    const std::vector<uint8_t> stored = Blob(desc);
    Light_* light = nullptr;
    ASSERT_EQ(S_OK, CreateLightFromBlob(stored.data(), &light, nullptr, uint32_t(stored.size())));
    D3DXMATRIX transform, identity;
    D3DXMatrixIdentity(&identity);
    LightGetTransform(light, &transform);
    EXPECT_EQ(0, std::memcmp(&identity, &transform, sizeof identity));
    LightDescStruct_TYP got;
    LightGetDescription(light, &got);
    // The live description shows the identity's placement and not the (7, -8, 9) of the blob,
    // which only saving brings back.
    EXPECT_EQ(0.0f, got.light.Position.x);
    EXPECT_EQ(-1.0f, got.light.Direction.z);

    // Saves anew at each call, so every comparison sees the light as it is then, and frees the
    // engine's array after copying it.
    auto saved = [&] {
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(S_OK, LightSaveToBlob(light, &bytes, &size));
        std::vector<uint8_t> blob(bytes, bytes + size);
        FreeEngineArray(bytes);
        return blob;
    };
    EXPECT_EQ(stored, saved());
    // Moved for drawing, or given a new description: what is stored follows the description.
    light->SetPosition(D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(stored, saved());
    desc.light.Position = {1, 1, 1};
    desc.intensity = 2;
    LightSetDescription(light, &desc);
    // Saving now gives (1, 1, 1) and the new intensity, since no transform has placed the light so
    // far.
    EXPECT_EQ(Blob(desc), saved());
    // Placed by a transform, the light is stored where the transform puts it.
    D3DXMATRIX move;
    D3DXMatrixTranslation(&move, 4, 5, 6);
    LightSetTransform(light, &move);
    // The expected description takes over what the transform gives: its translation as the place
    // and the unturned -z as the direction.
    desc.light.Position = {4, 5, 6};
    desc.light.Direction = {0, 0, -1};
    EXPECT_EQ(Blob(desc), saved());
    const LightDescStruct_TYP defaults = Defaults();
    LightSetDescription(light, &defaults);
    // The position starts at 8 + 52, so its y is at 8 + 56. Once a transform has placed the light,
    // a later description no longer changes the stored place.
    EXPECT_EQ(5.0f, F32(saved(), 8 + 56));  // Position.y stays the transform's
    ReleaseLight(&light);
}

// Covers the reference count and the null arguments of the flat functions. Adding a reference to a
// null light succeeds, while passing no pointer at all to ReleaseLight is an error.
TEST(Light, FlatFunctionsCountAndCheckTheirArguments)
{
    const LightDescStruct_TYP desc = Defaults();
    Light_* light = nullptr;
    EXPECT_EQ(E_INVALIDARG, CreateLight(nullptr, &light));
    EXPECT_EQ(E_INVALIDARG, CreateLight(&desc, nullptr));
    EXPECT_EQ(E_INVALIDARG, LightDescSetDefaults(nullptr));
    ASSERT_EQ(S_OK, CreateLight(&desc, &light));
    EXPECT_EQ(1, light->m_refCount);
    EXPECT_EQ(S_OK, LightAddRef(light));
    EXPECT_EQ(S_OK, LightAddRef(nullptr));
    // Both variables name the same light. Releasing through second lowers the count from 2 to 1
    // and clears only second, so light stays usable.
    Light_* second = light;
    EXPECT_EQ(S_OK, ReleaseLight(&second));
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(1, light->m_refCount);
    EXPECT_EQ(E_INVALIDARG, ReleaseLight(nullptr));

    LightDescStruct_TYP out;
    D3DXMATRIX m;
    EXPECT_EQ(E_INVALIDARG, LightGetDescription(nullptr, &out));
    EXPECT_EQ(E_INVALIDARG, LightGetDescription(light, nullptr));
    EXPECT_EQ(E_INVALIDARG, LightGetTransform(light, nullptr));
    EXPECT_EQ(E_INVALIDARG, LightSetDescription(nullptr, &desc));
    EXPECT_EQ(E_INVALIDARG, LightSetTransform(nullptr, &m));

    // Starts as a non-null value so that the null check after the refused saves shows the output
    // was cleared. It must never be freed as it stands.
    uint8_t* blob = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 9;
    EXPECT_EQ(E_INVALIDARG, LightSaveToBlob(nullptr, &blob, &size));
    EXPECT_EQ(E_INVALIDARG, LightSaveToBlob(light, &blob, nullptr));
    EXPECT_EQ(nullptr, blob);
    ASSERT_EQ(S_OK, LightSaveToBlob(light, &blob, &size));
    EXPECT_EQ(153u, size);
    Light_* copy = nullptr;
    uint32_t consumed = 0;
    // The size from the save is passed on as the available bytes, and the copy has to match the
    // original in all compared fields.
    ASSERT_EQ(S_OK, CreateLightFromBlob(blob, &copy, &consumed, size));
    EXPECT_TRUE(SameBytes(light->m_desc, copy->m_desc));
    FreeEngineArray(blob);
    ReleaseLight(&copy);
    ReleaseLight(&light);
    EXPECT_EQ(nullptr, light);
}

}  // namespace
}  // namespace enginetest
