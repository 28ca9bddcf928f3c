// The vertical layout of a dialog container's bands, scrolling, and sizing a band by its border.
#include "framework/dialogs/CAFDialogContainer.h"
#include "framework/dialogs/CAFDlgExpandButton.h"
#include "framework/dialogs/CMouseScrollTracker.h"
#include "framework/core/RegisteredMessages.h"
#include "gdiplus/Gdiplus.h"
#include "win32/user/WindowPos.h"

#include <algorithm>

namespace {

const UINT wmSizeChanged = ::RegisterWindowMessageA(AFMSG_DC_SIZE_CHANGED);
constexpr int kMaxClient = 32760;
constexpr UINT kQuiet = SWP_NOZORDER | SWP_NOACTIVATE;
constexpr UINT kShowHide = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;

bool hasWindow(const CWnd* w) { return w && w->m_hWnd; }

}  // namespace

// Stacks the bands from top to bottom, spreads spare or missing height over the flexible ones,
// settles the scroll position and then has RepositionBands move the windows. Band tops are content
// coordinates: the scroll position and the top margin come in only when windows are placed.
void CAFDialogContainer::RecalcLayout()
{
    if (m_layoutLock > 0) {
        m_layoutPending = 1;
        return;
    }
    m_layoutPending = 0;
    if (m_bands.empty()) {
        m_contentHeight = 0;
        m_scrollBarShown = 0;
        if (hasWindow(&m_scrollBar)) m_scrollBar.ShowWindow(SW_HIDE);
        return;
    }
    int y = 0, preferred = 0;
    bool previousFlexible = false, anyFlexible = false;
    for (DialogBand& b : m_bands) {
        b.top = y;
        if (!shownInMode(b)) continue;
        if (hasVisibleCaption(b)) {
            // The caption learns whether the content directly above it is flexible. The flag is
            // cleared at each visible caption, so a collapsed band in between breaks the link.
            b.caption->SetResizableAbove(previousFlexible);
            previousFlexible = false;
            y += m_captionHeight;
            preferred += m_captionHeight;
        }
        if (hasContent(b)) {
            previousFlexible = (b.flags & AFDC_BAND_FLEXIBLE) != 0;
            anyFlexible = anyFlexible || previousFlexible;
            y += b.height;
            preferred += b.userHeight;
        }
    }
    m_contentHeight = y;

    if (!m_hWnd) return;
    RECT client;
    GetClientRect(&client);
    // Content height and tops are already up to date here, but an empty or oversized client gives
    // nothing to fit the bands into, so no window is moved.
    if (client.right <= 0 || client.bottom <= 0 || client.right > kMaxClient || client.bottom > kMaxClient) return;
    client.top += GetTopMargin();
    client.bottom -= GetBottomMargin();
    const int available = client.bottom - client.top;

    auto usedHeight = [this]() {
        int used = 0;
        for (const DialogBand& b : m_bands) {
            if (!shownInMode(b)) continue;
            if (hasVisibleCaption(b)) used += m_captionHeight;
            if (hasContent(b)) used += b.height;
        }
        return used;
    };

    // The loop runs twice at most: a second pass follows only when the scroll position has dropped
    // to 0, and with that the exit test is met.
    bool need = m_scrollPos > 0 || available < m_contentHeight;
    for (;;) {
        m_scrollBarShown = need ? 1 : 0;
        // At scroll position 0 the flexible bands are always fitted. In a scrolled view they are
        // fitted only if the preferred heights, less the scroll position, still fill the available
        // height.
        if (anyFlexible && (available <= preferred - m_scrollPos || (m_scrollPos == 0 && preferred < available))) {
            int free = available - usedHeight();
            std::vector<DialogBand*> counted;
            // When height is missing, bands already at their minimum are left out of the count, so
            // the shares fall on those that can still shrink.
            for (DialogBand& b : m_bands)
                if ((b.flags & AFDC_BAND_FLEXIBLE) && hasContent(b) && shownInMode(b) &&
                    (free >= 0 || b.height > b.minHeight))
                    counted.push_back(&b);
            const int n = static_cast<int>(counted.size());
            if (free != 0 && n != 0) {
                const int share = free / n;
                // The first band to change also takes the division's remainder: 100 over 3 bands
                // gives 34, 33 and 33, and -100 gives -34, -33 and -33.
                int first = free - (n - 1) * share;
                bool firstTaken = false;
                for (DialogBand* b : counted) {
                    const int change = firstTaken ? share : first;
                    // A band that would fall to its minimum or below keeps its height. What it
                    // should have given up is not shared out again, so free can stay negative and
                    // leave the scroll bar in place.
                    if (change < 0 && b->height + change <= b->minHeight) continue;
                    b->height += change;
                    m_contentHeight += change;
                    firstTaken = true;
                }
            }
            free = available - usedHeight();
            if (free >= 0 && m_scrollPos == 0) m_scrollBarShown = 0;
        }
        y = 0;
        for (DialogBand& b : m_bands) {
            b.top = y;
            if (!shownInMode(b)) continue;
            if (hasVisibleCaption(b)) y += m_captionHeight;
            if (hasContent(b)) y += b.height;
        }
        m_contentHeight = y;
        if (m_scrollPos <= 0 || m_scrollPos + available <= m_contentHeight) break;
        // Pulls the view back so that it does not end below the content: at position 250 with 300
        // available and 500 of content it becomes 200. With 250 of content it becomes 0, and the
        // bands are fitted once more as an unscrolled view.
        m_scrollPos = std::max(m_contentHeight - available, 0);
        if (m_scrollPos > 0) break;
        need = available < m_contentHeight;
    }
    if (!m_tabbed && hasWindow(&m_scrollBar)) m_scrollBar.ShowWindow(m_scrollBarShown ? SW_SHOW : SW_HIDE);
    RepositionBands();
}

