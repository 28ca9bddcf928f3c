// The program's icon: a small house on a ground plate, as an .ico file with PNG pictures.
#pragma once

#include <cstdint>
#include <vector>

namespace assets {

// An .ico file with pictures of 16, 32 and 48 pixels.
std::vector<uint8_t> DrawApplicationIcon();

}  // namespace assets
