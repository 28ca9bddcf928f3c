// The pictures of the main toolbar: background, button frames and overlays, separators and the
// command icons (each with its greyed twin).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace assets {

// Every "IMAGE" resource of the toolbar, its scroll arrows and the dialogs' background tile, by
// id.
std::map<int, std::vector<uint8_t>> DrawToolbarImages();

// One command icon (30 x 25) by its image id, in colour or greyed; empty for an unknown id.
std::vector<uint8_t> DrawToolbarIcon(int imageId, bool greyed);

}  // namespace assets