// Moves the windows in three batches: those out of view are hidden, then the bands in view are
// placed, then shown or hidden. Showing comes last, so a window does not appear at its old place.
// Scrolling calls this directly, since it changes no heights.
void CAFDialogContainer::RepositionBands()
{
    if (m_layoutLock > 0 || m_bands.empty() || !m_hWnd) return;
    if (m_tabbed) {
        tabbedLayout();
        return;
    }
    // Windows of expanded bands are created here, when first needed. A sub-band waits until its
    // parent band has a window.
    for (DialogBand& b : m_bands) {
        if (b.expanded) createPendingWindow(b);
        for (DialogBand& s : b.subBands)
            if (s.expanded && b.window && s.creator) createPendingWindow(s);
    }
    RECT view;
    GetClientRect(&view);
    if (m_scrollBarShown) view.right -= GetScrollBarWidth();
    view.top += GetTopMargin();
    view.bottom -= GetBottomMargin();
    const int viewHeight = view.bottom - view.top;
    const int viewWidth = view.right - view.left;
    const int topMargin = GetTopMargin();
    const int count = static_cast<int>(m_bands.size());

    // Bands out of view are hidden.
    HDWP batch = ::BeginDeferWindowPos(2 * count);
    int first = -1, last = -1;
    for (int i = 0; i < count; ++i) {
        DialogBand& b = m_bands[i];
        const int bottom = b.top + b.height + topMargin + (hasVisibleCaption(b) ? m_captionHeight : 0);
        if (bottom < m_scrollPos + topMargin || b.top - m_scrollPos > viewHeight || !shownInMode(b)) {
            if (hasWindow(b.caption)) batch = ::DeferWindowPos(batch, b.caption->m_hWnd, nullptr, 0, 0, 0, 0, kShowHide | SWP_HIDEWINDOW);
            if (hasWindow(b.window)) batch = ::DeferWindowPos(batch, b.window->m_hWnd, nullptr, 0, 0, 0, 0, kShowHide | SWP_HIDEWINDOW);
            continue;
        }
        if (first < 0) {
            first = i;
            if (hasWindow(b.caption) && b.top - m_scrollPos < -m_captionHeight)
                batch = ::DeferWindowPos(batch, b.caption->m_hWnd, nullptr, 0, 0, 0, 0, kShowHide | SWP_HIDEWINDOW);
        }
        last = i;
    }
    ::EndDeferWindowPos(batch);
    if (first < 0) {
        postToNotify(wmSizeChanged, 0, 0);
        return;
    }
    // Bands above that reach into the view join the range.
    int y = m_bands[first].top + topMargin;
    while (first > 0 && y > m_scrollPos + topMargin) {
        --first;
        DialogBand& b = m_bands[first];
        if (hasVisibleCaption(b)) y -= m_captionHeight;
        if (hasContent(b)) break;
    }

    struct Strip {
        HWND window;
        RECT rect;
    };
    std::vector<Strip> strips;
    bool repaintSelf = false;
    // Room for a caption and a window per band. DeferWindowPos may return a new handle, so each
    // call's result must replace batch.
    batch = ::BeginDeferWindowPos(2 * count);
    for (int i = first; i <= last; ++i) {
        DialogBand& b = m_bands[i];
        int by = b.top + topMargin;
        if (hasVisibleCaption(b)) {
            if (by - m_scrollPos + m_captionHeight > view.top)
                batch = ::DeferWindowPos(batch, b.caption->m_hWnd, nullptr, m_sideImageWidth + view.left, by - m_scrollPos,
                                         viewWidth - m_sideImageWidth, m_captionHeight, kQuiet);
            by += m_captionHeight;
        }
        if (hasContent(b) && hasWindow(b.window)) {
            RECT before;
            b.window->GetWindowRect(&before);
            ScreenToClient(&before);
            const int newTop = by - m_scrollPos;
            const int newBottom = newTop + b.height;
            // Parts uncovered by the move are repainted.
            if (before.top < view.top && newTop > before.top && newBottom > view.top) {
                RECT strip{view.left, view.top, view.right, view.top + m_captionHeight + 1};
                ::MapWindowPoints(m_hWnd, b.window->m_hWnd, reinterpret_cast<POINT*>(&strip), 2);
                strips.push_back({b.window->m_hWnd, strip});
            }
            if (before.bottom > view.bottom && newTop < view.bottom && newTop >= view.top && newTop < before.top) {
                RECT strip{view.left, view.bottom - m_captionHeight - 1, view.right, view.bottom};
                ::MapWindowPoints(m_hWnd, b.window->m_hWnd, reinterpret_cast<POINT*>(&strip), 2);
                strips.push_back({b.window->m_hWnd, strip});
            }
            const bool flexible = (b.flags & AFDC_BAND_FLEXIBLE) != 0;
            const bool keepWidth = (b.flags & AFDC_BAND_KEEPWIDTH) != 0;
            const int x = m_sideImageWidth + view.left;
            // A band that keeps its width is given b.width and b.height only if it is flexible,
            // since its height can then change; otherwise the window keeps its whole size. Other
            // bands fill the view beside the side image.
            if (keepWidth && flexible)
                batch = ::DeferWindowPos(batch, b.window->m_hWnd, nullptr, x, newTop, b.width, b.height, kQuiet);
            else if (keepWidth)
                batch = ::DeferWindowPos(batch, b.window->m_hWnd, nullptr, x, newTop, 0, 0, kQuiet | SWP_NOSIZE);
            else
                batch = ::DeferWindowPos(batch, b.window->m_hWnd, nullptr, x, newTop, viewWidth - m_sideImageWidth, b.height,
                                         kQuiet);
        } else if (hasContent(b)) {
            // Content without a window cannot be moved by the batch, so the container itself is
            // repainted.
            repaintSelf = true;
        }
    }
    ::EndDeferWindowPos(batch);

    batch = ::BeginDeferWindowPos(2 * count);
    for (int i = first; i <= last; ++i) {
        DialogBand& b = m_bands[i];
        if (hasWindow(b.caption)) {
            const bool show = hasVisibleCaption(b) && b.top - m_scrollPos >= -m_captionHeight;
            // A caption scrolled out above the view gets no call here and stays as the first batch
            // left it.
            if (show || !hasVisibleCaption(b))
                batch = ::DeferWindowPos(batch, b.caption->m_hWnd, nullptr, 0, 0, 0, 0,
                                         kShowHide | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        }
        if (hasWindow(b.window)) {
            const bool show = !b.hidden && b.expanded;
            batch = ::DeferWindowPos(batch, b.window->m_hWnd, nullptr, 0, 0, 0, 0,
                                     kShowHide | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        }
    }
    ::EndDeferWindowPos(batch);

    for (const Strip& s : strips) ::InvalidateRect(s.window, &s.rect, TRUE);
    if (repaintSelf) CWnd::Invalidate(TRUE);
    if (!m_scrollBarShown && !m_tracker) {
        m_cursor = nullptr;
        ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    }
    if (m_scrollBarShown && hasWindow(&m_scrollBar)) {
        RECT c;
        GetClientRect(&c);
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = m_contentHeight;
        si.nPage = static_cast<UINT>(c.bottom);
        si.nPos = m_scrollPos;
        m_scrollBar.SetScrollInfo(&si, TRUE);
    }
    postToNotify(wmSizeChanged, 0, 0);
}

// Turns a scroll action into a new position, held between 0 and the content height less the client
// height: with 500 of content and 300 of client, a page down from 100 ends at 200. A null bar, or
// any but the container's own, is ignored.
void CAFDialogContainer::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
    if (!bar || !hasWindow(&m_scrollBar) || bar->m_hWnd != m_scrollBar.m_hWnd) return;
    RECT c;
    GetClientRect(&c);
    const int h = c.bottom;
    int p = m_scrollPos;
    switch (code) {
    case SB_LINEUP: p -= m_captionHeight; break;
    case SB_LINEDOWN: p += m_captionHeight; break;
    case SB_PAGEUP: p -= h; break;
    case SB_PAGEDOWN: p += h; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: p = static_cast<int>(pos); break;
    case SB_TOP: p = 0; break;
    case SB_BOTTOM: p = m_contentHeight; break;
    default: break;
    }
    if (p < 0)
        p = 0;
    else if (p + h >= m_contentHeight)
        p = std::max(m_contentHeight - h, 0);
    m_scrollPos = p;
    RepositionBands();
}

void CAFDialogContainer::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    delete m_background;
    m_background = nullptr;
    if (m_tabbed) {
        // Tab sizes of 0 mean that nothing has been measured yet; GetRequiredWidth and
        // GetRequiredHeight then run tabbedLayout first.
        if (m_tabWidth || m_tabHeight) stackGroups();
        return;
    }
    OnBeforeSizeLayout();
    if (type != SIZE_MINIMIZED) {
        if (hasWindow(&m_scrollBar)) m_scrollBar.MoveWindow(cx - GetScrollBarWidth(), 0, GetScrollBarWidth(), cy);
        RecalcLayout();
    }
    for (DialogBand& b : m_bands) {
        if (hasVisibleCaption(b) && hasWindow(b.caption)) b.caption->Invalidate();
        if (hasContent(b)) {
            if (hasWindow(b.window))
                b.window->Invalidate(TRUE);
            else
                CWnd::Invalidate(TRUE);
        }
    }
}

