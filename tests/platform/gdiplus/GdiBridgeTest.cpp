// The calls that need the window layer, against a stand-in for it.
#include "TestSupport.h"

#include "gdiplus/GdiBridge.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <map>

using namespace Gdiplus;
using korvelin::gdiplus::ArgbPixels;
using korvelin::gdiplus::DcSurface;
using korvelin::gdiplus::GdiBridge;
using testsupport::ARGB;
using testsupport::Hex;

namespace {

// A window layer in miniature: one DC drawing on a 40 x 30 surface with its origin at (5, 6) and
// a clip, and bitmaps and icons kept as pixels behind fake handles.
struct FakeWindowLayer {
    // Cairo clears a new image surface, so a pixel nobody drew on reads as 0.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
    // Owned here: the destructor destroys it, while the bridge only passes the pointer on.
    cairo_region_t* clip = nullptr;
    int began = 0, ended = 0;
    std::map<uintptr_t, ArgbPixels> objects;
    // Bitmaps and icons take their handles from this one counter and share one map, so no two
    // objects get the same handle.
    uintptr_t next = 0x1000;

    ~FakeWindowLayer()
    {
        cairo_surface_destroy(surface);
        if (clip)
            cairo_region_destroy(clip);
    }
    // Takes surface coordinates, not DC ones: the DC's (0, 0) is at(5, 6). The flush completes
    // pending cairo drawing before the memory is read directly.
    ARGB at(int x, int y)
    {
        cairo_surface_flush(surface);
        // The stride counts bytes, so the row offset is added before the cast to 32-bit pixels.
        auto* row = reinterpret_cast<ARGB*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
        return row[x];
    }
};

// The bridge's lambdas capture nothing and reach the running test's fake through this pointer, so
// it must be set before any of them is called.
FakeWindowLayer* layer = nullptr;
const HDC kDc = reinterpret_cast<HDC>(0x42);

GdiBridge fakeBridge()
{
    GdiBridge b;
    b.beginDcDrawing = [](HDC dc, DcSurface* out) {
        // Refusing a DC makes the Graphics constructor report InvalidParameter, as the test with
        // handle 0x43 expects.
        if (dc != kDc)
            return false;
        ++layer->began;
        out->surface = layer->surface;
        out->originX = 5;
        out->originY = 6;
        out->clip = layer->clip;
        // What is left of the 40 x 30 surface right of and below the origin: 40 - 5 and 30 - 6.
        out->width = 35;
        out->height = 24;
        return true;
    };
    b.endDcDrawing = [](HDC, const DcSurface&) { ++layer->ended; };
    b.createBitmap = [](const ArgbPixels& px) {
        uintptr_t h = layer->next++;
        layer->objects[h] = px;
        return reinterpret_cast<HBITMAP>(h);
    };
    b.readBitmap = [](HBITMAP bitmap, HPALETTE, ArgbPixels* out) {
        auto it = layer->objects.find(reinterpret_cast<uintptr_t>(bitmap));
        if (it == layer->objects.end())
            return false;
        *out = it->second;
        return true;
    };
    b.createIcon = [](const ArgbPixels& px) {
        uintptr_t h = layer->next++;
        layer->objects[h] = px;
        return reinterpret_cast<HICON>(h);
    };
    // A handle that was never given out returns false and leaves the output alone. The caller sees
    // that as Win32Error.
    b.readIcon = [](HICON icon, ArgbPixels* out) {
        auto it = layer->objects.find(reinterpret_cast<uintptr_t>(icon));
        if (it == layer->objects.end())
            return false;
        *out = it->second;
        return true;
    };
    return b;
}

class GdiBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer = &fake;
        korvelin::gdiplus::InstallGdiBridge(fakeBridge());
    }
    void TearDown() override
    {
        // An empty bridge goes back in, so tests that expect no window layer pass in whatever
        // order they run. It also removes the lambdas before their pointer is cleared.
        korvelin::gdiplus::InstallGdiBridge(GdiBridge());
        layer = nullptr;
    }
    FakeWindowLayer fake;
};

}  // namespace

