/*
 * Supplies the default behaviour of a list entry and turns an item's answers into the control's
 * LVITEM structures. FillItem and FillSubItem ask the virtual getters for text and pictures and
 * set the mask bits for what they fill in. GetDispText supplies the text later when it was left as
 * a callback. FillItem also records the view, which Refresh depends on.
 */
#include "framework/views/CListViewItem.h"

#include "framework/core/ItemToolTipInfo.h"
#include "framework/views/CItemListView.h"

CListViewItem::~CListViewItem() { delete m_toolTip; }

CItemView* CListViewItem::GetItemView() { return m_view; }

bool CListViewItem::IsOwnedByView() { return true; }

void CListViewItem::OnDeleted()
{
    // The virtual answer is taken at this moment, so an override such as the one in CNodeLVItem
    // can offer the item to a cache here and keep it alive.
    if (IsOwnedByView()) delete this;
}

void CListViewItem::FillItem(LVITEM* item, CItemListView* view, char* textBuffer)
{
    m_view = view;
    char* text = nullptr;
    if (GetText(&text, textBuffer)) {
        item->mask |= LVIF_TEXT;
        // The text pointer may lead into textBuffer, so that buffer must stay valid until the item
        // has been handed to the control.
        item->pszText = UsesTextCallback(true) ? LPSTR_TEXTCALLBACKA : text;
    }
    // An item without a picture says so: an entry rewritten from it must not keep the picture
    // it showed before, and a list may not default to its first picture.
    int image = 0;
    // This runs even when the control will get a picture callback, because an implementation may
    // register the picture here and remember its index, as CNodeLVItemBase does.
    const bool hasImage = GetImageIndex(&image, view);
    item->mask |= LVIF_IMAGE;
    item->iImage = !hasImage ? I_IMAGENONE : UsesTextCallback(false) ? I_IMAGECALLBACK : image;
    if (HasOverlay()) {
        item->mask |= LVIF_STATE;
        // The overlay index sits in bits 8 to 11 of the state, so overlay 1 becomes 0x100. The
        // mask confines the change to those bits.
        item->state |= INDEXTOOVERLAYMASK(1);
        item->stateMask |= LVIS_OVERLAYMASK;
    }
    UINT count = 0;
    UINT* columns = nullptr;
    if (GetColumns(&count, &columns)) {
        item->mask |= LVIF_COLUMNS;
        item->cColumns = count;
        item->puColumns = columns;
    }
}

bool CListViewItem::FillSubItem(LVITEM* item, int column, CItemListView* view, char* textBuffer)
{
    if (!HasColumn(column)) return false;
    char* text = nullptr;
    if (GetSubItemText(column, &text, textBuffer)) {
        item->mask |= LVIF_TEXT;
        item->pszText = text;
    }
    int image = 0;
    if (GetSubItemImage(column, &image, view)) {
        item->mask |= LVIF_IMAGE;
        item->iImage = image;
    }
    // True means that the item has this column, even when it supplied neither text nor picture for
    // it.
    return true;
}

bool CListViewItem::GetDispText(NMLVDISPINFO* info)
{
    char buffer[kItemTextBufferSize] = {};
    char* text = nullptr;
    if (!GetText(&text, buffer) || !text) return false;
    // The text may sit in the local buffer, which ends with this call, so the control is pointed
    // at the member instead.
    m_textBuffer = text;
    info->item.pszText = const_cast<char*>(static_cast<const char*>(m_textBuffer));
    return true;
}

bool CListViewItem::GetDispImage(NMLVDISPINFO*, CItemListView*) { return false; }
bool CListViewItem::HasOverlay() { return false; }
bool CListViewItem::HasColumn(int) { return false; }
bool CListViewItem::CanEditLabel() { return false; }
bool CListViewItem::AcceptLabel(const char*) { return false; }
void CListViewItem::OnSelected(bool) {}
void CListViewItem::OnFocused() {}
void CListViewItem::OnDeselected() {}
void CListViewItem::Open() {}
void CListViewItem::Activate() { Open(); }
void CListViewItem::OnShown(LPARAM, LPARAM) {}
bool CListViewItem::Unused17(int) { return false; }
bool CListViewItem::IsFolderItem() { return false; }
bool CListViewItem::Unused19() { return false; }
void CListViewItem::OnStateImageChanged(UINT, UINT, bool) {}
bool CListViewItem::DragAcceptsWindow(CWnd*, int, int) { return false; }
bool CListViewItem::DropOnWindow(int, int, CWnd*) { return false; }
bool CListViewItem::DragOverWindow(int, int, CWnd*) { return false; }
bool CListViewItem::SetDropCursor(int, int, CWnd*) { return false; }
void* CListViewItem::GetDragData() { return nullptr; }
void* CListViewItem::GetDragDataEx() { return nullptr; }
bool CListViewItem::QueryDrag(int) { return false; }
void CListViewItem::GetTitle(CString* out) { out->Empty(); }
void CListViewItem::GetDescription(CString* out) { out->Empty(); }

ItemToolTipInfo* CListViewItem::GetToolTipInfo()
{
    if (!m_toolTip) {
        CString title;
        GetTitle(&title);
        // An empty title is not remembered, so a later request asks for it again. Once the info
        // exists it is reused, even if the title changes.
        if (title.IsEmpty()) return nullptr;
        m_toolTip = new ItemToolTipInfo;
        m_toolTip->marker = 1;
        m_toolTip->flags[0] = m_toolTip->flags[1] = m_toolTip->flags[2] = 1;
        m_toolTip->texts[0] = title;
    }
    return m_toolTip;
}

void CListViewItem::Refresh()
{
    // The view is null until FillItem has run, so an item that was never filled is skipped.
    if (m_view) m_view->RefreshItem(this);
}

bool CListViewItem::Validate(bool, bool, bool*) { return true; }
bool CListViewItem::GetColumns(UINT*, UINT**) { return false; }
bool CListViewItem::GetSubItemText(int, char**, char*) { return false; }
bool CListViewItem::GetSubItemImage(int, int*, CItemListView*) { return false; }
CHierarchyNode* CListViewItem::GetNode() { return nullptr; }
void CListViewItem::SetConnectionTarget(void*) {}
int CListViewItem::GetSortValue() { return -1; }
