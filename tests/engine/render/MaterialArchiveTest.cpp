/*
 * Checks that material records and archives decode to the expected fields, survive being written
 * and read back, and fail in a controlled way when damaged. The record tests run without an
 * engine: bytes go through ReadRecord into a descriptor whose fields are compared. The archive
 * tests start the engine, serve textures from memory, build materials with Make, save an array of
 * slots to a blob and load it again. Raw offsets follow the archive's layout: a 28-byte header, 4
 * bytes per slot, the names, then the records. Descriptors, blobs, name lists and material
 * references belong to the test that received them and must be given back.
 */
#include "RenderFixture.h"

#include "engine/core/IP3DMatBlobReplaceName.h"
#include "engine/render/MaterialArchive.h"
#include "engine/render/Material_.h"
#include "engine/render/Texture_.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace rendertest {
namespace {

// Assembles a little-endian value byte by byte, so p needs no alignment, which matters for records
// that start at odd offsets. The top byte is widened to unsigned before the shift, because a value
// such as 0xFF shifted by 24 does not fit a signed int.
uint32_t U32At(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// The stored precision of colours: 8 bits per channel.
D3DCOLORVALUE Stored(const D3DCOLORVALUE& c)
{
    // Goes through the packed form and back, so the result has the same loss as a saved colour:
    // 0.5 is truncated to 127 and returns as 127/255, not as 0.5.
    return D3DColorToRgba(ColorToD3DColor(c));
}

// Lets a unique_ptr own a descriptor, so that a failed ASSERT, which leaves the test early, still
// frees it.
struct DescDeleter {
    // FreeMaterialDesc takes the address of the pointer and clears it; here that is the deleter's
    // own copy, which is enough because unique_ptr drops its pointer itself.
    void operator()(MaterialDescStruct_TYP* desc) const { FreeMaterialDesc(&desc); }
};
using DescPtr = std::unique_ptr<MaterialDescStruct_TYP, DescDeleter>;

// Reads one record into an owned descriptor. The result is null when reading failed, so callers
// assert on it before they look at a field.
DescPtr ReadRecord(const std::vector<uint8_t>& bytes)
{
    MaterialDescStruct_TYP* desc = nullptr;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so only
    // compile in functions returning void.
    EXPECT_EQ(S_OK, CreateMaterialDescFromRecord(bytes.data(), UINT(bytes.size()), &desc));
    return DescPtr(desc);
}

TEST(MaterialRecord, VersionOneFixture)
{
    DescPtr desc = ReadRecord(ReadFixture("record_v1.bin"));
    ASSERT_TRUE(desc);
    EXPECT_FLOAT_EQ(128 / 255.0f, desc->color.a);
    EXPECT_FLOAT_EQ(1.0f, desc->color.r);
    EXPECT_FLOAT_EQ(32 / 255.0f, desc->ambient.g);
    EXPECT_FLOAT_EQ(1.0f, desc->specular.g);
    EXPECT_FLOAT_EQ(1.0f, desc->emissive.b);
    EXPECT_EQ(0.0f, desc->emissive.a);
    EXPECT_EQ(10.0f, desc->power);
    EXPECT_EQ(0.75f, desc->reflectionWeight);
    EXPECT_EQ(2.0f, desc->bumpHeight);
    EXPECT_EQ(0.5f, desc->categoryValue);  // not in version 1
    EXPECT_EQ(0, desc->alphaRef);
    EXPECT_EQ(1, desc->tint);
    EXPECT_STREQ("V1BASE.PNG", desc->baseTextureName);
    ASSERT_EQ(1, desc->hasRules);
    EXPECT_EQ(1u, desc->rules.ambientRule);
    EXPECT_EQ(1u, desc->rules.twoSidedRule);  // the 17th code
    EXPECT_EQ(0u, desc->rules.categoryRule);  // version 1 knew 17 rules
    ASSERT_EQ(1, desc->hasBaseStage);
    const TextureStageStruct_TYP& s = desc->baseStage;
    EXPECT_EQ(2.0f, s.matrix[0][0]);
    EXPECT_EQ(3.0f, s.matrix[1][1]);
    EXPECT_EQ(0.5f, s.matrix[3][0]);
    EXPECT_EQ(0.25f, s.matrix[3][1]);
    // Elements outside the packed set come from the identity matrix: ones on the diagonal, zeros
    // elsewhere.
    EXPECT_EQ(1.0f, s.matrix[2][2]);
    EXPECT_EQ(1.0f, s.matrix[3][3]);
    EXPECT_EQ(0.0f, s.matrix[2][0]);
    EXPECT_EQ(3u, s.addressU);
    EXPECT_EQ(0xFF112233u, s.borderColor);
    EXPECT_EQ(1, s.animated);
    EXPECT_EQ(0, s.pointFilter);
    EXPECT_EQ(1u, s.effectIndex);
    EXPECT_EQ(4.0f, s.effectParams[0]);
    EXPECT_EQ(-5, s.effectExtra);
    EXPECT_EQ(7, s.effectExtraByte);
    EXPECT_EQ(0.5f, s.speed);
    EXPECT_EQ(1, s.pingPong);
    EXPECT_EQ(nullptr, desc->name);
}

TEST(MaterialRecord, VersionTwoFixture)
{
    DescPtr desc = ReadRecord(ReadFixture("record_v2.bin"));
    ASSERT_TRUE(desc);
    EXPECT_FLOAT_EQ(0.3f, desc->categoryValue);
    EXPECT_EQ(1, desc->categoryMaterial);
    EXPECT_EQ(0, desc->alphaRef);
    EXPECT_EQ(1, desc->alphaTest);
    EXPECT_EQ(1, desc->twoSided);
    EXPECT_EQ(1, desc->additiveReflection);
    EXPECT_STREQ("aux2", desc->auxName);
    EXPECT_EQ(nullptr, desc->baseTextureName);
    EXPECT_STREQ("V2SKY.BMP", desc->reflectionTextureName);
    EXPECT_EQ(2u, desc->rules.categoryRule);
    // The stored byte 0xFF is -1 when read as signed, and -1 widened to 32 bits is 0xFFFFFFFF; an
    // unsigned read would give 255.
    EXPECT_EQ(0xFFFFFFFFu, desc->rules.alphaTestRule);  // codes widen as signed bytes
    EXPECT_EQ(1, desc->hasReflectionStage);
    EXPECT_EQ(0.5f, desc->reflectionStage.speed);
    EXPECT_EQ(0, desc->hasBaseStage);
    EXPECT_EQ(1.0f, desc->baseStage.matrix[0][0]);  // absent records come as the identity
    EXPECT_EQ(1u, desc->baseStage.addressV);
}

TEST(MaterialRecord, VersionThreeFixture)
{
    DescPtr desc = ReadRecord(ReadFixture("record_v3.bin"));
    ASSERT_TRUE(desc);
    EXPECT_STREQ("Marble", desc->name);
    EXPECT_EQ(200, desc->alphaRef);
    EXPECT_EQ(1, desc->useAlphaRef);
    EXPECT_EQ(1, desc->reflectionOnly);
    EXPECT_EQ(1, desc->userByte);
    EXPECT_EQ(1, desc->bumpFromBase);
    EXPECT_EQ(nullptr, desc->bumpTextureName);  // not stored with a bump map from the base
    EXPECT_STREQ("V3BASE.PNG", desc->baseTextureName);
    const TextureStageStruct_TYP& s = desc->baseStage;
    // The projective base values of the header.
    EXPECT_FLOAT_EQ(0.1f, s.matrix[2][0]);
    EXPECT_FLOAT_EQ(0.2f, s.matrix[2][1]);
    EXPECT_EQ(1.0f, s.matrix[0][3]);
    EXPECT_EQ(0.0f, s.matrix[1][3]);
    EXPECT_EQ(0.5f, s.matrix[2][3]);
    EXPECT_EQ(2.0f, s.matrix[3][3]);
    EXPECT_EQ(2.0f, s.matrix[0][0]);

    // A record cut short, or a size below a header, is not a record.
    std::vector<uint8_t> bytes = ReadFixture("record_v3.bin");
    MaterialDescStruct_TYP* out = nullptr;
    // 37 bytes end inside the header, while one byte less than the full size ends inside the last
    // string. Both must be refused before anything is handed out.
    EXPECT_EQ(E_FAIL, CreateMaterialDescFromRecord(bytes.data(), 37, &out));
    EXPECT_EQ(E_FAIL, CreateMaterialDescFromRecord(bytes.data(), UINT(bytes.size() - 1), &out));
    // An empty buffer counts as a wrong argument, unlike a short one, which is a failed read.
    EXPECT_EQ(E_INVALIDARG, CreateMaterialDescFromRecord(bytes.data(), 0, &out));
    // The first byte is the low byte of the version, so this turns version 3 into an unknown
    // version 4 and leaves the rest of the record intact.
    bytes[0] = 4;
    EXPECT_EQ(E_FAIL, CreateMaterialDescFromRecord(bytes.data(), UINT(bytes.size()), &out));
    // The name runs past the record's end.
    bytes = ReadFixture("record_v3.bin");
    // The last byte is the name's terminating zero. Overwriting it leaves a string that has no end
    // within the record's size.
    bytes.back() = 'x';
    EXPECT_EQ(E_FAIL, CreateMaterialDescFromRecord(bytes.data(), UINT(bytes.size()), &out));
    // out started as null and went through every failed call above, so none of them left a
    // descriptor behind.
    EXPECT_EQ(nullptr, out);
}

TEST(MaterialRecord, WrittenAndReadBack)
{
    DescPtr desc(NewMaterialDesc());
    // Each channel tests another case: 0.5 is truncated, 1.0 is the upper limit, 2.0 is clamped
    // down and -1.0 is clamped up to 0.
    desc->color = {0.5f, 1.0f, 2.0f, -1.0f};
    desc->power = 7;
    desc->categoryValue = 0.75f;
    desc->alphaRef = 12;
    desc->useAlphaRef = 1;
    desc->hasRules = 1;
    desc->rules.categoryRule = 3;
    desc->rules.colorRule = 0xFFFFFFFF;
    desc->hasBaseStage = 1;
    desc->baseStage.matrix[0][3] = 0.5f;  // projective: the header keeps its extra elements
    desc->baseStage.matrix[2][0] = 0.125f;
    desc->baseStage.matrix[3][3] = 3.0f;
    desc->baseStage.matrix[1][2] = 9.0f;  // kept by no form
    desc->hasReflectionStage = 1;
    // The projective extras exist for the base stage only, so this element is lost, while the same
    // element of the base stage survives the trip.
    desc->reflectionStage.matrix[2][0] = 4.0f;
    desc->reflectionStage.matrix[1][0] = 0.5f;
    desc->reflectionStage.effectIndex = 2;
    desc->reflectionStage.animated = 1;
    desc->reflectionStage.pointFilter = 1;
    desc->userByte = 1;
    SetDescString(desc->name, "Written");
    SetDescString(desc->auxName, "extra");
    SetDescString(desc->baseTextureName, "Base.png");
    // The leading byte makes offsets within the vector differ from offsets within the record, so a
    // size or offset counted from the vector's start would show up below.
    std::vector<uint8_t> bytes = {0xAA};  // records are appended
    // With null as the second argument the texture names are stored as text in the record itself:
    // ReadRecord supplies no name table and still gets "Base.png" back.
    WriteMaterialRecord(*desc, nullptr, bytes);
    // The size field sits at offset 4 of the record, hence index 5 here, and counts the record
    // without the byte that was there before.
    EXPECT_EQ(bytes.size() - 1, U32At(&bytes[5]));
    EXPECT_EQ(3u, U32At(&bytes[1]));
    EXPECT_EQ(80u, U32At(&bytes[1 + 44]));
    // Packed as alpha, red, green, blue from the top byte down: -1 gives 00, 0.5 gives 7F, 1.0
    // gives FF and 2.0 gives FF.
    EXPECT_EQ(0x007FFFFFu, U32At(&bytes[1 + 12]));  // colour clamped and truncated: 0.5 -> 127

    // The reader expects the record at the start of its buffer, so the leading byte is cut off.
    const std::vector<uint8_t> record(bytes.begin() + 1, bytes.end());
    DescPtr back = ReadRecord(record);
    ASSERT_TRUE(back);
    EXPECT_FLOAT_EQ(127 / 255.0f, back->color.r);
    EXPECT_EQ(0.0f, back->color.a);
    EXPECT_EQ(0.75f, back->categoryValue);
    EXPECT_EQ(12, back->alphaRef);
    EXPECT_EQ(3u, back->rules.categoryRule);
    EXPECT_EQ(0xFFFFFFFFu, back->rules.colorRule);
    EXPECT_EQ(0.5f, back->baseStage.matrix[0][3]);
    EXPECT_EQ(0.125f, back->baseStage.matrix[2][0]);
    EXPECT_EQ(3.0f, back->baseStage.matrix[3][3]);
    EXPECT_EQ(0.0f, back->baseStage.matrix[1][2]);
    EXPECT_EQ(0.0f, back->reflectionStage.matrix[2][0]);  // not a packed element
    EXPECT_EQ(0.5f, back->reflectionStage.matrix[1][0]);
    EXPECT_EQ(1.0f, back->reflectionStage.matrix[2][2]);
    EXPECT_EQ(2u, back->reflectionStage.effectIndex);
    EXPECT_EQ(1, back->reflectionStage.pointFilter);
    EXPECT_STREQ("Written", back->name);
    EXPECT_STREQ("extra", back->auxName);
    EXPECT_STREQ("Base.png", back->baseTextureName);
    EXPECT_EQ(1, back->userByte);
}

// Starts the engine and puts an in-memory source of textures behind it, so that the names in
// descriptors can be loaded without files on disk.
class MaterialArchiveTest : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
        textures = std::make_unique<MemoryLoader>(0);
        // The four names serve the same image, so the tests tell textures apart by name and
        // pointer, not by content.
        for (const char* name : {"WOOD.PNG", "wood.png", "GLASS.BMP", "IMG\\0001.PNG"})
            textures->files[name] = ReadFixture("key4x4.png");
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the loader goes before the base fixture is torn
        // down.
        textures.reset();
        RenderFixture::TearDown();
    }

