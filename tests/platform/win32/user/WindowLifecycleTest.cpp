/*
 * Checks the life of a window from creation to destruction, its place in the tree, its coordinates
 * and the monitor data. The message tests make windows of the recording class, clear the log
 * before the step of interest and compare the exact order of the names that pass a filter. The
 * other tests query the window calls directly, with positions chosen so that the expected numbers
 * can be added up by hand. Screen sizes rest on the 1600 by 1000 display that the fixture
 * installs.
 */
#include "UserTestSupport.h"

using namespace testsupport;

namespace {

// Used as a filter: its own order does not matter, and messages outside it, such as WM_NCACTIVATE
// or WM_WINDOWPOSCHANGING, may come in between without failing a test.
const std::vector<UINT> kLifecycle = {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SHOWWINDOW, WM_SIZE,
                                      WM_MOVE, WM_ACTIVATE, WM_SETFOCUS, WM_DESTROY, WM_NCDESTROY, WM_PARENTNOTIFY};

class WindowLifecycleTest : public UserTest {};

TEST_F(WindowLifecycleTest, CreationSendsFrameMessagesThenSizesOnFirstShow)
{
    HWND top = MakeWindow("top", WS_OVERLAPPEDWINDOW, nullptr, 50, 60, 300, 200);
    ASSERT_TRUE(top);
    // Made without WS_VISIBLE, so the sequence ends at WM_CREATE; WM_SIZE and WM_MOVE wait for the
    // first show.
    EXPECT_EQ(LogNames(kLifecycle), (std::vector<std::string>{"GETMINMAXINFO@top", "NCCREATE@top", "NCCALCSIZE@top", "CREATE@top"}));
    ClearLog();
    ShowWindow(top, SW_SHOW);
    EXPECT_EQ(LogNames(kLifecycle), (std::vector<std::string>{"SHOWWINDOW@top", "ACTIVATE@top", "SETFOCUS@top", "SIZE@top", "MOVE@top"}));
    ClearLog();
    // WS_VISIBLE makes the show part of the creation, so its messages follow in the same log.
    HWND child = MakeWindow("child", WS_CHILD | WS_VISIBLE, top, 5, 5, 50, 40);
    // A child never gets WM_GETMINMAXINFO; its parent hears of it.
    EXPECT_EQ(LogNames(kLifecycle), (std::vector<std::string>{"NCCREATE@child", "NCCALCSIZE@child", "CREATE@child",
                                                              "PARENTNOTIFY@top", "SHOWWINDOW@child", "SIZE@child", "MOVE@child"}));
    RECT wr, cr;
    GetWindowRect(top, &wr);
    GetClientRect(top, &cr);
    EXPECT_EQ(wr.right - wr.left, 300);
    // The styles as the system completes them: an overlapped window gets WS_CLIPSIBLINGS and
    // WS_EX_WINDOWEDGE though MakeWindow did not ask for them.
    RECT frame = korvelin::user::FrameInsets(WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS, WS_EX_WINDOWEDGE, false);
    EXPECT_EQ(cr.right, 300 - frame.left - frame.right);
    POINT p{0, 0};
    ClientToScreen(child, &p);
    // The window's left edge, its frame, then the child's offset in the client area; the child has
    // no frame of its own to add.
    EXPECT_EQ(p.x, 50 + frame.left + 5);
    EXPECT_EQ(p.y, 60 + frame.top + 5);
}

TEST_F(WindowLifecycleTest, DestroyGoesDownForDestroyAndUpForNcDestroy)
{
    HWND top = MakeWindow("top", WS_POPUP | WS_VISIBLE, nullptr);
    HWND a = MakeWindow("a", WS_CHILD | WS_VISIBLE, top);
    HWND a1 = MakeWindow("a1", WS_CHILD | WS_VISIBLE, a);
    HWND b = MakeWindow("b", WS_CHILD, top);
    HWND owned = MakeWindow("owned", WS_POPUP, top);
    (void)a1;
    (void)b;
    ClearLog();
    EXPECT_TRUE(DestroyWindow(top));
    // The owned window goes completely before its owner starts. Then WM_DESTROY runs from parent
    // to child (top, a, a1, b), and WM_NCDESTROY reaches a parent only after its children (a1
    // before a, top last). Hidden windows such as b take part like shown ones.
    EXPECT_EQ(LogNames({WM_DESTROY, WM_NCDESTROY}),
              (std::vector<std::string>{"DESTROY@owned", "NCDESTROY@owned", "DESTROY@top", "DESTROY@a", "DESTROY@a1", "DESTROY@b",
                                        "NCDESTROY@a1", "NCDESTROY@a", "NCDESTROY@b", "NCDESTROY@top"}));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(a1));
    EXPECT_FALSE(IsWindow(owned));
    EXPECT_FALSE(DestroyWindow(top));
}

