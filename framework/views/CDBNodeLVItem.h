// CDBNodeLVItem: an element entry bound to a node database. Renaming and deleting need the
// constructor's flag; selections reach the database.
#pragma once

#include "framework/views/CNodeLVItem.h"

struct INodeDatabase;

class CDBNodeLVItem : public CNodeLVItem {
public:
    CDBNodeLVItem(INodeDatabase* database, CHierarchyNode* node, CListFrame* listFrame, CTreeFrame* treeFrame, bool flag);

    bool IsCommandSupported(UINT id) override;
    bool CanEditLabel() override;
    bool AcceptLabel(const char* text) override;
    void OnSelected(bool flag) override;

protected:
    INodeDatabase* m_database;
    uint8_t m_flag;
};
