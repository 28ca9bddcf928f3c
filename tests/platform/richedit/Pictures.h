// Small pictures made for the tests, and RTF picture groups holding them.
#pragma once

#include <string>

namespace testpictures {

// A PNG or JPEG of one colour (0xRRGGBB).
std::string Png(int width, int height, unsigned rgb);
std::string Jpeg(int width, int height, unsigned rgb);
std::string Hex(const std::string& bytes);
// "{\pict\pngblip\picwgoalW\pichgoalH <hex>}" (goal sizes in twips; 0 leaves them out).
std::string PictGroup(const char* blip, const std::string& bytes, int goalWidth = 0, int goalHeight = 0);

}  // namespace testpictures
