/*
 * Checks the material cache file by writing it, reading it back and feeding it damaged bytes. A
 * cache object loads its path when constructed and stores its groups when destroyed, so the tests
 * close a block to force the write and then look at the file or open a second object. The file is
 * a chain of tagged chunks: a header, then each group followed by its items. Loading from memory
 * is tested apart, with chunks built by hand.
 */
#include "FrameworkTestSupport.h"

#include "framework/core/FrameworkCacheFile.h"

#include <cstring>

using namespace fwtest;

namespace {

// Copies the bytes without their terminating zero, so the size must be set beside the pointer. The
// array comes from new[] and is handed over with the item; the tests do not free it.
uint8_t* copyOf(const char* bytes)
{
    size_t n = std::strlen(bytes);
    auto* data = new uint8_t[n];
    std::memcpy(data, bytes, n);
    return data;
}

// Four bytes, lowest first: 19 becomes 13 00 00 00 in hex. The braces build the string from a list
// of characters, so zero bytes are kept.
std::string u32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

}  // namespace

TEST(FrameworkCacheFile, RoundTrip)
{
    TempFolder dir;
    const std::string path = dir.win("Player.tlmat");
    {
        CABMaterialCacheFile cache(path.c_str());
        EXPECT_TRUE(cache.Groups().empty());
        CacheGroup& materials = cache.AddGroup("Materials");
        materials.value1 = 1;
        materials.value3 = 0xFFFFFFFF;
        CacheItem item;
        item.id = 42;
        item.flag = 1;
        item.text1 = "Stahl geb\xfcrstet";
        item.data1 = copyOf("blob");
        item.size1 = 4;
        cache.SetItem(materials, item);
        // The same id 42 replaces the item as a whole and does not merge: text1 and data1 are not
        // set here, so they must be empty when read back.
        CacheItem replaced;
        replaced.id = 42;
        replaced.text2 = "second";
        replaced.data2 = copyOf("xy");
        replaced.size2 = 2;
        cache.SetItem(materials, replaced);
        cache.AddGroup("Empty");
    }
    // The first object was destroyed with its block, so this one reads what that destructor wrote.
    CABMaterialCacheFile cache(path.c_str());
    ASSERT_EQ(2u, cache.Groups().size());
    CacheGroup* materials = cache.FindGroup("Materials");
    ASSERT_NE(nullptr, materials);
    EXPECT_EQ(1u, materials->value1);
    EXPECT_EQ(0xFFFFFFFFu, materials->value3);
    ASSERT_EQ(1u, materials->items.size());
    const CacheItem& item = materials->items[0];
    EXPECT_EQ(42u, item.id);
    EXPECT_STREQ("second", item.text2);
    EXPECT_TRUE(item.text1.IsEmpty());
    ASSERT_EQ(2u, item.size2);
    EXPECT_EQ(0, std::memcmp(item.data2, "xy", 2));
    EXPECT_EQ(nullptr, item.data1);
    EXPECT_NE(nullptr, cache.FindGroup("Empty"));
}

TEST(FrameworkCacheFile, LayoutOfTheChunks)
{
    TempFolder dir;
    const std::string path = dir.win("Player.tlmat");
    {
        CABMaterialCacheFile cache(path.c_str());
        CacheGroup& group = cache.AddGroup("abc");
        CacheItem a;
        a.id = 1;
        CacheItem b;
        b.id = 2;
        cache.SetItem(group, a);
        cache.SetItem(group, b);
    }
    std::string bytes = dir.read("Player.tlmat");
    // The header takes 16 bytes, the group 28 plus its 3 name characters, and each of the two
    // items 29: seven 4-byte numbers and one flag byte when texts and data are empty.
    ASSERT_EQ(16u + 28u + 3u + 58u, bytes.size());
    EXPECT_EQ(u32(19) + u32(0) + u32(2) + u32(1), bytes.substr(0, 16));
    EXPECT_EQ(u32(18) + u32(0) + u32(2), bytes.substr(16, 12));
    // The name's length follows six 4-byte numbers, at 16 + 24 = 40, so the first item starts at
    // 40 + 4 + 3 = 47.
    EXPECT_EQ(u32(3) + "abc", bytes.substr(16 + 24, 7));
    EXPECT_EQ(u32(17) + u32(0) + u32(1), bytes.substr(47, 12));
}

