// How a toolbar reacts to the mouse: hit testing with the stacking order of radio groups, hover
// with tooltips and status prompts, press and release with check and radio behaviour, the
// drop-down request with its long press, and the start of a docking drag.
#include "framework/toolbars/CAFToolbar.h"

#include "comctl/CommCtrl.h"
#include "framework/core/CAFWinApp.h"
#include "framework/toolbars/StatusPrompt.h"
#include "framework/toolbars/TextFields.h"
#include "framework/toolbars/ToolbarCmdUI.h"
#include "framework/toolbars/ToolbarManager.h"
#include "gdiplus/Bitmap.h"
#include "mfc/DockContext.h"
#include "mfc/ModuleState.h"
#include "win32/user/Input.h"
#include "win32/user/SystemMetrics.h"
#include "win32/user/Window.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT kScrollButtonTool = 2177;
constexpr UINT kSelectorButtonTool = 2406;
constexpr UINT kAlwaysShowTip = 0x40000000;
// Side, in pixels, of the square at an item's bottom right corner where a press opens the
// drop-down at once instead of waiting for the long press.
constexpr int kDropDownZone = 10;

// Asks Windows for one WM_MOUSELEAVE message, or withdraws that request when cancel is set. The
// request is used up once the message arrives, so OnToolHitTest makes it again on each hover over
// an element.
void TrackLeave(HWND window, bool cancel)
{
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE | (cancel ? TME_CANCEL : 0);
    track.hwndTrack = window;
    ::TrackMouseEvent(&track);
}

}  // namespace

// --- Hit testing -----------------------------------------------------------------------------

bool CAFToolbar::HitItem(const AFToolbarItem& item, CPoint point) const
{
    // An item without a command cannot be hit, so it gets no press, tooltip or drop-down.
    if (item.commandId == 0) return false;
    const int x = point.x - item.x, y = point.y - item.y;
    if (x < 0 || y < 0 || x >= item.width || y >= item.height) return false;
    // The mask is stored in bands of eight rows with one byte per column, the lowest bit being the
    // top row of the band. For an item 16 wide, the point x 3, y 10 reads byte 1 * 16 + 3 = 19 and
    // tests bit 2. A point past the end of a short mask counts as a miss.
    if (!item.hitMask.empty()) {
        const size_t byte = static_cast<size_t>(y / 8) * item.width + x;
        return byte < item.hitMask.size() && (item.hitMask[byte] & (1u << (y % 8))) != 0;
    }
    // Without a mask the hit rectangle decides. It is relative to the item's own corner, and an
    // empty one makes the item impossible to hit.
    if (::IsRectEmpty(&item.hitRect)) return false;
    return x >= item.hitRect.left && x < item.hitRect.right && y >= item.hitRect.top && y < item.hitRect.bottom;
}

