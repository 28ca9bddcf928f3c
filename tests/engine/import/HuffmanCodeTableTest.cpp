/*
 * Tests a Huffman coder for fixed-width items and the bit reader and writer beneath it.
 * BuildCodeTable makes an encoder table, WriteCodeTable turns it into a blob, and ReadCodeTable
 * makes a decoder table from that blob; EncodeItem and DecodeItem then move items through a shared
 * bit stream, each advancing a position that the caller keeps. Items are cut into pieces of the
 * table's width, and a piece seen once goes behind an escape code as raw bits. Several tests pin
 * exact bytes, so they fix the stored format as well as the round trip.
 */
#include "engine/import/BitStream.h"
#include "engine/core/ByteOrder.h"
#include "engine/import/HuffmanCodeTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// An encoder table and its stored form; both freed at the end.
struct Built {
    // Owned by this object and released in the destructor, which also runs when a build failed and
    // the pointer is still null; FreeCodeTable accepts that.
    CodeTable* table = nullptr;
    uint64_t codedBits = 0;
    std::vector<uint8_t> blob;
    // Declaring the copy constructor suppresses the implicit default one, so it is asked for here.
    // Copying is deleted because two copies would free the same table.
    Built() = default;
    Built(const Built&) = delete;
    ~Built() { FreeCodeTable(&table); }
};

// Fills out instead of returning a Built, since the ASSERT macros need a void function. A failure
// in here ends just this helper, and the calling test goes on. The value of an item is itemBits
// bits from startBit on; width 0 lets the builder search.
void Build(Built& out, const void* items, uint32_t itemSize, uint32_t startBit, uint32_t itemBits, uint32_t count,
           uint32_t width)
{
    ASSERT_EQ(S_OK, BuildCodeTable(items, itemSize, startBit, itemBits, count, width, &out.table, &out.codedBits));
    uint8_t* blob = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(S_OK, WriteCodeTable(out.table, &blob, &size));
    // Copied so that the tests can inspect and alter the bytes after the library's buffer is
    // freed.
    out.blob.assign(blob, blob + size);
    EXPECT_EQ(S_OK, FreeCodeTableBlob(&blob));
    EXPECT_EQ(nullptr, blob);
}

// Appends the items to one stream. bits is both the write position passed from item to item and,
// at the end, the stream's length in bits. Failures are reported with EXPECT because the function
// returns a value.
std::vector<uint8_t> Encode(const Built& built, const std::vector<uint16_t>& items, uint64_t& bits)
{
    std::vector<uint8_t> stream;
    bits = 0;
    for (uint16_t item : items)
        EXPECT_EQ(S_OK, EncodeItem(built.table, &item, &stream, &bits, nullptr));
    return stream;
}

std::string Magic(const std::vector<uint8_t>& blob)
{
    // Needs at least four bytes in the blob.
    return std::string(blob.begin(), blob.begin() + 4);
}

struct RoundTripCase {
    const char* name;
    uint32_t itemBits;
    uint32_t width;  // 0 searches
    std::vector<uint16_t> items;
};

// Makes residual-like input with a few frequent values and a thin spread of rare ones. The
// standard distributions may give other numbers on another library even with the same seed, so
// tests must not rely on particular values.
std::vector<uint16_t> Skewed(uint32_t count, uint32_t bits, unsigned seed)
{
    std::mt19937 random(seed);
    std::geometric_distribution<int> small(0.3);
    std::uniform_int_distribution<int> any(0, (1 << bits) - 1);
    std::vector<uint16_t> items;
    for (uint32_t i = 0; i < count; ++i) {
        // Mostly small signed residuals, now and then any value (often a once-only piece).
        const int value = (i % 17 == 0) ? any(random) : (small(random) * ((i & 1) ? 1 : -1));
        // Masking keeps a negative value in two's complement within the item: -3 in 12 bits
        // becomes 0xFFD.
        items.push_back(static_cast<uint16_t>(value & ((1 << bits) - 1)));
    }
    return items;
}

