/*
 * Runs the life of a window, from creation through messages to removal, and serves its style,
 * text, extra bytes and properties. The windows live in one shared state guarded by `State::lock`,
 * and functions ending in `Locked` expect the caller to hold it. Messages may run window
 * procedures that call back in, so the lock is dropped before each send and the handle is looked
 * up again afterwards. Creation enters the window in the lists before its first message.
 * Destruction marks the whole tree first, sends the closing messages, and only then takes the
 * windows out and tells the gone handlers and the backend.
 */
#include "win32/user/Window.h"

#include "win32/kernel/LastError.h"
#include "win32/kernel/VectorRoom.h"
#include "win32/user/Caret.h"
#include "win32/user/ClassData.h"
#include "win32/user/DefWindowProc.h"
#include "win32/user/Dialog.h"
#include "win32/user/Focus.h"
#include "win32/user/IntegerNames.h"
#include "win32/user/Menu.h"
#include "win32/user/Input.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Painting.h"
#include "win32/user/PopupMenu.h"
#include "win32/user/Timers.h"
#include "win32/user/UserState.h"
#include "win32/user/WindowClass.h"
#include "win32/user/WindowPos.h"
#include "win32/user/WindowTree.h"
#include "win32/gdi/SystemColors.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <unistd.h>
#include <vector>

namespace korvelin::user {

namespace {

// Answering 1 to WM_ERASEBKGND says the background is dealt with, so the default procedure never
// gets to erase the desktop.
LRESULT desktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

// Checks `done` twice: once without the mutex for the common case, and again under it, as another
// thread may have finished while this one waited. `done` is set only after all three classes have
// been seen to, so an exception on the way leaves it false and the next call tries again.
void EnsureSystemClasses()
{
    static std::atomic<bool> done{false};
    if (done.load(std::memory_order_acquire)) return;
    static std::mutex lock;
    std::lock_guard<std::mutex> g(lock);
    if (done.load(std::memory_order_relaxed)) return;
    // A class registered before memory ran short stays; the next call registers the rest.
    const auto ensure = [](const char* name, WNDPROC proc, auto&& details) {
        const std::shared_ptr<ClassData> made = FindClass(name, nullptr);
        // Only a system class counts as already present. A class of the same name that a program
        // registered does not stop the system one from being added.
        if (made && made->system) return;
        ClassData data;
        data.name = name;
        data.proc = proc;
        data.system = data.global = true;
        details(data);
        RegisterClassData(std::move(data));
    };
    ensure(kDialogClass, DefDlgProcA, [](ClassData& dialog) {
        dialog.wndExtra = DLGWINDOWEXTRA;
        dialog.style = CS_DBLCLKS | CS_SAVEBITS;
    });
    ensure(kMenuClass, PopupMenuProc, [](ClassData& menu) { menu.style = CS_DBLCLKS | CS_SAVEBITS | CS_DROPSHADOW; });
    ensure(kDesktopClass, desktopProc, [](ClassData& desktop) {
        // A class background may be a system colour index plus one instead of a real brush. The
        // added one keeps index 0 apart from a null brush.
        desktop.background = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_DESKTOP + 1));
    });
    // The release store pairs with the acquire load at the top: a thread that sees true without
    // taking the mutex also sees the registered classes.
    done.store(true, std::memory_order_release);
}

// Lock held, as the serial is shared. Handles are multiples of 4 starting from 0x10000: serial 3
// gives 0x10000 + 12 = 0x1000C. They therefore never match null or special values such as
// HWND_MESSAGE (-3).
HWND NewHandleLocked()
{
    State& s = GetState();
    uintptr_t v = 0x10000 + static_cast<uintptr_t>(s.nextSerial++) * 4;
    return reinterpret_cast<HWND>(v);
}

void NotifyBackend(HWND hwnd, UINT changes)
{
    if (hwnd) GetBackend()->WindowChanged(hwnd, changes);
}