// Expects a point that already includes the scroll offset, and returns an item index or -1. Where
// items overlap, the one stacked on top has to win, so the search runs in three passes: everything
// except unchecked check items, then the unchecked ones after their group's checked item, then the
// remaining unchecked ones.
int CAFToolbar::HitTestItem(CPoint point) const
{
    const CPoint design = MapPointToLayout(point);
    // The item being held down is tried first, so an overlapping neighbour cannot take over the
    // hit during a press.
    if (m_pressedItem >= 0 && m_pressedItem < GetItemCount() && HitItem(*m_items[m_pressedItem], design))
        return m_pressedItem;
    // A selector shows its current item at the client origin, wherever the layout puts it. Adding
    // the item's own position cancels the subtraction in HitItem.
    if (GetSafeHwnd() && (GetStyle() & AFTBS_SELECTOR)) {
        if (m_currentItem < 0 || m_currentItem >= GetItemCount()) return -1;
        const AFToolbarItem& current = *m_items[m_currentItem];
        return HitItem(current, point + CPoint(current.x, current.y)) ? m_currentItem : -1;
    }
    const bool horizontal = m_orientation != AFTB_VERTICAL;
    // An item whose start has scrolled past the visible extent cannot be hit. End-anchored items
    // and wrapped bars are exempt, because the extent does not limit them.
    auto takesPart = [&](const AFToolbarItem& item) {
        if (!IsItemShown(item, m_mode)) return false;
        if ((item.flags & AFTBI_ENDANCHORED) || IsWrapped()) return true;
        return (horizontal ? item.x - m_scrollX : item.y - m_scrollY) <= m_visibleExtent;
    };
    auto uncheckedCheck = [](const AFToolbarItem& item) {
        return (item.flags & AFTBI_CHECKITEM) && !(item.flags & AFTBI_CHECKED);
    };
    const int n = GetItemCount();
    for (int i = n - 1; i >= 0; --i) {
        const AFToolbarItem& item = *m_items[i];
        if (takesPart(item) && !uncheckedCheck(item) && HitItem(item, design)) return i;
    }
    // Unchecked check items, in the order they are stacked towards their group's checked item.
    std::vector<bool> afterChecked(n, false);
    bool seen = false;
    for (int i = 0; i < n; ++i) {
        const AFToolbarItem& item = *m_items[i];
        // The search for a checked item starts afresh at each group start; otherwise a checked
        // item in one group would change the order of the next.
        if (item.flags & AFTBI_GROUPSTART) seen = false;
        if (!(item.flags & AFTBI_CHECKITEM)) continue;
        afterChecked[i] = seen;
        if (item.flags & AFTBI_CHECKED) seen = true;
    }
    for (int i = 0; i < n; ++i) {
        const AFToolbarItem& item = *m_items[i];
        if (afterChecked[i] && uncheckedCheck(item) && takesPart(item) && HitItem(item, design)) return i;
    }
    // Runs backwards, so the item nearest the checked one comes first. Groups with no checked item
    // end up here as a whole.
    for (int i = n - 1; i >= 0; --i) {
        const AFToolbarItem& item = *m_items[i];
        if (!afterChecked[i] && uncheckedCheck(item) && takesPart(item) && HitItem(item, design)) return i;
    }
    return -1;
}

// Pass TRUE for addScroll with a plain client point, and FALSE when the caller has already added
// the scroll offset, or it would count twice. Elements are tried in a fixed order: items,
// separators, controls, then group captions.
int CAFToolbar::HitTestElement(CPoint point, BOOL addScroll, int& index) const
{
    if (addScroll) point += CPoint(m_scrollX, m_scrollY);
    // The scroll buttons lie over the bar's content, so a point on one must not reach the element
    // beneath it.
    if (m_backButton.PtInRect(point) || m_forwardButton.PtInRect(point)) return AFTB_ELEMENT_NONE;
    const int item = HitTestItem(point);
    if (item >= 0) {
        index = item;
        return AFTB_ELEMENT_ITEM;
    }
    const CPoint design = MapPointToLayout(point);
    for (int i = 0; i < GetSeparatorCount(); ++i) {
        const Gdiplus::RectF f = SeparatorRect(i);
        const CRect r(static_cast<int>(f.X), static_cast<int>(f.Y), static_cast<int>(f.X + f.Width),
                      static_cast<int>(f.Y + f.Height));
        if (r.PtInRect(design)) {
            index = i;
            return AFTB_ELEMENT_SEPARATOR;
        }
    }
    for (int i = 0; i < GetControlSlotCount(); ++i) {
        if (CRect(m_slots[i].rect).PtInRect(design)) {
            index = i;
            return AFTB_ELEMENT_CONTROL;
        }
    }
    // Caption rectangles are brought up to date before they are tested, since layout changes
    // invalidate the groups. The cast is there because this method is const.
    const_cast<CAFToolbar*>(this)->UpdateGroupRects();
    for (int i = 0; i < GetGroupCount(); ++i) {
        if (m_groups[i].visible && CRect(m_groups[i].captionRect).PtInRect(design)) {
            index = i;
            return AFTB_ELEMENT_GROUP;
        }
    }
    index = -1;
    return AFTB_ELEMENT_NONE;
}

