// CListViewItem: the object behind an entry of an item list view. It answers the control's
// questions (text, picture, label editing) and the drag questions, and belongs to the view from
// its insertion on unless it says otherwise.
#pragma once

#include "framework/views/CViewItem.h"

#include "comctl/CommCtrl.h"

class CHierarchyNode;
class CItemListView;
struct ItemToolTipInfo;

class CListViewItem : public CViewItem {
public:
    CListViewItem() = default;
    ~CListViewItem() override;

    CItemView* GetItemView() override;

    virtual bool IsOwnedByView();
    // The view deleted the entry: an item the view owns deletes itself.
    virtual void OnDeleted();
    virtual void FillItem(LVITEM* item, CItemListView* view, char* textBuffer);
    virtual bool FillSubItem(LVITEM* item, int column, CItemListView* view, char* textBuffer);
    virtual bool GetDispText(NMLVDISPINFO* info);
    virtual bool GetDispImage(NMLVDISPINFO* info, CItemListView* view);
    virtual bool HasOverlay();
    virtual bool HasColumn(int column);
    virtual bool CanEditLabel();
    virtual bool AcceptLabel(const char* text);
    virtual void OnSelected(bool flag);
    virtual void OnFocused();
    virtual void OnDeselected();
    virtual void Open();
    virtual void Activate();
    // The list brings the entry forward.
    virtual void OnShown(LPARAM a, LPARAM b);
    virtual bool Unused17(int value);
    virtual bool IsFolderItem();
    virtual bool Unused19();
    virtual void OnStateImageChanged(UINT newStateImage, UINT changedBits, bool checked);
    virtual bool DragAcceptsWindow(CWnd* window, int x, int y);
    virtual bool DropOnWindow(int x, int y, CWnd* window);
    virtual bool DragOverWindow(int x, int y, CWnd* window);
    virtual bool SetDropCursor(int x, int y, CWnd* window);
    virtual void* GetDragData();
    virtual void* GetDragDataEx();
    virtual bool QueryDrag(int what);
    virtual void GetTitle(CString* out);
    virtual void GetDescription(CString* out);
    // Made on first request from a non-empty title; null otherwise.
    virtual ItemToolTipInfo* GetToolTipInfo();
    virtual void Refresh();
    virtual bool Validate(bool save, bool silent, bool* wantsSelection);
    // The entry's text: either written into the buffer or pointed at.
    virtual bool GetText(char** text, char* buffer) = 0;
    virtual bool GetImageIndex(int* image, CItemListView* view) = 0;
    virtual bool GetColumns(UINT* count, UINT** columns);
    virtual bool GetSubItemText(int column, char** text, char* buffer);
    virtual bool GetSubItemImage(int column, int* image, CItemListView* view);
    virtual CHierarchyNode* GetNode();
    virtual void SetConnectionTarget(void* target);
    virtual int GetSortValue();

    CItemListView* GetView() const { return m_view; }

protected:
    CItemListView* m_view = nullptr;
    ItemToolTipInfo* m_toolTip = nullptr;
};