    // Builds a material from a descriptor that is freed on return. The caller gets one reference
    // and must release it; a null name means no texture in that place.
    Material_* Make(const char* base, const char* reflection, D3DCOLORVALUE colour)
    {
        DescPtr desc(NewMaterialDesc());
        desc->color = colour;
        desc->power = 8;
        desc->reflectionWeight = 0.5f;
        desc->bumpHeight = 1;
        desc->categoryValue = 0.5f;
        SetDescString(desc->baseTextureName, base);
        SetDescString(desc->reflectionTextureName, reflection);
        Material_* material = nullptr;
        EXPECT_EQ(S_OK, CreateMaterialFromDesc(desc.get(), &material));
        return material;
    }

    std::unique_ptr<MemoryLoader> textures;
};

TEST_F(MaterialArchiveTest, WrittenAndReadBackWithSharedMaterialsAndNames)
{
    Material_* wood = Make("WOOD.PNG", "GLASS.BMP", {1, 0.5f, 0, 1});
    Material_* lower = Make("wood.png", nullptr, {0, 0, 1, 0.5f});  // the same texture, so the same name
    Material_* plain = Make(nullptr, nullptr, {0.2f, 0.2f, 0.2f, 1});
    plain->m_name = "Plain";
    // One material twice, one empty slot, and two materials of their own: this covers sharing,
    // gaps and order in a single archive.
    Material_* slots[] = {wood, nullptr, lower, wood, plain};
    void* blob = nullptr;
    UINT size = 0;
    ASSERT_EQ(S_OK, SaveMaterialsToArchive(slots, 5, &blob, &size, nullptr));
    auto* bytes = static_cast<const uint8_t*>(blob);
    EXPECT_EQ(0, std::memcmp(bytes, "TLMA", 4));
    EXPECT_EQ(5u, U32At(bytes + 12));  // slots
    EXPECT_EQ(3u, U32At(bytes + 16));  // materials: the shared one once
    // Three texture names are in use but two are stored: "wood.png" found the texture already
    // loaded as "WOOD.PNG", and the archive takes the name from the texture.
    EXPECT_EQ(2u, U32At(bytes + 20));  // names
    // The materials in the order of their first slot, whatever their addresses: slots 0 and 3
    // hold the first, slot 2 the second, slot 4 the third.
    const uint32_t expectedSlots[] = {0, 0xFFFFFFFFu, 1, 0, 2};
    for (UINT i = 0; i < 5; ++i)
        EXPECT_EQ(expectedSlots[i], U32At(bytes + 28 + 4 * i)) << "slot " << i;

    char** names = nullptr;
    UINT count = 0;
    ASSERT_EQ(S_OK, MaterialArchiveGetNames(blob, size, &names, &count));
    ASSERT_EQ(2u, count);
    EXPECT_STREQ("GLASS.BMP", names[0]);  // byte order
    EXPECT_STREQ("WOOD.PNG", names[1]);
    FreeArray(&names);

    Material_** read = nullptr;
    UINT slotCount = 0, consumed = 0;
    ASSERT_EQ(S_OK, CreateMaterialsFromArchive(blob, size, &read, &slotCount, &consumed));
    EXPECT_EQ(size, consumed);
    ASSERT_EQ(5u, slotCount);
    EXPECT_EQ(nullptr, read[1]);
    // Sharing is restored as the same object, not as two equal copies.
    EXPECT_EQ(read[0], read[3]);
    // Slot 3 is left out because it is the same object as slot 0, and slot 1 is empty.
    for (UINT i : {0u, 2u, 4u}) {
        SCOPED_TRACE(i);
        ASSERT_NE(nullptr, read[i]);
        DescPtr expected(slots[i]->GetDesc());
        // The originals still hold full float colours, while the loaded ones went through 8 bits.
        // Without this step wood's green of 0.5 would be compared with 127/255 and fail.
        expected->color = Stored(expected->color);
        expected->ambient = Stored(expected->ambient);
        expected->specular = Stored(expected->specular);
        expected->emissive = Stored(expected->emissive);
        DescPtr actual(read[i]->GetDesc());
        EXPECT_TRUE(MaterialDescsEqual(*expected, *actual));
        EXPECT_EQ(slots[i]->m_baseTexture, read[i]->m_baseTexture);  // the same named texture
    }
    EXPECT_EQ("Plain", read[4]->m_name);
    // Slots 0 and 3 each hold a reference, so FreeMaterialList can release slot by slot without
    // counting duplicates.
    EXPECT_EQ(2, read[0]->m_refCount);  // one reference per slot
    FreeMaterialList(&read, slotCount);
    FreeArray(&blob);

    // The slots in the other order give the materials in the other order, and the same bytes
    // but for the records' order.
    Material_* reversed[] = {plain, wood, nullptr, lower, wood};
    ASSERT_EQ(S_OK, SaveMaterialsToArchive(reversed, 5, &blob, &size, nullptr));
    bytes = static_cast<const uint8_t*>(blob);
    // Numbering follows first use again: plain becomes 0, wood 1 and lower 2, and the last slot
    // refers back to wood.
    const uint32_t reversedSlots[] = {0, 1, 0xFFFFFFFFu, 2, 1};
    for (UINT i = 0; i < 5; ++i)
        EXPECT_EQ(reversedSlots[i], U32At(bytes + 28 + 4 * i)) << "slot " << i;
    FreeArray(&blob);
    for (Material_** m : {&wood, &lower, &plain})
        ReleaseMaterial(m);
}

