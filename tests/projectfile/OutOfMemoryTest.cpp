// Memory refused in the middle of the codec's work: the call fails as out of memory, nothing it
// holds is lost or left half made, and the next call on the same thread works.
#include "NewThreadsOutOfMemory.h"
#include "ProjectFixture.h"

#include "projectfile/Bzip2Blocks.h"
#include "projectfile/ParallelWork.h"
#include "support/FailingNew.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace projectfiletest {
namespace {

using On = NewThreadsOutOfMemory::On;

// Decodes on the calling thread; an exception of the decoder comes out.
struct Decoded {
    Bzip2Decoded result = Bzip2Decoded::Short;
    Bytes bytes;
};
Decoded DecodeHere(const Bytes& in, size_t rawSize)
{
    std::shared_ptr<ChunkBytes> out;
    Decoded d;
    d.result = Bzip2Decompress(in.data(), in.size(), uint32_t(rawSize), UINT64_MAX, 1, out);
    if (out)
        d.bytes.assign(out->Data(), out->Data() + out->Size());
    return d;
}

bool DecodesTo(const Bytes& in, const Bytes& expected)
{
    const Decoded d = DecodeHere(in, expected.size());
    return d.result == Bzip2Decoded::Whole && d.bytes == expected;
}

// Memory nothing points to any more; 0 without the leak checker.
int Leaks()
{
#ifdef __SANITIZE_ADDRESS__
    return __lsan_do_recoverable_leak_check();
#else
    return 0;
#endif
}

// Runs the test's steps on a thread started for them, with the codec's decoder and its store of
// the library's work arrays empty, whatever earlier tests decoded.
template <typename Steps>
void OnAFreshThread(Steps steps)
{
    ReleaseBzip2Scratch();
    std::thread(steps).join();
}

// A level-9 block's arrays refused after level-1 blocks were decoded: the decode fails as out of
// memory, and the codec's decoder, which outlives the stream, then decodes both kinds whole.
TEST(MemoryRunningOut, ABlockDecoderRefusedItsArraysDecodesTheNextStreams)
{
    const Bytes small = Noise(250'000, 21), large = Noise(1'000'000, 22);
    const Bytes level1 = LibraryCompress(small, 1), level9 = LibraryCompress(large, 9);
    OnAFreshThread([&] {
        EXPECT_TRUE(DecodesTo(level1, small));
        {
            const NewThreadsOutOfMemory limit(1 << 20, On::CallingThread);
            EXPECT_THROW(DecodeHere(level9, large.size()), std::bad_alloc);
            EXPECT_GT(limit.Refused(), 0u);
        }
        EXPECT_TRUE(DecodesTo(level1, small));
        EXPECT_TRUE(DecodesTo(level9, large));
    });
}

// A stream of one block marked randomised: too short for randomising to change a byte, so that
// libbz2 (which our decoder leaves such blocks to) gives the bytes it was made of.
Bytes RandomisedStream(const Bytes& text)
{
    Bytes stream = LibraryCompress(text, 9);
    stream[14] |= 0x80;  // the bit after the block's magic and checksum
    return stream;
}

// libbz2 takes its work arrays from our store through callbacks in its C code. Each allocation
// of a decode through the library and of a compression is refused in turn (the store's own and
// its list's among them): every run either gives the right bytes or throws std::bad_alloc, never
// a verdict of damage or of too little room, and leaves nothing behind.
TEST(MemoryRunningOut, WorkArraysTheLibraryIsRefusedFailAsOutOfMemory)
{
    const Bytes text = Noise(500, 23);
    const Bytes randomised = RandomisedStream(text);
    ASSERT_TRUE(DecodesTo(randomised, text));
    const Bytes data = Noise(300'000, 24);
    const Bytes compressed = LibraryCompress(data, 9);

    OnAFreshThread([&] {
        size_t refusedDecodes = 0, refusedCompressions = 0;
        for (size_t n = 1; n < 1000; ++n) {
            SCOPED_TRACE(n);
            const NthAllocationFails fail(n);
            Decoded d;
            try {
                d = DecodeHere(randomised, text.size());
            } catch (const std::bad_alloc&) {
                EXPECT_TRUE(fail.Refused());
                ++refusedDecodes;
                continue;
            }
            EXPECT_FALSE(fail.Refused()) << "a refused allocation made a verdict";
            EXPECT_EQ(Bzip2Decoded::Whole, d.result);
            EXPECT_TRUE(d.bytes == text);
            break;
        }
        for (size_t n = 1; n < 1000; ++n) {
            SCOPED_TRACE(n);
            const NthAllocationFails fail(n);
            Bytes out;
            bool made = false;
            try {
                made = Bzip2Compress(data.data(), data.size(), 9, compressed.size() + 100, 1, out);
            } catch (const std::bad_alloc&) {
                EXPECT_TRUE(fail.Refused());
                ++refusedCompressions;
                continue;
            }
            EXPECT_FALSE(fail.Refused()) << "a refused allocation made the output too small";
            EXPECT_TRUE(made);
            EXPECT_TRUE(out == compressed);
            break;
        }
        // The decoder's arrays, the chunk and the library's two arrays; the compressor's four.
        EXPECT_GE(refusedDecodes, 4u);
        EXPECT_GE(refusedCompressions, 4u);
    });
    EXPECT_EQ(0, Leaks()) << "memory of a refused run was left behind";
}

// Memory refused on every thread but the caller's while a stream's blocks are decoded on four
// (the threads that search it and those that decode its blocks): the stream is decoded on the
// calling thread instead, whole. Refused there too, the decode fails as out of memory.
TEST(MemoryRunningOut, BlocksRefusedOnTheThreadsAreDecodedOnTheCallingThread)
{
    const Bytes data = Noise(2'500'000, 25);
    const Bytes stream = LibraryCompress(data, 9);
    for (const On on : {On::OtherThreads, On::EveryThread}) {
        SCOPED_TRACE(on == On::OtherThreads ? "other threads" : "every thread");
        const NewThreadsOutOfMemory limit(0, on);
        std::shared_ptr<ChunkBytes> out;
        if (on == On::EveryThread) {
            EXPECT_THROW(Bzip2Decompress(stream.data(), stream.size(), uint32_t(data.size()), UINT64_MAX, 4, out),
                         std::bad_alloc);
            continue;
        }
        EXPECT_EQ(Bzip2Decoded::Whole,
                  Bzip2Decompress(stream.data(), stream.size(), uint32_t(data.size()), UINT64_MAX, 4, out));
        EXPECT_GT(limit.Refused(), 0u);
        ASSERT_TRUE(out);
        EXPECT_TRUE(Bytes(out->Data(), out->Data() + out->Size()) == data);
    }
}


// A stream large enough to be searched for its blocks on the threads. The first allocations of the
// calling thread refused in turn, and the first ones counted on every thread: the stream comes out
// whole or the call throws std::bad_alloc, and the next call with memory decodes it.
TEST(MemoryRunningOut, AllocationsRefusedAsThreadsStartFailTheDecodeOrNothing)
{
    const Bytes data = Noise(1'100'000, 26);
    const Bytes stream = LibraryCompress(data, 1);
    ASSERT_GE(stream.size(), size_t(1) << 20) << "the blocks are searched for on the threads";
    const auto decode = [&](unsigned threads, auto& fail) {
        std::shared_ptr<ChunkBytes> out;
        try {
            const Bzip2Decoded result =
                Bzip2Decompress(stream.data(), stream.size(), uint32_t(data.size()), UINT64_MAX, threads, out);
            EXPECT_EQ(Bzip2Decoded::Whole, result);
            ASSERT_TRUE(out);
            EXPECT_TRUE(Bytes(out->Data(), out->Data() + out->Size()) == data);
        } catch (const std::bad_alloc&) {
            EXPECT_TRUE(fail.Refused());
        }
    };
    // The calling thread's first 40 allocations hold the search's three thread starts and the
    // block decoders' three.
    for (size_t n = 1; n <= 40; ++n) {
        SCOPED_TRACE(n);
        const NthAllocationFails fail(n);
        decode(4, fail);
        EXPECT_TRUE(fail.Refused());
    }
    for (uint64_t n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const testsupport::FailNthAllocation fail(n);
        decode(3, fail);
        EXPECT_EQ(1u, fail.Refused());
    }
    std::shared_ptr<ChunkBytes> out;
    EXPECT_EQ(Bzip2Decoded::Whole,
              Bzip2Decompress(stream.data(), stream.size(), uint32_t(data.size()), UINT64_MAX, 4, out));
    EXPECT_EQ(0, Leaks());
}

// Every allocation of the calling thread refused in turn while RunParallel starts its helpers:
// a start refused leaves the work to the threads there, every item runs once and nothing is
// thrown. The helpers' starts are the refusals that count.
TEST(MemoryRunningOut, ThreadStartsRefusedMemoryLeaveTheWorkToTheThreadsThere)
{
    size_t refused = 0;
    for (size_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        std::vector<std::atomic<int>> runs(64);
        bool wasRefused = false;
        {
            const NthAllocationFails fail(n);
            EXPECT_NO_THROW(RunParallel(runs.size(), 4, [&](size_t i) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                ++runs[i];
            }));
            wasRefused = fail.Refused();
        }
        for (const std::atomic<int>& count : runs)
            EXPECT_EQ(1, count.load());
        if (!wasRefused)
            break;
        ++refused;
    }
    EXPECT_GE(refused, 3u) << "the three helpers' starts";
}

// The same for a work queue's threads, started as items are added: an item whose Add throws
// never runs, every other item runs once. The items wait on a gate until every one was added, so
// that no thread is idle and each Add starts one more until there are four, however fast the
// threads run.
TEST(MemoryRunningOut, QueueThreadStartsRefusedMemoryLeaveTheItemsToTheThreadsThere)
{
    size_t refused = 0;
    for (size_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        std::vector<std::atomic<int>> runs(16);
        std::vector<bool> added(runs.size(), false);
        bool wasRefused = false;
        {
            WorkQueue queue(4);
            std::promise<void> open;
            // The items' state, reached through one pointer: an item is small enough for its
            // std::function to hold without an allocation of its own.
            struct Shared {
                std::vector<std::atomic<int>>& runs;
                std::shared_future<void> gate;
            } shared{runs, open.get_future().share()};
            {
                const NthAllocationFails fail(n);
                for (size_t i = 0; i < runs.size(); ++i) {
                    try {
                        queue.Add([&shared, i] {
                            shared.gate.wait();
                            ++shared.runs[i];
                        });
                        added[i] = true;
                    } catch (const std::bad_alloc&) {
                    }
                }
                wasRefused = fail.Refused();
            }
            open.set_value();
            queue.Finish();
        }
        for (size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ(added[i] ? 1 : 0, runs[i].load()) << "item " << i;
        if (!wasRefused)
            break;
        ++refused;
    }
    EXPECT_GE(refused, 4u) << "the four threads' starts";
}

// Allocations of the calling thread refused while work is handed to kept threads that have to be
// started (the others wait on a gate): refused work is answered false and never runs, work
// answered true runs once, and later work is taken as before.
TEST(MemoryRunningOut, WorkAKeptThreadCannotStartForIsRefusedAndNeverRuns)
{
    std::promise<void> open;
    const std::shared_future<void> gate = open.get_future().share();
    std::mutex lock;
    std::condition_variable changed;
    std::vector<size_t> ran;  // the indices of the work that ran
    const auto work = [&](size_t index) {
        return std::function<void()>([&, index, gate] {
            gate.wait();
            std::lock_guard<std::mutex> hold(lock);
            ran.push_back(index);
            changed.notify_all();
        });
    };
    const std::function<void(std::exception_ptr)> failed = [](std::exception_ptr) {};
    // Every idle kept thread waits on the gate, so that each later piece of work needs a new one.
    std::vector<size_t> accepted;
    size_t index = 0;
    for (; IdleKeptThreads() > 0; ++index) {
        ASSERT_TRUE(RunOnKeptThread(work(index), failed));
        accepted.push_back(index);
    }
    // A hand-over takes room in the lists of threads and of work, then the thread's start. The
    // second allocation is refused, a few times over: what the lists took stays, so that the
    // runs come to refuse the start itself; then the work is handed over with memory.
    size_t refusedStarts = 0;
    for (int thread = 0; thread < 3; ++thread) {
        for (int run = 0; run <= 8; ++run, ++index) {
            SCOPED_TRACE(index);
            std::function<void()> body = work(index);
            std::function<void(std::exception_ptr)> handler = failed;
            bool handed = false;
            bool wasRefused = false;
            {
                const NthAllocationFails fail(run < 8 ? 2 : SIZE_MAX);
                handed = RunOnKeptThread(std::move(body), std::move(handler));
                wasRefused = fail.Refused();
            }
            if (handed)
                accepted.push_back(index);
            if (!wasRefused) {
                EXPECT_TRUE(handed);
                ++index;
                break;
            }
            refusedStarts += !handed;
        }
    }
    EXPECT_GE(refusedStarts, 3u);
    open.set_value();
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(30), [&] { return ran.size() >= accepted.size(); }));
    hold.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    hold.lock();
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(accepted, ran) << "refused work ran, or work handed over ran other than once";
    hold.unlock();
    // Later work is taken.
    std::promise<void> later;
    ASSERT_TRUE(RunOnKeptThread([&later] { later.set_value(); }, failed));
    EXPECT_EQ(std::future_status::ready, later.get_future().wait_for(std::chrono::seconds(30)));
}

}  // namespace
}  // namespace projectfiletest
