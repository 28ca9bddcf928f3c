// Bitmap::LockBits and UnlockBits.
#include "gdiplus/Bitmap.h"

#include "gdiplus/ImageContent.h"

#include <cstring>
#include <new>

namespace Gdiplus {

using korvelin::gdiplus::BytesPerPixel;
using korvelin::gdiplus::ConvertRow;
using korvelin::gdiplus::LockRecord;
using korvelin::gdiplus::PixelStore;

// Hands out pixels in one of three ways: the caller's own buffer, a pointer straight into the
// store, or a temporary converted copy. The LockRecord describes which one and is kept in
// content_->lock only at the very end, so a failed call leaves the bitmap unlocked.
Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data)
{
    if (!data || !content_->pixels)
        return SetStatus(InvalidParameter);
    if (content_->lock)
        return SetStatus(WrongState);
    PixelStore& px = *content_->pixels;
    Rect r = rect ? *rect : Rect(0, 0, px.width(), px.height());
    if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.Width > px.width() - r.X || r.Height > px.height() - r.Y)
        return SetStatus(InvalidParameter);
    if (!(flags & (ImageLockModeRead | ImageLockModeWrite)) || !korvelin::gdiplus::IsSupportedPixelFormat(format))
        return SetStatus(InvalidParameter);

    auto lock = std::make_unique<LockRecord>();
    lock->x = r.X;
    lock->y = r.Y;
    lock->width = r.Width;
    lock->height = r.Height;
    lock->flags = flags;
    lock->format = format;
    const size_t rowBytes = static_cast<size_t>(r.Width) * BytesPerPixel(format);
    // Tested before the format comparison, so a caller's buffer is used even when the formats
    // match. It has to stay valid until UnlockBits, which reads it again for a write lock.
    if (flags & ImageLockModeUserInputBuf) {
        // The caller's buffer, described by the record it passes in.
        long long magnitude = data->Stride < 0 ? -static_cast<long long>(data->Stride) : data->Stride;
        if (!data->Scan0 || static_cast<size_t>(magnitude) < rowBytes)
            return SetStatus(InvalidParameter);
        lock->scan0 = static_cast<BYTE*>(data->Scan0);
        lock->stride = data->Stride;
    } else if (format == px.format()) {
        lock->direct = true;
        // Points at the rectangle's first pixel and keeps the store's stride, so stepping by it
        // skips the pixels outside the rectangle.
        lock->scan0 = px.row(r.Y) + static_cast<size_t>(r.X) * BytesPerPixel(format);
        lock->stride = px.stride();
    } else {
        lock->stride = korvelin::gdiplus::DefaultStride(r.Width, format);
        // A read lock fills every row below; a write-only one starts from zeros.
        const size_t bytes = static_cast<size_t>(lock->stride) * r.Height;
        lock->temp.reset(new (std::nothrow) BYTE[bytes]);
        if (!lock->temp)
            return SetStatus(OutOfMemory);
        // UnlockBits writes the whole rectangle back, so pixels the caller leaves alone in a
        // write-only lock are stored as converted zeros.
        if (!(flags & ImageLockModeRead))
            std::memset(lock->temp.get(), 0, bytes);
        lock->scan0 = lock->temp.get();
    }
    if (!lock->direct && (flags & ImageLockModeRead)) {
        const size_t offset = static_cast<size_t>(r.X) * BytesPerPixel(px.format());
        for (int y = 0; y < r.Height; ++y) {
            BYTE* row = lock->scan0 + static_cast<ptrdiff_t>(y) * lock->stride;
            ConvertRow(px.format(), px.row(r.Y + y) + offset, format, row, r.Width);
            // Only the temporary copy has its padding cleared: 9 row bytes in a stride of 12 leave
            // 3 to zero. In a caller's buffer the bytes past each row are left untouched.
            if (lock->temp)
                std::memset(row + rowBytes, 0, static_cast<size_t>(lock->stride) - rowBytes);  // row padding
        }
    }
    data->Width = static_cast<UINT>(r.Width);
    data->Height = static_cast<UINT>(r.Height);
    data->Stride = lock->stride;
    data->PixelFormat = format;
    data->Scan0 = lock->scan0;
    data->Reserved = 0;
    content_->lock = std::move(lock);
    return Ok;
}

// Works from the stored record and not from the fields of data, so changes the caller made to them
// have no effect.
Status Bitmap::UnlockBits(BitmapData* data)
{
    if (!data)
        return SetStatus(InvalidParameter);
    if (!content_->lock)
        return SetStatus(WrongState);
    // Moving the record out ends the lock at once and frees the temporary copy when this function
    // returns.
    std::unique_ptr<LockRecord> lock = std::move(content_->lock);
    PixelStore& px = *content_->pixels;
    if (lock->flags & ImageLockModeWrite) {
        if (!lock->direct) {
            const size_t offset = static_cast<size_t>(lock->x) * BytesPerPixel(px.format());
            for (int y = 0; y < lock->height; ++y)
                ConvertRow(lock->format, lock->scan0 + static_cast<ptrdiff_t>(y) * lock->stride, px.format(),
                           px.row(lock->y + y) + offset, lock->width);
        }
        // Needed for direct locks too: the caller wrote into the store's memory itself, so no
        // conversion happens but the contents have changed.
        px.bufferChanged();
    }
    return Ok;
}

}  // namespace Gdiplus
