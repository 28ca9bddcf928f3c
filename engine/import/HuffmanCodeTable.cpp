/*
 * Builds, stores, reads and applies Huffman codes over fixed-width pieces of bit-packed items.
 * When writing, BuildCodeTable counts pieces and settles the width, WriteCodeTable stores the tree
 * and EncodeItem appends codes to a bit buffer; when reading, ReadCodeTable rebuilds the tree and
 * DecodeItem follows it. Pieces that occur once share one escape leaf, whose code is followed by
 * the plain piece. Encoder and decoder tables share a base and are told apart by its tag, so the
 * wrong kind is refused. Coding leaves the table unchanged; the caller keeps the bit position from
 * item to item.
 */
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
// Must stay kTreeHeaderSize times 8, as kRawMarkerBits must stay kRawMarkerSize times 8; otherwise
// BuildCodeTable compares the wrong totals.
constexpr uint64_t kTreeHeaderBits = 128;
// Codes up to this long are decoded with one table look-up.
constexpr uint32_t kLookupBits = 10;

// Rounds up, so the last piece may be short: 10 bits at width 4 give 3 pieces, of 4, 4 and 2 bits.
uint32_t PieceCount(uint32_t itemBits, uint32_t width)
{
    return (itemBits + width - 1) / width;
}

// Bits [first, first + n) of a little-endian byte array as a value (n at most 32).
uint32_t ExtractBits(const uint8_t* data, uint64_t first, uint32_t n)
{
    // For first 6 and n 5 the bits end before bit 11, so (11 + 7) / 8 = 2 bytes are enough.
    const uint64_t last = (first + n + 7) / 8;  // the bytes the bits lie in, and no more are read
    return n == 0 ? 0 : uint32_t(PeekBits(data, static_cast<size_t>(last), first) & ((uint64_t(1) << n) - 1));
}

// Cuts the item at `item` into the table's pieces.
void CutItem(EncoderCodeTable& table, const uint8_t* item)
{
    const uint32_t w = table.codeWidth;
    for (uint32_t k = 0; k < table.piecesPerItem; ++k) {
        // A short last piece counts as the same symbol as a full piece of equal value; the decoder
        // knows its length from itemBits.
        const uint32_t n = std::min(w, table.itemBits - k * w);
        table.pieces[k] = ExtractBits(item, uint64_t(table.startBit) + uint64_t(k) * w, n);
    }
}

