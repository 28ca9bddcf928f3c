// Graphics on GDI device contexts, and bitmaps and icons to and from GDI.
#include "TestSupport.h"

#include "win32/gdi/Gdi.h"

#include <gtest/gtest.h>

using namespace Gdiplus;
using testsupport::ARGB;
using testsupport::Hex;

namespace {

// A memory DC with a 40 x 30 top-down 32-bit DIB section selected.
struct DibDc {
    HDC dc = CreateCompatibleDC(nullptr);
    ARGB* bits = nullptr;
    HBITMAP dib = nullptr;
    HGDIOBJ old = nullptr;

    DibDc()
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 40;
        // A negative height puts the top row first in memory, which the indexing in at() depends
        // on.
        info.bmiHeader.biHeight = -30;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<ARGB*>(p);
        // The previously selected bitmap is kept because the destructor has to put it back: a
        // bitmap should not be deleted while it is selected into a DC.
        old = SelectObject(dc, dib);
    }
    ~DibDc()
    {
        SelectObject(dc, old);
        DeleteObject(dib);
        DeleteDC(dc);
    }
    // GDI gives the top byte of a 32-bit BI_RGB pixel no meaning, so it is masked off and opaque
    // red reads as 0xFF0000. Rows of 40 four-byte pixels need no padding, so y * 40 is exact.
    ARGB at(int x, int y) const { return bits[y * 40 + x] & 0xFFFFFF; }
};

}  // namespace

TEST(GdiInterop, GraphicsOnADcDrawsAtItsOriginInsideItsClip)
{
    DibDc target;
    ASSERT_NE(target.bits, nullptr);
    SetViewportOrgEx(target.dc, 5, 6, nullptr);
    // The origin has to be set first, because the rectangle is converted to device pixels as the
    // call is made. Without the shift it would cover device x 0 to 10.
    IntersectClipRect(target.dc, 0, 0, 10, 30);  // logical: device x 5 to 15
    {
        Graphics g(target.dc);
        ASSERT_EQ(g.GetLastStatus(), Ok);
        EXPECT_EQ(g.GetHDC(), target.dc);
        SolidBrush red{Color(0xFFFF0000)};
        g.FillRectangle(&red, 0, 0, 20, 2);
        // Flushing brings the drawing into the DIB before the graphics goes.
        g.Flush(FlushIntentionSync);
        // Read while the Graphics is still alive, so this depends on the flush and not on the
        // destructor.
        EXPECT_EQ(Hex(target.at(5, 6)), Hex(0xFF0000));
        // Graphics coordinates count from the DC's origin, so the clip covers device x 5 to 7 and
        // y 16 to 18. That makes (7, 18) the last blue pixel in its row and (8, 18) untouched.
        g.SetClip(Rect(0, 10, 3, 3));
        SolidBrush blue{Color(0xFF0000FF)};
        g.FillRectangle(&blue, 0, 0, 40, 40);
    }
    EXPECT_EQ(Hex(target.at(14, 7)), Hex(0xFF0000));
    EXPECT_EQ(target.at(15, 6), 0u);  // outside the DC's clip
    EXPECT_EQ(target.at(4, 6), 0u);
    EXPECT_EQ(target.at(5, 8), 0u);
    EXPECT_EQ(Hex(target.at(7, 18)), Hex(0x0000FF));
    EXPECT_EQ(target.at(8, 18), 0u);

    // The cast picks the constructor that takes an HDC, since a bare nullptr would fit several
    // pointer types.
    Graphics none(static_cast<HDC>(nullptr));
    EXPECT_EQ(none.GetLastStatus(), InvalidParameter);
}

