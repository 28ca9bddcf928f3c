/*
 * Checks the record format that CtvxSaver writes and CtvxLoader reads: each record is a 32-bit
 * little-endian length followed by its bytes, without padding. Records are numbered from 1 in the
 * order they are stored, and 0 stands for nothing. A saver collects strings, raw bytes and
 * materials, AppendTo writes them out, and a loader over those bytes finds them again by number.
 * The loader is given a plain pointer and length, so the tests keep the buffer alive beside it.
 */
#include "engine/core/client/RecordLoader.h"
#include "engine/core/client/RecordSaver.h"

#include "RenderFixture.h"
#include "engine/core/IP3DMatBlobReplaceName.h"
#include "engine/render/Material_.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using tolmVisEx::persistence::AppendU32;
using tolmVisEx::persistence::CtvxLoader;
using tolmVisEx::persistence::CtvxSaver;
using Bytes = std::vector<uint8_t>;

namespace {

// The saver's records in a fresh buffer, with nothing in front of them.
Bytes BufferOf(const CtvxSaver& saver)
{
    Bytes out;
    saver.AppendTo(out);
    return out;
}

// Replaces names by an exact, case-sensitive lookup and returns any other name unchanged. A
// replaced name points into the map, so it is valid only while that entry stays as it is. The name
// must not be null.
class MapReplacer : public IP3DMatBlobReplaceName {
public:
    const char* ReplaceName(const char* name) override
    {
        auto it = names.find(name);
        return it == names.end() ? name : it->second.c_str();
    }
    std::map<std::string, std::string> names;
};

}  // namespace

// Sharing means that saving equal bytes again returns the earlier number. The string "a", stored
// with its NUL, is record 1, the 39 bytes are record 2, and the unshared copy is record 3.
TEST(RecordSaver, NumbersRecordsAndStoresSharedOnesOnce)
{
    CtvxSaver saver(nullptr);
    EXPECT_TRUE(saver.IsValid());
    EXPECT_EQ(saver.SaveString("a"), 1u);
    // 39 is no multiple of 4, so padding after a record would show up in the expected bytes.
    uint8_t main[39];
    for (int i = 0; i < 39; ++i)
        main[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(saver.AddRecord(main, 39, true, true, 0), 2u);
    EXPECT_EQ(saver.SaveString("a"), 1u);
    EXPECT_EQ(saver.SaveName("a"), 1u);
    EXPECT_EQ(saver.AddRecord(main, 39, true, true, 0), 2u);
    EXPECT_EQ(saver.AddRecord(main, 39, true, false, 0), 3u);  // unshared: stored again
    // Empty or null text, null data and zero length all give number 0 and store nothing, so the
    // next number is not used up.
    EXPECT_EQ(saver.SaveString(""), 0u);
    EXPECT_EQ(saver.SaveString(nullptr), 0u);
    EXPECT_EQ(saver.AddRecord(nullptr, 4, true, true, 0), 0u);
    EXPECT_EQ(saver.AddRecord(main, 0, true, true, 0), 0u);

    Bytes expected = {2, 0, 0, 0, 'a', 0, 39, 0, 0, 0};
    expected.insert(expected.end(), main, main + 39);
    expected.insert(expected.end(), {39, 0, 0, 0});
    expected.insert(expected.end(), main, main + 39);
    // The byte already in the vector shows that AppendTo adds to the end and does not replace the
    // content.
    Bytes blob = {0xEE};
    saver.AppendTo(blob);
    EXPECT_EQ(Bytes(blob.begin() + 1, blob.end()), expected);

    // A blob as the scene extensions store it: the main record's number, then the records.
    Bytes stored;
    AppendU32(stored, 2);
    saver.AppendTo(stored);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 4), (Bytes{2, 0, 0, 0}));
    // The 4 bytes skipped are the main record's number, which is not a record itself.
    CtvxLoader loader(stored.data() + 4, static_cast<uint32_t>(stored.size() - 4));
    EXPECT_EQ(loader.GetCount(), 3u);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(loader.GetRecord(2, &data, &length));
    EXPECT_EQ(length, 39u);
    EXPECT_EQ(std::memcmp(data, main, 39), 0);
    // Numbers run from 1 to 3 here, so 0 and 4 lie just outside.
    EXPECT_FALSE(loader.GetRecord(0, &data, &length));
    EXPECT_FALSE(loader.GetRecord(4, &data, &length));
    std::string text = "default";
    ASSERT_TRUE(loader.GetString(1, text));
    EXPECT_EQ(text, "a");
    // A failed read leaves the caller's text as it was, so a default can be set beforehand.
    text = "default";
    EXPECT_FALSE(loader.GetString(0, text));
    EXPECT_FALSE(loader.GetString(9, text));
    EXPECT_EQ(text, "default");
}

