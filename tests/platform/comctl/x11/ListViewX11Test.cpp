// The list view on the X11 backend: its items' images reach the X server.
#include "comctl/CommCtrl.h"
#include "win32/backend/x11/X11Backend.h"
#include "win32/gdi/Gdi.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace {

// Fills a 32 by 32 bitmap with the colour and paints a magenta square over the pixels from 12 to
// 19 in both directions. Magenta is the key that ImageList_AddMasked later turns into the
// transparent part. The caller owns the returned bitmap and has to delete it.
HBITMAP squareWithHole(COLORREF colour)
{
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 32, 32);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, 32, 32}, hole{12, 12, 20, 20};
    HBRUSH b = CreateSolidBrush(colour), key = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(mem, &all, b);
    FillRect(mem, &hole, key);
    DeleteObject(b);
    DeleteObject(key);
    // GDI lets a bitmap be selected into only one device context at a time, so it is taken out
    // before it is handed on.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return bmp;
}

void pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// Reads one pixel back from the server as 0xRRGGBB. A failed read gives 0xFFFFFFFF, which no
// masked 24-bit value can equal, so it fails the colour checks instead of passing for white.
uint32_t pixelOf(Display* display, Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFFu;
    uint32_t p = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
}

}  // namespace

TEST(ListViewX11Test, ItemImagesReachTheXServer)
{
    auto backend = korvelin::x11::X11Backend::Open();
    if (!backend) GTEST_SKIP() << "no X display";
    korvelin::user::SetBackend(backend);
    InitCommonControls();

    HWND top = CreateWindowExA(0, "#32770", "List view", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 420, 300, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    HWND lv = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_SHAREIMAGELISTS, 10, 10, 380, 220,
                              top, nullptr, nullptr, nullptr);
    ASSERT_NE(lv, nullptr);
    HIMAGELIST images = ImageList_Create(32, 32, ILC_COLOR24 | ILC_MASK, 2, 2);
    const COLORREF colours[] = {RGB(200, 0, 0), RGB(0, 0, 200)};
    for (COLORREF c : colours) {
        HBITMAP b = squareWithHole(c);
        // The image list copies the pixels, so the bitmap can be deleted straight after.
        ImageList_AddMasked(images, b, RGB(255, 0, 255));
        DeleteObject(b);
    }
    SendMessageA(lv, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    SendMessageA(lv, LVM_SETBKCOLOR, 0, RGB(255, 255, 255));
    const char* names[] = {"Walls", "Roof"};
    for (int i = 0; i < 2; ++i) {
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = i;
        item.iImage = i;
        item.pszText = const_cast<LPSTR>(names[i]);
        SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }

    // A second connection, separate from the backend's, sees only what has really arrived at the
    // server. Window ids are valid across connections.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window window = backend->XWindowOf(lv);
    ASSERT_NE(window, 0u);
    // Handling one batch of messages can bring new events and paints, so a single round may not be
    // enough.
    for (int round = 0; round < 5; ++round) {
        UpdateWindow(top);
        pump();
        backend->Sync();
        pump();
        XSync(display, False);
    }
    for (int i = 0; i < 2; ++i) {
        // LVM_GETITEMRECT takes the wanted part from the left field and then overwrites the whole
        // rectangle.
        RECT icon{LVIR_ICON, 0, 0, 0};
        ASSERT_TRUE(SendMessageA(lv, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&icon)));
        // The image is taken to start at the rectangle's corner: offset 3 lies in the coloured
        // part, offset 16 inside the hole.
        uint32_t body = pixelOf(display, window, icon.left + 3, icon.top + 3);
        uint32_t hole = pixelOf(display, window, icon.left + 16, icon.top + 16);
        COLORREF c = colours[i];
        // COLORREF keeps red in the low byte, the X pixel in the high one: RGB(200, 0, 0) is
        // 0x0000C8 here and 0xC80000 there.
        EXPECT_EQ(body, (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c)) << "item " << i;
        EXPECT_EQ(hole, 0xFFFFFFu) << "the mask shows the background, item " << i;
    }
    XCloseDisplay(display);
    DestroyWindow(top);
    // LVS_SHAREIMAGELISTS leaves the list's ownership with the test. It is destroyed after the
    // window that draws from it.
    ImageList_Destroy(images);
    pump();
    korvelin::user::SetBackend(nullptr);
}
