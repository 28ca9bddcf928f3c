/*
 * Implements a list view control whose items, subitems and columns live in vectors, while column
 * widths and display order live in a header child window. The handle method unpacks messages and
 * passes them to the item, column, style, editing and input methods, which report to the parent
 * through notifications. Changes mark the layout dirty and ensureLayout does the work when a
 * position is next needed. Parent code runs inside a notification and may delete items or the
 * control itself, so callers test alive() and valid() afterwards before going on.
 */
#include "comctl/ListView.h"

#include "comctl/ControlClasses.h"
#include "comctl/ImageList.h"

#include "win32/gdi/Gdi.h"
#include "win32/kernel/Time.h"
#include "win32/user/User.h"

#include <algorithm>
#include <cstring>

namespace korvelin::comctl {

namespace {

// Started by mouseUp after a click on an already selected label; when it fires, WM_TIMER opens the
// editor.
constexpr UINT_PTR kEditTimer = 1;
// Size of the buffer offered to the parent for callback text. A longer text needs the parent to
// point pszText at its own string instead.
constexpr int kTextBuffer = 1024;

}  // namespace

// Null means nothing was ever stored for this subitem. Readers take that as empty text and no
// image, so items need no entries for columns that were not filled.
const ListView::SubItem* ListView::Item::subItem(int sub) const
{
    for (const auto& s : subItems)
        if (s.first == sub) return &s.second;
    return nullptr;
}

// Finds the entry for a subitem or appends an empty one, so each number occurs once and the linear
// search in subItem stays unambiguous. Use it for writing only, since merely asking creates the
// entry.
ListView::SubItem& ListView::Item::subItemSlot(int sub)
{
    for (auto& s : subItems)
        if (s.first == sub) return s.second;
    subItems.emplace_back(sub, SubItem{});
    return subItems.back().second;
}

ListView::ListView(HWND hwnd, const CREATESTRUCTA*)
    : ControlWindow(hwnd), background_(GetSysColor(COLOR_WINDOW)), text_(GetSysColor(COLOR_WINDOWTEXT)), textBack_(CLR_NONE)
{
}

// The check box images and the background bitmap belong to the control whatever
// LVS_SHAREIMAGELISTS says, which is why they are released here and not with the caller's image
// lists in WM_DESTROY.
ListView::~ListView()
{
    if (checkBoxes_) ImageList_Destroy(checkBoxes_);
    if (backImage_) DeleteObject(backImage_);
}

// A case that returns has settled the message; one that breaks hands it on to
// ControlWindow::handle. Item indexes arrive as WPARAM and are cast to int, so a caller's -1 comes
// out as -1 again and is caught by valid() or treated as a special value.
LRESULT ListView::handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        RegisterHeader();
        // Without HDS_BUTTONS the header items do not act as buttons, so LVS_NOSORTHEADER leaves
        // no header clicks to sort by. The window starts with no size and hidden; layoutHeader
        // places it.
        DWORD hs = WS_CHILD | HDS_HORZ | ((style() & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS);
        header_ = CreateWindowExA(0, WC_HEADERA, "", hs, 0, 0, 0, 0, hwnd(), nullptr, nullptr, nullptr);
        if (header_) SendMessageA(header_, WM_SETFONT, reinterpret_cast<WPARAM>(font()), 0);
        layoutHeader();
        return 0;
    }
    case WM_DESTROY:
        // The edit is dropped first because its end notification still describes an item.
        // deleteAll then sends the deletion notices, which lets the parent release what its item
        // parameters refer to.
        if (editor_.hwnd()) endLabelEdit(false);
        deleteAll(true);
        if (!(style() & LVS_SHAREIMAGELISTS)) {
            for (HIMAGELIST& list : images_) {
                // The check box list can sit in the state slot as well; destroying it here would
                // make the destructor destroy it a second time.
                if (list && list != checkBoxes_) ImageList_Destroy(list);
                list = nullptr;
            }
        }
        return 0;
    case LVM_GETITEMCOUNT: return count();
    case LVM_SETITEMCOUNT:
        // The count is just a hint for reserving memory and creates no items. Larger values,
        // including a negative count seen as unsigned, are ignored and still answered with TRUE.
        if (wParam <= 1000000) items_.reserve(wParam);
        return TRUE;
    case LVM_INSERTITEMA: return insertItem(reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_DELETEITEM: return deleteItem(static_cast<int>(wParam));
    case LVM_DELETEALLITEMS: return deleteAll(false);
    case LVM_GETITEMA: return getItem(reinterpret_cast<LVITEMA*>(lParam));
    case LVM_SETITEMA: return setItem(reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_SETITEMSTATE: {
        auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        if (!item) return FALSE;
        int i = static_cast<int>(wParam);
        // Index -1 addresses every item at once.
        if (i == -1) return setStateAll(item->state, item->stateMask);
        return setState(i, item->state, item->stateMask);
    }
    case LVM_GETITEMSTATE:
        return valid(static_cast<int>(wParam)) ? (itemState(static_cast<int>(wParam)) & static_cast<UINT>(lParam)) : 0;
    case LVM_GETITEMTEXTA: {
        auto* item = reinterpret_cast<LVITEMA*>(lParam);
        int i = static_cast<int>(wParam);
        if (!item || !valid(i) || !item->pszText || item->cchTextMax <= 0) return 0;
        CopyText(itemText(i, item->iSubItem), item->pszText, item->cchTextMax);
        // Answers the length of what landed in the caller's buffer, not the length of the item's
        // full text.
        return static_cast<LRESULT>(std::strlen(item->pszText));
    }
    case LVM_SETITEMTEXTA: {
        auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        if (!item) return FALSE;
        // The message carries its index in wParam and is about text alone, so a fresh structure is
        // built and the mask and index in the caller's structure play no part.
        LVITEMA set{};
        set.mask = LVIF_TEXT;
        set.iItem = static_cast<int>(wParam);
        set.iSubItem = item->iSubItem;
        set.pszText = item->pszText;
        return setItem(&set);
    }
    case LVM_GETNEXTITEM: return nextItem(static_cast<int>(wParam), LOWORD(lParam));
    case LVM_FINDITEMA: return findItem(static_cast<int>(wParam), reinterpret_cast<const LVFINDINFOA*>(lParam));
    case LVM_GETSELECTEDCOUNT: {
        int n = 0;
        for (int i = 0; i < count(); ++i)
            if (itemState(i) & LVIS_SELECTED) ++n;
        return n;
    }
    case LVM_SORTITEMS: return sortItems(reinterpret_cast<PFNLVCOMPARE>(lParam), static_cast<LPARAM>(wParam), false);
    case LVM_SORTITEMSEX: return sortItems(reinterpret_cast<PFNLVCOMPARE>(lParam), static_cast<LPARAM>(wParam), true);
    case LVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        int i = static_cast<int>(wParam);
        // On entry r->left holds the code of the wanted part, so it must be checked and read
        // before the rectangle is overwritten with the answer.
        if (!r || !valid(i) || r->left < LVIR_BOUNDS || r->left > LVIR_SELECTBOUNDS) return FALSE;
        *r = itemRect(i, r->left);
        return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        int i = static_cast<int>(wParam);
        // Here the caller passes two inputs in the rectangle: r->top is the subitem number and
        // r->left the part code.
        if (!r || !valid(i) || view() != LVS_REPORT) return FALSE;
        *r = subItemRect(i, r->top, r->left);
        return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!info) return -1;
        int sub = 0;
        info->iItem = hitTest(info->pt, info->flags, &sub);
        info->iSubItem = sub;
        return info->iItem;
    }
    case LVM_SETITEMPOSITION:
    case LVM_SETITEMPOSITION32: {
        int i = static_cast<int>(wParam);
        if (!valid(i) || !iconLike()) return FALSE;
        POINT p;
        if (msg == LVM_SETITEMPOSITION) {
            // The casts to SHORT keep the sign of packed coordinates: a low word of 0xFFF6 becomes
            // -10, not 65526. The 32-bit message passes a pointer instead and has no such limit.
            p = POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        } else {
            auto* pp = reinterpret_cast<const POINT*>(lParam);
            if (!pp) return FALSE;
            p = *pp;
        }
        if (style() & LVS_AUTOARRANGE) return FALSE;
        // Marks the old place for repainting; the second call below does the same for the new one.
        invalidateItem(i);
        // A pending arrange must run now. Once explicitPositions_ is set, ensureLayout no longer
        // arranges, and items that had not been placed yet would stay where they were.
        ensureLayout();
        items_[static_cast<size_t>(i)].position = p;
        explicitPositions_ = true;
        invalidateItem(i);
        return TRUE;
    }
    case LVM_GETITEMPOSITION: {
        auto* p = reinterpret_cast<POINT*>(lParam);
        int i = static_cast<int>(wParam);
        if (!p || !valid(i)) return FALSE;
        ensureLayout();
        if (iconLike()) {
            *p = items_[static_cast<size_t>(i)].position;
        } else {
            RECT r = itemRect(i, LVIR_BOUNDS);
            *p = POINT{r.left, r.top};
        }
        return TRUE;
    }
    case LVM_GETORIGIN: {
        auto* p = reinterpret_cast<POINT*>(lParam);
        if (!p) return FALSE;
        ensureLayout();
        *p = iconLike() ? scroll_ : POINT{0, 0};
        return iconLike() ? TRUE : FALSE;
    }
    case LVM_GETVIEWRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || !iconLike()) return FALSE;
        // The content rectangle is given in client coordinates, so it moves against the scroll
        // offset: content 200 wide scrolled by 30 runs from -30 to 170.
        SIZE s = contentSize();
        *r = RECT{-scroll_.x, -scroll_.y, s.cx - scroll_.x, s.cy - scroll_.y};
        return TRUE;
    }
    case LVM_GETTOPINDEX: return topIndex();
    case LVM_GETCOUNTPERPAGE: return countPerPage();
    case LVM_ENSUREVISIBLE: return ensureVisible(static_cast<int>(wParam), lParam != 0);
    case LVM_SCROLL:
        scrollBy(static_cast<int>(wParam), static_cast<int>(lParam));
        return TRUE;
    case LVM_REDRAWITEMS:
        for (int i = std::max(0, static_cast<int>(wParam)); i <= static_cast<int>(lParam) && i < count(); ++i) invalidateItem(i);
        return TRUE;
    case LVM_UPDATE:
        needLayout();
        return TRUE;
    case LVM_ARRANGE:
        if (!iconLike()) return FALSE;
        arrange();
        // Gives up the positions set by hand, so later layouts arrange the items again by
        // themselves.
        explicitPositions_ = false;
        invalidate();
        return TRUE;
    case LVM_GETSTRINGWIDTHA: {
        auto* text = reinterpret_cast<LPCSTR>(lParam);
        if (!text) return 0;
        HDC dc = GetDC(hwnd());
        HGDIOBJ old = SelectObject(dc, font());
        SIZE s = MeasureLabel(dc, text);
        SelectObject(dc, old);
        ReleaseDC(hwnd(), dc);
        return text[0] ? s.cx : 0;
    }
    case LVM_INSERTCOLUMNA: return insertColumn(static_cast<int>(wParam), reinterpret_cast<const LVCOLUMNA*>(lParam));
    case LVM_DELETECOLUMN: return deleteColumn(static_cast<int>(wParam));
    case LVM_GETCOLUMNA: return getColumn(static_cast<int>(wParam), reinterpret_cast<LVCOLUMNA*>(lParam));
    case LVM_SETCOLUMNA: return setColumn(static_cast<int>(wParam), reinterpret_cast<const LVCOLUMNA*>(lParam));
    case LVM_GETCOLUMNWIDTH: return columnWidth(static_cast<int>(wParam));
    case LVM_SETCOLUMNWIDTH: return setColumnWidth(static_cast<int>(wParam), static_cast<SHORT>(LOWORD(lParam)));
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(header_);
    // The display order is kept by the header alone, so both order messages go straight to it;
    // setting it also needs a repaint of the rows.
    case LVM_GETCOLUMNORDERARRAY: return SendMessageA(header_, HDM_GETORDERARRAY, wParam, lParam);
    case LVM_SETCOLUMNORDERARRAY: {
        LRESULT r = SendMessageA(header_, HDM_SETORDERARRAY, wParam, lParam);
        invalidate();
        return r;
    }
    case LVM_GETBKCOLOR: return background_;
    case LVM_SETBKCOLOR: background_ = static_cast<COLORREF>(lParam); invalidate(); return TRUE;
    case LVM_GETTEXTCOLOR: return text_;
    case LVM_SETTEXTCOLOR: text_ = static_cast<COLORREF>(lParam); invalidate(); return TRUE;
    case LVM_GETTEXTBKCOLOR: return textBack_;
    case LVM_SETTEXTBKCOLOR: textBack_ = static_cast<COLORREF>(lParam); invalidate(); return TRUE;
    // The three slots are the normal, small and state image lists, numbered 0 to 2; any other
    // number is answered with 0.
    case LVM_GETIMAGELIST: return wParam <= 2 ? reinterpret_cast<LRESULT>(images_[wParam]) : 0;
    case LVM_SETIMAGELIST: return reinterpret_cast<LRESULT>(setImageList(static_cast<int>(wParam), reinterpret_cast<HIMAGELIST>(lParam)));
    case LVM_GETCALLBACKMASK: return callbackMask_;
    case LVM_SETCALLBACKMASK: callbackMask_ = static_cast<UINT>(wParam); return TRUE;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: return setExtendedStyle(static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return extended_;
    case LVM_GETITEMSPACING: {
        SIZE s = wParam ? smallCell() : iconSpacing();
        return MAKELRESULT(static_cast<WORD>(s.cx), static_cast<WORD>(s.cy));
    }
    case LVM_SETICONSPACING: {
        SIZE old = iconSpacing();
        int cx = static_cast<SHORT>(LOWORD(lParam)), cy = static_cast<SHORT>(HIWORD(lParam));
        // A component that is not positive is stored as 0. The old spacing was read beforehand
        // because it is the answer.
        spacing_ = SIZE{cx > 0 ? cx : 0, cy > 0 ? cy : 0};
        needLayout();
        return MAKELRESULT(static_cast<WORD>(old.cx), static_cast<WORD>(old.cy));
    }
    case LVM_SETTOOLTIPS: {
        HWND old = tooltips_;
        tooltips_ = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(tooltips_);
    case LVM_SETHOVERTIME: {
        DWORD old = hoverTime_;
        hoverTime_ = static_cast<DWORD>(lParam);
        return old;
    }
    case LVM_GETHOVERTIME: return hoverTime_;
    case LVM_APPROXIMATEVIEWRECT: {
        // The size the items would need: -1 counts every item, -1 sizes take the client's.
        int n = static_cast<int>(wParam) < 0 ? count() : static_cast<int>(wParam);
        RECT c = clientRect();
        int cx = static_cast<SHORT>(LOWORD(lParam)) < 0 ? c.right : static_cast<SHORT>(LOWORD(lParam));
        int cy = static_cast<SHORT>(HIWORD(lParam)) < 0 ? c.bottom : static_cast<SHORT>(HIWORD(lParam));
        int w = 0, h = 0;
        if (view() == LVS_REPORT) {
            for (int k = 0; k < static_cast<int>(columns_.size()); ++k) w += columnWidth(k);
            h = headerHeight() + n * rowHeight();
        } else if (view() == LVS_LIST) {
            // List view fills columns from top to bottom. With a height of 100 and rows of 20
            // there are 5 rows, so 11 items need (11 + 4) / 5 = 3 columns and a height of 100. At
            // least one row is assumed, which keeps the division valid.
            int rows = std::max(1, cy / rowHeight());
            w = ((n + rows - 1) / rows) * listColumnWidthNow();
            h = std::min(n, rows) * rowHeight();
        } else {
            SIZE cell = view() == LVS_ICON ? iconSpacing() : smallCell();
            // Icon views fill rows from left to right. A width of 250 with cells of 75 gives 3
            // across, so 7 items need (7 + 2) / 3 = 3 rows.
            int across = std::max(1, cx / std::max(1, static_cast<int>(cell.cx)));
            w = std::min(n, across) * cell.cx;
            h = ((n + across - 1) / across) * cell.cy;
        }
        return MAKELRESULT(static_cast<WORD>(w), static_cast<WORD>(h));
    }
    case LVM_GETHOTITEM: return hot_;
    case LVM_SETHOTITEM: {
        int old = hot_;
        // An index outside the list clears the hot item instead of failing, and the selection mark
        // below follows the same rule.
        hot_ = valid(static_cast<int>(wParam)) ? static_cast<int>(wParam) : -1;
        return old;
    }
    case LVM_GETSELECTIONMARK: return mark_;
    case LVM_SETSELECTIONMARK: {
        int old = mark_;
        mark_ = valid(static_cast<int>(lParam)) ? static_cast<int>(lParam) : -1;
        return old;
    }
    case LVM_SETBKIMAGEA: return setBackgroundImage(reinterpret_cast<const LVBKIMAGEA*>(lParam));
    case LVM_GETBKIMAGEA: return getBackgroundImage(reinterpret_cast<LVBKIMAGEA*>(lParam));
    case LVM_EDITLABELA: return reinterpret_cast<LRESULT>(editLabel(static_cast<int>(wParam)));
    case LVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(editor_.hwnd());
    case LVM_CREATEDRAGIMAGE: return reinterpret_cast<LRESULT>(createDragImage(static_cast<int>(wParam), reinterpret_cast<POINT*>(lParam)));
    case LVM_GETISEARCHSTRINGA: {
        // The copy is told to expect room for the whole search string and its terminator. A caller
        // can pass null first to learn the length, which does not count the terminator.
        if (auto* out = reinterpret_cast<LPSTR>(lParam)) CopyText(search_, out, static_cast<int>(search_.size() + 1));
        return static_cast<LRESULT>(search_.size());
    }
    case LabelEditor::kEndMessage:
        if (editor_.hwnd()) endLabelEdit(wParam != 0);
        return 0;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // Notifications from other child windows are left to the base class.
        if (hdr && hdr->hwndFrom == header_) return headerNotify(hdr);
        break;
    }
    case WM_SETREDRAW:
        redraw_ = wParam != 0;
        // Nothing was invalidated per item while redraw was off, so turning it on repaints
        // everything.
        if (redraw_) invalidate();
        return 0;
    case WM_STYLECHANGED:
        if (wParam == static_cast<WPARAM>(GWL_STYLE)) {
            auto* ss = reinterpret_cast<const STYLESTRUCT*>(lParam);
            // The exclusive or leaves just the bits that differ, so this runs when the view type
            // changes. The scroll offset was measured in the old view, and an open editor sits
            // over a label that is about to move, so both are dropped.
            if (ss && ((ss->styleOld ^ ss->styleNew) & LVS_TYPEMASK)) {
                scroll_ = POINT{0, 0};
                if (editor_.hwnd()) endLabelEdit(false);
            }
            layoutHeader();
            needLayout();
        }
        return 0;
    case WM_SIZE:
        layoutHeader();
        needLayout();
        return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        invalidate();
        notify(NM_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        invalidate();
        notify(NM_KILLFOCUS);
        return 0;
    case WM_KEYDOWN: keyDown(static_cast<UINT>(wParam)); return 0;
    case WM_CHAR:
        // Control characters such as Backspace, Tab and Enter must not become part of the search
        // string.
        if (wParam >= 0x20) typeAhead(static_cast<char>(wParam));
        return 0;
    case WM_LBUTTONDOWN: mouseDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, false, false); return 0;
    case WM_LBUTTONDBLCLK: mouseDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, false, true); return 0;
    case WM_RBUTTONDOWN: mouseDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, true, false); return 0;
    case WM_LBUTTONUP: mouseUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, false); return 0;
    case WM_RBUTTONUP: mouseUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, true); return 0;
    case WM_MOUSEMOVE: mouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam); return 0;
    case WM_CAPTURECHANGED:
        // Capture went to another window in the middle of a press. mouseUp and mouseMove clear
        // pressActive_ before they release the capture, so their own release does not count as a
        // cancelled press.
        if (pressActive_ && reinterpret_cast<HWND>(lParam) != hwnd()) cancelPress();
        return 0;
    case WM_TIMER:
        if (wParam == kEditTimer) {
            // Window timers repeat, so this one is stopped at its first tick. The focused item is
            // looked up anew because focus and selection may have changed since the click.
            KillTimer(hwnd(), kEditTimer);
            int focused = nextItem(-1, LVNI_FOCUSED);
            if (focused >= 0 && (itemState(focused) & LVIS_SELECTED)) editLabel(focused);
            return 0;
        }
        break;
    case WM_MOUSEWHEEL: {
        // A positive wheel delta means away from the user, hence the minus sign. One notch of 120
        // gives -120 * 3 / 120 = -3 lines; the list view divides by three again below, so a notch
        // moves it sideways by one column.
        int lines = -GET_WHEEL_DELTA_WPARAM(wParam) * 3 / WHEEL_DELTA;
        if (view() == LVS_LIST) scrollBy(lines * listColumnWidthNow() / 3, 0);
        else scrollBy(0, lines * (view() == LVS_ICON ? iconSpacing().cy / 3 : rowHeight()));
        return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
        bool vertical = msg == WM_VSCROLL;
        int line = vertical ? (view() == LVS_ICON ? iconSpacing().cy / 2 : rowHeight()) : (view() == LVS_LIST ? listColumnWidthNow() : 16);
        RECT c = clientRect();
        // The header covers the top of the client area, so a vertical page is shorter by its
        // height.
        int page = vertical ? c.bottom - c.top - headerHeight() : c.right - c.left;
        int delta = 0;
        switch (LOWORD(wParam)) {
        case SB_LINEUP: delta = -line; break;
        case SB_LINEDOWN: delta = line; break;
        case SB_PAGEUP: delta = -page; break;
        case SB_PAGEDOWN: delta = page; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: {
            // The 32-bit track position is fetched because the message itself carries just 16
            // bits. scrollBy wants a distance, so the current offset is subtracted: a thumb at 500
            // with the offset at 420 gives 80.
            SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
            GetScrollInfo(hwnd(), vertical ? SB_VERT : SB_HORZ, &si);
            delta = si.nTrackPos - (vertical ? scroll_.y : scroll_.x);
            break;
        }
        case SB_TOP: delta = -(vertical ? scroll_.y : scroll_.x); break;
        case SB_BOTTOM: delta = 1 << 24; break;
        default: return 0;
        }
        if (vertical) scrollBy(0, delta);
        else scrollBy(delta, 0);
        return 0;
    }
    case WM_CONTEXTMENU: break;
    default: break;
    }
    return ControlWindow::handle(msg, wParam, lParam);
}