TEST(RecordSaver, EqualLengthAndChecksumAreNotEnoughToShare)
{
    // Two six-byte records with the same CRC-32.
    const uint8_t first[] = {0x45, 0xAB, 0x42, 0x19, 0xDD, 0x87};
    const uint8_t second[] = {0x82, 0xA9, 0xE7, 0x39, 0x68, 0xED};
    CtvxSaver saver(nullptr);
    EXPECT_EQ(saver.AddRecord(first, 6, true, true, 0), 1u);
    // The bytes themselves have to be compared: a match by length and checksum alone would return
    // 1 here and lose the second record.
    EXPECT_EQ(saver.AddRecord(second, 6, true, true, 0), 2u);
    EXPECT_EQ(saver.AddRecord(second, 6, true, true, 0), 2u);
    // Two records of 4 + 6 bytes each; the repeated one added nothing.
    EXPECT_EQ(BufferOf(saver).size(), 20u);
}

// Material names pass through the replacer before they are stored, while SaveString stores its
// text directly. Both end up in the same shared records, so saving the replacement name as a
// string finds record 1 again.
TEST(RecordSaver, MapsMaterialNamesAndHasAnIdentity)
{
    MapReplacer replacer;
    replacer.names["wall.jpg"] = "IMG0001.JPG";
    CtvxSaver saver(&replacer);
    EXPECT_EQ(saver.SaveMaterialName("wall.jpg"), 1u);
    EXPECT_EQ(saver.SaveMaterialName("WALL.JPG"), 2u);  // exact keys only
    EXPECT_EQ(saver.SaveString("IMG0001.JPG"), 1u);
    EXPECT_EQ(saver.SaveMaterialName(nullptr), 0u);
    CtvxSaver plain(nullptr);
    // Without a replacer the name is stored as it is.
    EXPECT_EQ(plain.SaveMaterialName("wall.jpg"), 1u);

    Bytes blob = BufferOf(saver);
    CtvxLoader loader(blob.data(), static_cast<uint32_t>(blob.size()));
    std::string text;
    ASSERT_TRUE(loader.GetString(1, text));
    EXPECT_EQ(text, "IMG0001.JPG");

    const GUID zero = {};
    // Each saver has its own id, which is not the zero GUID.
    EXPECT_NE(*saver.GetId(), zero);
    EXPECT_NE(*saver.GetId(), *plain.GetId());
}

TEST(RecordLoader, RejectsDamagedBuffersWithoutReadingPastThem)
{
    CtvxSaver saver(nullptr);
    saver.SaveString("first");
    saver.SaveString("second");
    // "first" takes 4 + 6 = 10 bytes and "second" 4 + 7 = 11, so 21 in all. The only cut that
    // leaves complete records, apart from the empty one, is at 10.
    const Bytes whole = BufferOf(saver);
    // Every cut short of the whole: either at a record boundary (the records before it read
    // back) or inside one (nothing is trusted). Each cut is a heap block of its own, so that a
    // read past it shows.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        // A cut of 0 still gets a block of one byte, while the loader is told that the length is
        // 0.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[cut ? cut : 1]);
        std::memcpy(copy.get(), whole.data(), cut);
        CtvxLoader loader(copy.get(), static_cast<uint32_t>(cut));
        EXPECT_EQ(loader.GetCount(), cut == 10 ? 1u : 0u);
        std::string text;
        // The results do not matter here; the calls are made so that a memory checker would notice
        // a read beyond the block.
        loader.GetString(1, text);
        loader.GetString(2, text);
    }

    // Length words that wrap around or run past the end.
    const Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 'x'};
    // In 32 bits 0xFFFFFFFF + 4 wraps round to 3, which would pass a check against the 5 bytes
    // present.
    EXPECT_EQ(CtvxLoader(huge.data(), 5).GetCount(), 0u);
    const Bytes overlong = {2, 0, 0, 0, 'a', 0, 0xFC, 0xFF, 0xFF, 0xFF};
    // The first record is sound, but the second one's length wraps the end position back to 6 + 4
    // + 0xFFFFFFFC = 6. One bad length discards the whole buffer, the good record included.
    EXPECT_EQ(CtvxLoader(overlong.data(), 10).GetCount(), 0u);
    EXPECT_EQ(CtvxLoader(nullptr, 10).GetCount(), 0u);

    // A record without a NUL reads to its end; an empty record reads as empty text.
    const Bytes unterminated = {3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0};
    CtvxLoader loader(unterminated.data(), static_cast<uint32_t>(unterminated.size()));
    ASSERT_EQ(loader.GetCount(), 2u);
    std::string text;
    ASSERT_TRUE(loader.GetString(1, text));
    EXPECT_EQ(text, "abc");
    ASSERT_TRUE(loader.GetString(2, text));
    EXPECT_EQ(text, "");
}

