/*
 * Implements the window procedure and behaviour of a tree view control: messages come in through
 * handle(), act on a tree of heap nodes hanging from the hidden root_, and leave as notifications
 * to the parent. An HTREEITEM is a node pointer in disguise, so live_, the set of existing nodes,
 * decides whether a handle is still good. Changes to the tree only mark rows and layout as stale;
 * the row list and scroll position are brought up to date when next needed. A notification can run
 * parent code that deletes items or ends the control, so code that sends one must recheck alive()
 * and live_ before touching a node again. Label editing, dragging and delayed click-to-edit are
 * small state machines kept in editNode_, ending_ and the press fields.
 */
#include "comctl/TreeView.h"

#include "comctl/ControlClasses.h"

#include "win32/gdi/Gdi.h"
#include "win32/kernel/Time.h"
#include "win32/user/User.h"

#include <algorithm>
#include <cstring>

namespace korvelin::comctl {

namespace {

constexpr UINT_PTR kEditTimer = 1;
// Size in bytes of the buffer lent to the parent when it supplies an item's text on demand; text
// written there is cut at this length.
constexpr int kTextBuffer = 1024;
// Colour key for the masked image lists built here: pixels of this exact colour turn transparent,
// so nothing that should stay visible may be drawn in it.
constexpr COLORREF kKey = RGB(255, 0, 255);

}  // namespace

TreeView::TreeView(HWND hwnd, const CREATESTRUCTA* create) : ControlWindow(hwnd)
{
    // The root is the unseen parent of the top-level items. It has to stay expanded, and does:
    // expand() refuses it, and setItem() can't reach it because it is never entered in live_.
    root_.state = TVIS_EXPANDED;
    if (create && (create->style & TVS_CHECKBOXES)) makeCheckBoxImages();
}

TreeView::~TreeView()
{
    // Frees nodes without telling the parent; the TVN_DELETEITEM notifications belong to remove(),
    // which WM_DESTROY runs earlier. Of the image lists only checkBoxes_ is owned here; lists set
    // by TVM_SETIMAGELIST are left to whoever supplied them.
    for (Node* kid : root_.kids) removeSubtree(kid);
    if (checkBoxes_) ImageList_Destroy(checkBoxes_);
}

// Frees a node after its descendants and takes each out of live_. It does not unlink the node from
// its parent's kids, nor clear caret_, drop_ and similar pointers, so the caller must do both.
void TreeView::removeSubtree(Node* node)
{
    for (Node* kid : node->kids) removeSubtree(kid);
    live_.erase(node);
    delete node;
}

// Turns a handle from outside into a node, or null if it is null or not in live_. The lookup
// compares the pointer without dereferencing it, so a handle to a deleted item can be tested.
// TVI_ROOT gives null too, which is why messages that accept the root test for it first.
TreeView::Node* TreeView::fromHandle(HTREEITEM item) const
{
    auto* node = reinterpret_cast<Node*>(item);
    return node && live_.count(node) ? node : nullptr;
}

// Handles the control's messages and passes the rest to ControlWindow::handle(). Item handles go
// through fromHandle() before use, so an unknown one ends in a failure result or is treated as no
// item.
LRESULT TreeView::handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_DESTROY:
        // The edit is cancelled while its item still exists, so the parent gets the end-of-edit
        // notification before the deletion notifications that remove() sends for every item.
        if (editor_.hwnd()) endLabelEdit(false);
        remove(&root_);
        return 0;
    case TVM_INSERTITEMA: return reinterpret_cast<LRESULT>(insert(reinterpret_cast<const TVINSERTSTRUCTA*>(lParam)));
    case TVM_DELETEITEM: {
        auto item = reinterpret_cast<HTREEITEM>(lParam);
        if (!item || item == TVI_ROOT) return remove(&root_);
        Node* n = fromHandle(item);
        return n ? remove(n) : FALSE;
    }
    case TVM_EXPAND: {
        auto item = reinterpret_cast<HTREEITEM>(lParam);
        Node* n = item == TVI_ROOT ? &root_ : fromHandle(item);
        return n ? expand(n, static_cast<UINT>(wParam), false) : FALSE;
    }
    case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return FALSE;
        HTREEITEM item;
        // The caller passes the item handle in the first bytes of the same RECT that receives the
        // answer. It must be copied out before the rectangle is written, and memcpy avoids reading
        // a RECT through a pointer of another type.
        std::memcpy(&item, r, sizeof item);
        Node* n = fromHandle(item);
        int row = n ? rowOf(n) : -1;
        if (row < 0) return FALSE;
        RowBox box = rowBox(row);
        *r = wParam ? box.label : box.line;
        return TRUE;
    }
    // The root is not in live_, so this counts real items only.
    case TVM_GETCOUNT: return static_cast<LRESULT>(live_.size());
    case TVM_GETINDENT: return indent_;
    case TVM_SETINDENT:
        indent_ = std::max(static_cast<int>(wParam), 5);
        invalidate();
        return 0;
    case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? stateImages_ : images_);
    case TVM_SETIMAGELIST: {
        HIMAGELIST& slot = wParam == TVSIL_STATE ? stateImages_ : images_;
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        invalidate();
        // The built-in check box list stays owned by the control, so it is reported as no previous
        // list. A caller who destroyed a returned list would otherwise leave checkBoxes_ dangling
        // for the destructor.
        return reinterpret_cast<LRESULT>(old == checkBoxes_ ? nullptr : old);
    }
    case TVM_GETNEXTITEM: return reinterpret_cast<LRESULT>(nextItem(reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam)));
    case TVM_SELECTITEM: {
        auto item = reinterpret_cast<HTREEITEM>(lParam);
        Node* n = fromHandle(item);
        // A null item is a valid request to clear the selection, but a non-null handle that no
        // longer resolves must fail instead of being taken as null.
        if (item && !n) return FALSE;
        return select(n, static_cast<UINT>(wParam), TVC_UNKNOWN);
    }
    case TVM_GETITEMA: return getItem(reinterpret_cast<TVITEMA*>(lParam), false);
    case TVM_SETITEMA: return setItem(reinterpret_cast<const TVITEMA*>(lParam), false);
    case TVM_EDITLABELA: return reinterpret_cast<LRESULT>(editLabel(fromHandle(reinterpret_cast<HTREEITEM>(lParam))));
    case TVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(editor_.hwnd());
    case TVM_ENDEDITLABELNOW:
        if (!editor_.hwnd()) return FALSE;
        // The sense of wParam is inverted here: nonzero means cancel. In LabelEditor::kEndMessage
        // below, nonzero means commit.
        endLabelEdit(wParam == 0);
        return TRUE;
    case TVM_GETVISIBLECOUNT: return visibleCount();
    case TVM_HITTEST: {
        auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (!info) return 0;
        info->hItem = handleOf(hitTest(info->pt, info->flags));
        return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_CREATEDRAGIMAGE: return reinterpret_cast<LRESULT>(createDragImage(fromHandle(reinterpret_cast<HTREEITEM>(lParam))));
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB: {
        Node* parent = nullptr;
        PFNTVCOMPARE compare = nullptr;
        LPARAM param = 0;
        if (msg == TVM_SORTCHILDREN) {
            auto item = reinterpret_cast<HTREEITEM>(lParam);
            parent = !item || item == TVI_ROOT ? &root_ : fromHandle(item);
        } else {
            auto* cb = reinterpret_cast<const TVSORTCB*>(lParam);
            if (!cb || !cb->lpfnCompare) return FALSE;
            parent = !cb->hParent || cb->hParent == TVI_ROOT ? &root_ : fromHandle(cb->hParent);
            compare = cb->lpfnCompare;
            param = cb->lParam;
        }
        return parent ? sortChildren(parent, wParam != 0, compare, param) : FALSE;
    }
    case TVM_ENSUREVISIBLE: {
        Node* n = fromHandle(reinterpret_cast<HTREEITEM>(lParam));
        return n ? ensureVisible(n) : FALSE;
    }
    case TVM_GETISEARCHSTRINGA: {
        // With a null buffer only the length is returned, so a caller can ask for the size first.
        // The length excludes the terminator, for which the copy allows one more byte.
        if (auto* out = reinterpret_cast<LPSTR>(lParam)) CopyText(search_, out, static_cast<int>(search_.size() + 1));
        return static_cast<LRESULT>(search_.size());
    }
    case TVM_SETTOOLTIPS: {
        HWND old = tooltips_;
        tooltips_ = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(tooltips_);
    case TVM_SETINSERTMARK: {
        Node* n = fromHandle(reinterpret_cast<HTREEITEM>(lParam));
        insertMark_ = n;
        insertAfter_ = wParam != 0;
        invalidate();
        return TRUE;
    }
    case TVM_SETINSERTMARKCOLOR: { COLORREF old = markColour_; markColour_ = static_cast<COLORREF>(lParam); invalidate(); return old; }
    case TVM_GETINSERTMARKCOLOR: return markColour_;
    case TVM_SETITEMHEIGHT: {
        int old = itemHeight();
        // The height is read as a signed 16-bit value, so -1 arrives as negative and, like 0, is
        // stored as 0, meaning no explicit height. Odd heights are rounded up unless the style
        // allows them: 17 becomes 18, while 18 stays 18.
        int h = static_cast<SHORT>(LOWORD(wParam));
        height_ = h <= 0 ? 0 : (h + ((style() & TVS_NONEVENHEIGHT) ? 0 : (h & 1)));
        structureChanged();
        return old;
    }
    case TVM_GETITEMHEIGHT: return itemHeight();
    case TVM_SETBKCOLOR: {
        COLORREF old = background_;
        background_ = static_cast<COLORREF>(lParam);
        invalidate();
        // CLR_DEFAULT marks a colour that was never set, and callers see that as -1. The text
        // colour follows the same convention.
        return old == CLR_DEFAULT ? static_cast<LRESULT>(-1) : static_cast<LRESULT>(old);
    }
    case TVM_GETBKCOLOR: return background_ == CLR_DEFAULT ? static_cast<LRESULT>(-1) : static_cast<LRESULT>(background_);
    case TVM_SETTEXTCOLOR: {
        COLORREF old = text_;
        text_ = static_cast<COLORREF>(lParam);
        invalidate();
        return old == CLR_DEFAULT ? static_cast<LRESULT>(-1) : static_cast<LRESULT>(old);
    }
    case TVM_GETTEXTCOLOR: return text_ == CLR_DEFAULT ? static_cast<LRESULT>(-1) : static_cast<LRESULT>(text_);
    case TVM_SETLINECOLOR: { COLORREF old = lines_; lines_ = static_cast<COLORREF>(lParam); invalidate(); return old; }
    case TVM_GETLINECOLOR: return lines_;
    case TVM_SETSCROLLTIME: { UINT old = scrollTime_; scrollTime_ = static_cast<UINT>(wParam); return old; }
    case TVM_GETSCROLLTIME: return scrollTime_;
    case TVM_GETITEMSTATE: {
        Node* n = fromHandle(reinterpret_cast<HTREEITEM>(wParam));
        return n ? (n->state & static_cast<UINT>(lParam)) : 0;
    }
    case LabelEditor::kEndMessage:
        // The message can arrive after the edit has already ended by another route, so it counts
        // only while an editor window exists.
        if (editor_.hwnd()) endLabelEdit(wParam != 0);
        return 0;
    case WM_STYLECHANGED:
        if (wParam == static_cast<WPARAM>(GWL_STYLE)) {
            auto* ss = reinterpret_cast<const STYLESTRUCT*>(lParam);
            // Images are set up only when the style goes from off to on; other style changes leave
            // the current state image list alone.
            if (ss && (ss->styleNew & TVS_CHECKBOXES) && !(ss->styleOld & TVS_CHECKBOXES)) makeCheckBoxImages();
            invalidate();
        }
        return 0;
    case WM_SIZE: structureChanged(); return 0;
    // Inside a dialog, the arrow keys would otherwise move the focus between controls and never
    // reach keyDown().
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
        // Control characters and the space are kept out of the search string; space is the check
        // box key in keyDown().
        if (wParam >= 0x21) typeAhead(static_cast<char>(wParam));
        return 0;
    case WM_LBUTTONDOWN: mouseDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, false, false); return 0;
    case WM_LBUTTONDBLCLK: mouseDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, false, true); return 0;
    case WM_RBUTTONDOWN: mouseDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, true, false); return 0;
    case WM_LBUTTONUP: mouseUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, false); return 0;
    case WM_RBUTTONUP: mouseUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, true); return 0;
    case WM_MOUSEMOVE: mouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam); return 0;
    case WM_CAPTURECHANGED:
        // Reports only a capture taken away by another window during a press. mouseUp() and
        // mouseMove() clear pressActive_ before they release the capture, so their own release
        // does not end up here.
        if (pressActive_ && reinterpret_cast<HWND>(lParam) != hwnd()) {
            pressActive_ = false;
            pressNode_ = nullptr;
            notify(NM_RELEASEDCAPTURE);
        }
        return 0;
    case WM_TIMER:
        if (wParam == kEditTimer) {
            // Windows timers repeat, so this one is stopped first to make it fire once per click.
            // The caret item is edited, whichever it is by now, and nothing happens if the
            // selection is gone.
            KillTimer(hwnd(), kEditTimer);
            if (caret_) editLabel(caret_);
            return 0;
        }
        break;
    // One wheel notch is WHEEL_DELTA, which moves three rows: a delta of +120 gives top_ - 3, and
    // -120 gives top_ + 3.
    case WM_MOUSEWHEEL: scrollTo(top_ - GET_WHEEL_DELTA_WPARAM(wParam) * 3 / WHEEL_DELTA, left_); return 0;
    case WM_VSCROLL: {
        int page = std::max(1, visibleCount());
        switch (LOWORD(wParam)) {
        case 0: scrollTo(top_ - 1, left_); break;
        case 1: scrollTo(top_ + 1, left_); break;
        case 2: scrollTo(top_ - page, left_); break;
        case 3: scrollTo(top_ + page, left_); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: {
            // The thumb position is asked for through SCROLLINFO because the message itself
            // carries only 16 bits, too few for long trees. The other cases pass their target
            // unchecked; from row 0, one line up asks scrollTo() for -1.
            SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
            GetScrollInfo(hwnd(), SB_VERT, &si);
            scrollTo(si.nTrackPos, left_);
            break;
        }
        case SB_TOP: scrollTo(0, left_); break;
        case SB_BOTTOM: scrollTo(static_cast<int>(rows().size()), left_); break;
        default: break;
        }
        return 0;
    }
    case WM_HSCROLL: {
        RECT c = clientRect();
        switch (LOWORD(wParam)) {
        case 0: scrollTo(top_, left_ - indent_); break;
        case 1: scrollTo(top_, left_ + indent_); break;
        case 2: scrollTo(top_, left_ - c.right); break;
        case 3: scrollTo(top_, left_ + c.right); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: {
            SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
            GetScrollInfo(hwnd(), SB_HORZ, &si);
            scrollTo(top_, si.nTrackPos);
            break;
        }
        default: break;
        }
        return 0;
    }
    default: break;
    }
    return ControlWindow::handle(msg, wParam, lParam);
}

