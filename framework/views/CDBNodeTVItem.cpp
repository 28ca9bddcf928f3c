/*
 * Reports the selection of a tree entry to its node database.
 */
#include "framework/views/CDBNodeTVItem.h"

#include "framework/views/INodeDatabase.h"

CDBNodeTVItem::CDBNodeTVItem(INodeDatabase* database, CHierarchyNode* node, CListFrame* listFrame)
    : CNodeTVItem(node, listFrame), m_database(database)
{
}

void CDBNodeTVItem::OnSelected(bool recordHistory)
{
    // The database hears first, before the base class handles the selection; CDBNodeLVItem does it
    // the other way round.
    if (m_database) m_database->TreeItemSelected(m_node.Get());
    CNodeTVItem::OnSelected(recordHistory);
}
