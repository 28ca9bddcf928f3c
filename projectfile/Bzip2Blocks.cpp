#include "projectfile/Bzip2Blocks.h"

#include "projectfile/ParallelWork.h"

#include <bzlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// bzip2's work arrays (up to 3.6 MB a stream at block size 9) kept by each thread for its next
// stream: a project of many chunks then allocates them once per thread instead of once per chunk.
class WorkArrays {
public:
    ~WorkArrays()
    {
        for (const Block& block : m_blocks)
            std::free(block.memory);
    }
    void* Take(size_t size)
    {
        for (Block& block : m_blocks) {
            if (!block.inUse && block.size == size) {
                block.inUse = true;
                return block.memory;
            }
        }
        void* memory = std::malloc(size);
        if (memory)
            m_blocks.push_back({memory, size, true});
        return memory;
    }
    void Give(void* memory)
    {
        size_t idle = 0;
        for (const Block& block : m_blocks)
            idle += block.inUse ? 0 : 1;
        for (size_t i = 0; i < m_blocks.size(); ++i) {
            if (m_blocks[i].memory != memory)
                continue;
            if (idle < kKeptIdle) {
                m_blocks[i].inUse = false;
            } else {
                std::free(memory);
                m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(i));
            }
            return;
        }
        std::free(memory);
    }

private:
    struct Block {
        void* memory;
        size_t size;
        bool inUse;
    };
    // A stream holds two arrays (its state and its block); a few idle ones cover streams of
    // different block sizes.
    static constexpr size_t kKeptIdle = 4;
    std::vector<Block> m_blocks;
};

thread_local WorkArrays t_workArrays;

void* TakeWorkArray(void*, int items, int size)
{
    if (items < 0 || size < 0)
        return nullptr;
    return t_workArrays.Take(size_t(items) * size_t(size));
}

void GiveWorkArray(void*, void* memory)
{
    t_workArrays.Give(memory);
}

// A decompressor whose work arrays come from the thread's store.
int DecompressInit(bz_stream& bz)
{
    bz = {};
    bz.bzalloc = TakeWorkArray;
    bz.bzfree = GiveWorkArray;
    return BZ2_bzDecompressInit(&bz, 0, 0);
}

constexpr uint64_t kBlockMagic = 0x314159265359ull;  // the start of a block
constexpr uint64_t kEndMagic = 0x177245385090ull;    // the end of a stream
constexpr uint64_t kHeaderBits = 32;                 // "BZh" and the block size digit
// Below this much input a stream is not worth spreading over threads.
constexpr size_t kMinParallelCompressed = 64 * 1024;

// n (at most 32) bits from a bit offset, most significant first; bits past the end read as 0.
uint64_t ReadBits(const uint8_t* p, size_t size, uint64_t bit, int n)
{
    uint64_t v = 0;
    const size_t byte = size_t(bit >> 3);
    for (size_t k = 0; k < 5; ++k)
        v = v << 8 | (byte + k < size ? p[byte + k] : 0);
    return (v >> (40 - int(bit & 7) - n)) & ((uint64_t(1) << n) - 1);
}

uint64_t ReadBits48(const uint8_t* p, size_t size, uint64_t bit)
{
    return ReadBits(p, size, bit, 24) << 24 | ReadBits(p, size, bit + 24, 24);
}

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void Put(uint64_t value, int n)  // n at most 32
    {
        m_acc = m_acc << n | (value & ((uint64_t(1) << n) - 1));
        m_count += n;
        while (m_count >= 8) {
            m_count -= 8;
            m_out.push_back(uint8_t(m_acc >> m_count));
        }
    }
    void Put48(uint64_t value)
    {
        Put(value >> 24, 24);
        Put(value, 24);
    }
    void CopyBits(const uint8_t* p, size_t size, uint64_t from, uint64_t n)
    {
        if (m_count == 0 && (from & 7) == 0) {
            m_out.insert(m_out.end(), p + (from >> 3), p + ((from + n) >> 3));
            from += n & ~uint64_t(7);
            n &= 7;
        }
        for (; n >= 32; n -= 32, from += 32)
            Put(ReadBits(p, size, from, 32), 32);
        if (n)
            Put(ReadBits(p, size, from, int(n)), int(n));
    }
    // Pads the last byte with zero bits.
    void Finish()
    {
        if (m_count)
            Put(0, 8 - m_count);
    }