// --- items -----------------------------------------------------------------------------------

HTREEITEM TreeView::insert(const TVINSERTSTRUCTA* in)
{
    if (!in) return nullptr;
    Node* parent = !in->hParent || in->hParent == TVI_ROOT ? &root_ : fromHandle(in->hParent);
    if (!parent) return nullptr;
    const TVITEMA& item = in->item;
    auto* n = new Node;
    if (item.mask & TVIF_TEXT) {
        if (IsTextCallback(item.pszText)) n->textCallback = true;
        else if (item.pszText) n->text = item.pszText;
    }
    if (item.mask & TVIF_IMAGE) n->image = item.iImage;
    // Without a separate selected image the normal one serves both states, so the icon does not
    // change when the item is selected.
    if (item.mask & TVIF_SELECTEDIMAGE) n->selectedImage = item.iSelectedImage;
    else if (item.mask & TVIF_IMAGE) n->selectedImage = item.iImage;
    if (item.mask & TVIF_CHILDREN) n->children = item.cChildren;
    if (item.mask & TVIF_PARAM) n->param = item.lParam;
    // Selection and drop highlight are dropped from the initial state because caret_ and drop_
    // track them, and a new node is neither. Setting the bits alone would show a second selected
    // item.
    if (item.mask & TVIF_STATE) n->state = item.state & item.stateMask & ~(TVIS_SELECTED | TVIS_DROPHILITED);
    if (item.mask & TVIF_INTEGRAL) n->integral = std::max(1, in->itemex.iIntegral);
    if ((style() & TVS_CHECKBOXES) && !(n->state & TVIS_STATEIMAGEMASK)) n->state |= INDEXTOSTATEIMAGEMASK(1);
    n->parent = parent;
    std::vector<Node*>& kids = parent->kids;
    auto at = kids.end();
    if (in->hInsertAfter == TVI_FIRST) {
        at = kids.begin();
    } else if (in->hInsertAfter == TVI_SORT) {
        // Finds the first sibling that must follow the new item. Siblings with callback text count
        // as last, and a new callback item goes to the end. Equal text goes after what is there:
        // with "apple", "Pear" and a callback item present, "pear" lands between "Pear" and the
        // callback item. The result is sorted only if the siblings already were.
        at = std::find_if(kids.begin(), kids.end(), [&](Node* k) {
            return !n->textCallback && (k->textCallback || CompareTextNoCase(n->text, k->text) < 0);
        });
    } else if (in->hInsertAfter != TVI_LAST) {
        // If the given item is unknown or has a different parent, the search finds nothing and the
        // new item is appended.
        Node* after = fromHandle(in->hInsertAfter);
        auto it = std::find(kids.begin(), kids.end(), after);
        if (it != kids.end()) at = it + 1;
    }
    kids.insert(at, n);
    live_.insert(n);
    structureChanged();
    return handleOf(n);
}