// --- Hover, tooltips and prompts -------------------------------------------------------------

INT_PTR CAFToolbar::OnToolHitTest(CPoint point, TOOLINFO* pTI) const
{
    auto* self = const_cast<CAFToolbar*>(this);
    if (CAFWinApp* app = AFGetApp()) app->ApplyToolTipTiming();
    // From here on the point includes the scroll offset, which is why HitTestElement is called
    // with FALSE below and why the rectangle is shifted back before it goes into pTI.
    point += CPoint(m_scrollX, m_scrollY);
    const bool selector = (GetStyle() & AFTBS_SELECTOR) != 0;

    // An id of zero after the search means nothing here has a tip. The id also names the string
    // resource that supplies the text, unless an item carries its own tooltip.
    UINT toolId = 0;
    INT_PTR result = -1;
    int kind = AFTB_ELEMENT_NONE;
    int index = -1;
    CRect rect;
    HWND control = nullptr;
    if (m_backButton.PtInRect(point)) {
        toolId = kScrollButtonTool;
        rect = m_backButton;
        result = toolId;
    } else if (m_forwardButton.PtInRect(point)) {
        toolId = selector ? kSelectorButtonTool : kScrollButtonTool;
        rect = m_forwardButton;
        result = toolId;
    } else {
        kind = HitTestElement(point, FALSE, index);
        if (kind == AFTB_ELEMENT_ITEM) {
            const AFToolbarItem& item = *m_items[index];
            toolId = item.commandId;
            rect = selector ? CRect(0, 0, item.width, item.height) : GetItemRect(index);
            if (!selector) rect.OffsetRect(WrapOffset(rect));
            result = index;
        } else if (kind == AFTB_ELEMENT_CONTROL) {
            const AFToolbarControlSlot& slot = m_slots[index];
            CWnd* child = GetDlgItem(static_cast<int>(slot.id));
            const bool shown = child && child->IsWindowVisible();
            // A control that is missing or hidden still gets a tip if its slot is marked as a
            // placeholder; the tip then belongs to the slot's rectangle instead of a child window.
            if (shown || slot.placeholder) {
                toolId = slot.id;
                rect = slot.rect;
                rect.OffsetRect(WrapOffset(rect));
                control = child ? child->m_hWnd : nullptr;
                result = index;
            }
        } else if (kind == AFTB_ELEMENT_GROUP) {
            toolId = m_groups[index].captionId;
            rect = m_groups[index].captionRect;
        }
    }

    // Nothing to describe under the mouse, a separator included: the hot item, the parent's prompt
    // and the status message are all cleared, and the pending leave request is withdrawn.
    if (toolId == 0) {
        if (m_hotCommand) PostMessage(WM_AFTB_SETHOTCOMMAND, 0, 0);
        if (CWnd* parent = GetParent()) parent->SendMessage(WM_AFTB_PROMPT, 0, 0);
        ClearStatusMessage(self, false);
        TrackLeave(m_hWnd, true);
        return -1;
    }
    // Posted rather than sent, so the hot item changes after this hit test has returned. Anything
    // other than an item posts zero, which clears the highlight.
    if (HasHotImages() && toolId != m_hotCommand)
        PostMessage(WM_AFTB_SETHOTCOMMAND, kind == AFTB_ELEMENT_ITEM ? toolId : 0, 0);
    CString text;
    if (kind == AFTB_ELEMENT_ITEM && m_items[index]->hasTooltip) text = m_items[index]->tooltip;
    else AFLoadString(toolId, text);
    // One string carries both texts: field 0 is the status prompt and field 1 the tooltip.
    const CString tooltip = AFGetTextFieldOrAll(text, 1);
    const CString prompt = AFGetTextFieldOrAll(text, 0);
    if (pTI) {
        // With TTF_IDISHWND the tooltip control reads uId as a window handle, so a child control
        // is identified by its window and everything else by its id.
        if (control) {
            pTI->uId = reinterpret_cast<UINT_PTR>(control);
            pTI->uFlags |= TTF_IDISHWND;
        } else {
            pTI->uId = toolId;
        }
        rect.OffsetRect(-m_scrollX, -m_scrollY);
        pTI->rect = rect;
        pTI->uFlags |= kAlwaysShowTip;
        pTI->hwnd = m_hWnd;
        // The text must outlive this call, so it is copied to the heap. By MFC's convention for
        // OnToolHitTest, the framework frees the copy.
        pTI->lpszText = ::strdup(tooltip);
    }
    if (!prompt.IsEmpty()) {
        if (CWnd* parent = GetParent()) parent->SendMessage(WM_AFTB_PROMPT, 0, reinterpret_cast<LPARAM>(prompt.GetString()));
        SetStatusMessage(self, prompt);
    } else {
        SetStatusMessageId(self, toolId);
    }
    TrackLeave(m_hWnd, false);
    return result;
}

