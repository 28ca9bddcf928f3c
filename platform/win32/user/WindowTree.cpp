/*
 * Keeps and queries the window tree in the shared State: a Window holds its parent, owner and
 * children, and s.topLevel holds the windows without a parent. Both lists run from the top of the
 * z-order to the bottom. Functions resolve handles under s.lock, which is not recursive, so
 * GetDesktopWindow is called before the lock is taken. Enumerations copy the handles under the
 * lock and run the callback after releasing it. A null parent stands for the desktop, which
 * SetParent and GetAncestor translate.
 */
#include "win32/user/WindowTree.h"

#include "win32/user/ClassData.h"
#include "win32/user/Focus.h"
#include "win32/user/Painting.h"
#include "win32/user/UserState.h"
#include "win32/user/Window.h"
#include "win32/user/WindowClass.h"
#include "win32/user/WindowPos.h"

#include "win32/kernel/LastError.h"

#include <new>
#include <strings.h>

using namespace korvelin::user;

HWND GetDesktopWindow()
{
    State& s = GetState();
    {
        // The lock is dropped again before the window is built, so two threads can both get past
        // this check. The second check further down decides which window stays.
        std::lock_guard<std::mutex> g(s.lock);
        if (s.desktop) return s.desktop;
    }
    // Made at the first call; where memory runs short for it, null (ERROR_NOT_ENOUGH_MEMORY) and
    // the next call makes it.
    try {
        EnsureSystemClasses();
        auto cls = FindClass(kDesktopClass, nullptr);
        // Grows to the union of the monitors and the origin: monitors at 0..1920 and -1280..0 give
        // left -1280 and right 1920. Without monitors it stays empty.
        RECT all{0, 0, 0, 0};
        for (const MonitorDesc& m : GetBackend()->Monitors()) {
            all.left = std::min(all.left, m.monitor.left);
            all.top = std::min(all.top, m.monitor.top);
            all.right = std::max(all.right, m.monitor.right);
            all.bottom = std::max(all.bottom, m.monitor.bottom);
        }
        auto w = std::make_shared<Window>();
        w->cls = cls;
        w->proc = cls->proc;
        w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
        w->window = w->client = all;
        w->created = true;
        w->needSize = false;
        std::lock_guard<std::mutex> g(s.lock);
        // Another thread may have been faster. Its desktop is kept, and this one goes with its
        // shared_ptr before a handle is taken for it.
        if (s.desktop) return s.desktop;
        w->handle = NewHandleLocked();
        // Entered in the table before s.desktop is set: if the insertion throws, s.desktop is
        // still null and the next call starts anew.
        s.windows.emplace(reinterpret_cast<uintptr_t>(w->handle), w);
        s.desktop = w->handle;
        return s.desktop;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HWND GetParent(HWND hwnd)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return nullptr;
    // WS_CHILD is tested first, so an owner counts only for a popup. A plain overlapped window
    // gives null even when it has an owner.
    if (w->style & WS_CHILD) return w->parent;
    if (w->style & WS_POPUP) return w->owner;
    return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
    HWND desktop = GetDesktopWindow();
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w || hwnd == desktop) return nullptr;
    switch (flags) {
    // Goes by the stored parent and not by the style, and names the desktop where GetParent gives
    // null.
    case GA_PARENT: return w->parent ? w->parent : desktop;
    case GA_ROOT: return TopLevelOfLocked(hwnd);
    case GA_ROOTOWNER: {
        HWND root = TopLevelOfLocked(hwnd);
        // Climbs from a root to its owner and on to that owner's root. A dialog owned by a control
        // inside B, with B owned by A, ends at A. An owner that no longer exists ends the climb.
        while (Window* r = FindWindowLocked(root)) {
            if (!r->owner || !FindWindowLocked(r->owner)) break;
            root = TopLevelOfLocked(r->owner);
        }
        return root;
    }
    default: return nullptr;
    }
}

HWND SetParent(HWND child, HWND newParent)
{
    HWND desktop = GetDesktopWindow();
    if (newParent == desktop) newParent = nullptr;
    HWND old;
    bool visible;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(child);
        if (!w || child == desktop || (newParent && !FindWindowLocked(newParent))) return nullptr;
        // A window under itself or its own descendant would close a cycle, and a walk such as
        // collectDescendants would not end.
        if (newParent && (newParent == child || IsDescendantLocked(child, newParent))) return nullptr;
        old = w->parent;
        // Read before the move, because the old place must be repainted now and the new one after
        // the lock is released.
        visible = IsVisibleLocked(w);
        if (visible)
            if (Window* p = FindWindowLocked(old)) InvalidateParentAreaLocked(p, w->window);
        // Taken out while w->parent still names the old parent, so that the list searched is the
        // one that holds the window.
        std::erase(SiblingListLocked(w), child);
        // The window keeps its position relative to the new parent's client area.
        w->parent = newParent;
        // The front of the list is the top of the z-order, so the window arrives above its new
        // siblings.
        if (Window* p = FindWindowLocked(newParent)) p->children.insert(p->children.begin(), child);
        else s.topLevel.insert(s.topLevel.begin(), child);
    }
    NotifyBackend(child, kChangedParent | kChangedGeometry);
    if (visible) RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    // A former top-level window answers the desktop, which leaves null to mean that the move was
    // refused.
    return old ? old : desktop;
}

