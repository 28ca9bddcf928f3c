#include "engine/import/HuffmanCodeTable.h"

#include "engine/core/EngineArrays.h"
#include "engine/import/BitStream.h"
#include "engine/core/ByteOrder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <tuple>
#include <utility>

namespace {

constexpr uint32_t kMinCodeWidth = 2;
constexpr uint32_t kMaxCodeWidth = 16;
constexpr uint32_t kTreeHeaderSize = 16;
constexpr uint32_t kRawMarkerSize = 6;
// The two stored forms' header sizes in bits, which the choice between them weighs.
constexpr uint64_t kRawMarkerBits = 48;
constexpr uint64_t kTreeHeaderBits = 128;

uint32_t PieceCount(uint32_t itemBits, uint32_t width)
{
    return (itemBits + width - 1) / width;
}

// Bits [first, first + n) of a little-endian byte array as a value (n at most 32).
uint32_t ExtractBits(const uint8_t* data, uint64_t first, uint32_t n)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < n; ++i)
        value |= BitAt(data, first + i) << i;
    return value;
}

// Cuts the item at `item` into the table's pieces.
void CutItem(EncoderCodeTable& table, const uint8_t* item)
{
    const uint32_t w = table.codeWidth;
    for (uint32_t k = 0; k < table.piecesPerItem; ++k) {
        const uint32_t n = std::min(w, table.itemBits - k * w);
        table.pieces[k] = ExtractBits(item, uint64_t(table.startBit) + uint64_t(k) * w, n);
    }
}

// The table for one code width (steps: count pieces, find the once-only symbols, order the leaves
// by count, merge the two smallest until one node is left, measure tree and data).
std::unique_ptr<EncoderCodeTable> BuildForWidth(const uint8_t* items, uint32_t itemSize, uint32_t startBit,
                                                uint32_t itemBits, uint32_t itemCount, uint32_t w)
{
    auto table = std::unique_ptr<EncoderCodeTable>(new (std::nothrow) EncoderCodeTable());
    if (!table)
        return nullptr;
    const uint32_t symbols = 1u << w;
    const uint32_t escapeSlot = symbols;
    table->tag = kEncoderCodeTableTag;
    table->codeWidth = w;
    table->startBit = startBit;
    table->itemBits = itemBits;
    table->piecesPerItem = PieceCount(itemBits, w);
    table->pieces.assign(table->piecesPerItem, 0);
    table->nodes.assign(size_t(symbols) * 2 + 1, EncoderCodeNode{0, 0, {-1, -1}, -1});

    for (uint32_t i = 0; i < itemCount; ++i) {
        CutItem(*table, items + size_t(i) * itemSize);
        for (uint32_t piece : table->pieces) {
            EncoderCodeNode& slot = table->nodes[piece];
            if (slot.count++ == 0)
                slot.symbol = piece;
        }
    }

    uint32_t once = 0;
    table->escapeSymbol = kNoEscapeSymbol;
    table->distinctValues = 0;
    for (uint32_t v = 0; v < symbols; ++v) {
        if (table->nodes[v].count > 0)
            ++table->distinctValues;
        if (table->nodes[v].count == 1) {
            ++once;
            table->escapeSymbol = v;
        }
    }

    // The ordered list: by count, a node inserted later going after nodes of equal count. A heap
    // on (count, insertion number) takes nodes in exactly that order.
    using Entry = std::tuple<uint64_t, uint64_t, int32_t>;
    std::vector<Entry> heap;
    uint64_t inserted = 0;
    auto insert = [&](int32_t node) {
        heap.emplace_back(table->nodes[node].count, inserted++, node);
        std::push_heap(heap.begin(), heap.end(), std::greater<Entry>());
    };
    auto take = [&]() {
        std::pop_heap(heap.begin(), heap.end(), std::greater<Entry>());
        const int32_t node = std::get<2>(heap.back());
        heap.pop_back();
        return node;
    };
    uint32_t leaves = 0;
    for (uint32_t v = 0; v < symbols; ++v) {
        if (table->nodes[v].count >= 2) {
            insert(static_cast<int32_t>(v));
            ++leaves;
        }
    }
    if (once > 0) {
        EncoderCodeNode& escape = table->nodes[escapeSlot];
        escape.count = once;
        escape.symbol = table->escapeSymbol;
        insert(static_cast<int32_t>(escapeSlot));
        ++leaves;
    }
    int32_t next = static_cast<int32_t>(escapeSlot + 1);
    while (heap.size() > 1) {
        const int32_t first = take();
        const int32_t second = take();
        EncoderCodeNode& merged = table->nodes[next];
        merged.child[1] = first;
        merged.child[0] = second;
        merged.count = table->nodes[first].count + table->nodes[second].count;
        table->nodes[first].parent = next;
        table->nodes[second].parent = next;
        insert(next);
        ++next;
    }
    table->root = take();
    table->nodeCount = leaves + (static_cast<uint32_t>(next) - escapeSlot - 1);

    table->treeBits = 0;
    table->dataBits = 0;
    std::vector<std::pair<int32_t, uint32_t>> stack = {{table->root, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        const EncoderCodeNode& n = table->nodes[node];
        if (n.child[0] >= 0) {
            table->treeBits += 1;
            stack.emplace_back(n.child[0], depth + 1);
            stack.emplace_back(n.child[1], depth + 1);
        } else {
            table->treeBits += 1 + w;
            table->dataBits += uint64_t(depth) * n.count;
            if (node == static_cast<int32_t>(escapeSlot))
                table->dataBits += uint64_t(w) * n.count;
        }
    }
    return table;
}

const EncoderCodeTable* AsEncoder(const CodeTable* table)
{
    return table->tag == kEncoderCodeTableTag ? static_cast<const EncoderCodeTable*>(table) : nullptr;
}

const DecoderCodeTable* AsDecoder(const CodeTable* table)
{
    return table->tag == kDecoderCodeTableTag ? static_cast<const DecoderCodeTable*>(table) : nullptr;
}

// Writes the code of a leaf, root first, by following the parent links up from it.
void WriteCode(const EncoderCodeTable& table, int32_t leaf, std::vector<uint8_t>& buffer, uint64_t& position,
               uint32_t& written)
{
    uint64_t path = 0;
    uint32_t depth = 0;
    for (int32_t node = leaf; table.nodes[node].parent >= 0; node = table.nodes[node].parent) {
        const EncoderCodeNode& parent = table.nodes[table.nodes[node].parent];
        path = (path << 1) | (parent.child[1] == node ? 1u : 0u);
        ++depth;
    }
    // Each step up shifted the steps below it: the root's step ends in bit 0.
    for (uint32_t i = 0; i < depth; ++i)
        WriteBits(buffer, position, static_cast<uint32_t>((path >> i) & 1u), 1);
    written += depth;
}

}  // namespace

