/*
 * Brings tree and list to the same folder in a fixed order: the list prepares, the tree selects,
 * the list finishes. Both frames get the same target and the same element to select.
 */
#include "framework/views/HierarchyNavigation.h"

#include "framework/views/CHierarchyNode.h"
#include "framework/views/CListFrame.h"
#include "framework/views/CTreeFrame.h"
#include "framework/views/INodeData.h"

bool NavigateToNode(CTreeFrame* treeFrame, CListFrame* listFrame, bool record, CHierarchyNode* node, bool select)
{
    if (!treeFrame || !node) return false;
    CHierarchyNode* target = node;
    CHierarchyNode* toSelect = nullptr;
    if (node->GetData() && node->GetData()->IsElement()) {
        toSelect = node;
        target = node->GetParent();
        // An element without a parent has no folder to appear in; neither frame has been touched
        // yet.
        if (!target) return false;
    }
    // Keeps the target alive should a view let go of it on the way.
    NodeRef hold(target);
    if (listFrame) listFrame->PrepareShow(target, select, toSelect);
    treeFrame->EnsureNodeItem(target);
    bool result = treeFrame->SelectNode(record, target, select, toSelect);
    // With a list frame, its answer replaces the tree's.
    if (listFrame) result = listFrame->FinishShow(target, select, toSelect);
    return result;
}
