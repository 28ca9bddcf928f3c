// Gdiplus::Bitmap: an image whose pixels can be made, locked, read and written. Bitmaps are kept
// in 16bppRGB555, 16bppRGB565, 16bppARGB1555, 24bppRGB, 32bppRGB, 32bppARGB or 32bppPARGB, and
// lock in any of them.
#pragma once

#include "gdiplus/Image.h"

namespace Gdiplus {

class Graphics;

class Bitmap : public Image {
public:
    Bitmap(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    Bitmap(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    // Zeroed (transparent black).
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    // Over the caller's memory, which must outlive the bitmap; a null scan0 allocates instead.
    Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);
    // 32bppPARGB at the resolution of the graphics.
    Bitmap(INT width, INT height, Graphics* target);

    static Bitmap* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    static Bitmap* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    // 32bppRGB from a GDI bitmap (alpha does not count there); 32bppARGB from an icon.
    static Bitmap* FromHBITMAP(HBITMAP hbm, HPALETTE hpal);
    static Bitmap* FromHICON(HICON hicon);

    Bitmap* Clone() override;
    // Part of the bitmap in another format (PixelFormatDontCare keeps the format); null on failure.
    Bitmap* Clone(const Rect& rect, PixelFormat format);
    Bitmap* Clone(const RectF& rect, PixelFormat format);
    Bitmap* Clone(INT x, INT y, INT width, INT height, PixelFormat format);
    Bitmap* Clone(REAL x, REAL y, REAL width, REAL height, PixelFormat format);

    // One lock at a time. In the bitmap's own format the data is the bitmap itself; in another
    // format it is a converted copy that UnlockBits writes back when locked for writing.
    Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedBitmapData);
    Status UnlockBits(BitmapData* lockedBitmapData);

    Status GetPixel(INT x, INT y, Color* color);
    Status SetPixel(INT x, INT y, const Color& color);

    // A top-down 32-bit DIB section of the pixels composed over the background colour
    // (premultiplied), and an icon with the pixels' alpha.
    Status GetHBITMAP(const Color& colorBackground, HBITMAP* hbmReturn);
    Status GetHICON(HICON* hicon);

protected:
    Bitmap();

private:
    void allocate(INT width, INT height, PixelFormat format);
};

}  // namespace Gdiplus
