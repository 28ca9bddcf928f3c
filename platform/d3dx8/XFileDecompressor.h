// Expands the compressed forms of .x files ("tzip" and "bzip").
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3dx8 {

// `data` is everything after the 16-byte header: the expanded size of the whole file (header
// included) as a 32-bit value, then blocks of {expanded size (16 bits), stored size (16 bits),
// "CK", deflate data}, each block using the output before it as its dictionary.
// Anything but Whole leaves nothing useful in `out`. Memory that runs short, zlib's own included,
// throws std::bad_alloc.
enum class XDecompressed {
    Whole,
    Damaged,  // damaged or inconsistent data
    CutOff,   // data that ends before the blocks it states, or inside one
};
XDecompressed DecompressXFileBlocks(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

}  // namespace d3dx8
