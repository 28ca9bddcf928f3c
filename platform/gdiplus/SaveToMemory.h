// Encoding an image into memory without a stream between: for callers that want the encoder's
// bytes themselves (a stream would copy them once in and once out).
#pragma once

#include "gdiplus/Gdiplus.h"

#include <vector>

namespace korvelin::gdiplus {

// The bytes Image::Save would write into a stream with the same encoder and parameters, in `out`
// (replaced; empty unless Ok), and the status Save would give. Unlike Save, it leaves the image's
// last status as it was.
Gdiplus::Status SaveToMemory(Gdiplus::Image& image, const CLSID& clsidEncoder,
                             const Gdiplus::EncoderParameters* encoderParams, std::vector<BYTE>& out);

}  // namespace korvelin::gdiplus