HWND GetWindow(HWND hwnd, UINT cmd)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return nullptr;
    // The desktop is not in s.topLevel, so it has no siblings; its children are the top-level
    // windows.
    if (hwnd == s.desktop) {
        if (cmd == GW_CHILD) return s.topLevel.empty() ? nullptr : s.topLevel.front();
        return nullptr;
    }
    std::vector<HWND>& sib = SiblingListLocked(w);
    auto it = std::find(sib.begin(), sib.end(), hwnd);
    switch (cmd) {
    case GW_HWNDFIRST: return sib.empty() ? nullptr : sib.front();
    case GW_HWNDLAST: return sib.empty() ? nullptr : sib.back();
    case GW_HWNDNEXT: return (it == sib.end() || it + 1 == sib.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == sib.end() || it == sib.begin()) ? nullptr : *(it - 1);
    case GW_OWNER: return w->parent ? nullptr : w->owner;
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front();
    // The first match from the top that hwnd owns directly, visible and enabled. Without one the
    // answer is null, not hwnd.
    case GW_ENABLEDPOPUP:
        for (HWND h : s.topLevel) {
            Window* o = FindWindowLocked(h);
            if (o && o->owner == hwnd && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return h;
        }
        return nullptr;
    default: return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd)
{
    if (!hwnd) hwnd = GetDesktopWindow();
    return GetWindow(hwnd, GW_CHILD);
}

BOOL IsChild(HWND parent, HWND hwnd)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    // Only the parent chain of child windows counts, not owners.
    while (w && (w->style & WS_CHILD)) {
        // A child-style window can have a null parent, which would equal a null argument; that
        // case answers FALSE.
        if (w->parent == parent) return parent != nullptr;
        w = FindWindowLocked(w->parent);
    }
    return FALSE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param)
{
    if (!proc) return FALSE;
    std::vector<HWND> list;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        // The callback may call functions that take the lock, or create and destroy windows. It
        // therefore works on a copy, and IsWindow skips handles that have died since; new windows
        // are not visited.
        list = s.topLevel;
    }
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, param)) return FALSE;
    return TRUE;
}

namespace {

void collectDescendants(HWND hwnd, std::vector<HWND>& out)
{
    Window* w = FindWindowLocked(hwnd);
    if (!w) return;
    // The caller holds s.lock. A child comes before its own children: A with child a, then B,
    // gives A, a, B.
    for (HWND c : w->children) {
        out.push_back(c);
        collectDescendants(c, out);
    }
}

}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param)
{
    if (!proc) return FALSE;
    if (!parent) return EnumWindows(proc, param);
    std::vector<HWND> list;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        // An unknown parent leaves the list empty, and the result is then TRUE.
        collectDescendants(parent, list);
    }
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, param)) return FALSE;
    return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param)
{
    if (!proc) return FALSE;
    std::vector<HWND> list;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        for (HWND h : s.topLevel) {
            Window* w = FindWindowLocked(h);
            if (w && w->queue && w->queue->threadId == threadId) list.push_back(h);
        }
    }
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, param)) return FALSE;
    return TRUE;
}

HWND FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR windowName)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    std::vector<HWND>* list = &s.topLevel;
    if (parent && parent != s.desktop) {
        Window* p = FindWindowLocked(parent);
        if (!p) return nullptr;
        list = &p->children;
    }
    // With `after` given, the search begins behind it; if it is not in this list, nothing is
    // found.
    bool started = after == nullptr;
    for (HWND h : *list) {
        if (!started) {
            started = h == after;
            continue;
        }
        Window* w = FindWindowLocked(h);
        if (!w) continue;
        if (className) {
            // A class may be given as an atom in the pointer's low 16 bits. That must be told
            // apart first, since strcasecmp would read it as an address.
            bool match = IS_INTRESOURCE(className) ? w->cls->atom == reinterpret_cast<uintptr_t>(className)
                                                   : strcasecmp(w->cls->name.c_str(), className) == 0;
            if (!match) continue;
        }
        // The title must match exactly, case included, unlike the class name.
        if (windowName && w->text != windowName) continue;
        return h;
    }
    return nullptr;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) { return FindWindowExA(nullptr, nullptr, className, windowName); }

HWND GetDlgItem(HWND dialog, int id)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* d = FindWindowLocked(dialog);
    if (!d) return nullptr;
    for (HWND h : d->children) {
        Window* c = FindWindowLocked(h);
        // Direct children only, the topmost winning among equal ids. The cut to 32 bits lets -1
        // match a stored 0xFFFFFFFF.
        if (c && static_cast<int>(static_cast<UINT>(c->id)) == id) return h;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    // 0 also stands for failure, so a child whose id is 0 looks the same.
    if (!w || !(w->style & WS_CHILD)) return 0;
    return static_cast<int>(w->id);
}