// --- Press and release -----------------------------------------------------------------------

void CAFToolbar::OnLButtonDown(UINT nFlags, CPoint point) { OnItemButtonDown(nFlags, point); }

// Windows reports the second press of a quick pair as a double click, so it is handled as an
// ordinary press; otherwise every other fast click would be lost.
void CAFToolbar::OnLButtonDblClk(UINT nFlags, CPoint point) { OnItemButtonDown(nFlags, point); }

void CAFToolbar::OnLButtonUp(UINT nFlags, CPoint point) { OnItemButtonUp(nFlags, point); }

void CAFToolbar::OnRButtonDown(UINT, CPoint point) { OpenItemDropDown(point); }

void CAFToolbar::OnItemButtonDown(UINT, CPoint point)
{
    KillTimer(AFTB_DROPDOWN_TIMER);
    // The unscrolled point is kept because OpenItemDropDown adds the scroll offset itself, and the
    // drag start is later converted from client to screen coordinates.
    const CPoint client = point;
    point += CPoint(m_scrollX, m_scrollY);
    const bool selector = (GetStyle() & AFTBS_SELECTOR) != 0;
    if (m_backButton.PtInRect(point)) {
        ScrollBy(-AFTB_SCROLL_STEP);
        return;
    }
    if (m_forwardButton.PtInRect(point)) {
        if (selector) ShowSelectorList(client);
        else ScrollBy(AFTB_SCROLL_STEP);
        return;
    }
    const int index = HitTestItem(point);
    if (index < 0) {
        // A press on an empty spot of a docked bar may become a docking drag. OnMouseMove decides
        // that once the mouse has moved far enough, and the capture keeps the moves coming when
        // the pointer leaves the bar.
        if (m_pDockContext && !IsFloating()) {
            SetCapture();
            m_dragStart = client;
            m_trackingDrag = true;
        }
        return;
    }
    if (selector) {
        if (index == m_currentItem) ShowSelectorList(client);
        return;
    }
    AFToolbarItem& item = *m_items[index];
    // Disabled items ignore the press except in picture mode; hidden ones ignore it in either
    // mode.
    if ((item.flags & AFTBI_HIDDEN) || ((item.flags & AFTBI_DISABLED) && !m_pictureMode)) return;
    if (item.dropDown) {
        const CPoint design = MapPointToLayout(point);
        const int right = item.x + item.width, bottom = item.y + item.height;
        // For an item at 0, 0 that is 24 wide and 22 high, the corner zone begins at x 14 and y
        // 12. Elsewhere on the item the timer starts, and holding the button until it fires opens
        // the same drop-down.
        if (design.x >= right - kDropDownZone && design.x <= right && design.y >= bottom - kDropDownZone && design.y <= bottom) {
            OpenItemDropDown(client);
            return;
        }
        SetTimer(AFTB_DROPDOWN_TIMER, AFTB_DROPDOWN_DELAY);
    }
    if (item.flags & AFTBI_CHECKITEM) {
        // A check item shows as checked from the press onwards. ReleasePressedItem takes the flag
        // back if the press is abandoned.
        if (!(item.flags & AFTBI_CHECKED)) SetItemState(index, item.flags | AFTBI_CHECKED);
        m_pressedItem = index;
    } else {
        m_pressedItem = index;
        if (!(item.flags & AFTBI_PRESSED)) SetItemState(index, item.flags | AFTBI_PRESSED);
        else InvalidateBackground();
    }
    SetCapture();
    // Items without a checked image run their command on the press, the others on release in
    // ExecuteWithRadioGroup. Both places test the same image, so one click does not run the
    // command twice. The timer stops here because the command has already answered the press.
    if (!item.HasImage(AFTBST_CHECKED)) {
        KillTimer(AFTB_DROPDOWN_TIMER);
        ExecuteItem(item);
    }
}

