#include "projectfile/Bzip2Blocks.h"

#include "projectfile/BitWriter.h"
#include "projectfile/Bzip2Decoder.h"
#include "projectfile/ParallelWork.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

// Scratch memory of the codec is lent to one stream or block at a time and kept idle for the next,
// by the call that spreads work over threads for its workers, and by the process for the work of
// one thread. None of it is a thread's own: a thread_local object with a destructor is noted for
// the thread's exit with memory of the C library at its first use on a thread, and where that
// memory is refused the C library ends the process, where the codec answers a shortage as a
// failure.

// bzip2's work arrays (up to 3.6 MB a stream at block size 9), kept idle for the next stream: a
// project of many chunks then allocates them once instead of once per chunk. The library calls
// Take and Give from its C code (the store is the stream's opaque word): nothing may be thrown
// through it. Take answers null where memory runs out, the library then answers BZ_MEM_ERROR
// (thrown as std::bad_alloc by the calls below, as any other memory the codec is refused).
class WorkArrays {
public:
    // A decompressing stream holds two arrays (its state and its block), a compressing one four;
    // a few idle ones for each stream under way at once cover both and streams of different block
    // sizes.
    static constexpr size_t kKeptIdlePerStream = 8;

    explicit WorkArrays(size_t streams) : m_keptIdle(kKeptIdlePerStream * streams) {}
    ~WorkArrays()
    {
        for (const Block& block : m_blocks)
            ::operator delete(block.memory);
    }
    WorkArrays(const WorkArrays&) = delete;
    WorkArrays& operator=(const WorkArrays&) = delete;

    void* Take(size_t size) noexcept
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (Block& block : m_blocks) {
            if (!block.inUse && block.size == size) {
                block.inUse = true;
                return block.memory;
            }
        }
        try {
            m_blocks.reserve(m_blocks.size() + 1);
            void* memory = ::operator new(size);
            m_blocks.push_back({memory, size, true});
            return memory;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    // Lets go of the arrays not in use, and of the list's room where none is.
    void Release() noexcept
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::erase_if(m_blocks, [](const Block& block) {
            if (!block.inUse)
                ::operator delete(block.memory);
            return !block.inUse;
        });
        if (m_blocks.empty())
            std::vector<Block>().swap(m_blocks);
    }
    void Give(void* memory) noexcept
    {
        std::lock_guard<std::mutex> hold(m_lock);
        size_t idle = 0;
        for (const Block& block : m_blocks)
            idle += block.inUse ? 0 : 1;
        for (size_t i = 0; i < m_blocks.size(); ++i) {
            if (m_blocks[i].memory != memory)
                continue;
            if (idle < m_keptIdle) {
                m_blocks[i].inUse = false;
            } else {
                ::operator delete(memory);
                m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(i));
            }
            return;
        }
        ::operator delete(memory);
    }

private:
    struct Block {
        void* memory;
        size_t size;
        bool inUse;
    };
    const size_t m_keptIdle;
    std::mutex m_lock;
    std::vector<Block> m_blocks;
};

// The process's work arrays, for streams (de)compressed whole on one thread. Never destroyed: a
// stream may still be under way on another thread while the process exits. std::bad_alloc where
// memory runs short for it, the first time.
WorkArrays& ProcessWorkArrays()
{
    static WorkArrays* const arrays = new WorkArrays(1);
    return *arrays;
}

void* TakeWorkArray(void* store, int items, int size)
{
    if (items < 0 || size < 0)
        return nullptr;
    return static_cast<WorkArrays*>(store)->Take(size_t(items) * size_t(size));
}

void GiveWorkArray(void* store, void* memory)
{
    static_cast<WorkArrays*>(store)->Give(memory);
}

// A stream whose work arrays come from the store.
void UseWorkArrays(bz_stream& bz, WorkArrays& arrays)
{
    bz = {};
    bz.bzalloc = TakeWorkArray;
    bz.bzfree = GiveWorkArray;
    bz.opaque = &arrays;
}

// Block decoders (their arrays, up to 4.5 MB each at block size 9), lent to one block or stream at
// a time and kept idle for the next, up to a number.
class BlockDecoders {
public:
    // std::bad_alloc where memory runs short for the room to keep them.
    explicit BlockDecoders(size_t kept) : m_kept(kept) { m_idle.reserve(kept); }
    BlockDecoders(const BlockDecoders&) = delete;
    BlockDecoders& operator=(const BlockDecoders&) = delete;