// Values whose counts grow like Fibonacci numbers, shuffled: their codes grow one bit per value,
// far beyond what a decoder looks up at once.
std::vector<uint16_t> DeepCodes(uint32_t values, unsigned seed)
{
    std::vector<uint16_t> items;
    // Counts run 2, 3, 5, 8 and so on. They start at 2 so that none of these values is a once-only
    // one. In Huffman merging each new count joins the sum of the smaller ones, which makes the
    // tree a chain: 20 values and the escape are 21 leaves, and the longest code has 20 bits.
    uint32_t a = 2, b = 3;
    for (uint32_t v = 0; v < values; ++v) {
        items.insert(items.end(), a, static_cast<uint16_t>(v));
        const uint32_t next = a + b;
        a = b;
        b = next;
    }
    items.push_back(static_cast<uint16_t>(values + 7));  // a once-only value behind the escape
    std::shuffle(items.begin(), items.end(), std::mt19937(seed));
    return items;
}

// Every stream: built, stored, read back, each item coded and decoded again, and the bits the
// builder announced are the bits the stream takes.
TEST(HuffmanCodeTable, ItemsRoundTripThroughStoredTables)
{
    const std::vector<RoundTripCase> cases = {
        {"skewed 12-bit residuals, width searched", 12, 0, Skewed(2000, 12, 1)},
        {"skewed 12-bit residuals, width 5", 12, 5, Skewed(500, 12, 2)},
        {"16-bit values, width searched", 16, 0, Skewed(3000, 16, 3)},
        {"uniform 7-bit codes", 7, 0, Skewed(64, 7, 4)},
        {"1-bit items", 1, 0, std::vector<uint16_t>(300, 1)},
        {"3-bit items, width 2", 3, 2, {0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 3, 3}},
        {"codes of up to 20 bits, width 5", 10, 5, DeepCodes(20, 5)},
        {"codes of up to 20 bits, width searched", 16, 0, DeepCodes(20, 6)},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        Built built;
        Build(built, c.items.data(), 2, 0, c.itemBits, static_cast<uint32_t>(c.items.size()), c.width);
        uint64_t bits = 0;
        const std::vector<uint8_t> stream = Encode(built, c.items, bits);
        EXPECT_EQ(built.codedBits, bits);

        CodeTable* decoder = nullptr;
        ASSERT_EQ(S_OK, ReadCodeTable(built.blob.data(), static_cast<uint32_t>(built.blob.size()), &decoder));
        // DecodeItem refuses a data size of 0, and a table with one leaf produces an empty stream,
        // as in the 1-bit case.
        std::vector<uint8_t> data = stream;
        data.push_back(0);  // room for zero-bit streams
        uint64_t reader = 0;
        for (size_t i = 0; i < c.items.size(); ++i) {
            // Starts with all bits set, so bits that the decoder fails to clear show up in the
            // comparison.
            uint16_t value = 0xFFFF;
            ASSERT_EQ(S_OK, DecodeItem(decoder, &value, 16, data.data(), data.size(), &reader, nullptr)) << i;
            ASSERT_EQ(c.items[i], value) << i;
        }
        // The reader must stop exactly where the writer did, with no bits skipped or left over.
        EXPECT_EQ(bits, reader);
        FreeCodeTable(&decoder);
    }
}