private:
    std::vector<uint8_t>& m_out;
    uint64_t m_acc = 0;
    int m_count = 0;
};

uint32_t CombineCrc(uint32_t combined, uint32_t blockCrc)
{
    return ((combined << 1) | (combined >> 31)) ^ blockCrc;
}

// ---- Compression ----

// Where the compressor starts each block: its run-length stage fills a block up to the block
// size less 19 bytes, and the run it is collecting when the block is full opens the next block.
std::vector<size_t> BlockStarts(const uint8_t* data, size_t size, int level)
{
    const size_t blockMax = size_t(100000) * level - 19;
    std::vector<size_t> starts{0};
    unsigned ch = 256;  // none
    unsigned length = 0;
    size_t runStart = 0;
    size_t filled = 0;
    for (size_t i = 0; i < size; ++i) {
        if (filled >= blockMax) {
            starts.push_back(runStart);
            filled = 0;
        }
        const unsigned c = data[i];
        if (c != ch || length == 255) {
            if (ch < 256)
                filled += length <= 3 ? length : 5;
            ch = c;
            length = 1;
            runStart = i;
        } else {
            ++length;
        }
    }
    return starts;
}

bool CompressWhole(const uint8_t* data, size_t size, int level, size_t capacity, std::vector<uint8_t>& out)
{
    if (size > UINT32_MAX || capacity > UINT32_MAX)
        return false;
    out.resize(capacity);
    unsigned int produced = static_cast<unsigned int>(capacity);
    const int result = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &produced,
                                                const_cast<char*>(reinterpret_cast<const char*>(data)),
                                                static_cast<unsigned int>(size), level, 0, 0);
    if (result != BZ_OK)
        return false;
    out.resize(produced);
    return true;
}

// One block compressed on its own: the bits between the stream's header and its end mark.
struct CompressedBlock {
    std::vector<uint8_t> stream;
    uint64_t bits = 0;  // the block's length in bits, from bit 32 of the stream
    uint32_t crc = 0;
    bool ok = false;
};

void CompressBlock(const uint8_t* data, size_t size, int level, CompressedBlock& block)
{
    if (!CompressWhole(data, size, level, size + size / 50 + 1024, block.stream))
        return;
    const std::vector<uint8_t>& s = block.stream;
    const uint64_t total = uint64_t(s.size()) * 8;
    if (total < kHeaderBits + 48 + 32 + 48 + 32 || ReadBits48(s.data(), s.size(), kHeaderBits) != kBlockMagic)
        return;
    block.crc = uint32_t(ReadBits(s.data(), s.size(), kHeaderBits + 48, 32));
    // The stream ends with the end mark, the stream checksum (the block's own, for one block)
    // and up to seven zero bits.
    for (int pad = 0; pad < 8; ++pad) {
        const uint64_t end = total - pad;
        if ((pad && ReadBits(s.data(), s.size(), end, pad) != 0) ||
            ReadBits48(s.data(), s.size(), end - 80) != kEndMagic ||
            ReadBits(s.data(), s.size(), end - 32, 32) != block.crc)
            continue;
        block.bits = end - 80 - kHeaderBits;
        block.ok = true;
        return;
    }
}

// ---- Decompression ----

struct MagicTable {
    uint8_t block[256] = {};
    uint8_t end[256] = {};
    MagicTable()
    {
        // A magic that starts s bits into byte q has these bits in byte q + 1.
        for (int s = 0; s < 8; ++s) {
            block[(kBlockMagic >> (32 + s)) & 0xFF] |= uint8_t(1 << s);
            end[(kEndMagic >> (32 + s)) & 0xFF] |= uint8_t(1 << s);
        }
    }
};

