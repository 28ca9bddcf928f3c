// JPEG through libjpeg-turbo. Decoding gives 24bppRGB (grey and CMYK images converted); a file
// that ends before its image data is complete is an error. Encoding writes baseline JPEG from
// the colour channels at quality 75, or at the EncoderQuality parameter's value.
#pragma once

#include "gdiplus/ImageContent.h"

#include <vector>

namespace korvelin::gdiplus {

Gdiplus::Status DecodeJpeg(const BYTE* data, size_t size, ImageContent& out);
Gdiplus::Status EncodeJpeg(PixelStore& pixels, const Gdiplus::EncoderParameters* params, std::vector<BYTE>& out);

}  // namespace korvelin::gdiplus