// The search keeps the width whose table and data take the fewest bits, the narrowest of equals:
// the same choice as building the table of every width and comparing.
TEST(HuffmanCodeTable, SearchChoosesTheWidthOfFewestBits)
{
    // Size of tree and data in bits. A binary tree with n nodes has (n + 1) / 2 leaves; an inner
    // node takes 1 bit and a leaf 1 + width. Three nodes at width 2 give 1 + 2 * 3 = 7. The header
    // is left out because it is the same for all widths. A raw table has no tree to count and
    // yields 0.
    auto totalBits = [](const Built& built) {
        if (Magic(built.blob) != "TLHF")
            return uint64_t(0);
        const uint64_t width = built.blob[5];
        const uint64_t nodes = LoadU32(built.blob.data() + 8);
        const uint64_t leaves = (nodes + 1) / 2;
        return (nodes - leaves) + leaves * (1 + width) + built.codedBits;
    };
    const std::vector<std::pair<uint32_t, std::vector<uint16_t>>> cases = {
        {12, Skewed(4000, 12, 11)}, {16, Skewed(6000, 16, 12)}, {9, DeepCodes(9, 13)}, {6, Skewed(400, 6, 14)},
        {4, std::vector<uint16_t>(100, 5)},
    };
    for (const auto& [itemBits, items] : cases) {
        SCOPED_TRACE(itemBits);
        uint32_t bestWidth = 0;
        uint64_t bestBits = 0;
        for (uint32_t w = 2; w <= std::max(2u, itemBits); ++w) {
            Built fixed;
            Build(fixed, items.data(), 2, 0, itemBits, static_cast<uint32_t>(items.size()), w);
            // The strict comparison keeps the earlier, narrower width on a tie. bestWidth 0 marks
            // the first pass.
            if (bestWidth == 0 || totalBits(fixed) < bestBits) {
                bestWidth = w;
                bestBits = totalBits(fixed);
            }
        }
        Built searched;
        Build(searched, items.data(), 2, 0, itemBits, static_cast<uint32_t>(items.size()), 0);
        ASSERT_EQ("TLHF", Magic(searched.blob));
        EXPECT_EQ(bestWidth, searched.blob[5]);
        EXPECT_EQ(bestBits, totalBits(searched));
    }
}

TEST(HuffmanCodeTable, ItemValueIsTakenFromItsBitsInsideEachItem)
{
    // 32-bit items whose value is bits 5..14; the bits around it must not leak in.
    std::vector<uint32_t> items;
    // Bits 0 to 4 and 15 to 31 are all ones around a value from 0 to 8. For i = 10 the value is 1
    // and the item 0xFFFF803F.
    for (uint32_t i = 0; i < 200; ++i)
        items.push_back(0xFFFF8000u | ((i % 9) << 5) | 0x1Fu);
    Built built;
    Build(built, items.data(), 4, 5, 10, static_cast<uint32_t>(items.size()), 0);
    std::vector<uint8_t> stream;
    uint64_t bits = 0;
    for (uint32_t item : items)
        ASSERT_EQ(S_OK, EncodeItem(built.table, &item, &stream, &bits, nullptr));
    CodeTable* decoder = nullptr;
    ASSERT_EQ(S_OK, ReadCodeTable(built.blob.data(), static_cast<uint32_t>(built.blob.size()), &decoder));
    uint64_t reader = 0;
    for (uint32_t i = 0; i < items.size(); ++i) {
        uint32_t value = 0;
        ASSERT_EQ(S_OK, DecodeItem(decoder, &value, 32, stream.data(), stream.size(), &reader, nullptr));
        // The decoded value starts at bit 0, not at the bit 5 it was taken from.
        EXPECT_EQ(i % 9, value);
    }
    FreeCodeTable(&decoder);
}

TEST(HuffmanCodeTable, ItemsOfOneValueTakeNoBits)
{
    const std::vector<uint16_t> items(10, 5);
    Built built;
    Build(built, items.data(), 2, 0, 3, 10, 3);
    EXPECT_EQ(0u, built.codedBits);
    // One leaf: a 0 bit and the 3-bit symbol 5.
    const std::vector<uint8_t> expected = {'T', 'L', 'H', 'F', 1, 3, 3, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0A};
    // Bytes 8 to 11 hold the node count 1, and the four 0xFF bytes say that there is no escape
    // symbol. In 0x0A, read from the lowest bit, the 0 is the leaf and 1, 0, 1 is the symbol 5.
    // The tree form is kept although 30 raw bits would be shorter, because the width was given and
    // not searched.
    EXPECT_EQ(expected, built.blob);
    uint64_t bits = 0;
    Encode(built, items, bits);
    EXPECT_EQ(0u, bits);

    CodeTable* decoder = nullptr;
    ASSERT_EQ(S_OK, ReadCodeTable(built.blob.data(), static_cast<uint32_t>(built.blob.size()), &decoder));
    const uint8_t data = 0;
    uint64_t reader = 0;
    uint8_t value = 0;
    // Preset to a value that cannot result, so the 0 below must have been written by DecodeItem.
    uint32_t used = 99;
    ASSERT_EQ(S_OK, DecodeItem(decoder, &value, 8, &data, 1, &reader, &used));
    EXPECT_EQ(5, value);
    EXPECT_EQ(0u, used);
    FreeCodeTable(&decoder);
}

