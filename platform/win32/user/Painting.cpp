/*
 * Tracks which parts of each window need painting, and drives the painting. Invalidation adds to a
 * window's update region and flags under the state lock and wakes its queue; the queue side then
 * looks up a window to paint, or UpdateWindow sends WM_PAINT at once. BeginPaint turns the pending
 * area into a clipped device context and clears it, and EndPaint releases that context. Messages
 * are sent with the lock released, so windows are looked up again by handle afterwards. If memory
 * runs short, pending paint is kept or widened to the whole window where possible.
 */
#include "win32/user/Painting.h"
#include "win32/user/PaintCall.h"

#include "win32/gdi/Brushes.h"
#include "win32/gdi/DeviceContext.h"
#include "win32/gdi/DeviceContextState.h"
#include "win32/gdi/Clipping.h"
#include "win32/gdi/Font.h"
#include "win32/gdi/GdiObjects.h"
#include "win32/gdi/Shapes.h"
#include "win32/gdi/SurfaceDC.h"
#include "win32/gdi/SystemColors.h"
#include "win32/gdi/Text.h"
#include "win32/user/Caret.h"
#include "win32/user/Focus.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/SystemMetrics.h"
#include "win32/user/UserState.h"
#include "win32/user/Window.h"
#include "win32/user/WindowPos.h"
#include "win32/kernel/LastError.h"

#include <new>

namespace korvelin::user {

using gdi::Region;

namespace {

// The client area in client coordinates.
RECT clientAreaOf(const Window* w) { return RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top}; }

}  // namespace

// Call with the state lock held. The region is in w's client coordinates, and null stands for the
// whole client area. Hidden windows are left alone. The change is passed down to children as the
// flags and styles allow, and region arithmetic may throw std::bad_alloc, which the callers
// handle.
void InvalidateLocked(Window* w, const Region* region, UINT flags)
{
    if (!w || !IsVisibleLocked(w)) return;
    // CallPaint compares this counter before and after a paint to learn whether something was
    // invalidated meanwhile. Validation does not count.
    if (flags & (RDW_INVALIDATE | RDW_INTERNALPAINT)) ++w->invalidations;
    const RECT clientRect = clientAreaOf(w);
    Region r = region ? (*region & Region(clientRect)) : Region(clientRect);
    // Invalidation wins if both RDW_INVALIDATE and RDW_VALIDATE are given.
    if (flags & RDW_INVALIDATE) {
        w->update = w->update | r;
        if (flags & RDW_ERASE) w->erase = true;
        if (flags & RDW_FRAME) w->ncPaint = true;
        if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
    } else if (flags & RDW_VALIDATE) {
        w->update = w->update - r;
        // updateWhole has no region to subtract from, so validating just a part leaves it set and
        // the window is still painted whole.
        if (!region) w->updateWhole = false;
        if (flags & RDW_NOERASE) w->erase = false;
        if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
        if (flags & RDW_NOFRAME) w->ncPaint = false;
    } else if (flags & RDW_INTERNALPAINT) {
        w->internalPaint = true;
    }
    // RDW_ALLCHILDREN reaches children regardless. Without it, a parent with WS_CLIPCHILDREN keeps
    // the change to itself, as does RDW_NOCHILDREN.
    bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
    if (children && !r.empty()) {
        for (HWND h : w->children) {
            Window* c = FindWindowLocked(h);
            if (!c || !(c->style & WS_VISIBLE)) continue;
            // The child's client area in the parent's client coordinates.
            Region cr = r;
            // Moves the area to the child's own origin: with the child's client area at (10, 20),
            // a rectangle from (15, 25) to (40, 50) becomes (5, 5) to (30, 30). The recursive call
            // then cuts it to the child's client size.
            cr.offset(-c->client.left, -c->client.top);
            if (!cr.empty()) InvalidateLocked(c, &cr, (flags & RDW_ALLCHILDREN) ? flags : (flags & ~RDW_NOCHILDREN));
            if ((flags & RDW_INVALIDATE) && (flags & RDW_FRAME || flags & RDW_ERASE)) {
                // Tested against the window rectangle, since a child's frame lies outside its
                // client area and can be touched when the client area is not.
                Region wr = r & Region(c->window);
                if (!wr.empty()) c->ncPaint = true;
            }
        }
    }
    // Wakes the owner's queue only if something is left to paint, so a validation that clears
    // everything stays quiet.
    if (w->queue && (!w->update.empty() || w->updateWhole || w->internalPaint)) Wake(*w->queue);
}

