/*
 * Places, sizes, shows, hides and reorders windows, with SetWindowPos as the point where the other
 * calls come together. ShowWindow turns a command into style bits and flags for it, and a deferred
 * batch is replayed through it entry by entry. Work alternates between short sections under the
 * state lock and messages sent without it, because a window procedure may call back into these
 * functions and the mutex is not recursive. A handler may also destroy the window, so its pointer
 * is looked up again in each locked section and not carried across a message.
 */
#include "win32/user/WindowPos.h"

#include "win32/user/Focus.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Painting.h"
#include "win32/user/SystemMetrics.h"
#include "win32/user/UserState.h"
#include "win32/user/Window.h"

namespace korvelin::user {

// The result holds the thickness of each side as positive numbers, not a rectangle. If the sizing
// frame is 4 pixels and the caption 19, a captioned, sizable window gets left 4, top 23, right 4
// and bottom 4.
RECT FrameInsets(DWORD style, DWORD exStyle, bool hasMenu)
{
    RECT r{0, 0, 0, 0};
    auto grow = [&r](int dx, int dy) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    };
    // Only one outer frame is counted, and the sizing frame comes first. WS_CAPTION contains the
    // WS_DLGFRAME bit, so a captioned window without WS_THICKFRAME gets the fixed frame.
    if (exStyle & WS_EX_WINDOWEDGE || (style & WS_THICKFRAME) || (style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
        if (style & WS_THICKFRAME) grow(GetSystemMetrics(SM_CXSIZEFRAME), GetSystemMetrics(SM_CYSIZEFRAME));
        else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) grow(GetSystemMetrics(SM_CXFIXEDFRAME), GetSystemMetrics(SM_CYFIXEDFRAME));
        else if (style & WS_BORDER) grow(GetSystemMetrics(SM_CXBORDER), GetSystemMetrics(SM_CYBORDER));
    } else if (style & WS_BORDER) {
        grow(GetSystemMetrics(SM_CXBORDER), GetSystemMetrics(SM_CYBORDER));
    }
    // The edge styles lie inside the outer frame and add to it.
    if (exStyle & WS_EX_CLIENTEDGE) grow(GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE));
    if (exStyle & WS_EX_STATICEDGE) grow(GetSystemMetrics(SM_CXBORDER), GetSystemMetrics(SM_CYBORDER));
    // WS_CAPTION is two bits, so both must be compared. A plain AND would also give a caption to a
    // window that has only WS_BORDER.
    if ((style & WS_CAPTION) == WS_CAPTION)
        r.top += GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    if (hasMenu) r.top += GetSystemMetrics(SM_CYMENU);
    return r;
}

}  // namespace korvelin::user

using namespace korvelin::user;

// Takes the wanted client rectangle and grows it in place to the window rectangle. With insets of
// 4, 23, 4 and 4, a client of 0, 0, 300, 200 becomes -4, -23, 304, 204.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!rect) return FALSE;
    RECT in = FrameInsets(style, exStyle, menu != FALSE);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !rect) return FALSE;
    *rect = ScreenWindowRectLocked(w);
    return TRUE;
}

// The stored client rectangle shares the coordinates of the window rectangle; callers get it
// shifted to start at 0, 0, so right and bottom are the width and height.
BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return TRUE;
}

namespace {

// The caller must hold the state lock. The front of the sibling list is the top of the order. The
// window is taken out first, so each path below has to put it back exactly once.
void moveInZOrder(Window* w, HWND after)
{
    State& s = GetState();
    std::vector<HWND>& sib = SiblingListLocked(w);
    std::erase(sib, w->handle);
    if (after == HWND_TOPMOST) {
        w->exStyle |= WS_EX_TOPMOST;
        sib.insert(sib.begin(), w->handle);
        return;
    }
    if (after == HWND_NOTOPMOST) {
        w->exStyle &= ~WS_EX_TOPMOST;
        // Giving up topmost continues as a move to the top, which now stops below the windows that
        // are still topmost.
        after = HWND_TOP;
    }
    if (after == HWND_BOTTOM) {
        sib.push_back(w->handle);
        return;
    }
    if (after == HWND_TOP) {
        // Below the topmost windows when the window is not topmost itself.
        auto it = sib.begin();
        // With siblings T1, T2, A, where the first two are topmost, an ordinary top-level window
        // lands between T2 and A. A child skips the walk and goes to the very front.
        if (!w->parent && !(w->exStyle & WS_EX_TOPMOST))
            while (it != sib.end()) {
                Window* o = FindWindowLocked(*it);
                if (!o || !(o->exStyle & WS_EX_TOPMOST)) break;
                ++it;
            }
        sib.insert(it, w->handle);
        return;
    }
    auto it = std::find(sib.begin(), sib.end(), after);
    // If the reference window is not among the siblings, the window goes to the front.
    if (it == sib.end()) sib.insert(sib.begin(), w->handle);
    else sib.insert(it + 1, w->handle);
    (void)s;
}

}  // namespace