// Deletes an item and its descendants (the root: every item) with TVN_DELETEITEM for each,
// children first; a selected item hands the selection to a neighbour first.
bool TreeView::remove(Node* node)
{
    bool all = node == &root_;
    // Ends an edit inside the doomed subtree first, while its node still exists for the
    // end-of-edit notification.
    if (editNode_ && (editNode_ == node || isAncestor(node, editNode_))) endLabelEdit(false);
    if (!alive() && !all) return false;
    if (caret_ && (caret_ == node || isAncestor(node, caret_))) {
        if (all) {
            caret_ = nullptr;
        } else {
            // Picks the new selection: next sibling, else previous, else the parent unless that is
            // the root, else nothing. With siblings A, B, C, removing B selects C and removing C
            // selects B.
            std::vector<Node*>& siblings = node->parent->kids;
            auto it = std::find(siblings.begin(), siblings.end(), node);
            Node* next = nullptr;
            if (it != siblings.end() && it + 1 != siblings.end()) next = *(it + 1);
            else if (it != siblings.begin() && it != siblings.end()) next = *(it - 1);
            else if (node->parent != &root_) next = node->parent;
            // The parent may refuse the new selection, but the old one can't survive the deletion,
            // so it is cleared by force. If a handler deleted this very node in the meantime, the
            // work is already done.
            if (!changeSelection(next, TVC_UNKNOWN) && live_.count(node)) {
                if (live_.count(caret_)) caret_->state &= ~TVIS_SELECTED;
                caret_ = nullptr;
            }
            if (!live_.count(node)) return true;
        }
    }
    // Post-order list first: handlers of TVN_DELETEITEM see a tree that is still whole.
    std::vector<Node*> order;
    // Each stack entry holds a node and the index of its next child to visit, so deep trees cost
    // no call depth. The child is copied out before emplace_back() because that may move the stack
    // and invalidate n and k. Top-level A with children B and C, then D, gives the order B, C, A,
    // D.
    std::vector<std::pair<Node*, size_t>> stack{{node, 0}};
    while (!stack.empty()) {
        auto& [n, k] = stack.back();
        if (k < n->kids.size()) {
            Node* kid = n->kids[k++];
            stack.emplace_back(kid, 0);
        } else {
            if (n != &root_) order.push_back(n);
            stack.pop_back();
        }
    }
    for (Node* n : order) {
        // A handler may itself have deleted items listed further on; those are skipped.
        if (!live_.count(n)) continue;
        NMTREEVIEWA nm{};
        nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
        nm.itemOld.hItem = handleOf(n);
        nm.itemOld.lParam = n->param;
        notify(TVN_DELETEITEMA, &nm.hdr);
    }
    if (!live_.count(node) && !all) return true;
    if (all) {
        for (Node* kid : root_.kids) removeSubtree(kid);
        root_.kids.clear();
        caret_ = drop_ = insertMark_ = pressNode_ = nullptr;
        top_ = left_ = 0;
    } else {
        std::vector<Node*>& siblings = node->parent->kids;
        // Unlinking comes first because removeSubtree() leaves the parent's list alone and would
        // leave a dangling entry there.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
        // These pointers must be cleared before the nodes are freed: isAncestor() climbs the
        // parent links of the very nodes about to go.
        for (Node** p : {&caret_, &drop_, &insertMark_, &pressNode_})
            if (*p && (*p == node || isAncestor(node, *p))) *p = nullptr;
        removeSubtree(node);
    }
    if (alive()) structureChanged();
    return true;
}

