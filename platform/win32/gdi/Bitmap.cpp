/*
 * Keeps bitmaps as GDI objects whose pixels live in a 32-bit cairo image surface, whatever depth
 * the bitmap reports. DIB sections also have a buffer that the program writes directly; the
 * surface either wraps that buffer or is converted from and to it. Drawing code brackets its work
 * with AcquireBitmapSurface, which pulls the program's bits in, and ReleaseBitmapSurface, which
 * pushes changes back out. SetDIBits follows that pairing, while GetDIBits takes a cleaned copy of
 * the pixels from ReadBitmapPixels.
 */
#include "win32/gdi/Bitmap.h"

#include "win32/gdi/GdiObjects.h"
#include "win32/kernel/LastError.h"

#include <cairo.h>

#include <memory>
#include <new>

namespace korvelin::gdi {

namespace {

// Pixels are 0xAARRGGBB words in top-down rows on the surface, even for 1-bit bitmaps. For DIB
// sections dibBits owns the memory, and dibStride is the length in bytes of one of its rows.
struct BitmapObject : HBITMAP__, GdiObject {
    int width = 0, height = 0, bpp = 32;
    cairo_surface_t* surface = nullptr;
    // DIB sections: the bits the caller writes. When they are 32-bit top-down the surface wraps
    // them; otherwise they are converted on every access.
    bool dib = false;
    bool topDown = true;
    int dibStride = 0;
    std::unique_ptr<uint8_t[]> dibBits;
    BITMAPINFOHEADER header{};

    BitmapObject() : GdiObject(OBJ_BITMAP) {}
    ~BitmapObject() override
    {
        // The destructor body runs before the members are destroyed, so a surface that wraps
        // dibBits goes before the buffer it points into.
        if (surface) cairo_surface_destroy(surface);
    }
    HGDIOBJ handle() override { return static_cast<HBITMAP__*>(this); }
    // This one layout matches cairo's RGB24 rows byte for byte: 4 bytes per pixel, no padding,
    // first row on top.
    bool wrapsBits() const { return dib && bpp == 32 && topDown; }

    // Refreshes the surface from what the program wrote to the DIB bits. Drawing that has not yet
    // been copied back by surfaceToBits is overwritten.
    void bitsToSurface()
    {
        if (!dib || wrapsBits()) return;
        cairo_surface_flush(surface);
        uint8_t* dst = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            // Bottom-up buffers store the last picture row first: with height 10, surface row 0
            // comes from buffer row 9.
            const uint8_t* src = dibBits.get() + static_cast<size_t>(topDown ? y : height - 1 - y) * dibStride;
            uint32_t* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * stride);
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = src + x * (bpp / 8);
                // DIB bytes run blue, green, red: 0x10, 0x20, 0x30 become 0xFF302010. A fourth
                // byte in 32-bit rows is ignored.
                row[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
            }
        }
        cairo_surface_mark_dirty(surface);
    }