int CAFDialogContainer::GetRequiredWidth(bool withMinimum)
{
    if (m_tabbed) {
        if (m_tabWidth == 0 && m_tabHeight == 0) tabbedLayout();
        return m_tabWidth;
    }
    int width = withMinimum ? m_minWidth : 0;
    for (const DialogBand& b : m_bands) width = std::max(width, b.width);
    return width + m_sideImageWidth + (m_scrollBarShown ? GetScrollBarWidth() : 0);
}

// Uses the current heights, which the layout may have stretched or shrunk, and leaves out the
// margins.
int CAFDialogContainer::GetRequiredHeight()
{
    if (m_tabbed) {
        if (m_tabWidth == 0 && m_tabHeight == 0) tabbedLayout();
        return m_tabHeight;
    }
    int height = 0;
    for (const DialogBand& b : m_bands) {
        if (hasVisibleCaption(b)) height += m_captionHeight;
        if (hasContent(b)) height += b.height;
    }
    return height;
}

// Sizing a band by its lower border.

int CAFDialogContainer::borderHitTest(int y)
{
    // Finds the flexible open band whose lower border lies within half the system drag height of
    // y, or gives -1. With a top of 0, a visible caption of 20 and a height of 100 the border is
    // at 120.
    const int d = ::GetSystemMetrics(SM_CYDRAG) / 2;
    int p = -1;
    for (int i = 0; i < static_cast<int>(m_bands.size()); ++i) {
        const DialogBand& b = m_bands[i];
        const int top = b.top - m_scrollPos;
        // Collapsed bands leave p alone, so the upper edge of a caption below them still sizes the
        // open flexible band above; an open fixed band ends this.
        if (p >= 0 && hasVisibleCaption(b) && std::abs(y - top) <= d) return p;
        const bool flexibleOpen = (b.flags & AFDC_BAND_FLEXIBLE) && b.expanded;
        if (flexibleOpen) {
            p = i;
            const int border = top + (hasVisibleCaption(b) ? m_captionHeight : 0) + b.height;
            if (std::abs(y - border) <= d) return i;
        } else if (b.expanded) {
            p = -1;
        }
    }
    return -1;
}

