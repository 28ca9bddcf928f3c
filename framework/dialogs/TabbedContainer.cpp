// A dialog container's tabbed mode (groups of bands as tab controls) and dragging bands out of a
// container or over it.
#include "framework/core/CAFWinApp.h"
#include "framework/core/FrameworkUtilities.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFDialogContainer.h"
#include "framework/dialogs/CAFDlgExpandButton.h"
#include "framework/dialogs/CTabCtrlEx.h"
#include "framework/toolbars/MainFrameLookup.h"
#include "comctl/CommCtrl.h"
#include "mfc/GdiObject.h"

#include <algorithm>

namespace {

const UINT wmLastBandRemoved = ::RegisterWindowMessageA(AFMSG_DC_LAST_BAND_REMOVED);
const UINT wmBandDropped = ::RegisterWindowMessageA(AFMSG_DC_BAND_DROPPED);

// Tab control ids are this base plus the index in m_tabControls. OnNotify subtracts the base again
// to get the index back.
constexpr int kFirstTabId = 100;

// Loads the string named by the low 16 bits of the id and keeps the part before the first newline.
// For 0x00120034 that is string 0x34.
CString lowWordString(int id)
{
    CString text;
    AFLoadString(static_cast<UINT>(id) & 0xFFFF, text);
    int nl = text.Find('\n');
    return nl >= 0 ? text.Left(nl) : text;
}

// Hides a tab control and hands its child windows back to the container, also hidden. A reused tab
// control would otherwise still hold the windows of the layout before.
void emptyTabControl(CWnd* container, CTabCtrlEx* tab)
{
    if (!tab->m_hWnd) return;
    for (HWND child = ::GetWindow(tab->m_hWnd, GW_CHILD); child;) {
        // Read before SetParent, which takes the child out of this tab control's sibling chain.
        HWND next = ::GetWindow(child, GW_HWNDNEXT);
        ::ShowWindow(child, SW_HIDE);
        ::SetParent(child, container->m_hWnd);
        child = next;
    }
    tab->ShowWindow(SW_HIDE);
}

}  // namespace

// Appends a tab control to m_tabControls and returns its index. Spare controls are used up first;
// a new one is created only when none is left.
int CAFDialogContainer::AcquireTabControl()
{
    const int index = static_cast<int>(m_tabControls.size());
    if (!m_spareTabControls.empty()) {
        CTabCtrlEx* tab = m_spareTabControls.front();
        m_spareTabControls.erase(m_spareTabControls.begin());
        // A spare may come back at another index, and OnNotify finds the control by its id, so the
        // id has to follow the index.
        if (tab->m_hWnd) tab->SetDlgCtrlID(kFirstTabId + index);
        m_tabControls.push_back(tab);
        return index;
    }
    auto* tab = new CTabCtrlEx;
    RECT empty{};
    tab->Create(0x46000240, empty, this, kFirstTabId + index);
    // The font is made once and shared by the tab controls. After a failed load the pointer is
    // null again, so the next new tab control tries once more.
    if (!m_tabFont) {
        m_tabFont = new CFont;
        if (!CreateFontFromResources(2193, 2192, *m_tabFont)) {
            delete m_tabFont;
            m_tabFont = nullptr;
        }
    }
    if (m_tabFont && tab->m_hWnd) tab->SetFont(m_tabFont, TRUE);
    m_tabControls.push_back(tab);
    return index;
}

// An empty text or an index out of range adds nothing. The band index travels as the item's
// lParam, and OnNotify reads it from there, so an item's position need not match its band's index.
void CAFDialogContainer::AddTabItem(int tabControlIndex, int position, const CString& text, int bandIndex)
{
    if (text.IsEmpty() || tabControlIndex < 0 || tabControlIndex >= static_cast<int>(m_tabControls.size())) return;
    m_tabControls[tabControlIndex]->InsertItem(TCIF_TEXT | TCIF_PARAM, position, text, 0, bandIndex);
}

