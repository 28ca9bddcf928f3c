/*
 * Runs popup menus in a modal loop of their own. TrackPopupMenuEx opens a root popup, then reads
 * the thread's messages itself and turns mouse and key input into selections, submenus and at last
 * a chosen command id. Open levels form a chain of heap-allocated Popup objects, and each menu
 * window finds its own through GWLP_USERDATA. The item rectangles computed before a window is
 * created serve both drawing and hit testing. Popups close from the innermost outward, and the
 * command goes out once their windows are gone. A counter under the state lock tracks running
 * loops, while a thread-local flag lets EndMenu stop the loops of its own thread.
 */
#include "win32/user/PopupMenu.h"

#include "win32/gdi/Brushes.h"
#include "win32/gdi/DeviceContext.h"
#include "win32/gdi/Font.h"
#include "win32/gdi/GdiObjects.h"
#include "win32/gdi/Shapes.h"
#include "win32/gdi/SystemColors.h"
#include "win32/gdi/Rects.h"
#include "win32/gdi/Text.h"
#include "win32/kernel/Threads.h"
#include "win32/user/Coordinates.h"
#include "win32/user/DefWindowProc.h"
#include "win32/user/Hooks.h"
#include "win32/user/Input.h"
#include "win32/user/MenuState.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Monitors.h"
#include "win32/user/Painting.h"
#include "win32/user/SystemMetrics.h"
#include "win32/user/UserState.h"
#include "win32/user/Window.h"
#include "win32/user/WindowClass.h"
#include "win32/user/WindowPos.h"
#include "win32/user/WindowTree.h"

#include <vector>

using namespace korvelin::user;

namespace korvelin::user {
bool PtInRectScreen(const RECT& r, POINT p);
}

