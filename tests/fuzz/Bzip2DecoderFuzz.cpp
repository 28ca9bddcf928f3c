// libFuzzer entry for the project's bzip2 decoder, checked against libbz2's streaming decoder.
// The first byte picks the raw size the caller asks for (0: what the library gives in one large
// call), the rest is the stream. The decoder may refuse more than the library, never less, and
// what it takes is the library's bytes. The library, which checks a block only after its last
// byte, is not stopped at the raw size: it decodes on to the end of the block the raw size cuts,
// and bytes of a block that fails there are not whole.
#include "projectfile/Bzip2Blocks.h"

#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kMaxOutput = size_t(2) << 20;
constexpr size_t kScratch = size_t(64) << 10;

// The library's bytes go to memory kept from input to input, neither cleared nor given back:
// memory taken afresh for every input costs more page faults than the decoding costs time.
uint8_t* LibraryOutput()
{
    static const std::unique_ptr<uint8_t[]> output(new uint8_t[kMaxOutput]);
    return output.get();
}

// Memory for the rest of the block the raw size cuts, written over and over.
char* Scratch()
{
    static const std::unique_ptr<char[]> scratch(new char[kScratch]);
    return scratch.get();
}

// The library's bytes, up to rawSize (at most kMaxOutput), in LibraryOutput(): their count, and
// whether the library reported damage on the way, in the block that holds byte rawSize - 1
// included. The library reads no input while it writes a block's bytes and reads the next
// block's header (or the end mark) right after a block's last byte once its checksum held. So
// every byte but the last goes out in one go and the last alone: when that call takes no input,
// the bytes end inside a block, which is decoded on until the library takes input (the block
// ended sound) or reports damage (it did not).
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
    int result = BZ_OK;
    const auto decompress = [&](char* to, size_t room) {
        bz.next_out = to;
        bz.avail_out = unsigned(room);
        result = BZ2_bzDecompress(&bz);
        error = error || result < 0;
        return room - bz.avail_out;
    };
    bool stopped = false;
    do {
        produced += decompress(reinterpret_cast<char*>(out + produced), rawSize - 1 - produced);
        stopped = result != BZ_OK || (bz.avail_in == 0 && bz.avail_out != 0);
    } while (!stopped && produced < rawSize - 1);
    if (!stopped) {
        const unsigned before = bz.avail_in;
        produced += decompress(reinterpret_cast<char*>(out + produced), 1);
        if (result == BZ_OK && produced == rawSize && bz.avail_in == before) {
            // Inside a block: on to its end. Damage reported after the library took input is
            // damage of what follows the block, not of the bytes.
            size_t written;
            do {
                written = decompress(Scratch(), kScratch);
            } while (written == kScratch && result == BZ_OK && bz.avail_in == before);
            error = result < 0 && bz.avail_in == before;
        }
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
        // All the library gives in one large call. Damage it reports there need not be damage of
        // those bytes: it may have found it while it wrote a later block's bytes, which it then
        // leaves out of the count. The verdict is that of a decode of exactly the bytes it gave.
        produced = LibraryDecode(stream, streamSize, kMaxOutput, error);
        rawSize = produced ? produced : 1;
        if (error) {
            error = false;
            produced = LibraryDecode(stream, streamSize, rawSize, error);
        }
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