namespace {

// A function-local static is built on first use, so a handler may be added from another file's
// static initialiser whatever the order of initialisation. The list below is held the same way.
std::mutex& windowGoneLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<WindowGoneHandler>& windowGoneHandlers()
{
    static std::vector<WindowGoneHandler> handlers;
    return handlers;
}

// Handlers are only ever added: each is taken by its place, without a copy of the list (a
// window's end takes no memory).
void notifyWindowGone(HWND hwnd)
{
    // The size is read again under the lock on each round, and the lock is free while the handler
    // runs. A handler may thus add another one, which is then called in this same walk.
    for (size_t i = 0;; ++i) {
        WindowGoneHandler handler;
        {
            std::lock_guard<std::mutex> g(windowGoneLock());
            if (i >= windowGoneHandlers().size()) return;
            handler = windowGoneHandlers()[i];
        }
        handler(hwnd);
    }
}

}  // namespace

// Null is ignored and a handler already in the list is not added twice, so repeated set-up calls
// are harmless. There is no removal, so the function must stay callable for the rest of the
// process.
void AddWindowGoneHandler(WindowGoneHandler handler)
{
    if (!handler) return;
    std::lock_guard<std::mutex> g(windowGoneLock());
    auto& handlers = windowGoneHandlers();
    if (std::find(handlers.begin(), handlers.end(), handler) == handlers.end()) handlers.push_back(handler);
}

}  // namespace korvelin::user

using namespace korvelin::user;

namespace {

// Climbs from the window towards its top-level window and tells each parent in turn. The climb
// ends at the first window that is not a child or has WS_EX_NOPARENTNOTIFY. With a button in a
// panel in a dialog, the panel hears first and then the dialog, if the panel is itself a child
// without that flag. Both get the button's handle in lParam.
void sendParentNotify(HWND hwnd, UINT event)
{
    HWND child = hwnd;
    while (true) {
        HWND parent;
        UINT_PTR id;
        {
            State& s = GetState();
            std::lock_guard<std::mutex> g(s.lock);
            Window* w = FindWindowLocked(child);
            // The plain lookup may refuse a window that is still in the map, so the map itself is
            // asked before giving up.
            if (!w) {
                auto it = s.windows.find(reinterpret_cast<uintptr_t>(child));
                if (it == s.windows.end()) return;
                w = it->second.get();
            }
            if (!(w->style & WS_CHILD) || (w->exStyle & WS_EX_NOPARENTNOTIFY)) return;
            parent = w->parent;
            Window* cw = FindWindowLocked(hwnd);
            // The id reported is that of the window the event is about, not of the ancestor the
            // climb has reached. The ancestor's id serves only when that window can no longer be
            // found.
            id = cw ? cw->id : w->id;
            if (!FindWindowLocked(parent)) return;
        }
        SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, id), reinterpret_cast<LPARAM>(hwnd));
        child = parent;
    }
}

// Destroying a window takes no memory: the tree is walked where it is instead of copied, so that a
// destructor or a release path may destroy windows whatever memory is left.

// Lock held: the window and its descendants are being destroyed.
void markDestroyingLocked(Window* w)
{
    w->destroying = true;
    for (HWND c : w->children)
        if (Window* child = FindWindowLocked(c)) markDestroyingLocked(child);
}

// Lock held: a top-level window that `owner` owns and that the calling thread may destroy, not
// yet being destroyed; null when there is none.
HWND ownedWindowLocked(HWND owner)
{
    const DWORD thread = GetCurrentThreadId();
    for (auto& [k, o] : GetState().windows)
        if (!o->destroyed && !o->destroying && o->owner == owner && !o->parent && (!o->queue || o->queue->threadId == thread))
            return o->handle;
    return nullptr;
}

// The window's i-th child as the tree holds it now (null past the last), for walks that send
// messages between their steps.
HWND childAt(HWND hwnd, size_t i)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    return w && i < w->children.size() ? w->children[i] : nullptr;
}

// Parent before children, so a window handling WM_DESTROY can still reach its children. The index
// walk copies no list and stops when `childAt` gives null.
void sendDestroy(HWND hwnd)
{
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    for (size_t i = 0; HWND c = childAt(hwnd, i); ++i) sendDestroy(c);
}

