// Chunks (de)compressed block by block on several threads give exactly what one thread gives:
// the same compressed bytes, the same decoded bytes, the same records, also for damaged streams.
#include "NewThreadsOutOfMemory.h"
#include "ProjectFixture.h"

#include "engine/core/MaterialFunctions.h"
#include "engine/core/TextureFunctions.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/MaterialDesc.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/TLXMesh_.h"
#include "engine/render/Texture_.h"
#include "gdiplus/Gdiplus.h"
#include "gdiplus/PixelStore.h"
#include "projectfile/BitWriter.h"
#include "projectfile/Bzip2Blocks.h"
#include "projectfile/CP3DReadCodec.h"
#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/Jpeg2000.h"
#include "projectfile/ParallelWork.h"
#include "projectfile/R3ECodecSettings.h"
#include "projectfile/R3EFileWriter.h"
#include "projectfile/R3EObjectEntry.h"
#include "projectfile/ReadR3E.h"
#include "support/FailingLibraryMalloc.h"
#include "support/FailingNew.h"

#include <bzlib.h>
#include <openjpeg.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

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

struct Decoded {
    Bzip2Decoded result;
    Bytes bytes;
    bool operator==(const Decoded&) const = default;
};

// Lets the next `starts` thread starts succeed and refuses the later ones, while it lives.
struct StartLimit {
    explicit StartLimit(int starts) { LimitWorkThreadStarts(starts); }
    ~StartLimit() { LimitWorkThreadStarts(-1); }
    StartLimit(const StartLimit&) = delete;
    StartLimit& operator=(const StartLimit&) = delete;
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

// The blocks' workers are threads started for the stream: nothing they use may need the thread's
// exit noted with the C library's memory (a thread_local object with a destructor, which ends the
// process where that memory is refused). With that memory refused, a stream is (de)compressed on
// four threads as on one; with every allocation of the workers refused too, the
// decoding finishes on the calling thread and the compression answers std::bad_alloc. The next
// calls, with memory, give the library's bytes.
TEST(ParallelBzip2, WorkersWhoseMemoryIsRefusedFromTheirStartAnswer)
{
    const Bytes data = Noise(3'000'000, 5);  // blocks of 900k: four, on as many threads
    const Bytes library = LibraryCompress(data, 9);
    const uint32_t size = uint32_t(data.size());
    const Decoded whole = {Bzip2Decoded::Whole, data};
    for (const bool workersToo : {false, true}) {
        SCOPED_TRACE(workersToo ? "every allocation of the workers refused too" : "the notes of thread exits refused");
        Decoded decoded;
        Bytes compressed;
        bool compressionRefused = false;
        {
            // Made first: it lists the threads there (with the C library's memory).
            std::optional<NewThreadsOutOfMemory> workers;
            if (workersToo)
                workers.emplace(0);
            const testsupport::FailNthLibraryAllocation threadExits(
                testsupport::FailNthLibraryAllocation::ThreadExitNotes(), 1, true);
            decoded = Decode(library, size, 4);
            try {
                Bzip2Compress(data.data(), data.size(), 9, library.size() + 100, 4, compressed);
            } catch (const std::bad_alloc&) {
                compressionRefused = true;
            }
            if (workersToo) {
                EXPECT_GT(workers->Refused(), 0u);
            }
        }
        EXPECT_TRUE(decoded == whole);
        EXPECT_EQ(workersToo, compressionRefused);
        if (!workersToo) {
            EXPECT_TRUE(compressed == library);
        }
        EXPECT_TRUE(Decode(library, size, 4) == whole);
        ASSERT_TRUE(Bzip2Compress(data.data(), data.size(), 9, library.size() + 100, 4, compressed));
        EXPECT_TRUE(compressed == library);
    }
}

// The bits one at a time: what joining blocks word by word must give.
Bytes JoinBitByBit(int leadBits, const Bytes& source, uint64_t from, uint64_t n)
{
    Bytes out;
    uint64_t at = 0;
    const auto put = [&](bool bit) {
        if (at % 8 == 0)
            out.push_back(0);
        if (bit)
            out.back() |= uint8_t(0x80 >> (at % 8));
        ++at;
    };
    for (int i = 0; i < leadBits; ++i)
        put(i % 3 == 0);
    for (uint64_t i = from; i < from + n; ++i)
        put(source[i / 8] >> (7 - i % 8) & 1);
    return out;
}

TEST(BitWriter, CopyBitsGivesTheBitsOneAtATimeGive)
{
    const Bytes noise = Noise(100, 9);
    const Bytes one = {0xA5};
    struct Case {
        const Bytes* source;
        uint64_t n;  // bits, from every offset up to 13 that leaves room for them
    };
    const Case cases[] = {{&noise, 0}, {&one, 0}, {&one, 1}, {&one, 5}, {&one, 8}, {&noise, 7}, {&noise, 8},
                          {&noise, 9}, {&noise, 63}, {&noise, 64}, {&noise, 65}, {&noise, 129}, {&noise, 700}};
    for (const Case& c : cases) {
        const uint64_t sourceBits = c.source->size() * 8;
        for (uint64_t from = 0; from <= 13 && from + c.n <= sourceBits; ++from) {
            for (int lead = 0; lead < 8; ++lead) {
                SCOPED_TRACE(testing::Message() << c.n << " bits from " << from << " after " << lead);
                const Bytes expected = JoinBitByBit(lead, *c.source, from, c.n);
                Bytes out(expected.size() + 8, 0xEE);
                BitWriter writer(out.data(), out.size());
                for (int i = 0; i < lead; ++i)
                    writer.Put(i % 3 == 0, 1);
                writer.CopyBits(c.source->data(), c.source->size(), from, c.n);
                writer.Finish();
                EXPECT_FALSE(writer.Overflowed());
                out.resize(writer.Size());
                EXPECT_EQ(expected, out);
                // One byte short: the writer stays in its buffer and says so.
                if (!expected.empty()) {
                    Bytes tight(expected.size() + 8, 0xEE);
                    BitWriter shorter(tight.data(), expected.size() - 1);
                    for (int i = 0; i < lead; ++i)
                        shorter.Put(i % 3 == 0, 1);
                    shorter.CopyBits(c.source->data(), c.source->size(), from, c.n);
                    shorter.Finish();
                    EXPECT_TRUE(shorter.Overflowed());
                    EXPECT_EQ(expected.size() - 1, shorter.Size());
                    EXPECT_EQ(0xEE, tight[expected.size() - 1]);
                }
            }
        }
    }
}

// Threads the system refuses (none, or one) leave the work to the threads there, the caller's own
// among them: every item runs once, and chunks (de)compress to the same bytes.
TEST(ParallelWork, ThreadsTheSystemRefusesLeaveTheWorkToTheOnesThere)
{
    const Bytes data = Runs(1'500'000, 5);
    const Bytes library = LibraryCompress(data, 1);
    for (int starts : {0, 1}) {
        SCOPED_TRACE(starts);
        const StartLimit limit(starts);
        std::vector<std::atomic<int>> runs(100);
        RunParallel(runs.size(), 4, [&](size_t i) { ++runs[i]; });
        for (const std::atomic<int>& count : runs)
            EXPECT_EQ(1, count.load());
        Bytes compressed;
        ASSERT_TRUE(Bzip2Compress(data.data(), data.size(), 1, library.size() + 100, 4, compressed));
        EXPECT_TRUE(compressed == library);
        const Decoded decoded = Decode(library, uint32_t(data.size()), 4);
        EXPECT_EQ(Bzip2Decoded::Whole, decoded.result);
        EXPECT_TRUE(decoded.bytes == data);
    }
}

// A queue runs every item once, also while items are still being added and when the system gives
// it no thread or fewer than it asks for; the first exception of an item comes out of Finish().
TEST(ParallelWork, QueueRunsEachItemOnceAndReportsAFailure)
{
    for (int starts : {-1, 0, 1}) {
        SCOPED_TRACE(starts);
        const StartLimit limit(starts);
        std::vector<std::atomic<int>> runs(200);
        WorkQueue queue(4);
        for (size_t i = 0; i < runs.size(); ++i)
            queue.Add([&runs, i] { ++runs[i]; });
        queue.Finish();
        for (const std::atomic<int>& count : runs)
            EXPECT_EQ(1, count.load());

        // The failing item keeps the one thread until every item is added and fails only a while
        // after Finish() has begun: the items behind it were never begun and are dropped.
        WorkQueue failing(1);
        std::atomic<int> ran{0};
        std::promise<void> added;
        failing.Add([allAdded = added.get_future().share()] {
            allAdded.wait();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            throw std::runtime_error("item failed");
        });
        for (int i = 0; i < 50; ++i)
            failing.Add([&ran] { ++ran; });
        added.set_value();
        EXPECT_THROW(failing.Finish(), std::runtime_error);
        EXPECT_EQ(0, ran.load());
    }
    // Destroyed without Finish(): the running items end first, those not begun are dropped.
    std::atomic<int> ran{0};
    {
        WorkQueue queue(2);
        for (int i = 0; i < 100; ++i)
            queue.Add([&ran] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++ran;
            });
    }
    const int ended = ran.load();
    EXPECT_LT(ended, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ended, ran.load()) << "nothing runs after the queue is gone";
}

