#include "engine/import/InflateBlock.h"

#include <zlib.h>

#include <algorithm>
#include <new>

namespace {

// Deflate cannot expand a stream by more than this factor: no output beyond it can ever be filled.
constexpr uint64_t kMaxDeflateRatio = 1032;

int WindowBits(DeflateWrapping wrapping)
{
    // zlib reads a gzip wrapping when told by 16 over the window's bits.
    return wrapping == DeflateWrapping::Raw ? -MAX_WBITS : wrapping == DeflateWrapping::Gzip ? MAX_WBITS + 16 : MAX_WBITS;
}

}  // namespace

bool InflateBlock(const uint8_t* stream, uint32_t streamSize, uint32_t limit, DeflateWrapping wrapping,
                  std::vector<uint8_t>& out)
{
    const uint64_t reachable = uint64_t(streamSize) * kMaxDeflateRatio + 1024;
    const size_t capacity = static_cast<size_t>(std::min<uint64_t>(limit, reachable));
    out.assign(capacity, 0);
    z_stream z = {};
    const int made = inflateInit2(&z, WindowBits(wrapping));
    if (made != Z_OK) {
        out.clear();
        if (made == Z_MEM_ERROR)
            throw std::bad_alloc();
        return false;
    }
    z.next_in = const_cast<Bytef*>(stream);
    z.avail_in = streamSize;
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(capacity);
    const int result = inflate(&z, Z_SYNC_FLUSH);
    const size_t produced = z.total_out;
    inflateEnd(&z);
    if (result != Z_OK && result != Z_STREAM_END) {
        out.clear();
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        return false;
    }
    // Only what the stream gave is payload.
    out.resize(produced);
    return true;
}

bool InflatesToItsEnd(const uint8_t* stream, uint32_t streamSize, DeflateWrapping wrapping, size_t headSize,
                      std::vector<uint8_t>& head)
{
    head.clear();
    head.reserve(headSize);
    z_stream z = {};
    const int made = inflateInit2(&z, WindowBits(wrapping));
    if (made != Z_OK) {
        if (made == Z_MEM_ERROR)
            throw std::bad_alloc();
        return false;
    }
    z.next_in = const_cast<Bytef*>(stream);
    z.avail_in = streamSize;
    // What the stream gives goes through a scratch buffer; only its head is kept. A stream that
    // stops before its end answers Z_BUF_ERROR once no input is left.
    uint8_t scratch[16384];
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        result = inflate(&z, Z_NO_FLUSH);
        const size_t given = sizeof scratch - z.avail_out;
        head.insert(head.end(), scratch, scratch + std::min(given, headSize - head.size()));
    }
    inflateEnd(&z);
    if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
    return result == Z_STREAM_END;
}
