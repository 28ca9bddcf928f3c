// The project's bzip2 decoder against libbz2: the same bytes for every stream the library makes,
// and for damaged, cut and hand-made streams the same verdict as the library's streaming decoder.
#include "ProjectFixture.h"

#include "projectfile/Bzip2Blocks.h"
#include "projectfile/Bzip2Decoder.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>

// Verdicts by name in the tests' messages.
void PrintTo(Bzip2Decoded decoded, std::ostream* out)
{
    static const char* const names[] = {"Whole", "Short", "OverLimit"};
    *out << names[int(decoded)];
}

namespace projectfiletest {
namespace {

struct Decoded {
    Bzip2Decoded result;
    Bytes bytes;
    bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Decoded& d)
{
    PrintTo(d.result, &out);
    return out << ", " << d.bytes.size() << " bytes";
}

Decoded Decode(const Bytes& in, uint32_t rawSize, unsigned threads, uint64_t limit = UINT64_MAX)
{
    std::shared_ptr<ChunkBytes> out;
    const Bzip2Decoded result = Bzip2Decompress(in.data(), in.size(), rawSize, limit, threads, out);
    return {result, out ? Bytes(out->Data(), out->Data() + out->Size()) : Bytes()};
}

// libbz2's streaming decoder as the project used it: up to rawSize bytes, at most limit of them,
// and one byte more to tell a stream past the limit. error tells whether the library reported
// damage on the way, also where the bytes were out already.
Decoded LibraryDecode(const Bytes& in, uint32_t rawSize, uint64_t limit = UINT64_MAX, bool* error = nullptr)
{
    if (rawSize == 0)
        return {Bzip2Decoded::Whole, {}};
    const size_t capacity = size_t(std::min<uint64_t>(rawSize, limit));
    Bytes out(capacity);
    bz_stream bz = {};
    EXPECT_EQ(BZ_OK, BZ2_bzDecompressInit(&bz, 0, 0));
    bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
    bz.avail_in = unsigned(in.size());
    size_t produced = 0;
    int result = BZ_OK;
    while (produced < capacity) {
        bz.next_out = reinterpret_cast<char*>(out.data() + produced);
        bz.avail_out = unsigned(capacity - produced);
        const unsigned offered = bz.avail_out;
        result = BZ2_bzDecompress(&bz);
        produced += offered - bz.avail_out;
        if (error)
            *error = *error || result < 0;
        if (result != BZ_OK || (bz.avail_in == 0 && bz.avail_out != 0))
            break;
    }
    Decoded decoded = {produced == rawSize ? Bzip2Decoded::Whole : Bzip2Decoded::Short, {}};
    if (result == BZ_OK && produced == capacity && capacity < rawSize) {
        char probe;
        bz.next_out = &probe;
        bz.avail_out = 1;
        const int more = BZ2_bzDecompress(&bz);
        if ((more == BZ_OK || more == BZ_STREAM_END) && bz.avail_out == 0)
            decoded.result = Bzip2Decoded::OverLimit;
    }
    BZ2_bzDecompressEnd(&bz);
    if (decoded.result != Bzip2Decoded::OverLimit)
        decoded.bytes.assign(out.begin(), out.begin() + ptrdiff_t(produced));
    return decoded;
}

// Runs of the given lengths of a few byte values, with single bytes between them.
Bytes Runs(size_t size, std::vector<size_t> lengths, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < size) {
        out.insert(out.end(), std::min(lengths[random() % lengths.size()], size - out.size()), uint8_t(random() % 3));
        out.push_back(uint8_t(random()));
    }
    out.resize(size);
    return out;
}

Bytes Repeated(const std::string& pattern, size_t times)
{
    Bytes out;
    for (size_t i = 0; i < times; ++i)
        out.insert(out.end(), pattern.begin(), pattern.end());
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Bzip2Decoder, GivesTheLibrarysBytes)
{
    Bytes all(256);
    std::iota(all.begin(), all.end(), uint8_t(0));
    Bytes walk(300'000);  // every byte value, many times, in a slowly changing order
    for (size_t i = 0; i < walk.size(); ++i)
        walk[i] = uint8_t((i / 7) * 37 + (i % 7));
    struct Case {
        const char* what;
        Bytes data;
        int level;
    };
    const Case cases[] = {
        {"one byte", {'x'}, 9},
        {"all 256 values", all, 9},
        {"noise, level 1, several blocks", Noise(350'000, 1), 1},
        {"noise, level 9", Noise(1'000'000, 2), 9},
        {"runs of 3, 4 and 5", Runs(200'000, {3, 4, 5}, 3), 1},
        {"runs of 255 and 256", Runs(400'000, {255, 256}, 4), 1},
        {"runs of 1000 and more", Runs(2'000'000, {1000, 4000}, 5), 1},
        // Behind blocks enough for several threads, a block that gives fifty times its size.
        {"a far-expanding block behind noise", Concat({Noise(150'000, 15), Bytes(4'000'000, 7)}), 1},
        {"ends in a run of 4", Concat({Noise(1000, 6), Bytes(4, 'z')}), 9},
        {"ends in a run of 260", Concat({Noise(1000, 7), Bytes(260, 'z')}), 9},
        {"one byte value only", Bytes(3'000'000, 0), 9},
        {"every value, changing order", walk, 1},
        // A block whose text repeats: its rows make one cycle per repetition.
        {"a block of one pattern", Repeated("abcd", 24'000), 1},
        // The compressor fills a block up to 19 bytes below its size: the first block is full
        // and the next one holds a single byte.
        {"an almost full block", Noise(99'981 + 1, 8), 1},
        {"a full block", Noise(899'981, 9), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes stream = LibraryCompress(c.data, c.level);
        const uint32_t size = uint32_t(c.data.size());
        for (unsigned threads : {1u, 4u}) {
            const Decoded d = Decode(stream, size, threads);
            EXPECT_EQ(Bzip2Decoded::Whole, d.result) << threads << " threads";
            EXPECT_TRUE(d.bytes == c.data) << threads << " threads";
        }
        // Cut at the raw size, a raw size that claims more, and a limit below the data.
        for (const auto& [rawSize, limit] : {std::pair<uint32_t, uint64_t>{size / 2, UINT64_MAX},
                                              {size + 10, UINT64_MAX},
                                              {size, size / 2}}) {
            SCOPED_TRACE(testing::Message() << "raw size " << rawSize << ", limit " << limit);
            EXPECT_EQ(LibraryDecode(stream, rawSize, limit), Decode(stream, rawSize, 1, limit));
        }
    }
}

// Refused wherever the library refuses, also where it reports damage with the bytes out already,
// and whole where the library gives the data's bytes; never whole with other bytes than the data's.
// (Cut inside a damaged block, the library gives its bytes without looking at its checksum.)
void ExpectAsLibrary(const Bytes& stream, const Bytes& data, const std::string& what)
{
    const uint32_t rawSize = uint32_t(data.size());
    bool error = false;
    const Decoded library = LibraryDecode(stream, rawSize, UINT64_MAX, &error);
    const Decoded own = Decode(stream, rawSize, 1);
    if (library.result != Bzip2Decoded::Whole || error) {
        EXPECT_EQ(Bzip2Decoded::Short, own.result) << what;
    } else if (library.bytes == data) {
        EXPECT_EQ(Bzip2Decoded::Whole, own.result) << what;
    }
    if (own.result == Bzip2Decoded::Whole) {
        EXPECT_TRUE(own.bytes == data) << what;
    }
}

TEST(Bzip2Decoder, DamagedStreamsAreRefusedWhereTheLibraryRefusesThem)
{
    // Three blocks of level 1.
    const Bytes data = Concat({Runs(120'000, {1, 2, 5, 300}, 11), Noise(30'000, 12), Runs(60'000, {4, 50}, 13)});
    const Bytes stream = LibraryCompress(data, 1);
    const uint64_t bits = stream.size() * 8;
    // Bits of the stream's and the first block's headers and tables, then bits all over.
    std::vector<uint64_t> flips;
    std::mt19937 random(14);
    for (uint64_t bit = 0; bit < 1200; bit += 1 + random() % 3)
        flips.push_back(bit);
    for (uint64_t bit = 1200; bit < bits; bit += 1 + random() % 600)
        flips.push_back(bit);
    for (const uint64_t bit : flips) {
        Bytes damaged = stream;
        damaged[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
        ExpectAsLibrary(damaged, data, "bit " + std::to_string(bit) + " flipped");
    }
    for (size_t cut = 0; cut < stream.size(); cut += 1 + random() % 300)
        ExpectAsLibrary(Bytes(stream.begin(), stream.begin() + ptrdiff_t(cut)), data, "cut at " + std::to_string(cut));
}

// Random bytes from 1 to 255, none equal to the one before: the compressor's run-length stage
// keeps them one for one.
Bytes Distinct(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes out;
    uint8_t last = 0;
    while (out.size() < size) {
        const uint8_t b = uint8_t(1 + random() % 255);
        if (b != last)
            out.push_back(last = b);
    }
    return out;
}

Bytes Flipped(Bytes stream, uint64_t bit)
{
    stream[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
    return stream;
}

// The bit where the end mark of a stream that ends with it, its checksum and up to 7 bits starts.
uint64_t EndMarkBit(const Bytes& stream)
{
    const uint64_t total = stream.size() * 8;
    for (uint64_t pad = 0; pad < 8; ++pad) {
        uint64_t mark = 0;
        for (uint64_t bit = total - pad - 80; bit < total - pad - 32; ++bit)
            mark = mark << 1 | (stream[bit / 8] >> (7 - bit % 8) & 1);
        if (mark == 0x177245385090ull)
            return total - pad - 80;
    }
    ADD_FAILURE() << "no end mark";
    return 0;
}

// A block whose bytes end in a run of four ends with the run's count, 0 here: when the raw size
// ends with the block, that count still belongs to it, and what follows the block (the end mark
// and the stream's checksum, or the next block) is checked as when the raw size ends with any
// other block.
TEST(Bzip2Decoder, ARunOfFourAtTheRawSizeIsNotTheEndOfTheChecks)
{
    const std::string text = "hello world, four equal bytes at the end: ";
    const Bytes hello = Concat({Bytes(text.begin(), text.end()), Bytes(4, 0)});
    const Bytes small = LibraryCompress(hello, 9);
    const uint64_t endMark = EndMarkBit(small);

    // Level 1 fills a block with 99,981 bytes of the run-length stage, where a run of four takes
    // five: the first block ends with the zeros, the next starts with the bytes after them.
    const size_t first = 99'980;
    const Bytes data = Concat({Distinct(first - 4, 21), Bytes(4, 0), Distinct(20'000, 22)});
    const Bytes two = LibraryCompress(data, 1);
    Bzip2BlockDecoder block;
    ASSERT_EQ(Bzip2BlockDecoder::Status::Decoded, block.Decode(two.data(), two.size(), 32, 1));
    Bytes firstBytes(data.size());
    firstBytes.resize(block.Emit(firstBytes.data(), firstBytes.size()));
    ASSERT_TRUE(block.Sound());
    ASSERT_EQ(first, firstBytes.size());
    const uint64_t nextBlock = block.End();

    struct Case {
        const char* what;
        Bytes stream;
        const Bytes& data;
        uint32_t rawSize;
        uint64_t limit;
        Bzip2Decoded expected;
    };
    const uint32_t helloSize = uint32_t(hello.size());
    const Case cases[] = {
        {"sound", small, hello, helloSize, UINT64_MAX, Bzip2Decoded::Whole},
        {"the stream's checksum damaged", Flipped(small, endMark + 60), hello, helloSize, UINT64_MAX,
         Bzip2Decoded::Short},
        {"the end mark damaged", Flipped(small, endMark + 20), hello, helloSize, UINT64_MAX, Bzip2Decoded::Short},
        // The limit ends with the stream: it holds no byte past it, and the chunk is short.
        {"a limit at the stream's end", small, hello, helloSize + 1, helloSize, Bzip2Decoded::Short},
        {"two blocks, cut after the first", two, data, first, UINT64_MAX, Bzip2Decoded::Whole},
        {"the next block damaged", Flipped(two, nextBlock + 20), data, first, UINT64_MAX, Bzip2Decoded::Short},
        {"a limit after the first block", two, data, uint32_t(data.size()), first, Bzip2Decoded::OverLimit},
        {"a limit after the first block, the next one damaged", Flipped(two, nextBlock + 20), data,
         uint32_t(data.size()), first, Bzip2Decoded::Short},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool error = false;
        const Decoded library = LibraryDecode(c.stream, c.rawSize, c.limit, &error);
        EXPECT_EQ(c.expected, error ? Bzip2Decoded::Short : library.result) << "the library's verdict";
        for (unsigned threads : {1u, 2u, 4u}) {
            const Decoded own = Decode(c.stream, c.rawSize, threads, c.limit);
            EXPECT_EQ(c.expected, own.result) << threads << " threads";
            if (own.result == Bzip2Decoded::Whole) {
                EXPECT_TRUE(own.bytes == Bytes(c.data.begin(), c.data.begin() + c.rawSize)) << threads << " threads";
            }
        }
    }
}

// ---- Hand-made streams ----

class Bits {
public:
    void Put(uint64_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            m_bits.push_back(uint8_t(value >> i & 1));
    }
    Bytes Packed() const
    {
        Bytes out((m_bits.size() + 7) / 8);
        for (size_t i = 0; i < m_bits.size(); ++i)
            out[i / 8] |= uint8_t(m_bits[i] << (7 - i % 8));
        return out;
    }

private:
    std::vector<uint8_t> m_bits;
};

// The block's bytes before the run-length stage from its last column and origin, walked as the
// format defines them, and the bytes they stand for.
Bytes Untransformed(const Bytes& last, uint32_t origin)
{
    std::vector<uint32_t> next(last.size());
    size_t start[257] = {};
    for (uint8_t b : last)
        ++start[b + 1];
    for (int c = 0; c < 256; ++c)
        start[c + 1] += start[c];
    for (size_t i = 0; i < last.size(); ++i)
        next[start[last[i]]++] = uint32_t(i);
    Bytes text;
    for (uint32_t row = next[origin], k = 0; k < last.size(); ++k, row = next[row])
        text.push_back(last[row]);
    return text;
}

Bytes RunsUndone(const Bytes& text)
{
    Bytes out;
    int run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (run == 4) {
            out.insert(out.end(), text[i], out.back());
            run = 0;
            continue;
        }
        run = (run > 0 && text[i] == out.back()) ? run + 1 : 1;
        out.push_back(text[i]);
    }
    return out;
}

// The last column and origin of the sorted rotations of a short text.
std::pair<Bytes, uint32_t> Transformed(const Bytes& text)
{
    const size_t n = text.size();
    std::vector<size_t> rows(n);
    std::iota(rows.begin(), rows.end(), size_t(0));
    std::sort(rows.begin(), rows.end(), [&](size_t a, size_t b) {
        for (size_t k = 0; k < n; ++k)
            if (text[(a + k) % n] != text[(b + k) % n])
                return text[(a + k) % n] < text[(b + k) % n];
        return false;
    });
    Bytes last;
    uint32_t origin = 0;
    for (size_t r = 0; r < n; ++r) {
        last.push_back(text[(rows[r] + n - 1) % n]);
        if (rows[r] == 0)
            origin = uint32_t(r);
    }
    return {last, origin};
}

// One block written field by field, every code of one length; the fields a case changes.
struct Block {
    Bytes last;
    uint32_t origin = 0;
    int level = 9;
    std::vector<uint8_t> used;  // the byte values the block says it uses (none: those of `last`)
    unsigned groups = 2;
    int selectors = -1;            // written selector count (-1: as many as the symbols need)
    unsigned firstSelector = 0;    // the first selector's move-to-front position
    int codeLength = -1;           // the length of every code (-1: what the alphabet needs)
    bool randomised = false;
    bool wrongCrc = false;
};

Bytes StreamOf(const Block& b)
{
    std::vector<uint8_t> used = b.used;
    if (used.empty()) {
        bool seen[256] = {};
        for (uint8_t c : b.last)
            seen[c] = true;
        for (int c = 0; c < 256; ++c)
            if (seen[c])
                used.push_back(uint8_t(c));
    }
    // Move-to-front positions with zero runs in RUNA/RUNB digits, then the end of block.
    std::vector<unsigned> symbols;
    std::vector<uint8_t> list = used;
    size_t zeros = 0;
    const auto flush = [&] {
        // Bijective base 2: RUNA counts 1, RUNB 2, at each digit's weight.
        for (; zeros > 0; zeros = (zeros - 1) / 2) {
            symbols.push_back(zeros % 2 ? 0 : 1);
            zeros -= zeros % 2 ? 0 : 1;
        }
    };
    for (uint8_t c : b.last) {
        const size_t k = size_t(std::find(list.begin(), list.end(), c) - list.begin());
        if (k == 0) {
            ++zeros;
            continue;
        }
        flush();
        symbols.push_back(unsigned(k) + 1);
        list.erase(list.begin() + ptrdiff_t(k));
        list.insert(list.begin(), c);
    }
    flush();
    const unsigned alphabet = unsigned(used.size()) + 2;
    symbols.push_back(alphabet - 1);
    unsigned length = 1;
    while ((1u << length) < alphabet)
        ++length;
    if (b.codeLength >= 0)
        length = unsigned(b.codeLength);

    const Bytes output = b.origin < b.last.size() ? RunsUndone(Untransformed(b.last, b.origin)) : Bytes();
    const uint32_t crc = ~Bzip2BlockDecoder::UpdateCrc(0xFFFFFFFFu, output.data(), output.size()) ^
                         (b.wrongCrc ? 1u : 0u);
    Bits bits;
    bits.Put('B', 8), bits.Put('Z', 8), bits.Put('h', 8), bits.Put('0' + b.level, 8);
    bits.Put(0x314159265359ull, 48);
    bits.Put(crc, 32);
    bits.Put(b.randomised, 1);
    bits.Put(b.origin, 24);
    unsigned ranges = 0;
    for (uint8_t c : used)
        ranges |= 0x8000u >> (c / 16);
    bits.Put(ranges, 16);
    for (unsigned r = 0; r < 16; ++r) {
        if (!(ranges & (0x8000u >> r)))
            continue;
        unsigned values = 0;
        for (uint8_t c : used)
            if (c / 16 == r)
                values |= 0x8000u >> (c % 16);
        bits.Put(values, 16);
    }
    bits.Put(b.groups, 3);
    const size_t selectors = b.selectors >= 0 ? size_t(b.selectors) : (symbols.size() + 49) / 50;
    bits.Put(selectors, 15);
    for (size_t s = 0; s < selectors; ++s) {
        for (unsigned k = 0; k < (s == 0 ? b.firstSelector : 0); ++k)
            bits.Put(1, 1);
        bits.Put(0, 1);
    }
    for (unsigned g = 0; g < b.groups; ++g) {
        bits.Put(length, 5);
        for (unsigned s = 0; s < alphabet; ++s)
            bits.Put(0, 1);
    }
    for (unsigned s : symbols)
        bits.Put(s, int(std::min(length, 24u)));
    bits.Put(0x177245385090ull, 48);
    bits.Put(crc, 32);  // one block: the stream's checksum is the block's
    return bits.Packed();
}

TEST(Bzip2Decoder, HandMadeBlocksAtTheFormatsLimits)
{
    const Bytes text = {'h', 'o', 'u', 's', 'e', ' ', 'a', 'n', 'd', ' ', 'p', 'o', 'o', 'l'};
    const auto [last, origin] = Transformed(text);
    const auto [lastRun, originRun] = Transformed({'a', 'b', 'b', 'b', 'b', 3, 'c'});
    const auto [lastTail, originTail] = Transformed({'a', 'b', 'b', 'b', 'b'});  // a run of 4 lacks its count
    const Block plain = {last, origin};
    const auto with = [&](auto change) {
        Block b = plain;
        change(b);
        return b;
    };
    struct Case {
        const char* what;
        Block block;
        bool accepted;
    };
    const Case cases[] = {
        {"a plain block", plain, true},
        {"a run of 4 and its count", {lastRun, originRun}, true},
        {"a run of 4 at the end without its count", {lastTail, originTail}, false},
        {"a wrong checksum", with([](Block& b) { b.wrongCrc = true; }), false},
        {"one group", with([](Block& b) { b.groups = 1; }), false},
        {"six groups", with([](Block& b) { b.groups = 6; }), true},
        {"seven groups", with([](Block& b) { b.groups = 7; }), false},
        {"no selectors", with([](Block& b) { b.selectors = 0; }), false},
        {"a selector past the groups", with([](Block& b) { b.firstSelector = 2; }), false},
        {"the most selectors used", with([](Block& b) { b.selectors = 18002; }), true},
        {"selectors past the most used, dropped", with([](Block& b) { b.selectors = 32767; }), true},
        {"code length 0", with([](Block& b) { b.codeLength = 0; }), false},
        {"code length 21", with([](Block& b) { b.codeLength = 21; }), false},
        {"codes of 20 bits", with([](Block& b) { b.codeLength = 20; }), true},
        {"no byte values", with([](Block& b) { b.used = {}, b.last = {}; }), false},
        {"no bytes in the block", with([](Block& b) { b.used = {'a'}, b.last = {}; }), false},
        {"origin at the block's size", with([](Block& b) { b.origin = uint32_t(b.last.size()); }), false},
        {"origin far past the block", with([](Block& b) { b.origin = 0xFFFFFF; }), false},
        // Too short for randomising to touch a byte: the library's decoder takes it.
        {"randomised", with([](Block& b) { b.randomised = true; }), true},
        {"one byte value filling a level-1 block", {Bytes(100'000, 'q'), 0, 1}, true},
        {"one byte value past a level-1 block", {Bytes(100'001, 'q'), 0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Block& block = c.block;
        const Bytes stream = StreamOf(block);
        const Bytes expected = block.origin < block.last.size() ? RunsUndone(Untransformed(block.last, block.origin))
                                                                 : Bytes();
        const uint32_t size = uint32_t(std::max<size_t>(expected.size(), 1));
        const Decoded own = Decode(stream, size, 1);
        EXPECT_EQ(c.accepted ? Bzip2Decoded::Whole : Bzip2Decoded::Short, own.result);
        if (c.accepted) {
            EXPECT_TRUE(own.bytes == expected);
        }
        // The library asked for more than the block holds, so that it reaches the block's end
        // and its checks.
        bool error = false;
        const Decoded library = LibraryDecode(stream, size + 1000, UINT64_MAX, &error);
        EXPECT_EQ(c.accepted, !error && library.bytes == expected) << "the library's verdict";
    }
}

// ---- Streams joined from the blocks of others ----

// One block of a stream: its bits from its start mark on, one a byte.
struct StreamBlock {
    std::vector<uint8_t> bits;

    uint64_t Get(uint64_t at, int n) const
    {
        uint64_t value = 0;
        for (int i = 0; i < n; ++i)
            value = value << 1 | bits[at + uint64_t(i)];
        return value;
    }
    void Set(uint64_t at, uint64_t value, int n)
    {
        for (int i = 0; i < n; ++i)
            bits[at + uint64_t(i)] = uint8_t(value >> (n - 1 - i) & 1);
    }
    uint32_t Crc() const { return uint32_t(Get(48, 32)); }
};

// The block of a stream that holds one.
StreamBlock OnlyBlock(const Bytes& stream)
{
    StreamBlock block;
    for (uint64_t bit = 32, end = EndMarkBit(stream); bit < end; ++bit)
        block.bits.push_back(uint8_t(stream[bit / 8] >> (7 - bit % 8) & 1));
    return block;
}

// One stream of the blocks, with the stream's checksum over the checksums they carry.
Bytes Joined(const std::vector<StreamBlock>& blocks, int level)
{
    Bytes out;
    uint64_t written = 0;
    const auto put = [&](uint64_t value, int n) {
        for (int i = n - 1; i >= 0; --i, ++written) {
            if (written % 8 == 0)
                out.push_back(0);
            out.back() |= uint8_t((value >> i & 1) << (7 - written % 8));
        }
    };
    put('B', 8), put('Z', 8), put('h', 8), put('0' + level, 8);
    uint32_t combined = 0;
    for (const StreamBlock& block : blocks) {
        for (uint8_t bit : block.bits)
            put(bit, 1);
        combined = ((combined << 1) | (combined >> 31)) ^ block.Crc();
    }
    put(0x177245385090ull, 48);
    put(combined, 32);
    return out;
}

// The data's block with the randomised bit set, as very old compressors wrote blocks, carrying the
// checksum of the bytes the library makes of it (the randomising changes some): bytes receives them.
StreamBlock RandomisedBlock(const Bytes& data, int level, Bytes& bytes)
{
    StreamBlock block = OnlyBlock(LibraryCompress(data, level));
    block.Set(80, 1, 1);
    // The library writes the block's bytes before it finds the checksum wrong.
    bytes = LibraryDecode(Joined({block}, level), uint32_t(2 * data.size())).bytes;
    block.Set(48, ~Bzip2BlockDecoder::UpdateCrc(0xFFFFFFFFu, bytes.data(), bytes.size()), 32);
    return block;
}

// A stream whose first block is randomised goes to the library's decoder, which checks a block only
// after its last byte: the block that the raw size (or the limit) cuts is checked to its end all the
// same, and a stream of ordinary blocks with the same damage gets the same verdict.
TEST(Bzip2Decoder, ADamagedBlockCutByTheRawSizeIsShortBehindARandomisedBlock)
{
    const Bytes firstData = Noise(60'000, 31), secondData = Noise(60'000, 32), thirdData = Noise(60'000, 33);
    Bytes randomisedBytes;
    const StreamBlock randomised = RandomisedBlock(firstData, 1, randomisedBytes);
    ASSERT_NE(firstData, randomisedBytes);
    {
        bool error = false;
        const Bytes alone = Joined({randomised}, 1);
        ASSERT_EQ(Bzip2Decoded::Whole, LibraryDecode(alone, uint32_t(randomisedBytes.size()), UINT64_MAX, &error).result);
        ASSERT_FALSE(error);
    }
    const StreamBlock secondBlock = OnlyBlock(LibraryCompress(secondData, 1));
    const StreamBlock thirdBlock = OnlyBlock(LibraryCompress(thirdData, 1));

    enum Damage { None, FirstChecksum, FirstOrigin, SecondChecksum, SecondOrigin, SecondStartMark };
    const auto damaged = [](StreamBlock block, bool ofThisBlock, Damage damage) {
        if (!ofThisBlock)
            return block;
        switch (damage) {
        case FirstChecksum:
        case SecondChecksum:
            block.Set(79, block.Get(79, 1) ^ 1, 1);
            break;
        case FirstOrigin:
        case SecondOrigin: {
            // Another row of the block: other bytes, which only the checksum tells.
            const uint64_t origin = block.Get(81, 24);
            block.Set(81, origin > 0 ? origin - 1 : 1, 24);
            break;
        }
        case SecondStartMark:
            block.Set(20, block.Get(20, 1) ^ 1, 1);
            break;
        case None:
            break;
        }
        return block;
    };
    enum Cut { InFirst, AtFirstEnd, InSecond };
    struct Case {
        const char* what;
        Damage damage;
        Cut cut;
        bool limited;  // the limit at the cut, the raw size the whole stream's
        Bzip2Decoded expected;
    };
    const Case cases[] = {
        {"sound, cut inside the first block", None, InFirst, false, Bzip2Decoded::Whole},
        {"sound, cut inside the second block", None, InSecond, false, Bzip2Decoded::Whole},
        {"the first block's checksum wrong, cut inside it", FirstChecksum, InFirst, false, Bzip2Decoded::Short},
        {"the first block's origin changed, cut inside it", FirstOrigin, InFirst, false, Bzip2Decoded::Short},
        {"the second block's origin changed, cut inside it", SecondOrigin, InSecond, false, Bzip2Decoded::Short},
        {"the first block's checksum wrong, cut inside the second", FirstChecksum, InSecond, false,
         Bzip2Decoded::Short},
        // Damage behind the block that the raw size cuts is not the bytes' damage.
        {"the second block's checksum wrong, cut inside the first", SecondChecksum, InFirst, false,
         Bzip2Decoded::Whole},
        // Where the bytes end with a block, what follows it is read as far as its symbols.
        {"the second block's checksum wrong, cut at the end of the first", SecondChecksum, AtFirstEnd, false,
         Bzip2Decoded::Whole},
        {"the second block's start mark damaged, cut at the end of the first", SecondStartMark, AtFirstEnd, false,
         Bzip2Decoded::Short},
        {"a limit inside the first block", None, InFirst, true, Bzip2Decoded::OverLimit},
        {"a limit inside the first block, its checksum wrong", FirstChecksum, InFirst, true, Bzip2Decoded::Short},
        {"a limit inside the first block, its origin changed", FirstOrigin, InFirst, true, Bzip2Decoded::Short},
        {"a limit at the end of the first block", None, AtFirstEnd, true, Bzip2Decoded::OverLimit},
    };
    for (const bool randomisedFirst : {true, false}) {
        const StreamBlock firstBlock = randomisedFirst ? randomised : OnlyBlock(LibraryCompress(firstData, 1));
        const Bytes& firstBytes = randomisedFirst ? randomisedBytes : firstData;
        const Bytes data = Concat({firstBytes, secondData, thirdData});
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (randomisedFirst ? ", randomised" : ", ordinary")
                                            << " first block");
            const bool firstDamaged = c.damage == FirstChecksum || c.damage == FirstOrigin;
            const Bytes stream =
                Joined({damaged(firstBlock, firstDamaged, c.damage), damaged(secondBlock, !firstDamaged, c.damage), thirdBlock}, 1);
            const size_t cut = c.cut == InFirst ? firstBytes.size() / 2
                               : c.cut == AtFirstEnd ? firstBytes.size()
                                                     : firstBytes.size() + secondData.size() / 2;
            const uint32_t rawSize = uint32_t(c.limited ? data.size() : cut);
            const uint64_t limit = c.limited ? cut : UINT64_MAX;
            for (unsigned threads : {1u, 2u, 4u}) {
                const Decoded own = Decode(stream, rawSize, threads, limit);
                EXPECT_EQ(c.expected, own.result) << threads << " threads";
                if (own.result == Bzip2Decoded::Whole) {
                    EXPECT_TRUE(own.bytes == Bytes(data.begin(), data.begin() + ptrdiff_t(rawSize)))
                        << threads << " threads";
                }
            }
        }
    }
}

// A stream that holds exactly the limit's bytes is short of a raw size above it wherever its input
// ends: also where it ends with the last block's last byte, so that nothing tells a block's end
// by input taken. A limit one byte below is passed all the same.
TEST(Bzip2Decoder, AStreamOfExactlyTheLimitIsShortWhereverItsInputEnds)
{
    const Bytes firstData = Noise(60'000, 41), secondData = Noise(60'000, 42);
    Bytes randomisedBytes;
    const StreamBlock randomised = RandomisedBlock(firstData, 1, randomisedBytes);
    const StreamBlock second = OnlyBlock(LibraryCompress(secondData, 1));
    enum Cut { EndMarkAndChecksum, InsideTheEndMark, TheLastBlocksLastByte };
    struct Case {
        const char* what;
        Cut cut;
        size_t belowTheData;  // the limit that much below the data's size
        Bzip2Decoded expected;
    };
    const Case cases[] = {
        {"the whole stream", EndMarkAndChecksum, 0, Bzip2Decoded::Short},
        {"input ending inside the end mark", InsideTheEndMark, 0, Bzip2Decoded::Short},
        {"input ending with the last block's last byte", TheLastBlocksLastByte, 0, Bzip2Decoded::Short},
        {"input ending with the last block's last byte, a limit one byte below", TheLastBlocksLastByte, 1,
         Bzip2Decoded::OverLimit},
    };
    for (const bool randomisedFirst : {true, false}) {
        const StreamBlock first = randomisedFirst ? randomised : OnlyBlock(LibraryCompress(firstData, 1));
        const Bytes data = Concat({randomisedFirst ? randomisedBytes : firstData, secondData});
        const Bytes stream = Joined({first, second}, 1);
        const size_t blocksEnd = (32 + first.bits.size() + second.bits.size() + 7) / 8;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (randomisedFirst ? ", randomised" : ", ordinary")
                                            << " first block");
            const size_t kept = c.cut == EndMarkAndChecksum ? stream.size()
                                : c.cut == InsideTheEndMark ? blocksEnd + 2
                                                            : blocksEnd;
            const Bytes input(stream.begin(), stream.begin() + ptrdiff_t(kept));
            const uint64_t limit = data.size() - c.belowTheData;
            for (unsigned threads : {1u, 2u, 4u}) {
                const Decoded own = Decode(input, uint32_t(data.size() + 4099), threads, limit);
                EXPECT_EQ(c.expected, own.result) << threads << " threads";
                if (own.result == Bzip2Decoded::Short) {
                    EXPECT_TRUE(own.bytes == data) << threads << " threads";
                }
            }
        }
    }
}

}  // namespace
}  // namespace projectfiletest
