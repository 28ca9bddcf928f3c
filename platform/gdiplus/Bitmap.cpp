#include "gdiplus/Bitmap.h"

#include "gdiplus/GdiBridge.h"
#include "gdiplus/GdiplusStartup.h"
#include "gdiplus/ImageContent.h"

#include <cmath>
#include <cstring>

namespace Gdiplus {

using korvelin::gdiplus::ArgbPixels;
using korvelin::gdiplus::PixelStore;

namespace {

// Formats that exist but that bitmaps are not kept in here.
bool knownFormat(PixelFormat f)
{
    return f == PixelFormat1bppIndexed || f == PixelFormat4bppIndexed || f == PixelFormat8bppIndexed ||
           f == PixelFormat16bppGrayScale || f == PixelFormat48bppRGB || f == PixelFormat64bppARGB ||
           f == PixelFormat64bppPARGB;
}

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
    Status s = korvelin::gdiplus::StartedStatus();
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
    if (!scan0) {
        allocate(width, height, format);
        return;
    }
    Status s = korvelin::gdiplus::StartedStatus();
    if (s == Ok)
        s = formatStatus(format);
    if (s == Ok)
        s = korvelin::gdiplus::CheckImageSize(width, height);
    if (s == Ok) {
        content_->pixels = PixelStore::wrap(width, height, stride, format, scan0);
        if (!content_->pixels)
            s = InvalidParameter;  // the stride does not hold a row
    }
    SetStatus(s);
}

Bitmap::Bitmap(INT width, INT height, Graphics* target) : Bitmap(width, height, PixelFormat32bppPARGB)
{
    if (!target) {
        content_->pixels.reset();
        SetStatus(InvalidParameter);
    }
}

Bitmap* Bitmap::FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement)
{
    return new Bitmap(filename, useEmbeddedColorManagement);
}

Bitmap* Bitmap::FromStream(IStream* stream, BOOL useEmbeddedColorManagement)
{
    return new Bitmap(stream, useEmbeddedColorManagement);
}

Bitmap* Bitmap::FromHBITMAP(HBITMAP hbm, HPALETTE hpal)
{
    auto* bitmap = new Bitmap();
    Status s = korvelin::gdiplus::StartedStatus();
    const auto& bridge = korvelin::gdiplus::InstalledGdiBridge();
    ArgbPixels px;
    if (s == Ok && !hbm)
        s = InvalidParameter;
    else if (s == Ok && !bridge.readBitmap)
        s = NotImplemented;
    else if (s == Ok && (!bridge.readBitmap(hbm, hpal, &px) ||
                         px.pixels.size() != static_cast<size_t>(px.width) * static_cast<size_t>(px.height)))
        s = Win32Error;
    if (s == Ok)
        s = korvelin::gdiplus::CheckImageSize(px.width, px.height);
    if (s == Ok) {
        auto store = PixelStore::create(px.width, px.height, PixelFormat32bppRGB, false);
        if (!store) {
            s = OutOfMemory;
        } else {
            for (int y = 0; y < px.height; ++y)
                korvelin::gdiplus::WriteArgbRow(PixelFormat32bppRGB, px.pixels.data() + static_cast<size_t>(y) * px.width,
                                                store->row(y), px.width);
            store->bufferChanged();
            bitmap->content_->pixels = std::move(store);
        }
    }
    bitmap->SetStatus(s);
    return bitmap;
}

