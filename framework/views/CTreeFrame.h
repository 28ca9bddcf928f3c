// CTreeFrame: the frame of the hierarchy tree.
#pragma once

#include "framework/views/CTreeOrListFrame.h"

class CHTreeView;
class CHierarchy;
class CHierarchyNode;
class CListFrame;

class CTreeFrame : public CTreeOrListFrame {
    DECLARE_DYNAMIC(CTreeFrame)
public:
    CTreeFrame(bool showsHiddenNodes, bool showsElements, UINT depth);

    CView* CreateView() override;
    void CreateToolbars() override;

    // False while there is no view; otherwise the view's own answer.
    virtual bool SelectNode(bool record, CHierarchyNode* node, bool searchParents, CHierarchyNode* unused);
    virtual void RefreshNode(CHierarchyNode* node);
    virtual void SetHierarchy(CHierarchy* hierarchy, INodeConstructor* constructor);

    bool EnsureNodeItem(CHierarchyNode* node);
    CHTreeView* GetView() const { return m_view; }
    CListFrame* GetPartner() const { return m_partner; }
    void SetPartner(CListFrame* partner) { m_partner = partner; }
    UINT GetDepth() const { return m_depth; }

protected:
    afx_msg void OnParentNotify(UINT message, LPARAM lParam);
    // The base calls this when the view's window could not be created and when the frame is being
    // destroyed, so m_view does not point to a view that has deleted itself.
    void OnViewGone() override { m_view = nullptr; }

    // Only stored and handed out by this class, which neither deletes it nor clears it.
    CListFrame* m_partner = nullptr;
    CHTreeView* m_view = nullptr;
    bool m_showsHiddenNodes;
    bool m_showsElements;
    // Goes to the view's constructor and again with each hierarchy that is set.
    UINT m_depth;

    DECLARE_MESSAGE_MAP()
};
