// CListFrame: the frame of the hierarchy list. It holds the view and its toolbar and routes the
// folder commands (to the view, or to the tree frame's view for going to the root or up).
#pragma once

#include "framework/views/CTreeOrListFrame.h"

class CAFToolbar;
class CCmdUI;
class CHListView;
class CHierarchyNode;
class CTreeFrame;

// The list frame's toolbar window.
constexpr UINT ID_HLIST_TOOLBAR = 2120;

class CListFrame : public CTreeOrListFrame {
    DECLARE_DYNAMIC(CListFrame)
public:
    CListFrame(bool hasToolbar, bool details, UINT iconSize);

    CView* CreateView() override;
    void CreateToolbars() override;
    // The list view also takes the band id as the id of its stored view state.
    void SetBandId(UINT id) override;

    virtual bool HasHistoryButton();
    virtual bool Unused2();
    // 2190 when such a toolbar resource exists, else 2185.
    virtual UINT GetToolbarResourceId();
    virtual void UpdateToolbar(CAFToolbar* toolbar);
    virtual void ShowFolder(bool record, CHierarchyNode* node, bool select, CHierarchyNode* selectNode);
    virtual void ItemSelected(bool record, CHierarchyNode* node);
    virtual void EnsureSelectionVisible();
    virtual void ItemFocused(CHierarchyNode* node);
    virtual void PrepareShow(CHierarchyNode* node, bool select, CHierarchyNode* selectNode);
    virtual bool FinishShow(CHierarchyNode* node, bool select, CHierarchyNode* selectNode);

    // Going to the root (2121) or up (2122) in the partner tree.
    void RunTreeCommand(UINT id);
    CHListView* GetView() const { return m_view; }
    CTreeFrame* GetPartner() const { return m_partner; }
    void SetPartner(CTreeFrame* partner) { m_partner = partner; }
    CAFToolbar* GetToolbar() const { return m_toolbar; }
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    afx_msg void OnDestroy();
    afx_msg void OnParentNotify(UINT message, LPARAM lParam);
    afx_msg void OnFrameCommand(UINT id);
    afx_msg void OnUpdateFrameCommand(CCmdUI* pCmdUI);
    void OnViewGone() override { m_view = nullptr; }
    // A label of the tree or the list is being edited.
    bool IsEditingLabel();

    CTreeFrame* m_partner = nullptr;
    CHListView* m_view = nullptr;
    CAFToolbar* m_toolbar = nullptr;
    bool hasToolbar;
    bool details;
    UINT iconSize;

    DECLARE_MESSAGE_MAP()
};