// Rebuilds the tabbed mode from the bands: all tab controls become spares, the group keys are
// collected, each group is measured, and then each group gets a tab control and its selected band
// is shown. The placements stay in m_groups, from which stackGroups computes the final positions.
void CAFDialogContainer::tabbedLayout()
{
    if (m_layoutLock > 0 || m_bands.empty() || !m_hWnd) return;
    for (CTabCtrlEx* tab : m_tabControls) {
        emptyTabControl(this, tab);
        // A nested control may have been placed inside a group's tab control. Spares are kept as
        // direct children of the container.
        if (tab->m_hWnd) ::SetParent(tab->m_hWnd, m_hWnd);
        m_spareTabControls.push_back(tab);
    }
    m_tabControls.clear();

    std::vector<int> keys;
    for (DialogBand& b : m_bands) {
        // A band made of sub-bands shows one of them through its own window field. If it has none
        // yet, the first visible sub-band whose window exists or can be created becomes the active
        // one.
        if (!b.window)
            for (DialogBand& s : b.subBands)
                if (!s.hidden && (s.window || s.creator)) {
                    createPendingWindow(s);
                    if (s.window) {
                        copyActiveFields(b, s);
                        break;
                    }
                }
        if (!b.window || b.hidden) continue;
        // Keys are kept in the order of their first usable band, which fixes the order of the
        // groups from top to bottom.
        if (std::find(keys.begin(), keys.end(), b.groupKey) == keys.end()) keys.push_back(b.groupKey);
    }
    std::vector<AFGroupPlacement>& groups = m_groups;
    groups.clear();
    int y = 0;
    for (int key : keys) {
        AFGroupPlacement g;
        g.key = key;
        // The first pass may meet no expanded band in the group. It then expands the group's first
        // band, and the second pass measures again and takes that band if it has a window and is
        // not hidden.
        for (int pass = 0; pass < 2 && g.band < 0; ++pass) {
            int width = 0, height = 0;
            for (size_t i = 0; i < m_bands.size(); ++i) {
                DialogBand& b = m_bands[i];
                if (b.groupKey != key || !b.window || b.hidden) continue;
                if (b.subBands.empty()) {
                    width = std::max(width, b.width);
                    height = std::max(height, b.height);
                } else {
                    // A band with sub-bands is as large as its largest visible sub-band, so that
                    // switching between them needs no new size.
                    for (const DialogBand& s : b.subBands)
                        if (!s.hidden) {
                            width = std::max(width, s.width);
                            height = std::max(height, s.height);
                        }
                }
                if (g.band < 0 && b.expanded) {
                    g.band = static_cast<int>(i);
                    // A fixed group keeps its measured height in stackGroups; the others share the
                    // height that is over or short.
                    g.fixed = !(b.flags & AFDC_BAND_FLEXIBLE);
                }
            }
            g.rect = RECT{0, y, width, y + height};
            if (g.band < 0 && pass == 0) {
                for (DialogBand& b : m_bands)
                    if (b.groupKey == key) {
                        b.expanded = 1;
                        break;
                    }
            }
        }
        if (g.band < 0) return;
        y = g.rect.bottom;
        groups.push_back(g);
    }

    for (AFGroupPlacement& g : groups) {
        int t = AcquireTabControl();
        // Group tab controls sit at even indices and a nested one at the odd index right after its
        // group's. If group 0 took index 0 and has no nested control, the next index is 1, which
        // is left hidden and empty, and group 1 takes 2. OnNotify relies on this to tell the two
        // kinds apart.
        if (t % 2 == 1) {
            emptyTabControl(this, m_tabControls[t]);
            t = AcquireTabControl();
        }
        CTabCtrlEx* tab = m_tabControls[t];
        tab->DeleteAllItems();
        g.tab = t;
        int members = 0;
        // With a single member no tab strip is shown; the content then sits directly in the
        // container.
        for (const DialogBand& b : m_bands)
            if (b.groupKey == g.key && b.window && shownInMode(b)) ++members;
        const bool multi = members >= 2;
        int selectedPos = -1, selectedBand = -1, firstBand = -1, position = 0;
        for (size_t j = 0; j < m_bands.size(); ++j) {
            DialogBand& b = m_bands[j];
            if (b.groupKey != g.key || !b.window || !shownInMode(b)) continue;
            // The first expanded band of the group is selected. Further expanded ones are
            // collapsed and their windows hidden, so one band per group stays open.
            if (b.expanded && selectedBand < 0) {
                selectedBand = static_cast<int>(j);
                selectedPos = position;
            } else {
                b.expanded = 0;
                if (b.window->m_hWnd) b.window->ShowWindow(SW_HIDE);
            }
            if (b.hidden) continue;
            if (firstBand < 0) firstBand = static_cast<int>(j);
            CString text;
            if (b.subBands.empty()) {
                text = lowWordString(b.id);
            } else {
                // The high word of a sub-band's id names the string for the whole group. Sub-bands
                // 0x00C80001 and 0x00C80002 agree on 0xC8, so string 200 is the label; if one had
                // 0x00C9 there, high would become 0 and the label "*".
                int high = (b.id >> 16) & 0xFFFF;
                if (!b.subBands.empty()) {
                    high = (b.subBands[0].id >> 16) & 0xFFFF;
                    for (const DialogBand& s : b.subBands)
                        if (((s.id >> 16) & 0xFFFF) != high) high = 0;
                }
                text = high ? lowWordString(high) : CString("*");
            }
            AddTabItem(t, position++, text, static_cast<int>(j));
        }
        // No member was expanded, so the first one that is not hidden is taken. Without such a
        // band the group shows nothing.
        if (selectedBand < 0) {
            selectedBand = firstBand;
            selectedPos = 0;
        }
        if (selectedBand < 0) continue;
        g.band = selectedBand;
        DialogBand& shown = m_bands[selectedBand];
        createPendingWindow(shown);
        if (!shown.window || !shown.window->m_hWnd) continue;
        // A lone band with a hidden caption needs neither tab strip nor margins: it gets the whole
        // client area. Marking the group as not fixed lets stackGroups go on fitting it to the
        // container's height.
        if (position == 1 && (shown.flags & AFDC_BAND_CAPTIONHIDDEN) && !multi) {
            ::SetParent(shown.window->m_hWnd, m_hWnd);
            tab->ShowWindow(SW_HIDE);
            RECT client;
            GetClientRect(&client);
            shown.window->MoveWindow(&client);
            shown.window->ShowWindow(SW_SHOW);
            g.content = client;
            g.fixed = false;
            continue;
        }
        tab->SetCurSel(selectedPos);
        HWND contentParent = m_hWnd;
        g.content = g.rect;
        if (multi) {
            tab->MoveWindow(&g.rect);
            tab->ShowWindow(SW_SHOW);
            // The content becomes a child of the tab control, so its area is computed from that
            // control's own origin and not from g.rect. AdjustRect with FALSE turns the window
            // rectangle into the display area below the tabs.
            RECT display{0, 0, g.rect.right - g.rect.left, g.rect.bottom - g.rect.top};
            tab->AdjustRect(FALSE, &display);
            g.content = display;
            contentParent = tab->m_hWnd;
        }
        // The sub-bands get a second tab control inside the content area. It is acquired right
        // after the group's own, which gives it the odd index that follows.
        if (!shown.subBands.empty()) {
            const int n = AcquireTabControl();
            CTabCtrlEx* nested = m_tabControls[n];
            g.nested = n;
            emptyTabControl(this, nested);
            nested->DeleteAllItems();
            ::SetParent(nested->m_hWnd, contentParent);
            // The margins are 4 left, 6 top, 4 right and 4 bottom: content of 200 by 100 at the
            // origin leaves (4, 6, 196, 96). stackGroups uses the same margins, so both places
            // must change together.
            RECT inner{g.content.left + 4, g.content.top + 6, g.content.right - 4, g.content.bottom - 4};
            nested->MoveWindow(&inner);
            int pos = 0, current = 0;
            for (size_t s = 0; s < shown.subBands.size(); ++s) {
                DialogBand& sb = shown.subBands[s];
                if (sb.hidden || !shownInMode(sb)) continue;
                // The active sub-band is recognised by sharing its window with the band. If none
                // matches, the first tab is selected.
                if (sb.window && shown.window && sb.window->m_hWnd == shown.window->m_hWnd) current = pos;
                AddTabItem(n, pos++, lowWordString(sb.id), static_cast<int>(s));
            }
            nested->SetCurSel(current);
            ::SetParent(shown.window->m_hWnd, nested->m_hWnd);
            // Relative to the nested control, which is the window's parent by now. Reparenting
            // comes before the move because MoveWindow takes parent coordinates.
            RECT display{0, 0, inner.right - inner.left, inner.bottom - inner.top};
            nested->AdjustRect(FALSE, &display);
            shown.window->MoveWindow(&display);
            nested->ShowWindow(SW_SHOW);
            shown.window->ShowWindow(SW_SHOW);
        } else {
            ::SetParent(shown.window->m_hWnd, contentParent);
            shown.window->MoveWindow(&g.content);
            shown.window->ShowWindow(SW_SHOW);
        }
    }
    stackGroups();
}

