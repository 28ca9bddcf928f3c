/*
 * Keeps a bitmap's pixels in a buffer and, once drawing asks for it, in a Cairo surface, copying
 * between them only when needed. side_ records which of the two is newer: row() and syncBuffer()
 * bring drawing back to the buffer, while surface() brings buffer writes to the surface. Code that
 * writes through row() must then call bufferChanged(), or the surface may keep older pixels.
 * Drawing goes between beginDrawing() and endDrawing(). Formats that Cairo can use directly share
 * one memory, so there a sync only notifies Cairo.
 */
#include "gdiplus/PixelStore.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace korvelin::gdiplus {

using namespace Gdiplus;

Status CheckImageSize(long long width, long long height)
{
    if (width <= 0 || height <= 0)
        return InvalidParameter;
    // The sides are tested before the product, which therefore stays within 2^34. With the default
    // limits 131072 x 1024 is just allowed and 131072 x 1025 is not.
    if (width > kMaxDimension || height > kMaxDimension || width * height > kMaxPixels)
        return OutOfMemory;
    return Ok;
}

Status CheckPictureSize(long long width, long long height)
{
    switch (const Status status = CheckImageSize(width, height)) {
    case InvalidParameter:
        return GenericError;
    case OutOfMemory:
        return ValueOverflow;
    default:
        return status;
    }
}

namespace {
// Relaxed access is enough, since no other data is published through this value.
std::atomic<size_t> g_storeLimit{0};
}  // namespace

void LimitPixelStores(size_t bytes) { g_storeLimit.store(bytes, std::memory_order_relaxed); }

std::shared_ptr<PixelStore> PixelStore::makeEmpty()
{
    // Both allocations, the store and the shared pointer's own block, must report failure as null;
    // the second can only throw, hence the try below.
    PixelStore* raw = new (std::nothrow) PixelStore;
    if (!raw)
        return nullptr;
    try {
        return std::shared_ptr<PixelStore>(raw);
    } catch (const std::bad_alloc&) {
        // The shared pointer has deleted the store.
        return nullptr;
    }
}

std::shared_ptr<PixelStore> PixelStore::create(int width, int height, PixelFormat format, bool zero)
{
    if (CheckImageSize(width, height) != Ok || !IsSupportedPixelFormat(format))
        return nullptr;
    // Cannot be 0 here: CheckImageSize() holds the width to 131072, at most 524288 bytes a row.
    int stride = DefaultStride(width, format);
    size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    const size_t limit = g_storeLimit.load(std::memory_order_relaxed);
    if (limit && bytes > limit)
        return nullptr;
    // Zeros come from calloc, which takes them from fresh pages without writing them.
    std::unique_ptr<BYTE, FreeBuffer> buffer(static_cast<BYTE*>(zero ? std::calloc(bytes, 1) : std::malloc(bytes)));
    if (!buffer)
        return nullptr;
    std::shared_ptr<PixelStore> store = makeEmpty();
    if (!store)
        return nullptr;
    store->width_ = width;
    store->height_ = height;
    store->format_ = format;
    store->stride_ = stride;
    store->scan0_ = buffer.get();
    store->owned_ = std::move(buffer);
    // Memory from malloc has no defined content, so only a zeroed buffer may skip the first copy
    // to a surface.
    store->untouched_ = zero;
    return store;
}

// owned_ stays empty, which is what makes external() true and leaves the memory for the caller to
// free; it must outlive the store. scan0 is row 0 even for a negative stride: with -400, row 2
// lies at scan0 - 800.
std::shared_ptr<PixelStore> PixelStore::wrap(int width, int height, int stride, PixelFormat format, BYTE* scan0)
{
    if (CheckImageSize(width, height) != Ok || !IsSupportedPixelFormat(format) || !scan0)
        return nullptr;
    long long rowBytes = static_cast<long long>(width) * BytesPerPixel(format);
    // Widened before negating, as the negative of INT_MIN does not fit an int.
    if ((stride >= 0 ? stride : -static_cast<long long>(stride)) < rowBytes)
        return nullptr;
    std::shared_ptr<PixelStore> store = makeEmpty();
    if (!store)
        return nullptr;
    store->width_ = width;
    store->height_ = height;
    store->format_ = format;
    store->stride_ = stride;
    store->scan0_ = scan0;
    return store;
}

