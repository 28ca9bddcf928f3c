// CNodeTVItem: a tree entry for a node. Selecting it shows the node's content in the list.
#pragma once

#include "framework/views/CHVTreeViewItem.h"
#include "framework/views/NodeRef.h"

class CListFrame;

class CNodeTVItem : public CHVTreeViewItem {
public:
    CNodeTVItem(CHierarchyNode* node, CListFrame* listFrame);

    CHierarchyNode* GetHierarchyNode() override;
    bool GetText(char** text, char* buffer) override;
    bool GetText2(char** text, char* buffer) override;
    bool GetText3(char** text, char* buffer) override;
    // No pictures in the tree.
    bool GetImageIndex(int* image, CItemTreeView* view) override;
    void OnSelected(bool recordHistory) override;
    bool IsVisible() override;
    void SetVisible(bool visible) override;

protected:
    NodeRef m_node;
    CListFrame* m_listFrame;
};
