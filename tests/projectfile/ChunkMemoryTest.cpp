// Memory of a read follows the data once: a chunk's bytes are held by one buffer that its records
// view, and a chunk that decodes past what the machine can hold fails the read cleanly.
#include "ProjectFixture.h"
#include "TestData.h"

#include "projectfile/R3ECodecSettings.h"
#include "projectfile/ReadR3E.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace projectfiletest {
namespace {

constexpr uint64_t kMB = 1 << 20;

// Under the thread sanitizer every byte written has shadow memory of its own, several times its
// size: the resident sizes there say nothing about what a read holds.
#if defined(__SANITIZE_THREAD__)
#define PROJECTFILE_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PROJECTFILE_TEST_TSAN 1
#endif
#endif
#ifdef PROJECTFILE_TEST_TSAN
constexpr bool kResidentSizesTell = false;
#else
constexpr bool kResidentSizesTell = true;
#endif

Bytes Fixture(const char* name)
{
    std::ifstream in(testdata::local(std::string("projectfile/") + name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A value of /proc/self/status in bytes.
uint64_t ProcessStatus(const std::string& key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stoull(line.substr(key.size() + 1)) * 1024;
    return 0;
}

// Starts measuring the peak of resident memory anew from the current resident size.
bool ResetPeakMemory()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

class ScopedCodecSettings {
public:
    explicit ScopedCodecSettings(const R3ECodecSettings& settings) : m_saved(GetR3ECodecSettings())
    {
        SetR3ECodecSettings(settings);
    }
    ~ScopedCodecSettings() { SetR3ECodecSettings(m_saved); }

private:
    R3ECodecSettings m_saved;
};

class ChunkMemory : public ProjectFixture {};

// The file's one chunk truly expands to 512 MB of viewpoint extras (595 bytes of file).
TEST_F(ChunkMemory, A512MbExpansionIsHeldOnce)
{
    const Bytes file = Fixture("expands_512mb.qrb");
    ASSERT_EQ(595u, file.size());
    if (!kResidentSizesTell)
        GTEST_SKIP() << "resident sizes include the thread sanitizer's shadow memory";
    if (!ResetPeakMemory())
        GTEST_SKIP() << "the peak of resident memory cannot be reset here";
    const uint64_t before = ProcessStatus("VmRSS");
    {
        ReadResult out;
        Read(file, out);
        EXPECT_EQ(S_OK, out.hr);
    }
    const uint64_t peak = ProcessStatus("VmHWM") - before;
    // The decoded chunk itself is there once, and no copy of it beside.
    EXPECT_GT(peak, 480 * kMB) << "the decoded bytes were not measured";
    EXPECT_LT(peak, 512 * kMB + 96 * kMB) << peak / kMB << " MB";
}

TEST_F(ChunkMemory, ChunkPastTheLimitFailsLeavingOutputsUntouched)
{
    ScopedCodecSettings limit({0, 64 * kMB});
    const Bytes file = Fixture("expands_512mb.qrb");
    tolmVector<Object_*> objects;
    objects.PushBack(nullptr);
    objects.PushBack(nullptr);
    R3EStartView startView = {};
    startView.eye[0] = 42.0f;
    uint32_t timeLow = 7, timeHigh = 8;
    const uint64_t before = ProcessStatus("VmRSS");
    ResetPeakMemory();
    EXPECT_EQ(E_OUTOFMEMORY, ReadR3EFromMemory(file.data(), uint32_t(file.size()), &objects, nullptr, &startView,
                                               nullptr, nullptr, nullptr, nullptr, &timeLow, &timeHigh, kAccepted));
    EXPECT_EQ(2u, objects.Size());
    EXPECT_EQ(42.0f, startView.eye[0]);
    EXPECT_EQ(7u, timeLow);
    EXPECT_EQ(8u, timeHigh);
    if (kResidentSizesTell) {
        EXPECT_LT(ProcessStatus("VmHWM") - before, 64 * kMB + 64 * kMB) << "stopped at the limit";
    }

    // A chunk that only claims a size beyond the limit is read as before: up to its real end.
    Stream records;
    AddRecord(records, 11, Payload({3, 2, 0, 0, 0, 0, 0}));
    Stream body;
    body.WriteFileHeader(kProducer, nullptr);
    body.WriteChunk(records);
    Bytes claimed = body.Bytes();
    PutU32(claimed, 76 + 8, 0xFFFFFFF0u);
    ReadResult out;
    Read(claimed, out);
    EXPECT_EQ(S_OK, out.hr);
    EXPECT_EQ(3u, out.lightSettings.categoryLevel);
}

}  // namespace
}  // namespace projectfiletest