// The header must get the new font too, and before layoutHeader runs, so that it is laid out with
// the font it will draw with. Text measurements made with the old font are dropped through
// textsChanged.
void ListView::fontChanged()
{
    lineHeight_ = 0;
    textsChanged();
    if (header_) SendMessageA(header_, WM_SETFONT, reinterpret_cast<WPARAM>(font()), 0);
    layoutHeader();
    needLayout();
}

// --- items -----------------------------------------------------------------------------------

int ListView::insertItem(const LVITEMA* item)
{
    // Only whole items are inserted here; subitems are filled later through setItem. A refusal
    // answers -1, since 0 is a valid index.
    if (!item || item->iSubItem != 0) return -1;
    Item it;
    if (item->mask & LVIF_TEXT) {
        // A callback text is not stored. The flag makes itemText ask the parent each time the text
        // is needed.
        if (IsTextCallback(item->pszText)) it.textCallback = true;
        else if (item->pszText) it.text = item->pszText;
    }
    if (item->mask & LVIF_IMAGE) it.image = item->iImage;
    if (item->mask & LVIF_PARAM) it.param = item->lParam;
    if (item->mask & LVIF_INDENT) it.indent = item->iIndent;
    if ((item->mask & LVIF_COLUMNS) && item->puColumns && item->cColumns <= 64)
        it.columns.assign(item->puColumns, item->puColumns + item->cColumns);
    UINT state = (item->mask & LVIF_STATE) ? (item->state & item->stateMask) : 0;
    // State image 1 is the unchecked box. It is given only when the caller did not choose a state
    // image, so an item can also be inserted already checked.
    if ((extended_ & LVS_EX_CHECKBOXES) && !(state & LVIS_STATEIMAGEMASK)) state |= INDEXTOSTATEIMAGEMASK(1);
    // Selection and focus are held back and applied by setState once the item is in the list. That
    // way the change is notified, and single selection and the one focused item are kept.
    it.state = state & ~(LVIS_SELECTED | LVIS_FOCUSED);
    // Any index past the end appends: with 3 items, 99 becomes 3 and -5 becomes 0.
    int at = std::clamp(item->iItem, 0, count());
    // A sort style overrides the requested index. The scan stops at the first item that belongs
    // after the new one, so equal texts keep their order of insertion: "b" put into a, b, c lands
    // at index 2. Existing callback items count as empty text, and a new callback item stays at
    // the requested index.
    if ((style() & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && !it.textCallback) {
        bool descending = (style() & LVS_SORTDESCENDING) != 0;
        at = 0;
        while (at < count()) {
            const Item& other = items_[static_cast<size_t>(at)];
            int c = CompareTextNoCase(it.text, other.textCallback ? std::string() : other.text);
            if (descending ? c > 0 : c < 0) break;
            ++at;
        }
    }
    if (iconLike()) it.position = POINT{0, 0};
    items_.insert(items_.begin() + at, std::move(it));
    // These indexes name items, not places, so those at or behind the insertion point move along:
    // a mark of 4 becomes 5 after an insertion at 2. An unset index of -1 is below every insertion
    // point and stays.
    for (int* index : {&mark_, &hot_, &editItem_, &pressItem_})
        if (*index >= at) ++*index;
    // With positions set by hand no automatic arrange will place the new item, so it takes a free
    // slot now.
    if (iconLike() && explicitPositions_ && !(style() & LVS_AUTOARRANGE)) items_[static_cast<size_t>(at)].position = freeSlot(at);
    notifyItem(LVN_INSERTITEM, at, 0, 0, 0, 0, POINT{0, 0});
    // The parent may have removed the item or the control while it was told; the index is still
    // returned because the insertion did happen.
    if (!alive() || !valid(at)) return at;
    if (state & (LVIS_SELECTED | LVIS_FOCUSED)) setState(at, state, LVIS_SELECTED | LVIS_FOCUSED);
    itemsChanged();
    return at;
}

// The parent hears of the deletion while the item still exists, so the notification can carry its
// parameter. An edit of this item is cancelled first. The index is checked again afterwards, as
// the parent may change the list during either step.
bool ListView::deleteItem(int i)
{
    if (!valid(i)) return false;
    if (editItem_ == i) endLabelEdit(false);
    notifyItem(LVN_DELETEITEM, i, 0, 0, 0, 0, POINT{0, 0});
    if (!alive() || !valid(i)) return false;
    items_.erase(items_.begin() + i);
    for (int* index : {&mark_, &hot_, &editItem_, &pressItem_}) {
        // An index to the deleted item is cleared and those behind it move up: deleting item 2
        // turns a mark of 5 into 4.
        if (*index == i) *index = -1;
        else if (*index > i) --*index;
    }
    itemsChanged();
    return true;
}

// Empties the list after the parent has been told, so item parameters are still there for its
// clean-up. With destroying set, the layout request is skipped because the window is on its way
// out. An empty list sends no notification and counts as success.
bool ListView::deleteAll(bool destroying)
{
    if (editor_.hwnd()) endLabelEdit(false);
    if (items_.empty()) return true;
    // An answer of 0 asks for LVN_DELETEITEM for every item.
    bool each = notifyItem(LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, POINT{0, 0}) == 0;
    if (each) {
        for (int i = 0; i < count(); ++i) notifyItem(LVN_DELETEITEM, i, 0, 0, 0, 0, POINT{0, 0});
    }
    items_.clear();
    mark_ = hot_ = editItem_ = pressItem_ = -1;
    scroll_ = POINT{0, 0};
    if (!destroying) itemsChanged();
    return true;
}

// Returns the stored text or, for a callback text, what the parent supplies. A bad index, a
// missing subitem, an answer that is itself the callback value, or an item that vanished during
// the question all give an empty string. The call can run parent code, so callers must check the
// item again before touching it.
std::string ListView::itemText(int i, int sub)
{
    if (!valid(i)) return {};
    const Item& it = items_[static_cast<size_t>(i)];
    bool callback = false;
    std::string text;
    if (sub == 0) {
        callback = it.textCallback;
        text = it.text;
    } else if (const SubItem* s = it.subItem(sub)) {
        callback = s->textCallback;
        text = s->text;
    }
    if (!callback) return text;
    LVITEMA out{};
    char buffer[kTextBuffer] = {};
    if (!askDisplayInfo(i, sub, LVIF_TEXT, out, buffer, kTextBuffer)) return {};
    if (!out.pszText || IsTextCallback(out.pszText)) return {};
    // The parent may either fill the offered buffer or point pszText at its own string. The buffer
    // is read with a bound, in case it was filled without a terminator; the parent's string is
    // copied at once.
    if (out.pszText == buffer) return std::string(buffer, strnlen(buffer, kTextBuffer));
    return out.pszText;
}

// Returns the stored image index, or the parent's answer when it is I_IMAGECALLBACK. Like itemText
// it may run parent code, and it falls back to no image when the item is gone afterwards.
int ListView::itemImage(int i)
{
    if (!valid(i)) return I_IMAGENONE;
    if (items_[static_cast<size_t>(i)].image != I_IMAGECALLBACK) return items_[static_cast<size_t>(i)].image;
    LVITEMA out{};
    if (!askDisplayInfo(i, 0, LVIF_IMAGE, out, nullptr, 0)) return I_IMAGENONE;
    return out.iImage;
}

UINT ListView::itemState(int i)
{
    if (!valid(i)) return 0;
    UINT state = items_[static_cast<size_t>(i)].state;
    if (!callbackMask_) return state;
    LVITEMA out{};
    out.state = state;
    if (!askDisplayInfo(i, 0, LVIF_STATE, out, nullptr, 0)) return state;
    // Bits in the callback mask come from the parent and the others from the item. With stored
    // state 3, mask 4 and an answer of 6 the result is (3 & ~4) | (6 & 4) = 7.
    return (state & ~callbackMask_) | (out.state & callbackMask_);
}

// LVN_GETDISPINFO for the parts in `mask`; LVIF_DI_SETITEM in the answer stores them.
bool ListView::askDisplayInfo(int i, int sub, UINT mask, LVITEMA& out, char* buffer, int size)
{
    // The index must already be valid; this method checks it only after the notification.
    Item& it = items_[static_cast<size_t>(i)];
    NMLVDISPINFOA info{};
    info.item.mask = mask;
    info.item.iItem = i;
    info.item.iSubItem = sub;
    info.item.state = it.state;
    info.item.stateMask = mask & LVIF_STATE ? callbackMask_ : 0;
    info.item.lParam = it.param;
    info.item.pszText = buffer;
    info.item.cchTextMax = size;
    info.item.iImage = sub == 0 ? it.image : I_IMAGENONE;
    notify(LVN_GETDISPINFOA, &info.hdr);
    // False means the item or the control went away during the question, and out has not been
    // filled then.
    if (!alive() || !valid(i)) return false;
    out = info.item;
    if (info.item.mask & LVIF_DI_SETITEM) {
        // Looked up again, because the reference taken before the notification may be stale if the
        // parent changed the list meanwhile.
        Item& stored = items_[static_cast<size_t>(i)];
        // Storing a text also ends its callback state, so the parent is not asked for it again.
        if ((mask & LVIF_TEXT) && info.item.pszText && !IsTextCallback(info.item.pszText)) {
            std::string text = info.item.pszText == buffer ? std::string(buffer, strnlen(buffer, static_cast<size_t>(size)))
                                                           : std::string(info.item.pszText);
            if (sub == 0) {
                stored.text = text;
                stored.textCallback = false;
            } else {
                SubItem& s = stored.subItemSlot(sub);
                s.text = text;
                s.textCallback = false;
            }
        }
        if ((mask & LVIF_IMAGE) && sub == 0) stored.image = info.item.iImage;
    }
    return true;
}

// Fills just the parts named in the mask. Text, image and state may each be asked of the parent,
// so the item is checked again after every one of them. For a subitem only text and image are
// answered, and the other mask bits are left alone.
bool ListView::getItem(LVITEMA* item)
{
    if (!item || !valid(item->iItem)) return false;
    int i = item->iItem;
    if (item->iSubItem != 0) {
        if (item->mask & LVIF_TEXT) CopyText(itemText(i, item->iSubItem), item->pszText, item->cchTextMax);
        if (item->mask & LVIF_IMAGE) {
            const SubItem* s = items_[static_cast<size_t>(i)].subItem(item->iSubItem);
            item->iImage = s ? s->image : I_IMAGENONE;
        }
        return true;
    }
    if (item->mask & LVIF_TEXT) CopyText(itemText(i, 0), item->pszText, item->cchTextMax);
    if (!alive() || !valid(i)) return false;
    if (item->mask & LVIF_IMAGE) item->iImage = itemImage(i);
    if (!alive() || !valid(i)) return false;
    if (item->mask & LVIF_STATE) item->state = itemState(i) & item->stateMask;
    if (!alive() || !valid(i)) return false;
    // Taken only after the last possible callback; an earlier reference might no longer point at
    // the item.
    const Item& it = items_[static_cast<size_t>(i)];
    if (item->mask & LVIF_PARAM) item->lParam = it.param;
    if (item->mask & LVIF_INDENT) item->iIndent = it.indent;
    if (item->mask & LVIF_COLUMNS) {
        // On entry cColumns is the room in the caller's array, on return the number of columns
        // delivered: room for 4 and an item with 2 gives 2.
        UINT n = std::min(item->cColumns, static_cast<UINT>(it.columns.size()));
        if (item->puColumns) std::copy(it.columns.begin(), it.columns.begin() + n, item->puColumns);
        item->cColumns = n;
    }
    return true;
}

// Text, image, parameter and indent go through one pair of change notifications, and the parent
// can refuse them together. State comes last through setState, with its own notifications. A
// refusal of the first group returns at once, so the columns and the state stay unchanged as well.
bool ListView::setItem(const LVITEMA* item)
{
    if (!item || !valid(item->iItem)) return false;
    int i = item->iItem;
    if (item->iSubItem != 0) {
        // Subitem changes are stored directly, without change notifications, and create the entry
        // if it is missing. Only text and image apply to a subitem.
        SubItem& s = items_[static_cast<size_t>(i)].subItemSlot(item->iSubItem);
        if (item->mask & LVIF_TEXT) {
            s.textCallback = IsTextCallback(item->pszText);
            s.text = item->pszText && !s.textCallback ? item->pszText : "";
        }
        if (item->mask & LVIF_IMAGE) s.image = item->iImage;
        invalidateItem(i);
        return true;
    }
    UINT changed = item->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT);
    if (changed) {
        Item& it = items_[static_cast<size_t>(i)];
        // Any answer other than 0 refuses the change. Nothing has been stored at this point, so
        // there is nothing to undo.
        if (notifyItem(LVN_ITEMCHANGING, i, 0, changed, it.state, it.state, POINT{0, 0}) != 0 || !alive() || !valid(i))
            return false;
        Item& now = items_[static_cast<size_t>(i)];
        if (item->mask & LVIF_TEXT) {
            textsChanged();
            now.textCallback = IsTextCallback(item->pszText);
            now.text = item->pszText && !now.textCallback ? item->pszText : "";
        }
        if (item->mask & LVIF_IMAGE) now.image = item->iImage;
        if (item->mask & LVIF_PARAM) now.param = item->lParam;
        if (item->mask & LVIF_INDENT) now.indent = item->iIndent;
        invalidateItem(i);
        notifyItem(LVN_ITEMCHANGED, i, 0, changed, now.state, now.state, POINT{0, 0});
        if (!alive() || !valid(i)) return false;
    }
    // Tile columns change without a notification. A null array clears them, and a count above 64
    // leaves the old ones in place.
    if ((item->mask & LVIF_COLUMNS) && item->cColumns <= 64) {
        Item& it = items_[static_cast<size_t>(i)];
        if (item->puColumns) it.columns.assign(item->puColumns, item->puColumns + item->cColumns);
        else it.columns.clear();
    }
    if (item->mask & LVIF_STATE) return setState(i, item->state, item->stateMask);
    return true;
}

