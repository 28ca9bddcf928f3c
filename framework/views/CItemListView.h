// CItemListView: a list view whose every entry is a CListViewItem kept in the entry's item
// data. The items answer the control's questions and the drag questions; the view adds
// multilingual display and remembers its icon or report mode in the toolbar configuration.
#pragma once

#include "framework/views/CExListView.h"
#include "framework/views/CItemView.h"

class CAFTBCUserChunkClients;
class CCmdUI;
class CHierarchyNode;
class CListViewItem;

// Switches between icon and report view.
constexpr UINT ID_VIEW_ICON_REPORT = 2123;

class CItemListView : public CExListView, public CItemView {
    DECLARE_DYNAMIC(CItemListView)
public:
    CItemListView(UINT styleAdd, UINT styleRemove, UINT exStyleAdd, UINT exStyleRemove, SIZE largeImageSize,
                  UINT largeImageFlags, bool largeImageMask, SIZE smallImageSize, UINT smallImageFlags,
                  bool smallImageMask);
    ~CItemListView() override;

    // The sizes of the plain list view.
    static CItemListView* CreateObject();

    // CExListView.
    void OnItemSelected(NMLISTVIEW* info) override;
    void OnItemDeselected(NMLISTVIEW* info) override;
    void OnItemDoubleClick(LVITEM* item) override;
    void OnItemActivate(LVITEM* item) override;
    void OnStateImageChanged(NMLISTVIEW* info, UINT newStateImage, UINT changedBits, bool checkboxStyle) override;
    bool DropOnWindow(int x, int y, CWnd* window) override;
    bool DragOverWindow(int x, int y, CWnd* window) override;
    bool SetDropCursor(int x, int y, CWnd* window) override;
    void* GetDragData() override;
    void* GetDragDataEx() override;
    bool QueryDrag(int what) override;
    bool DragAcceptsWindow(CWnd* window, int x, int y) override;
    void GetDragTitle(CString* out) override;
    void GetDragDescription(CString* out) override;
    void OnDragCancelled() override;
    void RegisterViewState(UINT stateId) override;
    void OnContextMenu(CWnd* window, int x, int y) override;

    // CItemView: one language, nothing to add or remove.
    bool IsMultilingual() override;
    bool CanAddLanguage() override;
    bool CanRemoveLanguage() override;
    WORD GetDisplayLanguage() override;
    void SetDisplayLanguage(WORD language) override;
    void GetLanguages(WORD* defaultLanguage, std::vector<WORD>* languages) override;
    bool AddLanguageToData(WORD language) override;
    bool RemoveLanguageFromData(WORD language) override;
    void OnLanguagesChanged() override;

    // Appends at the end for a negative position; the new index, or -1. An item the control
    // refuses is deleted (it belongs to the view) unless it is not the view's to delete.
    virtual int InsertItem(CListViewItem* item, int position, bool check);
    virtual bool UpdateSubItem(CListViewItem* item, int column, int index);
    // Writes the item's entry again.
    virtual void RefreshItem(CListViewItem* item);
    virtual void OnContextMenuEmpty(CWnd* window, int x, int y);
    virtual void OnContextMenuItem(CListViewItem* item, CWnd* window, int x, int y);
    // The entry to select when nothing is (-1: none).
    virtual int GetInitialSelection();
    virtual void ReleaseViewState();
    virtual CListViewItem* FindItemById(const GUID* id);
    virtual bool GetDispInfo(CListViewItem* item, NMLVDISPINFO* info);
    virtual void ToggleIconReport();
    virtual void UpdateIconReport(CCmdUI* pCmdUI);
    virtual void OnBeginLabelEdit(NMLVDISPINFO* info, int* result);
    virtual void OnEndLabelEdit(NMLVDISPINFO* info, int* result);
    virtual void OnGetDispInfo(NMLVDISPINFO* info, int* result);
    // Lets every item store (bit 0) or load its data, silently with bit 1.
    virtual bool UpdateData(UINT flags);

    // The item of an entry, null for none.
    CListViewItem* GetItemAt(int index) const;
    // The entry of an item, -1 for none.
    int FindItemIndex(const CListViewItem* item) const;
    // The first entry whose item shows the node.
    CListViewItem* FindItemByNode(const CHierarchyNode* node) const;
    int FindIndexByNode(const CHierarchyNode* node) const;
    // The item of the first selected entry.
    CListViewItem* GetSelectedItem() const;
    CAFTBCUserChunkClients* GetChunkClients() const { return m_chunkClients; }

protected:
    afx_msg void OnDeleteItemNotify(NMHDR* header, LRESULT* result);
    afx_msg void OnDeleteAllItemsNotify(NMHDR* header, LRESULT* result);
    afx_msg void OnBeginLabelEditNotify(NMHDR* header, LRESULT* result);
    afx_msg void OnEndLabelEditNotify(NMHDR* header, LRESULT* result);
    afx_msg void OnGetDispInfoNotify(NMHDR* header, LRESULT* result);
    afx_msg LRESULT OnUpdateDataMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnToggleIconReport();
    afx_msg void OnUpdateToggleIconReport(CCmdUI* pCmdUI);

    // The dragged entry's item.
    CListViewItem* GetDraggedItem() const;

    CAFTBCUserChunkClients* m_chunkClients = nullptr;

    DECLARE_MESSAGE_MAP()
};