// Stacks the groups of m_groups from the top down over the full client width. It first works out
// the height each group needs with its tab strips, then spreads the difference to the client
// height over the flexible groups, and then moves the tab controls and band windows. No window is
// created or reparented here.
void CAFDialogContainer::stackGroups()
{
    std::vector<AFGroupPlacement>& groups = m_groups;
    if (groups.empty() || !m_hWnd) return;
    std::vector<int> heights;
    int total = 0, widest = 0, flexible = 0;
    for (AFGroupPlacement& g : groups) {
        RECT outer = g.content;
        // AdjustRect with TRUE goes the other way, from display area to window size, so the tab
        // strip's height is counted. A hidden tab control takes no room.
        if (g.tab >= 0 && m_tabControls[g.tab]->IsWindowVisible()) m_tabControls[g.tab]->AdjustRect(TRUE, &outer);
        if (g.nested >= 0) {
            m_tabControls[g.nested]->AdjustRect(TRUE, &outer);
            // The top margin of 6 and the bottom margin of 4 around a nested tab control.
            outer.bottom += 10;
        }
        heights.push_back(outer.bottom - outer.top);
        total += outer.bottom - outer.top;
        widest = std::max<int>(widest, outer.right - outer.left);
        if (!g.fixed) ++flexible;
    }
    m_tabWidth = widest;
    m_tabHeight = total;
    RECT client;
    GetClientRect(&client);
    if (client.bottom != total && flexible > 0) {
        // The first flexible group also takes the rest of the division. With 500 pixels of client
        // height, 397 needed and two flexible groups, extra is 103 and share 51, so the groups
        // grow by 52 and 51. When room is short, extra is negative and the groups shrink in the
        // same way.
        const int extra = client.bottom - total, share = extra / flexible;
        bool first = true;
        for (size_t i = 0; i < groups.size(); ++i)
            if (!groups[i].fixed) {
                heights[i] += share + (first ? extra - share * flexible : 0);
                first = false;
            }
    }
    int y = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        AFGroupPlacement& g = groups[i];
        // Shrinking can push a height below zero, so it is cut off at 0.
        RECT area{0, y, client.right, y + std::max(heights[i], 0)};
        // Advanced before the check below, so a group without a window still keeps its place in
        // the stack.
        y = area.bottom;
        DialogBand* shown = bandAt(g.band, -1);
        if (!shown || !shown->window || !shown->window->m_hWnd) continue;
        RECT content = area;
        CTabCtrlEx* tab = g.tab >= 0 ? m_tabControls[g.tab] : nullptr;
        if (tab && tab->IsWindowVisible()) {
            tab->MoveWindow(&area);
            // Inside a visible tab control, coordinates start again at 0, since the content is
            // that control's child.
            content = RECT{0, 0, area.right - area.left, area.bottom - area.top};
            tab->AdjustRect(FALSE, &content);
        }
        if (g.nested >= 0) {
            CTabCtrlEx* nested = m_tabControls[g.nested];
            RECT inner{content.left + 4, content.top + 6, content.right - 4, content.bottom - 4};
            nested->MoveWindow(&inner);
            RECT display{0, 0, inner.right - inner.left, inner.bottom - inner.top};
            nested->AdjustRect(FALSE, &display);
            shown->window->MoveWindow(&display);
        } else {
            shown->window->MoveWindow(&content);
        }
    }
}