// The magics that start in bytes [from, to) of the stream, in order, up to the first end mark:
// the blocks' bit offsets, and the end mark's (true when one was found there).
bool ScanMagics(const uint8_t* p, size_t size, size_t from, size_t to, std::vector<uint64_t>& blocks, uint64_t& end)
{
    static const MagicTable table;
    const uint64_t total = uint64_t(size) * 8;
    for (size_t q = from; q < to && q + 1 < size; ++q) {
        const uint8_t b = p[q + 1];
        const unsigned candidates = table.block[b] | table.end[b];
        if (!candidates)
            continue;
        for (int s = 0; s < 8; ++s) {
            if (!(candidates & (1u << s)))
                continue;
            const uint64_t bit = uint64_t(q) * 8 + s;
            if (bit + 48 > total)
                break;
            const uint64_t magic = ReadBits48(p, size, bit);
            if (magic == kBlockMagic && (table.block[b] & (1u << s))) {
                blocks.push_back(bit);
            } else if (magic == kEndMagic && (table.end[b] & (1u << s))) {
                end = bit;
                return true;
            }
        }
    }
    return false;
}

// Below this much input the stream is searched for its blocks on one thread.
constexpr size_t kMinParallelSearch = size_t(1) << 20;

// The bit offsets of the blocks of the stream and of its end mark. False when the stream does
// not start with a block or has no end mark. A large stream is searched in parts on the threads,
// with the result of one search from the start.
bool FindBlocks(const uint8_t* p, size_t size, unsigned threads, std::vector<uint64_t>& blocks, uint64_t& end)
{
    const size_t first = kHeaderBits / 8;
    if (threads < 2 || size < kMinParallelSearch) {
        const bool ended = ScanMagics(p, size, first, size, blocks, end);
        return ended && !blocks.empty() && blocks.front() == kHeaderBits;
    }
    struct Part {
        std::vector<uint64_t> blocks;
        uint64_t end = 0;
        bool ended = false;
    };
    const size_t parts = size_t(threads) * 4;
    const size_t step = (size - first + parts - 1) / parts;
    std::vector<Part> found(parts);
    RunParallel(parts, threads, [&](size_t i) {
        const size_t from = first + i * step;
        if (from < size)
            found[i].ended = ScanMagics(p, size, from, std::min(size, from + step), found[i].blocks, found[i].end);
    });
    for (Part& part : found) {
        blocks.insert(blocks.end(), part.blocks.begin(), part.blocks.end());
        if (part.ended) {
            end = part.end;
            return !blocks.empty() && blocks.front() == kHeaderBits;
        }
    }
    return false;
}

// One block as a stream of its own, decoded into out (whose memory is reused); false when it does
// not decode whole.
bool DecodeBlock(const uint8_t* in, size_t inSize, uint64_t from, uint64_t to, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> stream(in, in + 4);
    stream.reserve(size_t((to - from) / 8) + 20);
    BitWriter writer(stream);
    writer.CopyBits(in, inSize, from, to - from);
    writer.Put48(kEndMagic);
    writer.Put(ReadBits(in, inSize, from + 48, 32), 32);  // one block: its checksum is the stream's
    writer.Finish();

    bz_stream bz;
    if (DecompressInit(bz) != BZ_OK)
        return false;
    bz.next_in = reinterpret_cast<char*>(stream.data());
    bz.avail_in = static_cast<unsigned int>(stream.size());
    if (out.capacity() < stream.size() * 4)
        out.reserve(std::max<size_t>(size_t(1) << 20, stream.size() * 4));
    out.resize(out.capacity());
    size_t produced = 0;
    int result = BZ_OK;
    while (result == BZ_OK) {
        if (produced == out.size())
            out.resize(out.size() * 2);
        bz.next_out = reinterpret_cast<char*>(out.data() + produced);
        bz.avail_out = static_cast<unsigned int>(std::min<size_t>(out.size() - produced, 1u << 30));
        const unsigned int offered = bz.avail_out;
        result = BZ2_bzDecompress(&bz);
        produced += offered - bz.avail_out;
        if (result == BZ_OK && bz.avail_in == 0 && bz.avail_out != 0)
            break;  // cut off
    }
    BZ2_bzDecompressEnd(&bz);
    out.resize(produced);
    return result == BZ_STREAM_END;
}

