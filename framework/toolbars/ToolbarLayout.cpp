// The toolbar's layout engine: design positions turned into display positions, the resize
// handling with end-anchored elements and the visible extent, wrapping into rows or columns,
// scrolling, orientation changes and the size reported to docking.
#include "framework/toolbars/CAFToolbar.h"

#include "framework/core/CAFWinApp.h"
#include "framework/toolbars/ToolbarManager.h"
#include "gdiplus/Gdiplus.h"
#include "win32/user/ScrollBars.h"
#include "win32/user/Window.h"
#include "win32/user/WindowPos.h"

#include <algorithm>
#include <cmath>

using namespace Gdiplus;

namespace {

// Starting value for the search for the smallest cross-axis position. DoLayout replaces it with 0
// when there is nothing to lay out.
constexpr int kNoCrossStart = 32700;
// End-anchored items sort after everything else on a horizontal bar.
constexpr int kEndAnchoredKey = 100000;
// Image ids of the scroll arrows, whose size is taken off the visible extent when the content does
// not fit.
constexpr UINT kArrowRightId = 3349;
constexpr UINT kArrowDownId = 3348;

enum SlotKind { kItemSlot = 1, kControlSlot = 2, kSeparatorSlot = 3 };

// One unit of the layout run: a single item, a block, a stack, a control or a separator. Key is
// its main-axis position used for sorting, and size the room it takes along that axis. First
// indexes the item, slot or separator list, depending on kind.
struct LayoutSlot {
    int key = 0;
    int size = 0;
    int kind = kItemSlot;
    int first = 0;      // element index
    int members = 1;    // items of a block
    bool block = false;
    CRect blockRect;    // union of a block's items, or of a stack
    // Item indices sharing this slot. A lone item has one entry and a stack has more; blocks leave
    // it empty and use first and members instead.
    std::vector<int> stacked;
};

// Bit 15 of the stored left edge marks a control placed from the bar's right end. For such a slot,
// left is a code that PlaceEndAnchoredControls unpacks, not a position. Vertical bars have no
// anchored controls.
bool IsAnchoredControl(const AFToolbarControlSlot& slot, bool horizontal)
{
    return horizontal && (slot.rect.left & 0x8000) != 0;
}

int ArrowWidth(UINT id)
{
    Bitmap* arrow = AFGetSharedImage(id);
    // Without an image the arrow takes no room.
    return arrow ? static_cast<int>(arrow->GetWidth()) : 0;
}

int ArrowHeight(UINT id)
{
    Bitmap* arrow = AFGetSharedImage(id);
    return arrow ? static_cast<int>(arrow->GetHeight()) : 0;
}

// A separator stands between two shown elements. Hidden items can leave one next to another or at
// an end of the bar; such a separator takes no room and is not drawn. A hidden control keeps its
// room but separates nothing. Items anchored to the bar's far end keep the separator that stands
// right before them; one that only reached them because the group and separator between were left
// out ends the bar's run and goes too.
void CollapseIdleSeparators(std::vector<LayoutSlot>& slots, std::vector<AFToolbarSeparator>& separators,
                             const std::vector<AFToolbarControlSlot>& controls)
{
    std::vector<LayoutSlot> kept;
    kept.reserve(slots.size());
    // Starts false, so a separator at the very beginning of the bar collapses.
    bool afterElement = false;
    int trailing = -1;             // the kept separator that no element has followed yet
    bool leftOutSince = false;     // a separator was left out after that one
    auto dropTrailing = [&] {
        separators[kept[trailing].first].collapsed = true;
        kept.erase(kept.begin() + trailing);
        trailing = -1;
    };
    for (const LayoutSlot& slot : slots) {
        if (slot.kind == kSeparatorSlot) {
            if (!afterElement) {
                separators[slot.first].collapsed = true;
                // Counts only while a kept separator is still waiting for an element, so leading
                // separators that were left out have no influence.
                leftOutSince = leftOutSince || trailing >= 0;
                continue;
            }
            afterElement = false;
            trailing = static_cast<int>(kept.size());
            // Hidden controls skip this branch but are still kept below: they hold their room
            // without letting a separator count as standing between two elements.
            leftOutSince = false;
        } else if (slot.kind != kControlSlot || controls[slot.first].shown) {
            if (slot.kind == kItemSlot && slot.key >= kEndAnchoredKey && trailing >= 0 && leftOutSince)
                dropTrailing();
            afterElement = true;
            trailing = -1;
        }
        kept.push_back(slot);
    }
    // A separator with no element after it ends the bar and collapses too.
    if (trailing >= 0)
        dropTrailing();
    slots = std::move(kept);
}

}  // namespace

// --- Layout order ----------------------------------------------------------------------------

