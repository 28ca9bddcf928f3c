// Pixels on X windows: a dialog on the X backend looks exactly as on the headless one, exposed
// parts come back from the surface, and the cursor follows SetCursor.
#include "X11TestSupport.h"

#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/gdi/Bitmap.h"
#include "win32/gdi/Icons.h"
#include "win32/kernel/CodePage.h"

#include <X11/extensions/Xfixes.h>

#include <set>

using namespace x11test;

namespace {

// A dialog template written field by field.
class Template {
public:
    // Writes the DLGTEMPLATE header in its binary order: style, extended style, item count,
    // rectangle, two zero words for no menu and the default dialog class, the title and, because
    // DS_SETFONT is set, a size of 8 points and a face name. Without that flag a reader would take
    // the size and face for the start of the first item.
    Template(DWORD style, const char* title, short x, short y, short cx, short cy)
    {
        dword(style | DS_SETFONT);
        dword(0);
        // item() patches the count at this place; after two dwords it is offset 8.
        countAt_ = bytes_.size();
        word(0);
        word(static_cast<WORD>(x));
        word(static_cast<WORD>(y));
        word(static_cast<WORD>(cx));
        word(static_cast<WORD>(cy));
        word(0);
        word(0);
        string(title);
        word(8);
        string("MS Shell Dlg");
    }
    // Appends one DLGITEMTEMPLATE. It must begin on a DWORD boundary, hence the zero padding
    // first: 90 bytes so far would become 92.
    void item(const char* cls, const char* text, DWORD style, short x, short y, short cx, short cy, WORD id)
    {
        while (bytes_.size() % 4) bytes_.push_back(0);
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        word(static_cast<WORD>(x));
        word(static_cast<WORD>(y));
        word(static_cast<WORD>(cx));
        word(static_cast<WORD>(cy));
        word(id);
        string(cls);
        string(text);
        // A zero size: no creation data follows the item.
        word(0);
        // Writes just the low byte of the count, so it holds for up to 255 items; the fourth item
        // of sampleDialog() leaves 4 here.
        bytes_[countAt_] = static_cast<BYTE>(++count_);
    }
    // Points into bytes_: a later item() may move the storage, and the object must outlive the use
    // of the pointer.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

private:
    // Low byte first, as the template is read: 0x1234 becomes 34 12.
    void word(WORD v)
    {
        bytes_.push_back(static_cast<BYTE>(v));
        bytes_.push_back(static_cast<BYTE>(v >> 8));
    }
    // Low word first, so that together with word() the four bytes come out little-endian.
    void dword(DWORD v)
    {
        word(static_cast<WORD>(v));
        word(static_cast<WORD>(v >> 16));
    }
    // Template strings are 16-bit units ended by a zero word, so the ANSI text is converted first.
    void string(const char* s)
    {
        for (wchar_t c : korvelin::AnsiToWide(s)) word(static_cast<WORD>(c));
        word(0);
    }
    std::vector<BYTE> bytes_;
    size_t countAt_ = 0;
    int count_ = 0;
};

// Simple controls: a label and a raised button, both with the dialog's font.
LRESULT controlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // The dialog hands over its font here; WM_PAINT takes it back out of the user data.
    case WM_SETFONT: SetWindowLongPtrA(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(wParam)); return 0;
    // Claims the background as erased, since WM_PAINT fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        // The exposure test relies on this entry: an empty log there means that no control
        // painted.
        Log().push_back(Logged{hwnd, msg, wParam, lParam});
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        char cls[32];
        GetClassNameA(hwnd, cls, sizeof cls);
        // Both classes share this procedure, so the class name decides about the edge and the
        // alignment.
        bool button = std::string(cls) == "ProbeButton";
        // BF_ADJUST shrinks r to the inside of the edge, so the text is centred within it.
        if (button) DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        char text[64];
        GetWindowTextA(hwnd, text, sizeof text);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextA(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | (button ? DT_CENTER : DT_LEFT));
        // The dialog's font must not stay selected in a DC that EndPaint() gives up.
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Registrations outlive a single test, so the flag keeps a second call from registering the same
// names again.
void registerControls()
{
    static bool done = false;
    if (done) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = controlProc;
    wc.lpszClassName = "ProbeLabel";
    RegisterClassA(&wc);
    wc.lpszClassName = "ProbeButton";
    RegisterClassA(&wc);
    done = true;
}

// TRUE for WM_INITDIALOG leaves the initial focus to the dialog manager; 0 for other messages asks
// for its default handling.
INT_PTR dialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Positions and sizes are dialog units, turned into pixels through the dialog's font. The letters
// outside ASCII bring the code page conversion into the picture.
Template sampleDialog()
{
    // The title literal is split because \xDF followed directly by e would be read as one longer
    // hex escape.
    Template t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE, "Gr\xFC\xDF" "e", 40, 30, 180, 90);
    t.item("ProbeLabel", "Name: \xC4rger & \x80", 0, 7, 7, 160, 10, 100);
    t.item("ProbeLabel", "Second line, a bit longer", 0, 7, 20, 160, 10, 101);
    t.item("ProbeButton", "OK", WS_TABSTOP, 60, 68, 50, 14, IDOK);
    t.item("ProbeButton", "Cancel", WS_TABSTOP, 120, 68, 50, 14, IDCANCEL);
    return t;
}