// The table for one code width (steps: count pieces, find the once-only symbols, order the leaves
// by count, merge the two smallest until one node is left, measure tree and data).
std::unique_ptr<EncoderCodeTable> BuildForWidth(const uint8_t* items, uint32_t itemSize, uint32_t startBit,
                                                uint32_t itemBits, uint32_t itemCount, uint32_t w)
{
    // Only this allocation reports failure as null. The vectors inside can still throw, in which
    // case the unique_ptr frees the table.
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
    // Slots below 2^w are the leaves of the piece values, slot 2^w is the escape leaf and merged
    // nodes follow it. At width 2 that makes 9 slots: values in 0 to 3, the escape in 4, merges
    // from 5. There are never more leaves than values, since an escape leaf replaces at least one
    // of them.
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
        // The last value seen once becomes the marker of the escape leaf. It cannot clash with an
        // ordinary leaf, because a value seen once gets no leaf of its own.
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
        // std::greater turns the heap around so that the smallest count comes out first. Insertion
        // numbers are unique, so ties are settled the same way each time and equal input gives an
        // equal tree.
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
        // The escape leaf weighs as much as all the pieces that will go through it, one for each
        // value seen once.
        escape.count = once;
        escape.symbol = table->escapeSymbol;
        insert(static_cast<int32_t>(escapeSlot));
        ++leaves;
    }
    int32_t next = static_cast<int32_t>(escapeSlot + 1);
    // With a single leaf nothing is merged and the root is that leaf, whose code has length 0.
    while (heap.size() > 1) {
        const int32_t first = take();
        const int32_t second = take();
        EncoderCodeNode& merged = table->nodes[next];
        // The smaller node becomes child 1 and the other child 0, and a set bit in a code leads to
        // child 1.
        merged.child[1] = first;
        merged.child[0] = second;
        merged.count = table->nodes[first].count + table->nodes[second].count;
        table->nodes[first].parent = next;
        table->nodes[second].parent = next;
        insert(next);
        ++next;
    }
    // The heap is not empty here: BuildCodeTable refuses zero items and zero bits, so at least one
    // piece was counted.
    table->root = take();
    table->nodeCount = leaves + (static_cast<uint32_t>(next) - escapeSlot - 1);

    table->treeBits = 0;
    table->dataBits = 0;
    // One entry more than there are piece values, for the escape leaf. EncodeItem takes this size
    // as the sign that ready codes exist.
    table->codes.assign(size_t(escapeSlot) + 1, 0);
    table->codeLengths.assign(size_t(escapeSlot) + 1, 0);
    struct Step {
        int32_t node;
        uint32_t depth;
        uint64_t code;
    };
    // Walks the tree once for codes and sizes. Take counts of 5 and 2 and three values seen once
    // at width 4: the leaves 5, 2 and 3 get depths 1, 2 and 2. The tree takes 2 + 3 * 5 = 17 bits,
    // the data 5 + 4 + 6 = 15 bits of code plus 3 * 4 escaped bits, 27 in all.
    std::vector<Step> stack = {{table->root, 0, 0}};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const EncoderCodeNode& n = table->nodes[step.node];
        if (n.child[0] >= 0) {
            table->treeBits += 1;
            // The step from the root goes into bit 0 and deeper steps into higher bits, the order
            // in which the decoder consumes them. The guard is there because shifting a 64-bit
            // value by 64 or more is undefined.
            const uint64_t next = step.depth < 64 ? uint64_t(1) << step.depth : 0;
            stack.push_back({n.child[0], step.depth + 1, step.code});
            stack.push_back({n.child[1], step.depth + 1, step.code | next});
        } else {
            table->treeBits += 1 + w;
            table->dataBits += uint64_t(step.depth) * n.count;
            // Every use of the escape code is followed by the piece itself in w plain bits.
            if (step.node == static_cast<int32_t>(escapeSlot))
                table->dataBits += uint64_t(w) * n.count;
            table->codes[step.node] = step.code;
            table->codeLengths[step.node] = static_cast<uint8_t>(std::min<uint32_t>(step.depth, 255));
        }
    }
    return table;
}

// Distinct item values (of at most 32 bits) with the number of items of each.
struct ValueCount {
    uint32_t value;
    uint64_t count;
};

std::vector<ValueCount> CountValues(const uint8_t* items, uint32_t itemSize, uint32_t startBit, uint32_t itemBits,
                                    uint32_t itemCount)
{
    std::vector<ValueCount> distinct;
    // Counts directly when there are at most four possible values per item, and sorts otherwise.
    // For 8-bit items the 256 counters are used from 64 items on. Both ways give the values in
    // ascending order.
    if (itemBits <= 16 && (size_t(1) << itemBits) <= size_t(itemCount) * 4) {
        std::vector<uint32_t> counts(size_t(1) << itemBits, 0);
        for (uint32_t i = 0; i < itemCount; ++i)
            ++counts[ExtractBits(items + size_t(i) * itemSize, startBit, itemBits)];
        for (uint32_t v = 0; v < counts.size(); ++v)
            if (counts[v])
                distinct.push_back({v, counts[v]});
        return distinct;
    }
    std::vector<uint32_t> values(itemCount);
    for (uint32_t i = 0; i < itemCount; ++i)
        values[i] = ExtractBits(items + size_t(i) * itemSize, startBit, itemBits);
    std::sort(values.begin(), values.end());
    for (size_t i = 0; i < values.size();) {
        size_t j = i + 1;
        // After sorting, equal values are neighbours, so the length of each run is its count.
        while (j < values.size() && values[j] == values[i])
            ++j;
        distinct.push_back({values[i], j - i});
        i = j;
    }
    return distinct;
}

