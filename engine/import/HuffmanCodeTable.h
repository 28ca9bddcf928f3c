// Huffman code tables for the value streams of compressed meshes.
//
// Items are fixed-width values (itemBits bits from bit startBit of each itemSize-byte item). Each
// item is cut into pieces of w bits (the code width), the last piece keeping what remains, and
// the pieces of all items share one alphabet of 2^w symbols. Symbols that occur exactly once share
// one escape leaf, whose code is followed by the raw w-bit symbol.
//
// Stored forms: a "TLHF" table (16-byte header, then the tree in pre-order) or, when coding does
// not pay, the 6-byte "TLHN" marker after which items are stored as their raw bits.
#pragma once

#include "win32/kernel/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kEncoderCodeTableTag = 0x12345678;
constexpr uint32_t kDecoderCodeTableTag = 0x87654321;
constexpr uint32_t kNoEscapeSymbol = 0xFFFFFFFF;

// Common head of both kinds of table: the tag says which kind a handle holds.
struct CodeTable {
    uint32_t tag;
};

struct EncoderCodeNode {
    uint64_t count;
    uint32_t symbol;
    int32_t child[2];  // node indices, -1 for none
    int32_t parent;    // -1 at the root
};

struct EncoderCodeTable : CodeTable {
    uint32_t codeWidth;
    uint32_t distinctValues;
    int32_t root;  // -1 for a raw table
    // One leaf slot per symbol value (indexed by the value), the escape leaf at 2^w, then the
    // merged nodes in creation order.
    std::vector<EncoderCodeNode> nodes;
    uint32_t nodeCount;  // 0 for a raw table
    uint64_t dataBits;
    uint64_t treeBits;
    uint32_t piecesPerItem;
    std::vector<uint32_t> pieces;  // scratch: one item's pieces
    uint32_t startBit;
    uint32_t itemBits;
    uint32_t escapeSymbol;
    // Each leaf slot's code (its first step in bit 0) and length, read off the tree once.
    std::vector<uint64_t> codes;
    std::vector<uint8_t> codeLengths;
};

struct DecoderCodeNode {
    int32_t child[2];  // -1 for none; a node without child 0 is a leaf
    uint32_t symbol;
};

// Where the next lookupBits bits of a stream lead from the root: the leaf they end in and the
// bits its code takes, or the inner node reached after all of them.
struct DecoderLookupEntry {
    int32_t node;
    uint32_t bits;
};

struct DecoderCodeTable : CodeTable {
    uint32_t codeWidth;  // 0 for a raw table
    uint32_t itemBits;
    uint32_t piecesPerItem;
    uint32_t escapeSymbol;
    std::vector<DecoderCodeNode> nodes;  // node 0 is the root
    uint32_t lookupBits;                 // 0 without a lookup table
    std::vector<DecoderLookupEntry> lookup;  // indexed by the next lookupBits bits, first bit lowest
};

// Builds an encoder table for itemCount items. A codeWidth of 2..16 fixes the width (to at most
// itemBits); any other value searches the width that gives the smallest output and falls back to
// a raw table when coding does not pay. *outCodedBits receives the bits the items take in a
// stream. E_INVALIDARG for null items or outputs, a zero itemSize, itemBits or itemCount, or an
// item value that does not fit its item (or the 16-bit itemBits field).
HRESULT BuildCodeTable(const void* items, uint32_t itemSize, uint32_t startBit, uint32_t itemBits, uint32_t itemCount,
                       uint32_t codeWidth, CodeTable** outTable, uint64_t* outCodedBits);

// Serialises an encoder table ("TLHF" with a tree, "TLHN" when raw) into a new zero-filled blob,
// freed with FreeCodeTableBlob. E_INVALIDARG for a null argument; E_FAIL for a decoder table.
HRESULT WriteCodeTable(const CodeTable* table, uint8_t** outBlob, uint32_t* outSize);

// Parses a serialised table into a decoder table; *outTable is null on failure. E_INVALIDARG for
// a null blob or output or a zero size; E_FAIL for anything that is not a sound table.
HRESULT ReadCodeTable(const void* blob, uint32_t size, CodeTable** outTable);

// Appends the item at `item` (its value is read at the table's startBit) to the buffer at
// *bitPosition and advances it; *outBits (optional) receives the bits written. E_INVALIDARG for a
// null argument; E_FAIL for a decoder table or a piece value the table was not built with.
HRESULT EncodeItem(const CodeTable* table, const void* item, std::vector<uint8_t>* buffer, uint64_t* bitPosition,
                   uint32_t* outBits);

// Reads one item from the `length` bytes at data, from bit *reader on, into the low `width` bits
// of `out` (bits from the table's itemBits up to width are cleared; nothing at or beyond width is
// written), advances *reader and puts the bits consumed into *outBits (optional). E_INVALIDARG
// for a null argument or a zero width or length; E_FAIL for an encoder table or when the data
// ends inside the item (the reader then stays where it was).
HRESULT DecodeItem(const CodeTable* table, void* out, uint32_t width, const void* data, size_t length,
                   uint64_t* reader, uint32_t* outBits);

// Frees the table of either kind that *holder points to and nulls the holder. 0 for an empty
// holder, E_FAIL for an unknown tag, E_INVALIDARG for a null holder.
HRESULT FreeCodeTable(CodeTable** holder);

// Frees a serialised table and nulls the holder; E_INVALIDARG for a null holder.
HRESULT FreeCodeTableBlob(uint8_t** holder);