// An exception of work on a kept thread goes to the work's failure handler, and the thread takes
// later work.
TEST(ParallelWork, AFailureOnAKeptThreadGoesToItsHandler)
{
    std::promise<std::exception_ptr> failure;
    ASSERT_TRUE(RunOnKeptThread([] { throw std::bad_alloc(); },
                                [&failure](std::exception_ptr error) { failure.set_value(error); }));
    const std::exception_ptr error = failure.get_future().get();
    EXPECT_THROW(std::rethrow_exception(error), std::bad_alloc);
    std::promise<void> ran;
    ASSERT_TRUE(RunOnKeptThread([&ran] { ran.set_value(); }, [](std::exception_ptr) {}));
    EXPECT_EQ(std::future_status::ready, ran.get_future().wait_for(std::chrono::seconds(10)));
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
        EXPECT_EQ(R3E_READ_PARTLY, ReadContainer(file.data(), uint32_t(file.size()), nullptr, nullptr, kAccepted,
                                                 captured[threads == 4]));
    }
    SetR3ECodecSettings(saved);
    EXPECT_EQ(800u, captured[0].records.size());
    EXPECT_TRUE(captured[0].records == captured[1].records);
}

// The writer's file is the stream's file: the same chunks (compressed, stored where compressing
// does not pay, empty) after the header, on one thread, on four and with no thread to be had, in
// a block that grows from a small start while earlier chunks are being digested; its digest is
// the SHA-512 of what precedes it.
TEST(ParallelBzip2, FileWriterWritesTheStreamsFile)
{
    Stream runs, noise, empty;
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i)
        AddRecord(runs, 1 + i % 15, Runs(random() % 20000, i));
    AddRecord(noise, 6, Noise(700'000, 8));
    const R3ECodecSettings saved = GetR3ECodecSettings();
    for (const auto& [threads, starts] : {std::pair{1u, -1}, std::pair{4u, -1}, std::pair{4u, 0}}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, starts " << starts);
        SetR3ECodecSettings({threads, 0});
        const StartLimit limit(starts);
        Stream stream;
        stream.WriteFileHeader(kProducer, nullptr);
        R3EFileWriter writer(1000);
        writer.WriteFileHeader(kProducer, nullptr);
        for (Stream* records : {&runs, &noise, &empty}) {
            stream.WriteChunk(*records);
            writer.WriteChunk(*records);
            stream.WriteChunkOrStored(*records, 1.1f);
            writer.WriteChunkOrStored(*records, 1.1f);
        }
        uint8_t* block = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(stream.FinishFile(&block, &size));
        const Bytes expected(block, block + size);
        FreeR3EBuffer(&block);
        ASSERT_TRUE(writer.Finish(&block, &size));
        const Bytes file(block, block + size);
        FreeR3EBuffer(&block);

        ASSERT_EQ(expected.size(), file.size());
        EXPECT_TRUE(std::equal(expected.begin() + R3E_FILE_HEADER_SIZE, expected.end() - R3E_DIGEST_SIZE,
                               file.begin() + R3E_FILE_HEADER_SIZE))
            << "the chunks after the header (its time and file identifier differ)";
        GChecksum* sha = g_checksum_new(G_CHECKSUM_SHA512);
        g_checksum_update(sha, file.data(), gssize(file.size() - R3E_DIGEST_SIZE));
        uint8_t digest[R3E_DIGEST_SIZE];
        gsize length = sizeof digest;
        g_checksum_get_digest(sha, digest, &length);
        g_checksum_free(sha);
        EXPECT_TRUE(std::equal(digest, digest + R3E_DIGEST_SIZE, file.end() - R3E_DIGEST_SIZE));
        Capture captured;
        EXPECT_EQ(R3E_READ, ReadContainer(file.data(), uint32_t(file.size()), nullptr, nullptr, kAccepted, captured));
        EXPECT_EQ(2 * 301u, captured.records.size());
    }
    SetR3ECodecSettings(saved);
}

// What a read made of an object's model: its meshes' vertices and indices, its part records and
// settings, and its animation.
struct BuiltModel {
    Bytes vertices, indices;
    std::vector<int32_t> parts;  // mesh, first face and face count of each part
    Bytes settings;
    float animationMark = 0;
    bool operator==(const BuiltModel& other) const
    {
        return vertices == other.vertices && indices == other.indices && parts == other.parts &&
               settings == other.settings &&
               (animationMark == other.animationMark || (std::isnan(animationMark) && std::isnan(other.animationMark)));
    }
};

BuiltModel Built(Object_* object)
{
    BuiltModel built;
    Model_* model = nullptr;
    if (!object || FAILED(ObjectGetModel(object, &model)) || !model)
        return built;
    auto* data = static_cast<DeviceSpecificModelData_*>(model->m_primary);
    for (uint32_t m = 0; data && m < data->m_meshCount; ++m) {
        ID3DXMesh* mesh = data->m_meshes[m]->m_mesh;
        BYTE* bytes = nullptr;
        EXPECT_EQ(S_OK, mesh->LockVertexBuffer(D3DLOCK_READONLY, &bytes));
        built.vertices.insert(built.vertices.end(), bytes, bytes + mesh->GetNumVertices() * model->m_vertexSize);
        mesh->UnlockVertexBuffer();
        EXPECT_EQ(S_OK, mesh->LockIndexBuffer(D3DLOCK_READONLY, &bytes));
        built.indices.insert(built.indices.end(), bytes, bytes + mesh->GetNumFaces() * 6);
        mesh->UnlockIndexBuffer();
    }
    for (uint32_t p = 0; p < model->m_partCount; ++p)
        built.parts.insert(built.parts.end(),
                           {model->m_parts[p].meshIndex, model->m_parts[p].firstFace, model->m_parts[p].faceCount});
    tolmVector<PartSettings> settings;
    ModelGetPartSettings(model, &settings);
    for (const PartSettings& part : settings.GetArray()) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&part);
        built.settings.insert(built.settings.end(), bytes, bytes + 63);
    }
    built.animationMark = AnimationMark(model);
    model->Release();
    return built;
}