// Changes the state bits in `mask` with LVN_ITEMCHANGING/ED; single selection and the one
// focused item are kept by changing the other items first.
bool ListView::setState(int i, UINT state, UINT mask)
{
    if (!valid(i)) return false;
    UINT old = items_[static_cast<size_t>(i)].state;
    // Bits outside the mask survive: an old state of 3 with mask 2 and state 0 gives 1, which
    // removes the selection and keeps the focus.
    UINT next = (old & ~mask) | (state & mask);
    if (next == old) return true;
    if ((next & LVIS_SELECTED) && !(old & LVIS_SELECTED) && (style() & LVS_SINGLESEL)) {
        // The nested calls only clear a bit, so they do not reach this branch themselves and the
        // recursion ends after one level.
        for (int k = 0; k < count(); ++k)
            if (k != i && (items_[static_cast<size_t>(k)].state & LVIS_SELECTED)) setState(k, 0, LVIS_SELECTED);
        if (!alive() || !valid(i)) return false;
    }
    if ((next & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) {
        for (int k = 0; k < count(); ++k)
            if (k != i && (items_[static_cast<size_t>(k)].state & LVIS_FOCUSED)) setState(k, 0, LVIS_FOCUSED);
        if (!alive() || !valid(i)) return false;
    }
    // The notifications for the other items may have changed this one, so the old and new states
    // are worked out again before its own notification goes out.
    old = items_[static_cast<size_t>(i)].state;
    next = (old & ~mask) | (state & mask);
    if (next == old) return true;
    if (notifyItem(LVN_ITEMCHANGING, i, 0, LVIF_STATE, old, next, POINT{0, 0}) != 0 || !alive() || !valid(i)) return false;
    items_[static_cast<size_t>(i)].state = next;
    // A newly selected item becomes the anchor of later Shift ranges. Code that selects a whole
    // range must therefore save the mark and put it back.
    if ((next & LVIS_SELECTED) && !(old & LVIS_SELECTED)) mark_ = i;
    invalidateItem(i);
    notifyItem(LVN_ITEMCHANGED, i, 0, LVIF_STATE, old, next, POINT{0, 0});
    return true;
}

// Applies a state to every item, leaving out what cannot hold for all of them: focus is never
// touched, and with single selection a request to select is dropped while clearing still works.
// The answer is true even if the parent refused some of the items.
bool ListView::setStateAll(UINT state, UINT mask)
{
    if ((style() & LVS_SINGLESEL) && (state & mask & LVIS_SELECTED)) mask &= ~LVIS_SELECTED;
    for (int i = 0; i < count(); ++i) setState(i, state, mask & ~LVIS_FOCUSED);
    return true;
}

// Clears the other selections before selecting the given item, so a multiple selection shrinks to
// one. An index outside the list just clears the selection.
void ListView::selectOnly(int i, bool focus)
{
    for (int k = 0; k < count(); ++k)
        if (k != i && (items_[static_cast<size_t>(k)].state & LVIS_SELECTED)) setState(k, 0, LVIS_SELECTED);
    if (valid(i)) setState(i, LVIS_SELECTED | (focus ? LVIS_FOCUSED : 0), LVIS_SELECTED | (focus ? LVIS_FOCUSED : 0));
    // setState moves the mark only when an item becomes selected, so an item that already was
    // needs it set here.
    if (valid(i)) mark_ = i;
}

// Searches behind start, which is itself left out, so -1 begins at the first item. All requested
// states must be present, and without state flags any item matches. It reads the stored state and
// does not ask the parent about callback bits.
int ListView::nextItem(int start, UINT flags) const
{
    UINT stateFlags = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
    UINT need = 0;
    if (stateFlags & LVNI_FOCUSED) need |= LVIS_FOCUSED;
    if (stateFlags & LVNI_SELECTED) need |= LVIS_SELECTED;
    if (stateFlags & LVNI_CUT) need |= LVIS_CUT;
    if (stateFlags & LVNI_DROPHILITED) need |= LVIS_DROPHILITED;
    auto matches = [&](int k) { return (items_[static_cast<size_t>(k)].state & need) == need; };
    UINT direction = flags & (LVNI_ABOVE | LVNI_BELOW | LVNI_TOLEFT | LVNI_TORIGHT);
    if (direction) {
        if (!valid(start)) return -1;
        int k = start;
        // The walk takes at most as many steps as there are items, so it ends even if neighbour
        // were to lead in a circle.
        for (int guard = 0; guard < count(); ++guard) {
            k = const_cast<ListView*>(this)->neighbour(k, direction);
            if (k < 0) return -1;
            if (matches(k)) return k;
        }
        return -1;
    }
    for (int k = std::max(0, start + 1); k < count(); ++k)
        if (matches(k)) return k;
    return -1;
}

int ListView::findItem(int start, const LVFINDINFOA* find)
{
    if (!find || count() == 0) return -1;
    if (find->flags & LVFI_NEARESTXY) return nearest(find->pt, find->vkDirection);
    // The start item is left out at first. With LVFI_WRAP it is tested last: in a list of 5 with
    // start 3 the order is 4, then 0, 1, 2, 3.
    int first = std::max(0, start + 1);
    auto test = [&](int k) {
        // A search by parameter takes precedence, and any text in the structure is ignored then.
        if (find->flags & LVFI_PARAM) return items_[static_cast<size_t>(k)].param == find->lParam;
        if ((find->flags & (LVFI_STRING | LVFI_PARTIAL)) && find->psz) {
            std::string text = itemText(k, 0);
            std::string wanted = find->psz;
            // A partial search compares the beginning of the item text only, cut to the length of
            // the wanted string and without regard to case.
            if (find->flags & LVFI_PARTIAL) text = text.substr(0, wanted.size());
            return CompareTextNoCase(text, wanted) == 0;
        }
        return false;
    };
    for (int k = first; k < count(); ++k)
        if (test(k)) return k;
    if (find->flags & LVFI_WRAP)
        for (int k = 0; k < std::min(first, count()); ++k)
            if (test(k)) return k;
    return -1;
}

// A merge sort that stays within bounds whatever the comparison answers.
bool ListView::sortItems(PFNLVCOMPARE compare, LPARAM param, bool byIndex)
{
    if (!compare) return false;
    // The editor remembers its item by index, which the sort is about to change.
    if (editor_.hwnd()) endLabelEdit(false);
    // Only indexes are sorted, so items_ stays in its old order while the comparison runs the
    // parent's code, and messages sent from there still find a consistent list.
    std::vector<int> order(items_.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
    std::vector<LPARAM> keys(items_.size());
    // The comparison receives either the item's parameter or its index before the sort. The
    // indexes are fixed here and do not change while the passes run.
    for (size_t k = 0; k < keys.size(); ++k) keys[k] = byIndex ? static_cast<LPARAM>(k) : items_[k].param;
    std::vector<int> scratch(order.size());
    for (size_t width = 1; width < order.size(); width *= 2) {
        for (size_t lo = 0; lo < order.size(); lo += 2 * width) {
            // Both bounds are cut to the list size, so an incomplete last run is handled too: with
            // 5 items and width 4, the runs are 0 to 3 and 4 alone.
            size_t mid = std::min(lo + width, order.size()), hi = std::min(lo + 2 * width, order.size());
            size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi) {
                // The right item goes first only if it is strictly smaller, so items that compare
                // equal keep their order.
                bool takeRight = compare(keys[static_cast<size_t>(order[b])], keys[static_cast<size_t>(order[a])], param) < 0;
                scratch[out++] = takeRight ? order[b++] : order[a++];
            }
            while (a < mid) scratch[out++] = order[a++];
            while (b < hi) scratch[out++] = order[b++];
        }
        order.swap(scratch);
    }
    // The comparison may have added or removed items. The computed order no longer fits such a
    // list, so it is thrown away.
    if (!alive() || order.size() != items_.size()) return false;
    std::vector<Item> sorted;
    sorted.reserve(items_.size());
    int newMark = -1;
    for (size_t k = 0; k < order.size(); ++k) {
        // The mark follows its item to the new index; the hot and pressed items below are simply
        // forgotten.
        if (order[k] == mark_) newMark = static_cast<int>(k);
        sorted.push_back(std::move(items_[static_cast<size_t>(order[k])]));
    }
    items_.swap(sorted);
    mark_ = newMark;
    hot_ = pressItem_ = -1;
    needLayout();
    return true;
}

// Fills the notification from the item as it is now, so a deletion must be announced before the
// item is erased. An index that is not valid, such as the -1 used for the whole list or a column
// click, gives a parameter of 0. The parent's answer is passed back, and callers must check
// alive() and the index before they go on.
LRESULT ListView::notifyItem(UINT code, int i, int sub, UINT changed, UINT oldState, UINT newState, POINT at)
{
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.iSubItem = sub;
    nm.uOldState = oldState;
    nm.uNewState = newState;
    nm.uChanged = changed;
    nm.ptAction = at;
    nm.lParam = valid(i) ? items_[static_cast<size_t>(i)].param : 0;
    return notify(code, &nm.hdr);
}

// The index may be -1 for a click on empty space; parameter and states then stay 0 and the parent
// still learns the point. The modifier keys are read here, as they stand while the current input
// message is handled.
LRESULT ListView::notifyActivate(UINT code, int i, POINT at)
{
    NMITEMACTIVATE nm{};
    nm.iItem = i;
    nm.iSubItem = 0;
    nm.ptAction = at;
    nm.lParam = valid(i) ? items_[static_cast<size_t>(i)].param : 0;
    if (valid(i)) nm.uNewState = nm.uOldState = items_[static_cast<size_t>(i)].state;
    if (GetKeyState(VK_MENU) < 0) nm.uKeyFlags |= LVKF_ALT;
    if (GetKeyState(VK_CONTROL) < 0) nm.uKeyFlags |= LVKF_CONTROL;
    if (GetKeyState(VK_SHIFT) < 0) nm.uKeyFlags |= LVKF_SHIFT;
    return notify(code, &nm.hdr);
}

void ListView::itemsChanged()
{
    textsChanged();
    needLayout();
}

// Only records that the layout is out of date, so a long run of insertions leads to one arrange
// when a position is next needed.
void ListView::needLayout()
{
    layoutDirty_ = true;
    invalidate();
}

void ListView::ensureLayout()
{
    // Arranging and scroll clamping may themselves ask for positions and come back here; inLayout_
    // stops that recursion.
    if (!layoutDirty_ || inLayout_) return;
    inLayout_ = true;
    // Cleared before the work, so a layout request made during it stays pending for the next call.
    layoutDirty_ = false;
    // Icons placed by hand are left alone unless automatic arranging is on.
    if (iconLike() && ((style() & LVS_AUTOARRANGE) || !explicitPositions_)) arrange();
    clampScroll();
    inLayout_ = false;
}

void ListView::invalidateItem(int i)
{
    // With redraw off nothing is recorded per item; turning it on again invalidates the whole
    // control.
    if (!valid(i) || !redraw_) return;
    RECT r = itemRect(i, LVIR_BOUNDS);
    InflateRect(&r, 2, 2);
    // Report rows are repainted across the full client width, since a change may concern any
    // column.
    if (view() == LVS_REPORT) {
        RECT c = clientRect();
        r.left = c.left;
        r.right = c.right;
    }
    invalidate(&r);
}

// --- columns ---------------------------------------------------------------------------------

int ListView::insertColumn(int index, const LVCOLUMNA* column)
{
    if (!column || index < 0) return -1;
    // An index past the end appends the column, and the index really used is returned.
    index = std::min(index, static_cast<int>(columns_.size()));
    Column c;
    // Columns name the subitem they show, so several can show the same one and deleting a column
    // does not renumber the others. By default a column shows the subitem with its own index.
    c.subItem = (column->mask & LVCF_SUBITEM) ? column->iSubItem : index;
    if (column->mask & LVCF_FMT) c.format = column->fmt;
    if (index == 0) c.format = (c.format & ~LVCFMT_JUSTIFYMASK) | LVCFMT_LEFT;  // the item column is left aligned
    if ((column->mask & LVCF_TEXT) && column->pszText && !IsTextCallback(column->pszText)) c.text = column->pszText;
    if (column->mask & LVCF_IMAGE) c.image = column->iImage;
    columns_.insert(columns_.begin() + index, c);
    HDITEMA h{};
    h.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM;
    h.cxy = (column->mask & LVCF_WIDTH) ? std::max(0, column->cx) : 0;
    // The header gets a pointer into the local copy, which lives until the message has been
    // handled.
    h.pszText = const_cast<LPSTR>(c.text.c_str());
    h.fmt = (c.format & LVCFMT_JUSTIFYMASK) | HDF_STRING;
    if (column->mask & LVCF_ORDER) {
        h.mask |= HDI_ORDER;
        h.iOrder = column->iOrder;
    }
    // columns_ and the header items share one index, so every insertion or deletion must be made
    // in both. Display order is separate and may differ.
    SendMessageA(header_, HDM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&h));
    layoutHeader();
    invalidate();
    return index;
}