// Climbs from the node's parent upwards, so a node is not its own ancestor; callers that want to
// include it compare separately. A null node gives false.
bool TreeView::isAncestor(Node* ancestor, Node* node) const
{
    for (Node* p = node ? node->parent : nullptr; p; p = p->parent)
        if (p == ancestor) return true;
    return false;
}

// Marks the row list and layout stale and asks for a repaint without computing anything, so a long
// run of inserts does not pay for a new layout each time.
void TreeView::structureChanged()
{
    rowsValid_ = false;
    layoutDirty_ = true;
    invalidate();
}

// Brings the scroll position back in range if the tree changed since the last call. The dirty flag
// is cleared before clampScroll(), so a change made while it runs sets the flag again and is kept
// for the next call; inLayout_ turns nested calls into no-ops.
void TreeView::ensureLayout()
{
    if (!layoutDirty_ || inLayout_) return;
    inLayout_ = true;
    layoutDirty_ = false;
    clampScroll();
    inLayout_ = false;
}

// Returns the stored text, or asks the parent for it when the item uses callback text. The result
// is also empty when the handler deleted the node, so callers must check live_ before using the
// node again.
std::string TreeView::nodeText(Node* node)
{
    if (!node->textCallback) return node->text;
    char buffer[kTextBuffer] = {};
    NMTVDISPINFOA info{};
    info.item.mask = TVIF_TEXT;
    info.item.hItem = handleOf(node);
    info.item.state = node->state;
    info.item.lParam = node->param;
    info.item.pszText = buffer;
    info.item.cchTextMax = kTextBuffer;
    notify(TVN_GETDISPINFOA, &info.hdr);
    if (!live_.count(node) || !info.item.pszText || IsTextCallback(info.item.pszText)) return {};
    // The parent may fill the lent buffer or point pszText at its own string. The buffer is read
    // with a length limit because a full one may lack a terminator; the parent's string has to be
    // terminated.
    std::string text = info.item.pszText == buffer ? std::string(buffer, strnlen(buffer, kTextBuffer)) : std::string(info.item.pszText);
    // TVIF_DI_SETITEM means the answer may be kept: the text is stored and the parent is not asked
    // again.
    if (info.item.mask & TVIF_DI_SETITEM) {
        node->text = text;
        node->textCallback = false;
    }
    return text;
}

// Returns the image index for the wanted state, asking the parent if it is set to callback. Normal
// and selected images are independent, so one may be fixed while the other is asked for. Gives -1
// if the handler deleted the node.
int TreeView::nodeImage(Node* node, bool selected)
{
    int image = selected ? node->selectedImage : node->image;
    if (image != I_IMAGECALLBACK) return image;
    NMTVDISPINFOA info{};
    info.item.mask = selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE;
    info.item.hItem = handleOf(node);
    info.item.state = node->state;
    info.item.lParam = node->param;
    notify(TVN_GETDISPINFOA, &info.hdr);
    if (!live_.count(node)) return -1;
    int answer = selected ? info.item.iSelectedImage : info.item.iImage;
    if (info.item.mask & TVIF_DI_SETITEM) (selected ? node->selectedImage : node->image) = answer;
    return answer;
}

// Existing children outweigh the declared count. A positive count with no children yet still makes
// the item expandable, which lets a parent add the children when TVN_ITEMEXPANDING arrives.
bool TreeView::hasChildren(Node* node)
{
    if (!node->kids.empty()) return true;
    if (node->children != I_CHILDRENCALLBACK) return node->children > 0;
    NMTVDISPINFOA info{};
    info.item.mask = TVIF_CHILDREN;
    info.item.hItem = handleOf(node);
    info.item.lParam = node->param;
    notify(TVN_GETDISPINFOA, &info.hdr);
    if (!live_.count(node)) return false;
    if (info.item.mask & TVIF_DI_SETITEM) node->children = info.item.cChildren;
    return info.item.cChildren > 0;
}

