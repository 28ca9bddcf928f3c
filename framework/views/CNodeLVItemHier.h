// CNodeLVItemHier: a folder entry of the hierarchy list. Opening it navigates into the folder.
#pragma once

#include "framework/views/CNodeLVItem.h"

class CNodeLVItemHier : public CNodeLVItem {
public:
    CNodeLVItemHier(CHierarchyNode* node, CListFrame* listFrame, CTreeFrame* treeFrame);

    bool IsFolderItem() override;
    void Open() override;
    bool ShowProperties() override;

    // The node or an ancestor names a toolbar.
    virtual bool HasNodeToolbar();
    virtual bool RecordsHistoryOnOpen();
};