    // One decoder, while it lives; std::bad_alloc where memory runs short for a new one.
    class Lent {
    public:
        explicit Lent(BlockDecoders& store) : m_store(store), m_decoder(store.Take()) {}
        ~Lent() { m_store.Give(std::move(m_decoder)); }
        Lent(const Lent&) = delete;
        Lent& operator=(const Lent&) = delete;
        Bzip2BlockDecoder& operator*() const { return *m_decoder; }

    private:
        BlockDecoders& m_store;
        std::unique_ptr<Bzip2BlockDecoder> m_decoder;
    };

    // Lets go of the idle ones (the room to keep them stays).
    void Release() noexcept
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_idle.clear();
    }

private:
    std::unique_ptr<Bzip2BlockDecoder> Take()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_idle.empty()) {
                std::unique_ptr<Bzip2BlockDecoder> decoder = std::move(m_idle.back());
                m_idle.pop_back();
                return decoder;
            }
        }
        return std::make_unique<Bzip2BlockDecoder>();
    }
    // One beyond the number kept is deleted.
    void Give(std::unique_ptr<Bzip2BlockDecoder> decoder) noexcept
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_idle.size() < m_kept)
            m_idle.push_back(std::move(decoder));
    }

    const size_t m_kept;
    std::mutex m_lock;
    std::vector<std::unique_ptr<Bzip2BlockDecoder>> m_idle;  // room for m_kept
};

// The process's decoder for streams decoded on one thread; never destroyed, as the work arrays.
BlockDecoders& ProcessDecoders()
{
    static BlockDecoders* const decoders = new BlockDecoders(1);
    return *decoders;
}

constexpr uint64_t kBlockMagic = 0x314159265359ull;  // the start of a block
constexpr uint64_t kEndMagic = 0x177245385090ull;    // the end of a stream
constexpr uint64_t kHeaderBits = 32;                 // "BZh" and the block size digit
// Below this much input a stream is not worth spreading over threads. Fuzz builds spread streams
// of a few kilobytes, so that inputs of a campaign's size reach the parallel decoding.
#ifdef PROJECTFILE_BZIP2_MIN_PARALLEL
constexpr size_t kMinParallelCompressed = PROJECTFILE_BZIP2_MIN_PARALLEL;
#else
constexpr size_t kMinParallelCompressed = 64 * 1024;
#endif

uint64_t ReadBits48(const uint8_t* p, size_t size, uint64_t bit)
{
    return ReadBits(p, size, bit, 24) << 24 | ReadBits(p, size, bit + 24, 24);
}

uint32_t CombineCrc(uint32_t combined, uint32_t blockCrc)
{
    return ((combined << 1) | (combined >> 31)) ^ blockCrc;
}

// ---- Compression ----

// Finds where the compressor starts each block: its run-length stage fills a block up to the
// block size less 19 bytes, and the run it is collecting when the block is full opens the next
// block. The scan goes on from where it stopped, so that blocks go to work as they are found.
class BlockScanner {
public:
    BlockScanner(const uint8_t* data, size_t size, int level)
        : m_data(data), m_size(size), m_blockMax(size_t(100000) * level - 19)
    {
    }
    // The start of the next block after the current one, or the size at the end of the data.
    size_t Next()
    {
        for (; m_i < m_size; ++m_i) {
            if (m_filled >= m_blockMax) {
                m_filled = 0;
                return m_runStart;
            }
            const unsigned c = m_data[m_i];
            if (c != m_ch || m_length == 255) {
                if (m_ch < 256)
                    m_filled += m_length <= 3 ? m_length : 5;
                m_ch = c;
                m_length = 1;
                m_runStart = m_i;
            } else {
                ++m_length;
            }
        }
        return m_size;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_blockMax;
    size_t m_i = 0;
    unsigned m_ch = 256;  // none
    unsigned m_length = 0;
    size_t m_runStart = 0;
    size_t m_filled = 0;
};

// The bytes of BZ2_bzBuffToBuffCompress, with the work arrays from the store: the size written, 0
// when they do not fit or the compressor fails.
size_t CompressWhole(const uint8_t* data, size_t size, int level, uint8_t* out, size_t capacity, WorkArrays& arrays)
{
    if (size > UINT32_MAX || capacity > UINT32_MAX || capacity == 0)
        return 0;
    bz_stream bz;
    UseWorkArrays(bz, arrays);
    if (const int init = BZ2_bzCompressInit(&bz, level, 0, 0); init != BZ_OK) {
        if (init == BZ_MEM_ERROR)
            throw std::bad_alloc();
        return 0;
    }
    bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(data));
    bz.avail_in = static_cast<unsigned int>(size);
    bz.next_out = reinterpret_cast<char*>(out);
    bz.avail_out = static_cast<unsigned int>(capacity);
    int result;
    do {
        result = BZ2_bzCompress(&bz, BZ_FINISH);
    } while (result == BZ_FINISH_OK && bz.avail_out > 0);
    const size_t produced = capacity - bz.avail_out;
    BZ2_bzCompressEnd(&bz);
    return result == BZ_STREAM_END ? produced : 0;
}

