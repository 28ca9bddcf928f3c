// CDBNodeTVItem: a folder entry of the tree bound to a node database, which hears of selections.
#pragma once

#include "framework/views/CNodeTVItem.h"

struct INodeDatabase;

class CDBNodeTVItem : public CNodeTVItem {
public:
    CDBNodeTVItem(INodeDatabase* database, CHierarchyNode* node, CListFrame* listFrame);
    void OnSelected(bool recordHistory) override;

protected:
    INodeDatabase* m_database;
};