void CAFToolbar::SortItemsIntoLayoutOrder()
{
    const bool horizontal = m_orientation != AFTB_VERTICAL;
    // A run of items that moves as one while sorting: a whole block or a single item.
    struct Unit {
        int key;
        size_t first;
        size_t count;
    };
    std::vector<Unit> units;
    const size_t n = m_items.size();
    for (size_t i = 0; i < n;) {
        AFToolbarItem& item = *m_items[i];
        const int key = horizontal ? item.x : item.y;
        // Either code may open a block and the other one closes it. If the closing code never
        // comes, the block takes every remaining item.
        if (item.style == AFTBS_BLOCKSTART || item.style == AFTBS_BLOCKEND) {
            // A block runs to the item with the complementary code.
            const uint8_t closing = item.style == AFTBS_BLOCKSTART ? AFTBS_BLOCKEND : AFTBS_BLOCKSTART;
            size_t j = i;
            int blockKey = key;
            item.memberIndex = 0;
            while (j + 1 < n) {
                ++j;
                m_items[j]->memberIndex = static_cast<int>(j - i);
                // The block sorts by its smallest position: members at 40, 20 and 60 give the key
                // 20, and the three keep their order among themselves.
                blockKey = std::min(blockKey, horizontal ? m_items[j]->x : m_items[j]->y);
                if (m_items[j]->style == closing) break;
            }
            units.push_back(Unit{blockKey, i, j - i + 1});
            i = j + 1;
        } else {
            item.memberIndex = -1;
            units.push_back(Unit{key, i, 1});
            ++i;
        }
    }
    // Stable, so items at the same position keep their order. DoLayout relies on such items being
    // neighbours when it stacks them.
    std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.key < b.key; });
    std::vector<std::unique_ptr<AFToolbarItem>> sorted;
    sorted.reserve(n);
    for (const Unit& unit : units)
        for (size_t k = 0; k < unit.count; ++k) sorted.push_back(std::move(m_items[unit.first + k]));
    m_items = std::move(sorted);
}

void CAFToolbar::SortSlotsAndSeparatorsIntoLayoutOrder()
{
    const bool horizontal = m_orientation != AFTB_VERTICAL;
    // Controls and separators are sorted by the same main-axis position as items, but each list by
    // itself. DoLayout merges the three.
    std::stable_sort(m_slots.begin(), m_slots.end(), [horizontal](const AFToolbarControlSlot& a, const AFToolbarControlSlot& b) {
        return horizontal ? a.rect.left < b.rect.left : a.rect.top < b.rect.top;
    });
    std::stable_sort(m_separators.begin(), m_separators.end(),
                     [horizontal](const AFToolbarSeparator& a, const AFToolbarSeparator& b) {
                         return horizontal ? a.x < b.x : a.y < b.y;
                     });
}

RectF CAFToolbar::SeparatorRect(int index) const
{
    const AFToolbarSeparator& sep = m_separators[index];
    // A separator of kind 2 swaps width and height once the bar has been turned away from its
    // design orientation. Its position needs no swap here, because SwitchOrientation has already
    // exchanged x and y.
    if (sep.kind == 2 && m_orientation != m_designOrientation) return RectF(sep.x, sep.y, sep.height, sep.width);
    return RectF(sep.x, sep.y, sep.width, sep.height);
}

// Records the positions before DoLayout overwrites them. The saved lists match the live ones by
// index, so sorting the elements afterwards would give restored positions to the wrong ones.
void CAFToolbar::SaveDesignPositions()
{
    m_savedItemPositions.clear();
    for (auto& item : m_items) m_savedItemPositions.emplace_back(item->x, item->y);
    m_savedSlotRects.clear();
    for (const AFToolbarControlSlot& slot : m_slots) m_savedSlotRects.emplace_back(slot.rect);
    m_savedSeparatorRects.clear();
    for (const AFToolbarSeparator& sep : m_separators)
        m_savedSeparatorRects.push_back(AFToolbarSavedPosition{sep.x, sep.y, sep.x + sep.width, sep.y + sep.height});
    m_positionsSaved = true;
}

void CAFToolbar::RestoreDesignPositions()
{
    // Stops at the shorter of the two lists, so elements without a saved position keep their
    // current one.
    for (size_t i = 0; i < m_items.size() && i < m_savedItemPositions.size(); ++i) {
        m_items[i]->x = m_savedItemPositions[i].x;
        m_items[i]->y = m_savedItemPositions[i].y;
    }
    for (size_t i = 0; i < m_slots.size() && i < m_savedSlotRects.size(); ++i) m_slots[i].rect = m_savedSlotRects[i];
    // Only the corner is put back; the saved right and bottom edges are not needed for that.
    for (size_t i = 0; i < m_separators.size() && i < m_savedSeparatorRects.size(); ++i) {
        m_separators[i].x = m_savedSeparatorRects[i].left;
        m_separators[i].y = m_savedSeparatorRects[i].top;
    }
}

// --- The layout engine -----------------------------------------------------------------------