namespace {

constexpr int kPadX = 22;        // room for the check mark on the left
constexpr int kArrow = 16;       // room for the submenu arrow on the right
constexpr int kSeparatorHeight = 8;

// One open level of the menu. The chain runs from the root through `child`; closeChild frees every
// level but the root, which TrackPopupMenuEx deletes itself.
struct Popup {
    HMENU menu = nullptr;
    // Receives the notifications of every level, as openChild hands the same owner down.
    HWND owner = nullptr;
    HWND hwnd = nullptr;
    UINT flags = 0;
    // Filled by measure in the order of the menu's items, so an index here is also an index into
    // the menu's item list.
    std::vector<RECT> rects;  // item rectangles in client coordinates
    // Item index, or -1 for none. It must be checked before it is cast to size_t for indexing.
    int selected = -1;
    Popup* child = nullptr;
    // Not owned. It is null for the root, which is how the Escape key tells closing one level from
    // ending the menu.
    Popup* parent = nullptr;
};

// Stays set after a loop ends, so nested loops on the same thread all stop; the next
// TrackPopupMenuEx clears it.
thread_local bool t_endMenu = false;

// Governs the init, uninit and select messages. WM_DRAWITEM goes out regardless, since an
// owner-drawn item has no other way to appear.
bool notify(const Popup& p) { return !(p.flags & TPM_NONOTIFY); }

// Both fonts are created on first use and shared by all popups from then on, so callers must not
// delete the handle they get.
HFONT menuFont(bool bold)
{
    static HFONT normal = nullptr, heavy = nullptr;
    if (!normal) {
        LOGFONTA lf = DefaultUiLogFont();
        normal = CreateFontIndirectA(&lf);
        lf.lfWeight = FW_BOLD;
        heavy = CreateFontIndirectA(&lf);
    }
    return bold ? heavy : normal;
}

// Lays the items out in two passes, because every rectangle spans the full width and that is known
// only after the widest item has been measured. Returns the client size; a menu that can't be
// looked up gives no rectangles and a size of 4 by 4.
SIZE measure(Popup& p)
{
    HMENU__* m = LookupMenu(p.menu);
    HDC dc = CreateCompatibleDC(nullptr);
    int width = 0, y = 2;
    std::vector<SIZE> sizes;
    for (size_t i = 0; m && i < m->items.size(); ++i) {
        auto& it = m->items[i];
        SIZE s{0, 0};
        if (it.type & MFT_SEPARATOR) {
            s = SIZE{0, kSeparatorHeight};
        } else if (it.type & MFT_OWNERDRAW) {
            // Owner-drawn items are measured by their owner even with TPM_NONOTIFY.
            MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
            // The owner writes the size into `mis` during this call, so it has to be a synchronous
            // send. Check mark and arrow room are added on top of the width it answers.
            SendMessageA(p.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
            s = SIZE{static_cast<LONG>(mis.itemWidth) + kPadX + kArrow, static_cast<LONG>(mis.itemHeight)};
        } else {
            SelectObject(dc, menuFont(it.state & MFS_DEFAULT));
            std::string label = it.text, accel;
            size_t tab = label.find('\t');
            if (tab != std::string::npos) {
                accel = label.substr(tab + 1);
                label = label.substr(0, tab);
            }
            RECT r{0, 0, 0, 0};
            DrawTextA(dc, label.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT);
            // For a label 50 wide and an accelerator 30 wide, this gives 50 + 22 + 16 = 88, then
            // 30 + 16 more for the accelerator and its gap, 134 in all.
            int w = r.right + kPadX + kArrow;
            if (!accel.empty()) {
                RECT a{0, 0, 0, 0};
                DrawTextA(dc, accel.c_str(), -1, &a, DT_SINGLELINE | DT_CALCRECT);
                w += a.right + 16;
            }
            s = SIZE{w, std::max<LONG>(r.bottom + 6, GetSystemMetrics(SM_CYMENU) - 1)};
        }
        width = std::max<int>(width, s.cx);
        sizes.push_back(s);
    }
    DeleteDC(dc);
    width += 4;
    p.rects.clear();
    for (const SIZE& s : sizes) {
        // A margin of 2 is left on every side: with a widest item of 134 the width is 138 and each
        // rectangle runs from 2 to 136. A point in the margin hits no item.
        p.rects.push_back(RECT{2, y, width - 2, y + s.cy});
        y += s.cy;
    }
    return SIZE{width, y + 2};
}

// Draws the whole popup on every call, background included, which is why PopupMenuProc can skip
// erasing.
void paint(Popup& p, HDC dc)
{
    HMENU__* m = LookupMenu(p.menu);
    RECT client;
    GetClientRect(p.hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
    if (!m) return;
    SetBkMode(dc, TRANSPARENT);
    // Bounded by both lists, since the owner may add or remove items after the popup was measured.
    for (size_t i = 0; i < m->items.size() && i < p.rects.size(); ++i) {
        const auto& it = m->items[i];
        RECT r = p.rects[i];
        bool selected = static_cast<int>(i) == p.selected;
        bool grayed = (it.state & MFS_GRAYED) != 0;
        if (it.type & MFT_SEPARATOR) {
            RECT line{r.left + 2, (r.top + r.bottom) / 2 - 1, r.right - 2, (r.top + r.bottom) / 2 + 1};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
            continue;
        }
        if (it.type & MFT_OWNERDRAW) {
            // For menus the hwndItem field carries the menu handle, hence the cast from HMENU to
            // HWND.
            DRAWITEMSTRUCT dis{ODT_MENU, 0, it.id, ODA_DRAWENTIRE,
                               (selected ? ODS_SELECTED : 0u) | (grayed ? ODS_GRAYED : 0u) | ((it.state & MFS_CHECKED) ? ODS_CHECKED : 0u),
                               reinterpret_cast<HWND>(p.menu), dc, r, it.data};
            SendMessageA(p.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
            continue;
        }
        if (selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        COLORREF text = grayed ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
        SetTextColor(dc, text);
        HGDIOBJ old = SelectObject(dc, menuFont(it.state & MFS_DEFAULT));
        std::string label = it.text, accel;
        size_t tab = label.find('\t');
        if (tab != std::string::npos) {
            accel = label.substr(tab + 1);
            label = label.substr(0, tab);
        }
        // Label and accelerator share this rectangle, one drawn from the left and the other from
        // the right. They stay apart because measure reserved room for both.
        RECT tr{r.left + kPadX, r.top, r.right - kArrow, r.bottom};
        DrawTextA(dc, label.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        if (!accel.empty()) DrawTextA(dc, accel.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        SelectObject(dc, old);
        HBRUSH mark = CreateSolidBrush(text);
        int cy = (r.top + r.bottom) / 2;
        if (it.state & MFS_CHECKED) {
            if (it.type & MFT_RADIOCHECK) {
                HGDIOBJ ob = SelectObject(dc, mark);
                HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
                Ellipse(dc, r.left + 7, cy - 3, r.left + 14, cy + 4);
                SelectObject(dc, ob);
                SelectObject(dc, op);
            } else {
                // A check mark of short strokes.
                for (int k = 0; k < 3; ++k) {
                    // Three columns, 1 wide and 3 high, step downward from left + 6; the next loop
                    // adds five that climb from left + 9. Together they end at left + 14, inside
                    // the kPadX margin.
                    RECT a{r.left + 6 + k, cy - 1 + k, r.left + 7 + k, cy + 2 + k};
                    FillRect(dc, &a, mark);
                }
                for (int k = 0; k < 5; ++k) {
                    RECT b{r.left + 9 + k, cy + 1 - k, r.left + 10 + k, cy + 4 - k};
                    FillRect(dc, &b, mark);
                }
            }
        }
        if (it.sub) {
            POINT tri[3] = {{r.right - 10, cy - 4}, {r.right - 6, cy}, {r.right - 10, cy + 4}};
            HGDIOBJ ob = SelectObject(dc, mark);
            HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
            Polygon(dc, tri, 3);
            SelectObject(dc, ob);
            SelectObject(dc, op);
        }
        // The brush has been swapped out of the DC by now in every branch that selected it; GDI
        // does not free a brush that is still selected.
        DeleteObject(mark);
    }
}

// Grayed items count as selectable: they can be highlighted, but openChild and activate refuse
// them.
bool selectable(const HMENU__::Item& it) { return !(it.type & MFT_SEPARATOR); }

// Moves the highlight and tells the owner. An index of -1 clears the highlight without a
// WM_MENUSELECT. Returning early on an unchanged index keeps repeated mouse moves over one item
// from repainting and notifying each time.
void select(Popup& p, int index)
{
    if (p.selected == index) return;
    p.selected = index;
    InvalidateRect(p.hwnd, nullptr, TRUE);
    if (notify(p) && index >= 0) {
        HMENU__* m = LookupMenu(p.menu);
        const auto& it = m->items[static_cast<size_t>(index)];
        UINT flags = it.state | (it.sub ? MF_POPUP : 0) | MF_HILITE;
        // The low word is the item's position when it has a submenu and its command id otherwise;
        // MF_POPUP in the flags tells the owner which one it got.
        SendMessageA(p.owner, WM_MENUSELECT, MAKEWPARAM(it.sub ? index : it.id, flags), reinterpret_cast<LPARAM>(p.menu));
    }
}

Popup* open(HMENU menu, HWND owner, UINT flags, int x, int y, Popup* parent);

// Draws the thread's windows again where a closed popup covered them, at once: the command the
// menu hands out may keep the thread busy for a while (a flight of the view), and a piece of the
// menu must not stay on the windows below meanwhile.
void repaintBelow(const RECT& covered)
{
    const DWORD thread = GetCurrentThreadId();
    // Handles are collected first because RDW_UPDATENOW runs window procedures, which may destroy
    // or reorder windows while the list is walked. That is also why IsWindow is asked again below.
    std::vector<HWND> windows;
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (IsWindowVisible(w) && GetWindowThreadProcessId(w, nullptr) == thread) windows.push_back(w);
    for (HWND w : windows) {
        if (!IsWindow(w)) continue;
        RECT frame, shared;
        GetWindowRect(w, &frame);
        if (!IntersectRect(&shared, &frame, &covered)) continue;
        // Converted to client coordinates for RedrawWindow. Parts over the frame come out
        // negative: with the client origin at (100, 120), the screen point (96, 100) becomes (-4,
        // -20), and RDW_FRAME covers that area.
        POINT corners[2] = {{shared.left, shared.top}, {shared.right, shared.bottom}};
        ScreenToClient(w, &corners[0]);
        ScreenToClient(w, &corners[1]);
        const RECT client = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        RedrawWindow(w, &client, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
}

// Closes everything below `p` but not `p` itself. The recursion takes the deepest level first, so
// the owner gets WM_UNINITMENUPOPUP in the reverse order of opening.
void closeChild(Popup& p)
{
    if (!p.child) return;
    closeChild(*p.child);
    if (notify(p)) SendMessageA(p.owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(p.child->menu), 0);
    RECT covered;
    // The rectangle must be read while the window still exists. The Popup is deleted after
    // DestroyWindow, since the window procedure reaches it through the stored pointer.
    GetWindowRect(p.child->hwnd, &covered);
    DestroyWindow(p.child->hwnd);
    repaintBelow(covered);
    delete p.child;
    p.child = nullptr;
}

void openChild(Popup& p)
{
    HMENU__* m = LookupMenu(p.menu);
    if (!m || p.selected < 0) return;
    const auto& it = m->items[static_cast<size_t>(p.selected)];
    // Mouse moves call this repeatedly for the same item, so a submenu that is already open is
    // left alone rather than closed and reopened.
    if (!it.sub || (it.state & MFS_GRAYED) || (p.child && p.child->menu == it.sub)) return;
    closeChild(p);
    RECT r = p.rects[static_cast<size_t>(p.selected)];
    // The child's first item starts 2 below its own client top, so going up by 2 brings it about
    // level with the parent item.
    POINT at{r.right, r.top - 2};
    ClientToScreen(p.hwnd, &at);
    // Alignment applies to the root alone; a submenu is placed by its top-left corner. Other
    // flags, such as TPM_NONOTIFY, carry over.
    p.child = open(it.sub, p.owner, p.flags & ~(TPM_RIGHTALIGN | TPM_CENTERALIGN | TPM_BOTTOMALIGN | TPM_VCENTERALIGN), at.x, at.y, &p);
}

Popup* open(HMENU menu, HWND owner, UINT flags, int x, int y, Popup* parent)
{
    auto* p = new Popup;
    p->menu = menu;
    p->owner = owner;
    p->flags = flags;
    p->parent = parent;
    // Sent before measuring, so items the owner adds or changes in response are included in the
    // layout.
    if (notify(*p)) SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, FALSE));
    SIZE size = measure(*p);
    if (flags & TPM_RIGHTALIGN) x -= size.cx;
    else if (flags & TPM_CENTERALIGN) x -= size.cx / 2;
    if (flags & TPM_BOTTOMALIGN) y -= size.cy;
    else if (flags & TPM_VCENTERALIGN) y -= size.cy / 2;
    MONITORINFO mi{sizeof(MONITORINFO), {}, {}, 0};
    if (GetMonitorInfoA(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST), &mi)) {
        const RECT& wa = mi.rcWork;
        // A submenu that would pass the right edge flips to the left of its parent. With x = 936,
        // a child width of 138, a parent item edge of 136 and a work area ending at 1024, x
        // becomes 936 - 138 - 136 = 662, so the child ends at 800, where the parent's client area
        // begins. A root popup is just pushed back inside.
        if (x + size.cx > wa.right) x = parent ? x - size.cx - (parent->rects.empty() ? 0 : parent->rects[0].right) : wa.right - size.cx;
        if (y + size.cy > wa.bottom) y = wa.bottom - size.cy;
        // Left and top are clamped last, so a menu larger than the work area still shows its first
        // items.
        x = std::max<int>(x, wa.left);
        y = std::max<int>(y, wa.top);
    }
    RECT wr{0, 0, size.cx, size.cy};
    // `size` is the client area; the window has to be larger by its border or the last pixels of
    // the layout would be cut off.
    AdjustWindowRectEx(&wr, WS_POPUP | WS_BORDER, FALSE, 0);
    // `p` travels as the creation parameter and is stored in WM_NCCREATE, so the window can paint
    // as soon as it is shown.
    p->hwnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kMenuClass, "", WS_POPUP | WS_BORDER, x, y,
                              wr.right - wr.left, wr.bottom - wr.top, owner, nullptr, nullptr, p);
    ShowWindow(p->hwnd, SW_SHOWNA);
    UpdateWindow(p->hwnd);  // a menu shows at once, before its loop handles any input
    return p;
}

// The popup of the stack under a screen point, and the item there (-1 none).
Popup* hit(Popup* root, POINT screen, int& item)
{
    for (Popup* p = root; p; p = p->child) {
        RECT wr;
        if (!GetWindowRect(p->hwnd, &wr) || !PtInRectScreen(wr, screen)) continue;
        POINT c = screen;
        ScreenToClient(p->hwnd, &c);
        // Stays -1 over the border or margin, where a popup is still returned. Separators are
        // reported like other items, and callers filter them.
        item = -1;
        for (size_t i = 0; i < p->rects.size(); ++i) {
            const RECT& r = p->rects[i];
            if (c.x >= r.left && c.x < r.right && c.y >= r.top && c.y < r.bottom) item = static_cast<int>(i);
        }
        // The innermost popup wins where popups overlap.
        int deeper = -1;
        if (p->child)
            if (Popup* inner = hit(p->child, screen, deeper)) {
                item = deeper;
                return inner;
            }
        return p;
    }
    return nullptr;
}

Popup* innermost(Popup* root)
{
    while (root->child) root = root->child;
    return root;
}

// Moves the selection by `step`, skipping separators; answers whether anything is selectable.
void step(Popup& p, int dir)
{
    HMENU__* m = LookupMenu(p.menu);
    if (!m || m->items.empty()) return;
    int n = static_cast<int>(m->items.size());
    int i = p.selected;
    for (int k = 0; k < n; ++k) {
        // Adding n keeps the remainder from going negative: with 4 items, up from 0 gives (0 - 1 +
        // 4) % 4 = 3. With nothing selected, down starts at the first item and up at the last. The
        // loop ends after n tries, so a menu of separators alone leaves the selection unchanged.
        i = i < 0 ? (dir > 0 ? 0 : n - 1) : (i + dir + n) % n;
        if (selectable(m->items[static_cast<size_t>(i)])) {
            select(p, i);
            return;
        }
    }
}

// What activating an item does: 0 when nothing is chosen yet (a submenu opened).
UINT activate(Popup& p, int index)
{
    HMENU__* m = LookupMenu(p.menu);
    if (!m || index < 0) return 0;
    const auto& it = m->items[static_cast<size_t>(index)];
    if ((it.state & MFS_GRAYED) || !selectable(it)) return 0;
    if (it.sub) {
        select(p, index);
        openChild(p);
        // Highlights the first selectable item of the submenu, so the arrow keys can go on from
        // there.
        if (p.child) step(*p.child, 1);
        return 0;
    }
    // An item whose id is 0 reads as no choice, and the menu stays open.
    return it.id ? it.id : 0;
}

}  // namespace

namespace korvelin::user {

// Right and bottom edges are exclusive: a rectangle from 0 to 10 contains 9 but not 10.
bool PtInRectScreen(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

LRESULT PopupMenuProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCCREATE:
        // WM_NCCREATE carries the CREATESTRUCT with the Popup pointer; messages that arrive before
        // it find no pointer, hence the null checks when painting.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    // Together with WS_EX_NOACTIVATE and SW_SHOWNA, this leaves the active window as it was while
    // the menu is clicked.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        auto* p = reinterpret_cast<Popup*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run even without a Popup, because BeginPaint validates the
        // update region; otherwise WM_PAINT would keep coming back.
        HDC dc = BeginPaint(hwnd, &ps);
        if (p) paint(*p, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: {
        auto* p = reinterpret_cast<Popup*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (p) paint(*p, reinterpret_cast<HDC>(wParam));
        return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace korvelin::user

// Blocks until the menu closes. With TPM_RETURNCMD it returns the chosen id, or 0 for none;
// without it, TRUE even when the menu was dismissed. FALSE also means a bad menu or owner, or a
// menu already running without TPM_RECURSE.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS*)
{
    if (!LookupMenu(menu) || !IsWindow(owner)) return FALSE;
    State& s = GetState();
    {
        // The lock covers just the counter. It must be released before the sends below, which run
        // the owner's code, as a std::mutex can't be taken twice by one thread.
        std::lock_guard<std::mutex> g(s.lock);
        if (s.menuMode > 0 && !(flags & TPM_RECURSE)) return FALSE;
        ++s.menuMode;
    }
    EnsureSystemClasses();
    if (!(flags & TPM_NONOTIFY)) SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
    Popup* root = open(menu, owner, flags, x, y, nullptr);
    HWND oldCapture = GetCapture();
    // Capture brings in mouse input from outside the popups too, which is needed to notice a click
    // elsewhere.
    SetCapture(root->hwnd);
    t_endMenu = false;
    UINT chosen = 0;
    bool done = false;
    bool buttonSeenDown = false;
    MSG m;
    while (!done && !t_endMenu) {
        if (!GetMessageA(&m, nullptr, 0, 0)) {
            // WM_QUIT was meant for the loop further out, so it is posted again; the menu still
            // goes through its normal teardown below.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (CallMsgFilterA(&m, MSGF_MENU)) continue;
        bool mouse = m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST && m.message != WM_MOUSEWHEEL;
        bool ncMouse = m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCRBUTTONUP;
        if (mouse || ncMouse) {
            // Screen coordinates, so the hit test doesn't depend on which window the message was
            // addressed to.
            POINT pt = m.pt;
            int item = -1;
            Popup* p = hit(root, pt, item);
            bool down = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_NCLBUTTONDOWN ||
                        m.message == WM_NCRBUTTONDOWN || m.message == WM_MBUTTONDOWN;
            bool up = m.message == WM_LBUTTONUP || m.message == WM_RBUTTONUP || m.message == WM_NCLBUTTONUP || m.message == WM_NCRBUTTONUP;
            if (!p) {
                // A click outside every popup ends the menu without a choice.
                if (down) done = true;
                continue;
            }
            if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
                if (item >= 0 && !selectable(LookupMenu(p->menu)->items[static_cast<size_t>(item)])) item = -1;
                // Leaving the item that opened a submenu closes it. Moving into the submenu does
                // not, because hit then answers the child and this level's selection stays.
                if (p->child && item != p->selected) closeChild(*p);
                select(*p, item);
                if (item >= 0) openChild(*p);
                continue;
            }
            if (down) {
                // A press highlights and opens submenus; the choice is made on release, so
                // pressing, dragging and releasing on another item works.
                buttonSeenDown = true;
                if (item >= 0) {
                    select(*p, item);
                    openChild(*p);
                }
                continue;
            }
            if (up) {
                bool right = m.message == WM_RBUTTONUP || m.message == WM_NCRBUTTONUP;
                // Without TPM_RIGHTBUTTON, a right release counts only after a press over a popup.
                // The release of the very click that brought up the menu thus chooses nothing.
                if (right && !(flags & TPM_RIGHTBUTTON) && !buttonSeenDown) continue;
                if (item >= 0) {
                    UINT id = activate(*p, item);
                    if (id) {
                        chosen = id;
                        done = true;
                    }
                }
            }
            continue;
        }
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
            Popup* p = innermost(root);
            switch (m.wParam) {
            case VK_UP: step(*p, -1); break;
            case VK_DOWN: step(*p, 1); break;
            case VK_RIGHT:
                // The returned id is ignored on purpose of the key: Right opens a submenu but does
                // not choose a plain item.
                if (p->selected >= 0) activate(*p, p->selected);
                break;
            case VK_LEFT:
            case VK_ESCAPE:
                // This deletes `p` itself, so it must not be used afterwards.
                if (p->parent) closeChild(*p->parent);
                else done = true;
                break;
            case VK_RETURN:
                if (p->selected >= 0) {
                    UINT id = activate(*p, p->selected);
                    if (id) {
                        chosen = id;
                        done = true;
                    }
                }
                break;
            case VK_MENU:
            case VK_F10: done = true; break;
            default: {
                // A mnemonic: the item whose '&' letter matches the key.
                HMENU__* mm = LookupMenu(p->menu);
                // Virtual-key codes of letters and digits equal their uppercase ASCII codes: for
                // "E&xit" the letter after '&' becomes 'X', which matches the X key. The first
                // matching item wins.
                char key = static_cast<char>(m.wParam);
                for (size_t i = 0; mm && i < mm->items.size(); ++i) {
                    const std::string& t = mm->items[i].text;
                    size_t a = t.find('&');
                    if (a != std::string::npos && a + 1 < t.size() && std::toupper(static_cast<unsigned char>(t[a + 1])) == key) {
                        UINT id = activate(*p, static_cast<int>(i));
                        if (id) {
                            chosen = id;
                            done = true;
                        }
                        break;
                    }
                }
                break;
            }
            }
            continue;
        }
        // Swallowed so that no window gets the release of a key whose press the menu consumed.
        if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP || m.message == WM_CHAR || m.message == WM_SYSCHAR) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
        // A dispatched message may have destroyed the owner, leaving nobody to take the result.
        if (!IsWindow(owner)) done = true;
    }
    // Submenus go first, then the root by hand, as closeChild only closes levels below the one it
    // is given. The root's own WM_UNINITMENUPOPUP follows further down.
    closeChild(*root);
    RECT covered;
    GetWindowRect(root->hwnd, &covered);
    DestroyWindow(root->hwnd);
    delete root;
    repaintBelow(covered);
    if (GetCapture() && !IsWindow(GetCapture())) ReleaseCapture();
    // Hands capture back to the window that held it before the menu, if it still exists.
    if (oldCapture && IsWindow(oldCapture)) SetCapture(oldCapture);
    else ReleaseCapture();
    if (!(flags & TPM_NONOTIFY)) {
        SendMessageA(owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
        SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
    }
    {
        std::lock_guard<std::mutex> g(s.lock);
        --s.menuMode;
    }
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    // Posted rather than sent, so the command is handled after this function has returned and the
    // menu mode has ended.
    if (chosen) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}

// The reserved integer and the rectangle are ignored.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL EndMenu()
{
    // The loop tests this flag between messages, so the queue is woken as well.
    t_endMenu = true;
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    Wake(*q);
    return TRUE;
}