TEST(GdiBridgeMissing, CallsThatNeedTheWindowLayerSaySo)
{
    Graphics g(kDc);
    EXPECT_EQ(g.GetLastStatus(), NotImplemented);
    // A failing factory call still returns an object, and the reason is in its status, so the
    // pointer can be used without a null check.
    std::unique_ptr<Bitmap> b(Bitmap::FromHBITMAP(reinterpret_cast<HBITMAP>(0x1000), nullptr));
    EXPECT_EQ(b->GetLastStatus(), NotImplemented);
    Bitmap source(2, 2);
    HICON icon = nullptr;
    EXPECT_EQ(source.GetHICON(&icon), NotImplemented);
    HBITMAP hbm = nullptr;
    EXPECT_EQ(source.GetHBITMAP(Color(0), &hbm), NotImplemented);
}

TEST_F(GdiBridgeTest, GraphicsOnADcDrawsAtItsOriginInsideItsClip)
{
    cairo_rectangle_int_t visible = {5, 6, 10, 30};  // the DC's own clipping, in surface pixels
    fake.clip = cairo_region_create_rectangle(&visible);
    {
        // The inner scope matters: drawing on the DC ends when the Graphics is destroyed, and the
        // count of ended calls is checked just after.
        Graphics g(kDc);
        ASSERT_EQ(g.GetLastStatus(), Ok);
        SolidBrush red{Color(0xFFFF0000)};
        // On the surface this covers x 5 to 24 and y 6 to 7, and the clip cuts it to x 5 to 14.
        // Pixel (14, 7) is therefore the last red one.
        g.FillRectangle(&red, 0, 0, 20, 2);
        EXPECT_EQ(g.GetHDC(), kDc);
        // Asking for the HDC returns the original handle and does not begin drawing a second time.
        EXPECT_EQ(fake.began, 1);
    }
    EXPECT_EQ(fake.ended, 1);
    EXPECT_EQ(fake.at(5, 6), 0xFFFF0000u);
    EXPECT_EQ(fake.at(14, 7), 0xFFFF0000u);
    EXPECT_EQ(fake.at(15, 6), 0u);  // outside the DC's clip
    EXPECT_EQ(fake.at(4, 6), 0u);
    EXPECT_EQ(fake.at(5, 8), 0u);

    Graphics unknown(reinterpret_cast<HDC>(0x43));
    EXPECT_EQ(unknown.GetLastStatus(), InvalidParameter);
}

TEST_F(GdiBridgeTest, BitmapsAndIconsRoundTrip)
{
    Bitmap b(2, 1);
    b.SetPixel(0, 0, Color(0x80FF0000));
    b.SetPixel(1, 0, Color(0xFF00FF00));

    // The GDI bitmap holds the pixels composed over the background, premultiplied.
    HBITMAP hbm = nullptr;
    ASSERT_EQ(b.GetHBITMAP(Color(0xFF0000FF), &hbm), Ok);
    // Indexing the map with an unknown handle would add an empty entry, which the size check on
    // the next line then catches.
    const ArgbPixels& stored = fake.objects[reinterpret_cast<uintptr_t>(hbm)];
    ASSERT_EQ(stored.pixels.size(), 2u);
    // Red at alpha 0x80 over opaque blue: red is 255 * 128 / 255 = 0x80, blue is 255 * 127 / 255 =
    // 0x7F, and the result is opaque.
    EXPECT_EQ(Hex(stored.pixels[0]), Hex(0xFF80007F));
    EXPECT_EQ(Hex(stored.pixels[1]), Hex(0xFF00FF00));
    std::unique_ptr<Bitmap> back(Bitmap::FromHBITMAP(hbm, nullptr));
    ASSERT_EQ(back->GetLastStatus(), Ok);
    EXPECT_EQ(back->GetPixelFormat(), PixelFormat32bppRGB);
    EXPECT_EQ(testsupport::PixelAt(*back, 0, 0), 0xFF80007Fu);

    // Icons keep straight alpha.
    HICON icon = nullptr;
    ASSERT_EQ(b.GetHICON(&icon), Ok);
    std::unique_ptr<Bitmap> fromIcon(Bitmap::FromHICON(icon));
    ASSERT_EQ(fromIcon->GetLastStatus(), Ok);
    EXPECT_EQ(fromIcon->GetPixelFormat(), PixelFormat32bppARGB);
    // Red is still 0xFF. Had it come back premultiplied by alpha 0x80, the pixel would read
    // 0x80800000.
    EXPECT_EQ(testsupport::PixelAt(*fromIcon, 0, 0), 0x80FF0000u);

    // Handles count up from 0x1000, so this one was never given out in this test.
    std::unique_ptr<Bitmap> stale(Bitmap::FromHICON(reinterpret_cast<HICON>(0x9999)));
    EXPECT_EQ(stale->GetLastStatus(), Win32Error);
}
