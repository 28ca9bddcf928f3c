// CHVTreeViewItem: a tree entry of the hierarchy tree, which shows a node.
#pragma once

#include "framework/views/CTreeViewItem.h"

class CHVTreeViewItem : public CTreeViewItem {
public:
    CHierarchyNode* GetNode() override { return GetHierarchyNode(); }
    virtual CHierarchyNode* GetHierarchyNode() = 0;
};
