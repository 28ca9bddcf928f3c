/*
 * Switches a toolbar to match the node that the list shows, selects or focuses. The three
 * notification overrides lead into ShowNodeToolbar, which reads the node's toolbar id and flag and
 * passes them to a collection built on first use. Access goes through GetToolbarCollection, so
 * once the collection is disabled these calls leave the toolbars alone.
 */
#include "framework/views/CListFrameWithTBs.h"

#include "framework/views/CAFToolbarCollection.h"
#include "framework/views/CHierarchyNode.h"
#include "mfc/Afx.h"

IMPLEMENT_DYNAMIC(CListFrameWithTBs, CListFrame)

BEGIN_MESSAGE_MAP(CListFrameWithTBs, CListFrame)
END_MESSAGE_MAP()

CListFrameWithTBs::CListFrameWithTBs(bool hasToolbar, bool details, UINT iconSize) : CListFrame(hasToolbar, details, iconSize) {}

CListFrameWithTBs::~CListFrameWithTBs() { delete m_collection; }

UINT CListFrameWithTBs::GetNodeToolbarId(CHierarchyNode* node) { return node ? node->GetToolbarId() : 0; }

void CListFrameWithTBs::DisableToolbarCollection()
{
    collectionDisabled = true;
    delete m_collection;
    m_collection = nullptr;
}

CAFToolbarCollection* CListFrameWithTBs::CreateToolbarCollection() { return new CAFToolbarCollection(this); }

CAFToolbarCollection* CListFrameWithTBs::GetToolbarCollection()
{
    // The flag is tested besides the pointer: disabling sets the pointer back to null, and the
    // next call would otherwise build a new collection.
    if (!m_collection && !collectionDisabled) m_collection = CreateToolbarCollection();
    return m_collection;
}

void CListFrameWithTBs::ShowNodeToolbar(CHierarchyNode* node)
{
    // A null node gives id 0 and a false flag, and the collection is still told to show that.
    UINT id = GetNodeToolbarId(node);
    bool flag = node && node->GetToolbarFlag();
    if (CAFToolbarCollection* collection = GetToolbarCollection()) collection->Show(id, 0, flag);
}

void CListFrameWithTBs::SetDefaultToolbar(UINT id)
{
    if (CAFToolbarCollection* collection = GetToolbarCollection()) collection->SetDefault(id);
}

void CListFrameWithTBs::ShowFolder(bool record, CHierarchyNode* node, bool select, CHierarchyNode* selectNode)
{
    ShowNodeToolbar(node);
    CListFrame::ShowFolder(record, node, select, selectNode);
}

void CListFrameWithTBs::ItemSelected(bool record, CHierarchyNode* node)
{
    CListFrame::ItemSelected(record, node);
    ShowNodeToolbar(node);
}

void CListFrameWithTBs::ItemFocused(CHierarchyNode* node) { ShowNodeToolbar(node); }