// Drains the queue without waiting. It serves while the headless backend is in place, where
// Settle() would be syncing with the X server instead.
void pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

}  // namespace

class X11PaintingTest : public X11Test {};

// Draws one template on both backends, keeps the headless picture as the expected pixels and
// compares the X window with it three times: once drawn, while covered and after the cover has
// gone.
TEST_F(X11PaintingTest, DialogOnTheXWindowLooksAsHeadlessAndExposedPartsComeBack)
{
    registerControls();
    Template t = sampleDialog();

    // The same dialog drawn headless first.
    korvelin::headless::Install();
    HWND headless = CreateDialogIndirectParamA(nullptr, t.get(), nullptr, dialogProc, 0);
    ASSERT_NE(nullptr, headless);
    pump();
    HBITMAP shot = korvelin::headless::Screenshot(headless);
    int width = 0, height = 0;
    std::vector<uint32_t> expected;
    ASSERT_TRUE(korvelin::gdi::ReadBitmapPixels(shot, width, height, expected));
    // The pixels were copied into expected, so the bitmap is no longer needed.
    DeleteObject(shot);
    RECT headlessRect;
    GetWindowRect(headless, &headlessRect);
    // Destroyed and pumped while its own backend is still current, before the X one returns.
    DestroyWindow(headless);
    pump();
    // The fixture's shared pointer kept the X backend alive while the headless one stood in for
    // it.
    korvelin::user::SetBackend(backend);

    HWND dialog = CreateDialogIndirectParamA(nullptr, t.get(), nullptr, dialogProc, 0);
    ASSERT_NE(nullptr, dialog);
    Settle();
    RECT wr;
    GetWindowRect(dialog, &wr);
    ASSERT_EQ(headlessRect.left, wr.left);
    // Rows of expected are indexed with this width, so a different one would shift the comparison.
    ASSERT_EQ(width, wr.right - wr.left);
    Window xd = XOf(dialog);
    POINT at = ScreenOf(xd);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x, xd, &a));
    // The X window is the dialog without the caption and frame the window manager draws.
    const int left = at.x - wr.left, top = at.y - wr.top;
    // With the dialog at y 50 and its X window at y 72, top is 22, and row 0 of the X window is
    // compared with row 22 of the headless picture.
    ASSERT_GT(top, 0);
    // Reads the window afresh at each call and counts unequal pixels. The mask drops the top byte
    // of the expected value, which ReadPixels() has already cleared on its side.
    auto differences = [&] {
        std::vector<uint32_t> shown = ReadPixels(x, xd, 0, 0, a.width, a.height);
        int bad = 0;
        for (int row = 0; row < a.height; ++row)
            for (int col = 0; col < a.width; ++col)
                bad += shown[static_cast<size_t>(row * a.width + col)] !=
                       (expected[static_cast<size_t>((row + top) * width + col + left)] & 0xFFFFFF);
        return bad;
    };
    EXPECT_EQ(0, differences());
    // Not a picture of nothing: the face, the text and the button edges are there.
    std::set<uint32_t> colours;
    for (uint32_t p : ReadPixels(x, xd, 0, 0, a.width, a.height)) colours.insert(p);
    EXPECT_GE(colours.size(), 4u);

    // Something covers the dialog and goes: the pixels come back from the surface, without
    // the controls painting again.
    ClearLog();
    XSetWindowAttributes cover{};
    // Keeps a window manager from framing or moving the cover.
    cover.override_redirect = True;
    cover.background_pixel = BlackPixel(x, DefaultScreen(x));
    Window over = XCreateWindow(x, DefaultRootWindow(x), at.x + 10, at.y + 5, static_cast<unsigned>(a.width), 60, 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &cover);
    XMapRaised(x, over);
    XSync(x, False);
    // Shows that the cover really hid something; otherwise the equality after its removal would
    // prove nothing.
    EXPECT_GT(differences(), 0);
    XDestroyWindow(x, over);
    // Lets the backend handle the exposure before the pixels are read again.
    Settle();
    EXPECT_EQ(0, differences());
    EXPECT_TRUE(LogOf(WM_PAINT).empty());
}

