/*
 * Ties the entries of a list control to CListViewItem objects by keeping the item's pointer in the
 * entry's lParam. Events arrive as reflected notifications or base class calls, the item is found
 * through that pointer or the entry's index, and the work is passed on to it. InsertItem hands an
 * item over to the control, and the entry's delete notification later ends in the item's
 * OnDeleted. UpdateData runs validation and selection over the entries, while RegisterViewState
 * and ReleaseViewState take and park the object that ties the icon/report command to the view.
 */
#include "framework/views/CItemListView.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/toolbars/UserChunkClients.h"
#include "framework/views/CHierarchyNode.h"
#include "framework/views/CListViewItem.h"
#include "framework/views/INodeData.h"
#include "mfc/Afx.h"

#include <cstring>

namespace {

// Windows gives the same number for the same string throughout a session, so separate modules
// agree on these messages without a shared constant.
const UINT wmUpdateData = ::RegisterWindowMessageA(AFMSG_UPDATE_DATA);
const UINT wmGetBandId = ::RegisterWindowMessageA(AFMSG_DC_BANDMSG_GET_BANDID);

// The band id of the band that holds the window: the first ancestor that knows one.
UINT BandIdAbove(CWnd* window)
{
    // The search starts at the parent, so the window itself is not asked. A window that does not
    // handle the message answers 0 through its default procedure, and the walk goes on upwards.
    for (HWND w = window ? ::GetParent(window->m_hWnd) : nullptr; w; w = ::GetParent(w)) {
        UINT id = static_cast<UINT>(::SendMessageA(w, wmGetBandId, 0, 0));
        if (id != 0) return id;
    }
    return 0;
}

}  // namespace

IMPLEMENT_DYNAMIC(CItemListView, CExListView)

BEGIN_MESSAGE_MAP(CItemListView, CExListView)
    ON_NOTIFY_REFLECT(LVN_DELETEITEM, &CItemListView::OnDeleteItemNotify)
    ON_NOTIFY_REFLECT(LVN_DELETEALLITEMS, &CItemListView::OnDeleteAllItemsNotify)
    ON_NOTIFY_REFLECT(LVN_BEGINLABELEDITA, &CItemListView::OnBeginLabelEditNotify)
    ON_NOTIFY_REFLECT(LVN_ENDLABELEDITA, &CItemListView::OnEndLabelEditNotify)
    ON_NOTIFY_REFLECT(LVN_GETDISPINFOA, &CItemListView::OnGetDispInfoNotify)
    ON_REGISTERED_MESSAGE(wmUpdateData, &CItemListView::OnUpdateDataMessage)
    ON_COMMAND(ID_VIEW_ICON_REPORT, &CItemListView::OnToggleIconReport)
    ON_UPDATE_COMMAND_UI(ID_VIEW_ICON_REPORT, &CItemListView::OnUpdateToggleIconReport)
END_MESSAGE_MAP()

CItemListView::CItemListView(UINT styleAdd, UINT styleRemove, UINT exStyleAdd, UINT exStyleRemove, SIZE largeImageSize,
                             UINT largeImageFlags, bool largeImageMask, SIZE smallImageSize, UINT smallImageFlags,
                             bool smallImageMask)
    : CExListView(styleAdd, styleRemove, exStyleAdd, exStyleRemove, largeImageSize, largeImageFlags, largeImageMask,
                  smallImageSize, smallImageFlags, smallImageMask)
{
}

// ReleaseViewState clears the pointer, so clients that were parked are not deleted here.
CItemListView::~CItemListView() { delete m_chunkClients; }

CItemListView* CItemListView::CreateObject()
{
    // The zeros leave the window styles unchanged; large images are 64 by 64 and small ones 24 by
    // 24, both in 32-bit colour without a mask.
    return new CItemListView(0, 0, 0, 0, SIZE{64, 64}, ILC_COLOR32, false, SIZE{24, 24}, ILC_COLOR32, false);
}

CListViewItem* CItemListView::GetItemAt(int index) const
{
    // A negative index gives null, so the -1 of a failed search can be passed straight in, as
    // FindItemByNode and GetSelectedItem do.
    if (!m_hWnd || index < 0) return nullptr;
    LVITEM item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!GetListCtrl().GetItem(&item)) return nullptr;
    return reinterpret_cast<CListViewItem*>(item.lParam);
}