bool TreeView::getItem(TVITEMA* item, bool)
{
    if (!item) return false;
    Node* n = fromHandle(item->hItem);
    if (!n) return false;
    if (item->mask & TVIF_TEXT) CopyText(nodeText(n), item->pszText, item->cchTextMax);
    // Fetching the text may have called the parent, who may have deleted the item. The same holds
    // for the images, hence the second check below.
    if (!live_.count(n)) return false;
    if (item->mask & TVIF_IMAGE) item->iImage = nodeImage(n, false);
    if (item->mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = nodeImage(n, true);
    if (!live_.count(n)) return false;
    if (item->mask & TVIF_STATE) item->state = n->state & item->stateMask;
    if (item->mask & TVIF_PARAM) item->lParam = n->param;
    if (item->mask & TVIF_CHILDREN) item->cChildren = n->kids.empty() ? n->children : 1;
    if (item->mask & TVIF_INTEGRAL) reinterpret_cast<TVITEMEXA*>(item)->iIntegral = n->integral;
    return true;
}

bool TreeView::setItem(const TVITEMA* item, bool)
{
    if (!item) return false;
    Node* n = fromHandle(item->hItem);
    if (!n) return false;
    if (item->mask & TVIF_TEXT) {
        // New text replaces callback mode and the reverse, so an item never keeps old text next to
        // the callback flag. A null pointer clears the text.
        n->textCallback = IsTextCallback(item->pszText);
        n->text = item->pszText && !n->textCallback ? item->pszText : "";
    }
    if (item->mask & TVIF_IMAGE) n->image = item->iImage;
    if (item->mask & TVIF_SELECTEDIMAGE) n->selectedImage = item->iSelectedImage;
    if (item->mask & TVIF_CHILDREN) n->children = item->cChildren;
    if (item->mask & TVIF_PARAM) n->param = item->lParam;
    if (item->mask & TVIF_INTEGRAL) n->integral = std::max(1, reinterpret_cast<const TVITEMEXA*>(item)->iIntegral);
    if (item->mask & TVIF_STATE) {
        UINT old = n->state;
        // Only bits in stateMask change. An item with TVIS_EXPANDED and TVIS_EXPANDEDONCE (0x60),
        // given mask 0x20 and state 0, ends with 0x40.
        n->state = (n->state & ~item->stateMask) | (item->state & item->stateMask);
        if ((old ^ n->state) & TVIS_EXPANDED) rowsValid_ = false;
        if ((n->state & TVIS_DROPHILITED) && !(old & TVIS_DROPHILITED)) drop_ = n;
        else if (!(n->state & TVIS_DROPHILITED) && drop_ == n) drop_ = nullptr;
    }
    structureChanged();
    return true;
}

// Resolves relations in two steps: the first switch answers codes that need no valid item, the
// second those that start from one. The hidden root is never returned; the parent of a top-level
// item is null.
HTREEITEM TreeView::nextItem(HTREEITEM item, UINT code)
{
    Node* n = fromHandle(item);
    auto sibling = [](Node* node, int step) -> Node* {
        const std::vector<Node*>& kids = node->parent->kids;
        auto it = std::find(kids.begin(), kids.end(), node);
        if (it == kids.end()) return nullptr;
        if (step > 0) return it + 1 != kids.end() ? *(it + 1) : nullptr;
        return it != kids.begin() ? *(it - 1) : nullptr;
    };
    switch (code) {
    case TVGN_ROOT: return root_.kids.empty() ? nullptr : handleOf(root_.kids.front());
    case TVGN_CARET: return handleOf(caret_);
    case TVGN_DROPHILITE: return handleOf(drop_);
    case TVGN_FIRSTVISIBLE: {
        // After deletions top_ may point past the last row, so the scroll position is clamped
        // before it is used as an index.
        ensureLayout();
        const std::vector<Row>& r = rows();
        return top_ < static_cast<int>(r.size()) ? handleOf(r[static_cast<size_t>(top_)].node) : nullptr;
    }
    case TVGN_LASTVISIBLE: {
        // This is the last row of the expanded tree, which may lie below the visible area.
        const std::vector<Row>& r = rows();
        return r.empty() ? nullptr : handleOf(r.back().node);
    }
    case TVGN_CHILD: {
        Node* parent = !item || item == TVI_ROOT ? &root_ : n;
        return parent && !parent->kids.empty() ? handleOf(parent->kids.front()) : nullptr;
    }
    default: break;
    }
    if (!n) return nullptr;
    switch (code) {
    case TVGN_NEXT: return handleOf(sibling(n, 1));
    case TVGN_PREVIOUS: return handleOf(sibling(n, -1));
    case TVGN_PARENT: return n->parent == &root_ ? nullptr : handleOf(n->parent);
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        int row = rowOf(n);
        if (row < 0) return nullptr;
        const std::vector<Row>& r = rows();
        int next = row + (code == TVGN_NEXTVISIBLE ? 1 : -1);
        return next >= 0 && next < static_cast<int>(r.size()) ? handleOf(r[static_cast<size_t>(next)].node) : nullptr;
    }
    default: return nullptr;
    }
}

bool TreeView::select(Node* node, UINT code, UINT action)
{
    switch (code) {
    case TVGN_CARET:
        // Ancestors are opened before the selection moves so that the item has a row. Their
        // handlers may delete it, in which case the selection stays as it was.
        if (node) {
            for (Node* p = node->parent; p && p != &root_; p = p->parent)
                if (!(p->state & TVIS_EXPANDED)) expand(p, TVE_EXPAND, false);
            if (!alive() || !live_.count(node)) return false;
        }
        if (!changeSelection(node, action)) return false;
        if (node && alive() && live_.count(node)) ensureVisible(node);
        return true;
    case TVGN_DROPHILITE:
        // The drop highlight belongs to one item at a time, so it leaves the old one before the
        // new one takes it. The selection is not affected.
        if (drop_ && live_.count(drop_)) drop_->state &= ~TVIS_DROPHILITED;
        drop_ = node;
        if (node) node->state |= TVIS_DROPHILITED;
        invalidate();
        return true;
    case TVGN_FIRSTVISIBLE: {
        if (!node) return false;
        // A row exists only when all ancestors are expanded, so they are opened first; the row
        // number must be read afterwards because opening them shifts rows.
        ensureVisible(node);
        int row = rowOf(node);
        if (row < 0) return false;
        scrollTo(row, left_);
        return true;
    }
    default: return false;
    }
}

// TVN_SELCHANGING may refuse; TVN_SELCHANGED follows the change.
bool TreeView::changeSelection(Node* node, UINT action)
{
    // Selecting the current item again succeeds without notifying anyone. Past this point the
    // parent can refuse, and false then means that caret_ was not changed here.
    if (node == caret_) return true;
    Node* old = caret_;
    if (notifyTree(TVN_SELCHANGINGA, action, old, node, POINT{0, 0}) != 0 || !alive()) return false;
    if (node && !live_.count(node)) return false;
    if (old && live_.count(old)) old->state &= ~TVIS_SELECTED;
    caret_ = node;
    if (node) node->state |= TVIS_SELECTED;
    invalidate();
    // The change handler needs the old item's state and param, which are read from the node, so it
    // is passed only if it still exists.
    notifyTree(TVN_SELCHANGEDA, action, old && live_.count(old) ? old : nullptr, node, POINT{0, 0});
    return true;
}

// Sends a tree notification with the old and new item filled in from their nodes. A null item
// leaves its part zeroed, mask included. Callers of the "-ing" codes treat a nonzero result as
// refusal.
LRESULT TreeView::notifyTree(UINT code, UINT action, Node* oldNode, Node* newNode, POINT at)
{
    NMTREEVIEWA nm{};
    nm.action = action;
    auto fill = [](TVITEMA& item, Node* n) {
        if (!n) return;
        item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
        item.hItem = handleOf(n);
        item.state = n->state;
        item.stateMask = 0xFFFFFFFFu;
        item.lParam = n->param;
    };
    fill(nm.itemOld, oldNode);
    fill(nm.itemNew, newNode);
    nm.ptDrag = at;
    return notify(code, &nm.hdr);
}

