// CItemTreeView: a tree view whose every entry is a CTreeViewItem kept in the entry's item data,
// with the multilingual mixin of the item views.
#pragma once

#include "framework/views/CExTreeView.h"
#include "framework/views/CItemView.h"

class CTreeViewItem;

class CItemTreeView : public CExTreeView, public CItemView {
    DECLARE_DYNAMIC(CItemTreeView)
public:
    CItemTreeView(UINT styleAdd, UINT styleRemove, UINT exStyleAdd, UINT exStyleRemove, SIZE imageSize,
                  UINT imageListFlags, bool mask);

    // Buttons, lines, lines at the root and the selection always shown; 20 by 20 images.
    static CItemTreeView* CreateObject();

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

    // CExTreeView: expands the entry, lets OnItemExpanding add its children and expands again, so
    // that the children show at once.
    void ExpandItem(HTREEITEM item) override;

    // The new entry, or 0. An item the control refuses is deleted (it belongs to the view).
    virtual HTREEITEM InsertItem(CTreeViewItem* item, HTREEITEM parent, bool hasChildren, HTREEITEM insertAfter);
    virtual void OnItemExpanding(TVITEM* item, UINT action);
    virtual void OnItemSelected(TVITEM* item, bool selected);
    // With hidden nodes shown, every item takes its entry's check state as its visibility.
    virtual void UpdateVisibility();
    virtual bool GetSelectRecordFlag();
    virtual CTreeViewItem* ItemAtPoint(POINT* clientPoint);

    // The item of an entry, null for none.
    CTreeViewItem* GetItemOf(HTREEITEM entry) const;
    // Calls the function for every entry, depth first from the first top entry, until it answers
    // true; answers that entry (0 when none).
    template <class F>
    HTREEITEM FindEntry(F&& function) const
    {
        return FindEntryBelow(GetTreeCtrl().GetRootItem(), function);
    }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnGetDispInfoNotify(NMHDR* header, LRESULT* result);
    afx_msg void OnDeleteItemNotify(NMHDR* header, LRESULT* result);
    afx_msg void OnSelChangedNotify(NMHDR* header, LRESULT* result);
    afx_msg void OnItemExpandingNotify(NMHDR* header, LRESULT* result);
    afx_msg void OnDoubleClickNotify(NMHDR* header, LRESULT* result);
    afx_msg void OnReturnNotify(NMHDR* header, LRESULT* result);
    afx_msg LRESULT OnContextMenuMessage(WPARAM wParam, LPARAM lParam);

    template <class F>
    HTREEITEM FindEntryBelow(HTREEITEM entry, F& function) const
    {
        const CTreeCtrl& tree = GetTreeCtrl();
        for (; entry; entry = tree.GetNextSiblingItem(entry)) {
            if (function(entry)) return entry;
            if (HTREEITEM found = FindEntryBelow(tree.GetChildItem(entry), function)) return found;
        }
        return nullptr;
    }

    DECLARE_MESSAGE_MAP()
};