TEST_F(MaterialArchiveTest, ReplacerChangesTheStoredNamesOnly)
{
    // Maps both texture names of the material to names that are equal except for case, to see
    // whether the name table merges them.
    class Replacer : public IP3DMatBlobReplaceName {
    public:
        // Two names that differ only in case stay two names.
        const char* ReplaceName(const char* name) override
        {
            if (std::strcmp(name, "WOOD.PNG") == 0)
                return "IMG\\0001.PNG";
            return std::strcmp(name, "GLASS.BMP") == 0 ? "img\\0001.png" : name;
        }
    } replacer;
    Material_* wood = Make("WOOD.PNG", "GLASS.BMP", {1, 1, 1, 1});
    void* blob = nullptr;
    UINT size = 0;
    ASSERT_EQ(S_OK, SaveMaterialsToArchive(&wood, 1, &blob, &size, &replacer));
    char** names = nullptr;
    UINT count = 0;
    ASSERT_EQ(S_OK, MaterialArchiveGetNames(blob, size, &names, &count));
    ASSERT_EQ(2u, count);
    // Byte order puts capitals first: 'I' is 0x49 and 'i' is 0x69.
    EXPECT_STREQ("IMG\\0001.PNG", names[0]);
    EXPECT_STREQ("img\\0001.png", names[1]);
    FreeArray(&names);
    // The replacement applies to the blob alone; the material in memory still reports the name it
    // was created with.
    DescPtr own(wood->GetDesc());
    EXPECT_STREQ("WOOD.PNG", own->baseTextureName);

    Material_** read = nullptr;
    UINT slots = 0;
    ASSERT_EQ(S_OK, CreateMaterialsFromArchive(blob, size, &read, &slots, nullptr));
    DescPtr stored(read[0]->GetDesc());
    EXPECT_STREQ("IMG\\0001.PNG", stored->baseTextureName);
    // Both stored names lead to one texture, which reports the name it was first loaded under, so
    // the lower-case spelling does not come back here.
    EXPECT_STREQ("IMG\\0001.PNG", stored->reflectionTextureName);  // loaded under either name
    FreeMaterialList(&read, slots);
    FreeArray(&blob);
    ReleaseMaterial(&wood);
}

