// Memory refused in the middle of the codec's work: the call fails as out of memory, nothing it
// holds is lost or left half made, and the next call on the same thread works.
#include "NewThreadsOutOfMemory.h"
#include "ProjectFixture.h"

#include "projectfile/Bzip2Blocks.h"

#include <new>
#include <thread>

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

// Runs the test's steps on a thread started for them: its decoder and its store of the library's
// work arrays begin empty, whatever earlier tests decoded on the test's own thread.
template <typename Steps>
void OnAFreshThread(Steps steps)
{
    std::thread(steps).join();
}

// A level-9 block's arrays refused after level-1 blocks were decoded: the decode fails as out of
// memory, and the thread's decoder, which outlives the stream, then decodes both kinds whole.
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

}  // namespace
}  // namespace projectfiletest