// Children before parent, the reverse of `sendDestroy`. The window is marked destroyed only after
// its children are done, because `childAt` has to find it during the walk.
void sendNcDestroy(HWND hwnd)
{
    for (size_t i = 0; HWND c = childAt(hwnd, i); ++i) sendNcDestroy(c);
    // The window counts as gone from here on; only WM_NCDESTROY still reaches it.
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
        if (it != s.windows.end()) it->second->destroyed = true;
    }
    CallWindowProcedure(hwnd, WM_NCDESTROY, 0, 0);
}

// Lock held: takes the window and its descendants out of the window list (the window first, then
// its children from the last), chaining each onto `gone` so that the last taken comes first. The
// top-level window's menu bar goes to `menu`.
void takeOutLocked(HWND h, std::shared_ptr<Window>& gone, HMENU& menu)
{
    State& s = GetState();
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(h));
    if (it == s.windows.end()) return;
    Window* w = it->second.get();
    w->destroyed = true;
    // Only the root of the walk can lack a parent, so at most one menu is handed out. For a child
    // the field is left alone.
    if (w->menu && !w->parent) menu = w->menu;
    KillWindowTimersLocked(h);
    // Messages still waiting for the window are dropped, so the queue does not deliver to a handle
    // that is gone.
    if (w->queue) std::erase_if(w->queue->posted, [h](const QueuedMessage& m) { return m.msg.hwnd == h; });
    if (s.trackLeave == h) s.trackLeave = nullptr;
    if (s.focus == h) s.focus = nullptr;
    if (s.active == h) s.active = nullptr;
    if (s.capture == h) s.capture = nullptr;
    w->nextGone = std::move(gone);
    // Ownership moves to the chain before the map entry is erased. That keeps `w` valid for the
    // loop over its children below.
    gone = std::move(it->second);
    s.windows.erase(it);
    for (auto c = w->children.rbegin(); c != w->children.rend(); ++c) takeOutLocked(*c, gone, menu);
}

// Takes a window that nothing has been sent to yet out of every list again.
void forgetNewWindow(HWND hwnd)
{
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
        if (it == s.windows.end()) return;
        if (Window* p = FindWindowLocked(it->second->parent)) std::erase(p->children, hwnd);
        std::erase(s.topLevel, hwnd);
        s.windows.erase(it);
    }
    GetBackend()->WindowDestroyed(hwnd);
}

}  // namespace

