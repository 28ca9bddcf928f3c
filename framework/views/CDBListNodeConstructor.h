// CDBListNodeConstructor: the node constructor the application makes for a node database; its
// items tell the database about selections, and the database decides which nodes get list items.
#pragma once

#include "framework/views/CAFNodeConstructorImpl.h"

struct INodeDatabase;

class CDBListNodeConstructor : public CAFNodeConstructorImpl {
public:
    // The flag lets the database's list items be renamed and deleted.
    CDBListNodeConstructor(INodeDatabase* database, bool flag) : m_database(database), m_flag(flag ? 1 : 0) {}

    CTreeViewItem* CreateFolderTreeItem(CHierarchyNode* node) override;
    CListViewItem* CreateElementListItem(CHierarchyNode* node) override;

    INodeDatabase* GetDatabase() const { return m_database; }

protected:
    INodeDatabase* m_database;
    uint8_t m_flag;
};