TEST_F(MaterialArchiveTest, EmptyArchivesAndArguments)
{
    Material_* none[2] = {nullptr, nullptr};
    void* blob = nullptr;
    UINT size = 0;
    EXPECT_EQ(E_INVALIDARG, SaveMaterialsToArchive(none, 0, &blob, &size, nullptr));
    EXPECT_EQ(E_INVALIDARG, SaveMaterialsToArchive(none, 2, nullptr, &size, nullptr));
    ASSERT_EQ(S_OK, SaveMaterialsToArchive(none, 2, &blob, &size, nullptr));
    // 28 bytes of header plus two slots of 4 bytes: no names and no records follow.
    EXPECT_EQ(36u, size);
    // Values that are neither null nor zero, so the checks below prove that the call writes both
    // outputs even when there are no names.
    char** names = reinterpret_cast<char**>(1);
    UINT count = 9;
    EXPECT_EQ(S_OK, MaterialArchiveGetNames(blob, size, &names, &count));
    EXPECT_EQ(nullptr, names);
    EXPECT_EQ(0u, count);
    Material_** read = nullptr;
    UINT slots = 0;
    ASSERT_EQ(S_OK, CreateMaterialsFromArchive(blob, size, &read, &slots, nullptr));
    EXPECT_EQ(2u, slots);
    EXPECT_EQ(nullptr, read[0]);
    EXPECT_EQ(nullptr, read[1]);
    FreeMaterialList(&read, slots);
    EXPECT_EQ(E_INVALIDARG, CreateMaterialsFromArchive(nullptr, size, &read, &slots, nullptr));
    // The slot count is required, because the list cannot be freed without it; the consumed size
    // may be null, as in the successful call above.
    EXPECT_EQ(E_INVALIDARG, CreateMaterialsFromArchive(blob, size, &read, nullptr, nullptr));
    FreeArray(&blob);
}