// Removes the column and its header item together. Subitem texts stay with the items, as columns
// refer to them by number and not by position.
bool ListView::deleteColumn(int index)
{
    if (index < 0 || index >= static_cast<int>(columns_.size())) return false;
    columns_.erase(columns_.begin() + index);
    SendMessageA(header_, HDM_DELETEITEM, static_cast<WPARAM>(index), 0);
    invalidate();
    return true;
}

// Format, text, subitem and image come from columns_, while width and order are asked of the
// header, which the user can change by dragging.
bool ListView::getColumn(int index, LVCOLUMNA* column) const
{
    if (!column || index < 0 || index >= static_cast<int>(columns_.size())) return false;
    const Column& c = columns_[static_cast<size_t>(index)];
    if (column->mask & LVCF_FMT) column->fmt = c.format;
    if (column->mask & LVCF_WIDTH) column->cx = columnWidth(index);
    if (column->mask & LVCF_TEXT) CopyText(c.text, column->pszText, column->cchTextMax);
    if (column->mask & LVCF_SUBITEM) column->iSubItem = c.subItem;
    if (column->mask & LVCF_IMAGE) column->iImage = c.image;
    if (column->mask & LVCF_ORDER) {
        std::vector<int> order = columnOrder();
        // Turns the list of columns by place into the place of this column: with the order 2, 0,
        // 1, column 0 is at place 1.
        column->iOrder = static_cast<int>(std::find(order.begin(), order.end(), index) - order.begin());
    }
    return true;
}