// What BuildForWidth's table takes (tree and data bits) without building it: the leaves' counts
// give the data bits as the sum of the counts of the merged nodes, whichever way equal counts are
// ordered. counts is scratch of at least 2^w zeroed entries, left zeroed.
uint64_t CostForWidth(const std::vector<ValueCount>& distinct, uint32_t itemBits, uint32_t w,
                      std::vector<uint64_t>& counts, std::vector<uint32_t>& touched, std::vector<uint64_t>& leaves,
                      std::vector<uint64_t>& merged)
{
    const uint32_t pieces = PieceCount(itemBits, w);
    const uint64_t mask = (uint64_t(1) << w) - 1;
    touched.clear();
    for (const ValueCount& item : distinct)
        for (uint32_t k = 0; k < pieces; ++k) {
            // Values were cut to itemBits when they were counted, so the bits above a short last
            // piece are already 0 and need no shorter mask.
            const uint32_t piece = uint32_t((uint64_t(item.value) >> (k * w)) & mask);
            // Noting each piece value on first sight means that only those entries are visited and
            // cleared afterwards, not all 2^w.
            if (counts[piece] == 0)
                touched.push_back(piece);
            counts[piece] += item.count;
        }
    uint64_t once = 0;
    leaves.clear();
    for (uint32_t piece : touched) {
        if (counts[piece] == 1)
            ++once;
        else
            leaves.push_back(counts[piece]);
        // Zeroed again for the next width, which shares this scratch and tells a first sight by a
        // 0.
        counts[piece] = 0;
    }
    if (once > 0)
        leaves.push_back(once);
    std::sort(leaves.begin(), leaves.end());
    // Two queues: the leaves in order and the merged nodes, which come out in order too.
    merged.clear();
    size_t nextLeaf = 0, nextMerged = 0;
    auto take = [&]() {
        // On equal counts the leaf goes first, as in BuildForWidth, where the leaves were inserted
        // before the merged nodes.
        if (nextMerged < merged.size() && (nextLeaf >= leaves.size() || merged[nextMerged] < leaves[nextLeaf]))
            return merged[nextMerged++];
        return leaves[nextLeaf++];
    };
    uint64_t mergedCounts = 0;
    for (size_t left = leaves.size(); left > 1; --left) {
        // Each merge puts the pieces below it one bit deeper, so the sums add up to the code bits.
        // Counts 2, 3 and 5 merge into 5 and then 10, together 15, the same as 2 * 2 + 3 * 2 + 5 *
        // 1.
        const uint64_t sum = take() + take();
        merged.push_back(sum);
        mergedCounts += sum;
    }
    const uint64_t leafCount = leaves.size();
    // A tree of n leaves has n - 1 inner nodes of one bit each, and a leaf takes one bit plus its
    // symbol. Three leaves at width 4 make 2 + 15 = 17. BuildForWidth must measure the same, or
    // the chosen width is not the cheapest.
    const uint64_t treeBits = leafCount ? (leafCount - 1) + leafCount * (1 + w) : 0;
    return treeBits + mergedCounts + uint64_t(w) * once;
}

const EncoderCodeTable* AsEncoder(const CodeTable* table)
{
    // The tag is checked before the cast. Table must not be null, which the public functions test
    // first.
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
    // The root is the node without a parent, so a tree of one leaf writes nothing.
    for (int32_t node = leaf; table.nodes[node].parent >= 0; node = table.nodes[node].parent) {
        const EncoderCodeNode& parent = table.nodes[table.nodes[node].parent];
        // For a leaf reached by child 1 and then child 0, the climb meets the 0 first and the 1
        // last. That leaves path at binary 01, and the loop below writes 1, then 0.
        path = (path << 1) | (parent.child[1] == node ? 1u : 0u);
        ++depth;
    }
    // Each step up shifted the steps below it: the root's step ends in bit 0.
    for (uint32_t i = 0; i < depth; ++i)
        WriteBits(buffer, position, static_cast<uint32_t>((path >> i) & 1u), 1);
    written += depth;
}