// One block compressed on its own: the bits between the stream's header and its end mark.
struct CompressedBlock {
    size_t from = 0, to = 0;      // the block's input
    std::vector<uint8_t> stream;  // memory reused from block to block
    size_t streamSize = 0;
    uint64_t bits = 0;  // the block's length in bits, from bit 32 of the stream
    uint32_t crc = 0;
    bool ok = false;
};

void CompressBlock(const uint8_t* data, size_t size, int level, WorkArrays& arrays, CompressedBlock& block)
{
    std::vector<uint8_t>& s = block.stream;
    const size_t capacity = size + size / 50 + 1024;
    if (s.size() < capacity)
        s.resize(capacity);
    const size_t n = block.streamSize = CompressWhole(data, size, level, s.data(), capacity, arrays);
    const uint64_t total = uint64_t(n) * 8;
    if (total < kHeaderBits + 48 + 32 + 48 + 32 || ReadBits48(s.data(), n, kHeaderBits) != kBlockMagic)
        return;
    block.crc = uint32_t(ReadBits(s.data(), n, kHeaderBits + 48, 32));
    // The stream ends with the end mark, the stream checksum (the block's own, for one block)
    // and up to seven zero bits.
    for (int pad = 0; pad < 8; ++pad) {
        const uint64_t end = total - pad;
        if ((pad && ReadBits(s.data(), n, end, pad) != 0) || ReadBits48(s.data(), n, end - 80) != kEndMagic ||
            ReadBits(s.data(), n, end - 32, 32) != block.crc)
            continue;
        block.bits = end - 80 - kHeaderBits;
        block.ok = true;
        return;
    }
}

enum class Compressed { Done, TooLarge, Fallback };