// TVM_EXPAND sends TVN_ITEMEXPANDING/ED only until the item was expanded once; expansions by
// the user always do.
bool TreeView::expand(Node* node, UINT code, bool byUser)
{
    if (node == &root_) return FALSE;
    // The low bits carry the action while TVE_COLLAPSERESET is a separate flag: 0x8001 yields
    // TVE_COLLAPSE here and is tested for the flag below. A toggle is resolved to a real action at
    // once, so handlers never see it.
    UINT action = code & TVE_TOGGLE;
    if (action == TVE_TOGGLE) action = (node->state & TVIS_EXPANDED) ? TVE_COLLAPSE : TVE_EXPAND;
    if (!hasChildren(node) || !alive() || !live_.count(node)) return false;
    // Once quiet, neither the question nor the report is sent, so the parent can't refuse the
    // change either.
    bool quiet = !byUser && (node->state & TVIS_EXPANDEDONCE);
    if (action == TVE_EXPAND) {
        if (node->state & TVIS_EXPANDED) return true;
        if (!quiet && (notifyTree(TVN_ITEMEXPANDINGA, TVE_EXPAND, nullptr, node, POINT{0, 0}) != 0 || !alive() || !live_.count(node)))
            return false;
        node->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    } else if (action == TVE_COLLAPSE) {
        // Collapsing a closed item fails, except with the reset flag, which still has children to
        // discard.
        if (!(node->state & TVIS_EXPANDED) && !(code & TVE_COLLAPSERESET)) return false;
        if (!quiet && (notifyTree(TVN_ITEMEXPANDINGA, TVE_COLLAPSE, nullptr, node, POINT{0, 0}) != 0 || !alive() || !live_.count(node)))
            return false;
        node->state &= ~TVIS_EXPANDED;
        // The selection may not stay on a row that has just disappeared, so it moves up to the
        // collapsed item.
        if (caret_ && isAncestor(node, caret_)) changeSelection(node, TVC_UNKNOWN);
        if (!alive() || !live_.count(node)) return false;
        if (code & TVE_COLLAPSERESET) {
            // Forgetting the first expansion makes the next one notify again, which gives the
            // parent the chance to refill the children removed here.
            node->state &= ~TVIS_EXPANDEDONCE;
            // A copy is walked because remove() takes each child out of node->kids.
            std::vector<Node*> kids = node->kids;
            for (Node* kid : kids)
                if (live_.count(kid)) remove(kid);
            if (!alive() || !live_.count(node)) return false;
        }
    } else {
        return false;
    }
    structureChanged();
    if (!quiet) notifyTree(TVN_ITEMEXPANDEDA, action, nullptr, node, POINT{0, 0});
    return true;
}

// Opens collapsed ancestors, then scrolls by the least amount that shows the row. Fails if an item
// could not be opened or was deleted on the way, since it then has no row.
bool TreeView::ensureVisible(Node* node)
{
    for (Node* p = node->parent; p && p != &root_; p = p->parent) {
        if (!(p->state & TVIS_EXPANDED)) expand(p, TVE_EXPAND, false);
        if (!alive() || !live_.count(node)) return false;
    }
    int row = rowOf(node);
    if (row < 0) return false;
    int page = std::max(1, visibleCount());
    if (row < top_) scrollTo(row, left_);
    else if (row >= top_ + page) scrollTo(row - page + 1, left_);
    return true;
}

// A merge sort that stays within bounds whatever the comparison answers; no comparison sorts
// by text.
bool TreeView::sortChildren(Node* parent, bool recurse, PFNTVCOMPARE compare, LPARAM param)
{
    std::vector<Node*> order = parent->kids;
    std::vector<std::string> texts;
    if (!compare) {
        // Texts are fetched once up front. Asking inside the comparison could call the parent for
        // every pair and let it change the tree in mid-sort. If the child list changed during
        // this, the sort gives up.
        for (Node* n : order) texts.push_back(nodeText(n));
        if (!alive() || order != parent->kids) return false;
    }
    std::vector<size_t> index(order.size()), scratch(order.size());
    for (size_t k = 0; k < index.size(); ++k) index[k] = k;
    auto less = [&](size_t a, size_t b) {
        if (compare) return compare(order[a]->param, order[b]->param, param) < 0;
        return CompareTextNoCase(texts[a], texts[b]) < 0;
    };
    // Sorts positions, not nodes, by merging runs of 1, 2, 4 and so on. For keys 3, 1, 2 the index
    // goes from 0,1,2 to 1,0,2 after width 1 and to 1,2,0 after width 2. The right run wins only
    // when strictly smaller, so equal items keep their order; every index is bounded by mid and
    // hi, even if the comparison contradicts itself.
    for (size_t width = 1; width < index.size(); width *= 2) {
        for (size_t lo = 0; lo < index.size(); lo += 2 * width) {
            size_t mid = std::min(lo + width, index.size()), hi = std::min(lo + 2 * width, index.size());
            size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi) scratch[out++] = less(index[b], index[a]) ? index[b++] : index[a++];
            while (a < mid) scratch[out++] = index[a++];
            while (b < hi) scratch[out++] = index[b++];
        }
        index.swap(scratch);
    }
    if (!alive() || (!live_.count(parent) && parent != &root_)) return false;
    if (parent->kids.size() == order.size()) {
        for (size_t k = 0; k < index.size(); ++k) parent->kids[k] = order[index[k]];
    }
    if (recurse)
        for (Node* kid : std::vector<Node*>(parent->kids))
            if (live_.count(kid)) sortChildren(kid, true, compare, param);
    structureChanged();
    return true;
}

// Draws the unchecked and the checked box into an image list, once, and makes it the current state
// image list. Later calls reuse the pictures.
void TreeView::makeCheckBoxImages()
{
    if (!checkBoxes_) {
        const int size = 16;
        checkBoxes_ = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 2, 0);
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        for (bool checked : {false, true}) {
            // The bitmap is made from the screen DC: a fresh memory DC holds a monochrome bitmap,
            // and one compatible with it would be monochrome as well.
            HBITMAP bmp = CreateCompatibleBitmap(screen, size, size);
            HGDIOBJ old = SelectObject(mem, bmp);
            RECT r{0, 0, size, size};
            FillSolid(mem, r, kKey);
            RECT box{1, 1, size - 1, size - 1};
            DrawCheckBox(mem, box, checked);
            // The bitmap must leave the DC before the image list can read it. The list keeps its
            // own copy, so the bitmap is deleted afterwards.
            SelectObject(mem, old);
            ImageList_AddMasked(checkBoxes_, bmp, kKey);
            DeleteObject(bmp);
        }
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
    }
    stateImages_ = checkBoxes_;
    for (const Node* n : live_) {
        auto* node = const_cast<Node*>(n);
        // Items that existed before the style was switched on get state 1, as insert() gives new
        // ones; items with a state image keep it.
        if (!(node->state & TVIS_STATEIMAGEMASK)) node->state |= INDEXTOSTATEIMAGEMASK(1);
    }
    invalidate();
}

// --- label editing ---------------------------------------------------------------------------