PixelStore::~PixelStore()
{
    // The surface may point into the owned buffer, which is freed only after this body has run.
    if (surface_)
        cairo_surface_destroy(surface_);
}

// Format, stride and address are set once, when the store is made, so the answer holds for the
// surface's whole life and the sync methods can ask again instead of storing it.
bool PixelStore::wrapsBuffer() const
{
    if (format_ != PixelFormat32bppPARGB && format_ != PixelFormat32bppRGB)
        return false;
    return stride_ > 0 && stride_ % 4 == 0 && reinterpret_cast<uintptr_t>(scan0_) % 4 == 0;
}

void PixelStore::syncBuffer()
{
    if (side_ != Side::SurfaceAhead)
        return;
    // Completes pending drawing before the pixels are read. For a shared buffer this alone is
    // enough.
    cairo_surface_flush(surface_);
    if (!wrapsBuffer())
        surfaceToBuffer();
    side_ = Side::Synced;
}

void PixelStore::bufferChanged()
{
    // Declares the buffer the newer side, so drawing not yet brought back would be dropped; row()
    // syncs first for this reason. Without a surface nothing needs marking, because surface() sets
    // the side when it makes one.
    untouched_ = false;
    if (surface_)
        side_ = Side::BufferAhead;
}

ARGB PixelStore::pixel(int x, int y)
{
    ARGB c;
    ReadArgbRow(format_, row(y) + static_cast<size_t>(x) * BytesPerPixel(format_), &c, 1);
    return c;
}

void PixelStore::setPixel(int x, int y, ARGB color)
{
    // row() fetches any drawing first, so the other pixels are current. Where the surface is a
    // separate copy, its next use converts the whole bitmap again, which makes alternating this
    // with drawing costly.
    WriteArgbRow(format_, &color, row(y) + static_cast<size_t>(x) * BytesPerPixel(format_), 1);
    bufferChanged();
}

cairo_surface_t* PixelStore::surface()
{
    if (!surface_) {
        cairo_surface_t* made;
        // A shared surface works on scan0_ itself; otherwise Cairo allocates its own pixels, with
        // alpha only if the format has it.
        if (wrapsBuffer()) {
            cairo_format_t f = format_ == PixelFormat32bppPARGB ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
            made = cairo_image_surface_create_for_data(scan0_, f, width_, height_, stride_);
        } else {
            cairo_format_t f = IsAlphaPixelFormat(format_) ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
            made = cairo_image_surface_create(f, width_, height_);
        }
        // A surface that memory ran short for (cairo's object in error, which draws nothing) is
        // made again by the next use.
        if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS)
            return made;
        surface_ = made;
        // Zeros in every supported format are transparent, or black where there is no alpha.
        side_ = untouched_ && !wrapsBuffer() ? Side::Synced : Side::BufferAhead;
    }
    // A caller's buffer may change behind our back, so it is read again each time.
    if (side_ == Side::BufferAhead || (external() && side_ == Side::Synced)) {
        // Not reached while the surface is ahead, so a further call between two drawing steps does
        // not overwrite the drawing with older buffer pixels.
        if (wrapsBuffer())
            cairo_surface_mark_dirty(surface_);
        else
            bufferToSurface();
        side_ = Side::Synced;
    }
    return surface_;
}

cairo_surface_t* PixelStore::beginDrawing()
{
    // Brought up to date before it is marked as newer, since drawing may touch only part of the
    // picture but the whole surface is read back later.
    cairo_surface_t* s = surface();
    side_ = Side::SurfaceAhead;
    return s;
}