TEST(GdiInterop, GdiDrawsOnABitmapThroughGetHdc)
{
    Bitmap b(8, 8, PixelFormat32bppRGB);
    Graphics g(&b);
    g.Clear(Color(0xFFFFFFFF));
    HDC dc = g.GetHDC();
    ASSERT_NE(dc, nullptr);
    // While one HDC is out, a second request returns null and sets ObjectBusy. The first handle
    // stays usable, as the fill below shows.
    EXPECT_EQ(g.GetHDC(), nullptr);  // one at a time
    EXPECT_EQ(g.GetLastStatus(), ObjectBusy);
    // FillRect leaves out the right and bottom edges, so this fills x and y from 2 to 4.
    RECT r{2, 2, 5, 5};
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    // The bitmap is read only after the HDC is released, when GDI's drawing belongs to it again.
    g.ReleaseHDC(dc);
    EXPECT_EQ(Hex(testsupport::PixelAt(b, 3, 3)), Hex(0xFF0000FF));
    EXPECT_EQ(Hex(testsupport::PixelAt(b, 1, 1)), Hex(0xFFFFFFFF));
}

TEST(GdiInterop, BitmapsAndIconsRoundTrip)
{
    Bitmap b(2, 1);
    b.SetPixel(0, 0, Color(0x80FF0000));
    b.SetPixel(1, 0, Color(0xFF00FF00));

    // The DIB section holds the pixels composed over the background, premultiplied.
    HBITMAP hbm = nullptr;
    ASSERT_EQ(b.GetHBITMAP(Color(0xFF0000FF), &hbm), Ok);
    DIBSECTION section{};
    // GetObject fills a whole DIBSECTION only for a DIB section. For a plain bitmap it returns the
    // smaller size of a BITMAP, so this also checks which kind was made.
    ASSERT_EQ(GetObjectA(hbm, sizeof section, &section), static_cast<int>(sizeof section));
    EXPECT_EQ(section.dsBm.bmWidth, 2);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
    // This memory belongs to the HBITMAP, so the pointer is good only until DeleteObject below.
    const ARGB* pixels = static_cast<const ARGB*>(section.dsBm.bmBits);
    // Half-transparent red over blue: red 255 * 128 / 255 = 0x80 and blue 255 * 127 / 255 = 0x7F.
    EXPECT_EQ(Hex(pixels[0]), Hex(0xFF80007F));
    EXPECT_EQ(Hex(pixels[1]), Hex(0xFF00FF00));
    std::unique_ptr<Bitmap> back(Bitmap::FromHBITMAP(hbm, nullptr));
    ASSERT_EQ(back->GetLastStatus(), Ok);
    EXPECT_EQ(back->GetPixelFormat(), PixelFormat32bppRGB);
    EXPECT_EQ(Hex(testsupport::PixelAt(*back, 0, 0)), Hex(0xFF80007F));
    DeleteObject(hbm);

    // Icons keep straight alpha.
    HICON icon = nullptr;
    ASSERT_EQ(b.GetHICON(&icon), Ok);
    std::unique_ptr<Bitmap> fromIcon(Bitmap::FromHICON(icon));
    ASSERT_EQ(fromIcon->GetLastStatus(), Ok);
    EXPECT_EQ(fromIcon->GetPixelFormat(), PixelFormat32bppARGB);
    EXPECT_EQ(Hex(testsupport::PixelAt(*fromIcon, 0, 0)), Hex(0x80FF0000));
    EXPECT_EQ(Hex(testsupport::PixelAt(*fromIcon, 1, 0)), Hex(0xFF00FF00));
    DestroyIcon(icon);

    // The handle was destroyed just above, so a handle that was once valid must fail like one that
    // never existed.
    std::unique_ptr<Bitmap> stale(Bitmap::FromHICON(icon));
    EXPECT_EQ(stale->GetLastStatus(), Win32Error);
    // The address of a local variable serves as a value that is no GDI handle.
    std::unique_ptr<Bitmap> noBitmap(Bitmap::FromHBITMAP(reinterpret_cast<HBITMAP>(&section), nullptr));
    EXPECT_EQ(noBitmap->GetLastStatus(), Win32Error);
}
