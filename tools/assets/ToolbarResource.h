// The main toolbar's "AFTOOLBAR" resource: a stream of 16-bit little-endian words (32-bit values
// as two words, high word first) with the header, the background list and the records in file
// order.
#pragma once

#include <cstdint>
#include <vector>

namespace assets {

std::vector<uint16_t> BuildMainToolbarWords();
// The words as the resource's bytes.
std::vector<uint8_t> ToolbarBytes(const std::vector<uint16_t>& words);

}  // namespace assets