// An object record (type 8) of one instance in the slot, then the model blob.
Stream ObjectWithModel(const Bytes& blob, uint32_t slot)
{
    Stream s = Payload({uint32_t(blob.size()), 1, R3E_INSTANCE_SIZE, slot, 0});
    AppendMatrix(s, Translation(float(slot), 0, 0));
    AppendBytes(s, blob);
    return s;
}

class ParallelRead : public ProjectFixture {};

TEST_F(ParallelRead, ModelsBuiltOnThreadsAreTheOnesOneThreadBuilds)
{
    // Models of different sizes. Each object record is followed by its part settings, every third
    // model gets an animation later, and the first entry's model is replaced by a later record.
    std::vector<Bytes> blobs;
    for (int m = 0; m < 24; ++m) {
        rendertest::MeshArrays mesh = rendertest::Cube();
        for (int s = 0; s < m * 3; ++s)
            mesh = rendertest::Join(mesh, rendertest::Square(float(s), float(m), float(s) + 0.5f, float(m) + 1.0f,
                                                             float(s % 4)));
        Model_* model = MakeModel(mesh, {rendertest::PartRecord(0, 6), rendertest::PartRecord(6, int32_t(mesh.FaceCount()) - 6)});
        blobs.push_back(ModelBlob(model));
    }
    Stream records;
    Stream first = Payload({uint32_t(blobs[0].size())});
    AppendBytes(first, blobs[0]);
    first.AppendU32(0);  // no instances
    AddRecord(records, 1, first);
    for (uint32_t m = 0; m < blobs.size(); ++m) {
        AddRecord(records, 8, ObjectWithModel(blobs[(m + 1) % blobs.size()], m));
        Stream lights = Payload({m, 1, 4, 0});
        lights.AppendByte(1);
        lights.AppendU32(2);
        lights.AppendU32(R3E_PART_SETTINGS_SIZE);
        for (int part = 0; part < 2; ++part) {
            for (int i = 0; i < 14; ++i)
                lights.AppendFloat(float(m * 100 + part * 20 + i));
            lights.Append("\x01\x02\x03\x04\x05\x06\x07", 7);
        }
        AddRecord(records, 10, lights);
    }
    for (uint32_t m = 0; m < blobs.size(); m += 3) {
        Stream animation = Payload({m});
        AppendBytes(animation, MarkedAnimationBlob(float(m) + 0.5f));
        AddRecord(records, 3, animation);
    }
    const Bytes file = FileOf({records});

    const R3ECodecSettings saved = GetR3ECodecSettings();
    // One thread; four; four asked for where the system gives no thread or only one more.
    const struct {
        unsigned threads;
        int starts;
    } runs[] = {{1, -1}, {4, -1}, {4, 0}, {4, 1}};
    std::vector<BuiltModel> built[std::size(runs)];
    for (size_t run = 0; run < std::size(runs); ++run) {
        SCOPED_TRACE(run);
        SetR3ECodecSettings({runs[run].threads, 0});
        const StartLimit limit(runs[run].starts);
        ReadResult r;
        Read(file, r);
        ASSERT_EQ(S_OK, r.hr);
        for (Object_* object : r.objects.GetArray())
            built[run].push_back(Built(object));
    }
    SetR3ECodecSettings(saved);
    ASSERT_EQ(blobs.size(), built[0].size());
    EXPECT_EQ(built[0][3].animationMark, 3.5f);
    EXPECT_TRUE(std::isnan(built[0][4].animationMark));
    ASSERT_EQ(2u * 63, built[0][5].settings.size());
    float direction = 0;
    std::memcpy(&direction, built[0][5].settings.data(), 4);
    EXPECT_EQ(500.0f, direction);
    EXPECT_FALSE(built[0][5].vertices.empty());
    EXPECT_NE(built[0][5].vertices, built[0][6].vertices);
    for (size_t run = 1; run < std::size(runs); ++run) {
        ASSERT_EQ(built[0].size(), built[run].size()) << "run " << run;
        for (size_t o = 0; o < built[0].size(); ++o)
            EXPECT_TRUE(built[0][o] == built[run][o]) << "run " << run << ", object " << o;
    }
}