// Settles the arguments, enters the window in the lists, then sends WM_GETMINMAXINFO (for some
// styles), WM_NCCREATE, WM_NCCALCSIZE and WM_CREATE, notifies the parents and finally shows the
// window. Any of these messages may end with the window destroyed, so the handle is checked again
// between steps and null is returned once it is gone.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    std::shared_ptr<ClassData> cls;
    std::shared_ptr<ThreadQueue> queue;
    // Memory failure is turned into a last-error code here and in the later try blocks, so these
    // steps do not let bad_alloc out of an API that reports failure by null.
    try {
        EnsureSystemClasses();
        cls = FindClass(className, instance);
        queue = CurrentQueue();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!cls) {
        SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
        return nullptr;
    }
    HWND desktop = GetDesktopWindow();
    // The desktop and HWND_MESSAGE both become "no parent". A WS_CHILD window asked for with
    // either of them then fails the IsWindow test below.
    if (parent == desktop) parent = nullptr;
    if (parent == HWND_MESSAGE) parent = nullptr;
    HWND owner = nullptr;
    if (style & WS_CHILD) {
        if (!IsWindow(parent)) {
            SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
            return nullptr;
        }
    } else if (parent) {
        if (!IsWindow(parent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // For a window that is not a child, the parent argument names the owner, raised to its
        // top-level window: passing a button inside a dialog makes the dialog the owner.
        owner = GetAncestor(parent, GA_ROOT);
        parent = nullptr;
    }
    bool topLevel = !(style & WS_CHILD);
    bool overlapped = topLevel && !(style & WS_POPUP);
    // Neither child nor popup means overlapped, and such a window gets a caption even if the
    // caller left it out. WS_CAPTION contains WS_DLGFRAME, so the test below then adds
    // WS_EX_WINDOWEDGE too.
    if (overlapped) style |= WS_CAPTION | WS_CLIPSIBLINGS;
    if (topLevel) style |= WS_CLIPSIBLINGS;
    if ((style & WS_DLGFRAME) || (style & WS_THICKFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) exStyle |= WS_EX_WINDOWEDGE;
    // A default x on an overlapped window overrides y as well, giving (64, 64). Other windows get
    // x = 0 and keep a y that was given: a popup with default x and y = 30 lands at (0, 30).
    if (x == CW_USEDEFAULT) {
        x = overlapped ? 64 : 0;
        if (y == CW_USEDEFAULT || overlapped) y = overlapped ? 64 : 0;
    }
    if (y == CW_USEDEFAULT) y = 0;
    // A default width decides the height too, even when the caller passed one: 640 by 480 for
    // overlapped windows, 0 by 0 for the rest.
    if (width == CW_USEDEFAULT) {
        width = overlapped ? 640 : 0;
        height = overlapped ? 480 : 0;
    }
    if (height == CW_USEDEFAULT) height = 0;
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // Remembered here because the stored style is stripped of WS_VISIBLE: the window stays hidden
    // through its creation messages and is shown as the last step.
    bool show = (style & WS_VISIBLE) != 0;
    HWND hwnd;
    try {
        auto w = std::make_shared<Window>();
        w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        // The window goes into every list or into none: the room comes first.
        Window* p = FindWindowLocked(parent);
        if (p) korvelin::ReserveMore(p->children);
        else korvelin::ReserveMore(s.topLevel);
        hwnd = NewHandleLocked();
        w->handle = hwnd;
        w->queue = queue;
        w->cls = cls;
        w->proc = cls->proc;
        w->style = style & ~WS_VISIBLE;
        w->exStyle = exStyle;
        w->parent = parent;
        w->owner = owner;
        w->window = RECT{x, y, x + width, y + height};
        w->client = w->window;
        w->normal = w->window;
        w->instance = instance;
        // The menu argument has two meanings: a menu handle for a top-level window, the control id
        // for a child.
        if (topLevel) w->menu = menu;
        else w->id = reinterpret_cast<UINT_PTR>(menu);
        // The last step in this block that may run out of memory. The insertions below use room
        // reserved above, so they cannot fail and leave the window in the map alone.
        s.windows.emplace(reinterpret_cast<uintptr_t>(hwnd), std::move(w));
        if (p) p->children.push_back(hwnd);
        else if (exStyle & WS_EX_TOPMOST) s.topLevel.insert(s.topLevel.begin(), hwnd);
        else {
            // Topmost windows form a run at the front of `topLevel`, and a normal window goes
            // right behind it. With T1, T2, A in the list, a new N gives T1, T2, N, A.
            auto it = s.topLevel.begin();
            while (it != s.topLevel.end()) {
                Window* o = FindWindowLocked(*it);
                if (!o || !(o->exStyle & WS_EX_TOPMOST)) break;
                ++it;
            }
            s.topLevel.insert(it, hwnd);
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Stands in as the work area when the backend reports no monitor.
    RECT work{0, 0, 1024, 768};
    try {
        GetBackend()->WindowCreated(hwnd);
        auto monitors = GetBackend()->Monitors();
        if (!monitors.empty()) work = monitors.front().work;
    } catch (const std::bad_alloc&) {
        // Nothing has been sent to the window yet: it goes without a word.
        forgetNewWindow(hwnd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }

    // The fields go in the structure's order, which puts height before width and y before x. The
    // values are the size before the limits below are applied, and the style still carries
    // WS_VISIBLE.
    CREATESTRUCTA cs{param, instance, menu, parent ? parent : owner, height, width, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    if (topLevel && (overlapped || (style & WS_THICKFRAME))) {
        MINMAXINFO mmi{};
        mmi.ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
        // The limits offered to the window, which its procedure may change. With the 1024 by 768
        // fallback the largest size is 1040 by 784, so an unchanged answer cuts a width of 2000 to
        // 1040.
        mmi.ptMaxTrackSize = POINT{mmi.ptMaxSize.x + 16, mmi.ptMaxSize.y + 16};
        mmi.ptMinTrackSize = POINT{0, 0};
        SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        // `std::clamp` requires the lower bound not to exceed the upper. If the procedure answers
        // with a minimum of 300 and a maximum of 200, the upper bound is raised to 300 and the
        // minimum wins.
        int cx = std::clamp<int>(width, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        int cy = std::clamp<int>(height, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        if (Window* w = FindWindowLocked(hwnd)) w->window = w->client = w->normal = RECT{x, y, x + cx, y + cy};
    }
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        {
            State& s = GetState();
            std::lock_guard<std::mutex> g(s.lock);
            if (Window* w = FindWindowLocked(hwnd)) w->destroying = true;
        }
        sendNcDestroy(hwnd);
        DestroyWindow(hwnd);
        return nullptr;
    }
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        if (Window* w = FindWindowLocked(hwnd)) w->created = true;
    }
    if (!IsWindow(hwnd)) return nullptr;
    RECT rc;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return nullptr;
        rc = w->window;
    }
    // With wParam FALSE, lParam points to a single rectangle: the window rectangle goes in, and
    // the client rectangle is read back from the same place.
    NCCALCSIZE_PARAMS ncp{};
    ncp.rgrc[0] = rc;
    SendMessageA(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&ncp.rgrc[0]));
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return nullptr;
        RECT c = ncp.rgrc[0];
        // The procedure may take more off than there is. A rectangle turned inside out is made
        // empty instead of giving a negative client size.
        if (c.right < c.left) c.right = c.left;
        if (c.bottom < c.top) c.bottom = c.top;
        w->client = c;
    }
    NotifyBackend(hwnd, kChangedGeometry);
    // An answer of -1 turns the window down. It has been created by then, so it goes through the
    // ordinary destruction with all its messages.
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd)) return nullptr;
    sendParentNotify(hwnd, WM_CREATE);
    if (!IsWindow(hwnd)) return nullptr;
    if (show) {
        // Maximized wins when both style bits are set.
        int cmd = (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW;
        ShowWindow(hwnd, cmd);
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Callable only on the window's own thread, and not on the desktop. The order matters: owned
// windows go first, then the window is hidden and loses focus and capture while its handle still
// works, then the closing messages are sent, and only after them are the lists cleaned and the
// handlers told.
BOOL DestroyWindow(HWND hwnd)
{
    std::shared_ptr<Window> keep;
    bool wasVisible = false;
    RECT rectInParent{};
    HWND parent = nullptr;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w || w == FindWindowLocked(s.desktop)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (w->queue && w->queue->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A call made from a message handler during the teardown lands here and reports success.
        // The outer call finishes the work.
        if (w->destroying) return TRUE;
        // Holds the window object alive until this function returns, whatever the handlers do to
        // the map meanwhile.
        keep = s.windows.find(reinterpret_cast<uintptr_t>(hwnd))->second;
        markDestroyingLocked(w);
        // Visibility and position are noted now, because the window is hidden and removed before
        // the parent's area is invalidated.
        wasVisible = IsVisibleLocked(w);
        rectInParent = w->window;
        parent = w->parent;
    }
    // Owned windows go first.
    for (;;) {
        HWND owned;
        {
            State& s = GetState();
            std::lock_guard<std::mutex> g(s.lock);
            // The search starts afresh each time. The loop comes to an end because the nested call
            // marks its window, and marked windows are no longer found.
            owned = ownedWindowLocked(hwnd);
        }
        if (!owned) break;
        DestroyWindow(owned);
    }
    sendParentNotify(hwnd, WM_DESTROY);
    if (wasVisible)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    FocusLeavesWindow(hwnd);
    {
        HWND capture = GetCapture();
        State& s = GetState();
        bool inside;
        {
            std::lock_guard<std::mutex> g(s.lock);
            // Capture held by a descendant counts as well. The answer is worked out under the
            // lock, but the release waits until the lock is free.
            inside = capture && (capture == hwnd || IsDescendantLocked(hwnd, capture));
        }
        if (inside) ReleaseCapture();
    }
    sendDestroy(hwnd);
    sendNcDestroy(hwnd);
    std::shared_ptr<Window> gone;
    HMENU menu = nullptr;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        takeOutLocked(hwnd, gone, menu);
        // The parent is looked up again by handle, since the messages sent in between may have
        // destroyed it.
        if (Window* p = FindWindowLocked(parent)) std::erase(p->children, hwnd);
        std::erase(s.topLevel, hwnd);
        if (wasVisible)
            if (Window* p = FindWindowLocked(parent)) InvalidateParentAreaLocked(p, rectInParent);
    }
    // Runs with the lock free, while the chain still owns the windows. The caret is dealt with for
    // the whole tree before the first gone handler runs.
    for (Window* w = gone.get(); w; w = w->nextGone.get()) CaretWindowDestroyed(w->handle);
    for (Window* w = gone.get(); w; w = w->nextGone.get()) {
        notifyWindowGone(w->handle);
        GetBackend()->WindowDestroyed(w->handle);
    }
    // Let go one by one rather than by a chain of destructors as deep as the tree.
    while (gone) gone = std::move(gone->nextGone);
    // Comes last, when no window in the lists carries this menu from the destroyed tree any more.
    if (menu) DestroyMenu(menu);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    if (!hwnd) return FALSE;
    if (hwnd == GetDesktopWindow()) return TRUE;
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    return FindWindowLocked(hwnd) != nullptr;
}

BOOL IsWindowVisible(HWND hwnd)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    return w && IsVisibleLocked(w);
}

// Looks at the window's own style only: a child of a disabled parent still counts as enabled. An
// unknown handle gives FALSE.
BOOL IsWindowEnabled(HWND hwnd)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    return w && !(w->style & WS_DISABLED);
}

// Returns the state before the call, not success: nonzero means the window was disabled.
BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    bool wasDisabled;
    bool focusInside = false;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // Nothing to change, so no messages are sent. Enabling an enabled window compares false
        // with false and returns here.
        if (wasDisabled == !enable) return wasDisabled;
        if (enable) w->style &= ~WS_DISABLED;
        else w->style |= WS_DISABLED;
        // Noted before WM_CANCELMODE is sent, because its handler may move the focus.
        focusInside = !enable && s.focus && (s.focus == hwnd || IsDescendantLocked(hwnd, s.focus));
    }
    if (!enable) {
        SendMessageA(hwnd, WM_CANCELMODE, 0, 0);
        if (focusInside) SetFocus(nullptr);
    }
    NotifyBackend(hwnd, kChangedStyle);
    SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowUnicode(HWND) { return FALSE; }

