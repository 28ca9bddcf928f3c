// CTreeViewItem: the object behind an entry of an item tree view, kept in the entry's item data
// and deleted by the view with the entry.
#pragma once

#include "framework/views/CViewItem.h"

#include "comctl/CommCtrl.h"

class CHierarchyNode;
class CItemTreeView;

class CTreeViewItem : public CViewItem {
public:
    CTreeViewItem() = default;

    CItemView* GetItemView() override;

    virtual void OnDeleted();
    virtual void FillItem(TVITEM* item, CItemTreeView* view, char* textBuffer);
    virtual void OnSelected(bool recordHistory);
    virtual void OnDeselected();
    virtual void OnDoubleClick();
    virtual void OnReturn();
    virtual void Unused7(LPARAM a, LPARAM b, LPARAM c);
    virtual bool IsVisible();
    virtual void SetVisible(bool visible);
    virtual void GetDispInfo(NMTVDISPINFO* info, int* result);
    virtual bool GetText(char** text, char* buffer) = 0;
    virtual bool GetImageIndex(int* image, CItemTreeView* view) = 0;
    virtual bool GetText2(char** text, char* buffer);
    virtual bool GetText3(char** text, char* buffer);
    virtual CHierarchyNode* GetNode();

    CItemTreeView* GetView() const { return m_view; }

protected:
    CItemTreeView* m_view = nullptr;
};