// Handles clicks on the tab controls made by AcquireTabControl and leaves all other notifications
// to the base class. An even index is a group's tab control, where a click picks a band; an odd
// one is nested, where a click picks a sub-band.
BOOL CAFDialogContainer::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    const int id = static_cast<int>(wParam);
    if (header && header->code == static_cast<UINT>(NM_CLICK) && id >= kFirstTabId && id < kFirstTabId + 100) {
        const int index = id - kFirstTabId;
        if (index < static_cast<int>(m_tabControls.size())) {
            CTabCtrlEx* tab = m_tabControls[index];
            TCITEM item{};
            item.mask = TCIF_PARAM;
            tab->GetItem(tab->GetCurSel(), &item);
            if (index % 2 == 0) {
                // The item's lParam is the band index that tabbedLayout stored; the layout then
                // follows the expanded flags.
                for (size_t i = 0; i < m_bands.size(); ++i) m_bands[i].expanded = static_cast<int>(i) == item.lParam;
                RecalcLayout();
            } else {
                // The nested item knows only its sub-band index. The band comes from the selected
                // item of the group's tab control, one index before.
                CTabCtrlEx* outer = m_tabControls[index - 1];
                TCITEM outerItem{};
                outerItem.mask = TCIF_PARAM;
                outer->GetItem(outer->GetCurSel(), &outerItem);
                DialogBand* band = bandAt(static_cast<int>(outerItem.lParam), -1);
                DialogBand* sub = band ? bandAt(static_cast<int>(outerItem.lParam), static_cast<int>(item.lParam)) : nullptr;
                if (band && sub && band->window && band->window->m_hWnd) {
                    // The new sub-band's window takes exactly the place of the old one, so no new
                    // layout is needed. The old rectangle is converted from screen to tab client
                    // coordinates because the new window becomes a child of that tab control.
                    RECT former;
                    band->window->GetWindowRect(&former);
                    ::MapWindowPoints(nullptr, tab->m_hWnd, reinterpret_cast<POINT*>(&former), 2);
                    // Has to happen before copyActiveFields, which replaces the band's window;
                    // after that the old window could no longer be reached through the band.
                    band->window->ShowWindow(SW_HIDE);
                    for (DialogBand& s : band->subBands) s.expanded = 0;
                    sub->expanded = 1;
                    createPendingWindow(*sub);
                    copyActiveFields(*band, *sub);
                    if (band->window && band->window->m_hWnd) {
                        ::SetParent(band->window->m_hWnd, tab->m_hWnd);
                        band->window->MoveWindow(&former);
                        band->window->ShowWindow(SW_SHOW);
                    }
                }
            }
            *pResult = 0;
            return TRUE;
        }
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}