// The blocks compressed on several threads while this one finds the later blocks and joins the
// finished ones in order into out. Workers run at most a window of blocks ahead of the joining,
// so that memory stays the output plus that window.
Compressed CompressBlocks(const uint8_t* data, size_t size, int level, size_t firstEnd, uint8_t* out,
                          size_t capacity, unsigned threads, size_t& produced)
{
    BlockScanner scanner(data, size, level);
    scanner.Next();  // firstEnd, found by the caller already
    const size_t window = size_t(threads) * 2;
    std::vector<std::vector<uint8_t>> spare;  // streams joined already, for the next blocks
    WorkArrays arrays(threads);                // the workers', which end before it
    OrderedWork<CompressedBlock> work(threads);
    size_t from = 0;
    const auto add = [&](size_t to) {
        CompressedBlock block;
        block.from = from;
        block.to = to;
        if (!spare.empty()) {
            block.stream = std::move(spare.back());
            spare.pop_back();
        }
        work.Add([data, level, &arrays, block = std::move(block)]() mutable {
            CompressBlock(data + block.from, block.to - block.from, level, arrays, block);
            return std::move(block);
        });
        from = to;
    };
    add(firstEnd);
    if (!work.HasThreads())
        return Compressed::Fallback;  // no thread to be had: the caller compresses on its own

    const uint8_t header[4] = {'B', 'Z', 'h', uint8_t('0' + level)};
    BitWriter writer(out, capacity);
    for (const uint8_t b : header)
        writer.Put(b, 8);
    uint32_t combined = 0;
    for (;;) {
        while (work.Pending() < window && from < size)
            add(scanner.Next());
        if (work.Pending() == 0)
            break;
        CompressedBlock block = work.Take();
        if (!block.ok)
            return Compressed::Fallback;
        writer.CopyBits(block.stream.data(), block.streamSize, kHeaderBits, block.bits);
        combined = CombineCrc(combined, block.crc);
        spare.push_back(std::move(block.stream));
        if (writer.Overflowed())
            return Compressed::TooLarge;
    }
    writer.Put48(kEndMagic);
    writer.Put(combined, 32);
    writer.Finish();
    produced = writer.Size();
    return writer.Overflowed() ? Compressed::TooLarge : Compressed::Done;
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

// Below this much input the stream is searched for its blocks on one thread (fuzz builds: see
// kMinParallelCompressed).
#ifdef PROJECTFILE_BZIP2_MIN_PARALLEL_SEARCH
constexpr size_t kMinParallelSearch = PROJECTFILE_BZIP2_MIN_PARALLEL_SEARCH;
#else
constexpr size_t kMinParallelSearch = size_t(1) << 20;
#endif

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

// Room for a chunk's bytes; std::bad_alloc where not even the address space for them is there.
std::shared_ptr<ChunkBytes> ChunkFor(size_t capacity)
{
    auto bytes = std::make_shared<ChunkBytes>(capacity);
    if (bytes->Capacity() < capacity)
        throw std::bad_alloc();
    return bytes;
}

// One block, decoded into out (whose memory is reused); false when it does not decode whole and
// sound or does not end where the next block starts.
bool DecodeBlock(const uint8_t* in, size_t inSize, uint64_t from, uint64_t to, Bzip2BlockDecoder& decoder,
                 std::vector<uint8_t>& out)
{
    if (decoder.Decode(in, inSize, from, in[3] - '0') != Bzip2BlockDecoder::Status::Decoded || decoder.End() != to)
        return false;
    // Most blocks give about as many bytes as they hold before the run-length stage is undone: room
    // for twice as many, a megabyte at most. One of long runs gives up to some fifty times as many:
    // room for the rest at once, in large pages, rather than in doublings of new memory, each
    // filled and copied.
    const size_t count = decoder.Count();
    out.resize(std::max(count, std::min(size_t(1) << 20, 2 * count)));
    size_t produced = decoder.Emit(out.data(), out.size());
    if (!decoder.Finished()) {
        const size_t total = produced + decoder.Remaining();
        if (total > out.capacity()) {
            out.resize(produced);
            out.reserve(total);
            AdviseHugePages(out.data() + produced, total - produced);
        }
        out.resize(total);
        produced += decoder.Emit(out.data() + produced, total - produced);
    }
    out.resize(produced);
    return decoder.Finished() && decoder.Sound();
}

enum class BlockRest {
    Damaged,  // the block went on and failed its checksum or its runs
    Sound,    // the block went on and ended sound
    None,     // the block ended with the bytes, and the input with it
};

// After the library's output filled up without taking input, which is inside a block or, where no
// input was left, maybe at its end: the rest of the block decoded into scratch memory. The library
// reads no input while it writes a block's bytes, and checks the block's checksum after its last
// byte, before it reads the next block's header (or the end mark) from the input: input taken
// means that the block ended and its checksum held.
BlockRest RestOfBlock(bz_stream& bz)
{
    char rest[4096];
    const unsigned int before = bz.avail_in;
    bool more = false;
    for (;;) {
        bz.next_out = rest;
        bz.avail_out = sizeof rest;
        const int result = BZ2_bzDecompress(&bz);
        more = more || bz.avail_out != sizeof rest;
        if (bz.avail_in != before)
            return BlockRest::Sound;  // on to what follows the block, whatever that holds
        if (result != BZ_OK)
            return BlockRest::Damaged;  // the block's checksum or its runs
        if (bz.avail_out != 0)
            return more ? BlockRest::Sound : BlockRest::None;  // the block ended, and the input with it
    }
}

// The library's streaming decoder, for streams with a randomised block. As on our own decoder's
// path, the block that rawSize (or the limit) cuts counts only once it has shown itself sound to
// its end: every byte but the last is decoded in one go, the last in a call of its own, which
// tells whether the bytes end with a block (the library reads on into the input at once) or
// inside one, whose rest is then decoded and checked. Where no input is left to read on into, that
// rest tells which.
Bzip2Decoded DecodeStreamingLibrary(const uint8_t* in, size_t inSize, uint32_t rawSize, uint64_t limit,
                                    std::shared_ptr<ChunkBytes>& out)
{
    out.reset();
    if (rawSize == 0)
        return Bzip2Decoded::Whole;
    if (inSize == 0 || inSize > UINT32_MAX)
        return Bzip2Decoded::Short;
    const size_t capacity = size_t(std::min<uint64_t>(rawSize, limit));
    std::shared_ptr<ChunkBytes> bytes = ChunkFor(capacity);
    bz_stream bz;
    UseWorkArrays(bz, ProcessWorkArrays());
    if (const int init = BZ2_bzDecompressInit(&bz, 0, 0); init != BZ_OK) {
        if (init == BZ_MEM_ERROR)
            throw std::bad_alloc();
        return Bzip2Decoded::Short;
    }
    bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
    bz.avail_in = static_cast<unsigned int>(inSize);
    const auto decompress = [&](size_t step) {
        bz.next_out = reinterpret_cast<char*>(bytes->End());
        bz.avail_out = static_cast<unsigned int>(step);
        const int result = BZ2_bzDecompress(&bz);
        bytes->Commit(step - bz.avail_out);
        return result;
    };
    int result = BZ_OK;
    bool blockEnds = true;  // the bytes end with a block (none came out yet), as input taken shows
    if (capacity > 0) {
        // At least one call, so that the first block's header and symbols are read before the
        // last byte's call.
        bool stopped = false;  // the end of the stream, damage, or input cut off before the end mark
        do {
            result = decompress(std::min<size_t>(bytes->Free() - 1, 1u << 30));
            stopped = result != BZ_OK || (bz.avail_in == 0 && bz.avail_out != 0);
        } while (!stopped && bytes->Free() > 1);
        if (!stopped) {
            const unsigned int before = bz.avail_in;
            result = decompress(1);
            blockEnds = bz.avail_in != before;
        }
    }
    const bool limited = capacity < rawSize;
    // Damage the library reports with the last bytes (a block's checksum) is damage too.
    Bzip2Decoded decoded = Bzip2Decoded::Short;
    if (bytes->Free() == 0 && result >= 0) {
        if (!blockEnds) {
            // Cut inside a block (past the limit, when that comes first, the chunk fails), or, with
            // no input left to take, at the end of the last one: nothing follows the bytes then.
            switch (RestOfBlock(bz)) {
            case BlockRest::Damaged:
                decoded = Bzip2Decoded::Short;
                break;
            case BlockRest::Sound:
                decoded = limited ? Bzip2Decoded::OverLimit : Bzip2Decoded::Whole;
                break;
            case BlockRest::None:
                decoded = limited ? Bzip2Decoded::Short : Bzip2Decoded::Whole;
                break;
            }
        } else if (!limited) {
            decoded = Bzip2Decoded::Whole;
        } else if (result == BZ_OK) {
            // Full at the limit, at the end of a block: one more byte means the chunk would pass it.
            char probe;
            bz.next_out = &probe;
            bz.avail_out = 1;
            const int more = BZ2_bzDecompress(&bz);
            if ((more == BZ_OK || more == BZ_STREAM_END) && bz.avail_out == 0)
                decoded = Bzip2Decoded::OverLimit;
            else if (more == BZ_MEM_ERROR)
                result = more;
        }
    }
    BZ2_bzDecompressEnd(&bz);
    // The library was refused a block's memory: not damage, the memory ran out.
    if (result == BZ_MEM_ERROR)
        throw std::bad_alloc();
    if (decoded == Bzip2Decoded::OverLimit)
        return decoded;
    if (bytes->Size())
        out = std::move(bytes);
    return decoded;
}

// Block after block, as the library's streaming decoder reads them: up to rawSize bytes, the end
// of the stream or the first damage, the bytes of a block whose checksum fails included. Every
// block the bytes come from is checked whole, also one that rawSize cuts, and where the bytes end
// with a block, what follows it (the next block, or the end mark and the stream's checksum) is
// checked as the library checks it: bytes of a damaged block never count as whole. False (nothing
// decided) at a randomised block.
bool DecodeStreamingOwn(const uint8_t* in, size_t inSize, uint32_t rawSize, uint64_t limit, Bzip2Decoded& decoded,
                        std::shared_ptr<ChunkBytes>& out)
{
    out.reset();
    decoded = Bzip2Decoded::Short;
    if (rawSize == 0) {
        decoded = Bzip2Decoded::Whole;
        return true;
    }
    if (inSize == 0 || inSize > UINT32_MAX)
        return true;
    const size_t capacity = size_t(std::min<uint64_t>(rawSize, limit));
    std::shared_ptr<ChunkBytes> bytes = ChunkFor(capacity);
    if (inSize < 4 || std::memcmp(in, "BZh", 3) != 0 || in[3] < '1' || in[3] > '9')
        return true;
    const int level = in[3] - '0';
    const uint64_t total = uint64_t(inSize) * 8;
    using Status = Bzip2BlockDecoder::Status;
    const BlockDecoders::Lent lent(ProcessDecoders());
    Bzip2BlockDecoder& decoder = *lent;
    uint64_t bit = kHeaderBits;
    uint32_t combined = 0;
    bool damaged = false;  // or ended before the bytes were out
    bool inBlock = false;  // the output is full inside a block
    while (bytes->Free() > 0) {
        const Status status = decoder.Decode(in, inSize, bit, level);
        if (status == Status::Randomised)
            return false;
        if (status != Status::Decoded) {
            damaged = true;
            break;
        }
        bytes->Commit(decoder.Emit(bytes->End(), bytes->Free()));
        if (!decoder.Finished()) {
            inBlock = true;
            break;
        }
        if (!decoder.Sound()) {
            damaged = true;
            break;
        }
        combined = CombineCrc(combined, decoder.StoredCrc());
        bit = decoder.End();
    }
    const bool limited = capacity < rawSize;
    if (damaged) {
        decoded = Bzip2Decoded::Short;
    } else if (inBlock) {
        // Cut off at rawSize (past the limit, when that comes first, the chunk fails), once the
        // rest of the block has shown that its bytes are the ones it was made of.
        uint8_t rest[4096];
        while (!decoder.Finished())
            decoder.Emit(rest, sizeof rest);
        decoded = !decoder.Sound() ? Bzip2Decoded::Short
                  : limited        ? Bzip2Decoded::OverLimit
                                   : Bzip2Decoded::Whole;
    } else if (bit + 48 <= total && ReadBits48(in, inSize, bit) == kEndMagic) {
        const bool sound = bit + 80 <= total && ReadBits(in, inSize, bit + 48, 32) == combined;
        decoded = sound && !limited ? Bzip2Decoded::Whole : Bzip2Decoded::Short;
    } else {
        // More blocks: one more byte means the chunk would pass the limit.
        const Status status = decoder.Decode(in, inSize, bit, level);
        if (status == Status::Randomised)
            return false;
        decoded = status != Status::Decoded ? Bzip2Decoded::Short
                  : limited                 ? Bzip2Decoded::OverLimit
                                            : Bzip2Decoded::Whole;
    }
    if (decoded != Bzip2Decoded::OverLimit && bytes->Size())
        out = std::move(bytes);
    return true;
}

Bzip2Decoded DecodeStreaming(const uint8_t* in, size_t inSize, uint32_t rawSize, uint64_t limit,
                             std::shared_ptr<ChunkBytes>& out)
{
    Bzip2Decoded decoded;
    if (DecodeStreamingOwn(in, inSize, rawSize, limit, decoded, out))
        return decoded;
    return DecodeStreamingLibrary(in, inSize, rawSize, limit, out);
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
    std::shared_ptr<ChunkBytes> bytes = ChunkFor(capacity);

    struct DecodedBlock {
        std::vector<uint8_t> bytes;
        bool ok = false;
    };
    std::vector<std::vector<uint8_t>> spare;  // buffers put together already, for the next blocks
    BlockDecoders decoders(threads);          // the workers', which end before it
    OrderedWork<DecodedBlock> work(threads);
    size_t added = 0;
    const auto add = [&] {
        DecodedBlock block;
        if (!spare.empty()) {
            block.bytes = std::move(spare.back());
            spare.pop_back();
        }
        const uint64_t from = blocks[added];
        const uint64_t to = added + 1 < count ? blocks[added + 1] : end;
        work.Add([in, inSize, from, to, &decoders, block = std::move(block)]() mutable {
            const BlockDecoders::Lent decoder(decoders);
            block.ok = DecodeBlock(in, inSize, from, to, *decoder, block.bytes);
            return std::move(block);
        });
        ++added;
    };
    add();
    if (!work.HasThreads())
        return ParallelResult::Fallback;  // no thread to be had: the caller decodes on its own

    decoded = Bzip2Decoded::Short;
    for (size_t i = 0; i < count; ++i) {
        while (added < count && work.Pending() < window)
            add();
        DecodedBlock block = work.Take();
        if (!block.ok)
            return ParallelResult::Fallback;
        const size_t take = std::min(block.bytes.size(), bytes->Free());
        std::memcpy(bytes->End(), block.bytes.data(), take);
        bytes->Commit(take);
        const bool full = take < block.bytes.size();
        spare.push_back(std::move(block.bytes));
        if (full) {
            // rawSize is reached; past the limit, when that comes first, the chunk fails
            decoded = capacity < rawSize ? Bzip2Decoded::OverLimit : Bzip2Decoded::Whole;
            break;
        }
    }
    if (decoded == Bzip2Decoded::Short && bytes->Size() == rawSize)
        decoded = Bzip2Decoded::Whole;
    if (decoded != Bzip2Decoded::OverLimit && bytes->Size())
        out = std::move(bytes);
    return ParallelResult::Done;
}

}  // namespace

