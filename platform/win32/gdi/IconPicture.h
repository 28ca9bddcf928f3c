// The pictures of icon and cursor resources: a DIB with its AND mask, or a PNG file.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>
#include <vector>

namespace korvelin::gdi {

// Decodes one picture (an RT_ICON resource, or an RT_CURSOR resource after its hot spot) into
// 0xAARRGGBB pixels, top-down, with straight alpha. DIBs of 1, 4, 8, 24 and 32 bits per pixel
// are read; the AND mask makes pixels transparent unless a 32-bit picture carries alpha of its
// own. False for damaged or unsupported data; nothing is read past `size`.
bool DecodeIconPicture(const void* data, size_t size, int& width, int& height, std::vector<uint32_t>& argb);

// Resamples straight-alpha pixels to another size (bilinear).
std::vector<uint32_t> ScaleArgb(const std::vector<uint32_t>& argb, int width, int height, int newWidth, int newHeight);

}  // namespace korvelin::gdi