// Dragging a band out.

void CAFDialogContainer::dragBandOut(const AFBandDragInfo& info)
{
    // Takes a whole band, or one sub-band of a group, out of the container and passes it to the
    // drop handler. Without a handler nothing could receive the band, so nothing is removed.
    if (AFIsOptionEnabled(62) || IsBandDragBlocked() || !m_dropHandler) return;
    const int index = info.bandIndex;
    if (index < 0 || index >= static_cast<int>(m_bands.size())) return;
    DialogBand& band = m_bands[index];
    // A tab index below 0 stands for the whole band. A band without sub-bands also goes as a
    // whole, whatever the tab index.
    const bool whole = info.tabIndex < 0 || band.subBands.empty();
    if (whole && m_bands.size() == 1) {
        // The notified window can keep the container's last band by answering 1.
        if (sendToNotify(wmLastBandRemoved, 0, 0) == 1) return;
    }
    // With one band in the container, the drag goes on only for a tab index above 0 or an accept
    // mode of 2 or more.
    if (!(info.tabIndex > 0 || m_bands.size() > 1 || m_dropAcceptMode >= 2)) return;
    RECT client;
    GetClientRect(&client);
    // The band's place on screen, taken while the band is still in the list, because the handler
    // gets it after the removal. With top 300, scroll position 100, height 150 and a caption of
    // 20, it runs from 200 to 370 before the conversion to screen coordinates.
    RECT rect{0, band.top - m_scrollPos, client.right,
              band.top - m_scrollPos + band.height + (hasVisibleCaption(band) ? m_captionHeight : 0)};
    ClientToScreen(&rect);
    band.expanded = 1;
    std::vector<DialogBand> removed;
    if (!whole) {
        if (info.tabIndex >= static_cast<int>(band.subBands.size())) return;
        DialogBand copy = band.subBands[info.tabIndex];
        copy.caption = nullptr;
        removed.push_back(copy);
        // The dragged sub-band is the active one, so the band must let go of its window; otherwise
        // it would go on using a window that now belongs to the removed copy.
        if (band.window && copy.window && band.window->m_hWnd == copy.window->m_hWnd) clearActiveFields(band);
        band.subBands[info.tabIndex].caption = nullptr;
        band.subBands[info.tabIndex].creator = nullptr;
        // Erased before the count is tested: a group with one sub-band left is turned back into a
        // plain band, while a larger one only gets new tabs.
        band.subBands.erase(band.subBands.begin() + info.tabIndex);
        // The drag comes from the group caption's own mouse handler.
        if (band.subBands.size() == 1)
            ungroupLastSubBand(index, true);
        else
            rebuildTabs(index, true, -1, false);
    } else {
        // The reference points into m_bands, so the contents are moved out before the erase. It
        // must not be used after that.
        DialogBand copy = std::move(band);
        // The drag comes from this caption's own mouse handler: it is hidden now and goes once
        // that handler has returned.
        if (copy.caption) retireCaption(copy.caption);
        copy.caption = nullptr;
        m_bands.erase(m_bands.begin() + index);
        removed.push_back(std::move(copy));
    }
    updateCaptionButtons(false);
    RecalcLayout();
    postToNotify(wmBandDropped, 0, 0);
    // Comes last, so the handler finds the container already laid out without the removed bands.
    m_dropHandler->OnBandsDragged(this, removed, info.screen.x, info.screen.y, rect, m_dropAcceptMode == 2);
}