TEST_F(MaterialArchiveTest, VersionZeroFixture)
{
    const std::vector<uint8_t> bytes = ReadFixture("archive_v0.tlma");
    Material_** read = nullptr;
    UINT slots = 0, consumed = 0;
    ASSERT_EQ(S_OK, CreateMaterialsFromArchive(bytes.data(), UINT(bytes.size()), &read, &slots, &consumed));
    EXPECT_EQ(bytes.size(), consumed);
    ASSERT_EQ(4u, slots);
    ASSERT_NE(nullptr, read[0]);
    // The slot table is {1, empty, 0, 5}, so slot 0 shows the second record and slot 2 the first.
    EXPECT_EQ(1.0f, read[0]->m_keptColor.b);  // material 1
    EXPECT_EQ(nullptr, read[1]);
    ASSERT_NE(nullptr, read[2]);
    DescPtr desc(read[2]->GetDesc());
    // A texture that fails to load does not fail the material; it is created with that place left
    // empty.
    EXPECT_EQ(nullptr, desc->baseTextureName);  // "B.PNG" is not loadable here
    EXPECT_EQ(nullptr, read[3]);  // an index beyond the materials
    FreeMaterialList(&read, slots);

    // Reads the same bytes one level lower, as descriptors and slot indices, before textures are
    // loaded. Here the name and the index 5, both gone from the materials above, can still be
    // seen.
    MaterialArchiveContents contents;
    ASSERT_EQ(S_OK, ReadMaterialArchive(bytes.data(), UINT(bytes.size()), contents));
    EXPECT_STREQ("B.PNG", contents.descs[0]->baseTextureName);  // index names resolve through the table
    EXPECT_EQ((std::vector<uint32_t>{1, 0xFFFFFFFF, 0, 5}), contents.slots);
}

