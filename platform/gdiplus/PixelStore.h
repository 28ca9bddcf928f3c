// The pixels of one bitmap frame: a buffer in the bitmap's own pixel format (owned, or the
// caller's memory) and, for drawing, a Cairo image surface with the same pixels.
//
// Formats Cairo can use as they are (32bppPARGB as ARGB32, 32bppRGB as RGB24, with a positive
// stride that is a multiple of four) are drawn on in place. The others get a premultiplied
// ARGB32 (or RGB24) copy: whichever side was written last is the current one, and the other
// is brought up to date when it is next asked for. Bringing drawing back into a straight-alpha
// buffer keeps every pixel that the drawing did not change bit for bit. A new bitmap of zeros
// needs no copying: a new Cairo surface holds the same pixels (transparent, or black in RGB24).
#pragma once

#include "gdiplus/PixelFormats.h"

#include <cairo.h>

#include <cstdlib>
#include <memory>

namespace korvelin::gdiplus {

// Largest bitmap the layer makes or decodes, in pixels. Fuzz builds set a smaller limit, so that
// a few bytes that declare a huge canvas cost milliseconds, not seconds, on the same paths.
#ifndef GDIPLUS_MAX_PIXELS
#define GDIPLUS_MAX_PIXELS (1LL << 27)
#endif
constexpr long long kMaxPixels = GDIPLUS_MAX_PIXELS;
constexpr int kMaxDimension = 1 << 17;

// Ok, InvalidParameter for a non-positive side, OutOfMemory beyond the limits above: a bitmap asked
// for that the layer does not make.
Gdiplus::Status CheckImageSize(long long width, long long height);
// The same for the size a picture's bytes declare: GenericError for a non-positive side and
// ValueOverflow beyond the limits, since a picture too large to hold is what the bytes are, not a
// shortage of memory (which a decoder reports as OutOfMemory).
Gdiplus::Status CheckPictureSize(long long width, long long height);

// For tests of what runs short of memory: pixel stores of more bytes than the limit are refused as
// if memory had run out (0: no limit, as at start). Process-wide.
void LimitPixelStores(size_t bytes);

class PixelStore {
public:
    // A new buffer in `format` (a supported format); zeroed when `zero`. Null when the size is
    // refused or memory runs out.
    static std::shared_ptr<PixelStore> create(int width, int height, PixelFormat format, bool zero = true);
    // The caller's memory, used in place; `stride` may be negative (bottom-up rows).
    static std::shared_ptr<PixelStore> wrap(int width, int height, int stride, PixelFormat format, BYTE* scan0);

    ~PixelStore();
    PixelStore(const PixelStore&) = delete;
    PixelStore& operator=(const PixelStore&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat format() const { return format_; }
    int stride() const { return stride_; }
    bool external() const { return !owned_; }

    // Buffer side. `row` first brings back whatever was drawn on the surface.
    BYTE* row(int y)
    {
        untouched_ = false;
        syncBuffer();
        return scan0_ + static_cast<ptrdiff_t>(y) * stride_;
    }
    void syncBuffer();
    // Call after writing into the buffer.
    void bufferChanged();
    // Pixel (x, y) as straight ARGB, and back.
    ARGB pixel(int x, int y);
    void setPixel(int x, int y, ARGB color);

    // Surface side: current pixels for reading (the caller must not keep the surface beyond the
    // store's life).
    cairo_surface_t* surface();
    // The surface the caller is about to draw on.
    cairo_surface_t* beginDrawing();
    // Writes drawing back into a caller's buffer at once (owned buffers wait for the next read).
    void endDrawing();
    // A premultiplied ARGB32 copy of the current pixels, owned by the caller.
    cairo_surface_t* snapshot();

    // A new store with the pixels of the rectangle, converted to `format`.
    std::shared_ptr<PixelStore> copy(int x, int y, int width, int height, PixelFormat format);

private:
    PixelStore() = default;
    // A new, empty store, or null when memory does not suffice: the decoders make stores between a
    // C library's set-up and its clean-up, where nothing may be thrown.
    static std::shared_ptr<PixelStore> makeEmpty();
    enum class Side { Synced, BufferAhead, SurfaceAhead };
    bool wrapsBuffer() const;
    void bufferToSurface();
    void surfaceToBuffer();

    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = 0;
    int stride_ = 0;
    BYTE* scan0_ = nullptr;
    struct FreeBuffer {
        void operator()(BYTE* buffer) const { std::free(buffer); }
    };
    std::unique_ptr<BYTE, FreeBuffer> owned_;
    cairo_surface_t* surface_ = nullptr;
    Side side_ = Side::BufferAhead;
    // An owned buffer of zeros that nobody has had a row of yet.
    bool untouched_ = false;
};

}  // namespace korvelin::gdiplus