bool ListView::setColumn(int index, const LVCOLUMNA* column)
{
    if (!column || index < 0 || index >= static_cast<int>(columns_.size())) return false;
    Column& c = columns_[static_cast<size_t>(index)];
    // Gathers only what the header must know. Subitem and image are kept on our side, and if
    // nothing else changes no message is sent.
    HDITEMA h{};
    if (column->mask & LVCF_FMT) {
        c.format = index == 0 ? ((column->fmt & ~LVCFMT_JUSTIFYMASK) | LVCFMT_LEFT) : column->fmt;
        h.mask |= HDI_FORMAT;
        h.fmt = (c.format & LVCFMT_JUSTIFYMASK) | HDF_STRING;
    }
    if (column->mask & LVCF_TEXT) {
        c.text = column->pszText && !IsTextCallback(column->pszText) ? column->pszText : "";
        h.mask |= HDI_TEXT;
        h.pszText = const_cast<LPSTR>(c.text.c_str());
    }
    if (column->mask & LVCF_SUBITEM) c.subItem = column->iSubItem;
    if (column->mask & LVCF_IMAGE) c.image = column->iImage;
    if (column->mask & LVCF_WIDTH) {
        h.mask |= HDI_WIDTH;
        h.cxy = std::max(0, column->cx);
    }
    if (h.mask) SendMessageA(header_, HDM_SETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&h));
    invalidate();
    return true;
}