// Memory that runs out on the codec's threads fails the write as it fails it on the caller's
// thread: E_OUTOFMEMORY, with nothing handed out. The read is finished on the caller's thread. The
// chunks are large enough to be (de)compressed block by block on the threads.
TEST_F(ParallelRead, MemoryRunningOutOnTheThreadsFailsTheWriteNotTheRead)
{
    const R3ECodecSettings saved = GetR3ECodecSettings();
    SetR3ECodecSettings({1, 0});
    Stream records;
    AddRecord(records, 99, Noise(2'500'000, 11));  // a record type the reader passes over
    Stream stream;
    stream.WriteFileHeader(kProducer, nullptr);
    stream.WriteChunk(records);
    uint8_t* block = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(stream.FinishFile(&block, &size));
    const Bytes file(block, block + size);
    FreeR3EBuffer(&block);

    // A model with a tagged block that fills its chunk with several blocks.
    Model_* model = MakeModel(rendertest::Cube(), {rendertest::PartRecord(0, 12)});
    Bytes tagged = Noise(2'500'000, 12);
    const ModelTaggedBlock block9 = {9, tagged.data(), uint32_t(tagged.size())};
    ASSERT_EQ(S_OK, ModelAddTaggedBlock(model, &block9));
    Object_* object = nullptr;
    const D3DXMATRIX placement = Translation(0, 0, 0);
    ASSERT_EQ(S_OK, CreateObject(model, &object, &placement));

    SetR3ECodecSettings({4, 0});
    for (const bool outOfMemory : {false, true}) {
        SCOPED_TRACE(outOfMemory ? "out of memory on the threads" : "memory enough");
        std::optional<NewThreadsOutOfMemory> limit;
        if (outOfMemory)
            limit.emplace(256 * 1024);
        ReadResult read;
        Read(file, read);
        EXPECT_EQ(S_OK, read.hr);
        EXPECT_EQ(1u, read.objects.Size());

        block = nullptr;
        size = 0;
        EXPECT_EQ(outOfMemory ? E_OUTOFMEMORY : S_OK,
                  WriteR3E(&object, 1, nullptr, 0, nullptr, &block, &size, nullptr, kProducer, nullptr));
        EXPECT_EQ(outOfMemory, block == nullptr);
        EXPECT_EQ(outOfMemory, size == 0);
        FreeR3EBuffer(&block);
        if (limit) {
            EXPECT_GT(limit->Refused(), 0u);
        }
    }
    SetR3ECodecSettings(saved);
    ReleaseObject(&object);
}

