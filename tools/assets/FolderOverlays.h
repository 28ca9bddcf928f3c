// The overlay that marks folder entries in the framework's hierarchy lists: a small folder in
// the bottom-right corner of an entry's picture, for the large (24 x 20) and the small
// (12 x 10) list.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace assets {

// By image resource id: 3338 large, 3339 small.
std::map<int, std::vector<uint8_t>> DrawFolderOverlays();

}  // namespace assets