// Also answers for a window that is being destroyed, so a procedure can still reach its own data
// during WM_NCDESTROY. Zero may be a real value, and only the last error tells it from a failure.
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowOrDyingLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return static_cast<LONG_PTR>(w->parent ? w->id : reinterpret_cast<UINT_PTR>(w->menu));
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    default:
        // An index of zero or more is a byte offset into the class's extra bytes. Where LONG_PTR
        // has 8 bytes and LONG has 4, 12 extra bytes allow a full value at offset 4 (4 + 8 = 12),
        // while offset 8 falls through to the LONG case (8 + 4 = 12). Copying with memcpy allows
        // offsets that are not aligned.
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
            LONG_PTR v;
            std::memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
        }
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w->extra.size()) {
            LONG v;
            std::memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
        }
        SetLastError(1413);  // ERROR_INVALID_INDEX
        return 0;
    }
}

// Style changes send messages and so run in steps with the lock dropped between them. The other
// indexes are a plain swap under one lock, with the old value returned.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        STYLESTRUCT ss{};
        {
            State& s = GetState();
            std::lock_guard<std::mutex> g(s.lock);
            Window* w = FindWindowLocked(hwnd);
            if (!w) return 0;
            ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
        }
        ss.styleNew = static_cast<DWORD>(value);
        // The procedure gets a pointer to `ss` and may alter `styleNew`. What it leaves there is
        // what is stored below.
        SendMessageA(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        bool visibilityChanged = false;
        {
            State& s = GetState();
            std::lock_guard<std::mutex> g(s.lock);
            Window* w = FindWindowLocked(hwnd);
            if (!w) return 0;
            if (index == GWL_STYLE) {
                // XOR leaves the bits that differ, so this is true only when WS_VISIBLE itself
                // flips. The backend is then told of a visibility change on top of the style
                // change.
                visibilityChanged = ((w->style ^ ss.styleNew) & WS_VISIBLE) != 0;
                w->style = ss.styleNew;
            } else {
                w->exStyle = ss.styleNew;
            }
        }
        SendMessageA(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        NotifyBackend(hwnd, kChangedStyle | (visibilityChanged ? kChangedVisibility : 0));
        return static_cast<LONG_PTR>(static_cast<LONG>(ss.styleOld));
    }
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowOrDyingLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWLP_HWNDPARENT:
        // For top-level windows this changes the owner.
        old = reinterpret_cast<LONG_PTR>(w->owner);
        if (!w->parent) w->owner = reinterpret_cast<HWND>(value);
        return old;
    case GWLP_ID:
        // Same split as in reading: a window with a parent has an id here, one without has its
        // menu.
        if (w->parent) {
            old = static_cast<LONG_PTR>(w->id);
            w->id = static_cast<UINT_PTR>(value);
        } else {
            old = reinterpret_cast<LONG_PTR>(w->menu);
            w->menu = reinterpret_cast<HMENU>(value);
        }
        return old;
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
    default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
            std::memcpy(&old, w->extra.data() + index, sizeof old);
            std::memcpy(w->extra.data() + index, &value, sizeof value);
            return old;
        }
        // Near the end of the extra bytes only a LONG fits, so the value is cut to that size and
        // the bytes past it stay untouched.
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w->extra.size()) {
            LONG o, v = static_cast<LONG>(value);
            std::memcpy(&o, w->extra.data() + index, sizeof o);
            std::memcpy(w->extra.data() + index, &v, sizeof v);
            return o;
        }
        SetLastError(1413);
        return 0;
    }
}