HRESULT BuildCodeTable(const void* items, uint32_t itemSize, uint32_t startBit, uint32_t itemBits, uint32_t itemCount,
                       uint32_t codeWidth, CodeTable** outTable, uint64_t* outCodedBits)
{
    if (!items || !itemSize || !itemBits || !itemCount || !outTable || !outCodedBits)
        return E_INVALIDARG;
    *outTable = nullptr;
    *outCodedBits = 0;
    // An item's value must lie inside its item, and the stored forms keep itemBits in 16 bits.
    if (itemBits > 0xFFFF || uint64_t(startBit) + itemBits > uint64_t(itemSize) * 8)
        return E_INVALIDARG;
    const auto* bytes = static_cast<const uint8_t*>(items);

    std::unique_ptr<EncoderCodeTable> best;
    if (codeWidth >= kMinCodeWidth && codeWidth <= kMaxCodeWidth) {
        best = BuildForWidth(bytes, itemSize, startBit, itemBits, itemCount, std::min(codeWidth, itemBits));
        if (!best)
            return E_OUTOFMEMORY;
    } else {
        for (uint32_t w = kMinCodeWidth; w <= kMaxCodeWidth; ++w) {
            if (w > kMinCodeWidth && w > itemBits)
                break;
            auto table = BuildForWidth(bytes, itemSize, startBit, itemBits, itemCount, w);
            if (!table)
                return E_OUTOFMEMORY;
            if (!best || table->treeBits + table->dataBits < best->treeBits + best->dataBits)
                best = std::move(table);
        }
        const uint64_t raw = uint64_t(itemBits) * itemCount;
        if (raw + kRawMarkerBits < best->treeBits + best->dataBits + kTreeHeaderBits) {
            best->root = -1;
            best->nodeCount = 0;
            best->treeBits = 0;
            best->dataBits = raw;
        }
    }
    *outCodedBits = best->dataBits;
    *outTable = best.release();
    return S_OK;
}