void PixelStore::endDrawing()
{
    if (external())
        syncBuffer();
}

cairo_surface_t* PixelStore::snapshot()
{
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    // An object in error is returned as it is; the caller checks its status and still has to
    // destroy it.
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS)
        return copy;
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, surface(), 0, 0);
    // SOURCE replaces colour and alpha together, with no blending.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return copy;
}

void PixelStore::bufferToSurface()
{
    // Cairo requires a flush before its pixels are changed directly and a mark_dirty afterwards.
    cairo_surface_flush(surface_);
    BYTE* dst = cairo_image_surface_get_data(surface_);
    int dstStride = cairo_image_surface_get_stride(surface_);
    bool alpha = cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_ARGB32;
    for (int y = 0; y < height_; ++y) {
        const BYTE* src = scan0_ + static_cast<ptrdiff_t>(y) * stride_;
        auto* out = reinterpret_cast<ARGB*>(dst + static_cast<size_t>(y) * dstStride);
        // These formats come here only when stride or address ruled out sharing. The pixel layout
        // is the same, so rows are copied unconverted.
        if (format_ == PixelFormat32bppPARGB || format_ == PixelFormat32bppRGB) {
            std::memcpy(out, src, static_cast<size_t>(width_) * 4);
            continue;
        }
        // The surface row itself serves as scratch: straight ARGB first, premultiplied in place
        // after.
        ReadArgbRow(format_, src, out, width_);
        if (alpha)
            for (int x = 0; x < width_; ++x)
                out[x] = Premultiply(out[x]);
    }
    cairo_surface_mark_dirty(surface_);
}

// Relies on syncBuffer() having flushed the surface.
void PixelStore::surfaceToBuffer()
{
    const BYTE* src = cairo_image_surface_get_data(surface_);
    int srcStride = cairo_image_surface_get_stride(surface_);
    bool alpha = cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_ARGB32;
    std::vector<ARGB> old(static_cast<size_t>(width_));
    for (int y = 0; y < height_; ++y) {
        const auto* in = reinterpret_cast<const ARGB*>(src + static_cast<size_t>(y) * srcStride);
        BYTE* dst = scan0_ + static_cast<ptrdiff_t>(y) * stride_;
        if (format_ == PixelFormat32bppPARGB || format_ == PixelFormat32bppRGB) {
            std::memcpy(dst, in, static_cast<size_t>(width_) * 4);
            continue;
        }
        // A pixel whose stored value still gives what the surface holds was not drawn on: keep
        // it exactly, rather than the rounded value a premultiplied round trip would give.
        ReadArgbRow(format_, dst, old.data(), width_);
        for (int x = 0; x < width_; ++x) {
            // The top byte of an RGB24 pixel is undefined, so both sides are made opaque before
            // comparing.
            ARGB s = alpha ? in[x] : (in[x] | 0xFF000000u);
            ARGB expected = alpha ? Premultiply(old[x]) : (old[x] | 0xFF000000u);
            // With alpha 1, a red of 200 premultiplies to 1 and would come back as 255; the match
            // keeps the 200.
            if (s != expected)
                old[x] = alpha ? Unpremultiply(s) : s;
        }
        WriteArgbRow(format_, old.data(), dst, width_);
    }
}

// The rectangle must lie inside this store, as only its size is checked. The result needs no
// bufferChanged(), having no surface yet.
std::shared_ptr<PixelStore> PixelStore::copy(int x, int y, int width, int height, PixelFormat format)
{
    auto result = create(width, height, format, false);
    if (!result)
        return nullptr;
    size_t offset = static_cast<size_t>(x) * BytesPerPixel(format_);
    // row() syncs on its first call, so drawing still on the surface is included.
    for (int r = 0; r < height; ++r)
        ConvertRow(format_, row(y + r) + offset, format, result->scan0_ + static_cast<size_t>(r) * result->stride_, width);
    return result;
}

}  // namespace korvelin::gdiplus