void CAFToolbar::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_trackingDrag) {
        const int cx = ::GetSystemMetrics(SM_CXDOUBLECLK), cy = ::GetSystemMetrics(SM_CYDOUBLECLK);
        // The threshold is half the system's double-click size: with a width of 4, the mouse must
        // move more than 2 pixels sideways before the drag starts.
        if (std::abs(point.x - m_dragStart.x) > cx / 2 || std::abs(point.y - m_dragStart.y) > cy / 2) {
            m_trackingDrag = false;
            // The capture is given up before StartDrag, which takes the mouse over for its own
            // tracking.
            ReleaseCapture();
            if (CWnd* top = GetTopLevelParent()) top->SetActiveWindow();
            if (m_pDockContext) {
                CPoint start = m_dragStart;
                ClientToScreen(&start);
                m_pDockContext->StartDrag(start);
            }
            return;
        }
    }
    CControlBar::OnMouseMove(nFlags, point);
}

// Finishes a click once the button is released over the item. The manager updates the radio group
// before the command runs.
void CAFToolbar::ExecuteWithRadioGroup(int index)
{
    if (index < 0 || index >= GetItemCount()) return;
    AFToolbarItem& item = *m_items[index];
    if (item.radioGroup) AFGetToolBarManager()->CheckRadioGroup(item.radioGroup, item.commandId);
    if (m_pendingRadioItem != index && item.HasImage(AFTBST_CHECKED)) ExecuteItem(item);
}

void CAFToolbar::OnItemButtonUp(UINT, CPoint point)
{
    KillTimer(AFTB_DROPDOWN_TIMER);
    if (m_trackingDrag) {
        m_trackingDrag = false;
        ReleaseCapture();
        return;
    }
    if (m_pressedItem >= 0 && m_pressedItem < GetItemCount()) {
        const int index = m_pressedItem;
        AFToolbarItem& item = *m_items[index];
        // A plain item loses its pressed look wherever the button is released; whether its command
        // runs is decided below.
        if (!(item.flags & AFTBI_CHECKITEM)) {
            item.flags &= ~(AFTBI_PRESSED | AFTBI_CHECKED);
            InvalidateBackground();
        }
        CPoint at = point + CPoint(m_scrollX, m_scrollY);
        CRect rect;
        // A selector draws its item at the client origin, so the item's size alone is the target.
        // Otherwise the point is mapped back from its wrapped row and compared with the design
        // rectangle.
        if (GetStyle() & AFTBS_SELECTOR) {
            rect.SetRect(0, 0, item.width, item.height);
        } else {
            at = MapPointToLayout(at);
            rect = GetItemRect(index);
        }
        if (rect.PtInRect(at)) {
            // The pressed item is done with before its command runs.
            m_pressedItem = -1;
            // If m_pressedItem were still set, a command that takes the capture, such as one
            // opening a dialog, would reach ReleasePressedItem through OnCaptureChanged and undo
            // the check.
            ExecuteWithRadioGroup(index);
        } else {
            ReleasePressedItem();
        }
        m_pressedItem = -1;
        m_pendingRadioItem = -1;
    }
    // Released last: the resulting OnCaptureChanged finds no pressed item and leaves the finished
    // click alone.
    ReleaseCapture();
}

