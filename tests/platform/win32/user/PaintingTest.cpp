/*
 * Exercises window painting end to end on a headless display. A test creates windows, installs a
 * handler that paints, and lets Pump or its own message loop deliver WM_PAINT; the result is then
 * read back as pixels from a screenshot or a memory DC, or as the messages still waiting. Handlers
 * are captureless lambdas, so they tell windows apart by title or parent and share counters with
 * the test through statics. Pumping before the measured step matters, since a newly shown window
 * has a paint of its own pending.
 */
#include "UserTestSupport.h"

#include "data/rc/user/user_ids.h"
#include "gdiplus/Gdiplus.h"
#include "win32/kernel/Modules.h"

using namespace testsupport;
using namespace korvelin::user;

namespace {

class PaintingTest : public UserTest {};

// Reads through a temporary memory DC. The bitmap is selected out again before the DC goes, so the
// caller still owns it, can probe it repeatedly and can delete it afterwards.
COLORREF pixelAt(HBITMAP shot, int x, int y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

TEST_F(PaintingTest, WindowsPaintTheirUpdateRegionsOnTheirSurfaces)
{
    HWND top = MakeWindow("top", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, nullptr, 100, 100, 200, 150);
    HWND child = MakeWindow("child", WS_CHILD | WS_VISIBLE, top, 20, 20, 50, 40);
    SetHandler([](HWND h, UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
        if (msg != WM_PAINT) return 0;
        handled = true;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        char text[16];
        GetWindowTextA(h, text, sizeof text);
        // One handler serves both windows, so the title picks the colour: red for the child, blue
        // for the parent.
        HBRUSH b = CreateSolidBrush(std::string(text) == "child" ? RGB(255, 0, 0) : RGB(0, 0, 255));
        FillRect(dc, &ps.rcPaint, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    });
    Pump();
    HBITMAP shot = korvelin::headless::Screenshot(top);
    EXPECT_EQ(pixelAt(shot, 5, 5), RGB(0, 0, 255));
    EXPECT_EQ(pixelAt(shot, 30, 30), RGB(255, 0, 0));
    // The child starts at 20,20 and measures 50x40, so its last pixel is 69,59; 70,60 is the first
    // one past its corner and belongs to the parent.
    EXPECT_EQ(pixelAt(shot, 69, 59), RGB(255, 0, 0));
    EXPECT_EQ(pixelAt(shot, 70, 60), RGB(0, 0, 255));
    DeleteObject(shot);
    HBITMAP screen = korvelin::headless::Screenshot(nullptr);
    // Screen coordinates: the parent sits at 100,100, so 130,130 is its client point 30,30, inside
    // the child, while 5,5 lies outside the parent.
    EXPECT_EQ(pixelAt(screen, 130, 130), RGB(255, 0, 0));
    EXPECT_EQ(pixelAt(screen, 5, 5), GetSysColor(COLOR_DESKTOP));
    DeleteObject(screen);
    // Nothing to paint once validated; a new invalidation brings WM_PAINT back.
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    RECT r{0, 0, 10, 10};
    InvalidateRect(child, &r, FALSE);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_EQ(m.hwnd, child);
    RECT upd;
    EXPECT_TRUE(GetUpdateRect(child, &upd, FALSE));
    EXPECT_EQ(upd.right, 10);
    ValidateRect(child, nullptr);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

// A window procedure that ignores WM_PAINT must not get it again and again.
TEST_F(PaintingTest, PaintThatDoesNotValidateComesOnce)
{
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE, nullptr);
    // Claims WM_PAINT without BeginPaint or ValidateRect, so the handler itself leaves the update
    // region untouched.
    SetHandler([](HWND, UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
        handled = msg == WM_PAINT;
        return 0;
    });
    Pump();
    ClearLog();
    InvalidateRect(w, nullptr, TRUE);
    MSG m;
    int paints = 0;
    // The cap on paints ends the loop should WM_PAINT keep coming back; the count would then be 5
    // instead of 1.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) && paints < 5) {
        paints += m.message == WM_PAINT;
        DispatchMessageA(&m);
    }
    EXPECT_EQ(paints, 1);
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    // The log was cleared after the first pump, so it holds one paint from the dispatch loop and
    // one sent by UpdateWindow.
    EXPECT_EQ(LogNames({WM_PAINT}), (std::vector<std::string>{"PAINT@w", "PAINT@w"}));
}

// What a window invalidates while it paints (its picture could not be finished) is painted by the
// next WM_PAINT, dispatched or sent by UpdateWindow: before, it went with the paint, and the window
// waited for other input. A paint that invalidates nothing comes once.
TEST_F(PaintingTest, WhatAPaintInvalidatesIsPaintedAgain)
{
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE, nullptr);
    static int paints, again;
    SetHandler([](HWND h, UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
        if (msg != WM_PAINT) return 0;
        handled = true;
        ++paints;
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        if (again > 0) {
            --again;
            RECT r{0, 0, 4, 4};
            // BeginPaint has already emptied the update region, so this rectangle is new damage,
            // and EndPaint must not discard it.
            InvalidateRect(h, &r, FALSE);
        }
        EndPaint(h, &ps);
        return 0;
    });
    Pump();
    for (const bool dispatched : {true, false}) {
        SCOPED_TRACE(dispatched ? "dispatched" : "UpdateWindow");
        paints = 0;
        // Two repaints are requested, so three paints are due: the first lowers the counter to 1,
        // the second to 0, and the third invalidates nothing.
        again = 2;
        InvalidateRect(w, nullptr, FALSE);
        if (!dispatched) {
            UpdateWindow(w);
            // UpdateWindow sends a single paint even though that paint invalidated again; the
            // other two are left to the loop below.
            EXPECT_EQ(paints, 1);
        }
        MSG m;
        for (int i = 0; i < 10 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i)
            DispatchMessageA(&m);
        EXPECT_EQ(paints, 3);
        EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    }
}

TEST_F(PaintingTest, PrintDrawsClientAndChildrenIntoAnyDC)
{
    HWND top = MakeWindow("top", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 100, 80);
    MakeWindow("child", WS_CHILD | WS_VISIBLE, top, 10, 10, 30, 20);
    SetHandler([](HWND h, UINT msg, WPARAM wp, LPARAM, bool& handled) -> LRESULT {
        // WM_PRINT itself is left unhandled: its default processing sends WM_PRINTCLIENT to the
        // windows, with the target DC in wParam.
        if (msg != WM_PRINTCLIENT) return 0;
        handled = true;
        char text[16];
        GetWindowTextA(h, text, sizeof text);
        RECT r;
        GetClientRect(h, &r);
        HBRUSH b = CreateSolidBrush(std::string(text) == "child" ? RGB(0, 200, 0) : RGB(50, 50, 50));
        FillRect(reinterpret_cast<HDC>(wp), &r, b);
        DeleteObject(b);
        return 0;
    });
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(nullptr, 100, 80);
    HGDIOBJ old = SelectObject(mem, bmp);
    SendMessageA(top, WM_PRINT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT | PRF_CHILDREN | PRF_CHECKVISIBLE);
    EXPECT_EQ(GetPixel(mem, 5, 5), RGB(50, 50, 50));
    // The child fills from its own 0,0, so green here shows that the DC's origin was moved to the
    // child's position, 10,10. At 30x20 it ends at 39,29, which leaves 40,30 to the parent.
    EXPECT_EQ(GetPixel(mem, 15, 15), RGB(0, 200, 0));
    EXPECT_EQ(GetPixel(mem, 40, 30), RGB(50, 50, 50));
    ShowWindow(top, SW_HIDE);
    // A marker colour the handler does not use: it survives if PRF_CHECKVISIBLE stops the hidden
    // window from drawing.
    SetPixel(mem, 5, 5, RGB(1, 2, 3));
    SendMessageA(top, WM_PRINT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT | PRF_CHECKVISIBLE);
    EXPECT_EQ(GetPixel(mem, 5, 5), RGB(1, 2, 3));
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

TEST_F(PaintingTest, EraseUsesTheClassBackgroundAndCursorFollowsTheClass)
{
    HWND top = MakeWindow("top", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 60, 60);
    Pump();
    HBITMAP shot = korvelin::headless::Screenshot(top);
    // This test installs no paint handler, so the colour comes from erasing with the class
    // background.
    EXPECT_EQ(pixelAt(shot, 30, 30), GetSysColor(COLOR_WINDOW));
    DeleteObject(shot);
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    ASSERT_TRUE(wait);
    SetCursor(wait);
    // 32514 is the resource number behind IDC_WAIT, so the backend is told the shape by its system
    // cursor number.
    EXPECT_EQ(backend->cursorShape(), 32514u);
    EXPECT_EQ(GetCursor(), wait);
}

// GDI+ draws on the DCs of windows through the window layer: clipped to what the window may
// touch, and with icons loaded from resources.
TEST_F(PaintingTest, GdiplusDrawsOnWindowsAndReadsIcons)
{
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    HWND top = MakeWindow("top", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, nullptr, 100, 100, 200, 150);
    MakeWindow("child", WS_CHILD | WS_VISIBLE, top, 20, 20, 50, 40);
    SetHandler([](HWND h, UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
        // Handles the top window alone; the child has a parent, so its WM_PAINT is left unhandled.
        if (msg != WM_PAINT || GetParent(h)) return 0;
        handled = true;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        {
            // The inner scope destroys the Graphics before EndPaint releases the DC it draws on.
            Gdiplus::Graphics g(dc);
            Gdiplus::SolidBrush red(Gdiplus::Color(255, 255, 0, 0));
            // Covers the whole 200x150 client area, child included, so the clipping of
            // WS_CLIPCHILDREN alone keeps red off the child.
            g.FillRectangle(&red, 0, 0, 200, 150);
        }
        EndPaint(h, &ps);
        return 0;
    });
    Pump();
    HBITMAP shot = korvelin::headless::Screenshot(top);
    EXPECT_EQ(pixelAt(shot, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(pixelAt(shot, 30, 30), GetSysColor(COLOR_WINDOW));  // the child keeps its pixels
    DeleteObject(shot);

    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_TWO));
    Gdiplus::Bitmap* picture = Gdiplus::Bitmap::FromHICON(icon);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), 32u);
    Gdiplus::Color c;
    picture->GetPixel(3, 28, &c);
    // The value is ARGB: alpha 0x80 with full blue, so the icon's partial transparency must
    // survive the conversion.
    EXPECT_EQ(c.GetValue(), 0x800000FFu);
    // FromHICON hands ownership to the caller, and GDI+ objects have to be gone before
    // GdiplusShutdown.
    delete picture;
    Gdiplus::GdiplusShutdown(token);
}

}  // namespace
