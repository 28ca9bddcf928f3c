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
#include <vector>

namespace {

constexpr size_t kMaxOutput = size_t(2) << 20;

struct Result {
    Bzip2Decoded verdict;
    std::vector<uint8_t> bytes;
};

// The library's bytes, up to rawSize, and whether it reported damage on the way.
std::vector<uint8_t> LibraryDecode(const std::vector<uint8_t>& in, size_t rawSize, bool& error)
{
    std::vector<uint8_t> out(rawSize);
    bz_stream bz = {};
    error = false;
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK)
        __builtin_trap();
    bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
    bz.avail_in = unsigned(in.size());
    size_t produced = 0;
    while (produced < rawSize) {
        bz.next_out = reinterpret_cast<char*>(out.data() + produced);
        bz.avail_out = unsigned(rawSize - produced);
        const unsigned offered = bz.avail_out;
        const int result = BZ2_bzDecompress(&bz);
        produced += offered - bz.avail_out;
        error = error || result < 0;
        if (result != BZ_OK || (bz.avail_in == 0 && bz.avail_out != 0))
            break;
    }
    BZ2_bzDecompressEnd(&bz);
    out.resize(produced);
    return out;
}

Result Decode(const std::vector<uint8_t>& in, uint32_t rawSize, unsigned threads)
{
    std::shared_ptr<ChunkBytes> out;
    Result r;
    r.verdict = Bzip2Decompress(in.data(), in.size(), rawSize, UINT64_MAX, threads, out);
    if (out)
        r.bytes.assign(out->Data(), out->Data() + out->Size());
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::vector<uint8_t> stream(data + 1, data + size);
    bool error = false;
    size_t rawSize = size_t(data[0]) * 4099;
    if (!rawSize) {
        const size_t whole = LibraryDecode(stream, kMaxOutput, error).size();
        rawSize = whole ? whole : 1;
    }
    const std::vector<uint8_t> library = LibraryDecode(stream, rawSize, error);
    const Result own = Decode(stream, uint32_t(rawSize), 1);
    if (own.verdict == Bzip2Decoded::OverLimit)
        __builtin_trap();  // there is no limit
    const bool libraryWhole = library.size() == rawSize && !error;
    if (own.verdict == Bzip2Decoded::Whole && (!libraryWhole || own.bytes != library))
        __builtin_trap();
    if (!libraryWhole && own.verdict != Bzip2Decoded::Short)
        __builtin_trap();
    const Result threaded = Decode(stream, uint32_t(rawSize), 3);
    if (threaded.verdict != own.verdict || threaded.bytes != own.bytes)
        __builtin_trap();
    return 0;
}
