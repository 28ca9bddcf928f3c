// The lens-flare sprites: three rings and four glows, white with soft alpha, 256 x 256.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace assets {

// By resource id ("TexFile" 200 to 206).
std::map<int, std::vector<uint8_t>> DrawFlareSprites();

}  // namespace assets
