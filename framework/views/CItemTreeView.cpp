/*
 * Ties the entries of a tree control to CTreeViewItem objects by keeping the item's pointer in the
 * entry's lParam. Notifications that the control reflects back are resolved to that item, which
 * then supplies display data, reacts to selection, double click and Return, or shows its menu.
 * InsertItem takes an item over; OnDeleted ends that, either at once when no entry comes about or
 * later when the control reports the entry's deletion. Children are to be added in
 * OnItemExpanding, which does nothing here and is left to overrides.
 */
#include "framework/views/CItemTreeView.h"

#include "framework/views/CTreeViewItem.h"
#include "mfc/Afx.h"
#include "mfc/WaitCursor.h"

IMPLEMENT_DYNAMIC(CItemTreeView, CExTreeView)

BEGIN_MESSAGE_MAP(CItemTreeView, CExTreeView)
    ON_WM_CREATE()
    ON_NOTIFY_REFLECT(TVN_GETDISPINFOA, &CItemTreeView::OnGetDispInfoNotify)
    ON_NOTIFY_REFLECT(TVN_DELETEITEMA, &CItemTreeView::OnDeleteItemNotify)
    ON_NOTIFY_REFLECT(TVN_SELCHANGEDA, &CItemTreeView::OnSelChangedNotify)
    ON_NOTIFY_REFLECT(TVN_ITEMEXPANDINGA, &CItemTreeView::OnItemExpandingNotify)
    ON_NOTIFY_REFLECT(NM_DBLCLK, &CItemTreeView::OnDoubleClickNotify)
    ON_NOTIFY_REFLECT(NM_RETURN, &CItemTreeView::OnReturnNotify)
    ON_MESSAGE(WM_CONTEXTMENU, &CItemTreeView::OnContextMenuMessage)
END_MESSAGE_MAP()

CItemTreeView::CItemTreeView(UINT styleAdd, UINT styleRemove, UINT exStyleAdd, UINT exStyleRemove, SIZE imageSize,
                             UINT imageListFlags, bool mask)
    : CExTreeView(styleAdd, styleRemove, exStyleAdd, exStyleRemove, imageSize, imageListFlags, mask)
{
}

CItemTreeView* CItemTreeView::CreateObject()
{
    constexpr UINT style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
    return new CItemTreeView(style, style, 0, 0, SIZE{20, 20}, ILC_COLOR32, false);
}

int CItemTreeView::OnCreate(LPCREATESTRUCT lpcs)
{
    // Answering -1 makes Windows give up the new window, so a failure of the base has to be passed
    // on.
    if (CExTreeView::OnCreate(lpcs) == -1) return -1;
    // The check box of an entry tells whether its node shows in the views.
    if (ShowsHiddenNodes()) ModifyStyle(0, TVS_CHECKBOXES);
    return 0;
}

bool CItemTreeView::IsMultilingual() { return false; }
bool CItemTreeView::CanAddLanguage() { return false; }
bool CItemTreeView::CanRemoveLanguage() { return false; }
WORD CItemTreeView::GetDisplayLanguage() { return 0; }
void CItemTreeView::SetDisplayLanguage(WORD) {}
void CItemTreeView::GetLanguages(WORD*, std::vector<WORD>*) {}
bool CItemTreeView::AddLanguageToData(WORD) { return false; }
bool CItemTreeView::RemoveLanguageFromData(WORD) { return false; }

void CItemTreeView::OnLanguagesChanged()
{
    if (!m_hWnd) return;
    // The callback answers false so that FindEntry does not stop early and the walk reaches the
    // whole tree.
    FindEntry([this](HTREEITEM entry) {
        if (CTreeViewItem* item = GetItemOf(entry)) item->OnLanguageChanged();
        return false;
    });
    Invalidate();
}

CTreeViewItem* CItemTreeView::GetItemOf(HTREEITEM entry) const
{
    // The control can be asked only while its window exists; before creation and after destruction
    // the answer is null.
    if (!entry || !m_hWnd) return nullptr;
    return reinterpret_cast<CTreeViewItem*>(GetTreeCtrl().GetItemData(entry));
}

void CItemTreeView::ExpandItem(HTREEITEM entry)
{
    if (!entry) return;
    CTreeCtrl& tree = GetTreeCtrl();
    tree.Expand(entry, TVE_EXPAND);
    TVITEM record = {};
    record.mask = TVIF_PARAM | TVIF_STATE | TVIF_CHILDREN | TVIF_HANDLE;
    record.hItem = entry;
    record.stateMask = static_cast<UINT>(-1);
    // Called directly because the control sends TVN_ITEMEXPANDING only for an entry's first
    // expansion by message. That first time the handler can run twice, from the notification and
    // from here, so an override must not add the same children again. The action passed here is 0,
    // not TVE_EXPAND.
    if (tree.GetItem(&record)) OnItemExpanding(&record, 0);
    tree.Expand(entry, TVE_EXPAND);
}

