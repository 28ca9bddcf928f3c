/*
 * Opens a real file-open dialog on an X display, double-clicks a file in it with synthesised input
 * and checks the path that comes back. GetOpenFileNameA blocks in its modal loop, so the checks
 * and the click run from the hook, started by a message it posts to itself. The hook leaves what
 * it saw in g_run, and the test judges that after the dialog returns. Drawing goes through the
 * backend, while the measuring and the clicks use a second X connection.
 */
#include "platform/win32/kernel/TempFolder.h"

#include "comctl/CommCtrl.h"
#include "comdlg/CommDlg.h"
#include "win32/backend/x11/X11Backend.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr UINT kDrive = WM_APP + 1;
constexpr UINT_PTR kWatchdog = 77;

// Written by the hook while the dialog runs and read by the test afterwards; the test resets it
// before use.
struct Session {
    std::shared_ptr<korvelin::x11::X11Backend> backend;
    Display* x = nullptr;
    bool mapped = false;
    bool childHasXWindow = false;
    int folderPixels = 0;  // of the folder picture, read back from the X server
    int notifications = 0;
    bool gaveUp = false;
} g_run;

// IsViewable also needs every ancestor to be mapped, so a mapped child of a hidden window gives
// false. A zero window is turned away before X is asked.
bool viewable(Window w)
{
    XWindowAttributes a{};
    return w && XGetWindowAttributes(g_run.x, w, &a) && a.map_state == IsViewable;
}

// The top byte of a pixel is masked off, so `rgb` is 0xRRGGBB and the visual must store its
// colours that way. A failed read counts as 0.
int countPixels(Window w, unsigned long rgb)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(g_run.x, w, &a)) return 0;
    XImage* image = XGetImage(g_run.x, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return 0;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) n += (XGetPixel(image, x, y) & 0xFFFFFF) == rgb;
    XDestroyImage(image);
    return n;
}

// Double-clicks the list item named `name` through the X server.
void doubleClick(HWND dialog, const char* name)
{
    HWND list = GetDlgItem(dialog, lst1);
    LVFINDINFOA find{LVFI_STRING, name, 0, {}, 0};
    // The start index -1 makes the search begin at the first item.
    LRESULT i = SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find));
    // On input, `left` says which rectangle is wanted; the reply overwrites it.
    RECT item{LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    // The item's place in the list's X window: its client position plus the list's border.
    POINT client{0, 0};
    ClientToScreen(list, &client);
    RECT frame;
    GetWindowRect(list, &frame);
    int rootX = 0, rootY = 0;
    Window ignored;
    XTranslateCoordinates(g_run.x, g_run.backend->XWindowOf(list), DefaultRootWindow(g_run.x), 0, 0, &rootX, &rootY, &ignored);
    // With rootX 100, a border of 2 and an item from 0 to 80, the pointer goes to 100 + 2 + 40 =
    // 142, the item's middle.
    int px = rootX + (client.x - frame.left) + (item.left + item.right) / 2;
    int py = rootY + (client.y - frame.top) + (item.top + item.bottom) / 2;
    XTestFakeMotionEvent(g_run.x, DefaultScreen(g_run.x), px, py, CurrentTime);
    for (int click = 0; click < 2; ++click) {
        XTestFakeButtonEvent(g_run.x, 1, True, CurrentTime);
        XTestFakeButtonEvent(g_run.x, 1, False, CurrentTime);
    }
    XSync(g_run.x, False);
}

UINT_PTR hook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // An Explorer-style hook gets a child dialog; the list and the dialog's own commands belong to
    // its parent.
    HWND dialog = GetParent(hwnd);
    switch (msg) {
    case WM_NOTIFY:
        ++g_run.notifications;
        // Input comes once the dialog is on the screen, from the modal loop.
        if (reinterpret_cast<NMHDR*>(lParam)->code == CDN_INITDONE) {
            PostMessageA(hwnd, kDrive, 0, 0);
            SetTimer(hwnd, kWatchdog, 20000, nullptr);  // fails the test instead of hanging it
        }
        return 0;
    case kDrive:
        RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        // X keeps no order between two connections, so the backend is synced before the test's own
        // connection reads windows and pixels.
        g_run.backend->Sync();
        XSync(g_run.x, False);
        g_run.mapped = viewable(g_run.backend->XWindowOf(dialog));
        g_run.childHasXWindow = g_run.backend->XWindowOf(hwnd) != 0;
        g_run.folderPixels = countPixels(g_run.backend->XWindowOf(GetDlgItem(dialog, lst1)), 0xF0C850);
        // Comes after the measurements, because a successful double-click closes the dialog.
        doubleClick(dialog, "a.qrb");
        return TRUE;
    case WM_TIMER:
        if (wParam == kWatchdog) {
            g_run.gaveUp = true;
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        return TRUE;
    default: return 0;
    }
}

TEST(FileDialogX11, ChoosingAFileWithTheMouseInRealWindows)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    g_run = Session{};
    g_run.backend = korvelin::x11::Install();
    ASSERT_NE(g_run.backend, nullptr) << "cannot open the X display";
    g_run.x = XOpenDisplay(nullptr);
    ASSERT_NE(g_run.x, nullptr);

    TempFolder dir;
    dir.write("a.qrb", "x");
    dir.write("b.txt", "x");
    dir.write("Pläne/c.qrb", "x");
    std::string folder = dir.win();
    char file[MAX_PATH] = {};
    OPENFILENAMEA ofn{sizeof ofn};
    // Pairs of label and pattern; the literal's own terminator supplies the second closing null.
    // Index 1 is the first pair, *.qrb.
    ofn.lpstrFilter = "QRB-Objekte\0*.qrb\0Alle Dateien\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_ENABLEHOOK;
    ofn.lpfnHook = hook;
    EXPECT_TRUE(GetOpenFileNameA(&ofn)) << CommDlgExtendedError();
    EXPECT_FALSE(g_run.gaveUp);
    EXPECT_EQ(std::string(file), folder + "\\a.qrb");
    EXPECT_TRUE(g_run.mapped);
    EXPECT_TRUE(g_run.childHasXWindow);
    EXPECT_GT(g_run.folderPixels, 20) << "the list view's picture of the folder";
    EXPECT_GE(g_run.notifications, 4) << "init, folder, selection, file OK";

    g_run.backend->Sync();
    korvelin::user::SetBackend(nullptr);
    g_run.backend.reset();
    XCloseDisplay(g_run.x);
}

}  // namespace
