/*
 * Keeps two stacks of visited folders for a list view. A recorded navigation goes on the back
 * stack and clears the forward one; a step moves the last entry across and navigates to the folder
 * it held, while navigating blocks new records.
 */
#include "framework/views/CHLVHistory.h"

#include "framework/views/CHListView.h"
#include "framework/views/CHierarchyNode.h"
#include "framework/views/HierarchyNavigation.h"
#include "framework/views/INodeConstructor.h"
#include "mfc/CmdUI.h"

// Must run before the view changes folder, because the entry takes the old folder and selection
// from the view.
void CHLVHistory::Record(bool record, CHierarchyNode* node, bool select, CHierarchyNode* selectNode)
{
    if (!node || !record || navigating) return;
    m_forward.clear();
    HistoryEntry entry;
    entry.kind = 1;
    entry.selectedNode.Set(m_view->GetSelectedNode());
    entry.shownFolder.Set(m_view->GetCurrentFolder());
    entry.targetFolder.Set(node);
    entry.select = select;
    entry.selectNode.Set(selectNode);
    m_back.push_back(std::move(entry));
}

void CHLVHistory::RecordSelection(bool, CHierarchyNode*) {}

void CHLVHistory::Step(std::vector<HistoryEntry>& from, std::vector<HistoryEntry>& to)
{
    if (from.empty()) return;
    HistoryEntry entry = std::move(from.back());
    from.pop_back();
    // With B on display and an entry holding A, Back keeps A as former, stores B in the entry for
    // Forward, then navigates to A.
    NodeRef former = entry.shownFolder;
    // The opposite step comes back here.
    entry.selectedNode.Set(m_view->GetSelectedNode());
    entry.shownFolder.Set(m_view->GetCurrentFolder());
    uint32_t kind = entry.kind;
    to.push_back(std::move(entry));
    if (kind == 0) return;
    CTreeFrame* treeFrame = nullptr;
    CListFrame* listFrame = nullptr;
    if (INodeConstructor* constructor = m_view->GetConstructor()) constructor->GetFrames(&treeFrame, &listFrame);
    navigating = true;
    NavigateToNode(treeFrame, listFrame, false, former.Get(), true);
    navigating = false;
}

void CHLVHistory::Back() { Step(m_back, m_forward); }
void CHLVHistory::Forward() { Step(m_forward, m_back); }

void CHLVHistory::UpdateBack(CCmdUI* pCmdUI) { pCmdUI->Enable(!m_back.empty()); }
void CHLVHistory::UpdateForward(CCmdUI* pCmdUI) { pCmdUI->Enable(!m_forward.empty()); }
