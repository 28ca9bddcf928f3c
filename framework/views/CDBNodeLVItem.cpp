/*
 * Lets a list entry be renamed or deleted when both the constructor's flag and the node's data
 * allow it, and passes selections on to the database.
 */
#include "framework/views/CDBNodeLVItem.h"

#include "framework/views/INodeData.h"
#include "framework/views/INodeDatabase.h"

// The base takes the tree frame before the list frame, the reverse of the order here.
CDBNodeLVItem::CDBNodeLVItem(INodeDatabase* database, CHierarchyNode* node, CListFrame* listFrame, CTreeFrame* treeFrame,
                             bool flag)
    : CNodeLVItem(node, treeFrame, listFrame), m_database(database), m_flag(flag ? 1 : 0)
{
}

bool CDBNodeLVItem::IsCommandSupported(UINT id)
{
    if (id == ID_ITEM_RENAME || id == ID_ITEM_DELETE) {
        INodeData* data = GetData();
        return data && m_flag && data->IsModifiable();
    }
    return CNodeLVItem::IsCommandSupported(id);
}

bool CDBNodeLVItem::CanEditLabel()
{
    INodeData* data = GetData();
    return data && m_flag && data->IsModifiable();
}

bool CDBNodeLVItem::AcceptLabel(const char* text)
{
    INodeData* data = GetData();
    // Cleared before the checks, so a refused label ends the renaming state too.
    m_renaming = false;
    return data && text && m_flag && data->Rename(text);
}

void CDBNodeLVItem::OnSelected(bool flag)
{
    if (!m_database) return;
    CNodeLVItem::OnSelected(flag);
    m_database->ListItemSelected(m_node.Get());
}