// The WINDOWPOS copy is the working state: after the first message the code reads it and no longer
// the arguments, so changes made by a handler take effect.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
    bool isChild;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w || hwnd == s.desktop) return FALSE;
        isChild = w->parent != nullptr;
        // Fills in the current values because the new rectangle is later built from these fields
        // without looking at the flags again.
        if (flags & SWP_NOMOVE) {
            wp.x = w->window.left;
            wp.y = w->window.top;
        }
        if (flags & SWP_NOSIZE) {
            wp.cx = w->window.right - w->window.left;
            wp.cy = w->window.bottom - w->window.top;
        }
        // Drops a show or hide that would change nothing, so no visibility change is reported and
        // showing a visible window does not activate it through this flag.
        if ((w->style & WS_VISIBLE) && (flags & SWP_SHOWWINDOW)) wp.flags &= ~SWP_SHOWWINDOW;
        if (!(w->style & WS_VISIBLE) && (flags & SWP_HIDEWINDOW)) wp.flags &= ~SWP_HIDEWINDOW;
        if (isChild) wp.flags |= SWP_NOACTIVATE;
    }
    if (wp.cx < 0) wp.cx = 0;
    if (wp.cy < 0) wp.cy = 0;
    if (!(wp.flags & SWP_NOSENDCHANGING)) SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    RECT oldWindow, newWindow, oldClient;
    bool wasVisible, sizeChanged, moved;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        oldWindow = w->window;
        oldClient = w->client;
        // Clamped a second time, since the handler of WM_WINDOWPOSCHANGING may have written a
        // negative size.
        newWindow = RECT{wp.x, wp.y, wp.x + std::max(0, wp.cx), wp.y + std::max(0, wp.cy)};
        wasVisible = IsVisibleLocked(w);
        sizeChanged = (newWindow.right - newWindow.left) != (oldWindow.right - oldWindow.left) ||
                      (newWindow.bottom - newWindow.top) != (oldWindow.bottom - oldWindow.top);
        moved = newWindow.left != oldWindow.left || newWindow.top != oldWindow.top;
    }
    RECT newClient = newWindow;
    if (sizeChanged || moved || (wp.flags & SWP_FRAMECHANGED)) {
        NCCALCSIZE_PARAMS ncp{};
        // The first rectangle works both ways: it goes in as the new window rectangle and comes
        // back as the new client rectangle. The other two give the old window and client for
        // comparison.
        ncp.rgrc[0] = newWindow;
        ncp.rgrc[1] = oldWindow;
        ncp.rgrc[2] = oldClient;
        ncp.lppos = &wp;
        SendMessageA(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&ncp));
        newClient = ncp.rgrc[0];
        // A frame larger than the window would leave a negative client area, so it is cut to an
        // empty one.
        if (newClient.right < newClient.left) newClient.right = newClient.left;
        if (newClient.bottom < newClient.top) newClient.bottom = newClient.top;
    } else {
        // This branch runs only when the window neither moved nor changed size, so the offsets are
        // 0 and the old client rectangle carries over.
        newClient = RECT{oldClient.left + newWindow.left - oldWindow.left, oldClient.top + newWindow.top - oldWindow.top,
                         oldClient.right + newWindow.left - oldWindow.left, oldClient.bottom + newWindow.top - oldWindow.top};
    }
    bool activate = false;
    UINT changes = 0;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        bool clientChanged = std::memcmp(&newClient, &w->client, sizeof(RECT)) != 0;
        // The client can change while the window rectangle stays, for instance after
        // SWP_FRAMECHANGED, and that counts as geometry too.
        if (std::memcmp(&newWindow, &w->window, sizeof(RECT)) != 0 || clientChanged) changes |= kChangedGeometry;
        w->window = newWindow;
        w->client = newClient;
        // Not recorded while minimized or maximized, so the rectangle that a later restore returns
        // to survives. ShowWindow relies on this by setting those style bits before it calls here.
        if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal = newWindow;
        if (!(wp.flags & SWP_NOZORDER)) {
            moveInZOrder(w, wp.hwndInsertAfter);
            changes |= kChangedZOrder;
        }
        if (wp.flags & SWP_SHOWWINDOW) {
            w->style |= WS_VISIBLE;
            changes |= kChangedVisibility;
        }
        if (wp.flags & SWP_HIDEWINDOW) {
            w->style &= ~WS_VISIBLE;
            changes |= kChangedVisibility;
        }
        bool nowVisible = IsVisibleLocked(w);
        bool redraw = !(wp.flags & SWP_NOREDRAW);
        Window* parent = FindWindowLocked(w->parent);
        // The area the window leaves belongs to the parent and must be repainted there. Windows
        // without a parent skip this.
        if (wasVisible && parent && (!nowVisible || sizeChanged || moved)) InvalidateParentAreaLocked(parent, oldWindow);
        if (nowVisible && redraw && (!wasVisible || sizeChanged || moved || (wp.flags & SWP_FRAMECHANGED) || !(wp.flags & SWP_NOZORDER))) {
            InvalidateWholeLocked(w, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
            if (parent && (moved || sizeChanged)) InvalidateParentAreaLocked(parent, newWindow);
        }
        // Decided here while the style bits are protected by the lock, and carried out only after
        // it is released.
        activate = !isChild && (wp.flags & SWP_SHOWWINDOW) && !(wp.flags & SWP_NOACTIVATE) && !(w->exStyle & WS_EX_NOACTIVATE);
    }
    if (changes) NotifyBackend(hwnd, changes);
    if (wp.flags & SWP_HIDEWINDOW) FocusLeavesWindow(hwnd);
    if (activate) ActivateWindow(hwnd, WA_ACTIVE);
    // Reordering a visible top-level window also activates it unless SWP_NOACTIVATE is set;
    // BringWindowToTop depends on this. A show is left out because it was handled just above.
    if (!(wp.flags & SWP_NOZORDER) && !isChild && !(wp.flags & SWP_NOACTIVATE) && !(wp.flags & SWP_SHOWWINDOW) && IsWindowVisible(hwnd))
        ActivateWindow(hwnd, WA_ACTIVE);
    SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return TRUE;
}

