/*
 * Makes the items that are tied to a node database: folder entries for the tree and element
 * entries for the list.
 */
#include "framework/views/CDBListNodeConstructor.h"

#include "framework/views/CDBNodeLVItem.h"
#include "framework/views/CDBNodeTVItem.h"
#include "framework/views/INodeDatabase.h"

CTreeViewItem* CDBListNodeConstructor::CreateFolderTreeItem(CHierarchyNode* node)
{
    return new CDBNodeTVItem(m_database, node, m_listFrame);
}

CListViewItem* CDBListNodeConstructor::CreateElementListItem(CHierarchyNode* node)
{
    // A refused node yields null, which callers must expect; without a database no node is
    // refused.
    if (m_database && !m_database->AcceptsListItem(node)) return nullptr;
    return new CDBNodeLVItem(m_database, node, m_listFrame, m_treeFrame, m_flag != 0);
}