// Fills the table's lookup: every code of at most lookupBits bits, and for longer codes the inner
// node their first lookupBits bits reach.
void BuildLookup(DecoderCodeTable& table)
{
    uint32_t deepest = 0;
    struct Visit {
        int32_t node;
        uint32_t depth;
    };
    std::vector<Visit> stack = {{0, 0}};
    while (!stack.empty()) {
        const Visit visit = stack.back();
        stack.pop_back();
        const DecoderCodeNode& n = table.nodes[visit.node];
        // Children are set in pairs, so testing the first is enough to know a leaf.
        if (n.child[0] < 0) {
            deepest = std::max(deepest, visit.depth);
        } else {
            stack.push_back({n.child[0], visit.depth + 1});
            stack.push_back({n.child[1], visit.depth + 1});
        }
    }
    // The table is no larger than the tree needs: with a deepest leaf at 3 it has 8 entries. A
    // tree that is one leaf gets a single entry that consumes no bits.
    table.lookupBits = std::min(deepest, kLookupBits);
    table.lookup.assign(size_t(1) << table.lookupBits, DecoderLookupEntry{0, 0});
    struct Path {
        int32_t node;
        uint32_t depth;
        uint32_t bits;  // the steps taken so far, the first in bit 0
    };
    std::vector<Path> paths = {{0, 0, 0}};
    while (!paths.empty()) {
        const Path path = paths.back();
        paths.pop_back();
        const DecoderCodeNode& n = table.nodes[path.node];
        // The descent ends at a leaf or at the table's depth. In the latter case the entry names
        // an inner node, from which DecodeItemFast goes on bit by bit.
        if (n.child[0] >= 0 && path.depth < table.lookupBits) {
            paths.push_back({n.child[0], path.depth + 1, path.bits});
            paths.push_back({n.child[1], path.depth + 1, path.bits | (1u << path.depth)});
            continue;
        }
        // A code shorter than lookupBits fills each index whose low bits match it, as the higher
        // bits belong to what follows. With 3 lookup bits, a code of depth 2 and bits 1 fills
        // entries 1 and 5.
        for (size_t index = path.bits; index < table.lookup.size(); index += size_t(1) << path.depth)
            table.lookup[index] = {path.node, path.depth};
    }
}

// DecodeItem for items and widths of at most 64 bits. False, with nothing written, when the item
// reaches beyond the data; the caller then decodes it bit by bit, which fails the same way.
bool DecodeItemFast(const DecoderCodeTable& decoder, uint8_t* target, uint32_t width, const uint8_t* bytes,
                    size_t length, uint64_t& position)
{
    const uint64_t end = uint64_t(length) * 8;
    uint64_t at = position;
    uint64_t value = 0;
    if (decoder.codeWidth == 0) {
        // Longer plain items are left to the bit-by-bit path in DecodeItem.
        if (decoder.itemBits > 57)
            return false;
        value = decoder.itemBits ? PeekBits(bytes, length, at) & ((uint64_t(1) << decoder.itemBits) - 1) : 0;
        at += decoder.itemBits;
    } else {
        const uint32_t w = decoder.codeWidth;
        const uint64_t lookupMask = (uint64_t(1) << decoder.lookupBits) - 1;
        for (uint32_t k = 0; k < decoder.piecesPerItem; ++k) {
            // Looking ahead near the end is not yet an error; the tests against end below decide
            // whether the bits actually consumed lie in the data.
            const DecoderLookupEntry entry = decoder.lookup[PeekBits(bytes, length, at) & lookupMask];
            int32_t node = entry.node;
            at += entry.bits;
            while (decoder.nodes[node].child[0] >= 0) {
                // BitAt gets no length, so the position has to be tested before each of its reads.
                if (at >= end)
                    return false;
                node = decoder.nodes[node].child[BitAt(bytes, at)];
                ++at;
            }
            uint32_t piece = decoder.nodes[node].symbol;
            // The escape leaf holds only a marker, so the real piece is taken from the next w
            // bits.
            if (piece == decoder.escapeSymbol) {
                piece = uint32_t(PeekBits(bytes, length, at) & ((uint64_t(1) << w) - 1));
                at += w;
            }
            if (at > end)
                return false;
            // Cuts the last piece to what is left of the item, so a stray high bit in a stored
            // symbol cannot reach beyond itemBits.
            const uint32_t n = std::min(w, decoder.itemBits - k * w);
            value |= (uint64_t(piece) & ((uint64_t(1) << n) - 1)) << (k * w);
        }
    }
    // For a plain item this is the only test against the end.
    if (at > end)
        return false;
    // Bits from itemBits up to the width are clear in value; nothing at or beyond the width changes.
    const uint32_t whole = width / 8;
    for (uint32_t b = 0; b < whole; ++b)
        target[b] = static_cast<uint8_t>(value >> (8 * b));
    if (const uint32_t rest = width % 8) {
        const uint8_t mask = static_cast<uint8_t>((1u << rest) - 1);
        // Replaces just the low bits of the last, partial byte. With a width of 12, byte 0 is
        // overwritten and byte 1 keeps its upper 4 bits.
        target[whole] = static_cast<uint8_t>((target[whole] & ~mask) | ((value >> (8 * whole)) & mask));
    }
    // The caller's position moves only on success, so DecodeItem can start the item again after a
    // false.
    position = at;
    return true;
}

}  // namespace