// Work handed to a kept thread without a failure handler is refused on the caller's thread: what
// it threw would otherwise leave the kept thread's loop and end the program. The kept threads take
// work as before.
TEST(ParallelWork, KeptWorkWithoutAFailureHandlerIsRefused)
{
    std::atomic<bool> ran{false};
    EXPECT_THROW(RunOnKeptThread(
                     [&ran] {
                         ran = true;
                         throw std::runtime_error("work failed");
                     },
                     nullptr),
                 std::invalid_argument);
    std::promise<void> done;
    ASSERT_TRUE(RunOnKeptThread([&done] { done.set_value(); }, [](std::exception_ptr) {}));
    EXPECT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(10)));
    EXPECT_FALSE(ran.load());
}

// An image record (type 6) of the name and bytes.
Stream ImageRecord(const std::string& name, const Bytes& image, uint32_t flags)
{
    Stream payload = Payload({flags, uint32_t(name.size()) + 1});
    payload.AppendString(name);
    AppendBytes(payload, image);
    return payload;
}

// What a read made of an image record: the texture's size, flag and pixels, and whether its name
// finds it.
struct ReadTexture {
    UINT width = 0, height = 0;
    BYTE flag = 0;
    Bytes pixels;
    bool foundByName = false;
    bool operator==(const ReadTexture&) const = default;
};

