/*
 * Turns opening a folder entry into a joint move of tree and list, and redraws the entry after its
 * properties were edited.
 */
#include "framework/views/CNodeLVItemHier.h"

#include "framework/views/CHierarchyNode.h"
#include "framework/views/HierarchyNavigation.h"

// The list frame comes first here but second in the base, so the two change places.
CNodeLVItemHier::CNodeLVItemHier(CHierarchyNode* node, CListFrame* listFrame, CTreeFrame* treeFrame)
    : CNodeLVItem(node, treeFrame, listFrame)
{
}

bool CNodeLVItemHier::IsFolderItem() { return true; }

bool CNodeLVItemHier::HasNodeToolbar() { return m_node && m_node->GetToolbarId() != 0; }

bool CNodeLVItemHier::RecordsHistoryOnOpen() { return true; }

void CNodeLVItemHier::Open()
{
    NavigateToNode(m_treeFrame, m_listFrame, RecordsHistoryOnOpen(), m_node.Get(), HasNodeToolbar());
}

bool CNodeLVItemHier::ShowProperties()
{
    if (!IsFolderItem() || !EditFolderProperties()) return false;
    Redraw();
    return true;
}