namespace {

// Marks the window, and the children an invalidation with `flags` reaches, to be painted whole,
// without memory.
void markWholeLocked(Window* w, UINT flags)
{
    // Follows the same visibility and child rules as InvalidateLocked but sets only flags. It
    // builds no Region, so it can run after an allocation has failed.
    if (!w || !IsVisibleLocked(w)) return;
    // Counted as in InvalidateLocked, so that CallPaint does not wipe a mark made during a paint.
    ++w->invalidations;
    w->updateWhole = true;
    if (flags & RDW_ERASE) w->erase = true;
    if (flags & RDW_FRAME) w->ncPaint = true;
    if ((flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN)))
        for (HWND h : w->children)
            if (Window* c = FindWindowLocked(h); c && (c->style & WS_VISIBLE)) {
                if (flags & (RDW_FRAME | RDW_ERASE)) c->ncPaint = true;
                markWholeLocked(c, (flags & RDW_ALLCHILDREN) ? flags : (flags & ~RDW_NOCHILDREN));
            }
    if (w->queue) Wake(*w->queue);
}

}  // namespace

void InvalidateWholeLocked(Window* w, UINT flags)
{
    // InvalidateLocked may throw after marking some of the windows. That does no harm, as the
    // fallback marks at least as much.
    try {
        InvalidateLocked(w, nullptr, flags);
    } catch (const std::bad_alloc&) {
        markWholeLocked(w, flags);
    }
}

void InvalidateParentAreaLocked(Window* parent, const RECT& rectInParent)
{
    // RDW_ALLCHILDREN is needed to get past WS_CLIPCHILDREN on the parent, so that children under
    // the uncovered area are redrawn too.
    const UINT flags = RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN;
    try {
        Region r(rectInParent);
        InvalidateLocked(parent, &r, flags);
    } catch (const std::bad_alloc&) {
        // Paints more than the given rectangle, but loses nothing.
        markWholeLocked(parent, flags);
    }
}