ReadTexture TextureRead(Texture_* texture, const std::string& name)
{
    ReadTexture out;
    texture->GetSize(&out.width, &out.height);
    TextureGetFlag(texture, &out.flag);
    IDirect3DTexture8* source = texture->GetSourceTexture();
    D3DLOCKED_RECT locked;
    EXPECT_EQ(S_OK, source->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
    for (UINT y = 0; y < out.height; ++y) {
        const auto* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
        out.pixels.insert(out.pixels.end(), row, row + out.width * 4);
    }
    source->UnlockRect(0);
    Texture_* named = nullptr;
    out.foundByName = SUCCEEDED(LoadTexture(name.c_str(), nullptr, &named)) && named == texture;
    if (named)
        ReleaseTexture(&named);
    return out;
}

// The reader, noting after every record how many pictures were decoded ahead of their textures.
class WatchedReader : public CP3DReadCodec {
public:
    WatchedReader() : CP3DReadCodec(nullptr) {}
    void OnRecord(uint32_t type, BlobStorageData& payload) override
    {
        CP3DReadCodec::OnRecord(type, payload);
        mostAhead = std::max(mostAhead, PicturesAhead());
    }
    void OnTextureRead() override { ++texturesRead; }
    size_t mostAhead = 0;
    size_t texturesRead = 0;
};

TEST_F(ParallelRead, PicturesDecodedOnThreadsBecomeTheTexturesOneThreadMakes)
{
    std::vector<uint32_t> gradient;
    for (uint32_t i = 0; i < 40 * 30; ++i)
        gradient.push_back(0xFF000000 | (i % 40) * 6 << 16 | (i / 40) * 8 << 8 | (i * 7 & 0xFF));
    Gdiplus::Bitmap bitmap(40, 30, PixelFormat32bppARGB);
    for (UINT i = 0; i < gradient.size(); ++i)
        bitmap.SetPixel(INT(i % 40), INT(i / 40), Gdiplus::Color(gradient[i]));
    Bytes jpeg2000;
    ASSERT_TRUE(EncodeJpeg2000(&bitmap, 1.0f, jpeg2000));

    // PNG and JPEG-2000 pictures, a name given twice with other bytes, bytes nothing decodes, the
    // same picture under two names, and light records between them, which need the textures read
    // before them; then more pictures than there are threads in a row.
    std::vector<std::pair<std::string, Bytes>> images = {
        {"facade.png", PngOf(40, 30, gradient)},
        {"roof.j2k", jpeg2000},
        {"FACADE.png", PngOf(2, 1, {0xFFFF0000, 0xFF0000FF})},
        {"noise.png", Bytes{'n', 'o', 'i', 's', 'e'}},
        {"ground.png", PngOf(3, 2, {0xFF102030, 0x80405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0, 0xFF000000})},
        {"ground copy.png", PngOf(3, 2, {0xFF102030, 0x80405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0, 0xFF000000})},
    };
    for (uint32_t i = 0; i < 14; ++i)
        images.emplace_back("tile" + std::to_string(i) + ".png", PngOf(8 + i, 5, std::vector<uint32_t>(40 + 5 * i, 0xFF000000 | i * 0x10203)));
    Stream records;
    for (size_t i = 0; i < images.size(); ++i) {
        AddRecord(records, 6, ImageRecord(images[i].first, images[i].second, uint32_t(i % 2)));
        if (i == 2 || i == 4) {
            Stream light = Payload({0});
            AppendMatrix(light, Translation(0, 0, 0));
            AddRecord(records, 12, light);
        }
    }
    const Bytes file = FileOf({records});

    const R3ECodecSettings saved = GetR3ECodecSettings();
    const struct {
        unsigned threads;
        int starts;
    } runs[] = {{1, -1}, {4, -1}, {4, 0}, {2, -1}};
    std::vector<ReadTexture> read[std::size(runs)];
    for (size_t run = 0; run < std::size(runs); ++run) {
        SCOPED_TRACE(run);
        RestartEngine();
        SetR3ECodecSettings({runs[run].threads, 0});
        const StartLimit limit(runs[run].starts);
        WatchedReader codec;
        ASSERT_EQ(R3E_READ, ReadContainer(file.data(), uint32_t(file.size()), nullptr, nullptr, kAccepted, codec));
        codec.FinishModels();
        // Never more pictures ahead of their textures than the limit, whatever the threads do.
        EXPECT_LE(codec.mostAhead, codec.PicturesAheadLimit());
        EXPECT_EQ(runs[run].threads == 1 ? 0u : runs[run].threads, codec.PicturesAheadLimit());
        EXPECT_EQ(codec.Textures().size(), codec.texturesRead);
        // The pictures decoded on the threads are the ones the textures are made of, not decoded
        // again; one thread decodes none ahead. The later FACADE finds the first one's texture by
        // its name, so its picture goes unused.
        EXPECT_EQ(runs[run].threads == 1 ? 0u : images.size() - 1, codec.PicturesTaken());
        ASSERT_EQ(images.size() - 1, codec.Textures().size());  // the noise made none
        EXPECT_EQ(codec.Textures()[0], codec.Textures()[2]);
        for (size_t t = 0; t < codec.Textures().size(); ++t)
            read[run].push_back(TextureRead(codec.Textures()[t], images[t < 3 ? t : t + 1].first));
    }
    SetR3ECodecSettings(saved);
    EXPECT_EQ((ReadTexture{40, 30, 0, read[0][0].pixels, true}), read[0][0]);
    EXPECT_EQ(30u, read[0][1].height);
    EXPECT_TRUE(read[0][1].foundByName);
    EXPECT_EQ(1, read[0][1].flag);
    EXPECT_EQ(read[0][0], read[0][2]) << "the later FACADE gives the first one's texture";
    for (size_t run = 1; run < std::size(runs); ++run)
        for (size_t t = 0; t < read[0].size(); ++t)
            EXPECT_TRUE(read[0][t] == read[run][t]) << "run " << run << ", texture " << t;
}

// Projects of models whose first parts show pictures.
class PictureModels : public ParallelRead {
protected:
    // A model whose first part shows the picture of the name (loaded through a loader when the
    // model is written), the second part a colour.
    Model_* PictureModel(const std::string& name)
    {
        MaterialDescStruct_TYP* desc = NewMaterialDesc();
        desc->color = {1, 1, 1, 1};
        SetDescString(desc->baseTextureName, name.c_str());
        Material_* material = nullptr;
        EXPECT_EQ(S_OK, CreateMaterialFromDesc(desc, &material));
        FreeMaterialDesc(&desc);
        m_materials.push_back(material);
        return TwoPartCube(material, Color(1, 0, 0));
    }
    // Six such models with pictures of their own, the first with a tagged block of 2.5 MB (its
    // chunk is several bzip2 blocks), written on one thread.
    Bytes PictureProject()
    {
        std::vector<std::pair<std::string, Bytes>> pictures;
        for (uint32_t i = 0; i < 6; ++i)
            pictures.emplace_back("wall" + std::to_string(i) + ".png",
                                  PngOf(8 + i, 4, std::vector<uint32_t>((8 + i) * 4, 0xFF000000 | i * 0x102030)));
        return PictureProject(pictures, true);
    }
    // A model for each picture (its name and file), placed in a row; the first model with the
    // large block when asked.
    Bytes PictureProject(const std::vector<std::pair<std::string, Bytes>>& pictures, bool largeBlock)
    {
        const R3ECodecSettings saved = GetR3ECodecSettings();
        ImageLoader images;
        std::vector<Object_*> objects;
        for (uint32_t i = 0; i < pictures.size(); ++i) {
            const std::string& name = pictures[i].first;
            std::string upper = name;
            for (char& c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            images.images[upper] = pictures[i].second;
            Model_* model = PictureModel(name);
            if (i == 0 && largeBlock) {
                Bytes tagged = Noise(2'500'000, 31);
                const ModelTaggedBlock block = {9, tagged.data(), uint32_t(tagged.size())};
                EXPECT_EQ(S_OK, ModelAddTaggedBlock(model, &block));
            }
            Object_* object = nullptr;
            const D3DXMATRIX placement = Translation(float(i), 0, 0);
            EXPECT_EQ(S_OK, CreateObject(model, &object, &placement));
            objects.push_back(object);
        }
        SetR3ECodecSettings({1, 0});
        uint8_t* block = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(S_OK, WriteR3E(objects.data(), uint32_t(objects.size()), nullptr, 0, nullptr, &block, &size, nullptr,
                                 kProducer, nullptr));
        SetR3ECodecSettings(saved);
        for (Object_*& object : objects)
            ReleaseObject(&object);
        // Nothing of the scene stays: no picture of it is there for a read to take up again.
        for (Model_* model : m_models)
            model->Release();
        for (Material_* material : m_materials)
            material->Release();
        m_models.clear();
        m_materials.clear();
        Bytes file(block, block + size);
        FreeR3EBuffer(&block);
        return file;
    }
};

// What a read made of an object: its model and the picture of its first part.
struct ReadObject {
    BuiltModel model;
    ReadTexture picture;
    bool operator==(const ReadObject&) const = default;
};

std::vector<ReadObject> ObjectsRead(ReadResult& read)
{
    std::vector<ReadObject> out;
    for (Object_* object : read.objects.GetArray()) {
        ReadObject o;
        o.model = Built(object);
        Model_* model = nullptr;
        Material_* material = nullptr;
        Texture_* texture = nullptr;
        if (object && SUCCEEDED(ObjectGetModel(object, &model)) && model &&
            SUCCEEDED(ModelGetPartMaterial(model, 0, &material)) && material &&
            SUCCEEDED(MaterialGetTexture(material, 0, &texture)) && texture) {
            o.picture = TextureRead(texture, "");
            o.picture.foundByName = false;
        }
        if (texture)
            ReleaseTexture(&texture);
        if (material)
            ReleaseMaterial(&material);
        if (model)
            model->Release();
        out.push_back(std::move(o));
    }
    return out;
}

// Memory that runs out on every thread of a read on four but the caller's (the kept threads,
// there before, that build the models and decode the pictures ahead, and those that decode a
// chunk's blocks) does not fail it: the read is finished on the calling thread and hands out what
// a read on one thread hands out. Only memory that runs out there too fails it, with E_OUTOFMEMORY
// and nothing handed out; the next read gets it all.
TEST_F(PictureModels, AReadThatMemoryRunsShortForOnItsThreadsFinishesOnTheCallingThread)
{
    const Bytes file = PictureProject();
    const R3ECodecSettings saved = GetR3ECodecSettings();
    SetR3ECodecSettings({1, 0});
    ReadResult one;
    Read(file, one);
    ASSERT_EQ(S_OK, one.hr);
    const std::vector<ReadObject> expected = ObjectsRead(one);
    ASSERT_EQ(6u, expected.size());
    for (const ReadObject& o : expected) {
        ASSERT_FALSE(o.model.vertices.empty());
        ASSERT_NE(0u, o.picture.width);
    }

    SetR3ECodecSettings({4, 0});
    {
        const NewThreadsOutOfMemory limit(0, NewThreadsOutOfMemory::On::OtherThreads);
        ReadResult read;
        Read(file, read);
        EXPECT_GT(limit.Refused(), 0u);
        ASSERT_EQ(S_OK, read.hr);
        EXPECT_TRUE(ObjectsRead(read) == expected);
    }
    {
        const NewThreadsOutOfMemory limit(1 << 20, NewThreadsOutOfMemory::On::EveryThread);
        ReadResult read;
        Read(file, read);
        EXPECT_EQ(E_OUTOFMEMORY, read.hr);
        EXPECT_EQ(0u, read.objects.Size());
    }
    ReadResult again;
    Read(file, again);
    ASSERT_EQ(S_OK, again.hr);
    EXPECT_TRUE(ObjectsRead(again) == expected);
    SetR3ECodecSettings(saved);
}

// A picture that memory runs short for (here: every pixel store refused) is not read as bytes that
// make no picture: the read fails as out of memory, on one thread and on four, with nothing handed
// out, instead of handing out the objects without their pictures.
TEST_F(PictureModels, APictureThatMemoryRunsShortForFailsTheRead)
{
    const Bytes file = PictureProject();
    const R3ECodecSettings saved = GetR3ECodecSettings();
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        SetR3ECodecSettings({threads, 0});
        ReadResult read;
        korvelin::gdiplus::LimitPixelStores(16);
        Read(file, read);
        korvelin::gdiplus::LimitPixelStores(0);
        EXPECT_EQ(E_OUTOFMEMORY, read.hr);
        EXPECT_EQ(0u, read.objects.Size());
        ReadResult again;
        Read(file, again);
        EXPECT_EQ(S_OK, again.hr);
        EXPECT_EQ(6u, again.objects.Size());
    }
    SetR3ECodecSettings(saved);
}


// Pixels of smooth shapes with grain, as photographs have.
std::vector<uint32_t> PhotoPixels(UINT width, UINT height)
{
    std::mt19937 random(5);
    std::vector<uint32_t> argb;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            const auto channel = [&](double phase) {
                const double v = 128 + 90 * std::sin(x * 0.2 + phase) * std::cos(y * 0.15 - phase) + int(random() % 17) - 8;
                return uint32_t(std::clamp(v, 0.0, 255.0));
            };
            argb.push_back(0xFF000000 | channel(0) << 16 | channel(1.3) << 8 | channel(2.1));
        }
    return argb;
}