HWND TreeView::editLabel(Node* node)
{
    if (editor_.hwnd()) endLabelEdit(true);
    if (!node || !alive() || !live_.count(node)) return nullptr;
    if (GetFocus() != hwnd()) SetFocus(hwnd());
    if (node != caret_) changeSelection(node, TVC_UNKNOWN);
    if (!alive() || !live_.count(node) || !ensureVisible(node)) return nullptr;
    std::string text = nodeText(node);
    if (!live_.count(node)) return nullptr;
    NMTVDISPINFOA info{};
    info.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
    info.item.hItem = handleOf(node);
    info.item.state = node->state;
    info.item.lParam = node->param;
    info.item.pszText = text.data();
    info.item.cchTextMax = static_cast<int>(text.size() + 1);
    if (notify(TVN_BEGINLABELEDITA, &info.hdr) != 0 || !alive() || !live_.count(node)) return nullptr;
    // The row is looked up only now because the steps before may have expanded or scrolled the
    // tree.
    int row = rowOf(node);
    if (row < 0) return nullptr;
    RECT r = rowBox(row).label;
    // Gives short labels room for typing: a label from 100 to 150 is widened to 220, and the
    // inflation below makes it 98 to 222.
    r.right = std::max(r.right, r.left + 120);
    InflateRect(&r, 2, 1);
    if (!editor_.open(hwnd(), r, text, font())) return nullptr;
    // Set only once the editor is open, so a failed start leaves no item marked as being edited.
    editNode_ = node;
    invalidate();
    return editor_.hwnd();
}

void TreeView::endLabelEdit(bool commit)
{
    // Taking the focus away or closing the editor can lead back here; ending_ makes such a nested
    // call return, so the parent hears about the end once.
    if (!editor_.hwnd() || ending_) return;
    ending_ = true;
    Node* node = editNode_;
    // The text is taken before the parent is called, and editNode_ is cleared so that a handler
    // deleting the item finds no edit attached to it.
    std::string text = editor_.text();
    editNode_ = nullptr;
    if (node && live_.count(node)) {
        NMTVDISPINFOA info{};
        info.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
        info.item.hItem = handleOf(node);
        info.item.state = node->state;
        info.item.lParam = node->param;
        // A null text pointer tells the parent that the edit was cancelled.
        info.item.pszText = commit ? text.data() : nullptr;
        info.item.cchTextMax = commit ? static_cast<int>(text.size() + 1) : 0;
        // An answer of TRUE takes the new text (callback texts stay the parent's).
        LRESULT accepted = notify(TVN_ENDLABELEDITA, &info.hdr);
        if (alive() && commit && accepted && live_.count(node) && !node->textCallback) node->text = text;
    }
    // The editor is closed even if the item has gone. The focus returns to the tree only if the
    // editor held it, so a user who has moved elsewhere is not pulled back.
    bool hadFocus = editor_.close();
    if (alive()) {
        invalidate();
        if (hadFocus) SetFocus(hwnd());
    }
    ending_ = false;
}

// --- input -----------------------------------------------------------------------------------

void TreeView::keyDown(UINT vk)
{
    NMTVKEYDOWN nm{};
    nm.wVKey = static_cast<WORD>(vk);
    notify(TVN_KEYDOWN, &nm.hdr);
    if (!alive()) return;
    const std::vector<Row>& r = rows();
    if (r.empty()) return;
    // The row is -1 without a selection or when the selected item has no row; up and down then
    // start at row 0.
    int row = caret_ ? rowOf(caret_) : -1;
    int target = -1;
    switch (vk) {
    case VK_RETURN: notify(NM_RETURN); return;
    case VK_SPACE:
        if ((style() & TVS_CHECKBOXES) && caret_) {
            UINT s = caret_->state & TVIS_STATEIMAGEMASK;
            caret_->state = (caret_->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(s == INDEXTOSTATEIMAGEMASK(2) ? 1 : 2);
            invalidate();
        }
        return;
    case VK_F2:
        if ((style() & TVS_EDITLABELS) && caret_) editLabel(caret_);
        return;
    case VK_UP: target = row < 0 ? 0 : std::max(0, row - 1); break;
    case VK_DOWN: target = row < 0 ? 0 : std::min(static_cast<int>(r.size()) - 1, row + 1); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = static_cast<int>(r.size()) - 1; break;
    // Paging moves one row less than a page to keep a row of context: with 10 visible rows, page
    // down takes row 3 to row 12, or to the last row if that comes first.
    case VK_PRIOR: target = std::max(0, row - std::max(1, visibleCount() - 1)); break;
    case VK_NEXT: target = std::min(static_cast<int>(r.size()) - 1, row + std::max(1, visibleCount() - 1)); break;
    case VK_LEFT:
        if (!caret_) return;
        // Left first closes an open item and only on the next press goes to its parent. Right
        // mirrors this: it opens first, then steps to the first child.
        if (caret_->state & TVIS_EXPANDED) expand(caret_, TVE_COLLAPSE, true);
        else if (caret_->parent != &root_) select(caret_->parent, TVGN_CARET, TVC_BYKEYBOARD);
        return;
    case VK_RIGHT:
        if (!caret_) return;
        if (!(caret_->state & TVIS_EXPANDED)) expand(caret_, TVE_EXPAND, true);
        else if (!caret_->kids.empty()) select(caret_->kids.front(), TVGN_CARET, TVC_BYKEYBOARD);
        return;
    case VK_ADD:
        if (caret_) expand(caret_, TVE_EXPAND, true);
        return;
    case VK_SUBTRACT:
        if (caret_) expand(caret_, TVE_COLLAPSE, true);
        return;
    default: return;
    }
    if (target >= 0 && target < static_cast<int>(rows().size())) select(rows()[static_cast<size_t>(target)].node, TVGN_CARET, TVC_BYKEYBOARD);
}

void TreeView::typeAhead(char c)
{
    DWORD now = GetTickCount();
    // Unsigned subtraction stays correct when the tick counter wraps to 0. A pause of more than
    // one second starts a new search string.
    if (now - searchTime_ > 1000) search_.clear();
    searchTime_ = now;
    search_ += c;
    // A copy, because asking the parent for text can rebuild the row list during the loop. Nodes
    // in the copy may be deleted meanwhile, hence the check on each pass.
    const std::vector<Row> r = rows();
    if (r.empty()) return;
    int start = caret_ ? rowOf(caret_) : 0;
    // A single letter starts below the selection, so pressing it again after a pause steps to the
    // next match. Longer strings start at the selection, so typing on can stay on an item that
    // still matches. The search wraps: with 5 rows and the caret at row 3, one letter tries rows
    // 4, 0, 1, 2, 3.
    if (search_.size() == 1) ++start;
    for (size_t k = 0; k < r.size(); ++k) {
        Node* n = r[(static_cast<size_t>(std::max(start, 0)) + k) % r.size()].node;
        if (!live_.count(n)) return;
        std::string text = nodeText(n).substr(0, search_.size());
        if (CompareTextNoCase(text, search_) == 0) {
            select(n, TVGN_CARET, TVC_BYKEYBOARD);
            return;
        }
    }
}

void TreeView::mouseDown(POINT p, bool right, bool doubleClick)
{
    // A new press cancels an edit still waiting from the last click; this is how a double click
    // avoids opening the editor.
    KillTimer(hwnd(), kEditTimer);
    if (editor_.hwnd()) endLabelEdit(true);
    // Read before the focus is taken, so a click that merely brings the focus here does not count
    // towards editing.
    bool hadFocus = GetFocus() == hwnd();
    if (!hadFocus) SetFocus(hwnd());
    if (!alive()) return;
    UINT flags = 0;
    Node* n = hitTest(p, flags);
    if (doubleClick) {
        // A nonzero answer to NM_DBLCLK suppresses the default toggle. No press is recorded, so
        // the following button release does nothing.
        if (notify(NM_DBLCLK) == 0 && alive() && n && live_.count(n) && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)))
            expand(n, TVE_TOGGLE, true);
        return;
    }
    editOnRelease_ = false;
    if (n && !right) {
        if (flags & TVHT_ONITEMBUTTON) {
            expand(n, TVE_TOGGLE, true);
            return;
        }
        if ((flags & TVHT_ONITEMSTATEICON) && (style() & TVS_CHECKBOXES)) {
            UINT s = n->state & TVIS_STATEIMAGEMASK;
            // State 2 goes to 1 and anything else to 2, so an item with no state image becomes 2
            // on the first click.
            n->state = (n->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(s == INDEXTOSTATEIMAGEMASK(2) ? 1 : 2);
            invalidate();
            return;
        }
        if (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) {
            // Must be decided before select(), which makes the clicked item the caret: only a
            // click on the label of an already selected item starts an edit.
            editOnRelease_ = n == caret_ && hadFocus && (style() & TVS_EDITLABELS) && (flags & TVHT_ONITEMLABEL);
            select(n, TVGN_CARET, TVC_BYMOUSE);
            if (!alive()) return;
        }
    }
    // Beside the icon and label there is no press node. The press still counts as a click on
    // release, but it can't become a drag.
    pressNode_ = n && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) ? n : nullptr;
    pressPoint_ = p;
    pressRight_ = right;
    pressActive_ = true;
    SetCapture(hwnd());
}