Bitmap* Bitmap::FromHICON(HICON hicon)
{
    auto* bitmap = new Bitmap();
    Status s = korvelin::gdiplus::StartedStatus();
    const auto& bridge = korvelin::gdiplus::InstalledGdiBridge();
    ArgbPixels px;
    if (s == Ok && !hicon)
        s = InvalidParameter;
    else if (s == Ok && !bridge.readIcon)
        s = NotImplemented;
    else if (s == Ok && (!bridge.readIcon(hicon, &px) ||
                         px.pixels.size() != static_cast<size_t>(px.width) * static_cast<size_t>(px.height)))
        s = Win32Error;
    if (s == Ok)
        s = korvelin::gdiplus::CheckImageSize(px.width, px.height);
    if (s == Ok) {
        auto store = PixelStore::create(px.width, px.height, PixelFormat32bppARGB, false);
        if (!store) {
            s = OutOfMemory;
        } else {
            for (int y = 0; y < px.height; ++y)
                std::memcpy(store->row(y), px.pixels.data() + static_cast<size_t>(y) * px.width,
                            static_cast<size_t>(px.width) * 4);
            store->bufferChanged();
            bitmap->content_->pixels = std::move(store);
        }
    }
    bitmap->SetStatus(s);
    return bitmap;
}

Bitmap* Bitmap::Clone()
{
    auto copy = std::unique_ptr<Bitmap>(new Bitmap());
    return copyContentTo(*copy) ? copy.release() : nullptr;
}

Bitmap* Bitmap::Clone(INT x, INT y, INT width, INT height, PixelFormat format)
{
    Status s = usable();
    PixelStore* src = content_->pixels.get();
    if (s == Ok && format == PixelFormatDontCare)
        format = src->format();
    if (s == Ok)
        s = formatStatus(format);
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

Status Bitmap::GetHBITMAP(const Color& colorBackground, HBITMAP* hbmReturn)
{
    if (!hbmReturn)
        return SetStatus(InvalidParameter);
    *hbmReturn = nullptr;
    Status s = usable();
    if (s != Ok)
        return SetStatus(s);
    const auto& bridge = korvelin::gdiplus::InstalledGdiBridge();
    if (!bridge.createBitmap)
        return SetStatus(NotImplemented);
    PixelStore& src = *content_->pixels;
    ArgbPixels px;
    px.width = src.width();
    px.height = src.height();
    px.pixels.resize(static_cast<size_t>(px.width) * px.height);
    const ARGB bg = korvelin::gdiplus::Premultiply(colorBackground.GetValue());
    for (int y = 0; y < px.height; ++y) {
        ARGB* row = px.pixels.data() + static_cast<size_t>(y) * px.width;
        korvelin::gdiplus::ReadArgbRow(src.format(), src.row(y), row, px.width);
        for (int x = 0; x < px.width; ++x) {
            // Source over background, premultiplied.
            ARGB c = korvelin::gdiplus::Premultiply(row[x]);
            unsigned inverse = 255 - (c >> 24);
            ARGB out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                unsigned v = ((c >> shift) & 0xFF) + (((bg >> shift) & 0xFF) * inverse + 127) / 255;
                out |= static_cast<ARGB>(std::min(v, 255u)) << shift;
            }
            row[x] = out;
        }
    }
    *hbmReturn = bridge.createBitmap(px);
    return *hbmReturn ? Ok : SetStatus(Win32Error);
}

Status Bitmap::GetHICON(HICON* hicon)
{
    if (!hicon)
        return SetStatus(InvalidParameter);
    *hicon = nullptr;
    Status s = usable();
    if (s != Ok)
        return SetStatus(s);
    const auto& bridge = korvelin::gdiplus::InstalledGdiBridge();
    if (!bridge.createIcon)
        return SetStatus(NotImplemented);
    PixelStore& src = *content_->pixels;
    ArgbPixels px;
    px.width = src.width();
    px.height = src.height();
    px.pixels.resize(static_cast<size_t>(px.width) * px.height);
    for (int y = 0; y < px.height; ++y)
        korvelin::gdiplus::ReadArgbRow(src.format(), src.row(y), px.pixels.data() + static_cast<size_t>(y) * px.width, px.width);
    *hicon = bridge.createIcon(px);
    return *hicon ? Ok : SetStatus(Win32Error);
}

}  // namespace Gdiplus