namespace {

// Searches depth first, a parent before its children and children in list order. A hidden window
// ends the search of its whole branch, while one that belongs to another queue is passed over but
// its children are still searched.
HWND findPaint(HWND hwnd, ThreadQueue& q, HWND filter)
{
    Window* w = FindWindowLocked(hwnd);
    if (!w || !(w->style & WS_VISIBLE)) return nullptr;
    if (w->queue.get() == &q && (!w->update.empty() || w->updateWhole || w->internalPaint) && (!filter || filter == hwnd))
        return hwnd;
    for (HWND c : w->children)
        if (HWND found = findPaint(c, q, filter)) return found;
    return nullptr;
}

// The region of a window's client or whole area that may be drawn on, in surface coordinates
// of `base`, computed in screen coordinates first.
Region visibleRegionLocked(Window* w, const RECT& area, HWND base, bool clipChildren, bool clipSiblings)
{
    if (!IsVisibleLocked(w)) return Region();
    Region r(area);
    Window* a = w;
    // Climbs from w towards the window that owns the surface, cutting the area to each parent's
    // client area on the way.
    while (a && a->handle != base) {
        Window* p = FindWindowLocked(a->parent);
        if (!p) break;
        r = r & Region(ScreenClientRectLocked(p));
        // The clipSiblings argument concerns w alone; for its ancestors their own WS_CLIPSIBLINGS
        // style decides.
        if ((a->style & WS_CLIPSIBLINGS) || (a == w && clipSiblings)) {
            for (HWND sib : p->children) {
                // Only siblings listed before this window are subtracted, as the list runs from
                // the top of the stacking order down. Going on past it would cut out windows that
                // lie beneath.
                if (sib == a->handle) break;
                Window* sw = FindWindowLocked(sib);
                if (sw && (sw->style & WS_VISIBLE)) r = r - Region(ScreenWindowRectLocked(sw));
            }
        }
        a = p;
    }
    if (clipChildren)
        for (HWND c : w->children) {
            Window* cw = FindWindowLocked(c);
            if (cw && (cw->style & WS_VISIBLE)) r = r - Region(ScreenWindowRectLocked(cw));
        }
    // Still in screen coordinates; makeWindowDC shifts it to the origin of the drawn area.
    return r;
}

// Null with ERROR_NOT_ENOUGH_MEMORY where memory runs short for the DC or its visible region.
HDC makeWindowDC(HWND hwnd, bool windowArea, bool clipChildren, bool clipSiblings)
{
    // Cleared first, so that an out-of-memory code seen after GetSurface comes from that call and
    // not from an earlier one.
    SetLastError(ERROR_SUCCESS);
    SurfaceInfo si = GetBackend()->GetSurface(hwnd);
    if (!si.surface && GetLastError() == ERROR_NOT_ENOUGH_MEMORY) return nullptr;
    State& s = GetState();
    gdi::SurfaceTarget target;
    // The surface may belong to another window, such as an ancestor; drawing is then offset into
    // it.
    HWND base = si.base ? si.base : hwnd;
    RECT present{};
    {
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return nullptr;
        Window* b = FindWindowLocked(base);
        if (!b) b = w;
        RECT area = windowArea ? ScreenWindowRectLocked(w) : ScreenClientRectLocked(w);
        RECT baseRect = ScreenWindowRectLocked(b);
        target.surface = si.surface;
        // Place of the drawn area within the base surface: an area at screen (130, 90) in a base
        // window at (100, 50) gets origin (30, 40).
        target.origin = POINT{area.left - baseRect.left, area.top - baseRect.top};
        target.size = SIZE{area.right - area.left, area.bottom - area.top};
        if (!gdi::ReplaceRegion(target.visible, [&] {
                Region vis = visibleRegionLocked(w, area, base, clipChildren, clipSiblings) & Region(baseRect);
                // The region is stored relative to the DC's own origin, so it begins near (0, 0)
                // wherever the window stands.
                vis.offset(-area.left, -area.top);
                return vis;
            }))
            return nullptr;
        present = RECT{target.origin.x, target.origin.y, target.origin.x + target.size.cx, target.origin.y + target.size.cy};
    }
    std::function<void(HDC)> onRelease;
    try {
        // Run on release: shows the drawn rectangle, given in base surface coordinates. It
        // captures values and no Window pointer, since the window may be gone by then. Storing the
        // callable may allocate, hence the catch.
        onRelease = [base, present](HDC) { GetBackend()->Present(base, present); };
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return gdi::CreateSurfaceDC(target, hwnd, std::move(onRelease));
}

}  // namespace

HWND FindWindowToPaintLocked(ThreadQueue& q, HWND filter)
{
    State& s = GetState();
    // Top-level windows are tried in list order, and the first hit in a tree wins. Null means
    // nothing is pending for this queue and filter.
    for (HWND h : s.topLevel)
        if (HWND found = findPaint(h, q, filter)) return found;
    return nullptr;
}

// Draws the non-client parts from the outside in, with r shrinking after each layer so that the
// next one starts inside it. The window's state is copied under the lock first, and all drawing
// happens after the lock is released.
void PaintFrame(HWND hwnd, HDC dc)
{
    DWORD style, exStyle;
    RECT wr, cr;
    std::string text;
    bool active;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return;
        style = w->style;
        exStyle = w->exStyle;
        wr = w->window;
        cr = w->client;
        text = w->text;
        active = s.active == hwnd;
    }
    // The DC covers the whole window, so its origin is the window's top left corner and not the
    // client's.
    RECT r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
    bool frame = (style & WS_THICKFRAME) || (style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME);
    if (frame) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        // The raised edge has already used two pixels; the rest of the frame is filled with
        // one-pixel rings. A frame metric of 4 gives two rings.
        int extra = ((style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXSIZEFRAME) : GetSystemMetrics(SM_CXFIXEDFRAME)) - 2;
        for (int i = 0; i < extra; ++i) {
            FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
            InflateRectBy(r, -1);
        }
    } else if (style & WS_BORDER) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRectBy(r, -1);
    }
    if (exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be present; a plain
    // nonzero test would give every bordered window a title bar.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        int h = GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
        // The last of the h rows is kept for the separating line: with r.top = 0 and h = 19, the
        // caption fills rows 0 to 17 and the line is row 18.
        RECT cap{r.left, r.top, r.right, r.top + h - 1};
        FillRect(dc, &cap, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        RECT line{r.left, r.top + h - 1, r.right, r.top + h};
        FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
        HGDIOBJ oldFont = SelectObject(dc, DefaultUiFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        RECT tr{cap.left + 4, cap.top, cap.right - 4, cap.bottom};
        DrawTextA(dc, text.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        // The previous font goes back in so that the caller's DC does not keep the caption font
        // selected.
        SelectObject(dc, oldFont);
    }
    PaintWindowScrollBars(hwnd, dc);
}

// Positive d grows the rectangle on all four sides and negative d shrinks it: -1 turns (0, 0, 10,
// 10) into (1, 1, 9, 9).
void InflateRectBy(RECT& r, int d)
{
    r.left -= d;
    r.top -= d;
    r.right += d;
    r.bottom += d;
}

}  // namespace korvelin::user

using namespace korvelin::user;
using korvelin::gdi::Region;

// Common path of the invalidate and validate calls. A region takes precedence over a rectangle,
// and with neither the whole client area is meant. A null window stands for the desktop window.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags)
{
    if (!hwnd) hwnd = GetState().desktop;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        // Where memory runs short for the area, FALSE with ERROR_NOT_ENOUGH_MEMORY: the window (or a
        // child below it) is not marked, and is painted with its next invalidation.
        try {
            if (flags & (RDW_INVALIDATE | RDW_VALIDATE | RDW_INTERNALPAINT | RDW_NOINTERNALPAINT)) {
                if (region) {
                    Region* r = korvelin::gdi::RegionFromHandle(region);
                    if (r) InvalidateLocked(w, r, flags);
                } else if (rect) {
                    Region r(*rect);
                    InvalidateLocked(w, &r, flags);
                } else {
                    InvalidateLocked(w, nullptr, flags);
                    // InvalidateLocked returns early for a hidden window; this marks the frame
                    // even then, so it is pending when the window is shown.
                    if ((flags & RDW_INVALIDATE) && (flags & RDW_FRAME)) w->ncPaint = true;
                }
            }
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
    }
    // Placed after the locked block because UpdateWindow takes the lock itself and sends messages
    // to window procedures.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    // Passing FALSE for erase does not cancel an erase already pending from an earlier call.
    return RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase)
{
    if (!region) return InvalidateRect(hwnd, nullptr, erase);
    return RedrawWindow(hwnd, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    // Children keep their own update regions. A null rectangle also drops the pending erase and
    // internal paint, while a pending frame paint remains.
    return RedrawWindow(hwnd, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN | (rect ? 0 : RDW_NOINTERNALPAINT | RDW_NOERASE));
}

BOOL ValidateRgn(HWND hwnd, HRGN region) { return RedrawWindow(hwnd, nullptr, region, RDW_VALIDATE | RDW_NOCHILDREN); }

// Paints the window and its visible descendants right away by sending WM_PAINT, without going
// through the queue. The handles are collected under the lock and painted after it is released,
// because the procedures may change the window tree.
BOOL UpdateWindow(HWND hwnd)
{
    std::vector<HWND> order;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        if (!FindWindowLocked(hwnd)) return FALSE;
        // Where memory runs short for the list, nothing is painted: the windows keep their update
        // regions for their next paint.
        try {
            std::vector<HWND> stack{hwnd};
            while (!stack.empty()) {
                HWND h = stack.back();
                stack.pop_back();
                Window* w = FindWindowLocked(h);
                if (!w || !(w->style & WS_VISIBLE)) continue;
                order.push_back(h);
                // Pushed in reverse so that the first child is popped first: for children A and B
                // the order is parent, A, A's descendants, then B.
                for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
            }
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
    }
    for (HWND h : order) {
        bool needs;
        {
            State& s = GetState();
            std::lock_guard<std::mutex> g(s.lock);
            Window* w = FindWindowLocked(h);
            // Looked up anew for each window, since an earlier procedure may have destroyed,
            // hidden or validated it. A pending frame alone is enough here, whereas findPaint
            // ignores it.
            needs = w && IsVisibleLocked(w) && (!w->update.empty() || w->updateWhole || w->internalPaint || w->ncPaint);
        }
        if (needs)
            CallPaint(h, [h] { return SendMessageA(h, WM_PAINT, 0, 0); });
    }
    return TRUE;
}

// Takes the invalidation count, runs the paint without the lock, and clears what is left only if
// the count has not moved. With a count of 7 before, 7 afterwards means the rest was simply not
// validated and is dropped; 8 means new damage arrived, and everything pending stays for the next
// WM_PAINT.
LRESULT korvelin::user::CallPaint(HWND hwnd, const std::function<LRESULT()>& paint)
{
    uint64_t before = 0;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        if (Window* w = FindWindowLocked(hwnd)) before = w->invalidations;
    }
    const LRESULT result = paint();
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    // Looked up again because the procedure may have destroyed its window.
    if (Window* w = FindWindowLocked(hwnd); w && w->invalidations == before) {
        w->update = Region();
        w->updateWhole = false;
        w->internalPaint = false;
        w->erase = false;
    }
    return result;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase)
{
    bool empty;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        // An internal paint request alone has no area, so the answer is then FALSE.
        empty = w->update.empty() && !w->updateWhole;
        // Given in client coordinates, as the smallest rectangle around the region; the region
        // itself stays pending.
        if (rect) *rect = w->updateWhole ? clientAreaOf(w) : w->update.bounds();
    }
    if (!empty && erase) {
        // Without a DC (memory ran short) the background is left to the paint.
        HDC dc = GetDCEx(hwnd, nullptr, DCX_USESTYLE);
        if (!dc) return !empty;
        SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        ReleaseDC(hwnd, dc);
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        // The background has been dealt with, so the next BeginPaint does not ask for it again
        // unless a new invalidation does.
        if (Window* w = FindWindowLocked(hwnd)) w->erase = false;
    }
    return !empty;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    Region* r = korvelin::gdi::RegionFromHandle(region);
    if (!w || !r) return ERROR;
    // Copies the pending area into the caller's region object and leaves the window's own region
    // untouched, so nothing is validated.
    if (!korvelin::gdi::ReplaceRegion(*r, [&] { return w->updateWhole ? Region(clientAreaOf(w)) : w->update; }))
        return ERROR;
    return r->complexity();
}