void TreeView::mouseMove(POINT p, WPARAM keys)
{
    if (!pressActive_ || !pressNode_ || (style() & TVS_DISABLEDRAGDROP)) return;
    if (!(keys & (pressRight_ ? MK_RBUTTON : MK_LBUTTON))) return;
    // The mouse must move further than the system drag distance on either axis: with a distance of
    // 4, moving 4 pixels is still a click and 5 starts a drag.
    if (std::abs(p.x - pressPoint_.x) <= GetSystemMetrics(SM_CXDRAG) && std::abs(p.y - pressPoint_.y) <= GetSystemMetrics(SM_CYDRAG))
        return;
    Node* n = pressNode_;
    POINT at = pressPoint_;
    bool right = pressRight_;
    // The press ends before the capture is released, so WM_CAPTURECHANGED reports nothing and the
    // later button release is not taken for a click. The drag is reported at the point of the
    // press, where the item was grabbed.
    pressActive_ = false;
    pressNode_ = nullptr;
    editOnRelease_ = false;
    if (GetCapture() == hwnd()) ReleaseCapture();
    if (live_.count(n)) notifyTree(right ? TVN_BEGINRDRAGA : TVN_BEGINDRAGA, 0, nullptr, n, at);
}

void TreeView::mouseUp(POINT p, bool right)
{
    // Press state is copied, then cleared, because releasing the capture and notifying the parent
    // can send messages back to this window. A release of the other button also ends the press,
    // but sends no click.
    bool wasPressed = pressActive_ && pressRight_ == right;
    bool startEdit = editOnRelease_ && !right;
    pressActive_ = false;
    pressNode_ = nullptr;
    editOnRelease_ = false;
    if (GetCapture() == hwnd()) ReleaseCapture();
    if (!wasPressed) return;
    if (right) {
        // A nonzero answer to NM_RCLICK means the parent dealt with the click, and no context menu
        // message follows. That message carries screen coordinates, hence the conversion.
        if (notify(NM_RCLICK) != 0 || !alive()) return;
        POINT screen = p;
        ClientToScreen(hwnd(), &screen);
        SendMessageA(hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd()), MAKELPARAM(screen.x, screen.y));
        return;
    }
    notify(NM_CLICK);
    // Editing waits for the double-click time, so that a second press can still cancel it through
    // mouseDown().
    if (alive() && startEdit) SetTimer(hwnd(), kEditTimer, GetDoubleClickTime(), nullptr);
}

// Paints the item's icon and label into a one-image list for dragging and hands the list over to
// the caller, who must destroy it. Returns null when the item has no row or the area is empty.
HIMAGELIST TreeView::createDragImage(Node* node)
{
    int row = node ? rowOf(node) : -1;
    if (row < 0) return nullptr;
    RowBox box = rowBox(row);
    RECT area = box.label;
    if (images_) UnionRect(&area, &area, &box.icon);
    int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0) return nullptr;
    HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR32 | ILC_MASK, 1, 0);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ oldBitmap = SelectObject(mem, bmp);
    HGDIOBJ oldFont = SelectObject(mem, font());
    RECT all{0, 0, w, h};
    FillSolid(mem, all, kKey);
    int image = nodeImage(node, false);
    if (images_ && image >= 0) ImageList_Draw(images_, image, mem, box.icon.left - area.left, box.icon.top - area.top, ILD_TRANSPARENT);
    RECT label = box.label;
    // The bitmap starts at the corner of the joined area, so window coordinates are shifted by it:
    // with the area at 20 and the label at 38, the label is drawn at 18.
    OffsetRect(&label, -area.left, -area.top);
    // Asking for the image may have called the parent, so the item is checked before its text is
    // read.
    if (live_.count(node))
        DrawLabel(mem, nodeText(node), label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, GetSysColor(COLOR_WINDOWTEXT));
    SelectObject(mem, oldFont);
    // The bitmap has to be out of the DC before the image list can take its copy.
    SelectObject(mem, oldBitmap);
    ImageList_AddMasked(list, bmp, kKey);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return list;
}

// CS_DBLCLKS is required: without it Windows sends a second plain press instead of
// WM_LBUTTONDBLCLK, and the double-click handling would never run.
bool RegisterTreeView() { return RegisterControlClass(WC_TREEVIEWA, ControlProc<TreeView>, CS_DBLCLKS, IDC_ARROW); }

}  // namespace korvelin::comctl