HRESULT WriteCodeTable(const CodeTable* table, uint8_t** outBlob, uint32_t* outSize)
{
    if (!table || !outBlob || !outSize)
        return E_INVALIDARG;
    *outBlob = nullptr;
    *outSize = 0;
    const EncoderCodeTable* encoder = AsEncoder(table);
    if (!encoder)
        return E_FAIL;
    if (encoder->nodeCount == 0) {
        auto* blob = AllocateEngineArrayOf<uint8_t>(kRawMarkerSize);
        if (!blob)
            return E_OUTOFMEMORY;
        std::memcpy(blob, "TLHN", 4);
        StoreU16(blob + 4, static_cast<uint16_t>(encoder->itemBits));
        *outBlob = blob;
        *outSize = kRawMarkerSize;
        return S_OK;
    }
    std::vector<uint8_t> tree;
    uint64_t position = 0;
    std::vector<int32_t> stack = {encoder->root};
    while (!stack.empty()) {
        const int32_t node = stack.back();
        stack.pop_back();
        const EncoderCodeNode& n = encoder->nodes[node];
        if (n.child[0] >= 0) {
            WriteBits(tree, position, 1, 1);
            stack.push_back(n.child[1]);
            stack.push_back(n.child[0]);
        } else {
            WriteBits(tree, position, 0, 1);
            WriteBits(tree, position, n.symbol, encoder->codeWidth);
        }
    }
    const uint32_t size = kTreeHeaderSize + static_cast<uint32_t>((position + 7) / 8);
    auto* blob = AllocateEngineArrayOf<uint8_t>(size);
    if (!blob)
        return E_OUTOFMEMORY;
    std::memcpy(blob, "TLHF", 4);
    blob[4] = 1;
    blob[5] = static_cast<uint8_t>(encoder->codeWidth);
    StoreU16(blob + 6, static_cast<uint16_t>(encoder->itemBits));
    StoreU32(blob + 8, encoder->nodeCount);
    StoreU32(blob + 12, encoder->escapeSymbol);
    std::copy(tree.begin(), tree.end(), blob + kTreeHeaderSize);
    *outBlob = blob;
    *outSize = size;
    return S_OK;
}

HRESULT ReadCodeTable(const void* blob, uint32_t size, CodeTable** outTable)
{
    if (!blob || !size || !outTable)
        return E_INVALIDARG;
    *outTable = nullptr;
    if (size < kRawMarkerSize)
        return E_FAIL;
    const auto* bytes = static_cast<const uint8_t*>(blob);
    auto table = std::unique_ptr<DecoderCodeTable>(new (std::nothrow) DecoderCodeTable());
    if (!table)
        return E_OUTOFMEMORY;
    table->tag = kDecoderCodeTableTag;
    table->escapeSymbol = kNoEscapeSymbol;
    if (std::memcmp(bytes, "TLHN", 4) == 0) {
        table->codeWidth = 0;
        table->itemBits = LoadU16(bytes + 4);
        table->piecesPerItem = 0;
        *outTable = table.release();
        return S_OK;
    }
    if (std::memcmp(bytes, "TLHF", 4) != 0 || size < kTreeHeaderSize || bytes[4] != 1)
        return E_FAIL;
    const uint32_t w = bytes[5];
    if (w == 0 || w > kMaxCodeWidth)
        return E_FAIL;
    table->codeWidth = w;
    table->itemBits = LoadU16(bytes + 6);
    table->piecesPerItem = PieceCount(table->itemBits, w);
    table->escapeSymbol = LoadU32(bytes + 12);
    const uint32_t nodeCount = LoadU32(bytes + 8);
    // A tree has at most one leaf per symbol plus the escape leaf, and every node takes a bit.
    const uint64_t treeBytes = size - kTreeHeaderSize;
    const uint64_t mostNodes = 2 * ((uint64_t(1) << w) + 1) - 1;
    if (nodeCount == 0 || nodeCount > mostNodes || nodeCount > treeBytes * 8)
        return E_FAIL;
    table->nodes.assign(nodeCount, DecoderCodeNode{{-1, -1}, 0});

    const uint8_t* tree = bytes + kTreeHeaderSize;
    uint64_t position = 0;
    uint32_t nextFree = 1;
    std::vector<uint32_t> stack = {0};
    while (!stack.empty()) {
        const uint32_t node = stack.back();
        stack.pop_back();
        uint32_t inner = 0;
        if (!ReadBits(tree, static_cast<size_t>(treeBytes), position, 1, inner))
            return E_FAIL;
        if (inner) {
            if (nextFree > nodeCount || nodeCount - nextFree < 2)
                return E_FAIL;
            table->nodes[node].child[0] = static_cast<int32_t>(nextFree);
            table->nodes[node].child[1] = static_cast<int32_t>(nextFree + 1);
            nextFree += 2;
            stack.push_back(nextFree - 1);
            stack.push_back(nextFree - 2);
        } else {
            uint32_t symbol = 0;
            if (!ReadBits(tree, static_cast<size_t>(treeBytes), position, w, symbol))
                return E_FAIL;
            table->nodes[node].symbol = symbol;
        }
    }
    *outTable = table.release();
    return S_OK;
}