BOOL CAFToolbar::DoLayout(BOOL restore)
{
    // The layout packs every shown element along the main axis, from position 1 with gaps of 2.
    // Sizes of 20, 6 and 20 land at 1, 23 and 31, and the bar's length becomes 53. Passing restore
    // starts again from the saved design positions; otherwise the current ones are packed.
    InvalidateGroups();
    if (!m_positionsSaved) SaveDesignPositions();
    else if (restore) RestoreDesignPositions();

    const uint32_t mode = GetFilterMode();
    const bool stacking = (m_definitionFlags & AFTB_AUTOLAYOUT) && (m_definitionFlags & AFTB_STACKITEMS);
    const bool keepCross = (m_definitionFlags & AFTB_KEEPCROSSPOS) != 0;
    const bool horizontal = m_orientation == AFTB_HORIZONTAL;
    // These helpers let one algorithm serve both directions: main is the axis along the bar, cross
    // the one across it.
    auto mainStart = [horizontal](const CRect& r) { return horizontal ? r.left : r.top; };
    auto mainSize = [horizontal](const CRect& r) { return horizontal ? r.Width() : r.Height(); };
    auto crossStart = [horizontal](const CRect& r) { return horizontal ? r.top : r.left; };
    auto crossSize = [horizontal](const CRect& r) { return horizontal ? r.Height() : r.Width(); };
    auto itemRect = [](const AFToolbarItem& item) {
        return CRect(item.x, item.y, item.x + item.width, item.y + item.height);
    };

    std::vector<LayoutSlot> slots;
    int smallestCross = kNoCrossStart;
    int largestCross = 0;
    // Tracks the cross-axis range over all elements, from which the common centre line and the
    // bar's thickness are derived.
    auto note = [&](const CRect& r) {
        smallestCross = std::min<int>(smallestCross, crossStart(r));
        largestCross = std::max<int>(largestCross, crossSize(r));
    };

    // Items: first those that are not end-anchored, then the end-anchored ones.
    bool metAnchored = false;
    const int n = GetItemCount();
    // The second pass runs only if the first met an end-anchored item, and it appends those after
    // the others.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && !metAnchored) break;
        for (int i = 0; i < n;) {
            AFToolbarItem& item = *m_items[i];
            const bool anchored = (item.flags & AFTBI_ENDANCHORED) != 0;
            if (pass == 0 && anchored) metAnchored = true;
            if (anchored != (pass == 1) || !IsItemShown(item, mode)) {
                ++i;
                continue;
            }
            if (item.style == AFTBS_BLOCKSTART || item.style == AFTBS_BLOCKEND) {
                const uint8_t closing = item.style == AFTBS_BLOCKSTART ? AFTBS_BLOCKEND : AFTBS_BLOCKSTART;
                int j = i;
                CRect u = itemRect(item);
                while (j + 1 < n) {
                    ++j;
                    // Hidden members do not enlarge the block, though they are still counted as
                    // members and move with it later.
                    if (IsItemShown(*m_items[j], mode)) u.UnionRect(&u, &static_cast<const RECT&>(itemRect(*m_items[j])));
                    if (m_items[j]->style == closing) break;
                }
                LayoutSlot slot;
                slot.kind = kItemSlot;
                slot.block = true;
                slot.first = i;
                slot.members = j - i + 1;
                slot.blockRect = u;
                slot.key = mainStart(u);
                slot.size = mainSize(u);
                slots.push_back(slot);
                note(u);
                i = j + 1;
                continue;
            }
            const CRect r = itemRect(item);
            const int position = mainStart(r);
            // With stacking on, consecutive items at the same main-axis position share one slot,
            // as long as the layout is thus sorted. End-anchored items on a horizontal bar carry a
            // raised key, so they do not match and each gets a slot of its own.
            if (stacking && !slots.empty() && slots.back().kind == kItemSlot && !slots.back().block &&
                slots.back().key == position) {
                LayoutSlot& slot = slots.back();
                slot.stacked.push_back(i);
                // The widest item of a stack sets the room for all of it.
                slot.size = std::max(slot.size, mainSize(r));
                slot.blockRect.UnionRect(&slot.blockRect, &static_cast<const RECT&>(r));
            } else {
                LayoutSlot slot;
                slot.kind = kItemSlot;
                slot.first = i;
                slot.key = position + ((horizontal && anchored) ? kEndAnchoredKey : 0);
                slot.size = mainSize(r);
                slot.blockRect = r;
                slot.stacked.push_back(i);
                slots.push_back(slot);
            }
            note(r);
            ++i;
        }
    }
    // Controls, whatever their shown flag; end-anchored ones are placed from the edge instead.
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const AFToolbarControlSlot& control = m_slots[i];
        // A control hidden by its shown flag still gets a slot, so the other elements do not move
        // when it appears or disappears.
        if (!IsVisibleInMode(control.modeMask, mode) || IsAnchoredControl(control, horizontal)) continue;
        const CRect r(control.rect);
        LayoutSlot slot;
        slot.kind = kControlSlot;
        slot.first = static_cast<int>(i);
        slot.key = mainStart(r);
        slot.size = mainSize(r);
        slots.push_back(slot);
        note(r);
    }
    // Separators; kind 1 keeps its place.
    for (size_t i = 0; i < m_separators.size(); ++i) {
        const AFToolbarSeparator& sep = m_separators[i];
        if (!IsVisibleInMode(sep.modeMask, mode) || sep.kind == 1) continue;
        const RectF f = SeparatorRect(static_cast<int>(i));
        const CRect r(static_cast<int>(f.X), static_cast<int>(f.Y), static_cast<int>(f.X + f.Width),
                      static_cast<int>(f.Y + f.Height));
        LayoutSlot slot;
        slot.kind = kSeparatorSlot;
        slot.first = static_cast<int>(i);
        slot.key = mainStart(r);
        slot.size = static_cast<int>(horizontal ? f.Width : f.Height);
        slots.push_back(slot);
        note(r);
    }
    // Cleared first, because CollapseIdleSeparators sets the flag but never removes it; a
    // separator that is needed again would otherwise stay hidden.
    for (AFToolbarSeparator& sep : m_separators) sep.collapsed = false;
    if (m_orientation != 0) {
        // A stable sort keeps the gathering order for equal keys: items, then controls, then
        // separators. With orientation 0 the slots stay in gathering order and no separator
        // collapses.
        std::stable_sort(slots.begin(), slots.end(), [](const LayoutSlot& a, const LayoutSlot& b) { return a.key < b.key; });
        CollapseIdleSeparators(slots, m_separators, m_slots);
    }
    if (slots.empty()) smallestCross = 0;

    // With a smallest start of 2 and a largest size of 24, the centre line is at 14, so an element
    // 16 high starts at 6.
    const int centre = smallestCross + largestCross / 2;
    const bool anyStacked = std::any_of(slots.begin(), slots.end(), [](const LayoutSlot& s) { return s.stacked.size() > 1; });
    int running = 1;
    auto setMain = [horizontal](AFToolbarItem& item, int value) { (horizontal ? item.x : item.y) = value; };
    auto setCross = [horizontal](AFToolbarItem& item, int value) { (horizontal ? item.y : item.x) = value; };
    for (const LayoutSlot& slot : slots) {
        switch (slot.kind) {
        case kSeparatorSlot: {
            AFToolbarSeparator& sep = m_separators[slot.first];
            const RectF f = SeparatorRect(slot.first);
            (horizontal ? sep.x : sep.y) = static_cast<float>(running);
            // Separators have fractional sizes, so half the thickness is computed in floating
            // point and not rounded.
            if (!keepCross) (horizontal ? sep.y : sep.x) = centre - (horizontal ? f.Height : f.Width) * 0.5f;
            break;
        }
        case kControlSlot: {
            AFToolbarControlSlot& control = m_slots[slot.first];
            CRect r(control.rect);
            const int cross = keepCross ? crossStart(r) : centre - crossSize(r) / 2;
            // The rectangle moves as a whole, keeping its size.
            if (horizontal) r.SetRect(running, cross, running + r.Width(), cross + r.Height());
            else r.SetRect(cross, running, cross + r.Width(), running + r.Height());
            control.rect = r;
            // The child window has to follow its slot. Before the bar's window exists, only the
            // rectangle moves.
            if (m_hWnd) {
                if (CWnd* child = GetDlgItem(static_cast<int>(control.id)))
                    child->SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            break;
        }
        default:
            if (slot.block) {
                // The block moves as one unit, always centred.
                const int dx = horizontal ? running - slot.blockRect.left : centre - slot.blockRect.Width() / 2 - slot.blockRect.left;
                const int dy = horizontal ? centre - slot.blockRect.Height() / 2 - slot.blockRect.top : running - slot.blockRect.top;
                // Every member moves by the same amount, hidden ones too, so the block's inner
                // arrangement survives.
                for (int k = 0; k < slot.members; ++k) {
                    m_items[slot.first + k]->x += dx;
                    m_items[slot.first + k]->y += dy;
                }
            } else if (slot.stacked.size() > 1) {
                // The stack's union is centred on the centre line.
                const int base = centre - crossSize(slot.blockRect) / 2;
                for (int index : slot.stacked) {
                    AFToolbarItem& item = *m_items[index];
                    setMain(item, running);
                    // Each item keeps its offset inside the stack. With a centre of 20 and a stack
                    // 24 high starting at 2, the base is 8, and an item that was at 15 goes to 8 +
                    // 15 - 2 = 21.
                    if (!keepCross) setCross(item, base + (horizontal ? item.y : item.x) - crossStart(slot.blockRect));
                }
            } else {
                AFToolbarItem& item = *m_items[slot.first];
                setMain(item, running);
                if (!keepCross) {
                    const int own = horizontal ? item.height : item.width;
                    // When any stack exists, single items are placed as if they had the largest
                    // size, so their near edges line up instead of their centres.
                    setCross(item, centre - (anyStacked ? largestCross : own) / 2);
                }
            }
            break;
        }
        // Leaves a gap of 2 after each slot. The last gap counts towards the bar's length as well.
        running += slot.size + 2;
    }

    if (horizontal) {
        // The margin before the elements is repeated after them: a largest size of 24 and a
        // smallest start of 2 give a height of 28.
        m_designHeight = largestCross + 2 * smallestCross;
        m_designWidth = running;
    } else {
        // Only an automatically laid out bar with the wrap style takes its width from the content
        // here; other vertical bars keep the width they had.
        if ((m_definitionFlags & AFTB_AUTOLAYOUT) && m_hWnd && (GetStyle() & AFTBS_WRAP)) m_designWidth = largestCross;
        m_designHeight = running;
    }
    m_visibleExtent = running;
    if (m_hWnd) {
        CRect client;
        GetClientRect(&client);
        // When the content is longer than the window, the visible extent stops short of the edge
        // to leave room for the scroll arrow.
        if (horizontal && running > client.Width()) m_visibleExtent = client.Width() - ArrowWidth(kArrowRightId);
        else if (!horizontal && running > client.Height()) m_visibleExtent = client.Height() - ArrowHeight(kArrowDownId);
        // Comes after the positions, design size and collapsed flags are final, because wrapping
        // reads all three.
        ComputeWrap();
        InvalidateBackground();
    }
    return TRUE;
}

