// PNG through libpng. Decoding gives 24bppRGB for images without alpha (after palette, grey and
// 16-bit samples are widened or scaled to 8-bit RGB) and 32bppARGB for images with alpha or a
// transparency chunk. Encoding writes 8-bit RGB, or RGBA for formats with alpha.
#pragma once

#include "gdiplus/ImageContent.h"

#include <vector>

namespace korvelin::gdiplus {

Gdiplus::Status DecodePng(const BYTE* data, size_t size, ImageContent& out);
Gdiplus::Status EncodePng(PixelStore& pixels, const Gdiplus::EncoderParameters* params, std::vector<BYTE>& out);

}  // namespace korvelin::gdiplus
