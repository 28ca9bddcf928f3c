/*
 * Creates bitmaps from files, streams, plain dimensions, caller memory and GDI handles, copies
 * parts of them, reads and writes single pixels, and exports them as GDI bitmaps and icons.
 * Constructors cannot return a failure, so they record a Status in the object; the pixels live in
 * content_->pixels, which the allocating paths set only once the checks before it have passed. The
 * handle factories start from an empty bitmap and fill it in the same way. Later operations call
 * usable() first and touch the pixel store after that.
 */
#include "gdiplus/Bitmap.h"

#include "gdiplus/GdiplusStartup.h"
#include "gdiplus/ImageContent.h"
#include "win32/gdi/Bitmap.h"
#include "win32/gdi/Icons.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Gdiplus {

using korvelin::gdiplus::PixelStore;

namespace {

// Formats that exist but that bitmaps are not kept in here.
bool knownFormat(PixelFormat f)
{
    return f == PixelFormat1bppIndexed || f == PixelFormat4bppIndexed || f == PixelFormat8bppIndexed ||
           f == PixelFormat16bppGrayScale || f == PixelFormat48bppRGB || f == PixelFormat64bppARGB ||
           f == PixelFormat64bppPARGB;
}

// Tells a format that exists but cannot be stored here (NotImplemented) from a value that is no
// known format at all (InvalidParameter).
Status formatStatus(PixelFormat f)
{
    if (korvelin::gdiplus::IsSupportedPixelFormat(f))
        return Ok;
    return knownFormat(f) ? NotImplemented : InvalidParameter;
}

}  // namespace

Bitmap::Bitmap() = default;

Bitmap::Bitmap(const WCHAR* filename, BOOL) { loadFile(filename); }

Bitmap::Bitmap(IStream* stream, BOOL) { loadStream(stream); }

Bitmap::Bitmap(INT width, INT height, PixelFormat format) { allocate(width, height, format); }

void Bitmap::allocate(INT width, INT height, PixelFormat format)
{
    // hasContent() has to come first, because content_ is dereferenced further down. Each later
    // check runs only while the status is still Ok, so the first failure is the one recorded.
    Status s = hasContent() ? korvelin::gdiplus::StartedStatus() : OutOfMemory;
    if (s == Ok)
        s = formatStatus(format);
    if (s == Ok)
        s = korvelin::gdiplus::CheckImageSize(width, height);
    if (s == Ok) {
        content_->pixels = PixelStore::create(width, height, format);
        if (!content_->pixels)
            s = OutOfMemory;
    }
    SetStatus(s);
}

Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0)
{
    // Without caller memory the stride means nothing and is ignored; the bitmap then owns its
    // pixels.
    if (!scan0) {
        allocate(width, height, format);
        return;
    }
    Status s = hasContent() ? korvelin::gdiplus::StartedStatus() : OutOfMemory;
    if (s == Ok)
        s = formatStatus(format);
    if (s == Ok)
        s = korvelin::gdiplus::CheckImageSize(width, height);
    if (s == Ok) {
        content_->pixels = PixelStore::wrap(width, height, stride, format, scan0);
        if (!content_->pixels) {
            // The stride does not hold a row, or memory ran short for the store's record.
            const long long rowBytes = static_cast<long long>(width) * korvelin::gdiplus::BytesPerPixel(format);
            // The stride may be negative for rows stored bottom-up, so its magnitude is compared,
            // widened first so that negating the smallest INT cannot overflow. For 10 pixels of 24
            // bits a row takes 30 bytes: a stride of 28 gives InvalidParameter, while -32 is wide
            // enough and leaves OutOfMemory as the reason.
            s = std::llabs(static_cast<long long>(stride)) < rowBytes ? InvalidParameter : OutOfMemory;
        }
    }
    SetStatus(s);
}

Bitmap::Bitmap(INT width, INT height, Graphics* target) : Bitmap(width, height, PixelFormat32bppPARGB)
{
    // The delegated constructor has already allocated the pixels, so a null target has to drop
    // them again; otherwise the bitmap would carry an error status and still hold an image.
    if (!target && hasContent()) {
        content_->pixels.reset();
        SetStatus(InvalidParameter);
    }
}

Bitmap* Bitmap::FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement)
{
    // The object is returned whether or not loading worked, so the caller owns it either way and
    // has to ask it for its status.
    return new Bitmap(filename, useEmbeddedColorManagement);
}

Bitmap* Bitmap::FromStream(IStream* stream, BOOL useEmbeddedColorManagement)
{
    return new Bitmap(stream, useEmbeddedColorManagement);
}