Bzip2Decoded DecodeStreaming(const uint8_t* in, size_t inSize, uint32_t rawSize, uint64_t limit,
                             std::shared_ptr<ChunkBytes>& out)
{
    out.reset();
    if (rawSize == 0)
        return Bzip2Decoded::Whole;
    if (inSize == 0 || inSize > UINT32_MAX)
        return Bzip2Decoded::Short;
    const size_t capacity = size_t(std::min<uint64_t>(rawSize, limit));
    auto bytes = std::make_shared<ChunkBytes>(capacity);
    if (bytes->Capacity() < capacity)
        return Bzip2Decoded::OverLimit;  // not even the address space is there
    bz_stream bz;
    if (DecompressInit(bz) != BZ_OK)
        return Bzip2Decoded::Short;
    bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
    bz.avail_in = static_cast<unsigned int>(inSize);
    int result = BZ_OK;
    while (bytes->Free() > 0) {
        const unsigned int step = static_cast<unsigned int>(std::min<size_t>(bytes->Free(), 1u << 30));
        bz.next_out = reinterpret_cast<char*>(bytes->End());
        bz.avail_out = step;
        result = BZ2_bzDecompress(&bz);
        bytes->Commit(step - bz.avail_out);
        if (result != BZ_OK || (bz.avail_in == 0 && bz.avail_out != 0))
            break;  // the end of the stream, damage, or input cut off before the end mark
    }
    Bzip2Decoded decoded = bytes->Size() == rawSize ? Bzip2Decoded::Whole : Bzip2Decoded::Short;
    if (result == BZ_OK && bytes->Free() == 0 && capacity < rawSize) {
        // Full at the limit: one more byte means the chunk would pass it.
        char probe;
        bz.next_out = &probe;
        bz.avail_out = 1;
        const int more = BZ2_bzDecompress(&bz);
        if ((more == BZ_OK || more == BZ_STREAM_END) && bz.avail_out == 0)
            decoded = Bzip2Decoded::OverLimit;
    }
    BZ2_bzDecompressEnd(&bz);
    if (decoded == Bzip2Decoded::OverLimit)
        return decoded;
    if (bytes->Size())
        out = std::move(bytes);
    return decoded;
}

enum class ParallelResult { Done, Fallback };

// The blocks decoded on several threads and put together in order. Workers run at most a window of
// blocks ahead of the assembly, so that memory stays the chunk's own plus that window.
ParallelResult DecodeBlocks(const uint8_t* in, size_t inSize, const std::vector<uint64_t>& blocks, uint64_t end,
                            uint32_t rawSize, uint64_t limit, unsigned threads, Bzip2Decoded& decoded,
                            std::shared_ptr<ChunkBytes>& out)
{
    const size_t count = blocks.size();
    const size_t window = size_t(threads) * 2;
    const size_t capacity = size_t(std::min<uint64_t>(rawSize, limit));
    auto bytes = std::make_shared<ChunkBytes>(capacity);
    if (bytes->Capacity() < capacity) {
        decoded = Bzip2Decoded::OverLimit;
        return ParallelResult::Done;
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> outputs(count);
    std::vector<std::vector<uint8_t>> spare;  // buffers put together already, for the next blocks
    std::vector<char> ready(count, 0);
    size_t next = 0;
    size_t consumed = 0;
    bool failed = false;
    bool stop = false;

    auto worker = [&] {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [&] { return stop || failed || next >= count || next < consumed + window; });
            if (stop || failed || next >= count)
                return;
            const size_t i = next++;
            std::vector<uint8_t> block;
            if (!spare.empty()) {
                block = std::move(spare.back());
                spare.pop_back();
            }
            guard.unlock();
            const bool ok = DecodeBlock(in, inSize, blocks[i], i + 1 < count ? blocks[i + 1] : end, block);
            guard.lock();
            if (ok) {
                outputs[i] = std::move(block);
                ready[i] = 1;
            } else {
                failed = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (unsigned t = 0; t < threads && StartWorkThread(workers, worker); ++t) {
    }
    if (workers.empty())
        return ParallelResult::Fallback;  // no thread to be had: the caller decodes on its own

    ParallelResult result = ParallelResult::Done;
    decoded = Bzip2Decoded::Short;
    for (size_t i = 0; i < count; ++i) {
        std::vector<uint8_t> block;
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return failed || ready[i]; });
            if (!ready[i]) {
                result = ParallelResult::Fallback;
                break;
            }
            block = std::move(outputs[i]);
            consumed = i + 1;
        }
        changed.notify_all();
        const size_t take = std::min(block.size(), bytes->Free());
        std::memcpy(bytes->End(), block.data(), take);
        bytes->Commit(take);
        const bool full = take < block.size();
        {
            std::lock_guard<std::mutex> guard(lock);
            spare.push_back(std::move(block));
        }
        if (full) {
            // rawSize is reached; past the limit, when that comes first, the chunk fails
            decoded = capacity < rawSize ? Bzip2Decoded::OverLimit : Bzip2Decoded::Whole;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    changed.notify_all();
    for (std::thread& w : workers)
        w.join();
    if (result == ParallelResult::Fallback)
        return result;
    if (decoded == Bzip2Decoded::Short && bytes->Size() == rawSize)
        decoded = Bzip2Decoded::Whole;
    if (decoded != Bzip2Decoded::OverLimit && bytes->Size())
        out = std::move(bytes);
    return ParallelResult::Done;
}

}  // namespace