int CItemListView::FindItemIndex(const CListViewItem* item) const
{
    if (!m_hWnd || !item) return -1;
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(item);
    // The control compares the stored pointers itself; -1 starts the search at the first entry.
    return GetListCtrl().FindItem(&find, -1);
}

int CItemListView::FindIndexByNode(const CHierarchyNode* node) const
{
    if (!m_hWnd || !node) return -1;
    int count = GetListCtrl().GetItemCount();
    // The control knows items but not their nodes, so each entry is asked in turn and the first
    // match wins.
    for (int i = 0; i < count; ++i) {
        CListViewItem* item = GetItemAt(i);
        if (item && item->GetNode() == node) return i;
    }
    return -1;
}

CListViewItem* CItemListView::FindItemByNode(const CHierarchyNode* node) const { return GetItemAt(FindIndexByNode(node)); }

CListViewItem* CItemListView::GetSelectedItem() const
{
    if (!m_hWnd) return nullptr;
    // With several entries selected, this gives the one with the lowest index.
    return GetItemAt(GetListCtrl().GetNextItem(-1, LVNI_SELECTED));
}

// Reads the drag record, not the selection, so the drag methods below act on the dragged entry
// even if the selection differs. A zero lParam gives null, which they treat as a refusal or an
// empty result.
CListViewItem* CItemListView::GetDraggedItem() const { return reinterpret_cast<CListViewItem*>(m_dragItem.lParam); }

void CItemListView::OnItemSelected(NMLISTVIEW* info)
{
    if (CListViewItem* item = GetItemAt(info->iItem)) item->OnSelected(false);
}

void CItemListView::OnItemDeselected(NMLISTVIEW* info)
{
    if (CListViewItem* item = GetItemAt(info->iItem)) item->OnDeselected();
}

void CItemListView::OnItemDoubleClick(LVITEM* record)
{
    // The record already carries the item pointer, so no lookup by index is needed as it is for
    // the selection handlers.
    if (auto* item = reinterpret_cast<CListViewItem*>(record->lParam)) item->Open();
}

void CItemListView::OnItemActivate(LVITEM* record)
{
    if (auto* item = reinterpret_cast<CListViewItem*>(record->lParam)) item->Activate();
}

void CItemListView::OnStateImageChanged(NMLISTVIEW* info, UINT newStateImage, UINT changedBits, bool checkboxStyle)
{
    if (CListViewItem* item = GetItemAt(info->iItem)) item->OnStateImageChanged(newStateImage, changedBits, checkboxStyle);
}

bool CItemListView::DropOnWindow(int x, int y, CWnd* window)
{
    CListViewItem* item = GetDraggedItem();
    // The item must accept the window at this point before it is asked to carry out the drop.
    return item && DragAcceptsWindow(window, x, y) && item->DropOnWindow(x, y, window);
}

bool CItemListView::DragOverWindow(int x, int y, CWnd* window)
{
    CListViewItem* item = GetDraggedItem();
    return item && DragAcceptsWindow(window, x, y) && item->DragOverWindow(x, y, window);
}

bool CItemListView::SetDropCursor(int x, int y, CWnd* window)
{
    CListViewItem* item = GetDraggedItem();
    // The item has the first say on the cursor; the base class decides when there is no item or it
    // declines.
    if (item && item->SetDropCursor(x, y, window)) return true;
    return CExListView::SetDropCursor(x, y, window);
}

void* CItemListView::GetDragData()
{
    CListViewItem* item = GetDraggedItem();
    return item ? item->GetDragData() : nullptr;
}

void* CItemListView::GetDragDataEx()
{
    CListViewItem* item = GetDraggedItem();
    return item ? item->GetDragDataEx() : nullptr;
}

bool CItemListView::QueryDrag(int what)
{
    CListViewItem* item = GetDraggedItem();
    return item && item->QueryDrag(what);
}

bool CItemListView::DragAcceptsWindow(CWnd* window, int x, int y)
{
    CListViewItem* item = GetDraggedItem();
    return item && item->DragAcceptsWindow(window, x, y);
}

void CItemListView::GetDragTitle(CString* out)
{
    // Emptied first, so that without a dragged item the caller gets an empty string and not its
    // old text.
    out->Empty();
    if (CListViewItem* item = GetDraggedItem()) item->GetTitle(out);
}