// Both short forms cut values to LONG, so pointers wider than that need the LongPtr forms.
LONG GetWindowLongA(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrA(hwnd, index)); }
LONG SetWindowLongA(HWND hwnd, int index, LONG value) { return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value)); }

// `size` counts the terminating zero. The buffer is emptied first, so an unknown window leaves an
// empty string behind. A window of the calling thread is asked by WM_GETTEXT, which its procedure
// may answer in its own way.
int GetWindowTextA(HWND hwnd, LPSTR text, int size)
{
    if (!text || size <= 0) return 0;
    text[0] = 0;
    bool own;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return 0;
        own = w->queue && w->queue->threadId == GetCurrentThreadId();
        if (!own) {
            // Windows of other threads answer from the stored text, without a message.
            int n = std::min<int>(static_cast<int>(w->text.size()), size - 1);
            // At most size - 1 characters are copied: "Window" into a buffer of 5 gives "Wind" and
            // returns 4.
            std::memcpy(text, w->text.data(), static_cast<size_t>(n));
            text[n] = 0;
            return n;
        }
    }
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthA(HWND hwnd) { return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

// Null text is sent as an empty string, so the procedure always gets a valid pointer.
BOOL SetWindowTextA(HWND hwnd, LPCSTR text)
{
    if (!IsWindow(hwnd)) return FALSE;
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

// `processId` is written only when the window is found, and it is this process's id for every
// window. A window without a queue gives thread 0.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return 0;
    if (processId) *processId = static_cast<DWORD>(::getpid());
    return w->queue ? w->queue->threadId : 0;
}

// Setting a name again replaces its value. Only the handle is stored: what it refers to stays the
// caller's to release. All three property functions build the key with `NameKey`, which must stay
// so for them to find each other's entries.
BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !name) return FALSE;
    std::string key = korvelin::user::NameKey(name);
    w->props[key] = data;
    return TRUE;
}

// Null means no such property, but it is also what a property stored as null gives.
HANDLE GetPropA(HWND hwnd, LPCSTR name)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !name) return nullptr;
    std::string key = korvelin::user::NameKey(name);
    auto it = w->props.find(key);
    return it == w->props.end() ? nullptr : it->second;
}

// Hands the stored handle back without releasing it, so the caller can free what it refers to.
HANDLE RemovePropA(HWND hwnd, LPCSTR name)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !name) return nullptr;
    std::string key = korvelin::user::NameKey(name);
    auto it = w->props.find(key);
    if (it == w->props.end()) return nullptr;
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
}