TEST(FrameworkCacheFile, EmptyStoresDeleteTheFile)
{
    TempFolder dir;
    const std::string path = dir.win("Player.tlmat");
    // A header of the current layout except for its version, which is 3 instead of 2.
    dir.write("Player.tlmat", u32(19) + u32(0) + u32(3) + u32(1));
    {
        CABMaterialCacheFile cache(path.c_str());
        EXPECT_TRUE(cache.Groups().empty()) << "version 3 is not read";
    }
    // A store without groups removes the file instead of writing an empty one, and must also cope
    // when there is no file.
    EXPECT_FALSE(dir.exists("Player.tlmat"));
    { CABMaterialCacheFile cache(path.c_str()); }
    EXPECT_FALSE(dir.exists("Player.tlmat"));
}

TEST(FrameworkCacheFile, DamagedFilesStopWhereTheDamageIs)
{
    // Announces one group, and the group below announces one item; the rows break these counts or
    // cut the bytes.
    const std::string header = u32(19) + u32(0) + u32(2) + u32(1);
    const std::string group = u32(18) + u32(0) + u32(1) + u32(7) + u32(8) + u32(9) + u32(1) + "g";
    const std::string item = u32(17) + u32(0) + u32(5) + u32(1) + "a" + u32(0) + std::string(1, '\1') + u32(0) + u32(0);
    struct Case {
        std::string bytes;
        bool ok;
        size_t groups;
        size_t items;  // of the first group
        const char* why;
        // The default is the id written in the item chunk above. The row with the oversized text
        // expects 0: an entry is in the list, but nothing was read into it.
        uint32_t firstId = 5;  // of its first item
    };
    // What was read before the damage is kept, though Load answers false. Counts such as
    // 0x7FFFFFFF must be refused against the bytes that are there.
    const Case cases[] = {
        {header + group + item, true, 1, 1, "whole"},
        {header + group + item + u32(99) + u32(0), true, 1, 1, "an unknown chunk at the end"},
        {header + item, false, 1, 0, "an item before any group"},
        {header + group + item + item, false, 1, 1, "more items than the group counts"},
        {header + group + item + group, false, 1, 1, "more groups than the header counts"},
        {header + group + item.substr(0, 20), false, 1, 0, "a cut item"},
        {header + group + item + u32(17), false, 1, 1, "a cut chunk after a whole one"},
        {header + u32(18) + u32(0) + u32(0x7FFFFFFF) + u32(0) + u32(0) + u32(0) + u32(0), false, 1, 0,
         "an item count beyond the file"},
        {u32(19) + u32(0) + u32(1) + u32(0xFFFFFFFF), false, 0, 0, "a group count beyond the file"},
        {header + group + u32(17) + u32(0) + u32(5) + u32(0xFFFFFF00) + std::string(20, 'x'), false, 1, 1,
         "a text beyond the file: the item is not taken", 0},
        {header.substr(0, 10), false, 0, 0, "a cut header"},
    };
    for (const Case& c : cases) {
        CABMaterialCacheFile cache("C:\\nonexistent\\none.tlmat");
        EXPECT_EQ(c.ok, cache.Load(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size())) << c.why;
        // Stops the test on a wrong group count, as front() below needs a group.
        ASSERT_EQ(c.groups, cache.Groups().size()) << c.why;
        if (c.groups) {
            EXPECT_EQ(c.items, cache.Groups().front().items.size()) << c.why;
            if (c.items > 0 && !cache.Groups().front().items.empty()) {
                EXPECT_EQ(c.firstId, cache.Groups().front().items[0].id) << c.why;
            }
        }
        // Emptied so that the destructor has nothing to store at the made-up path.
        cache.Groups().clear();
    }
}

TEST(FrameworkCacheFile, DefaultPathIsBesideTheSettings)
{
    CABMaterialCacheFile cache;
    CString path = cache.GetPath();
    // The extension has six characters, so finding it at length minus 6 means it ends the path.
    EXPECT_EQ(path.GetLength() - 6, path.Find(".tlmat"));
    EXPECT_NE(-1, path.Find("\\test_framework_core.tlmat"));
}