TEST_F(WindowLifecycleTest, FailedCreateDestroysTheWindow)
{
    // The -1 counts only for WM_CREATE, where it refuses the window; the rest, WM_NCCREATE
    // included, goes on to DefWindowProcA because handled stays false.
    SetHandler([](HWND, UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
        handled = msg == WM_CREATE;
        return -1;
    });
    EXPECT_EQ(MakeWindow("bad", WS_POPUP, nullptr), nullptr);
    EXPECT_EQ(LogNames({WM_CREATE, WM_DESTROY, WM_NCDESTROY}), (std::vector<std::string>{"CREATE@?", "DESTROY@?", "NCDESTROY@?"}));
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    // MakeWindow has registered "Recorder" by now, so this fails for the missing parent and not
    // for the class.
    EXPECT_EQ(CreateWindowExA(0, "Recorder", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowLifecycleTest, TreeOrderIdsAndLongs)
{
    HWND top = MakeWindow("top", WS_POPUP, nullptr);
    HWND first = MakeWindow("first", WS_CHILD, top, 0, 0, 10, 10, 0, 101);
    HWND second = MakeWindow("second", WS_CHILD, top, 0, 0, 10, 10, 0, 102);
    // Children keep creation order: the first created is the first in z-order.
    EXPECT_EQ(GetWindow(top, GW_CHILD), first);
    EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
    EXPECT_EQ(GetDlgItem(top, 102), second);
    EXPECT_EQ(GetDlgCtrlID(first), 101);
    EXPECT_TRUE(IsChild(top, second));
    EXPECT_EQ(GetParent(second), top);
    // The two flags make the zero position and size count for nothing; only the z-order changes.
    SetWindowPos(second, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), second);
    SetWindowLongPtrA(first, GWLP_USERDATA, 1234);
    EXPECT_EQ(GetWindowLongPtrA(first, GWLP_USERDATA), 1234);
    SetWindowTextA(first, "caf\xE9");
    char buf[16];
    // The length leaves out the closing null: four characters, the last one a single byte above
    // 0x7F.
    EXPECT_EQ(GetWindowTextA(first, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "caf\xE9");
    EXPECT_EQ(GetAncestor(first, GA_PARENT), top);
    // GA_PARENT gives the desktop for a top-level window, where GetParent would give its owner or
    // null.
    EXPECT_EQ(GetAncestor(top, GA_PARENT), GetDesktopWindow());
    HWND other = MakeWindow("other", WS_POPUP, nullptr);
    SetParent(first, other);
    EXPECT_EQ(GetParent(first), other);
    EXPECT_FALSE(IsChild(top, first));
}

TEST_F(WindowLifecycleTest, CoordinatesAndHitTesting)
{
    HWND top = MakeWindow("top", WS_POPUP | WS_VISIBLE, nullptr, 100, 100, 400, 300);
    HWND child = MakeWindow("child", WS_CHILD | WS_VISIBLE, top, 20, 30, 100, 50);
    HWND disabled = MakeWindow("disabled", WS_CHILD | WS_VISIBLE | WS_DISABLED, top, 200, 30, 100, 50);
    // A popup without a frame has its client area at its own corner, so the child starts at (120,
    // 130) on the screen and this point lies 5 pixels inside it in both directions.
    EXPECT_EQ(WindowFromPoint(POINT{125, 135}), child);
    EXPECT_EQ(WindowFromPoint(POINT{305, 135}), top);  // disabled windows leave the point to their parent
    // The same spot as (305, 135) on the screen, now in client coordinates of top. Without a skip
    // flag this call finds disabled children too.
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{205, 35}), disabled);
    EXPECT_EQ(ChildWindowFromPointEx(top, POINT{205, 35}, CWP_SKIPDISABLED), top);
    EXPECT_EQ(WindowFromPoint(POINT{5, 5}), nullptr);
    POINT pts[2] = {{0, 0}, {10, 10}};
    // A null target means the screen: (0, 0) becomes (120, 130) and (10, 10) becomes (130, 140).
    MapWindowPoints(child, nullptr, pts, 2);
    EXPECT_EQ(pts[0].x, 120);
    EXPECT_EQ(pts[1].y, 140);
    HDWP d = BeginDeferWindowPos(2);
    // Each call may hand back another handle, so the result must replace d. Positions are relative
    // to the parent's client area: 1 becomes 101 on the screen.
    d = DeferWindowPos(d, child, nullptr, 1, 2, 30, 40, SWP_NOZORDER);
    d = DeferWindowPos(d, disabled, nullptr, 50, 60, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    EXPECT_TRUE(EndDeferWindowPos(d));
    RECT r;
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 101);
    EXPECT_EQ(r.bottom - r.top, 40);
    WINDOWPLACEMENT wp{sizeof wp};
    EXPECT_TRUE(GetWindowPlacement(top, &wp));
    // The right edge is 100 + 400, one past the last column.
    EXPECT_EQ(wp.rcNormalPosition.right, 500);
}