// Abandons a press without running a command. The item in m_pendingRadioItem gets its check back,
// and the pressed item loses its own unless both are the same item.
void CAFToolbar::ReleasePressedItem()
{
    if (m_pendingRadioItem >= 0 && m_pendingRadioItem < GetItemCount()) m_items[m_pendingRadioItem]->flags |= AFTBI_CHECKED;
    if (m_pressedItem >= 0 && m_pressedItem < GetItemCount() && m_pressedItem != m_pendingRadioItem) {
        AFToolbarItem& item = *m_items[m_pressedItem];
        item.flags &= ~AFTBI_CHECKED;
        // A plain item does not stay shown as held down.
        if (!(item.flags & AFTBI_CHECKITEM)) item.flags &= ~AFTBI_PRESSED;
    }
    m_pressedItem = -1;
    m_pendingRadioItem = -1;
    if (m_hWnd) InvalidateBackground();
}

void CAFToolbar::OnCaptureChanged(CWnd* pWnd)
{
    const HWND to = pWnd ? pWnd->m_hWnd : nullptr;
    // Capture passing to this window or one of its children does not end the press. A null window
    // means the capture was simply released, which does.
    if (to != m_hWnd && !(to && ::IsChild(m_hWnd, to))) {
        m_trackingDrag = false;
        if (m_pressedItem >= 0) ReleasePressedItem();
    }
    CControlBar::OnCaptureChanged(pWnd);
}

void CAFToolbar::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != AFTB_DROPDOWN_TIMER) {
        CControlBar::OnTimer(nIDEvent);
        return;
    }
    KillTimer(AFTB_DROPDOWN_TIMER);
    if (m_pressedItem < 0 || m_pressedItem >= GetItemCount()) return;
    AFToolbarItem& item = *m_items[m_pressedItem];
    if (!(item.flags & AFTBI_CHECKITEM)) item.flags &= ~(AFTBI_PRESSED | AFTBI_CHECKED);
    // The press is forgotten before the capture goes, so OnCaptureChanged does not cancel it a
    // second time and the later button release finds no item to execute.
    m_pressedItem = -1;
    m_pendingRadioItem = -1;
    ReleaseCapture();
    CPoint cursor;
    ::GetCursorPos(&cursor);
    // A timer message carries no mouse position, so the drop-down opens for whatever item lies
    // under the cursor now.
    ScreenToClient(&cursor);
    OpenItemDropDown(cursor);
}

// Takes a client point without the scroll offset. The request is first run through command
// updating, and the command is posted only if the state object is left enabled.
void CAFToolbar::OpenItemDropDown(CPoint point)
{
    KillTimer(AFTB_DROPDOWN_TIMER);
    const int index = HitTestItem(point + CPoint(m_scrollX, m_scrollY));
    if (index < 0) return;
    AFToolbarItem& item = *m_items[index];
    if (item.flags & AFTBI_HIDDEN) return;
    const UINT_PTR command = item.dropDownCommand ? item.dropDownCommand : AFTB_DEFAULT_DROPDOWN_COMMAND;
    // The command-UI routing knows 32-bit ids; the posted command carries the whole value.
    const UINT id = static_cast<UINT>(command);
    CAFToolRCCmdUI state;
    state.m_nID = id;
    state.m_pOther = this;
    // Handlers are asked in turn: first the bar's own reflected handler, then its normal one for
    // this id, and the main window if neither answers. There, the TRUE argument disables a command
    // that has no handler.
    if (!CWnd::OnCmdMsg(0, MAKELONG(CN_UPDATE_COMMAND_UI_WORD, WM_COMMAND + WM_REFLECT_BASE), &state, nullptr) &&
        !CWnd::OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr)) {
        if (CWnd* main = AfxGetMainWnd()) state.DoUpdate(main, TRUE);
    }
    if (state.m_enabled) PostCommand(command);
}