// Runs one intact archive through a table of single changes and checks the result, the bytes
// consumed and which slots were filled.
TEST_F(MaterialArchiveTest, DamagedArchivesNeverReadPastTheirSize)
{
    const std::vector<uint8_t> good = ReadFixture("archive_v0.tlma");
    // Offset of the first record: 28 bytes of header, four slots of 4 bytes and 12 bytes of names,
    // 56 in all. As a constant it can be used in the lambdas below that capture nothing; first is
    // known only at run time and has to be captured.
    const uint32_t records = 28 + 16 + 12;
    // A record's size is at its offset 4, so records + first is where the second record starts.
    const uint32_t first = U32At(&good[records + 4]);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        HRESULT result;
        // Bytes up to the end of the last record read successfully, or 0 when the whole archive is
        // refused.
        UINT consumed;
        bool firstRead;   // slot 2 holds the first record's material
        bool secondRead;  // slot 0 holds the second record's material
    };
    std::vector<Case> cases;
    // Applies the change to a fresh copy, so the cases do not build on each other.
    auto with = [&](const char* what, auto change, HRESULT result, UINT consumed, bool firstRead, bool secondRead) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        cases.push_back({what, bytes, result, consumed, firstRead, secondRead});
    };
    // Damage in the tables fails the whole archive.
    with("cut in the name table", [](std::vector<uint8_t>& b) { b.resize(50); }, E_FAIL, 0, false, false);
    // Byte 55 is the last one before the records and ends the last name.
    with("a name without its end", [](std::vector<uint8_t>& b) { b[records - 1] = 'X'; }, E_FAIL, 0, false, false);
    with("wrong tag", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, E_FAIL, 0, false, false);
    with("version 2", [](std::vector<uint8_t>& b) { b[4] = 2; }, E_FAIL, 0, false, false);
    // A damaged record keeps what was read before it; it and every later record are left empty.
    with("more materials than bytes", [](std::vector<uint8_t>& b) { b[16] = 200; }, S_OK, UINT(good.size()), true,
         true);
    // Sets the top byte of the material count, which makes it at least 0xFF000000. Reading must
    // stop where the bytes end, and must not size or multiply by the count unchecked.
    with("count near the limit", [](std::vector<uint8_t>& b) { b[19] = 0xFF; }, S_OK, UINT(good.size()), true, true);
    with("cut after the first record", [&](std::vector<uint8_t>& b) { b.resize(records + first); }, S_OK,
         records + first, true, false);
    // The second record lacks its last byte, so it is not counted as consumed either: the end
    // reported is the end of the first.
    with("cut in the last record", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }, S_OK, records + first,
         true, false);
    with("unreadable first record", [&](std::vector<uint8_t>& b) { b[records] = 9; }, S_OK, records, false, false);
    // Changes the second byte of the size, which makes it at least 4096, more than the archive has
    // left.
    with("first record size too large", [&](std::vector<uint8_t>& b) { b[records + 5] = 0x10; }, S_OK, records,
         false, false);
    with("first record size below a header", [&](std::vector<uint8_t>& b) { b[records + 4] = 4; }, S_OK, records,
         false, false);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An exact heap copy, so that any read past the end is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size()]);
        // Shrinking a vector keeps its old storage, so a read past a cut would still land in
        // allocated memory if the vector were passed directly.
        std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
        Material_** read = nullptr;
        // A value no case expects, so an output that was not written is noticed.
        UINT slots = 0, consumed = 12345;
        EXPECT_EQ(c.result, CreateMaterialsFromArchive(exact.get(), UINT(c.bytes.size()), &read, &slots, &consumed));
        EXPECT_EQ(c.consumed, consumed);
        if (SUCCEEDED(c.result)) {
            ASSERT_EQ(4u, slots);
            EXPECT_EQ(c.firstRead, read[2] != nullptr);
            EXPECT_EQ(c.secondRead, read[0] != nullptr);
            EXPECT_EQ(nullptr, read[1]);
            EXPECT_EQ(nullptr, read[3]);
            FreeMaterialList(&read, slots);
        } else {
            EXPECT_EQ(nullptr, read);
            EXPECT_EQ(0u, slots);
        }
        char** names = nullptr;
        UINT count = 0;
        // Called for its reads alone, so the result is not compared: damage in a record need not
        // affect the names, and damage in the tables may.
        MaterialArchiveGetNames(exact.get(), UINT(c.bytes.size()), &names, &count);
        FreeArray(&names);
    }
}

}  // namespace
}  // namespace rendertest