// Keeps the place in the order, so the null reference window is ignored, and does not activate.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Returns whether the window was visible before, not whether the call worked. An invalid handle
// therefore gives the same result as a hidden window.
BOOL ShowWindow(HWND hwnd, int cmd)
{
    bool wasVisible, isChild;
    DWORD style;
    RECT normal;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        isChild = w->parent != nullptr;
        style = w->style;
        normal = w->normal;
    }
    // By default only visibility changes. Commands that also place the window clear the move and
    // size flags and set a target.
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    bool show = true;
    RECT target{};
    bool resize = false;
    switch (cmd) {
    case SW_HIDE:
        show = false;
        flags |= SWP_NOACTIVATE;
        break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
    case SW_SHOWMINNOACTIVE: flags |= SWP_NOACTIVATE; break;
    case SW_MAXIMIZE: {
        HWND unused = nullptr;
        (void)unused;
        // Used when the backend reports no primary monitor.
        RECT work{0, 0, 1024, 768};
        auto monitors = GetBackend()->Monitors();
        for (auto& m : monitors)
            if (m.primary) work = m.work;
        if (isChild) {
            State& s = GetState();
            std::lock_guard<std::mutex> g(s.lock);
            // A child fills its parent's client area, in coordinates that start at the parent's
            // client origin.
            if (Window* p = FindWindowLocked(FindWindowLocked(hwnd)->parent))
                work = RECT{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
        }
        target = work;
        resize = true;
        {
            State& s = GetState();
            std::lock_guard<std::mutex> g(s.lock);
            if (Window* w = FindWindowLocked(hwnd)) {
                // The bit must be set before SetWindowPos runs; otherwise the maximized rectangle
                // would be recorded as the normal one and restoring would have nowhere to return
                // to.
                w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
                w->normal = normal;
            }
        }
        flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
        flags |= SWP_FRAMECHANGED;
        break;
    }
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        // Minimizing swaps the state bits only. The move and size flags stay set, so the window
        // keeps its rectangle.
        if (Window* w = FindWindowLocked(hwnd)) w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
        if (cmd == SW_MINIMIZE) flags |= SWP_NOACTIVATE;
        break;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        // Only a window that was minimized or maximized on entry is moved back; showing an
        // ordinary one leaves its place alone. A normal rectangle of 100, 100, 500, 400 is passed
        // on as position 100, 100 with size 400 by 300.
        if (style & (WS_MAXIMIZE | WS_MINIMIZE)) {
            State& s = GetState();
            std::lock_guard<std::mutex> g(s.lock);
            if (Window* w = FindWindowLocked(hwnd)) w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
            target = normal;
            resize = true;
            flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
            flags |= SWP_FRAMECHANGED;
        }
        break;
    default: break;
    }
    if (isChild) flags |= SWP_NOACTIVATE;
    if (show != wasVisible) SendMessageA(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    // The handler of WM_SHOWWINDOW may have destroyed the window.
    if (!IsWindow(hwnd)) return wasVisible;
    flags |= show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    if (show == wasVisible && !resize) flags |= SWP_NOACTIVATE * 0;
    if (resize) SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top, flags);
    else SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, flags);
    // The first show of a window that was never sized reports its size and position.
    bool needSize = false;
    RECT client{};
    WPARAM sizeType = SIZE_RESTORED;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (w && show && w->needSize) {
            needSize = true;
            // Cleared before the messages go out, so a nested ShowWindow from their handlers does
            // not report the size again.
            w->needSize = false;
            client = w->client;
            if (w->style & WS_MAXIMIZE) sizeType = SIZE_MAXIMIZED;
            if (w->style & WS_MINIMIZE) sizeType = SIZE_MINIMIZED;
        }
    }
    if (needSize) {
        // Width goes in the low word and height in the high word: 640 by 480 becomes 0x01E00280.
        // The move message carries the client's corner, not the window's.
        SendMessageA(hwnd, WM_SIZE, sizeType, MAKELPARAM(client.right - client.left, client.bottom - client.top));
        SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
    }
    return wasVisible;
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL IsIconic(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & WS_MINIMIZE) != 0; }
BOOL IsZoomed(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & WS_MAXIMIZE) != 0; }

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* p)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !p) return FALSE;
    p->length = sizeof(WINDOWPLACEMENT);
    p->flags = 0;
    // Minimized is tested before maximized and both before visible, so a hidden minimized window
    // still reports SW_SHOWMINIMIZED.
    p->showCmd = (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                 : (w->style & WS_VISIBLE)  ? SW_SHOWNORMAL
                                            : SW_HIDE;
    p->ptMinPosition = POINT{-1, -1};
    p->ptMaxPosition = POINT{-1, -1};
    p->rcNormalPosition = w->normal;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* p)
{
    if (!p || !IsWindow(hwnd)) return FALSE;
    const RECT& r = p->rcNormalPosition;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        // Stored before ShowWindow runs, because a restore reads its target from here. A maximized
        // window is thus not moved directly but goes to the new rectangle when the command
        // restores it.
        if (Window* w = FindWindowLocked(hwnd)) w->normal = r;
    }
    bool special = (GetWindowLongA(hwnd, GWL_STYLE) & (WS_MAXIMIZE | WS_MINIMIZE)) != 0;
    if (!special) SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, static_cast<int>(p->showCmd));
    return TRUE;
}

