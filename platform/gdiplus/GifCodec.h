// GIF through giflib. Decoding reads every frame with its delay, transparency and disposal and
// gives the frames as 32bppARGB images of the logical screen, each composed over the ones before
// it as the disposal methods say; the frames are in the time dimension, with the frame delays
// (PropertyTagFrameDelay) and, for looping files, the loop count (PropertyTagLoopCount).
// Encoding writes the active frame as a GIF89a with an exact palette when the image has at most
// 256 colours, otherwise a quantised one; pixels with alpha below 128 become transparent.
#pragma once

#include "gdiplus/ImageContent.h"

#include <vector>

namespace korvelin::gdiplus {

Gdiplus::Status DecodeGif(const BYTE* data, size_t size, ImageContent& out);
Gdiplus::Status EncodeGif(PixelStore& pixels, const Gdiplus::EncoderParameters* params, std::vector<BYTE>& out);

}  // namespace korvelin::gdiplus
