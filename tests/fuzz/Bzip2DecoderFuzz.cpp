// libFuzzer entry for the project's bzip2 decoder, checked against libbz2's streaming decoder.
// The first byte picks the raw size the caller asks for (0: what the library gives),
// the rest is the stream. The decoder may refuse more than the library (a block cut off at the
// raw size is checked whole), never less, and what it takes is the library's bytes.
#include "projectfile/Bzip2Blocks.h"

#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kMaxOutput = size_t(2) << 20;

// The library's bytes go to memory kept from input to input, neither cleared nor given back:
// memory taken afresh for every input costs more page faults than the decoding costs time.
uint8_t* LibraryOutput()
{
    static const std::unique_ptr<uint8_t[]> output(new uint8_t[kMaxOutput]);
    return output.get();
}

// The library's bytes, up to rawSize (at most kMaxOutput), in LibraryOutput(): their count, and
// whether the library reported damage on the way.
size_t LibraryDecode(const uint8_t* in, size_t size, size_t rawSize, bool& error)
{
    uint8_t* out = LibraryOutput();
    bz_stream bz = {};
    error = false;
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK)
        __builtin_trap();
    bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
    bz.avail_in = unsigned(size);
    size_t produced = 0;
    while (produced < rawSize) {
        bz.next_out = reinterpret_cast<char*>(out + produced);
        bz.avail_out = unsigned(rawSize - produced);
        const unsigned offered = bz.avail_out;
        const int result = BZ2_bzDecompress(&bz);
        produced += offered - bz.avail_out;
        error = error || result < 0;
        if (result != BZ_OK || (bz.avail_in == 0 && bz.avail_out != 0))
            break;
    }
    BZ2_bzDecompressEnd(&bz);
    return produced;
}

struct Result {
    Bzip2Decoded verdict;
    std::shared_ptr<ChunkBytes> bytes;
    size_t Size() const { return bytes ? bytes->Size() : 0; }
    bool Same(const uint8_t* p, size_t n) const { return Size() == n && (n == 0 || std::memcmp(bytes->Data(), p, n) == 0); }
};

Result Decode(const uint8_t* in, size_t size, uint32_t rawSize, unsigned threads)
{
    Result r;
    r.verdict = Bzip2Decompress(in, size, rawSize, UINT64_MAX, threads, r.bytes);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t* stream = data + 1;
    const size_t streamSize = size - 1;
    bool error = false;
    size_t rawSize = size_t(data[0]) * 4099;
    size_t produced;
    if (rawSize) {
        produced = LibraryDecode(stream, streamSize, rawSize, error);
    } else {
        // All the library gives: asked for exactly that many bytes it gives the same again.
        produced = LibraryDecode(stream, streamSize, kMaxOutput, error);
        rawSize = produced ? produced : 1;
    }
    const Result own = Decode(stream, streamSize, uint32_t(rawSize), 1);
    if (own.verdict == Bzip2Decoded::OverLimit)
        __builtin_trap();  // there is no limit
    const bool libraryWhole = produced == rawSize && !error;
    if (own.verdict == Bzip2Decoded::Whole && (!libraryWhole || !own.Same(LibraryOutput(), produced)))
        __builtin_trap();
    if (!libraryWhole && own.verdict != Bzip2Decoded::Short)
        __builtin_trap();
    const Result threaded = Decode(stream, streamSize, uint32_t(rawSize), 3);
    if (threaded.verdict != own.verdict || !threaded.Same(own.Size() ? own.bytes->Data() : nullptr, own.Size()))
        __builtin_trap();
    return 0;
}
