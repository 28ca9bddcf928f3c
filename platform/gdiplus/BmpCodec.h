// BMP files: every header form (core 12, info 40, 52 and 56 with masks, V4 108, V5 124), 1, 4,
// 8, 16, 24 and 32 bits per pixel, bottom-up and top-down rows, BI_RGB and bit fields.
//
// Decoding keeps 16- and 32-bit files in their own formats where a GDI+ format matches
// (16bppRGB555, 16bppRGB565, 16bppARGB1555, 32bppRGB, and 32bppARGB for an 8-bit alpha field);
// palette images and other masks become 24bppRGB, or 32bppARGB with an alpha mask.
// Encoding writes 24- and 32-bit BI_RGB, 16-bit 555 and 565, and images with alpha as 32-bit
// bit fields with an alpha mask in a V4 header, so that alpha survives.
#pragma once

#include "gdiplus/ImageContent.h"

#include <vector>

namespace korvelin::gdiplus {

Gdiplus::Status DecodeBmp(const BYTE* data, size_t size, ImageContent& out);
Gdiplus::Status EncodeBmp(PixelStore& pixels, const Gdiplus::EncoderParameters* params, std::vector<BYTE>& out);

}  // namespace korvelin::gdiplus
