/*
 * Keeps a constructor alive by reference count and turns hierarchy nodes into tree and list items,
 * handing each the frames stored in the base class. The frames must therefore be set before items
 * are requested. The remaining methods are neutral answers: no extra items, no steps and no
 * commands, so a derived class overrides just what it offers.
 */
#include "framework/views/CAFNodeConstructorImpl.h"

#include "framework/views/CNodeLVItemHier.h"
#include "framework/views/CNodeTVItem.h"

unsigned long CAFNodeConstructorImpl::AddRef() { return ++m_count; }

unsigned long CAFNodeConstructorImpl::Release()
{
    // The new count is kept in a local because Destroy deletes the object, and m_count can't be
    // read after that.
    unsigned long left = --m_count;
    if (left == 0) Destroy();
    return left;
}

// The object has to come from new.
void CAFNodeConstructorImpl::Destroy() { delete this; }

CTreeViewItem* CAFNodeConstructorImpl::CreateElementTreeItem(CHierarchyNode* node)
{
    return new CNodeTVItem(node, m_listFrame);
}

CListViewItem* CAFNodeConstructorImpl::CreateFolderListItem(CHierarchyNode* node)
{
    return new CNodeLVItemHier(node, m_listFrame, m_treeFrame);
}

void CAFNodeConstructorImpl::AddItemsBefore(CHierarchyNode*, ItolmVector<CListViewItem*>*) {}
void CAFNodeConstructorImpl::AddItemsAfter(CHierarchyNode*, ItolmVector<CListViewItem*>*) {}
bool CAFNodeConstructorImpl::CanStep(int, CHierarchyNode*) { return false; }
CHierarchyNode* CAFNodeConstructorImpl::GetStepTarget(int, CHierarchyNode*) { return nullptr; }
bool CAFNodeConstructorImpl::IsFlatViewAvailable() { return false; }
bool CAFNodeConstructorImpl::ForcesContent() { return false; }
bool CAFNodeConstructorImpl::ForcesList() { return false; }
bool CAFNodeConstructorImpl::ShowsCommandA() { return false; }
bool CAFNodeConstructorImpl::IsCommandAEnabled() { return false; }
bool CAFNodeConstructorImpl::IsCommandAChecked() { return false; }
void CAFNodeConstructorImpl::ExecuteCommandA() {}
bool CAFNodeConstructorImpl::IsCommandBEnabled() { return false; }
void CAFNodeConstructorImpl::ExecuteCommandB() {}