// In exclusive mode a border can be dragged only while the scroll bar is shown. The band is set
// even when the answer is false.
bool CAFDialogContainer::borderCounts(int y, int& band)
{
    band = borderHitTest(y);
    if (band < 0) return false;
    if (m_exclusive && !m_scrollBarShown) return false;
    return true;
}

// Nothing here subtracts the caption height or the scroll position, so y and grabOffset have to
// allow for both. For a top of 40, y 170 and grabOffset 20 give a height of 110, unless the
// minimum is larger.
void CAFDialogContainer::SizeBandTo(int index, int y, int grabOffset)
{
    if (index < 0 || index >= static_cast<int>(m_bands.size())) return;
    DialogBand& b = m_bands[index];
    const int height = std::max(y - b.top - grabOffset, b.minHeight);
    b.height = b.userHeight = height;
    int top = b.top;
    // RecalcLayout would redo these tops, but under a layout lock it returns at once, and then
    // they must already match the new height.
    for (size_t i = static_cast<size_t>(index); i < m_bands.size(); ++i) {
        m_bands[i].top = top;
        if (hasVisibleCaption(m_bands[i])) top += m_captionHeight;
        if (hasContent(m_bands[i])) top += m_bands[i].height;
    }
    m_contentHeight = top;
    RecalcLayout();
}