BOOL LockWindowUpdate(HWND) { return TRUE; }

// Makes a new DC for the client area, or for the whole window with DCX_WINDOW, and may narrow it
// by the caller's region. Whoever receives it must pass it to ReleaseDC or, for painting,
// EndPaint.
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags)
{
    if (!hwnd) return CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    DWORD style;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return nullptr;
        style = w->style;
    }
    // The window's styles count only with DCX_USESTYLE; the explicit flags work without it.
    bool clipChildren = (flags & DCX_CLIPCHILDREN) || ((flags & DCX_USESTYLE) && (style & WS_CLIPCHILDREN));
    bool clipSiblings = (flags & DCX_CLIPSIBLINGS) || ((flags & DCX_USESTYLE) && (style & WS_CLIPSIBLINGS));
    HDC dc = makeWindowDC(hwnd, (flags & DCX_WINDOW) != 0, clipChildren, clipSiblings);
    if (dc && clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
        Region* r = korvelin::gdi::RegionFromHandle(clip);
        if (r) {
            HDC__* state = korvelin::gdi::LookupDC(dc);
            Region narrowed;
            // Intersecting uses a copy of the region. Excluding subtracts it from the DC's full
            // area: on a 100 by 50 DC, excluding the left 40 columns leaves x from 40 to 99. The
            // caller's region is only read.
            const bool made = korvelin::gdi::ReplaceRegion(narrowed, [&] {
                return (flags & DCX_EXCLUDERGN) ? Region(RECT{0, 0, state->size.cx, state->size.cy}) - *r : *r;
            });
            if (!made || !korvelin::gdi::RestrictSurfaceDC(dc, narrowed)) {
                // Nothing was drawn on it: released without presenting.
                korvelin::gdi::DiscardSurfaceDC(dc);
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
        }
    }
    return dc;
}

