// CNodeLVItemBase: a list entry that shows a hierarchy node: its text in the display language,
// its picture and the node's answers to the list's questions.
#pragma once

#include "framework/views/CListViewItem.h"
#include "framework/views/NodeRef.h"

class CListFrame;
class CTreeFrame;
struct INodeData;

class CNodeLVItemBase : public CListViewItem {
public:
    CNodeLVItemBase(CHierarchyNode* node, CTreeFrame* treeFrame, CListFrame* listFrame);

    CHierarchyNode* GetNode() override;
    bool GetText(char** text, char* buffer) override;
    // Adds the node's picture to the view's image lists; with a deferred image the list asks for
    // the index when it draws.
    bool GetImageIndex(int* image, CItemListView* view) override;
    bool GetDispImage(NMLVDISPINFO* info, CItemListView* view) override;
    void GetTitle(CString* out) override;
    void GetDescription(CString* out) override;
    bool Validate(bool save, bool silent, bool* wantsSelection) override;
    bool HasOverlay() override;

    // The node's data, null without a node.
    INodeData* GetData() const;
    CTreeFrame* GetTreeFrame() const { return m_treeFrame; }
    CListFrame* GetListFrame() const { return m_listFrame; }

protected:
    NodeRef m_node;
    CTreeFrame* m_treeFrame;
    CListFrame* m_listFrame;
    int deferredImage = -1;
};
