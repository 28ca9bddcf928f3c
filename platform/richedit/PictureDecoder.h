// Decoding of the pictures embedded in rich text (PNG and JPEG) into cairo image surfaces.
#pragma once

#include <cstddef>
#include <cstdint>

typedef struct _cairo_surface cairo_surface_t;

namespace korvelin::richedit {

enum class PictureFormat { Png, Jpeg };

// Pictures larger than this are refused rather than allocated.
constexpr uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;
constexpr int kMaxPictureSide = 32767;

// An ARGB32 (premultiplied) or RGB24 surface the caller destroys, or null for bytes that are
// not a complete picture of that format, or too large.
cairo_surface_t* DecodePicture(PictureFormat format, const unsigned char* data, size_t size);

}  // namespace korvelin::richedit