HDC GetDC(HWND hwnd) { return GetDCEx(hwnd, nullptr, DCX_USESTYLE); }
HDC GetWindowDC(HWND hwnd) { return GetDCEx(hwnd, nullptr, DCX_WINDOW | DCX_USESTYLE); }

// Each window DC is made anew by GetDCEx, so releasing it means deleting it.
int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc) ? 1 : 0; }

HWND WindowFromDC(HDC dc) { return static_cast<HWND>(korvelin::gdi::SurfaceDCOwner(dc)); }

// Prepares a paint in a fixed order: the caret is told, the frame is painted if pending, a DC is
// made and narrowed to the update region, the pending state is cleared, and the background is
// erased last. On success the caller must finish with EndPaint.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps)
{
    if (!ps) return nullptr;
    CaretPaintBegins(hwnd);
    bool nc;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return nullptr;
        nc = w->ncPaint;
        // Cleared before WM_NCPAINT is sent, so that a frame invalidated by the handler is not
        // lost.
        w->ncPaint = false;
    }
    // A wParam of 1 in place of a region handle means the whole frame.
    if (nc) SendMessageA(hwnd, WM_NCPAINT, 1, 0);
    // Where memory runs short for the DC or its narrowing to the update region, null with
    // ERROR_NOT_ENOUGH_MEMORY and the window's update region as it was: it is painted again.
    HDC dc = GetDCEx(hwnd, nullptr, DCX_USESTYLE);
    if (!dc) {
        CaretPaintEnds(hwnd);
        return nullptr;
    }
    RECT paint{};
    bool erase = false;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        // Looked up again, as the WM_NCPAINT handler may have destroyed the window; w may then be
        // null and the paint is given up.
        Window* w = FindWindowLocked(hwnd);
        // A window to be painted whole is painted through all its DC shows.
        const bool restricted = w && (w->updateWhole || korvelin::gdi::RestrictSurfaceDC(dc, w->update));
        if (restricted) {
            paint = w->updateWhole ? clientAreaOf(w) : w->update.bounds();
            erase = w->erase;
            // Cleared only once the DC carries the area. From here on, new invalidations collect
            // separately and bring another WM_PAINT.
            w->update = Region();
            w->updateWhole = false;
            w->erase = false;
            w->internalPaint = false;
        }
        if (!restricted) {
            // Discarded and not released, so an undrawn DC is not presented.
            korvelin::gdi::DiscardSurfaceDC(dc);
            CaretPaintEnds(hwnd);
            return nullptr;
        }
    }
    *ps = PAINTSTRUCT{};
    ps->hdc = dc;
    ps->rcPaint = paint;
    ps->fErase = FALSE;
    // Nonzero from the handler means the background is done. Zero, as from a class without a
    // background brush, sets fErase, and the program must erase for itself.
    if (erase) ps->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps)
{
    if (!ps) return FALSE;
    // Releasing the DC presents what was drawn. The update region needs no change here, since
    // BeginPaint has already emptied it.
    ReleaseDC(hwnd, ps->hdc);
    CaretPaintEnds(hwnd);
    return TRUE;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT*, const RECT*)
{
    // Children move with the contents; the whole client area is drawn again.
    std::vector<std::pair<HWND, RECT>> moves;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        // Positions are gathered first and the children moved after the lock is released, as
        // SetWindowPos works through handles and can call window procedures.
        for (HWND c : w->children)
            if (Window* cw = FindWindowLocked(c)) moves.push_back({c, cw->window});
    }
    // The rectangles are in the parent's client coordinates, so the offset is simply added: a
    // child at left 30 with dx = -10 goes to 20. SWP_NOSIZE makes the two zero sizes irrelevant.
    for (auto& [c, r] : moves) SetWindowPos(c, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return InvalidateRect(hwnd, nullptr, TRUE);
}

BOOL PrintWindow(HWND hwnd, HDC dc, UINT)
{
    if (!IsWindow(hwnd)) return FALSE;
    // The window draws itself into the caller's DC. PRF_CHECKVISIBLE is not passed, so a hidden
    // window is asked as well, and PRF_OWNED is left out, so owned windows are not requested. The
    // reply does not affect the result.
    SendMessageA(hwnd, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    return TRUE;
}