TEST(HuffmanCodeTable, LoneItemIsTheEscapeLeafAndItsRawBits)
{
    const uint16_t item = 3;
    Built built;
    Build(built, &item, 2, 0, 2, 1, 2);
    // A single leaf has a code of no bits, so the 2 bits are the raw value behind the escape.
    EXPECT_EQ(2u, built.codedBits);
    // The once-only value 3 itself labels the escape leaf.
    EXPECT_EQ(3u, LoadU32(built.blob.data() + 12));  // the escape symbol
    EXPECT_EQ(1u, LoadU32(built.blob.data() + 8));
    EXPECT_EQ(0x06, built.blob.at(16));  // leaf bit 0, symbol 3
}

TEST(HuffmanCodeTable, EscapedShortLastPieceIsFollowedByFullWidth)
{
    // 12-bit items in pieces of 5, 5 and 2 bits: the last piece of 0x800 (value 2) occurs once.
    const std::vector<uint16_t> items = {0x000, 0x000, 0x800};
    Built built;
    Build(built, items.data(), 2, 0, 12, 3, 5);
    // Leaf 0 (eight pieces) has code 0, the escape leaf code 1: 8 + (1 + 5) bits.
    EXPECT_EQ(14u, built.codedBits);
    std::vector<uint8_t> stream;
    uint64_t bits = 0;
    uint32_t written = 0;
    ASSERT_EQ(S_OK, EncodeItem(built.table, &items[2], &stream, &bits, &written));
    // Of the 14 bits this item takes 1 + 1 for its two zero pieces and 1 + 5 for the escaped one.
    // The raw part fills five bits though the last piece has two, and the decoder must read it the
    // same way to stay in step.
    EXPECT_EQ(8u, written);
    EXPECT_EQ(0x14, stream.at(0));  // codes 0, 0, escape 1, then 2 in five bits

    CodeTable* decoder = nullptr;
    ASSERT_EQ(S_OK, ReadCodeTable(built.blob.data(), static_cast<uint32_t>(built.blob.size()), &decoder));
    uint64_t reader = 0;
    uint16_t value = 0;
    ASSERT_EQ(S_OK, DecodeItem(decoder, &value, 16, stream.data(), stream.size(), &reader, nullptr));
    EXPECT_EQ(0x800, value);
    FreeCodeTable(&decoder);
}

// Fixes the tie-break, because the order of equal counts decides the codes and so the stored
// bytes.
TEST(HuffmanCodeTable, OfEqualCountsTheFirstInsertedTakesCodeOne)
{
    const std::vector<uint16_t> items = {1, 1, 2, 2};
    Built built;
    Build(built, items.data(), 2, 0, 2, 4, 2);
    // Inner node, then child 0 = leaf 2, then child 1 = leaf 1: bits 1, 0,0,1, 0,1,0.
    ASSERT_EQ(17u, built.blob.size());
    // A 16-byte header and 7 tree bits make 17 bytes. Read from the lowest bit, 0x29 is 1, 0, 0,
    // 1, 0, 1, 0, with each symbol's low bit first.
    EXPECT_EQ(0x29, built.blob[16]);
    std::vector<uint8_t> stream;
    uint64_t bits = 0;
    ASSERT_EQ(S_OK, EncodeItem(built.table, &items[0], &stream, &bits, nullptr));
    EXPECT_EQ(1u, bits);
    EXPECT_EQ(1, stream.at(0));
}

