#include "d3dx8/XFileDecompressor.h"

#include <zlib.h>

#include <algorithm>
#include <new>

namespace d3dx8 {

namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kWindowSize = 32768;
constexpr uint32_t kLargestExpandedFile = 512u * 1024u * 1024u;

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Inflates one raw deflate block of exactly `expanded` bytes, primed with the last window of `out`.
// zlib's own memory running out (Z_MEM_ERROR: its state, or the window that priming or inflating
// makes) is no damage: it throws std::bad_alloc.
bool inflateBlock(const uint8_t* in, size_t inSize, size_t expanded, std::vector<uint8_t>& out)
{
    z_stream stream{};
    const int made = inflateInit2(&stream, -15);
    if (made == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (made != Z_OK)
        return false;
    int result = Z_OK;
    if (!out.empty()) {
        const size_t window = std::min(out.size(), kWindowSize);
        result = inflateSetDictionary(&stream, out.data() + out.size() - window, static_cast<uInt>(window));
    }
    bool ok = result == Z_OK;
    const size_t start = out.size();
    if (ok) {
        try {
            out.resize(start + expanded);
        } catch (const std::bad_alloc&) {
            inflateEnd(&stream);
            throw;
        }
        stream.next_in = const_cast<Bytef*>(in);
        stream.avail_in = static_cast<uInt>(inSize);
        stream.next_out = out.data() + start;
        stream.avail_out = static_cast<uInt>(expanded);
        result = inflate(&stream, Z_FINISH);
        // The block must fill exactly its stated size; whether its deflate stream is marked final
        // differs between writers, so a full output buffer is what counts.
        ok = stream.avail_out == 0 && (result == Z_STREAM_END || result == Z_OK || result == Z_BUF_ERROR);
    }
    inflateEnd(&stream);
    if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
    return ok;
}

}  // namespace

XDecompressed DecompressXFileBlocks(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    out.clear();
    const auto cutOff = [&out] {
        out.clear();
        return XDecompressed::CutOff;
    };
    const auto damaged = [&out] {
        out.clear();
        return XDecompressed::Damaged;
    };
    if (size < 4)
        return cutOff();
    const uint32_t total = static_cast<uint32_t>(data[0] | (data[1] << 8) | (data[2] << 16)) |
                           (static_cast<uint32_t>(data[3]) << 24);
    if (total < kHeaderSize || total > kLargestExpandedFile)
        return damaged();
    const size_t expected = total - kHeaderSize;
    size_t pos = 4;
    while (out.size() < expected) {
        // Blocks are still to come: a file that ends before one's head and marker is cut off.
        if (size - pos < 6)
            return cutOff();
        const size_t expanded = readU16(data + pos);
        const size_t stored = readU16(data + pos + 2);
        pos += 4;
        if (stored < 2 || data[pos] != 'C' || data[pos + 1] != 'K')
            return damaged();
        if (stored > size - pos)
            return cutOff();
        if (expanded == 0 || expanded > expected - out.size())
            return damaged();
        if (!inflateBlock(data + pos + 2, stored - 2, expanded, out))
            return damaged();
        pos += stored;
    }
    return XDecompressed::Whole;
}

}  // namespace d3dx8
