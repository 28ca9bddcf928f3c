// JPEG-2000 code streams of textures stored in project files.
#pragma once

#include <cstdint>
#include <vector>

namespace Gdiplus {
class Bitmap;
}

// The bitmap's colours (no alpha) as a code stream: lossless for a rate of 1 or more, else at
// that fraction of the lossless size. False, with out unchanged, when encoding fails;
// std::bad_alloc where our side's memory runs out (the library's own is not told apart).
bool EncodeJpeg2000(Gdiplus::Bitmap* bitmap, float rate, std::vector<uint8_t>& out);
// A new 32-bit ARGB bitmap of a code stream of three or four components (the fourth is alpha);
// false, with nothing made, for anything else. std::bad_alloc when memory runs out, the bitmap's
// or the library's own (told by its messages and by ENOMEM), which is no stream that does not
// decode; a size marker that states more than the pictures taken is damage, found before the
// library sets memory aside for it.
bool DecodeJpeg2000(const uint8_t* bytes, uint32_t size, Gdiplus::Bitmap** bitmap);