// In list view all items share one column width, answered for index 0. The other views except
// report also know index 0 only. The header is the source of the width, and a column it does not
// have gives 0.
int ListView::columnWidth(int index) const
{
    if (view() == LVS_LIST) return index == 0 ? listColumnWidthNow() : 0;
    if (view() != LVS_REPORT && index != 0) return 0;
    HDITEMA h{};
    h.mask = HDI_WIDTH;
    if (!SendMessageA(header_, HDM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&h))) return 0;
    return h.cxy;
}

bool ListView::setColumnWidth(int index, int width)
{
    if (view() == LVS_LIST) {
        // The automatic sizes are negative codes, so list view refuses them here along with zero.
        if (index != 0 || width <= 0) return false;
        listColumnWidth_ = width;
        invalidate();
        return true;
    }
    if (index < 0 || index >= static_cast<int>(columns_.size())) return false;
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        HDC dc = GetDC(hwnd());
        HGDIOBJ old = SelectObject(dc, font());
        int sub = columns_[static_cast<size_t>(index)].subItem;
        int widest = 0;
        // Measures every item, and callback texts are asked of the parent, so automatic sizing
        // grows costly with long lists.
        for (int i = 0; i < count(); ++i) widest = std::max(widest, static_cast<int>(MeasureLabel(dc, itemText(i, sub)).cx));
        widest += 12;
        if (index == 0) {
            // The first column also holds the small and state images, each with a gap of 2 pixels.
            widest += images_[LVSIL_SMALL] ? smallImageSize().cx + 2 : 0;
            widest += images_[LVSIL_STATE] ? stateImageSize().cx + 2 : 0;
        }
        if (width == LVSCW_AUTOSIZE_USEHEADER) {
            // The header text gets a wider margin than the items. Items 80 wide make 92 with their
            // margin, and a header text 90 wide makes 106, so the column becomes 106.
            widest = std::max(widest, static_cast<int>(MeasureLabel(dc, columns_[static_cast<size_t>(index)].text).cx) + 16);
            std::vector<int> order = columnOrder();
            if (!order.empty() && order.back() == index) {
                // The last column takes the rest of the client width.
                RECT c = clientRect();
                // With a client width of 400 and the column starting at 250, it grows to at least
                // 150.
                widest = std::max(widest, static_cast<int>(c.right) - columnLeft(index));
            }
        }
        SelectObject(dc, old);
        ReleaseDC(hwnd(), dc);
        width = widest;
    }
    HDITEMA h{};
    h.mask = HDI_WIDTH;
    h.cxy = std::max(0, width);
    SendMessageA(header_, HDM_SETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&h));
    invalidate();
    return true;
}

