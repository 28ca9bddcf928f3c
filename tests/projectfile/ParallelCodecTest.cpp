// Chunks (de)compressed block by block on several threads give exactly what one thread gives:
// the same compressed bytes, the same decoded bytes, the same records, also for damaged streams.
#include "ProjectFixture.h"

#include "projectfile/Bzip2Blocks.h"
#include "projectfile/R3ECodecSettings.h"

#include <bzlib.h>

#include <random>

namespace projectfiletest {
namespace {

// Runs of every length around the limits of the compressor's run-length stage (1 to 5, 255, 256
// and longer), so that block cuts fall inside and beside runs.
Bytes Runs(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    const size_t lengths[] = {1, 1, 1, 2, 3, 4, 5, 6, 254, 255, 256, 259, 1000};
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        const uint8_t byte = uint8_t(random() % 7);
        const size_t length = lengths[random() % std::size(lengths)];
        out.insert(out.end(), std::min(length, size - out.size()), byte);
    }
    return out;
}

Bytes Noise(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes out(size);
    for (uint8_t& b : out)
        b = uint8_t(random());
    return out;
}

Bytes LibraryCompress(const Bytes& data, int level)
{
    unsigned int size = unsigned(data.size() + data.size() / 50 + 1024);
    Bytes out(size);
    EXPECT_EQ(BZ_OK, BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                              const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                              unsigned(data.size()), level, 0, 0));
    out.resize(size);
    return out;
}

struct Decoded {
    Bzip2Decoded result;
    Bytes bytes;
    bool operator==(const Decoded&) const = default;
};

Decoded Decode(const Bytes& in, uint32_t rawSize, unsigned threads, uint64_t limit = UINT64_MAX)
{
    std::shared_ptr<ChunkBytes> out;
    const Bzip2Decoded result = Bzip2Decompress(in.data(), in.size(), rawSize, limit, threads, out);
    return {result, out ? Bytes(out->Data(), out->Data() + out->Size()) : Bytes()};
}

TEST(ParallelBzip2, SameBytesAsOneThread)
{
    struct Case {
        const char* what;
        Bytes data;
        int level;
    };
    const Case cases[] = {
        {"runs, 900k blocks", Runs(4'000'000, 1), 9},
        {"runs, 100k blocks", Runs(1'500'000, 2), 1},
        {"long runs", Runs(1'000'000, 3), 1},
        {"noise", Noise(2'500'000, 4), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes library = LibraryCompress(c.data, c.level);
        Bytes parallel;
        ASSERT_TRUE(Bzip2Compress(c.data.data(), c.data.size(), c.level, library.size() + 100, 4, parallel));
        EXPECT_TRUE(parallel == library);
        // Too small an output refuses as the library does.
        EXPECT_FALSE(Bzip2Compress(c.data.data(), c.data.size(), c.level, library.size() - 1, 4, parallel));

        const uint32_t size = uint32_t(c.data.size());
        const Decoded whole = Decode(library, size, 4);
        EXPECT_EQ(Bzip2Decoded::Whole, whole.result);
        EXPECT_TRUE(whole.bytes == c.data);
        EXPECT_TRUE(Decode(library, size / 3, 4) == Decode(library, size / 3, 1)) << "cut at the raw size";
        EXPECT_TRUE(Decode(library, size * 2, 4) == Decode(library, size * 2, 1)) << "raw size claims more";
        EXPECT_EQ(Bzip2Decoded::OverLimit, Decode(library, size, 4, size / 2).result);

        // Damage in a middle block, and a stream cut short: what one thread reads, up to the damage.
        Bytes damaged = library;
        damaged[damaged.size() / 2] ^= 0x10;
        EXPECT_TRUE(Decode(damaged, size, 4) == Decode(damaged, size, 1)) << "damaged";
        const Bytes cut(library.begin(), library.begin() + library.size() * 2 / 3);
        EXPECT_TRUE(Decode(cut, size, 4) == Decode(cut, size, 1)) << "cut";
    }
}

class Capture : public IR3ERecordSink {
public:
    void OnRecord(uint32_t type, Stream& payload) override { records.push_back({type, payload.Bytes()}); }
    std::vector<std::pair<uint32_t, Bytes>> records;
};

TEST(ParallelBzip2, ContainerReadsAndWritesAsOneThread)
{
    // Records of every size in one chunk of many blocks, a second chunk, and a damaged third.
    Stream records;
    std::mt19937 random(5);
    for (int i = 0; i < 400; ++i)
        AddRecord(records, 1 + i % 15, Runs(random() % 20000, i));
    const R3ECodecSettings saved = GetR3ECodecSettings();
    Bytes written[2];
    for (unsigned threads : {1u, 4u}) {
        SetR3ECodecSettings({threads, 0});
        Stream file;
        file.WriteFileHeader(kProducer, nullptr);
        file.WriteChunk(records);
        file.WriteChunkOrStored(records, 1.1f);
        file.WriteChunk(records);
        written[threads == 4] = file.Bytes();
    }
    ASSERT_EQ(written[0].size(), written[1].size());
    EXPECT_TRUE(std::equal(written[0].begin() + 76, written[0].end(), written[1].begin() + 76))
        << "the chunks after the header (its time and file identifier differ)";

    Bytes file = written[1];
    file[file.size() - 5000] ^= 1;  // the third chunk: its CRC fails
    Capture captured[2];
    for (unsigned threads : {1u, 4u}) {
        SetR3ECodecSettings({threads, 0});
        EXPECT_EQ(R3E_READ, ReadContainer(file.data(), uint32_t(file.size()), nullptr, nullptr, kAccepted,
                                          captured[threads == 4]));
    }
    SetR3ECodecSettings(saved);
    EXPECT_EQ(800u, captured[0].records.size());
    EXPECT_TRUE(captured[0].records == captured[1].records);
}

}  // namespace
}  // namespace projectfiletest