    // Run after the surface has changed. Reduces monochrome bitmaps to two colours, then copies
    // the surface to the DIB bits unless both are the same memory.
    void surfaceToBits()
    {
        // Cairo may still hold pending drawing; the flush makes it show in the memory read below.
        cairo_surface_flush(surface);
        if (bpp == 1) {
            // Monochrome bitmaps hold black or white only.
            uint8_t* data = cairo_image_surface_get_data(surface);
            int stride = cairo_image_surface_get_stride(surface);
            for (int y = 0; y < height; ++y) {
                uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
                for (int x = 0; x < width; ++x) {
                    uint32_t c = row[x];
                    int lum = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
                    // 384 is 3 * 128, so a grey of 128 turns white and one of 127 (sum 381) turns
                    // black. Pure red, with a sum of 255, also turns black.
                    row[x] = lum >= 384 ? 0xFFFFFFFFu : 0xFF000000u;
                }
            }
            cairo_surface_mark_dirty(surface);
        }
        if (!dib || wrapsBits()) return;
        const uint8_t* src = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            uint8_t* dst = dibBits.get() + static_cast<size_t>(topDown ? y : height - 1 - y) * dibStride;
            const uint32_t* row = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * stride);
            for (int x = 0; x < width; ++x) {
                uint8_t* p = dst + x * (bpp / 8);
                p[0] = row[x] & 0xFF;
                p[1] = (row[x] >> 8) & 0xFF;
                p[2] = (row[x] >> 16) & 0xFF;
                if (bpp == 32) p[3] = 0;
            }
        }
    }

    // A null buffer asks for the size needed. A DIB section gives the full DIBSECTION if there is
    // room and falls back to the plain BITMAP part; a buffer too small even for that gets nothing
    // and the result is 0.
    int describe(int size, void* buffer) override
    {
        BITMAP bm{};
        bm.bmType = 0;
        bm.bmWidth = width;
        bm.bmHeight = height;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(bpp);
        // Rows of ordinary bitmaps are padded to 16 bits: 17 monochrome pixels take (17 + 15) / 16
        // * 2 = 4 bytes.
        bm.bmWidthBytes = dib ? dibStride : ((width * bpp + 15) / 16) * 2;
        // The live buffer, still owned by the bitmap; it goes away with the object.
        bm.bmBits = dib ? dibBits.get() : nullptr;
        if (!buffer) return dib ? sizeof(DIBSECTION) : sizeof(BITMAP);
        if (dib && size >= static_cast<int>(sizeof(DIBSECTION))) {
            DIBSECTION ds{};
            ds.dsBm = bm;
            ds.dsBmih = header;
            std::memcpy(buffer, &ds, sizeof(ds));
            return sizeof(DIBSECTION);
        }
        if (size < static_cast<int>(sizeof(BITMAP))) return 0;
        std::memcpy(buffer, &bm, sizeof(bm));
        return sizeof(BITMAP);
    }
};

BitmapObject* lookup(HBITMAP b) { return LookupObject<BitmapObject>(b, OBJ_BITMAP); }

