/*
 * Checks image lists by drawing them onto small in-memory canvases and comparing single pixels:
 * masks, overlays, alpha, blending, editing and the floating drag image. Most tests start from the
 * same two-image list, whose shapes are chosen so that a sampled point tells which layer was drawn
 * there. Expected colours therefore depend on both the image geometry and the offset at which it
 * is drawn. Image lists and bitmaps are plain handles that the tests free themselves, while a
 * canvas frees its own.
 */
#include "ComctlTestSupport.h"

#include "win32/gdi/Gdi.h"

using namespace comctltest;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Marks the pixels that become transparent when an image is added with a mask. No test expects to
// see it on a canvas.
constexpr COLORREF kKey = RGB(255, 0, 255);

// A memory DC over a bitmap filled with one colour; pixels are read back with GetPixel.
class Canvas {
public:
    Canvas(int w, int h, COLORREF fill)
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        // Made from the screen DC so that it holds colour, as the new memory DC still has a
        // monochrome bitmap selected.
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT r{0, 0, w, h};
        HBRUSH b = CreateSolidBrush(fill);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    ~Canvas()
    {
        // A bitmap cannot be deleted while it is selected into a DC, so the original one goes back
        // first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF pixel(int x, int y) const { return GetPixel(dc, x, y); }
    HDC dc;

private:
    HBITMAP bitmap;
    HGDIOBJ old;
};

// Two 8x8 images: red with a masked hole in the middle, and a blue corner (the rest masked)
// that serves as overlay 1.
HIMAGELIST makeMaskedList()
{
    HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR24 | ILC_MASK, 2, 2);
    HBITMAP red = ComctlTest::solidBitmap(8, 8, kRed, 4, kKey);
    HBITMAP corner = ComctlTest::solidBitmap(8, 8, kKey);
    {
        // The bitmap starts out entirely in the key colour, and only a 3x3 square at its top left
        // is painted blue. It must be deselected before it is added, since a bitmap can be
        // selected into just one DC at a time.
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(mem, corner);
        RECT r{0, 0, 3, 3};
        HBRUSH b = CreateSolidBrush(kBlue);
        FillRect(mem, &r, b);
        DeleteObject(b);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    ImageList_AddMasked(list, red, kKey);
    ImageList_AddMasked(list, corner, kKey);
    // The list keeps its own copy of the pixels, so the sources can be deleted.
    DeleteObject(red);
    DeleteObject(corner);
    return list;
}

}  // namespace

class ImageListTest : public ComctlTest {};