// Adds a texture loader that serves files from memory, so that materials can find their pictures
// by name.
class RecordMaterialTest : public rendertest::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
        textures = std::make_unique<rendertest::MemoryLoader>(0);
        textures->files["WOOD.PNG"] = rendertest::ReadFixture("key4x4.png");
    }
    void TearDown() override
    {
        // Released before the base fixture tears down, in the reverse order of SetUp.
        textures.reset();
        RenderFixture::TearDown();
    }

    // Creates a material through a temporary description, which is freed here. A null base means
    // no base texture. The returned reference belongs to the caller.
    Material_* Make(const char* base, D3DCOLORVALUE colour)
    {
        MaterialDescStruct_TYP* desc = NewMaterialDesc();
        desc->color = colour;
        desc->bumpHeight = 1;
        SetDescString(desc->baseTextureName, base);
        Material_* material = nullptr;
        EXPECT_EQ(S_OK, CreateMaterialFromDesc(desc, &material));
        FreeMaterialDesc(&desc);
        return material;
    }

    std::unique_ptr<rendertest::MemoryLoader> textures;
};

// Saves two materials, one of them twice, and loads them back by number. Equal materials share a
// record just as strings do, so the second save of wood returns 1 again.
TEST_F(RecordMaterialTest, MaterialsRoundTripThroughSharedArchiveRecords)
{
    Material_* wood = Make("WOOD.PNG", {1, 0.5f, 0, 1});
    Material_* blue = Make(nullptr, {0, 0, 1, 1});
    MapReplacer replacer;
    replacer.names["WOOD.PNG"] = "IMG\\0001.PNG";
    // The loaded material asks for its texture under the replaced name, so the picture has to
    // exist under that name too.
    textures->files["IMG\\0001.PNG"] = textures->files["WOOD.PNG"];

    CtvxSaver saver(&replacer);
    EXPECT_EQ(saver.SaveMaterial(nullptr), 0u);
    EXPECT_EQ(saver.SaveMaterial(wood), 1u);
    EXPECT_EQ(saver.SaveMaterial(blue), 2u);
    EXPECT_EQ(saver.SaveMaterial(wood), 1u);
    const Bytes blob = BufferOf(saver);

    CtvxLoader loader(blob.data(), static_cast<uint32_t>(blob.size()));
    Material_* back = nullptr;
    ASSERT_TRUE(loader.GetMaterial(1, &back));
    // GetDesc returns a description that the caller has to free.
    MaterialDescStruct_TYP* desc = back->GetDesc();
    EXPECT_STREQ(desc->baseTextureName, "IMG\\0001.PNG");
    // 0.5 * 255 = 127.5 cannot be kept exactly; 127 or 128 are both within one step of 1/255.
    EXPECT_NEAR(desc->color.g, 0.5f, 1 / 255.0f);  // colours are stored in 8 bits
    FreeMaterialDesc(&desc);
    // The caller holds the only reference, so the loader keeps none of its own.
    EXPECT_EQ(back->m_refCount, 1);
    ReleaseMaterial(&back);
    ASSERT_TRUE(loader.GetMaterial(2, &back));
    EXPECT_FLOAT_EQ(back->m_keptColor.b, 1.0f);
    ReleaseMaterial(&back);

    // A record that is no material archive, and numbers that name nothing.
    CtvxSaver other(nullptr);
    other.SaveString("not a material");
    const Bytes text = BufferOf(other);
    CtvxLoader textLoader(text.data(), static_cast<uint32_t>(text.size()));
    EXPECT_FALSE(textLoader.GetMaterial(1, &back));
    EXPECT_FALSE(loader.GetMaterial(3, &back));
    // ReleaseMaterial cleared the pointer above, and the failed loads have not put anything into
    // it.
    EXPECT_EQ(back, nullptr);

    ReleaseMaterial(&wood);
    ReleaseMaterial(&blue);
}