HTREEITEM CItemTreeView::InsertItem(CTreeViewItem* item, HTREEITEM parent, bool hasChildren, HTREEITEM insertAfter)
{
    if (!item) return nullptr;
    // The caller has handed the item over in any case, so without a window it is released here and
    // must not be used after a null answer.
    if (!m_hWnd) {
        item->OnDeleted();
        return nullptr;
    }
    CTreeCtrl& tree = GetTreeCtrl();
    // FillItem may point the record's text here, so the buffer has to live until the control has
    // taken the entry in.
    char buffer[kItemTextBufferSize] = {};
    TVINSERTSTRUCT insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = insertAfter;
    item->FillItem(&insert.item, this, buffer);
    // Set after FillItem so that the item pointer wins over whatever was filled in; the lookups
    // and the deletion notice depend on it.
    insert.item.mask |= TVIF_PARAM;
    insert.item.lParam = reinterpret_cast<LPARAM>(item);
    if (hasChildren) {
        insert.item.mask |= TVIF_CHILDREN;
        // Claims children before there are any, so that the expand button appears and the user can
        // trigger OnItemExpanding.
        insert.item.cChildren = 1;
    }
    HTREEITEM entry = tree.InsertItem(&insert);
    if (!entry) {
        item->OnDeleted();
        return nullptr;
    }
    // The check state belongs to an existing entry, so it can be set only after the insertion.
    // UpdateVisibility carries it the other way, from the box to the item.
    if (ShowsHiddenNodes()) tree.SetCheck(entry, item->IsVisible() ? TRUE : FALSE);
    return entry;
}

void CItemTreeView::OnItemExpanding(TVITEM*, UINT) {}

void CItemTreeView::OnItemSelected(TVITEM* record, bool selected)
{
    CTreeViewItem* item = GetItemOf(record->hItem);
    if (!item) return;
    if (selected)
        item->OnSelected(GetSelectRecordFlag());
    else
        item->OnDeselected();
}

void CItemTreeView::UpdateVisibility()
{
    if (!ShowsHiddenNodes() || !m_hWnd) return;
    FindEntry([this](HTREEITEM entry) {
        if (CTreeViewItem* item = GetItemOf(entry)) item->SetVisible(GetTreeCtrl().GetCheck(entry) != FALSE);
        return false;
    });
}

bool CItemTreeView::GetSelectRecordFlag() { return false; }

CTreeViewItem* CItemTreeView::ItemAtPoint(POINT* clientPoint) { return GetItemOf(ItemFromPoint(clientPoint)); }

void CItemTreeView::OnGetDispInfoNotify(NMHDR* header, LRESULT* result)
{
    *result = 0;
    auto* info = reinterpret_cast<NMTVDISPINFO*>(header);
    CTreeViewItem* item = reinterpret_cast<CTreeViewItem*>(info->item.lParam);
    // The record's own lParam is tried first; the control is asked only if that is null.
    if (!item) item = GetItemOf(info->item.hItem);
    if (!item) return;
    int answer = 0;
    item->GetDispInfo(info, &answer);
}

void CItemTreeView::OnDeleteItemNotify(NMHDR* header, LRESULT* result)
{
    *result = 0;
    auto* info = reinterpret_cast<NMTREEVIEW*>(header);
    // The pointer comes from the notification's copy of the old entry, since the entry itself is
    // going away. The item must not be touched after OnDeleted.
    if (auto* item = reinterpret_cast<CTreeViewItem*>(info->itemOld.lParam)) item->OnDeleted();
}

void CItemTreeView::OnSelChangedNotify(NMHDR* header, LRESULT* result)
{
    *result = 0;
    auto* info = reinterpret_cast<NMTREEVIEW*>(header);
    // A null handle means that the selection was cleared, so there is no new item to tell.
    if (!info->itemNew.hItem) return;
    UINT state = GetTreeCtrl().GetItemState(info->itemNew.hItem, TVIS_SELECTED);
    OnItemSelected(&info->itemNew, (state & TVIS_SELECTED) != 0);
}

void CItemTreeView::OnItemExpandingNotify(NMHDR* header, LRESULT* result)
{
    *result = 0;
    auto* info = reinterpret_cast<NMTREEVIEW*>(header);
    if (!GetItemOf(info->itemNew.hItem)) return;
    // Shows the hourglass until the handler returns, as filling in children may take a while. The
    // result stays 0, which lets the expansion go on.
    CWaitCursor wait;
    OnItemExpanding(&info->itemNew, info->action);
}

void CItemTreeView::OnDoubleClickNotify(NMHDR*, LRESULT* result)
{
    *result = 0;
    // The position belongs to the message being handled, so moving the mouse since then does not
    // change which item is hit. The signed macros keep negative coordinates of monitors left of or
    // above the primary one.
    DWORD position = ::GetMessagePos();
    POINT p{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    ScreenToClient(&p);
    if (CTreeViewItem* item = ItemAtPoint(&p)) item->OnDoubleClick();
}

void CItemTreeView::OnReturnNotify(NMHDR*, LRESULT* result)
{
    *result = 0;
    POINT p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    if (CTreeViewItem* item = ItemAtPoint(&p)) item->OnReturn();
}

LRESULT CItemTreeView::OnContextMenuMessage(WPARAM wParam, LPARAM lParam)
{
    // The menu is that of the selected entry, whatever lies under the pointer. When the menu is
    // called up by keyboard, lParam is -1 and the item receives -1 for both coordinates.
    if (CTreeViewItem* item = GetItemOf(GetTreeCtrl().GetSelectedItem()))
        item->ShowContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return 0;
}