// A codeWidth from 2 to 16 is taken as given, and any other value lets the function choose among
// widths and the plain form. *outCodedBits covers the items' data alone, without the stored tree.
// The table belongs to the caller, who frees it with FreeCodeTable.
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
        // A piece is never wider than the item: a requested 8 for 5-bit items becomes 5.
        best = BuildForWidth(bytes, itemSize, startBit, itemBits, itemCount, std::min(codeWidth, itemBits));
        if (!best)
            return E_OUTOFMEMORY;
    } else if (itemBits <= 32) {
        // The widths are weighed by their costs from the item values' counts; only the smallest
        // (the first of equals) is built.
        const std::vector<ValueCount> distinct = CountValues(bytes, itemSize, startBit, itemBits, itemCount);
        // Sized for the widest width tried below and shared by all of them, since CostForWidth
        // hands it back zeroed.
        std::vector<uint64_t> counts(size_t(1) << std::min(std::max(itemBits, kMinCodeWidth), kMaxCodeWidth), 0);
        std::vector<uint32_t> touched;
        std::vector<uint64_t> leaves, merged;
        uint32_t bestWidth = 0;
        uint64_t bestCost = 0;
        for (uint32_t w = kMinCodeWidth; w <= kMaxCodeWidth; ++w) {
            // The smallest width is tried even for 1-bit items, so bestWidth is always set after
            // the loop.
            if (w > kMinCodeWidth && w > itemBits)
                break;
            const uint64_t cost = CostForWidth(distinct, itemBits, w, counts, touched, leaves, merged);
            if (bestWidth == 0 || cost < bestCost) {
                bestWidth = w;
                bestCost = cost;
            }
        }
        best = BuildForWidth(bytes, itemSize, startBit, itemBits, itemCount, bestWidth);
        if (!best)
            return E_OUTOFMEMORY;
    } else {
        // Values above 32 bits do not fit ValueCount, so here each width's table is really built.
        // The strict comparison again keeps the narrower of two equal ones, and the loser is
        // freed.
        for (uint32_t w = kMinCodeWidth; w <= kMaxCodeWidth; ++w) {
            if (w > kMinCodeWidth && w > itemBits)
                break;
            auto table = BuildForWidth(bytes, itemSize, startBit, itemBits, itemCount, w);
            if (!table)
                return E_OUTOFMEMORY;
            if (!best || table->treeBits + table->dataBits < best->treeBits + best->dataBits)
                best = std::move(table);
        }
    }
    if (codeWidth < kMinCodeWidth || codeWidth > kMaxCodeWidth) {
        const uint64_t raw = uint64_t(itemBits) * itemCount;
        // Headers count in this choice. For 100 items of 8 bits the plain form takes 800 + 48 =
        // 848 bits, so the tree is dropped when tree and data together exceed 720. On a tie the
        // tree stays.
        if (raw + kRawMarkerBits < best->treeBits + best->dataBits + kTreeHeaderBits) {
            best->root = -1;
            // A node count of 0 marks the plain form for WriteCodeTable and EncodeItem, whatever
            // else the table still holds.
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
        // Fits in 16 bits because BuildCodeTable refuses longer items. The start bit is not
        // stored, so decoded items begin at bit 0 of their target.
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
            // Child 1 is pushed first so that child 0 and its whole subtree are written first.
            // ReadCodeTable takes the nodes in this same order.
            stack.push_back(n.child[1]);
            stack.push_back(n.child[0]);
        } else {
            WriteBits(tree, position, 0, 1);
            WriteBits(tree, position, n.symbol, encoder->codeWidth);
        }
    }
    // Rounds the tree up to whole bytes. One inner node and two leaves at width 4 take 1 + 5 + 5 =
    // 11 bits, thus 2 bytes and 18 with the header.
    const uint32_t size = kTreeHeaderSize + static_cast<uint32_t>((position + 7) / 8);
    auto* blob = AllocateEngineArrayOf<uint8_t>(size);
    if (!blob)
        return E_OUTOFMEMORY;
    std::memcpy(blob, "TLHF", 4);
    blob[4] = 1;
    blob[5] = static_cast<uint8_t>(encoder->codeWidth);
    StoreU16(blob + 6, static_cast<uint16_t>(encoder->itemBits));
    StoreU32(blob + 8, encoder->nodeCount);
    // The escape leaf is stored like any other leaf; this word tells the reader which symbol means
    // escape.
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
    // Enough for the plain marker; the longer tree header is checked after the magic is known.
    if (size < kRawMarkerSize)
        return E_FAIL;
    const auto* bytes = static_cast<const uint8_t*>(blob);
    auto table = std::unique_ptr<DecoderCodeTable>(new (std::nothrow) DecoderCodeTable());
    if (!table)
        return E_OUTOFMEMORY;
    table->tag = kDecoderCodeTableTag;
    table->escapeSymbol = kNoEscapeSymbol;
    if (std::memcmp(bytes, "TLHN", 4) == 0) {
        // A code width of 0 is how DecodeItem recognises the plain form.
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
    // Tested before the nodes are allocated, so a small blob cannot demand a large array. At width
    // 2 there are at most 5 leaves, which makes 9 nodes.
    if (nodeCount == 0 || nodeCount > mostNodes || nodeCount > treeBytes * 8)
        return E_FAIL;
    // Each node starts as a leaf and becomes an inner node when its bit says so.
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
            // An inner node needs two free slots, and the first test keeps the subtraction from
            // wrapping. With 5 nodes nextFree goes 1, 3, 5, and a further inner node is refused.
            if (nextFree > nodeCount || nodeCount - nextFree < 2)
                return E_FAIL;
            table->nodes[node].child[0] = static_cast<int32_t>(nextFree);
            table->nodes[node].child[1] = static_cast<int32_t>(nextFree + 1);
            nextFree += 2;
            // Child 1 goes under child 0 on the stack to match the order of writing. Children
            // always have higher indices than their parent, so the tree has no loops and later
            // walks end.
            stack.push_back(nextFree - 1);
            stack.push_back(nextFree - 2);
        } else {
            uint32_t symbol = 0;
            if (!ReadBits(tree, static_cast<size_t>(treeBytes), position, w, symbol))
                return E_FAIL;
            table->nodes[node].symbol = symbol;
        }
    }
    // Needs the finished tree, as it walks every node from the root.
    BuildLookup(*table);
    *outTable = table.release();
    return S_OK;
}

