/*
 * Checks the chunked project container from both ends: the bytes that the stream class writes, and
 * what ReadContainer hands to a record sink when those bytes are intact, cut or altered. The tests
 * build records in a Stream, wrap them into chunks behind a file header, and finish the file into
 * a plain byte vector. They then patch that vector at known offsets and read it back through a
 * sink that copies each record it is given. The offsets rest on a 76-byte file header, a 20-byte
 * chunk header and an 8-byte record header, so a change of layout has to be followed through the
 * literals in the tests.
 */
#include "projectfile/CP3DCodec.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Stream = CP3DCodec::BlobStorageData;
using Bytes = std::vector<uint8_t>;

constexpr GUID kProducer = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kOther = {0x87654321, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
// The list ends at the null entry. The matching producer comes second, so a reader that looked
// only at the first entry would refuse the files built here.
const GUID* const kAccepted[] = {&kOther, &kProducer, nullptr};

// Reads little-endian without a bounds check, so at + 3 must lie inside b. The top byte is widened
// to unsigned first, because a value of 0x80 or more shifted by 24 does not fit a signed int.
uint32_t U32At(const Bytes& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// Overwrites four bytes in place and updates no checksum. A chunk's CRC covers its stored bytes
// only, so patching another chunk header field leaves the CRC valid, while patching a record means
// computing it again.
void PutU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A record is its type, its payload size and the payload, with no NUL and no padding: "alpha"
// takes 8 + 5 = 13 bytes.
void AddRecord(Stream& records, uint32_t type, const std::string& payload)
{
    records.AppendU32(type);
    records.AppendU32(uint32_t(payload.size()));
    records.Append(payload.data(), uint32_t(payload.size()));
}

struct Captured {
    uint32_t type;
    std::string payload;
    bool operator==(const Captured& o) const { return type == o.type && payload == o.payload; }
};

// Copies each payload into a string of its own, so the records can be compared after ReadContainer
// has returned. It then leaves the payload stream partly read on purpose.
class Capture : public IR3ERecordSink {
public:
    void OnRecord(uint32_t type, Stream& payload) override
    {
        records.push_back({type, std::string(payload.View().begin(), payload.View().end())});
        // Handlers may read any part of their payload; the loop does not depend on it.
        payload.Skip(payload.Remaining() / 2);
    }
    std::vector<Captured> records;
};

// The block from FinishFile belongs to the caller and is released with free, so its bytes are
// copied out first. Should the call fail and leave the null and zero in place, the result is an
// empty vector.
Bytes Finish(const Stream& file)
{
    uint8_t* block = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(file.FinishFile(&block, &size));
    Bytes out(block, block + size);
    std::free(block);
    return out;
}

// A header, a bzip2 chunk {1 "alpha", 2 "beta"}, a stored chunk {3 "gamma"}, the end.
struct SmallFile {
    // Each chunk's offset is noted just before the chunk is written, so tests can address its
    // header fields without knowing how long the compressed data is. The first offset is 76, right
    // after the file header.
    SmallFile()
    {
        file.WriteFileHeader(kProducer, &time);
        firstChunk = file.Size();
        Stream a;
        AddRecord(a, 1, "alpha");
        AddRecord(a, 2, "beta");
        file.WriteChunk(a);
        secondChunk = file.Size();
        Stream b;
        AddRecord(b, 3, "gamma");
        file.WriteChunkOrStored(b, 1.1f);  // too small to shrink
        bytes = Finish(file);
    }
    Stream file;
    FILETIME time = {};
    uint32_t firstChunk = 0;
    uint32_t secondChunk = 0;
    Bytes bytes;
    // Must list the records in the order the constructor writes them; tests compare it with what
    // was read, whole or as a prefix.
    const std::vector<Captured> all = {{1, "alpha"}, {2, "beta"}, {3, "gamma"}};
};

// The accepted flag is true for a partly read file too, so it tells only whether the header was
// let through. Use ReadResult where full and partial reads must be told apart.
std::vector<Captured> Read(const Bytes& bytes, bool* accepted = nullptr, const GUID* const* ids = kAccepted)
{
    Capture capture;
    const R3EContainerRead read = ReadContainer(bytes.data(), uint32_t(bytes.size()), nullptr, nullptr, ids, capture);
    if (accepted)
        *accepted = read == R3E_READ || read == R3E_READ_PARTLY;
    return capture.records;
}

R3EContainerRead ReadResult(const Bytes& bytes)
{
    Capture capture;
    return ReadContainer(bytes.data(), uint32_t(bytes.size()), nullptr, nullptr, kAccepted, capture);
}

TEST(BlobStorageData, ReadsStayInsideTheStream)
{
    Stream s;
    const uint8_t bytes[] = {1, 2, 3, 'a', 'b', 0, 'c'};
    s.Append(bytes, sizeof bytes);
    s.Rewind();

    uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // Eight bytes are asked of a stream of seven. A read that cannot be met in full copies nothing
    // and leaves the position alone.
    EXPECT_FALSE(s.Read(out, 8));
    EXPECT_EQ(9, out[0]);
    EXPECT_EQ(0u, s.Position());
    EXPECT_FALSE(s.Skip(8));
    // Position 7 is the end of the stream and may be sought, 8 may not. Reads at the end return
    // the fallback passed in.
    EXPECT_TRUE(s.Seek(7));
    EXPECT_FALSE(s.Seek(8));
    EXPECT_EQ(0xABCDu, s.ReadU32(0xABCD));
    EXPECT_EQ(0x5A, s.ReadByte(0x5A));

    s.Seek(3);
    std::string text = "untouched";
    EXPECT_TRUE(s.ReadString(text));
    EXPECT_EQ("ab", text);
    EXPECT_EQ(6u, s.Position());
    EXPECT_FALSE(s.ReadString(text));  // "c" has no NUL
    EXPECT_EQ("ab", text);
    EXPECT_EQ(6u, s.Position());

    s.Seek(1);
    Stream part;
    // From position 1 six bytes remain, so taking 7 fails without moving the source. Taking 2
    // moves it to 3, and the new stream starts at its own position 0.
    EXPECT_FALSE(part.TakeBytes(s, 7));
    EXPECT_EQ(1u, s.Position());
    EXPECT_TRUE(part.TakeBytes(s, 2));
    EXPECT_EQ(3u, s.Position());
    EXPECT_EQ((Bytes{2, 3}), part.Bytes());
    EXPECT_EQ(0u, part.Position());
    EXPECT_EQ(0u, part.ReadU32(0));  // two bytes are not a u32
    EXPECT_EQ(0u, part.Position());
}

TEST(BlobStorageData, CrcAndSignature)
{
    Stream s;
    s.Append("123456789", 9);
    // This is the published check value of the common CRC-32 for these nine digits.
    EXPECT_EQ(0xCBF43926u, s.Crc32());
    uint8_t signature[16];
    R3ESignature(signature);
    // WrittenLayout takes its expected bytes from R3ESignature itself and would not notice a
    // changed signature; these literal bytes do.
    const uint8_t expected[16] = {0xf1, 0xd3, 0xff, 0x84, 0x43, 0x29, 0x77, 0x32,
                                  0x86, 0x2d, 0xf2, 0x1d, 0xc4, 0xe5, 0x72, 0x62};
    EXPECT_EQ(0, std::memcmp(expected, signature, 16));
}

TEST(BlobStorageData, CompressionRoundTrip)
{
    Stream s;
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "record " + std::to_string(i % 17) + ";";
    s.Append(text.data(), uint32_t(text.size()));
    Stream packed = s;
    ASSERT_TRUE(packed.Compress(false));
    EXPECT_LT(packed.Size(), s.Size() / 4);
    Stream unpacked = packed;
    EXPECT_TRUE(unpacked.Decompress(s.Size()));
    EXPECT_EQ(s.Bytes(), unpacked.Bytes());

    // A damaged raw size neither allocates for it nor loses what the stream holds.
    unpacked = packed;
    EXPECT_FALSE(unpacked.Decompress(0xFFFFFFF0u));
    EXPECT_EQ(s.Bytes(), unpacked.Bytes());
    unpacked = packed;
    // The raw size acts as a cap: reaching it counts as success even with more data left, whereas
    // data that ends before it returns false and keeps what was unpacked.
    EXPECT_TRUE(unpacked.Decompress(10));
    EXPECT_EQ(Bytes(s.View().begin(), s.View().begin() + 10), unpacked.Bytes());
    // Damaged data stops where it breaks.
    Stream broken = packed;
    broken.Assign(Bytes(packed.View().begin(), packed.View().begin() + packed.Size() / 2));
    EXPECT_FALSE(broken.Decompress(s.Size()));
    EXPECT_LT(broken.Size(), s.Size());
}

TEST(ProjectContainer, WrittenLayout)
{
    SmallFile f;
    const Bytes& b = f.bytes;
    uint8_t signature[16];
    R3ESignature(signature);
    EXPECT_EQ(0, std::memcmp(b.data(), signature, 16));
    EXPECT_EQ(3u, U32At(b, 16));
    EXPECT_EQ(1u, U32At(b, 20));
    EXPECT_EQ(f.time.dwLowDateTime, U32At(b, 24));
    EXPECT_EQ(f.time.dwHighDateTime, U32At(b, 28));
    // SmallFile starts the time at zero, so a high half that is not zero shows that
    // WriteFileHeader filled it in.
    EXPECT_NE(0u, f.time.dwHighDateTime);
    EXPECT_EQ(0u, U32At(b, 32) | U32At(b, 36) | U32At(b, 72));
    EXPECT_EQ(0x12345678u, U32At(b, 40));
    // The two 16-bit GUID fields share one little-endian word: 0x9ABC comes first and so forms the
    // low half, 0xDEF0 the high half.
    EXPECT_EQ(0xDEF09ABCu, U32At(b, 44));
    EXPECT_EQ(0x04030201u, U32At(b, 48));

    // The bzip2 chunk: raw size 8 + 5 + 8 + 4, CRC over the stored bytes.
    const uint32_t c1 = f.firstChunk;
    EXPECT_EQ(1u, U32At(b, c1));
    EXPECT_EQ(R3E_CHUNK_BZIP2, U32At(b, c1 + 4));
    EXPECT_EQ(25u, U32At(b, c1 + 8));
    Stream stored;
    stored.Append(b.data() + c1 + 20, U32At(b, c1 + 12));
    EXPECT_EQ(stored.Crc32(), U32At(b, c1 + 16));
    // The next chunk starts right after the 20-byte header and the stored bytes, without padding.
    EXPECT_EQ(f.secondChunk, c1 + 20 + U32At(b, c1 + 12));

    // The stored chunk holds the record bytes as they are.
    const uint32_t c2 = f.secondChunk;
    EXPECT_EQ(R3E_CHUNK_STORED, U32At(b, c2 + 4));
    EXPECT_EQ(13u, U32At(b, c2 + 8));
    EXPECT_EQ(13u, U32At(b, c2 + 12));
    EXPECT_EQ(3u, U32At(b, c2 + 20));
    // The text starts at 28, past 20 bytes of chunk header and 8 of record header, and its five
    // bytes end at 33.
    EXPECT_EQ("gamma", std::string(b.begin() + c2 + 28, b.begin() + c2 + 33));

    // The end chunk and the digest of everything before it.
    const size_t end = b.size() - 84;
    EXPECT_EQ(c2 + 33, end);
    const uint32_t endHeader[5] = {1, R3E_CHUNK_END, 64, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(endHeader[i], U32At(b, end + 4 * i));
    uint8_t digest[64];
    // GLib expects the buffer's capacity here and replaces it with the digest's length. The hashed
    // range stops 64 bytes before the end, so it includes the end chunk's own header.
    gsize length = sizeof digest;
    GChecksum* sha512 = g_checksum_new(G_CHECKSUM_SHA512);
    g_checksum_update(sha512, b.data(), static_cast<gssize>(b.size() - 64));
    g_checksum_get_digest(sha512, digest, &length);
    g_checksum_free(sha512);
    EXPECT_EQ(0, std::memcmp(digest, b.data() + b.size() - 64, 64));
}

TEST(ProjectContainer, ReadsRecordsInFileOrder)
{
    SmallFile f;
    Capture capture;
    uint32_t low = 0, high = 0;
    ASSERT_EQ(R3E_READ, ReadContainer(f.bytes.data(), uint32_t(f.bytes.size()), &low, &high, kAccepted, capture));
    EXPECT_EQ(f.all, capture.records);
    EXPECT_EQ(f.time.dwLowDateTime, low);
    EXPECT_EQ(f.time.dwHighDateTime, high);

    // The digest is neither read nor needed.
    Bytes damaged = f.bytes;
    damaged.back() ^= 0xFF;
    EXPECT_EQ(f.all, Read(damaged));
    Bytes cut(f.bytes.begin(), f.bytes.end() - 64);
    EXPECT_EQ(f.all, Read(cut));
    Bytes withoutEnd(f.bytes.begin(), f.bytes.end() - 84);
    EXPECT_EQ(f.all, Read(withoutEnd));
}

// Each case spoils one thing in a good file. A refusal must deliver no records and leave the
// caller's time values as they were, and a null list of ids refuses instead of accepting every
// producer.
TEST(ProjectContainer, RefusedHeaders)
{
    SmallFile f;
    const GUID* const none[] = {nullptr};
    const GUID* const others[] = {&kOther, nullptr};
    struct Case {
        const char* what;
        size_t offset;  // byte to change, or SIZE_MAX
        uint32_t value;
        const GUID* const* ids;
    };
    const Case cases[] = {
        {"signature", 5, 0, kAccepted},       {"version 2", 16, 2, kAccepted},
        {"version 4", 16, 4, kAccepted},      {"word at 20", 20, 2, kAccepted},
        {"producer", SIZE_MAX, 0, others},    {"empty accepted list", SIZE_MAX, 0, none},
        {"no accepted list", SIZE_MAX, 0, nullptr},
    };
    for (const Case& c : cases) {
        Bytes b = f.bytes;
        // The signature case flips one bit and ignores its value column; SIZE_MAX leaves the bytes
        // alone because only the id list differs.
        if (c.offset == 5)
            b[5] ^= 1;
        else if (c.offset != SIZE_MAX)
            PutU32(b, c.offset, c.value);
        Capture capture;
        uint32_t low = 77, high = 78;
        EXPECT_EQ(R3E_REFUSED, ReadContainer(b.data(), uint32_t(b.size()), &low, &high, c.ids, capture)) << c.what;
        EXPECT_TRUE(capture.records.empty()) << c.what;
        EXPECT_EQ(77u, low) << c.what;
        EXPECT_EQ(78u, high) << c.what;
    }

    // A bare header is an empty project; one byte less is refused.
    bool accepted = false;
    EXPECT_TRUE(Read(Bytes(f.bytes.begin(), f.bytes.begin() + 76), &accepted).empty());
    EXPECT_TRUE(accepted);
    Read(Bytes(f.bytes.begin(), f.bytes.begin() + 75), &accepted);
    EXPECT_FALSE(accepted);
}

TEST(ProjectContainer, DamagedChunksAndUnknownRecords)
{
    SmallFile f;
    // A changed byte inside the first chunk drops exactly its records.
    Bytes b = f.bytes;
    // Offset 25 is five bytes into the compressed data. The stored size in the header stays right,
    // so the reader can still step to the second chunk.
    b[f.firstChunk + 25] ^= 0x40;
    EXPECT_EQ((std::vector<Captured>{{3, "gamma"}}), Read(b));
    // A wrong CRC in the header does the same.
    b = f.bytes;
    b[f.secondChunk + 16] ^= 1;
    EXPECT_EQ((std::vector<Captured>{{1, "alpha"}, {2, "beta"}}), Read(b));

    // Records of types 0 and 16 are skipped by their size.
    Stream file;
    file.WriteFileHeader(kProducer, nullptr);
    Stream records;
    // The skipped types stand before the known ones, so skipping by a wrong length would garble
    // the records after them.
    AddRecord(records, 0, "zero");
    AddRecord(records, 5, "five");
    AddRecord(records, 16, "sixteen");
    AddRecord(records, 15, "fifteen");
    file.WriteChunk(records);
    EXPECT_EQ((std::vector<Captured>{{5, "five"}, {15, "fifteen"}}), Read(Finish(file)));
}

TEST(ProjectContainer, UnknownChunkKindEndsReading)
{
    Stream file;
    file.WriteFileHeader(kProducer, nullptr);
    Stream a;
    AddRecord(a, 1, "first");
    file.WriteChunk(a);
    Stream odd;
    AddRecord(odd, 2, "odd");
    file.WriteChunkOrStored(odd, 1.0f);
    Bytes b = Finish(file);
    // Make the second chunk one of an unknown kind, and put a third after it.
    const size_t second = 76 + 20 + U32At(b, 76 + 12);
    PutU32(b, second + 4, 0x40000000);
    Stream third;
    AddRecord(third, 3, "third");
    Stream tail;
    tail.WriteChunk(third);
    // The third chunk is well formed, so its absence from the result shows that reading stopped at
    // the unknown kind and did not just step over it.
    b.insert(b.begin() + second + 20 + U32At(b, second + 12), tail.View().begin(), tail.View().end());
    EXPECT_EQ((std::vector<Captured>{{1, "first"}}), Read(b));
}

TEST(ProjectContainer, StoreOrCompressByRatio)
{
    // A fixed seed gives the same noise on each run. Random bytes do not shrink and are stored,
    // the repeated text is compressed, and an empty chunk is stored.
    std::mt19937 random(7);
    Stream noise;
    for (int i = 0; i < 4000; ++i)
        noise.AppendByte(uint8_t(random()));
    Stream text;
    for (int i = 0; i < 400; ++i)
        text.Append("abcdefghij", 10);

    struct Case {
        const Stream* records;
        uint32_t kind;
    };
    Stream empty;
    for (const Case& c : {Case{&noise, R3E_CHUNK_STORED}, Case{&text, R3E_CHUNK_BZIP2}, Case{&empty, R3E_CHUNK_STORED}}) {
        Stream out;
        out.WriteChunkOrStored(*c.records, 1.1f);
        // No file header was written to this stream, so the chunk header starts at offset 0.
        const Bytes& b = out.Bytes();
        EXPECT_EQ(c.kind, U32At(b, 4));
        EXPECT_EQ(c.records->Size(), U32At(b, 8));
        if (c.kind == R3E_CHUNK_STORED) {
            EXPECT_EQ(c.records->Size(), U32At(b, 12));
            EXPECT_EQ(c.records->Crc32(), U32At(b, 16));
            EXPECT_TRUE(std::equal(b.begin() + 20, b.end(), c.records->View().begin()));
        }
    }
    // An empty chunk written compressed reads back as no records.
    Stream file;
    file.WriteFileHeader(kProducer, nullptr);
    file.WriteChunk(empty);
    bool accepted = false;
    EXPECT_TRUE(Read(Finish(file), &accepted).empty());
    EXPECT_TRUE(accepted);
}

TEST(ProjectContainer, WhatLeavesPartOfTheFileOutIsReported)
{
    SmallFile f;
    auto changed = [&](size_t offset, uint32_t value) {
        Bytes b = f.bytes;
        PutU32(b, offset, value);
        return b;
    };
    Bytes flipped = f.bytes;
    flipped[f.firstChunk + 25] ^= 0x40;
    Bytes unknownKind = changed(f.secondChunk + 4, 0x40000000);
    Bytes digest = f.bytes;
    digest.back() ^= 0xFF;
    struct Case {
        const char* what;
        Bytes bytes;
        R3EContainerRead expected;
    };
    // The header of the end chunk is what makes a read complete: losing the digest alone still
    // counts as full, losing the 84 bytes does not, though both yield the same records. An
    // overstated raw size also reports a partial read, even though no record is lost.
    const Case cases[] = {
        {"intact", f.bytes, R3E_READ},
        {"digest changed", digest, R3E_READ},
        {"digest dropped", Bytes(f.bytes.begin(), f.bytes.end() - 64), R3E_READ},
        {"no end chunk", Bytes(f.bytes.begin(), f.bytes.end() - 84), R3E_READ_PARTLY},
        {"cut inside a chunk", Bytes(f.bytes.begin(), f.bytes.begin() + f.secondChunk + 22), R3E_READ_PARTLY},
        {"bare header", Bytes(f.bytes.begin(), f.bytes.begin() + 76), R3E_READ_PARTLY},
        {"CRC fails", flipped, R3E_READ_PARTLY},
        {"stored size past the end", changed(f.secondChunk + 12, 0x7FFFFFFF), R3E_READ_PARTLY},
        {"raw size beyond the bytes", changed(f.firstChunk + 8, 0xFFFFFFF0u), R3E_READ_PARTLY},
        {"unknown chunk kind", unknownKind, R3E_READ_PARTLY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ReadResult(c.bytes)) << c.what;
}

TEST(ProjectContainer, EveryTruncationReadsAPrefix)
{
    SmallFile f;
    for (size_t n = 0; n <= f.bytes.size(); ++n) {
        // Copied so that the sanitizer sees any read past the cut.
        Bytes cut(f.bytes.begin(), f.bytes.begin() + n);
        bool accepted = false;
        const std::vector<Captured> got = Read(cut, &accepted);
        EXPECT_EQ(n >= 76, accepted) << n;
        // This has to stop the test on failure, because std::equal below takes its length from got
        // and would run past the end of all.
        ASSERT_LE(got.size(), f.all.size()) << n;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), f.all.begin())) << n;
    }
}

TEST(ProjectContainer, DamagedSizesStopReading)
{
    SmallFile f;
    // A stored size past the end of the file ends reading; earlier chunks stand.
    Bytes b = f.bytes;
    PutU32(b, f.secondChunk + 12, 0x7FFFFFFF);
    EXPECT_EQ((std::vector<Captured>{{1, "alpha"}, {2, "beta"}}), Read(b));
    // b still carries the damage to the second chunk. With the first stored size broken as well,
    // there is no way to find a next chunk, so nothing is read.
    PutU32(b, f.firstChunk + 12, 0xFFFFFFFF);
    EXPECT_TRUE(Read(b).empty());

    // A raw size far beyond the compressed bytes reads what they hold.
    b = f.bytes;
    PutU32(b, f.firstChunk + 8, 0xFFFFFFF0u);
    EXPECT_EQ(f.all, Read(b));
    // A raw size that cuts the records keeps the whole ones.
    PutU32(b, f.firstChunk + 8, 20);
    EXPECT_EQ((std::vector<Captured>{{1, "alpha"}, {3, "gamma"}}), Read(b));

    // A record size past the end of its chunk ends that chunk only.
    b = f.bytes;
    // The record claims 14 bytes where 5 follow. Its size field lies under the CRC, which is
    // computed again below; otherwise the chunk would be dropped for its checksum and the size
    // check would not be reached.
    PutU32(b, f.secondChunk + 24, 14);
    Stream stored;
    stored.Append(b.data() + f.secondChunk + 20, 13);
    PutU32(b, f.secondChunk + 16, stored.Crc32());
    EXPECT_EQ((std::vector<Captured>{{1, "alpha"}, {2, "beta"}}), Read(b));
}

}  // namespace