TEST(HuffmanCodeTable, RawMarkerWhenCodingSavesLessThanItsLargerHeader)
{
    // One-bit zeros code as a lone leaf: 3 tree bits and no data, against n raw bits.
    for (uint32_t count : {82u, 83u}) {
        // The tree header is 16 bytes against 6 for the raw marker, 80 bits more. With the 3 tree
        // bits the coded form costs 83, so 82 raw bits win and at 83 the tie goes to the tree.
        const std::vector<uint16_t> items(count, 0);
        Built built;
        Build(built, items.data(), 2, 0, 1, count, 0);
        if (count == 82) {
            EXPECT_EQ("TLHN", Magic(built.blob));
            EXPECT_EQ((std::vector<uint8_t>{'T', 'L', 'H', 'N', 1, 0}), built.blob);
            EXPECT_EQ(82u, built.codedBits);
        } else {
            EXPECT_EQ("TLHF", Magic(built.blob));
            EXPECT_EQ(0u, built.codedBits);
        }
    }
}

TEST(HuffmanCodeTable, DecodingClearsTheBitsAboveTheItemUpToTheWidth)
{
    const std::vector<uint16_t> items = {0x55, 0x2A, 0x55, 0x7F};
    // With width 0 the four items are stored raw, as 28 bits cannot repay the larger header; width
    // 3 forces a tree. Both ways of decoding are therefore covered.
    for (uint32_t width : {0u, 3u}) {
        SCOPED_TRACE(width);
        Built built;
        Build(built, items.data(), 2, 0, 7, 4, width);
        uint64_t bits = 0;
        const std::vector<uint8_t> stream = Encode(built, items, bits);
        CodeTable* decoder = nullptr;
        ASSERT_EQ(S_OK, ReadCodeTable(built.blob.data(), static_cast<uint32_t>(built.blob.size()), &decoder));
        uint64_t reader = 0;
        for (uint16_t item : items) {
            // Two bytes of ones for the 16 bits asked for, then a guard byte. The item has 7 bits,
            // so bits 7 to 15 must be cleared.
            uint8_t out[3] = {0xFF, 0xFF, 0xEE};
            ASSERT_EQ(S_OK, DecodeItem(decoder, out, 16, stream.data(), stream.size(), &reader, nullptr));
            EXPECT_EQ(item, out[0] | (out[1] << 8));
            EXPECT_EQ(0xEE, out[2]);  // nothing beyond the width
        }
        FreeCodeTable(&decoder);
    }
}

TEST(HuffmanCodeTable, DecodingPastTheDataFailsAndLeavesTheReader)
{
    const std::vector<uint16_t> items = Skewed(200, 12, 9);
    Built built;
    Build(built, items.data(), 2, 0, 12, 200, 0);
    uint64_t bits = 0;
    std::vector<uint8_t> stream = Encode(built, items, bits);
    CodeTable* decoder = nullptr;
    ASSERT_EQ(S_OK, ReadCodeTable(built.blob.data(), static_cast<uint32_t>(built.blob.size()), &decoder));
    // Cut the stream in half: the items before the cut decode, the one across it fails cleanly.
    const std::vector<uint8_t> cut(stream.begin(), stream.begin() + stream.size() / 2);
    uint64_t reader = 0;
    size_t decoded = 0;
    // Ends at the first item that the cut stream cannot supply. The reader must then still be
    // where it was before the call, so a caller never sees a half-read item.
    for (;;) {
        const uint64_t before = reader;
        uint16_t value = 0;
        if (FAILED(DecodeItem(decoder, &value, 16, cut.data(), cut.size(), &reader, nullptr))) {
            EXPECT_EQ(before, reader);
            break;
        }
        EXPECT_EQ(items[decoded], value);
        ++decoded;
    }
    EXPECT_GT(decoded, 0u);
    EXPECT_LT(decoded, items.size());
    FreeCodeTable(&decoder);
}