TEST_F(WindowLifecycleTest, MonitorsFromTheBackend)
{
    // 5000 lies far right of the 1600 columns, so the flag decides between the nearest monitor and
    // none.
    HMONITOR m = MonitorFromPoint(POINT{5000, 10}, MONITOR_DEFAULTTONEAREST);
    ASSERT_TRUE(m);
    EXPECT_EQ(MonitorFromPoint(POINT{5000, 10}, MONITOR_DEFAULTTONULL), nullptr);
    MONITORINFO mi{sizeof mi};
    ASSERT_TRUE(GetMonitorInfoA(m, &mi));
    EXPECT_EQ(mi.rcMonitor.right, 1600);
    // The work area leaves out 40 of the 1000 rows.
    EXPECT_EQ(mi.rcWork.bottom, 960);
    EXPECT_EQ(mi.dwFlags, MONITORINFOF_PRIMARY);
    // The size field tells which structure the caller passes; 3 fits none, so the call must refuse
    // it.
    mi.cbSize = 3;
    EXPECT_FALSE(GetMonitorInfoA(m, &mi));
    int count = 0;
    // The callback cannot capture, so the counter travels through the LPARAM; TRUE keeps the
    // enumeration going.
    EnumDisplayMonitors(nullptr, nullptr, [](HMONITOR, HDC, LPRECT, LPARAM p) {
        ++*reinterpret_cast<int*>(p);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1600);
    LOGFONTA lf;
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0));
    EXPECT_STREQ(lf.lfFaceName, "MS Shell Dlg");
    NONCLIENTMETRICSA ncm{};
    ncm.cbSize = sizeof ncm;
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
    // A negative height asks for a character height rather than a cell height.
    EXPECT_LT(ncm.lfMenuFont.lfHeight, 0);
    // Too small for the structure, in the field and in the parameter alike.
    ncm.cbSize = 12;
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 12, &ncm, 0));
}

}  // namespace