// Takes a caption button out of use without deleting it at once. It is hidden and queued, and the
// posted message deletes it later, when the button's own handler is no longer running on the
// object.
void CAFDialogContainer::retireCaption(CAFDlgExpandButton* caption)
{
    // Clears the drop state's pointers to this caption, which would otherwise outlive it.
    forgetDropMark(caption);
    if (caption->m_hWnd) caption->ShowWindow(SW_HIDE);
    m_retiredCaptions.push_back(caption);
    // Without a window no message can be posted; the caption then waits in the list until
    // deleteRetiredCaptions runs.
    if (m_hWnd) PostMessage(WM_AFDC_RETIRED, 0, 0);
}

void CAFDialogContainer::deleteRetiredCaptions()
{
    std::vector<CAFDlgExpandButton*> retired;
    // Swapped out first, so a caption retired while these are being destroyed goes into the
    // emptied member and does not disturb the loop. If several messages were posted, the first
    // clears the list and the later ones find it empty.
    retired.swap(m_retiredCaptions);
    for (CAFDlgExpandButton* caption : retired) {
        if (caption->m_hWnd) caption->DestroyWindow();
        delete caption;
    }
}

LRESULT CAFDialogContainer::OnRetiredCaptions(WPARAM, LPARAM)
{
    deleteRetiredCaptions();
    return 0;
}

// Bands dragged over this container.