bool Bzip2Compress(const uint8_t* data, size_t size, int level, size_t capacity, unsigned threads,
                   std::vector<uint8_t>& out)
{
    std::vector<size_t> starts;
    if (threads > 1 && size >= size_t(200000) * level)
        starts = BlockStarts(data, size, level);
    if (starts.size() < 2)
        return CompressWhole(data, size, level, capacity, out);

    std::vector<CompressedBlock> blocks(starts.size());
    RunParallel(blocks.size(), threads, [&](size_t i) {
        const size_t to = i + 1 < starts.size() ? starts[i + 1] : size;
        CompressBlock(data + starts[i], to - starts[i], level, blocks[i]);
    });
    for (const CompressedBlock& block : blocks)
        if (!block.ok)
            return CompressWhole(data, size, level, capacity, out);

    out.clear();
    out.reserve(std::min(capacity, size));
    const uint8_t header[4] = {'B', 'Z', 'h', uint8_t('0' + level)};
    out.insert(out.end(), header, header + 4);
    BitWriter writer(out);
    uint32_t combined = 0;
    for (CompressedBlock& block : blocks) {
        writer.CopyBits(block.stream.data(), block.stream.size(), kHeaderBits, block.bits);
        combined = CombineCrc(combined, block.crc);
        block.stream = {};
    }
    writer.Put48(kEndMagic);
    writer.Put(combined, 32);
    writer.Finish();
    return out.size() <= capacity;
}

Bzip2Decoded Bzip2Decompress(const uint8_t* in, size_t inSize, uint32_t rawSize, uint64_t limit, unsigned threads,
                             std::shared_ptr<ChunkBytes>& out)
{
    out.reset();
    if (threads > 1 && rawSize > 0 && inSize >= kMinParallelCompressed && inSize <= UINT32_MAX &&
        std::memcmp(in, "BZh", 3) == 0 && in[3] >= '1' && in[3] <= '9') {
        std::vector<uint64_t> blocks;
        uint64_t end = 0;
        if (FindBlocks(in, inSize, threads, blocks, end) && blocks.size() > 1 && end + 80 <= uint64_t(inSize) * 8) {
            // The stream's checksum over the blocks' checksums tells that the cuts are the real ones.
            uint32_t combined = 0;
            for (uint64_t block : blocks)
                combined = CombineCrc(combined, uint32_t(ReadBits(in, inSize, block + 48, 32)));
            if (combined == ReadBits(in, inSize, end + 48, 32)) {
                Bzip2Decoded decoded;
                if (DecodeBlocks(in, inSize, blocks, end, rawSize, limit, threads, decoded, out) ==
                    ParallelResult::Done)
                    return decoded;
                out.reset();
            }
        }
    }
    return DecodeStreaming(in, inSize, rawSize, limit, out);
}
