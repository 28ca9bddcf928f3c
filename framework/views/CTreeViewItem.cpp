/*
 * Supplies the default behaviour of a tree entry. FillItem describes the entry to the control and
 * remembers the view; if the text was left to a callback, GetDispInfo delivers it later.
 */
#include "framework/views/CTreeViewItem.h"

#include "framework/views/CItemTreeView.h"

#include <cstring>

CItemView* CTreeViewItem::GetItemView() { return m_view; }

void CTreeViewItem::OnDeleted() { delete this; }

void CTreeViewItem::FillItem(TVITEM* item, CItemTreeView* view, char* textBuffer)
{
    // Must come first: UsesTextCallback reaches the view through GetItemView, and without one the
    // entry would count as not multilingual and get a fixed text.
    m_view = view;
    char* text = nullptr;
    if (GetText(&text, textBuffer)) {
        item->mask |= TVIF_TEXT;
        item->pszText = UsesTextCallback(true) ? LPSTR_TEXTCALLBACKA : text;
    }
    int image = 0;
    if (GetImageIndex(&image, view)) {
        item->mask |= TVIF_IMAGE;
        item->iImage = UsesTextCallback(false) ? I_IMAGECALLBACK : image;
    }
}

void CTreeViewItem::OnSelected(bool) {}
void CTreeViewItem::OnDeselected() {}
void CTreeViewItem::OnDoubleClick() {}
void CTreeViewItem::OnReturn() {}
void CTreeViewItem::Unused7(LPARAM, LPARAM, LPARAM) {}
bool CTreeViewItem::IsVisible() { return false; }
void CTreeViewItem::SetVisible(bool) {}

void CTreeViewItem::GetDispInfo(NMTVDISPINFO* info, int* result)
{
    *result = 0;
    char buffer[kItemTextBufferSize] = {};
    char* text = nullptr;
    if (!GetText(&text, buffer) || !text) return;
    // The text may lie in the local buffer, so a copy is kept in the member; the pointer handed
    // out has to outlive this call.
    m_textBuffer = text;
    info->item.pszText = const_cast<char*>(static_cast<const char*>(m_textBuffer));
    *result = 1;
}

bool CTreeViewItem::GetText2(char**, char*) { return false; }
bool CTreeViewItem::GetText3(char**, char*) { return false; }
CHierarchyNode* CTreeViewItem::GetNode() { return nullptr; }