// A picture library's own memory running out (each of its allocations refused in turn: libpng's
// for a PNG picture, zlib's under it among them, openjpeg's for a JPEG-2000 one; JPEG files take
// the PNG files' way through the picture layer) is not a picture that does not decode: the read
// fails with E_OUTOFMEMORY and hands out nothing, or (on four threads, where the picture is decoded
// again on the calling thread) hands out everything with every picture; never the objects without
// a picture.
TEST_F(PictureModels, APictureLibraryThatRunsShortOfMemoryFailsTheRead)
{
    // The writer stores the small picture as a PNG file and the photograph, which JPEG 2000
    // stores in less, as a JPEG-2000 code stream.
    const Bytes file = PictureProject({{"facade.png", PngOf(8, 4, std::vector<uint32_t>(32, 0xFF336699))},
                                       {"sky.png", PngOf(96, 96, PhotoPixels(96, 96))}},
                                      false);
    const R3ECodecSettings saved = GetR3ECodecSettings();
    SetR3ECodecSettings({1, 0});
    ReadResult one;
    Read(file, one);
    ASSERT_EQ(S_OK, one.hr);
    const std::vector<ReadObject> expected = ObjectsRead(one);
    ASSERT_EQ(2u, expected.size());
    for (const ReadObject& o : expected)
        ASSERT_NE(0u, o.picture.width);
    one.Release();

    for (const char* library : {"libpng16.so", "libopenjp2.so"}) {
        SCOPED_TRACE(library);
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(threads);
            SetR3ECodecSettings({threads, 0});
            RestartEngine();
            {
                // Each library has allocations of its own in the read: the sweep reaches it.
                const testsupport::FailNthLibraryAllocation counting({library}, 0);
                ReadResult read;
                Read(file, read);
                ASSERT_EQ(S_OK, read.hr);
                EXPECT_GT(counting.Counted(), 0u);
            }
            // Every 16th of openjpeg's 640 points (the decoding's own test takes each).
            const uint64_t stride = std::strcmp(library, "libopenjp2.so") == 0 ? 16 : 1;
            size_t failed = 0;
            const auto sweep = testsupport::SweepAllocationFailures([&](uint64_t n) {
                RestartEngine();
                ReadResult read;
                uint64_t refused = 0;
                {
                    // openjpeg 2.5 does not check the decoding's copy of the image header (the fourth
                    // allocation of three components' records: see TextureStorageTest.cpp).
                    const testsupport::FailNthLibraryAllocation fail({library}, n, false, 3 * sizeof(opj_image_comp_t), 4);
                    Read(file, read);
                    refused = fail.Refused();
                }
                if (read.hr == S_OK) {
                    EXPECT_TRUE(ObjectsRead(read) == expected) << "allocation " << n << " refused: a picture is missing";
                } else {
                    ++failed;
                    EXPECT_EQ(E_OUTOFMEMORY, read.hr) << "allocation " << n;
                    EXPECT_EQ(0u, read.objects.Size()) << "allocation " << n;
                }
                return refused > 0;
            }, 100000, stride, 3);
            EXPECT_GT(sweep.failedRuns, 0u);
            std::printf("%s on %u threads: %llu refusals, %zu reads failed as out of memory\n", library, threads,
                        static_cast<unsigned long long>(sweep.failedRuns), failed);
        }
    }
    SetR3ECodecSettings(saved);
}

}  // namespace
}  // namespace projectfiletest