// Notifications of our header: passed on to the parent, then acted on.
LRESULT ListView::headerNotify(NMHDR* hdr)
{
    HWND parent = GetParent(hwnd());
    LRESULT answer = parent ? SendMessageA(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
    // The parent saw the notification first and may have destroyed the control. Its answer goes
    // back to the header unchanged, so it can still refuse what the header asks.
    if (!alive()) return answer;
    auto* nm = reinterpret_cast<NMHEADERA*>(hdr);
    switch (hdr->code) {
    case HDN_ITEMCHANGEDA:
    case HDN_TRACKA:
        // Narrower columns can leave the view scrolled past the end of the content.
        clampScroll();
        invalidate();
        break;
    // A column click concerns no item, so the item is -1 and the column number travels as the
    // subitem.
    case HDN_ITEMCLICKA: notifyItem(LVN_COLUMNCLICK, -1, nm->iItem, 0, 0, 0, POINT{0, 0}); break;
    case HDN_DIVIDERDBLCLICKA: setColumnWidth(nm->iItem, LVSCW_AUTOSIZE); break;
    default: break;
    }
    return answer;
}

// --- styles, images, background --------------------------------------------------------------

DWORD ListView::setExtendedStyle(DWORD mask, DWORD value)
{
    DWORD old = extended_;
    if (!mask) mask = 0xFFFFFFFFu;
    extended_ = (extended_ & ~mask) | (value & mask);
    if ((extended_ & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES)) {
        makeCheckBoxImages();
        // Existing items start unchecked unless they already have a state image. The bits are
        // written directly, so the parent gets no change notification for them.
        for (Item& it : items_)
            if (!(it.state & LVIS_STATEIMAGEMASK)) it.state |= INDEXTOSTATEIMAGEMASK(1);
    } else if (!(extended_ & LVS_EX_CHECKBOXES) && (old & LVS_EX_CHECKBOXES)) {
        // The slot is cleared only if it holds our own list; one set by the caller stays. The
        // images are kept in checkBoxes_ for the next time the style is turned on.
        if (images_[LVSIL_STATE] == checkBoxes_) images_[LVSIL_STATE] = nullptr;
        for (Item& it : items_) it.state &= ~LVIS_STATEIMAGEMASK;
    }
    invalidate();
    return old;
}

// Two state images, unchecked and checked, drawn by the layer.
void ListView::makeCheckBoxImages()
{
    if (!checkBoxes_) {
        const int size = 16;
        checkBoxes_ = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 2, 0);
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        // The order matters: state images count from 1, so the unchecked box added first is image
        // 1 and the checked one is image 2.
        for (bool checked : {false, true}) {
            // Made compatible with the screen, because a new memory context holds a monochrome
            // bitmap and would give one of the same kind.
            HBITMAP bmp = CreateCompatibleBitmap(screen, size, size);
            HGDIOBJ old = SelectObject(mem, bmp);
            RECT r{0, 0, size, size};
            // The fill colour is the one given to ImageList_AddMasked below, so whatever the box
            // does not cover becomes transparent.
            FillSolid(mem, r, RGB(255, 0, 255));
            RECT box{1, 1, size - 1, size - 1};
            DrawCheckBox(mem, box, checked);
            // The bitmap has to leave the context first, since the image list cannot work with it
            // while it is selected there.
            SelectObject(mem, old);
            ImageList_AddMasked(checkBoxes_, bmp, RGB(255, 0, 255));
            DeleteObject(bmp);
        }
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
    }
    images_[LVSIL_STATE] = checkBoxes_;
}

HIMAGELIST ListView::setImageList(int which, HIMAGELIST list)
{
    if (which < 0 || which > 2) return nullptr;
    HIMAGELIST old = images_[which];
    images_[which] = list;
    textsChanged();
    needLayout();
    // The control's own check box list is not handed out, because a caller who destroyed the
    // returned list would pull it from under checkBoxes_.
    return old == checkBoxes_ ? nullptr : old;
}

bool ListView::setBackgroundImage(const LVBKIMAGEA* image)
{
    if (!image) return false;
    ULONG source = image->ulFlags & LVBKIF_SOURCE_MASK;
    bool watermark = (image->ulFlags & LVBKIF_TYPE_WATERMARK) != 0;
    if (source == LVBKIF_SOURCE_URL) return false;  // no pictures from addresses here
    // A watermark brings its bitmap in hbm even if no bitmap source is named. Any other source
    // leaves null, which removes the current picture.
    HBITMAP bitmap = (source == LVBKIF_SOURCE_HBITMAP || watermark) ? image->hbm : nullptr;
    // Checked before anything changes, so a handle that is no bitmap leaves the old background in
    // place.
    if (bitmap && GetObjectType(bitmap) != OBJ_BITMAP) return false;
    // A bitmap that is set belongs to the control from now on.
    if (backImage_ && backImage_ != bitmap) DeleteObject(backImage_);
    backImage_ = bitmap;
    backFlags_ = image->ulFlags;
    // Tile offsets are pixels; a watermark sits in the lower right corner.
    backX_ = watermark ? 100 : image->xOffsetPercent;
    backY_ = watermark ? 100 : image->yOffsetPercent;
    invalidate();
    // True only if a picture is now set; removing one answers false although it was carried out.
    return bitmap != nullptr;
}

// The handle returned stays the property of the control, and setting another picture deletes it.
bool ListView::getBackgroundImage(LVBKIMAGEA* image) const
{
    if (!image) return false;
    image->ulFlags = backImage_ ? backFlags_ : LVBKIF_SOURCE_NONE;
    image->hbm = backImage_;
    image->xOffsetPercent = backX_;
    image->yOffsetPercent = backY_;
    return true;
}

// --- label editing ---------------------------------------------------------------------------

// Starts editing an item's text: the parent may refuse with LVN_BEGINLABELEDIT; -1 ends an edit.
HWND ListView::editLabel(int i)
{
    // An open edit is saved before anything else, also when the new index is not valid, which is
    // how -1 ends an edit.
    if (editor_.hwnd()) endLabelEdit(true);
    if (!valid(i) || !alive()) return nullptr;
    if (GetFocus() != hwnd()) SetFocus(hwnd());
    // Scrolls first, because the editor is placed from the label's client rectangle worked out
    // below.
    ensureVisible(i, false);
    std::string text = itemText(i, 0);
    // Fetching a callback text may have run parent code that removed the item.
    if (!valid(i)) return nullptr;
    NMLVDISPINFOA info{};
    info.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    info.item.iItem = i;
    info.item.state = items_[static_cast<size_t>(i)].state;
    info.item.lParam = items_[static_cast<size_t>(i)].param;
    info.item.pszText = text.data();
    info.item.cchTextMax = static_cast<int>(text.size() + 1);
    if (notify(LVN_BEGINLABELEDITA, &info.hdr) != 0 || !alive() || !valid(i)) return nullptr;
    RECT r = itemRect(i, LVIR_LABEL);
    if (view() == LVS_ICON) {
        SIZE spacing = iconSpacing();
        int centre = (r.left + r.right) / 2;
        // In icon view the editor is centred on the label and as wide as a cell: a label from 40
        // to 80 with a spacing of 76 gives 22 to 98.
        r.left = centre - spacing.cx / 2;
        r.right = centre + spacing.cx / 2;
    } else {
        // Short labels still get at least 120 pixels to type in.
        r.right = std::max(r.right, r.left + 120);
    }
    r.bottom = std::max(r.bottom, r.top + lineHeight() + 6);
    InflateRect(&r, 2, 2);
    if (!editor_.open(hwnd(), r, text, font())) return nullptr;
    // Set only after the editor exists. From here on insertItem and deleteItem keep the index in
    // step with the list.
    editItem_ = i;
    return editor_.hwnd();
}

void ListView::endLabelEdit(bool commit)
{
    // The parent may send messages from within the end notification that lead back here; ending_
    // makes such nested calls return at once.
    if (!editor_.hwnd() || ending_) return;
    ending_ = true;
    int i = editItem_;
    // Read before the notification and the close, since the text is gone once the edit control is
    // destroyed.
    std::string text = editor_.text();
    editItem_ = -1;
    if (valid(i)) {
        NMLVDISPINFOA info{};
        info.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
        info.item.iItem = i;
        info.item.state = items_[static_cast<size_t>(i)].state;
        info.item.lParam = items_[static_cast<size_t>(i)].param;
        // A null text tells the parent that the edit was cancelled; its answer is then ignored.
        info.item.pszText = commit ? text.data() : nullptr;
        info.item.cchTextMax = commit ? static_cast<int>(text.size() + 1) : 0;
        // An answer of TRUE takes the new text (callback texts stay the parent's).
        LRESULT accepted = notify(LVN_ENDLABELEDITA, &info.hdr);
        if (alive() && commit && accepted && valid(i) && !items_[static_cast<size_t>(i)].textCallback) {
            items_[static_cast<size_t>(i)].text = text;
            textsChanged();
            invalidateItem(i);
        }
    }
    bool hadFocus = editor_.close();
    // The focus returns to the list only if the editor still had it. If the user moved to another
    // window, it stays there.
    if (alive() && hadFocus) SetFocus(hwnd());
    ending_ = false;
}

// --- input -----------------------------------------------------------------------------------