// The bitmap's handle; null with ERROR_NOT_ENOUGH_MEMORY (the bitmap gone) where memory runs short.
HBITMAP registerBitmap(std::unique_ptr<BitmapObject> obj)
{
    try {
        return static_cast<HBITMAP>(RegisterObject(std::move(obj)));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// A bitmap object without pixels yet; null with ERROR_NOT_ENOUGH_MEMORY where memory runs short.
std::unique_ptr<BitmapObject> newBitmapObject()
{
    std::unique_ptr<BitmapObject> obj(new (std::nothrow) BitmapObject);
    if (!obj) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return obj;
}

// Gives null for sizes outside 1 to 32767. The limit also keeps the row-size sums in this file
// within an int.
std::unique_ptr<BitmapObject> newSurfaceBitmap(int w, int h, int bpp)
{
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return nullptr;
    auto obj = newBitmapObject();
    if (!obj) return nullptr;
    obj->width = w;
    obj->height = h;
    obj->bpp = bpp;
    obj->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    // Cairo reports failure through the status of the surface it returns, not through a null
    // pointer. The destructor disposes of such a surface as well.
    if (cairo_surface_status(obj->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    // New bitmaps are black, as on Windows.
    cairo_t* cr = cairo_create(obj->surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return obj;
}

}  // namespace

// The surface stays the bitmap's property, so callers must not destroy it. After drawing, release
// with `modified` before acquiring again: for a converted DIB section a second Acquire reloads the
// old bits over the drawing.
cairo_surface_t* AcquireBitmapSurface(HBITMAP bitmap)
{
    BitmapObject* b = lookup(bitmap);
    if (!b) return nullptr;
    b->bitsToSurface();
    return b->surface;
}

void ReleaseBitmapSurface(HBITMAP bitmap, bool modified)
{
    BitmapObject* b = lookup(bitmap);
    if (!b) return;
    // Without changes there is nothing to write back, and the DIB bits stay as the program left
    // them.
    if (modified) b->surfaceToBits();
}

bool GetBitmapSize(HBITMAP bitmap, int& width, int& height, int& bpp)
{
    BitmapObject* b = lookup(bitmap);
    if (!b) return false;
    width = b->width;
    height = b->height;
    bpp = b->bpp;
    return true;
}

// Makes a copy, so the result stays valid whatever happens to the bitmap later. Nothing is
// modified, hence no write-back is needed.
bool ReadBitmapPixels(HBITMAP bitmap, int& width, int& height, std::vector<uint32_t>& pixels)
{
    cairo_surface_t* s = AcquireBitmapSurface(bitmap);
    if (!s) return false;
    cairo_surface_flush(s);
    width = cairo_image_surface_get_width(s);
    height = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        // Cairo leaves the top byte of RGB24 pixels undefined; masking it lets callers compare
        // colours directly.
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = row[x] & 0xFFFFFF;
    }
    return true;
}

}  // namespace korvelin::gdi

using namespace korvelin::gdi;

// The device context is not consulted: the result is 32 bits deep in all cases.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
    // A zero size gives the 1 x 1 bitmap Windows hands out.
    if (width == 0 || height == 0) width = height = 1;
    auto obj = newSurfaceBitmap(width, height, 32);
    return obj ? registerBitmap(std::move(obj)) : nullptr;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits)
{
    if (planes != 1 || (bpp != 1 && bpp != 32)) return nullptr;
    if (width == 0 || height == 0) width = height = 1;
    auto obj = newSurfaceBitmap(width, height, static_cast<int>(bpp));
    if (!obj) return nullptr;
    if (bits) {
        uint8_t* data = cairo_image_surface_get_data(obj->surface);
        int stride = cairo_image_surface_get_stride(obj->surface);
        // Source rows are padded to 16 bits: 10 monochrome pixels take 2 bytes.
        int srcStride = ((width * static_cast<int>(bpp) + 15) / 16) * 2;
        const uint8_t* src = static_cast<const uint8_t*>(bits);
        for (int y = 0; y < height; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
            const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit of its byte: pixel 9 is bit 6 of the
                // second byte. A set bit is white.
                if (bpp == 1) row[x] = (s[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
                else row[x] = 0xFF000000u | (uint32_t(s[x * 4 + 2]) << 16) | (uint32_t(s[x * 4 + 1]) << 8) | s[x * 4];
            }
        }
        cairo_surface_mark_dirty(obj->surface);
    }
    return registerBitmap(std::move(obj));
}

// Builds the buffer first and then the surface, which wraps it or stands beside it. The new pixels
// are zero, so the picture starts out black.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
    // Cleared up front so that each failure below leaves the caller with a null pointer.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0) return nullptr;
    if ((h.biBitCount != 24 && h.biBitCount != 32) || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS))
        return nullptr;
    int w = h.biWidth;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (w > 32767 || height > 32767) return nullptr;
    auto obj = newBitmapObject();
    if (!obj) return nullptr;
    obj->width = w;
    obj->height = height;
    obj->bpp = h.biBitCount;
    obj->dib = true;
    obj->topDown = h.biHeight < 0;
    // DIB rows are padded to 32 bits: 5 pixels of 24 bits fill 15 bytes and take 16.
    obj->dibStride = ((w * h.biBitCount + 31) / 32) * 4;
    size_t bytes = static_cast<size_t>(obj->dibStride) * height;
    obj->dibBits.reset(new (std::nothrow) uint8_t[bytes]());
    if (!obj->dibBits) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    obj->header = h;
    obj->header.biSizeImage = static_cast<DWORD>(bytes);
    if (obj->wrapsBits()) {
        // Cairo neither copies nor owns this memory. Moving the unique_ptr later does not move the
        // object or its buffer, so the address stays good.
        obj->surface = cairo_image_surface_create_for_data(obj->dibBits.get(), CAIRO_FORMAT_RGB24, w, height, obj->dibStride);
    } else {
        obj->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, height);
    }
    if (cairo_surface_status(obj->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Taken now because the move on the next line empties obj. It is handed out once registration
    // has succeeded, as a failure frees the buffer.
    void* pixels = obj->dibBits.get();
    HBITMAP made = registerBitmap(std::move(obj));
    if (made && bits) *bits = pixels;
    return made;
}

namespace {

// The copy functions use the height for its sign alone; the number of rows comes from the bitmap
// itself.
bool checkDibFormat(const BITMAPINFO* info)
{
    return info && (info->bmiHeader.biBitCount == 24 || info->bmiHeader.biBitCount == 32) &&
           info->bmiHeader.biCompression == BI_RGB && info->bmiHeader.biWidth > 0 && info->bmiHeader.biHeight != 0;
}

}  // namespace

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage)
{
    BitmapObject* b = lookup(bitmap);
    if (!b || !info || usage != DIB_RGB_COLORS) return 0;
    // Query: the positive height describes a bottom-up DIB. A bit count the caller has set is
    // kept, so asking for 24 bits on a 5 x 10 bitmap gives an image size of 16 * 10 = 160.
    if (!bits) {
        BITMAPINFOHEADER& h = info->bmiHeader;
        h.biWidth = b->width;
        h.biHeight = b->height;
        h.biPlanes = 1;
        if (h.biBitCount == 0) h.biBitCount = static_cast<WORD>(b->bpp == 1 ? 1 : 32);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(((b->width * h.biBitCount + 31) / 32) * 4 * b->height);
        return b->height;
    }
    if (!checkDibFormat(info) || info->bmiHeader.biWidth != b->width) return 0;
    std::vector<uint32_t> px;
    int w = 0, hgt = 0;
    if (!ReadBitmapPixels(bitmap, w, hgt, px)) return 0;
    bool topDown = info->bmiHeader.biHeight < 0;
    int bpp = info->bmiHeader.biBitCount;
    int stride = ((w * bpp + 31) / 32) * 4;
    int done = 0;
    // Buffer row i holds scan line start + i. With height 10 and start 2 the first row is picture
    // row 7 for a bottom-up DIB and row 2 for a top-down one. Running past the last line ends the
    // copy early, and the result counts the rows done.
    for (UINT i = 0; i < lines; ++i) {
        int dibRow = static_cast<int>(start + i);  // counted from the bottom for bottom-up DIBs
        if (dibRow >= hgt) break;
        int y = topDown ? dibRow : hgt - 1 - dibRow;
        uint8_t* dst = static_cast<uint8_t*>(bits) + static_cast<size_t>(i) * stride;
        for (int x = 0; x < w; ++x) {
            uint32_t c = px[static_cast<size_t>(y) * w + x];
            uint8_t* p = dst + x * (bpp / 8);
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
            if (bpp == 32) p[3] = 0;
        }
        ++done;
    }
    return done;
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    if (!bits || !checkDibFormat(info) || usage != DIB_RGB_COLORS) return 0;
    // Acquiring first brings in the current DIB bits, so rows outside the requested range survive
    // the write-back at the end.
    cairo_surface_t* s = AcquireBitmapSurface(bitmap);
    if (!s) return 0;
    int w = cairo_image_surface_get_width(s), hgt = cairo_image_surface_get_height(s);
    if (info->bmiHeader.biWidth != w) {
        ReleaseBitmapSurface(bitmap, false);
        return 0;
    }
    cairo_surface_flush(s);
    bool topDown = info->bmiHeader.biHeight < 0;
    int bpp = info->bmiHeader.biBitCount;
    int stride = ((w * bpp + 31) / 32) * 4;
    uint8_t* data = cairo_image_surface_get_data(s);
    int sstride = cairo_image_surface_get_stride(s);
    int done = 0;
    for (UINT i = 0; i < lines; ++i) {
        int dibRow = static_cast<int>(start + i);
        if (dibRow >= hgt) break;
        int y = topDown ? dibRow : hgt - 1 - dibRow;
        const uint8_t* src = static_cast<const uint8_t*>(bits) + static_cast<size_t>(i) * stride;
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * sstride);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = src + x * (bpp / 8);
            row[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
        ++done;
    }
    // Tells cairo that its memory was changed directly. Release then copies the rows to the DIB
    // bits or reduces a monochrome bitmap to black and white.
    cairo_surface_mark_dirty(s);
    ReleaseBitmapSurface(bitmap, true);
    return done;
}

// Does no work of its own; DIB bits are brought up to date by ReleaseBitmapSurface.
BOOL GdiFlush() { return TRUE; }