TEST(HuffmanCodeTable, UnsoundStoredTablesAreRefused)
{
    auto tree = [](std::vector<uint8_t> header, std::vector<uint8_t> bits) {
        header.insert(header.end(), bits.begin(), bits.end());
        return header;
    };
    // A valid two-leaf table to damage: width 2, 3 nodes, no escape; inner node, leaf 0, leaf 1.
    const std::vector<uint8_t> good = tree({'T', 'L', 'H', 'F', 1, 2, 2, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {0x21});
    CodeTable* table = nullptr;
    ASSERT_EQ(S_OK, ReadCodeTable(good.data(), static_cast<uint32_t>(good.size()), &table));
    FreeCodeTable(&table);

    struct Case {
        const char* name;
        std::vector<uint8_t> blob;
    };
    std::vector<Case> cases = {
        {"short", {'T', 'L', 'H', 'N', 1}},
        {"other magic", {'T', 'L', 'H', 'X', 1, 0}},
        {"short tree header", {'T', 'L', 'H', 'F', 1, 2, 2, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF}},
        {"format version 2", good},
        {"code width 0", good},
        {"code width 17", good},
        {"no nodes", good},
        {"more nodes than a width-2 tree has", good},
        {"tree needs more nodes than declared", good},
        {"tree runs past the blob", tree({'T', 'L', 'H', 'F', 1, 4, 4, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {0x01})},
    };
    // Each line damages one header byte of a copy of good. The indices follow the order of the
    // list above, so a case added before them shifts them. A width-2 tree has at most 4 leaves and
    // so 7 nodes, which makes 10 too many; 1 node is too few because the root is an inner node.
    cases[3].blob[4] = 2;
    cases[4].blob[5] = 0;
    cases[5].blob[5] = 17;
    cases[6].blob[8] = 0;
    cases[7].blob[8] = 10;
    cases[8].blob[8] = 1;
    for (const Case& c : cases) {
        // The output starts out pointing at a real object, so the null check proves that a refused
        // read clears it.
        CodeTable sentinel{0};
        CodeTable* out = &sentinel;
        EXPECT_EQ(E_FAIL, ReadCodeTable(c.blob.data(), static_cast<uint32_t>(c.blob.size()), &out)) << c.name;
        EXPECT_EQ(nullptr, out) << c.name;
    }
    // Missing arguments give E_INVALIDARG, unlike unsound contents, which give E_FAIL.
    EXPECT_EQ(E_INVALIDARG, ReadCodeTable(nullptr, 6, &table));
    EXPECT_EQ(E_INVALIDARG, ReadCodeTable(good.data(), 0, &table));
    EXPECT_EQ(E_INVALIDARG, ReadCodeTable(good.data(), 6, nullptr));
}

TEST(HuffmanCodeTable, HandlesAreCheckedByKind)
{
    const std::vector<uint16_t> items = {1, 1, 2, 2, 3};
    CodeTable* encoder = nullptr;
    uint64_t bits = 0;
    EXPECT_EQ(E_INVALIDARG, BuildCodeTable(nullptr, 2, 0, 2, 5, 0, &encoder, &bits));
    EXPECT_EQ(E_INVALIDARG, BuildCodeTable(items.data(), 0, 0, 2, 5, 0, &encoder, &bits));
    EXPECT_EQ(E_INVALIDARG, BuildCodeTable(items.data(), 2, 0, 0, 5, 0, &encoder, &bits));
    EXPECT_EQ(E_INVALIDARG, BuildCodeTable(items.data(), 2, 0, 2, 0, 0, &encoder, &bits));
    EXPECT_EQ(E_INVALIDARG, BuildCodeTable(items.data(), 2, 0, 2, 5, 0, nullptr, &bits));
    // Bits 10 to 17 would reach beyond the 16 bits of a two-byte item.
    EXPECT_EQ(E_INVALIDARG, BuildCodeTable(items.data(), 2, 10, 8, 5, 0, &encoder, &bits));  // past the item
    ASSERT_EQ(S_OK, BuildCodeTable(items.data(), 2, 0, 2, 5, 2, &encoder, &bits));

    uint8_t* blob = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(S_OK, WriteCodeTable(encoder, &blob, &size));
    CodeTable* decoder = nullptr;
    ASSERT_EQ(S_OK, ReadCodeTable(blob, size, &decoder));
    FreeCodeTableBlob(&blob);

    std::vector<uint8_t> stream;
    uint64_t position = 0;
    const uint16_t unseen = 0;
    // The value 3 occurs once and so gives the table an escape leaf, yet a value absent from the
    // build is still refused, and the position does not move.
    EXPECT_EQ(E_FAIL, EncodeItem(encoder, &unseen, &stream, &position, nullptr));
    EXPECT_EQ(0u, position);
    // An encoder table cannot decode, and a decoder table can neither encode nor be stored.
    EXPECT_EQ(E_FAIL, EncodeItem(decoder, &items[0], &stream, &position, nullptr));
    EXPECT_EQ(E_FAIL, WriteCodeTable(decoder, &blob, &size));
    const uint8_t data[2] = {};
    uint16_t out = 0;
    EXPECT_EQ(E_FAIL, DecodeItem(encoder, &out, 16, data, 2, &position, nullptr));
    EXPECT_EQ(E_INVALIDARG, DecodeItem(decoder, &out, 0, data, 2, &position, nullptr));
    EXPECT_EQ(E_INVALIDARG, DecodeItem(decoder, &out, 16, data, 0, &position, nullptr));

    // A table with an unknown marker must be refused and left alone. It lives on the stack, so
    // freeing it would be an error, and the caller's pointer has to stay as it was.
    CodeTable stranger{0xDEADBEEF};
    CodeTable* holder = &stranger;
    EXPECT_EQ(E_FAIL, FreeCodeTable(&holder));
    EXPECT_EQ(&stranger, holder);
    EXPECT_EQ(E_INVALIDARG, FreeCodeTable(nullptr));
    EXPECT_EQ(E_INVALIDARG, FreeCodeTableBlob(nullptr));
    EXPECT_EQ(S_OK, FreeCodeTable(&encoder));
    EXPECT_EQ(nullptr, encoder);
    // Freeing a handle that the previous call set to null succeeds.
    EXPECT_EQ(S_OK, FreeCodeTable(&encoder));
    EXPECT_EQ(S_OK, FreeCodeTable(&decoder));
}

TEST(BitStream, BitsGoLeastSignificantFirstAndReadsStopAtTheEnd)
{
    std::vector<uint8_t> buffer;
    uint64_t position = 0;
    WriteBits(buffer, position, 0x5, 3);
    WriteBits(buffer, position, 0x3FF, 10);
    // These 4 bits start at position 13 and end at 16, so the last of them opens a third byte even
    // though it is 0.
    WriteBits(buffer, position, 0, 4);
    EXPECT_EQ((std::vector<uint8_t>{0xFD, 0x1F, 0x00}), buffer);
    // Writing over earlier bits clears them as well as setting them.
    position = 3;
    // Ten alternating bits go over ten ones at positions 3 to 12. The low three bits, 101, must
    // survive, which gives 0x55 and 0x15.
    WriteBits(buffer, position, 0x2AA, 10);
    EXPECT_EQ((std::vector<uint8_t>{0x55, 0x15, 0x00}), buffer);

    uint64_t reader = 3;
    uint32_t value = 0;
    ASSERT_TRUE(ReadBits(buffer.data(), buffer.size(), reader, 10, value));
    EXPECT_EQ(0x2AAu, value);
    // The buffer has 24 bits. Five from position 20 would need 25 and fail without moving the
    // reader; four end exactly at 24 and succeed.
    reader = 20;
    EXPECT_FALSE(ReadBits(buffer.data(), buffer.size(), reader, 5, value));
    EXPECT_EQ(20u, reader);
    EXPECT_TRUE(ReadBits(buffer.data(), buffer.size(), reader, 4, value));
    EXPECT_EQ(0u, BitLength(0));
    EXPECT_EQ(1u, BitLength(1));
    EXPECT_EQ(3u, BitLength(5));
    EXPECT_EQ(32u, BitLength(0x80000000u));
}

}  // namespace