// --- Resize handling -------------------------------------------------------------------------

void CAFToolbar::PlaceEndAnchoredControls(int& rightLimit, const CRect& client)
{
    // Places controls one after another from the right edge inwards. rightLimit ends at the left
    // edge of the innermost control, and stays unchanged if none was placed.
    const uint32_t mode = GetFilterMode();
    const bool barVisible = IsWindowVisible() != FALSE;
    std::vector<std::pair<int, AFToolbarControlSlot*>> anchored;
    for (AFToolbarControlSlot& slot : m_slots) {
        if (!IsAnchoredControl(slot, true) || !IsVisibleInMode(slot.modeMask, mode)) continue;
        CWnd* child = GetDlgItem(static_cast<int>(slot.id));
        // While the bar itself is hidden, its children report as not visible, so their visibility
        // is checked only when the bar is shown.
        if (!child || (barVisible && !child->IsWindowVisible())) continue;
        // Bits 8 to 14 of the coded left edge give the order and the low byte the gap. A left of
        // 0x8205 means order 2 with a gap of 5, and the lowest order sits nearest the edge.
        anchored.emplace_back((slot.rect.left >> 8) & 0x7F, &slot);
    }
    std::stable_sort(anchored.begin(), anchored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    int edge = client.right;
    for (const auto& entry : anchored) {
        CWnd* child = GetDlgItem(static_cast<int>(entry.second->id));
        CRect window;
        // The width comes from the real window. With a right edge of 400, a gap of 5 and a width
        // of 60, the control starts at 335, and the next one is measured from there.
        child->GetWindowRect(&window);
        ScreenToClient(&window);
        const int gap = entry.second->rect.left & 0xFF;
        const int left = edge - gap - window.Width();
        child->SetWindowPos(nullptr, left, window.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        edge = left;
        rightLimit = left;
    }
}

void CAFToolbar::OnSizeChanged(int cx, int cy)
{
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // A zero size stands for the current client size; ScrollBy passes no size and relies on this.
    // If either dimension is still zero, nothing is laid out.
    const int width = cx ? cx : client.Width(), height = cy ? cy : client.Height();
    if (width == 0 || height == 0) return;
    client.right = client.left + width;
    client.bottom = client.top + height;

    const bool horizontal = m_orientation != AFTB_VERTICAL;
    if (horizontal) {
        int rightLimit = client.right;
        // Anchored controls go first, because the limit they leave is where the end-anchored items
        // must stop.
        PlaceEndAnchoredControls(rightLimit, client);
        const bool hasAnchored = std::any_of(m_items.begin(), m_items.end(), [](const std::unique_ptr<AFToolbarItem>& item) {
            return (item->flags & AFTBI_ENDANCHORED) != 0;
        });
        if (!hasAnchored) {
            // A design width of 500 without scrolling and a limit of 300 do not fit, so with an
            // arrow 12 wide the extent becomes 288.
            m_visibleExtent = m_designWidth - m_scrollX;
            if (rightLimit < m_visibleExtent) m_visibleExtent = rightLimit - ArrowWidth(kArrowRightId);
        } else {
            const uint32_t mode = m_mode;
            // INT_MIN marks that no such item was found. Hidden items count for neither value.
            int rightmost = INT_MIN;
            int largestEnd = INT_MIN;
            for (auto& item : m_items) {
                if (item->flags & AFTBI_HIDDEN) continue;
                if (!(item->flags & AFTBI_ENDANCHORED)) {
                    largestEnd = std::max(largestEnd, item->x + item->width - m_scrollX);
                } else if (IsVisibleInMode(item->modeMask, mode)) {
                    rightmost = std::max(rightmost, item->x + item->width);
                }
            }
            if (rightmost != INT_MIN) {
                // Item positions include the scroll offset, so it is added to the target. With a
                // limit of 300, a scroll of 16 and a rightmost end of 250, the shift is 64: the
                // end moves to 314 and appears at 298. Repeating the call with nothing changed
                // shifts by 0.
                const int shift = rightLimit - 2 + m_scrollX - rightmost;
                for (auto& item : m_items)
                    if (item->flags & AFTBI_ENDANCHORED) item->x += shift;
            }
            // The extent ends where the leftmost shown end-anchored item begins.
            int extent = rightLimit;
            bool any = false;
            for (auto& item : m_items) {
                if (!(item->flags & AFTBI_ENDANCHORED) || !IsItemShown(*item, mode)) continue;
                extent = any ? std::min(extent, item->x - m_scrollX) : item->x - m_scrollX;
                any = true;
            }
            // If the ordinary items reach past that point, room for the scroll arrow is taken off
            // as well.
            if (extent < largestEnd) extent -= ArrowWidth(kArrowRightId);
            m_visibleExtent = extent;
        }
    } else {
        m_visibleExtent = m_designHeight - m_scrollY;
        if (client.Height() < m_visibleExtent) m_visibleExtent = client.Height() - ArrowHeight(kArrowDownId);
    }

    for (const AFToolbarControlSlot& slot : m_slots) {
        // Anchored controls have a code in place of a left edge, so they cannot be compared with
        // the extent.
        if (IsAnchoredControl(slot, horizontal)) continue;
        CWnd* child = GetDlgItem(static_cast<int>(slot.id));
        if (!child) continue;
        const int end = (horizontal ? slot.rect.right - m_scrollX : slot.rect.bottom - m_scrollY);
        const bool inMode = IsVisibleInMode(slot.modeMask, m_mode) || (m_definitionFlags & AFTB_IGNOREMODES);
        // A control that would be cut off by the extent is hidden as a whole. A wrapped bar has
        // room for all of its rows, so there the extent does not count.
        const bool show = slot.shown && inMode && (IsWrapped() || end <= m_visibleExtent);
        // Only a real change calls ShowWindow, which spares needless repainting; SW_SHOWNA shows
        // the child without activating it.
        if ((child->IsWindowVisible() != FALSE) != show) child->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    }
    InvalidateBackground();
    ComputeWrap();
}

void CAFToolbar::OnSize(UINT nType, int cx, int cy)
{
    CControlBar::OnSize(nType, cx, cy);
    // Runs after the base class has handled the message, with the size it reported.
    OnSizeChanged(cx, cy);
}

// --- Wrapping --------------------------------------------------------------------------------

void CAFToolbar::ComputeWrap()
{
    // Splits the bar's length into rows, or into columns on a vertical bar. Each entry of m_cuts
    // is the main-axis position where the next row starts, so two cuts make three rows. Elements
    // keep their design positions; only child windows are moved here.
    InvalidateGroups();
    if (!m_hWnd) return;
    const DWORD style = GetStyle();
    if (!(style & AFTBS_WRAP) || (style & AFTBS_SELECTOR)) return;
    m_cuts.clear();
    CRect client;
    GetClientRect(&client);
    const bool horizontal = m_orientation == AFTB_HORIZONTAL;
    if (!client.IsRectEmpty() && m_orientation != 0) {
        const uint32_t mode = m_mode;
        // Whether a main-axis position lies strictly inside an element; answers its start.
        auto inside = [&](int e, int& start) {
            for (auto& item : m_items) {
                if (!IsItemShown(*item, mode)) continue;
                const int s = horizontal ? item->x : item->y, end = s + (horizontal ? item->width : item->height);
                // Both comparisons are strict, so a cut may fall exactly on the start or end of an
                // element.
                if (s < e && e < end) {
                    start = s;
                    return true;
                }
            }
            for (const AFToolbarControlSlot& slot : m_slots) {
                if (!IsVisibleInMode(slot.modeMask, mode)) continue;
                const int s = horizontal ? slot.rect.left : slot.rect.top, end = horizontal ? slot.rect.right : slot.rect.bottom;
                if (s < e && e < end) {
                    start = s;
                    return true;
                }
            }
            for (size_t i = 0; i < m_separators.size(); ++i) {
                // Collapsed separators take no room and must not push a cut back.
                if (!IsVisibleInMode(m_separators[i].modeMask, mode) || m_separators[i].collapsed) continue;
                const RectF r = SeparatorRect(static_cast<int>(i));
                const float s = horizontal ? r.X : r.Y, end = s + (horizontal ? r.Width : r.Height);
                if (s < e && e < end) {
                    start = static_cast<int>(s);
                    return true;
                }
            }
            return false;
        };
        const int length = horizontal ? m_designWidth : m_designHeight;
        const int page = horizontal ? client.Width() : client.Height();
        // With a length of 500 and a page of 200, an item from 190 to 214 pulls the first cut back
        // to 190. The next would be at 390, if nothing lies across it, and the one after that lies
        // beyond the end.
        for (int c = 0; c < length;) {
            const int first = c + page;
            if (first >= length) break;
            // Each step moves the cut back to the start of the element it crosses, and repeats
            // because that start may lie inside another. The position shrinks every time, so the
            // loop ends. If it falls back to the row's own start, the full page is used, which
            // keeps the outer loop moving forward.
            int e = first, start = 0;
            while (e > c && inside(e, start)) e = start;
            // An element longer than the page is cut.
            const int cut = e > c ? e : first;
            m_cuts.push_back(cut);
            c = cut;
        }
        for (const AFToolbarControlSlot& slot : m_slots) {
            CWnd* child = GetDlgItem(static_cast<int>(slot.id));
            if (!child) continue;
            // The control's far end picks its row. With cuts at 190 and 390, a control from 200 to
            // 260 belongs to row 1 and appears at x 10, one design height further down.
            const int end = horizontal ? slot.rect.right : slot.rect.bottom;
            int row = 0;
            while (row < static_cast<int>(m_cuts.size()) && m_cuts[row] < end) ++row;
            const int cut = row > 0 ? m_cuts[row - 1] : 0;
            const int x = horizontal ? slot.rect.left - cut : slot.rect.left + row * m_designWidth;
            const int y = horizontal ? slot.rect.top + row * m_designHeight : slot.rect.top - cut;
            child->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // Remembered so that the frame is recalculated at the end only if the scroll bar came or went.
    const DWORD before = GetStyle();
    if (!m_cuts.empty() && (m_definitionFlags & AFTB_AUTOLAYOUT)) {
        // Three rows of a bar 28 high give a range of 84; the scroll bar appears when the client
        // area is lower than that.
        const int range = m_designHeight * static_cast<int>(m_cuts.size() + 1);
        const int page = client.Height();
        if (page < range) {
            ModifyStyle(0, WS_VSCROLL);
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            // SIF_DISABLENOSCROLL makes Windows grey out a scroll bar that is not needed instead
            // of removing it; removal is done through the style.
            info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
            info.nMin = 0;
            info.nMax = range;
            info.nPage = static_cast<UINT>(page);
            info.nPos = m_scrollY;
            SetScrollInfo(SB_VERT, &info, TRUE);
        } else {
            ModifyStyle(WS_VSCROLL, 0);
            // Once everything fits, an old offset would leave the rows shifted with no scroll bar
            // to bring them back.
            m_scrollY = 0;
        }
    } else if (before & WS_VSCROLL) {
        // No rows any more: the scroll bar of an earlier wrap goes.
        ModifyStyle(WS_VSCROLL, 0);
        m_scrollY = 0;
    }
    // Windows keeps the old frame after a style change until SetWindowPos is called with
    // SWP_FRAMECHANGED.
    if (GetStyle() != before)
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAFToolbar::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    CControlBar::OnVScroll(nSBCode, nPos, pScrollBar);
    if (m_scrollY == 0) InvalidateBackground();
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(SB_VERT, &info);
    // The furthest position the scroll box can reach: a range of 84 and a page of 56 give 29.
    const int limit = info.nMax - static_cast<int>(info.nPage) + 1;
    int pos = m_scrollY;
    switch (nSBCode) {
    case SB_LINEUP:
    // Line and page commands both move by one design height, which is one row of a wrapped
    // horizontal bar.
    case SB_PAGEUP: pos = std::max(0, pos - m_designHeight); break;
    case SB_TOP: pos = 0; break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN: pos = std::min(limit, pos + m_designHeight); break;
    case SB_BOTTOM: pos = info.nMax - static_cast<int>(info.nPage); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = static_cast<int>(nPos); break;
    // Other codes, such as the end-of-scroll notice, change nothing.
    default: return;
    }
    // The limit turns negative when the page is larger than the range, so the result is held at
    // zero or above.
    m_scrollY = std::max(0, pos);
    SetScrollPos(SB_VERT, m_scrollY, TRUE);
    const bool horizontal = m_orientation == AFTB_HORIZONTAL;
    // Items are drawn from the offset, but controls are windows of their own and must be moved.
    // Their row is found as in ComputeWrap, with the vertical offset taken off.
    for (const AFToolbarControlSlot& slot : m_slots) {
        CWnd* child = GetDlgItem(static_cast<int>(slot.id));
        if (!child) continue;
        // The rows of the wrapped bar, moved by the scroll offset.
        const int end = horizontal ? slot.rect.right : slot.rect.bottom;
        int row = 0;
        while (row < static_cast<int>(m_cuts.size()) && m_cuts[row] < end) ++row;
        const int cut = row > 0 ? m_cuts[row - 1] : 0;
        const int x = horizontal ? slot.rect.left - cut : slot.rect.left + row * m_designWidth;
        const int y = horizontal ? slot.rect.top + row * m_designHeight - m_scrollY : slot.rect.top - cut - m_scrollY;
        child->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateBackground();
}

// --- Coordinates -----------------------------------------------------------------------------

CPoint CAFToolbar::MapPointToLayout(CPoint point) const
{
    // Turns a point on the wrapped bar into the unwrapped layout in which elements are stored.
    // With a row height of 28 and a first cut at 190, the point 10, 30 lies in row 1 and becomes
    // 200, 2. Without cuts, the point stays as it is.
    const int cuts = static_cast<int>(m_cuts.size());
    if (m_orientation == AFTB_HORIZONTAL) {
        // Guards the division below. Points before the first row or past the last are returned
        // unchanged.
        if (m_designHeight <= 0 || point.y < 0) return point;
        const int row = point.y / m_designHeight;
        if (row > cuts) return point;
        point.x += row > 0 ? m_cuts[row - 1] : 0;
        point.y -= row * m_designHeight;
    } else {
        if (m_designWidth <= 0 || point.x < 0) return point;
        const int column = point.x / m_designWidth;
        if (column > cuts) return point;
        point.x -= column * m_designWidth;
        point.y += column > 0 ? m_cuts[column - 1] : 0;
    }
    return point;
}

BOOL CAFToolbar::GetElementDesignRect(int index, int kind, RECT& rect) const
{
    // Answers the element's position in the unwrapped layout. An index out of range or a kind not
    // handled here returns FALSE and leaves rect untouched.
    switch (kind) {
    case AFTB_ELEMENT_ITEM:
        if (index < 0 || index >= GetItemCount()) return FALSE;
        rect = GetItemRect(index);
        return TRUE;
    case AFTB_ELEMENT_CONTROL:
        if (index < 0 || index >= GetControlSlotCount()) return FALSE;
        rect = m_slots[index].rect;
        return TRUE;
    case AFTB_ELEMENT_SEPARATOR: {
        if (index < 0 || index >= GetSeparatorCount()) return FALSE;
        const RectF f = SeparatorRect(index);
        rect = RECT{static_cast<LONG>(f.X), static_cast<LONG>(f.Y), static_cast<LONG>(f.X + f.Width), static_cast<LONG>(f.Y + f.Height)};
        return TRUE;
    }
    default: return FALSE;
    }
}

BOOL CAFToolbar::GetElementRect(int index, int kind, RECT& rect) const
{
    // Group captions are answered straight from their updated rectangles, without the wrap shift
    // that the other kinds get.
    if (kind == AFTB_ELEMENT_GROUP) {
        if (index < 0 || index >= GetGroupCount()) return FALSE;
        const_cast<CAFToolbar*>(this)->UpdateGroupRects();
        rect = m_groups[index].captionRect;
        return TRUE;
    }
    if (!GetElementDesignRect(index, kind, rect)) return FALSE;
    // The shift is worked out from the design rectangle, so it must be read before that rectangle
    // is moved.
    const CPoint shift = WrapOffset(rect);
    ::OffsetRect(&rect, shift.x, shift.y);
    return TRUE;
}

// --- Scrolling and orientation ---------------------------------------------------------------

void CAFToolbar::ScrollBy(int delta)
{
    const bool horizontal = m_orientation != AFTB_VERTICAL;
    // Scrolling follows the main axis, and the reference lets one expression update the matching
    // offset. It cannot drop below zero.
    int& offset = horizontal ? m_scrollX : m_scrollY;
    offset = std::max(0, offset + delta);
    if (m_hWnd) {
        for (const AFToolbarControlSlot& slot : m_slots) {
            if (CWnd* child = GetDlgItem(static_cast<int>(slot.id)))
                child->SetWindowPos(nullptr, slot.rect.left - m_scrollX, slot.rect.top - m_scrollY, 0, 0,
                                    SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // Has to follow the moves above: it puts end-anchored controls back at the edge, since their
    // stored left is a code, and works out the visible extent for the new offset.
    OnSizeChanged();
}

BOOL CAFToolbar::SwitchOrientation(BOOL restore)
{
    // Orientation 0 has no other direction to switch to.
    if (m_orientation == 0) return FALSE;
    m_orientation = m_orientation == AFTB_HORIZONTAL ? AFTB_VERTICAL : AFTB_HORIZONTAL;
    std::swap(m_designWidth, m_designHeight);
    for (auto& item : m_items) std::swap(item->x, item->y);
    // The saved positions turn together with the live ones; otherwise a later restore would bring
    // back coordinates of the old direction.
    for (CPoint& p : m_savedItemPositions) std::swap(p.x, p.y);
    // Exchanges the corner's coordinates but keeps the size, because a control is not rotated: 10,
    // 4, 110, 24 becomes 4, 10, 104, 30.
    auto turn = [](RECT& r) {
        const LONG w = r.right - r.left, h = r.bottom - r.top;
        r = RECT{r.top, r.left, r.top + w, r.left + h};
    };
    for (AFToolbarControlSlot& slot : m_slots) {
        turn(slot.rect);
        if (m_hWnd) {
            if (CWnd* child = GetDlgItem(static_cast<int>(slot.id)))
                child->SetWindowPos(nullptr, slot.rect.left, slot.rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    for (CRect& r : m_savedSlotRects) turn(r);
    for (AFToolbarSeparator& sep : m_separators) std::swap(sep.x, sep.y);
    for (AFToolbarSavedPosition& p : m_savedSeparatorRects) {
        std::swap(p.left, p.top);
        std::swap(p.right, p.bottom);
    }
    InvalidateGroups();
    // Bars without automatic layout stay with the exchanged positions. The others are packed again
    // along the new axis.
    if (m_definitionFlags & AFTB_AUTOLAYOUT) DoLayout(restore);
    if (m_hWnd) {
        ComputeWrap();
        InvalidateBackground();
    }
    return TRUE;
}

// Reports the size docking should reserve. A bar of 53 by 28 that is asked for a vertical place
// and can turn answers 28 by 53, before any border is added.
CSize CAFToolbar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    CSize size(m_designWidth, m_designHeight);
    // The size is swapped ahead of the turn, because the bar itself turns only in
    // OnBarStyleChange.
    if ((m_definitionFlags & AFTB_TURNWHENDOCKED) &&
        ((bHorz && m_orientation == AFTB_VERTICAL) || (!bHorz && m_orientation == AFTB_HORIZONTAL)))
        std::swap(size.cx, size.cy);
    if (m_dwDockStyle != 0) {
        size.cx += 2;
        size.cy += 2;
    }
    // 32767 is the MFC convention for a bar that fills the whole length of its side.
    if (bStretch) (bHorz ? size.cx : size.cy) = 32767;
    return size;
}

CSize CAFToolbar::CalcDynamicLayout(int, DWORD nMode)
{
    // The requested length is ignored, so the bar has one size for each direction.
    return CalcFixedLayout((nMode & LM_STRETCH) != 0, (nMode & LM_HORZ) != 0);
}

void CAFToolbar::OnBarStyleChange(DWORD dwOldStyle, DWORD dwNewStyle)
{
    const DWORD oldAlign = dwOldStyle & CBRS_ALIGN_ANY, newAlign = dwNewStyle & CBRS_ALIGN_ANY;
    // Only dockable bars that are allowed to turn react, and only when the alignment bits really
    // change.
    if ((m_definitionFlags & AFTB_TURNWHENDOCKED) && m_dwDockStyle != 0 && m_orientation != 0 && oldAlign != newAlign) {
        // The turn needs a clear answer: left or right alone for vertical, top or bottom alone for
        // horizontal. A style that allows both directions leaves the bar as it is.
        const bool sideOnly = (newAlign & CBRS_ORIENT_VERT) && !(newAlign & CBRS_ORIENT_HORZ);
        const bool edgeOnly = (newAlign & CBRS_ORIENT_HORZ) && !(newAlign & CBRS_ORIENT_VERT);
        if ((m_orientation == AFTB_HORIZONTAL && sideOnly) || (m_orientation == AFTB_VERTICAL && edgeOnly))
            SwitchOrientation(TRUE);
    }
    CControlBar::OnBarStyleChange(dwOldStyle, dwNewStyle);
}
