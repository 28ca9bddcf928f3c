// Moves the hierarchy tree and list to a node together. An element is shown selected in its
// parent folder.
#pragma once

class CHierarchyNode;
class CListFrame;
class CTreeFrame;

bool NavigateToNode(CTreeFrame* treeFrame, CListFrame* listFrame, bool record, CHierarchyNode* node, bool select);
