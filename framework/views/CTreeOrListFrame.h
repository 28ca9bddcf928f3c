// CTreeOrListFrame: the small frame window that holds one hierarchy view (and its toolbars) and
// answers the dialog container's band questions. The frame's owner destroys its window and then
// deletes the object.
#pragma once

#include "mfc/FrameWnd.h"
#include "mfc/View.h"

struct IHierarchyViewer;
struct INodeConstructor;

class CTreeOrListFrame : public CFrameWnd {
    DECLARE_DYNAMIC(CTreeOrListFrame)
public:
    CTreeOrListFrame() = default;
    ~CTreeOrListFrame() override;

    // A child of the parent as wide as its client area (at least 150), 100 high.
    virtual bool Create(IHierarchyViewer* viewer, CWnd* parent, bool visible);
    using CFrameWnd::Create;
    virtual void SetBandId(UINT id);
    // The view object; its window is made as the frame's pane.
    virtual CView* CreateView() = 0;
    virtual void CreateToolbars() = 0;

    IHierarchyViewer* GetViewer() const { return m_viewer; }
    // The viewer lets go of the frame: the frame asks it nothing more.
    void ForgetViewer() { m_viewer = nullptr; }
    // A frame that nobody holds any more: deleted now when its window is gone, else with it.
    void DeleteWithWindow();
    UINT GetBandId() const { return bandId; }
    // The node constructor of the frame's hierarchy viewer.
    INodeConstructor* GetViewerConstructor() const;

    void PostNcDestroy() override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnHiddenInCurrentMode(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetBandId(WPARAM wParam, LPARAM lParam);
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;

    // The view window has gone (it deletes itself).
    virtual void OnViewGone() {}

    IHierarchyViewer* m_viewer = nullptr;
    UINT bandId = 0;
    bool m_deleteWithWindow = false;

    DECLARE_MESSAGE_MAP()
};