void CAFDialogContainer::OnMouseMove(UINT flags, CPoint point)
{
    if (m_tracker) {
        m_tracker->OnMove(point.x, point.y);
        return;
    }
    int band;
    if (borderCounts(point.y, band)) {
        m_cursor = nullptr;
        ::SetCursor(::LoadCursorA(nullptr, IDC_SIZENS));
    } else {
        m_cursor = ::LoadCursorA(nullptr, IDC_ARROW);
        ::SetCursor(m_cursor);
    }
    CWnd::OnMouseMove(flags, point);
}

void CAFDialogContainer::OnLButtonDown(UINT flags, CPoint point)
{
    int band;
    if (!m_tracker && borderCounts(point.y, band)) {
        m_cursor = ::LoadCursorA(nullptr, IDC_SIZENS);
        ::SetCursor(m_cursor);
        // Owned by the container; OnLButtonUp or cancelSizing deletes it.
        m_tracker = new CMouseScrollTrackerSizeBand(this, band, point.y);
        return;
    }
    CWnd::OnLButtonDown(flags, point);
}

void CAFDialogContainer::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_tracker) {
        m_tracker->OnRelease(point.x, point.y);
        CMouseScrollTracker* tracker = m_tracker;
        // Cleared before the delete: should the destructor give up the mouse capture, the nested
        // OnCaptureChanged finds no tracker and cannot delete it a second time.
        m_tracker = nullptr;
        delete tracker;
        m_cursor = ::LoadCursorA(nullptr, IDC_ARROW);
        return;
    }
    CWnd::OnLButtonUp(flags, point);
}

void CAFDialogContainer::cancelSizing()
{
    if (!m_tracker) return;
    CMouseScrollTracker* tracker = m_tracker;
    m_tracker = nullptr;
    CWnd::Invalidate(TRUE);
    delete tracker;
}

void CAFDialogContainer::OnCaptureChanged(CWnd* taker)
{
    // Capture passing to a child window does not end the drag; a null taker or any other window
    // does.
    if (taker && taker->m_hWnd && ::IsChild(m_hWnd, taker->m_hWnd)) return;
    cancelSizing();
}

BOOL CAFDialogContainer::OnSetCursor(CWnd* window, UINT hit, UINT message)
{
    // Returning TRUE stops further handling, so the class cursor does not replace m_cursor.
    if (m_cursor) {
        ::SetCursor(m_cursor);
        return TRUE;
    }
    return CWnd::OnSetCursor(window, hit, message);
}