TEST_F(X11PaintingTest, CursorFollowsSetCursor)
{
    HWND top = MakeProbe(WS_POPUP | WS_VISIBLE, nullptr, 200, 150, 300, 200, RGB(200, 200, 200));
    Settle();
    // Screen point (300, 250) is inside the probe, which spans 200 to 500 across and 150 to 350
    // down.
    MovePointer(300, 250);
    Settle();
    // Fetches the cursor the server shows now. On failure the vector is empty and the size and hot
    // spot keep their old values.
    auto image = [&](int& w, int& h, int& hotX, int& hotY) {
        std::vector<unsigned long> pixels;
        XFixesCursorImage* c = XFixesGetCursorImage(x);
        if (!c) return pixels;
        w = c->width;
        h = c->height;
        hotX = c->xhot;
        hotY = c->yhot;
        // The image and its pixels go with XFree(), so the pixels are copied first.
        pixels.assign(c->pixels, c->pixels + static_cast<size_t>(c->width) * c->height);
        XFree(c);
        return pixels;
    };
    int w = 0, h = 0, hx = 0, hy = 0;
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    Settle();
    std::vector<unsigned long> arrow = image(w, h, hx, hy);
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    Settle();
    std::vector<unsigned long> wait = image(w, h, hx, hy);
    EXPECT_FALSE(arrow.empty());
    EXPECT_NE(arrow, wait);

    // A cursor made of pixels arrives as it is.
    std::vector<uint32_t> argb(16 * 16, 0xFFFF0000);
    // The hot spot differs in x and y, so swapped coordinates would show.
    HCURSOR own = reinterpret_cast<HCURSOR>(korvelin::gdi::CreateIconFromArgb(16, 16, argb.data(), POINT{3, 4}, false, false, 0));
    SetCursor(own);
    Settle();
    std::vector<unsigned long> pixels = image(w, h, hx, hy);
    EXPECT_EQ(16, w);
    EXPECT_EQ(16, h);
    EXPECT_EQ(3, hx);
    EXPECT_EQ(4, hy);
    ASSERT_FALSE(pixels.empty());
    // An unsigned long may be 64 bits wide but carries a 32-bit ARGB value, hence the mask. Fully
    // opaque red stays the same under premultiplied alpha.
    EXPECT_EQ(0xFFFF0000ul, pixels[0] & 0xFFFFFFFF);
    // Another cursor is set first, so that own is no longer the current one when it is destroyed.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    DestroyCursor(own);
    (void)top;
}

TEST_F(X11PaintingTest, WindowDrawnByAnotherLayerIsAskedToPaintWhenExposed)
{
    HWND top = MakeProbe(WS_POPUP | WS_VISIBLE, nullptr, 200, 150, 300, 200, RGB(200, 200, 200));
    HWND view = MakeProbe(WS_CHILD | WS_VISIBLE, top, 20, 20, 100, 80, RGB(0, 0, 255));
    Settle();
    // Handed over (as to EGL): the backend no longer draws it, but tells it when to.
    ASSERT_EQ(XOf(view), backend->NativeHandle(view));
    ClearLog();
    POINT at = ScreenOf(XOf(view));
    XSetWindowAttributes cover{};
    cover.override_redirect = True;
    // The 50 by 50 cover starts at the view's corner and lies within its 100 by 80 area. No part
    // of top itself is exposed, so each logged paint must be the view's.
    Window over = XCreateWindow(x, DefaultRootWindow(x), at.x, at.y, 50, 50, 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect, &cover);
    XMapRaised(x, over);
    XSync(x, False);
    XDestroyWindow(x, over);
    Settle();
    std::vector<Logged> paints = LogOf(WM_PAINT);
    ASSERT_FALSE(paints.empty());
    for (const Logged& p : paints) EXPECT_EQ(view, p.hwnd);
    (void)top;
}

TEST_F(X11PaintingTest, DrawingOverAWindowOfAnotherLayerSendsOnlyThePixelsThatLand)
{
    HWND top = MakeProbe(WS_POPUP | WS_VISIBLE, nullptr, 200, 150, 300, 200, RGB(200, 200, 200));
    HWND view = MakeProbe(WS_CHILD | WS_VISIBLE, top, 0, 0, 300, 150, RGB(0, 0, 255));
    Settle();
    ASSERT_EQ(XOf(view), backend->NativeHandle(view));
    // Requests caused by the handover go out now, so that they are not counted below.
    Settle();
    // The backend's connection, not the test's: request numbers are counted per connection.
    Display* own = backend->XDisplay();
    // A DC of the handed-over window (as the 3D view takes one around each frame): nothing of it
    // can land, so nothing goes to the server.
    const unsigned long before = NextRequest(own);
    HDC dc = GetDC(view);
    ASSERT_NE(nullptr, dc);
    ReleaseDC(view, dc);
    // NextRequest() gives the serial number the next request will get; if it is unchanged, none
    // was issued in between.
    EXPECT_EQ(before, NextRequest(own));

    // Painting the whole top-level window still shows below the view, and the view keeps its pixels.
    dc = GetDC(top);
    // Covers the view's 150 rows as well as the 50 rows below it.
    RECT all = {0, 0, 300, 200};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &all, green);
    DeleteObject(green);
    ReleaseDC(top, dc);
    Settle();
    // Row 170 lies below the view and must be green; (10, 10) in the next check lies in the view,
    // where the fill must not land.
    EXPECT_EQ(0x00FF00u, ReadPixels(x, XOf(top), 10, 170, 1, 1)[0] & 0xFFFFFF);
    EXPECT_NE(0x00FF00u, ReadPixels(x, XOf(view), 10, 10, 1, 1)[0] & 0xFFFFFF);
}