// Appends one item at *bitPosition and moves it on, so successive calls pack items without gaps.
// Items have to be laid out as the ones the table was built from, because start bit, length and
// piece width come from the table.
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
        constexpr uint32_t kHeldPieces = 32;
        // Items of up to 32 pieces use this array and avoid an allocation per call; longer ones go
        // into the vector.
        uint32_t held[kHeldPieces];
        std::vector<uint32_t> many;
        uint32_t* pieces = held;
        if (encoder->piecesPerItem > kHeldPieces) {
            many.resize(encoder->piecesPerItem);
            pieces = many.data();
        }
        for (uint32_t k = 0; k < encoder->piecesPerItem; ++k) {
            const uint32_t n = std::min(w, encoder->itemBits - k * w);
            pieces[k] = ExtractBits(bytes, uint64_t(encoder->startBit) + uint64_t(k) * w, n);
            // A piece value that was absent when the table was built has no leaf and no code, not
            // even through the escape.
            if (encoder->nodes[pieces[k]].count == 0)
                return E_FAIL;
        }
        const bool coded = encoder->codes.size() > size_t(escapeSlot);
        auto writeCode = [&](int32_t leaf) {
            if (!coded) {
                WriteCode(*encoder, leaf, *buffer, *bitPosition, written);
                return;
            }
            const uint32_t length = encoder->codeLengths[leaf];
            const uint64_t code = encoder->codes[leaf];
            // Long codes go out in lots of at most 32 bits, low bits first: a length of 40 is
            // written as 32 and then 8.
            for (uint32_t done = 0; done < length; done += 32) {
                const uint32_t n = std::min(32u, length - done);
                WriteBits(*buffer, *bitPosition, done < 64 ? uint32_t(code >> done) : 0, n);
            }
            written += length;
        };
        for (uint32_t k = 0; k < encoder->piecesPerItem; ++k) {
            const uint32_t piece = pieces[k];
            // A count of exactly 1 means that the value went into the escape leaf, so its own slot
            // has no code.
            if (encoder->nodes[piece].count == 1) {
                writeCode(escapeSlot);
                WriteBits(*buffer, *bitPosition, piece, w);
                written += w;
            } else {
                writeCode(static_cast<int32_t>(piece));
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
    // Tries the quick way first. When it declines, position is unchanged and the code below
    // decodes the item from the start.
    if (width <= 64 && decoder->itemBits <= 64 && (decoder->codeWidth == 0 || !decoder->lookup.empty()) &&
        DecodeItemFast(*decoder, target, width, bytes, length, position)) {
        if (outBits)
            *outBits = static_cast<uint32_t>(position - *reader);
        *reader = position;
        return S_OK;
    }
    auto place = [&](uint32_t value, uint32_t first, uint32_t n) {
        // Bits beyond the target's width are dropped but still consumed from the stream, so an
        // item wider than its target does not upset the items after it.
        for (uint32_t i = 0; i < n && first + i < width; ++i)
            SetBitAt(target, first + i, (value >> i) & 1u);
    };
    if (decoder->codeWidth == 0) {
        for (uint32_t i = 0; i < decoder->itemBits; ++i) {
            uint32_t bit = 0;
            // On a failure *reader stays where it was, though some bits of the target may already
            // have been written.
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
            // On an escape the plain piece is read over the marker; on an ordinary leaf the second
            // half of the test is skipped and nothing more is read.
            if (piece == decoder->escapeSymbol && !ReadBits(bytes, length, position, w, piece))
                return E_FAIL;
            place(piece, k * w, std::min(w, decoder->itemBits - k * w));
        }
    }
    // Clears what the item does not fill: a 10-bit item in a 16-bit target gets zeros in bits 10
    // to 15.
    for (uint32_t i = decoder->itemBits; i < width; ++i)
        SetBitAt(target, i, 0);
    if (outBits)
        *outBits = static_cast<uint32_t>(position - *reader);
    *reader = position;
    return S_OK;
}

// Freeing an empty holder succeeds, and the holder is nulled after a delete, so a repeated call
// does no harm.
HRESULT FreeCodeTable(CodeTable** holder)
{
    if (!holder)
        return E_INVALIDARG;
    CodeTable* table = *holder;
    if (!table)
        return S_OK;
    // The tag decides the type to delete, so that the right vectors are destroyed. With an unknown
    // tag nothing is deleted and the holder keeps its pointer.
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
    // Matches the AllocateEngineArrayOf in WriteCodeTable; such a blob must not go to delete.
    FreeEngineArray(*holder);
    *holder = nullptr;
    return S_OK;
}