namespace {

// A new bitmap of 32-bit pixels (top-down rows) in the format.
std::shared_ptr<PixelStore> storeOf(int width, int height, const std::vector<uint32_t>& pixels, PixelFormat format,
                                    Status& status)
{
    status = korvelin::gdiplus::CheckImageSize(width, height);
    // The row loop reads width * height values from the vector, so a reader that delivered another
    // count is refused before anything is read past the end.
    if (status == Ok && pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        status = Win32Error;
    if (status != Ok)
        return nullptr;
    auto store = PixelStore::create(width, height, format, false);
    if (!store) {
        status = OutOfMemory;
        return nullptr;
    }
    for (int y = 0; y < height; ++y)
        korvelin::gdiplus::WriteArgbRow(format, pixels.data() + static_cast<size_t>(y) * width, store->row(y), width);
    // The rows were written directly through row(), so the store is told of the change once all of
    // them are in place.
    store->bufferChanged();
    return store;
}

}  // namespace

Bitmap* Bitmap::FromHBITMAP(HBITMAP hbm, HPALETTE)
{
    // This object is returned even on failure, with the reason as its status and no pixels; the
    // result is never null.
    auto* bitmap = new Bitmap();
    Status s = bitmap->hasContent() ? korvelin::gdiplus::StartedStatus() : OutOfMemory;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (s == Ok && !hbm)
        s = InvalidParameter;
    // GDI bitmaps carry no alpha that counts: the result is 32bppRGB.
    if (s == Ok && !korvelin::gdi::ReadBitmapPixels(hbm, width, height, pixels))
        s = Win32Error;
    // storeOf takes s by reference, so a size or memory failure inside it still reaches the
    // SetStatus below.
    if (s == Ok)
        bitmap->content_->pixels = storeOf(width, height, pixels, PixelFormat32bppRGB, s);
    bitmap->SetStatus(s);
    return bitmap;
}

Bitmap* Bitmap::FromHICON(HICON hicon)
{
    auto* bitmap = new Bitmap();
    Status s = bitmap->hasContent() ? korvelin::gdiplus::StartedStatus() : OutOfMemory;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    POINT hotSpot;
    if (s == Ok && !hicon)
        s = InvalidParameter;
    // The hot spot is required by the call but not kept, as a bitmap has no place for it here.
    if (s == Ok && !korvelin::gdi::GetIconArgb(hicon, width, height, pixels, hotSpot))
        s = Win32Error;
    if (s == Ok)
        bitmap->content_->pixels = storeOf(width, height, pixels, PixelFormat32bppARGB, s);
    bitmap->SetStatus(s);
    return bitmap;
}

Bitmap* Bitmap::Clone()
{
    // The unique_ptr frees the half-made copy when copyContentTo fails. std::make_unique would not
    // do, since the default constructor is protected.
    auto copy = std::unique_ptr<Bitmap>(new Bitmap());
    return copyContentTo(*copy) ? copy.release() : nullptr;
}

Bitmap* Bitmap::Clone(INT x, INT y, INT width, INT height, PixelFormat format)
{
    Status s = usable();
    PixelStore* src = content_->pixels.get();
    // "Don't care" has to be replaced by the source's own format before the format is judged
    // below.
    if (s == Ok && format == PixelFormatDontCare)
        format = src->format();
    if (s == Ok)
        s = formatStatus(format);
    // The extent is compared with what is left after the origin, because x + width could overflow.
    // In a bitmap 100 wide, x = 90 with width 20 fails as 20 > 10; an x beyond the edge leaves a
    // negative remainder, which also fails.
    if (s == Ok && (x < 0 || y < 0 || width <= 0 || height <= 0 || width > src->width() - x || height > src->height() - y))
        s = InvalidParameter;
    if (s != Ok) {
        SetStatus(s);
        return nullptr;
    }
    auto pixels = src->copy(x, y, width, height, format);
    if (!pixels) {
        SetStatus(OutOfMemory);
        return nullptr;
    }
    auto* copy = new Bitmap();
    if (!copy->hasContent()) {
        // There is no copy to carry a status on this path, so the failure is recorded on the
        // source bitmap.
        delete copy;
        SetStatus(OutOfMemory);
        return nullptr;
    }
    copy->content_->pixels = std::move(pixels);
    copy->content_->dpiX = content_->dpiX;
    copy->content_->dpiY = content_->dpiY;
    return copy;
}

Bitmap* Bitmap::Clone(const Rect& rect, PixelFormat format) { return Clone(rect.X, rect.Y, rect.Width, rect.Height, format); }

Bitmap* Bitmap::Clone(REAL x, REAL y, REAL width, REAL height, PixelFormat format)
{
    // Whole pixels covered by the rectangle.
    INT x0 = static_cast<INT>(std::floor(x)), y0 = static_cast<INT>(std::floor(y));
    // Both edges are rounded outwards and the size is taken from the rounded edges. With x = 1.25
    // and width = 2.5 the edges are 1 and ceil(3.75) = 4, so three columns are copied.
    INT x1 = static_cast<INT>(std::ceil(x + width)), y1 = static_cast<INT>(std::ceil(y + height));
    return Clone(x0, y0, x1 - x0, y1 - y0, format);
}

Bitmap* Bitmap::Clone(const RectF& rect, PixelFormat format) { return Clone(rect.X, rect.Y, rect.Width, rect.Height, format); }

Status Bitmap::GetPixel(INT x, INT y, Color* color)
{
    Status s = usable();
    if (s != Ok)
        return SetStatus(s);
    PixelStore& px = *content_->pixels;
    // The colour is written only after all checks pass, so a failed call leaves the caller's value
    // as it was.
    if (!color || x < 0 || y < 0 || x >= px.width() || y >= px.height())
        return SetStatus(InvalidParameter);
    color->SetValue(px.pixel(x, y));
    return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color)
{
    Status s = usable();
    if (s != Ok)
        return SetStatus(s);
    PixelStore& px = *content_->pixels;
    if (x < 0 || y < 0 || x >= px.width() || y >= px.height())
        return SetStatus(InvalidParameter);
    px.setPixel(x, y, color.GetValue());
    return Ok;
}

// Any failure after the first check leaves the caller's handle null. On success the handle is the
// caller's to release with DeleteObject.
Status Bitmap::GetHBITMAP(const Color& colorBackground, HBITMAP* hbmReturn)
{
    if (!hbmReturn)
        return SetStatus(InvalidParameter);
    *hbmReturn = nullptr;
    Status s = usable();
    if (s != Ok)
        return SetStatus(s);
    PixelStore& src = *content_->pixels;
    const int width = src.width(), height = src.height();
    // A top-down 32-bit DIB section.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the section top-down, so row y of its memory is row y of the bitmap.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP hbm = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!hbm || !bits)
        return SetStatus(Win32Error);
    // The pixels composed over the background, premultiplied.
    const ARGB bg = korvelin::gdiplus::Premultiply(colorBackground.GetValue());
    for (int y = 0; y < height; ++y) {
        // Rows of 32-bit pixels need no padding in a DIB, so the distance between rows is exactly
        // the width.
        ARGB* row = static_cast<ARGB*>(bits) + static_cast<size_t>(y) * width;
        korvelin::gdiplus::ReadArgbRow(src.format(), src.row(y), row, width);
        for (int x = 0; x < width; ++x) {
            ARGB c = korvelin::gdiplus::Premultiply(row[x]);
            unsigned inverse = 255 - (c >> 24);
            ARGB out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Source-over on premultiplied channels, alpha included; the 127 rounds the
                // division to nearest. For c = 0x80800000 over opaque white, inverse is 127 and
                // each background channel adds (255 * 127 + 127) / 255 = 127, which gives
                // 0xFFFF7F7F. The clamp below keeps a sum above 255 from spilling into the next
                // channel.
                unsigned v = ((c >> shift) & 0xFF) + (((bg >> shift) & 0xFF) * inverse + 127) / 255;
                out |= static_cast<ARGB>(std::min(v, 255u)) << shift;
            }
            row[x] = out;
        }
    }
    GdiFlush();
    *hbmReturn = hbm;
    return Ok;
}

// Gathers the rows into one packed top-down ARGB array, without premultiplying as GetHBITMAP does,
// and makes the icon from it. The point passed along is the middle pixel, (16, 16) for a 32 by 32
// bitmap.
Status Bitmap::GetHICON(HICON* hicon)
{
    if (!hicon)
        return SetStatus(InvalidParameter);
    *hicon = nullptr;
    Status s = usable();
    if (s != Ok)
        return SetStatus(s);
    PixelStore& src = *content_->pixels;
    const int width = src.width(), height = src.height();
    std::vector<uint32_t> argb(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        korvelin::gdiplus::ReadArgbRow(src.format(), src.row(y), argb.data() + static_cast<size_t>(y) * width, width);
    *hicon = korvelin::gdi::CreateIconFromArgb(width, height, argb.data(), POINT{width / 2, height / 2}, true, false, 0);
    return *hicon ? Ok : SetStatus(Win32Error);
}

}  // namespace Gdiplus