void ListView::keyDown(UINT vk)
{
    NMLVKEYDOWN nm{};
    nm.wVKey = static_cast<WORD>(vk);
    notify(LVN_KEYDOWN, &nm.hdr);
    // The parent hears of the key before the list acts on it, and may have closed the control or
    // emptied the list.
    if (!alive() || count() == 0) return;
    int focused = nextItem(-1, LVNI_FOCUSED);
    int target = -1;
    switch (vk) {
    case VK_RETURN:
        notify(NM_RETURN);
        if (alive() && focused >= 0) notifyActivate(LVN_ITEMACTIVATE, focused, POINT{0, 0});
        return;
    case VK_SPACE:
        if ((extended_ & LVS_EX_CHECKBOXES) && focused >= 0) {
            UINT s = items_[static_cast<size_t>(focused)].state & LVIS_STATEIMAGEMASK;
            // Image 2 turns into 1 and anything else into 2, so Space switches the box between
            // checked and unchecked.
            setState(focused, INDEXTOSTATEIMAGEMASK(s == INDEXTOSTATEIMAGEMASK(2) ? 1 : 2), LVIS_STATEIMAGEMASK);
        } else if (focused >= 0) {
            setState(focused, LVIS_SELECTED, LVIS_SELECTED);
        }
        return;
    case VK_F2:
        if ((style() & LVS_EDITLABELS) && focused >= 0) editLabel(focused);
        return;
    case VK_HOME: target = 0; break;
    case VK_END: target = count() - 1; break;
    case VK_UP: target = focused < 0 ? 0 : neighbour(focused, LVNI_ABOVE); break;
    case VK_DOWN: target = focused < 0 ? 0 : neighbour(focused, LVNI_BELOW); break;
    case VK_LEFT: target = focused < 0 ? 0 : neighbour(focused, LVNI_TOLEFT); break;
    case VK_RIGHT: target = focused < 0 ? 0 : neighbour(focused, LVNI_TORIGHT); break;
    case VK_PRIOR:
    case VK_NEXT: {
        // A page moves by one item less than fits, so one stays in view for orientation: 10
        // visible items give a step of 9. The target is cut to the list, so from item 5 of 8 a
        // page down ends at 7.
        int step = std::max(1, countPerPage() - 1);
        int from = focused < 0 ? 0 : focused;
        target = std::clamp(from + (vk == VK_NEXT ? step : -step), 0, count() - 1);
        break;
    }
    default: return;
    }
    // No neighbour in that direction means that the key changes nothing.
    if (target < 0) return;
    bool shift = GetKeyState(VK_SHIFT) < 0 && !(style() & LVS_SINGLESEL);
    bool control = GetKeyState(VK_CONTROL) < 0;
    if (control) {
        // With Control just the focus moves, and the selection is left for Space to change.
        setState(target, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (shift && mark_ >= 0) {
        int lo = std::min(mark_, target), hi = std::max(mark_, target);
        int keepMark = mark_;
        // Selects everything between the mark and the target and clears the rest: a mark of 6 and
        // a target of 3 select items 3 to 6.
        for (int k = 0; k < count(); ++k) setState(k, (k >= lo && k <= hi) ? LVIS_SELECTED : 0, LVIS_SELECTED);
        setState(target, LVIS_FOCUSED, LVIS_FOCUSED);
        // setState moved the mark to each newly selected item; without restoring it the next Shift
        // range would start from the wrong end.
        mark_ = keepMark;
    } else {
        selectOnly(target, true);
    }
    if (alive()) ensureVisible(target, false);
}

void ListView::typeAhead(char c)
{
    DWORD now = GetTickCount();
    // More than a second without typing starts a new search. The difference is unsigned, so it
    // stays right when the tick count wraps around.
    if (now - searchTime_ > 1000) search_.clear();
    searchTime_ = now;
    search_ += c;
    int focused = nextItem(-1, LVNI_FOCUSED);
    LVFINDINFOA find{};
    find.flags = LVFI_PARTIAL | LVFI_WRAP;
    find.psz = search_.c_str();
    // findItem begins one behind its start. A first letter thus moves on from the focused item, so
    // searching again finds the next match, while further letters test the focused item again:
    // with focus 4, "b" begins at 5 and "ba" at 4.
    int found = findItem(search_.size() == 1 ? focused : focused - 1, &find);
    if (found >= 0) {
        selectOnly(found, true);
        ensureVisible(found, false);
    }
}

void ListView::mouseDown(POINT p, bool right, bool doubleClick)
{
    // A new press cancels an edit still waiting for its timer, so a double click activates the
    // item instead of editing its label.
    KillTimer(hwnd(), kEditTimer);
    if (editor_.hwnd()) endLabelEdit(true);
    // Noted before the focus is taken, because a click that merely brings the focus here must not
    // start an edit.
    bool hadFocus = GetFocus() == hwnd();
    if (!hadFocus) SetFocus(hwnd());
    if (!alive()) return;
    UINT flags = 0;
    int i = hitTest(p, flags, nullptr);
    if (doubleClick) {
        notifyActivate(NM_DBLCLK, i, p);
        if (alive() && i >= 0 && !(extended_ & LVS_EX_ONECLICKACTIVATE)) notifyActivate(LVN_ITEMACTIVATE, i, p);
        // No press is recorded for a double click, so the release that follows sends no further
        // click notification.
        return;
    }
    // A click on the check box switches it and moves the focus, but leaves the selection as it is
    // and starts no press, so it cannot turn into a drag.
    if (i >= 0 && (flags & LVHT_ONITEMSTATEICON) && (extended_ & LVS_EX_CHECKBOXES) && !right) {
        UINT s = items_[static_cast<size_t>(i)].state & LVIS_STATEIMAGEMASK;
        setState(i, INDEXTOSTATEIMAGEMASK(s == INDEXTOSTATEIMAGEMASK(2) ? 1 : 2), LVIS_STATEIMAGEMASK);
        if (alive() && valid(i)) setState(i, LVIS_FOCUSED, LVIS_FOCUSED);
        return;
    }
    bool control = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    bool multi = !(style() & LVS_SINGLESEL);
    editOnRelease_ = false;
    if (i >= 0) {
        bool wasSelected = (items_[static_cast<size_t>(i)].state & LVIS_SELECTED) != 0;
        if (right) {
            // A right click on a selected item keeps a multiple selection, so that a context menu
            // can act on all of it.
            if (!wasSelected) selectOnly(i, true);
        } else if (control && multi) {
            // Control switches the selection of one item. Both bits are in the mask, so leaving
            // out LVIS_SELECTED clears it while the focus still moves here.
            setState(i, wasSelected ? LVIS_FOCUSED : (LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
        } else if (shift && multi && mark_ >= 0) {
            int lo = std::min(mark_, i), hi = std::max(mark_, i), keepMark = mark_;
            for (int k = 0; k < count(); ++k) setState(k, (k >= lo && k <= hi) ? LVIS_SELECTED : 0, LVIS_SELECTED);
            if (alive() && valid(i)) setState(i, LVIS_FOCUSED, LVIS_FOCUSED);
            mark_ = keepMark;
        } else {
            // Editing needs a click on the label of the one selected item while the list already
            // had the focus. The two searches prove that it is the only one: the first selected
            // item is this one and none follows. The edit itself waits for the release and a
            // timer.
            editOnRelease_ = wasSelected && hadFocus && (style() & LVS_EDITLABELS) && (flags & LVHT_ONITEMLABEL) &&
                             nextItem(-1, LVNI_SELECTED) == i && nextItem(i, LVNI_SELECTED) < 0;
            if (!wasSelected || nextItem(-1, LVNI_SELECTED) != i || nextItem(i, LVNI_SELECTED) >= 0) selectOnly(i, true);
            else setState(i, LVIS_FOCUSED, LVIS_FOCUSED);
        }
    } else if (!control && !shift) {
        // A click on empty space without modifiers clears the selection but leaves the focused
        // item.
        for (int k = 0; k < count(); ++k) setState(k, 0, LVIS_SELECTED);
    }
    if (!alive()) return;
    pressItem_ = i;
    pressPoint_ = p;
    pressRight_ = right;
    pressActive_ = true;
    // Capture brings the release here even if the mouse has left the window, so the press can be
    // ended properly.
    SetCapture(hwnd());
}

void ListView::mouseMove(POINT p, WPARAM keys)
{
    if (!pressActive_ || pressItem_ < 0) return;
    // The button is already up, so its release was missed and this movement is no drag.
    if (!(keys & (pressRight_ ? MK_RBUTTON : MK_LBUTTON))) return;
    // Either axis alone can start the drag, but it must exceed the limit: with a limit of 4,
    // moving by 4 is still a click and moving by 5 is a drag.
    if (std::abs(p.x - pressPoint_.x) <= GetSystemMetrics(SM_CXDRAG) &&
        std::abs(p.y - pressPoint_.y) <= GetSystemMetrics(SM_CYDRAG))
        return;
    // The drag begins: the parent takes over the mouse.
    int i = pressItem_;
    POINT at = pressPoint_;
    bool right = pressRight_;
    // Cleared before the capture is released, so that WM_CAPTURECHANGED does not report a
    // cancelled press. The values needed for the notification were copied above.
    pressActive_ = false;
    pressItem_ = -1;
    editOnRelease_ = false;
    if (GetCapture() == hwnd()) ReleaseCapture();
    notifyItem(right ? LVN_BEGINRDRAG : LVN_BEGINDRAG, i, 0, 0, 0, 0, at);
}

void ListView::mouseUp(POINT p, bool right)
{
    // The release must match the button that was pressed. The press state is reset in any case,
    // but without a match no click is reported.
    bool wasPressed = pressActive_ && pressRight_ == right;
    bool startEdit = editOnRelease_ && !right;
    pressActive_ = false;
    pressItem_ = -1;
    editOnRelease_ = false;
    if (GetCapture() == hwnd()) ReleaseCapture();
    if (!wasPressed) return;
    UINT flags = 0;
    int i = hitTest(p, flags, nullptr);
    if (right) {
        // Any answer other than 0 means the parent handled the right click, and no context menu
        // message follows.
        if (notifyActivate(NM_RCLICK, i, p) != 0 || !alive()) return;
        POINT screen = p;
        ClientToScreen(hwnd(), &screen);
        // The context menu message carries screen coordinates, unlike the client coordinates of
        // the mouse messages.
        SendMessageA(hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd()), MAKELPARAM(screen.x, screen.y));
        return;
    }
    notifyActivate(NM_CLICK, i, p);
    if (!alive()) return;
    if (i >= 0 && (extended_ & LVS_EX_ONECLICKACTIVATE)) notifyActivate(LVN_ITEMACTIVATE, i, p);
    // Waits for the double click time before editing, so that a second click can still arrive and
    // cancel the timer in mouseDown.
    if (alive() && startEdit && i >= 0) SetTimer(hwnd(), kEditTimer, GetDoubleClickTime(), nullptr);
}

// Forgets the press without a click or drag notification and tells the parent that the capture was
// lost. It does not release the capture, as another window has it by now.
void ListView::cancelPress()
{
    pressActive_ = false;
    pressItem_ = -1;
    editOnRelease_ = false;
    notify(NM_RELEASEDCAPTURE);
}

bool RegisterListView()
{
    // Windows sends double click messages only to classes with CS_DBLCLKS; without it the second
    // click would arrive as a plain press and items would not be activated.
    return RegisterControlClass(WC_LISTVIEWA, ControlProc<ListView>, CS_DBLCLKS, IDC_ARROW);
}

}  // namespace korvelin::comctl
