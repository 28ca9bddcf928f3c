// The pictures a model file names, found and decoded the way a program on the import library would
// do it: the file beside the model (or its name alone, for paths of another machine, in any case of
// letters), decoded with the same libraries and to the same pixel layouts as our picture layer
// (libpng to 8-bit BGR or BGRA rows, libjpeg to BGR rows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace benchpictures {

// The file a picture name of a model refers to, or "" when there is none.
std::string ResolvePicture(const std::string& modelDirectory, const std::string& name);

// Decodes a PNG or JPEG file; false for other files and for files that do not decode.
bool DecodePictureFile(const std::string& path, std::vector<uint8_t>& pixels);

}  // namespace benchpictures