void ReleaseBzip2Scratch()
{
    ProcessDecoders().Release();
    ProcessWorkArrays().Release();
}

size_t Bzip2Compress(const uint8_t* data, size_t size, int level, uint8_t* out, size_t capacity, unsigned threads)
{
    if (threads > 1 && size >= size_t(200000) * level && size <= UINT32_MAX) {
        const size_t firstEnd = BlockScanner(data, size, level).Next();
        if (firstEnd < size) {
            size_t produced = 0;
            switch (CompressBlocks(data, size, level, firstEnd, out, capacity, threads, produced)) {
            case Compressed::Done:
                return produced;
            case Compressed::TooLarge:
                return 0;
            case Compressed::Fallback:
                break;
            }
        }
    }
    return CompressWhole(data, size, level, out, capacity, ProcessWorkArrays());
}

bool Bzip2Compress(const uint8_t* data, size_t size, int level, size_t capacity, unsigned threads,
                   std::vector<uint8_t>& out)
{
    out.resize(capacity);
    const size_t produced = Bzip2Compress(data, size, level, out.data(), capacity, threads);
    out.resize(produced);
    return produced > 0;
}

Bzip2Decoded Bzip2Decompress(const uint8_t* in, size_t inSize, uint32_t rawSize, uint64_t limit, unsigned threads,
                             std::shared_ptr<ChunkBytes>& out)
{
    out.reset();
    if (threads > 1 && rawSize > 0 && inSize >= kMinParallelCompressed && inSize <= UINT32_MAX &&
        std::memcmp(in, "BZh", 3) == 0 && in[3] >= '1' && in[3] <= '9') {
        try {
            std::vector<uint64_t> blocks;
            uint64_t end = 0;
            if (FindBlocks(in, inSize, threads, blocks, end) && blocks.size() > 1 &&
                end + 80 <= uint64_t(inSize) * 8) {
                // The stream's checksum over the blocks' checksums tells that the cuts are the real ones.
                uint32_t combined = 0;
                for (uint64_t block : blocks)
                    combined = CombineCrc(combined, uint32_t(ReadBits(in, inSize, block + 48, 32)));
                if (combined == ReadBits(in, inSize, end + 48, 32)) {
                    Bzip2Decoded decoded;
                    if (DecodeBlocks(in, inSize, blocks, end, rawSize, limit, threads, decoded, out) ==
                        ParallelResult::Done)
                        return decoded;
                }
            }
        } catch (const std::bad_alloc&) {
            // Memory ran short with blocks under way on several threads, each with a decoder's
            // arrays and its output: that is all given back now (the threads have ended), and one
            // block at a time on this thread needs less.
        }
        out.reset();
    }
    return DecodeStreaming(in, inSize, rawSize, limit, out);
}