void CAFDialogContainer::forgetDropMark(CAFDlgExpandButton* caption)
{
    // In mode 3 the marker is the band's caption itself, so the whole drop state ends with it. In
    // modes 1 and 2 the marker is a button of its own that OnDropUnmark still has to delete, so
    // only m_markedCaption is cleared.
    if (!caption) return;
    if (caption == m_markedCaption) m_markedCaption = nullptr;
    if (m_dropMode == 3 && caption == m_dropMarker) {
        m_dropMarker = nullptr;
        m_dropMode = 0;
        m_dropTarget = -1;
    }
}

// Answers whether a drag may drop here: mode 0 refuses all, mode 1 takes only bands dragged from
// this same container, and other modes take any source.
LRESULT CAFDialogContainer::OnDropTarget(WPARAM, LPARAM source)
{
    if (m_dropAcceptMode == 0) return 0;
    if (m_dropAcceptMode == 1) return reinterpret_cast<HWND>(source) == m_hWnd ? 1 : 0;
    return 1;
}

// Marks where a dragged band would land. On entry the rectangle's left and top hold the cursor in
// screen coordinates; on return it holds the marked area, also in screen coordinates. The result
// is 0 without a rectangle, 2018 when an existing caption is marked (mode 3) and 2024 when a
// marker row was inserted (modes 1 and 2). OnDropUnmark takes either kind back.
LRESULT CAFDialogContainer::OnDropMark(WPARAM wParam, LPARAM lParam)
{
    auto* io = reinterpret_cast<RECT*>(wParam);
    if (!io) return 0;
    // A mark that was not taken back first (the drag moved on): it goes before the new one.
    if (m_dropMarker) OnDropUnmark(0, 0);
    const CString text = lParam ? CString(reinterpret_cast<LPCSTR>(lParam)) : CString();
    const POINT screen{io->left, io->top};
    POINT p = screen;
    ScreenToClient(&p);
    RECT client, window;
    GetClientRect(&client);
    GetWindowRect(&window);
    const int c = m_captionHeight;
    int hit = -1;
    // Looks for the band under the cursor from the top down and stops at the first one that begins
    // below the client area. Once a caption has been passed, y stands at the top of the content.
    for (int i = 0, y = 0; i < static_cast<int>(m_bands.size()); ++i) {
        const DialogBand& b = m_bands[i];
        y = b.top - m_scrollPos;
        if (y > client.bottom) break;
        if (hasVisibleCaption(b)) {
            if (p.y >= y && p.y <= y + c) {
                hit = i;
                break;
            }
            y += c;
        }
        if (hasContent(b) && p.y > y && p.y <= y + b.height) {
            hit = i;
            break;
        }
    }
    if (hit >= 0) {
        DialogBand& b = m_bands[hit];
        // A locked band's caption takes no mark; such a hit falls through to the marker row below.
        if (hasVisibleCaption(b) && !(b.flags & AFDC_BAND_LOCKED) && b.caption->m_hWnd) {
            RECT cr;
            b.caption->GetWindowRect(&cr);
            if (screen.y >= cr.top && screen.y <= cr.bottom) {
                m_dropMode = 3;
                m_dropTarget = -1;
                // Here the marker is borrowed from the band, so it must not be deleted when the
                // mark is taken back.
                m_dropMarker = b.caption;
                m_markedCaption = b.caption;
                b.caption->ShowDropMarker(text);
                *io = RECT{window.left, cr.top, window.right, cr.bottom};
                return 2018;
            }
        }
    }
    RECT out{};
    int markerTop;
    if (hit >= 0) {
        DialogBand& b = m_bands[hit];
        POINT origin{0, b.top - m_scrollPos};
        ClientToScreen(&origin);
        const int T = origin.y;
        markerTop = b.top - m_scrollPos;
        // Zones below the band's top T, with c = 20 and T = 300: 300 to 320 inserts before the
        // band, and the next 20 pixels of a captioned band mark its caption as the target (mode
        // 2). Further down it is an insertion again, with the band's content as the marked area.
        if (screen.y >= T && screen.y <= T + c) {
            m_dropMode = 1;
            m_dropTarget = -1;
            out = RECT{0, T, 0, T + c};
        } else if (hasVisibleCaption(b) && screen.y >= T + c && screen.y <= T + 2 * c) {
            m_dropMode = 2;
            m_dropTarget = hit;
            out = RECT{0, T + c, 0, T + 2 * c};
        } else {
            m_dropMode = 1;
            m_dropTarget = -1;
            const int area = b.height + (hasVisibleCaption(b) ? c : 0);
            // Describes the content after the shift below. With a caption, c = 20 and height 100
            // it runs from T + 40 to T + 140: 20 for the marker row, 20 for the caption, then the
            // content.
            out = RECT{0, T + c + (hasVisibleCaption(b) ? c : 0), 0, T + area + c};
        }
        // Opens a gap of one caption height at the band's old top, which markerTop still holds.
        // The shift is temporary; OnDropUnmark lays the bands out again.
        for (size_t i = static_cast<size_t>(hit); i < m_bands.size(); ++i) m_bands[i].top += c;
        RepositionBands();
    } else {
        m_dropMode = 1;
        m_dropTarget = -1;
        markerTop = m_contentHeight - m_scrollPos;
        // Keeps the whole row in view: with a client bottom of 400 and c = 20 it starts at 380 at
        // the latest.
        if (markerTop >= client.bottom - c) markerTop = client.bottom - c;
        POINT a{0, markerTop}, z{0, client.bottom};
        ClientToScreen(&a);
        ClientToScreen(&z);
        out = RECT{0, a.y, 0, z.y};
        // Searches from the end and stops at the first expanded band with a window that begins in
        // view. Only that window's height changes, computed from the top of the marker row.
        for (int i = static_cast<int>(m_bands.size()) - 1; i >= 0; --i) {
            DialogBand& b = m_bands[i];
            if (b.window && b.window->m_hWnd && !b.hidden && b.expanded && b.top - m_scrollPos <= client.bottom) {
                b.window->SetWindowPos(nullptr, 0, 0, client.right, markerTop - (b.top - m_scrollPos),
                                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                break;
            }
        }
    }
    out.left = window.left;
    out.right = window.right;
    *io = out;
    // This button belongs to the drop state, which deletes it in OnDropUnmark.
    m_dropMarker = NewCaptionButton(m_titleFont);
    ConfigureCaptionButton(m_dropMarker, 0, 0, 0, 0);
    RECT row{0, markerTop, client.right - (m_scrollBarShown ? GetScrollBarWidth() : 0), markerTop + c};
    m_dropMarker->Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, row, this, kAFCaptionButtonId);
    m_dropMarker->SetFlags(0);
    // In mode 2 the text goes to the target's caption and not to the inserted row; m_markedCaption
    // remembers which caption to clear.
    if (m_dropMode == 2 && m_bands[m_dropTarget].caption) {
        m_markedCaption = m_bands[m_dropTarget].caption;
        m_markedCaption->ShowDropMarker(text);
    } else {
        m_dropMarker->SetExplicitText(text);
    }
    return 2024;
}

// Takes back what OnDropMark did, and does nothing when no mark is set. A borrowed caption only
// loses its mark, while an inserted button is destroyed and deleted.
LRESULT CAFDialogContainer::OnDropUnmark(WPARAM, LPARAM)
{
    if (!m_dropMarker) return 0;
    // The marked caption is known by itself, not by its band's index: bands may have come and
    // gone since the mark (a caption that went took its mark along).
    CAFDlgExpandButton* marked = m_markedCaption;
    m_markedCaption = nullptr;
    if (m_dropMode == 3) {
        if (marked) marked->HideDropMarker();
    } else {
        if (m_dropMarker->m_hWnd) m_dropMarker->DestroyWindow();
        delete m_dropMarker;
        if (m_dropMode == 2 && marked) marked->HideDropMarker();
        m_dropMarker = nullptr;
        m_dropMode = 0;
        m_dropTarget = -1;
        // Undoes the shifted or resized bands. The drop state is reset first, so the layout runs
        // with no marker pointer left to the deleted button.
        RecalcLayout();
        return 0;
    }
    m_dropMarker = nullptr;
    m_dropMode = 0;
    m_dropTarget = -1;
    return 0;
}