HRESULT EncodeItem(const CodeTable* table, const void* item, std::vector<uint8_t>* buffer, uint64_t* bitPosition,
                   uint32_t* outBits)
{
    if (!table || !item || !buffer || !bitPosition)
        return E_INVALIDARG;
    const EncoderCodeTable* encoder = AsEncoder(table);
    if (!encoder)
        return E_FAIL;
    const auto* bytes = static_cast<const uint8_t*>(item);
    uint32_t written = 0;
    if (encoder->nodeCount == 0) {
        for (uint32_t i = 0; i < encoder->itemBits; ++i)
            WriteBits(*buffer, *bitPosition, BitAt(bytes, uint64_t(encoder->startBit) + i), 1);
        written = encoder->itemBits;
    } else {
        const uint32_t w = encoder->codeWidth;
        const int32_t escapeSlot = static_cast<int32_t>(1u << w);
        // Check every piece first, so that a refused item leaves the buffer as it was.
        std::vector<uint32_t> pieces(encoder->piecesPerItem);
        for (uint32_t k = 0; k < encoder->piecesPerItem; ++k) {
            const uint32_t n = std::min(w, encoder->itemBits - k * w);
            pieces[k] = ExtractBits(bytes, uint64_t(encoder->startBit) + uint64_t(k) * w, n);
            if (encoder->nodes[pieces[k]].count == 0)
                return E_FAIL;
        }
        for (uint32_t piece : pieces) {
            if (encoder->nodes[piece].count == 1) {
                WriteCode(*encoder, escapeSlot, *buffer, *bitPosition, written);
                WriteBits(*buffer, *bitPosition, piece, w);
                written += w;
            } else {
                WriteCode(*encoder, static_cast<int32_t>(piece), *buffer, *bitPosition, written);
            }
        }
    }
    if (outBits)
        *outBits = written;
    return S_OK;
}

HRESULT DecodeItem(const CodeTable* table, void* out, uint32_t width, const void* data, size_t length,
                   uint64_t* reader, uint32_t* outBits)
{
    if (!table || !out || !width || !data || !length || !reader)
        return E_INVALIDARG;
    const DecoderCodeTable* decoder = AsDecoder(table);
    if (!decoder)
        return E_FAIL;
    auto* target = static_cast<uint8_t*>(out);
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t position = *reader;
    auto place = [&](uint32_t value, uint32_t first, uint32_t n) {
        for (uint32_t i = 0; i < n && first + i < width; ++i)
            SetBitAt(target, first + i, (value >> i) & 1u);
    };
    if (decoder->codeWidth == 0) {
        for (uint32_t i = 0; i < decoder->itemBits; ++i) {
            uint32_t bit = 0;
            if (!ReadBits(bytes, length, position, 1, bit))
                return E_FAIL;
            place(bit, i, 1);
        }
    } else {
        const uint32_t w = decoder->codeWidth;
        for (uint32_t k = 0; k < decoder->piecesPerItem; ++k) {
            int32_t node = 0;
            while (decoder->nodes[node].child[0] >= 0) {
                uint32_t bit = 0;
                if (!ReadBits(bytes, length, position, 1, bit))
                    return E_FAIL;
                node = decoder->nodes[node].child[bit];
            }
            uint32_t piece = decoder->nodes[node].symbol;
            if (piece == decoder->escapeSymbol && !ReadBits(bytes, length, position, w, piece))
                return E_FAIL;
            place(piece, k * w, std::min(w, decoder->itemBits - k * w));
        }
    }
    for (uint32_t i = decoder->itemBits; i < width; ++i)
        SetBitAt(target, i, 0);
    if (outBits)
        *outBits = static_cast<uint32_t>(position - *reader);
    *reader = position;
    return S_OK;
}

HRESULT FreeCodeTable(CodeTable** holder)
{
    if (!holder)
        return E_INVALIDARG;
    CodeTable* table = *holder;
    if (!table)
        return S_OK;
    if (table->tag == kEncoderCodeTableTag)
        delete static_cast<EncoderCodeTable*>(table);
    else if (table->tag == kDecoderCodeTableTag)
        delete static_cast<DecoderCodeTable*>(table);
    else
        return E_FAIL;
    *holder = nullptr;
    return S_OK;
}

HRESULT FreeCodeTableBlob(uint8_t** holder)
{
    if (!holder)
        return E_INVALIDARG;
    FreeEngineArray(*holder);
    *holder = nullptr;
    return S_OK;
}