TEST_F(ImageListTest, MasksOverlaysAndBackgroundFollowTheDrawStyle)
{
    HIMAGELIST list = makeMaskedList();
    ASSERT_EQ(ImageList_GetImageCount(list), 2);
    // Image indexes start at 0 but overlay slots start at 1: this puts image 1 in slot 1, which
    // INDEXTOOVERLAYMASK(1) selects below.
    ASSERT_TRUE(ImageList_SetOverlayImage(list, 1, 1));

    // Each case gives the colours expected at three points: under the overlay's corner, in the
    // masked hole, and on the red body clear of both. The mask itself is drawn white where the
    // image is transparent and black where it is opaque.
    struct Case {
        const char* name;
        UINT style;
        COLORREF listBackground;
        COLORREF corner, hole, body;
    } cases[] = {
        {"transparent", ILD_TRANSPARENT, CLR_NONE, kRed, kGreen, kRed},
        {"no background colour draws through the mask", ILD_NORMAL, CLR_NONE, kRed, kGreen, kRed},
        {"background colour fills the mask", ILD_NORMAL, kWhite, kRed, kWhite, kRed},
        {"overlay on top", ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1), CLR_NONE, kBlue, kGreen, kRed},
        {"mask only", ILD_MASK, CLR_NONE, RGB(0, 0, 0), kWhite, RGB(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageList_SetBkColor(list, c.listBackground);
        Canvas canvas(16, 16, kGreen);
        ASSERT_TRUE(ImageList_Draw(list, 0, canvas.dc, 4, 4, c.style));
        // The image is drawn at (4, 4), so canvas (5, 5) is image point (1, 1) in the 3x3 corner,
        // (8, 8) is (4, 4) in the hole that spans 2 to 5, and (10, 10) is (6, 6) on the body.
        EXPECT_EQ(canvas.pixel(5, 5), c.corner);
        EXPECT_EQ(canvas.pixel(8, 8), c.hole);
        EXPECT_EQ(canvas.pixel(10, 10), c.body);
        EXPECT_EQ(canvas.pixel(3, 3), kGreen);  // outside the image nothing changes
    }
    ImageList_Destroy(list);
}

TEST_F(ImageListTest, AlphaAndBlendingMixColours)
{
    // A half transparent red icon over white, and an opaque one blended with blue.
    std::vector<uint32_t> argb(16 * 16, 0x80FF0000u);
    HICON icon = korvelin::gdi::CreateIconFromArgb(16, 16, argb.data(), POINT{0, 0}, true, false, 0);
    // There is room for one image at first, so adding the second makes the list grow.
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
    ASSERT_EQ(ImageList_AddIcon(list, icon), 0);
    HBITMAP opaque = solidBitmap(16, 16, kRed);
    ASSERT_EQ(ImageList_Add(list, opaque, nullptr), 1);
    DeleteObject(opaque);
    DestroyIcon(icon);

    Canvas canvas(32, 16, kWhite);
    ImageList_Draw(list, 0, canvas.dc, 0, 0, ILD_TRANSPARENT);
    // Zero width and height mean the image's own size. ILD_BLEND50 mixes the image half and half
    // with the foreground colour, so red and blue give about (127, 0, 128).
    ImageList_DrawEx(list, 1, canvas.dc, 16, 0, 0, 0, CLR_NONE, kBlue, ILD_TRANSPARENT | ILD_BLEND50);
    COLORREF half = canvas.pixel(8, 8);
    // Alpha 0x80 is 128 of 255, so white shows through with 127 in green and blue while red stays
    // at 255. The tolerance of 2 allows for rounding.
    EXPECT_EQ(GetRValue(half), 255);
    EXPECT_NEAR(GetGValue(half), 127, 2);
    EXPECT_NEAR(GetBValue(half), 127, 2);
    COLORREF blended = canvas.pixel(24, 8);
    EXPECT_NEAR(GetRValue(blended), 127, 2);
    EXPECT_EQ(GetGValue(blended), 0);
    EXPECT_NEAR(GetBValue(blended), 128, 2);
    ImageList_Destroy(list);
}

TEST_F(ImageListTest, EditingKeepsImagesAndOverlaysInStep)
{
    HIMAGELIST list = makeMaskedList();
    HBITMAP strip = solidBitmap(24, 8, kBlue);  // three images at once
    // The strip is cut by the list's image width, 24 / 8 = 3, and the call returns the index of
    // the first new image.
    EXPECT_EQ(ImageList_Add(list, strip, nullptr), 2);
    DeleteObject(strip);
    EXPECT_EQ(ImageList_GetImageCount(list), 5);
    ImageList_SetOverlayImage(list, 4, 2);

    // Removing an image in front moves the overlay's image down with it.
    ASSERT_TRUE(ImageList_Remove(list, 0));
    // The list is now the corner image followed by three blue ones. Image 0 is masked at (6, 6),
    // so blue at that point can only come from the overlay.
    Canvas canvas(8, 8, kGreen);
    ImageList_Draw(list, 0, canvas.dc, 0, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(2));
    EXPECT_EQ(canvas.pixel(6, 6), kBlue);  // image 3 (blue) is the overlay now

    // With ILCF_SWAP the two images change places, instead of image 1 being copied over image 0.
    ASSERT_TRUE(ImageList_Copy(list, 0, list, 1, ILCF_SWAP));
    Canvas swapped(8, 8, kGreen);
    ImageList_Draw(list, 1, swapped.dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(swapped.pixel(1, 1), kBlue);  // the corner image moved to index 1

    // The second image is placed 4 pixels to the right, so the result is 4 + 8 = 12 wide. It is a
    // new list that needs its own destroy call.
    HIMAGELIST merged = ImageList_Merge(list, 1, list, 2, 4, 0);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(merged, &cx, &cy));
    EXPECT_EQ(cx, 12);
    EXPECT_EQ(cy, 8);
    ImageList_Destroy(merged);

    EXPECT_FALSE(ImageList_Remove(list, 9));
    // Existing images do not fit the new size, so changing it empties the list.
    ASSERT_TRUE(ImageList_SetIconSize(list, 4, 4));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    ImageList_Destroy(list);

    // A destroyed list is refused instead of being used.
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    EXPECT_FALSE(ImageList_Draw(list, 0, canvas.dc, 0, 0, ILD_NORMAL));
    EXPECT_EQ(ImageList_Add(list, nullptr, nullptr), -1);
}

TEST_F(ImageListTest, DragImageFollowsTheMouseWithoutTakingIt)
{
    HIMAGELIST list = makeMaskedList();
    // The hotspot (2, 3) is the point of the image that stays under the mouse. The drag calls that
    // follow take no list, because there is one current drag image at a time.
    ASSERT_TRUE(ImageList_BeginDrag(list, 0, 2, 3));
    // With a null window the coordinates are screen coordinates.
    ASSERT_TRUE(ImageList_DragEnter(nullptr, 300, 200));
    POINT pos{}, hot{};
    HIMAGELIST dragged = ImageList_GetDragImage(&pos, &hot);
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(pos.x, 300);
    EXPECT_EQ(hot.y, 3);

    HWND shown = nullptr;
    // No handle to the floating window is handed out, so it is looked up by its class name among
    // the visible top-level windows.
    EnumWindows([](HWND h, LPARAM p) {
        char cls[64] = {};
        GetClassNameA(h, cls, sizeof cls);
        if (std::string(cls) == "KorvelinDragImage" && IsWindowVisible(h)) *reinterpret_cast<HWND*>(p) = h;
        return TRUE;
    }, reinterpret_cast<LPARAM>(&shown));
    ASSERT_NE(shown, nullptr);
    ImageList_DragMove(400, 250);
    RECT r;
    GetWindowRect(shown, &r);
    // The image's corner is the mouse position less the hotspot: 400 - 2 = 398 and 250 - 3 = 247.
    EXPECT_EQ(r.left, 398);
    EXPECT_EQ(r.top, 247);
    // The window under the image is still the one the drag is over.
    EXPECT_EQ(WindowFromPoint(POINT{r.left + 1, r.top + 1}), parent);

    // Hiding keeps the drag alive, whereas ending it destroys the window and leaves no current
    // drag image. The source list is unaffected and still has to be destroyed.
    ImageList_DragShowNolock(FALSE);
    EXPECT_FALSE(IsWindowVisible(shown));
    ImageList_EndDrag();
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
    ImageList_Destroy(list);
}