void CItemListView::GetDragDescription(CString* out)
{
    out->Empty();
    if (CListViewItem* item = GetDraggedItem()) item->GetDescription(out);
}

void CItemListView::OnDragCancelled() {}

bool CItemListView::IsMultilingual() { return false; }
bool CItemListView::CanAddLanguage() { return false; }
bool CItemListView::CanRemoveLanguage() { return false; }
WORD CItemListView::GetDisplayLanguage() { return 0; }
void CItemListView::SetDisplayLanguage(WORD) {}
void CItemListView::GetLanguages(WORD*, std::vector<WORD>*) {}
bool CItemListView::AddLanguageToData(WORD) { return false; }
bool CItemListView::RemoveLanguageFromData(WORD) { return false; }

void CItemListView::OnLanguagesChanged()
{
    if (!m_hWnd) return;
    int count = GetListCtrl().GetItemCount();
    for (int i = 0; i < count; ++i)
        if (CListViewItem* item = GetItemAt(i)) item->OnLanguageChanged();
    // Repainting is requested once, after the items have been told, so the new drawing can use
    // their new language.
    Invalidate();
}

// Takes the item over: on success the entry holds it, and on failure OnDeleted is called here, so
// the caller must not use the item after -1. A null item also gives -1. A negative position
// appends: with 5 entries, -1 becomes index 5.
int CItemListView::InsertItem(CListViewItem* item, int position, bool check)
{
    if (!item) return -1;
    if (!m_hWnd) {
        item->OnDeleted();
        return -1;
    }
    CListCtrl& list = GetListCtrl();
    // The item may point the record's text into this buffer, so it has to live until the control
    // has been given the record.
    char buffer[kItemTextBufferSize] = {};
    LVITEM record = {};
    item->FillItem(&record, this, buffer);
    // Set after FillItem, so that whatever the item wrote, the entry carries the pointer that the
    // lookups and the delete notification depend on.
    record.mask |= LVIF_PARAM;
    record.lParam = reinterpret_cast<LPARAM>(item);
    record.iItem = position < 0 ? list.GetItemCount() : position;
    record.iSubItem = 0;
    int index = list.InsertItem(&record);
    if (index < 0) {
        // Refused: the item was the view's, and no entry will delete it.
        item->OnDeleted();
        return -1;
    }
    // State images count from 1: 1 is an empty box and 2 a ticked one. The returned index is used
    // because a sorting control may place the entry elsewhere than asked.
    if (list.GetExtendedStyle() & LVS_EX_CHECKBOXES)
        list.SetItemState(index, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
    return index;
}

// Columns count from 0 without the main column, so column 0 is written to subitem 1 and column 2
// to subitem 3. The index must be that of the item's own entry, as it is not checked here.
bool CItemListView::UpdateSubItem(CListViewItem* item, int column, int index)
{
    if (!item || !m_hWnd || !item->HasColumn(column)) return false;
    char buffer[kItemTextBufferSize] = {};
    LVITEM record = {};
    if (!item->FillSubItem(&record, column, this, buffer)) return false;
    record.mask |= LVIF_PARAM;
    record.lParam = reinterpret_cast<LPARAM>(item);
    record.iItem = index;
    record.iSubItem = column + 1;
    return GetListCtrl().SetItem(&record) != FALSE;
}

// Refills the main column only; the further columns go through UpdateSubItem. An item that has no
// entry is ignored.
void CItemListView::RefreshItem(CListViewItem* item)
{
    int index = FindItemIndex(item);
    if (index < 0) return;
    char buffer[kItemTextBufferSize] = {};
    LVITEM record = {};
    item->FillItem(&record, this, buffer);
    record.mask |= LVIF_PARAM;
    record.lParam = reinterpret_cast<LPARAM>(item);
    record.iItem = index;
    record.iSubItem = 0;
    GetListCtrl().SetItem(&record);
    GetListCtrl().RedrawItems(index, index);
}

void CItemListView::OnContextMenu(CWnd* window, int x, int y)
{
    POINT client{x, y};
    ScreenToClient(&client);
    // The hit test needs client coordinates, while the menu handlers get the original screen
    // position. Off the entries it gives -1, which GetItemAt turns into null, and so the
    // empty-area menu is chosen.
    int index = GetListCtrl().HitTest(CPoint(client));
    CListViewItem* item = GetItemAt(index);
    if (item)
        OnContextMenuItem(item, window, x, y);
    else
        OnContextMenuEmpty(window, x, y);
}

void CItemListView::OnContextMenuEmpty(CWnd*, int, int) {}

void CItemListView::OnContextMenuItem(CListViewItem* item, CWnd* window, int x, int y)
{
    item->ShowContextMenu(window, x, y);
}

// -1 tells UpdateData to leave the list without a selection; a real index would be selected there.
int CItemListView::GetInitialSelection() { return -1; }

void CItemListView::RegisterViewState(UINT stateId)
{
    // An id of 0 means that the enclosing band's id is used, so the view must already sit in its
    // band by then. With no id found, nothing is registered and any earlier clients stay.
    if (stateId == 0) stateId = BandIdAbove(this);
    if (stateId == 0) return;
    delete m_chunkClients;
    // Clients parked under this id are taken up again; new ones are made only when there are none.
    m_chunkClients = TakeParkedChunkClients(stateId, this);
    if (m_chunkClients) return;
    try {
        m_chunkClients = new CAFTBCUserChunkClients(stateId);
        m_chunkClients->AddCommandClient(1, ID_VIEW_ICON_REPORT, this);
    } catch (...) {
        // The view mode is then not remembered.
        m_chunkClients = nullptr;
    }
}

void CItemListView::ReleaseViewState()
{
    if (!m_chunkClients) return;
    ParkChunkClients(m_chunkClients);
    // Parking hands the object on, so the pointer must be cleared or the destructor would delete
    // it.
    m_chunkClients = nullptr;
}

CListViewItem* CItemListView::FindItemById(const GUID* id)
{
    if (!id || !m_hWnd) return nullptr;
    int count = GetListCtrl().GetItemCount();
    for (int i = 0; i < count; ++i) {
        CListViewItem* item = GetItemAt(i);
        CHierarchyNode* node = item ? item->GetNode() : nullptr;
        INodeData* data = node ? node->GetData() : nullptr;
        const GUID* itemId = data ? data->GetId() : nullptr;
        // Ids are compared by value, since two nodes may hold equal ids at different addresses. A
        // GUID has no padding, so comparing its 16 bytes is exact. Entries without a node, data or
        // id are passed over.
        if (itemId && std::memcmp(itemId, id, sizeof(GUID)) == 0) return item;
    }
    return nullptr;
}

bool CItemListView::GetDispInfo(CListViewItem* item, NMLVDISPINFO* info)
{
    // Both calls are made before the results are combined; joined directly with ||, the image
    // would not be filled in whenever the text was.
    bool text = item->GetDispText(info);
    bool image = item->GetDispImage(info, this);
    return text || image;
}

void CItemListView::ToggleIconReport()
{
    // LVS_REPORT is 1 and LVS_ICON is 0, so clearing the bit in report mode gives the icon view,
    // and setting it there gives the report again.
    if (GetStyle() & LVS_REPORT)
        ModifyStyle(LVS_REPORT, 0);
    else
        ModifyStyle(0, LVS_REPORT);
}

// The command shows a check mark in icon mode, not in report mode.
void CItemListView::UpdateIconReport(CCmdUI* pCmdUI) { pCmdUI->SetCheck((GetStyle() & LVS_REPORT) == 0 ? 1 : 0); }

void CItemListView::OnBeginLabelEdit(NMLVDISPINFO* info, int* result)
{
    // For this notification a non-zero result stops the edit, so a missing item or one that
    // refuses gives 1.
    CListViewItem* item = GetItemAt(info->item.iItem);
    *result = item && item->CanEditLabel() ? 0 : 1;
}

void CItemListView::OnEndLabelEdit(NMLVDISPINFO* info, int* result)
{
    *result = 0;
    const char* text = info->item.pszText;
    // The text is null when the user cancelled. Here a non-zero result accepts the new label, the
    // opposite sense to the begin notification, so cancelled and empty texts keep the old one.
    if (!text || !*text) return;
    CListViewItem* item = GetItemAt(info->item.iItem);
    if (item && item->CanEditLabel() && item->AcceptLabel(text)) *result = 1;
}

void CItemListView::OnGetDispInfo(NMLVDISPINFO* info, int* result)
{
    *result = 0;
    // The lParam counts only when the mask says it is filled in; otherwise the item is looked up
    // by index.
    CListViewItem* item = (info->item.mask & LVIF_PARAM) ? reinterpret_cast<CListViewItem*>(info->item.lParam)
                                                         : GetItemAt(info->item.iItem);
    if (item) GetDispInfo(item, info);
}

// Bit 1 of the flags means save and bit 2 silent, so 3 is a silent save and 0 a load with
// messages. The result is true only if every item asked was valid; without a window there is
// nothing to check and it is true as well.
bool CItemListView::UpdateData(UINT flags)
{
    bool save = (flags & 1) != 0, silent = (flags & 2) != 0;
    if (!m_hWnd) return true;
    CListCtrl& list = GetListCtrl();
    CListViewItem* selected = GetSelectedItem();
    bool result = true;
    CListViewItem* toSelect = nullptr;
    int toSelectIndex = -1;
    int count = list.GetItemCount();
    for (int i = 0; i < count; ++i) {
        CListViewItem* item = GetItemAt(i);
        if (!item) continue;
        // When saving, this tells the item whether it is the selected one. When loading it starts
        // as false and the item may set it to ask for the selection; if several do, the last one
        // wins.
        bool wantsSelection = save && item == selected;
        bool ok = item->Validate(save, silent, &wantsSelection);
        result = result && ok;
        if (!save && wantsSelection) {
            toSelect = item;
            toSelectIndex = i;
        }
        // A save that may show messages stops at the first invalid item, so the user is not told
        // about one after another. Silent saves and loads go on through the remaining entries.
        if (save && !ok && !silent) break;
    }
    if (!save) {
        // An entry is selected only after the whole load succeeded, and not again if it was
        // selected before, which avoids needless selection events.
        if (result && toSelect && toSelect != selected) SelectOnly(toSelectIndex);
        // With the option on, a load that leaves a filled list without a selection falls back to
        // the initial entry.
        if (AFIsOptionEnabled(28) && m_hWnd && list.GetNextItem(-1, LVNI_SELECTED) < 0 && list.GetItemCount() > 0) {
            int initial = GetInitialSelection();
            if (initial != -1) SelectOnly(initial);
        }
    }
    return result;
}

void CItemListView::OnDeleteItemNotify(NMHDR* header, LRESULT* result)
{
    *result = 0;
    auto* info = reinterpret_cast<NMLISTVIEW*>(header);
    CListViewItem* item = reinterpret_cast<CListViewItem*>(info->lParam);
    // The notification is sent before the entry is removed, so the index still finds the item if
    // the message carried no pointer.
    if (!item) item = GetItemAt(info->iItem);
    if (item) item->OnDeleted();
}

void CItemListView::OnDeleteAllItemsNotify(NMHDR*, LRESULT* result)
{
    // Every entry is to get its own LVN_DELETEITEM.
    *result = 0;
}

void CItemListView::OnBeginLabelEditNotify(NMHDR* header, LRESULT* result)
{
    // Starts as a refusal, so a handler that leaves the answer alone does not allow the edit.
    int answer = 1;
    OnBeginLabelEdit(reinterpret_cast<NMLVDISPINFO*>(header), &answer);
    *result = answer;
}

void CItemListView::OnEndLabelEditNotify(NMHDR* header, LRESULT* result)
{
    // Starts at 0, so the old label stays unless the handler accepts the new one.
    int answer = 0;
    OnEndLabelEdit(reinterpret_cast<NMLVDISPINFO*>(header), &answer);
    *result = answer;
}

void CItemListView::OnGetDispInfoNotify(NMHDR* header, LRESULT* result)
{
    int answer = 0;
    OnGetDispInfo(reinterpret_cast<NMLVDISPINFO*>(header), &answer);
    *result = answer;
}

// Lets other windows run UpdateData by message: wParam carries the same flags, and the answer is 1
// for valid and 0 for invalid.
LRESULT CItemListView::OnUpdateDataMessage(WPARAM wParam, LPARAM) { return UpdateData(static_cast<UINT>(wParam)) ? 1 : 0; }

void CItemListView::OnToggleIconReport() { ToggleIconReport(); }

void CItemListView::OnUpdateToggleIconReport(CCmdUI* pCmdUI) { UpdateIconReport(pCmdUI); }
