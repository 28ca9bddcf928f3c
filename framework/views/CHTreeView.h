// CHTreeView: the folders of a hierarchy as a tree (optionally with hidden nodes and elements).
// Deeper levels are loaded when their parents open, the model's order of siblings is kept, nodes
// are selected on request, and new and moved nodes appear where they belong.
#pragma once

#include "framework/views/CItemTreeView.h"
#include "framework/views/INodeConstructor.h"
#include "framework/views/NodeRef.h"

class CCmdUI;
class CHierarchy;

class CHTreeView : public CItemTreeView {
    DECLARE_DYNAMIC(CHTreeView)
public:
    CHTreeView(bool showsHiddenNodes, bool showsElements, UINT depth);

    // CExTreeView and CItemTreeView.
    bool ShowsHiddenNodes() override;
    // Loads the entry's children when it has the children flag but no child entries yet.
    void OnItemExpanding(TVITEM* item, UINT action) override;
    void OnItemSelected(TVITEM* item, bool selected) override;
    bool GetSelectRecordFlag() override;

    // CItemView: the constructor's languages and the hierarchy context's language lists.
    bool IsMultilingual() override;
    bool CanAddLanguage() override;
    bool CanRemoveLanguage() override;
    WORD GetDisplayLanguage() override;
    void SetDisplayLanguage(WORD language) override;
    void GetLanguages(WORD* defaultLanguage, std::vector<WORD>* languages) override;
    bool AddLanguageToData(WORD language) override;
    bool RemoveLanguageFromData(WORD language) override;
    void OnLanguagesChanged() override;

    // Selects the node's entry (with searchParents, else the nearest ancestor's); whether one was.
    virtual bool SelectNode(bool record, CHierarchyNode* node, bool searchParents, CHierarchyNode* unused);
    // Inserts the node's child entries again.
    virtual void RefreshNode(CHierarchyNode* node);
    virtual bool ExpandOnFill(HTREEITEM entry, UINT level, UINT depth);
    virtual void OnDropHighlight(HTREEITEM entry);
    virtual void SetDropHighlight(HTREEITEM entry, bool notify);
    virtual void OnNodeAdded(CHierarchyNode* node);
    virtual void OnNodeMoved(CHierarchyNode* node, CHierarchyNode* oldParent, CHierarchyNode* newParent);
    virtual void SelectRoot();
    virtual void UpdateSelectRoot(CCmdUI* pCmdUI);
    virtual void GoUp();
    virtual void UpdateGoUp(CCmdUI* pCmdUI);

    // Empties the tree and shows the hierarchy: the top entries are the nodes `depth` levels
    // below the root.
    void SetHierarchy(CHierarchy* hierarchy, INodeConstructor* constructor, UINT depth);
    // Makes sure the node (and its ancestors) have entries.
    bool EnsureNodeItem(CHierarchyNode* node);
    // The first entry of the node, depth first; 0 when none.
    HTREEITEM FindNodeEntry(const CHierarchyNode* node) const;
    CHierarchyNode* GetNodeOf(HTREEITEM entry) const;
    CHierarchyNode* GetSelectedNode() const;
    CHierarchy* GetHierarchy() const { return m_hierarchy.Get(); }
    INodeConstructor* GetConstructor() const { return m_constructor.Get(); }

protected:
    void FillLevels(CHierarchyNode* node, UINT level, UINT depth);
    HTREEITEM InsertNodeItem(CHierarchyNode* node, HTREEITEM parent, bool withChildren, bool grandchildren, bool append);
    int InsertChildren(CHierarchyNode* node, HTREEITEM entry, bool withChildren, bool grandchildren);
    HTREEITEM InsertElementItem(CHierarchyNode* element, HTREEITEM parent, bool append);
    // Where a node goes among the entries of its siblings so that the model's order holds.
    HTREEITEM FindInsertPosition(HTREEITEM parentEntry, CHierarchyNode* node);
    void InsertUnderParent(CHierarchyNode* node, bool withChildren, bool grandchildren);
    void LoadOnDemand(TVITEM* record);
    // Whether the node is left out of the tree.
    bool IsLeftOut(CHierarchyNode* node);

    HierarchyRef m_hierarchy;
    ConstructorRef m_constructor;
    bool showsHiddenNodes;
    bool showsElements;
    bool selectingFromCode = false;
    bool recordFlag = false;
    UINT depth;

    DECLARE_MESSAGE_MAP()
};