// Holds a batch of position changes. It lives on the heap from BeginDeferWindowPos until
// EndDeferWindowPos, or until a failed DeferWindowPos deletes it.
struct HDWP__ {
    std::vector<WINDOWPOS> entries;
};

HDWP BeginDeferWindowPos(int count)
{
    if (count < 0) return nullptr;
    auto* d = new HDWP__;
    // The count only reserves space; a batch may grow past it.
    d->entries.reserve(static_cast<size_t>(count));
    return d;
}

HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    if (!info) return nullptr;
    if (!IsWindow(hwnd)) {
        // An invalid window ends the whole batch: the changes collected so far are dropped, and
        // the old handle must not be used again or passed to EndDeferWindowPos.
        delete info;
        return nullptr;
    }
    // A window added twice keeps its first place in the batch, but the later values and flags
    // replace the earlier ones completely.
    for (WINDOWPOS& e : info->entries)
        if (e.hwnd == hwnd) {
            e = WINDOWPOS{hwnd, insertAfter, x, y, cx, cy, flags};
            return info;
        }
    info->entries.push_back(WINDOWPOS{hwnd, insertAfter, x, y, cx, cy, flags});
    return info;
}

BOOL EndDeferWindowPos(HDWP info)
{
    if (!info) return FALSE;
    BOOL ok = TRUE;
    // Entries are applied one by one, and a failure does not stop or undo the others; it only
    // turns the result to FALSE. A window destroyed by an earlier entry's messages fails this way.
    for (const WINDOWPOS& e : info->entries)
        if (!SetWindowPos(e.hwnd, e.hwndInsertAfter, e.x, e.y, e.cx, e.cy, e.flags)) ok = FALSE;
    delete info;
    return ok;
}
