// CListView and CTreeView: views that are a list view or a tree view control, reached as a
// CListCtrl or CTreeCtrl through GetListCtrl and GetTreeCtrl.
#pragma once

#include "mfc/ListCtrl.h"
#include "mfc/TreeCtrl.h"
#include "mfc/View.h"

class CListView : public CCtrlView {
    DECLARE_DYNCREATE(CListView)
public:
    CListView() : CCtrlView(WC_LISTVIEW, AFX_WS_DEFAULT_VIEW) {}
    ~CListView() override { m_control.m_hWnd = nullptr; }

    // The control of this view's window (the same window, not a window of its own).
    CListCtrl& GetListCtrl() const
    {
        m_control.m_hWnd = m_hWnd;
        return m_control;
    }
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

private:
    mutable CListCtrl m_control;
};

class CTreeView : public CCtrlView {
    DECLARE_DYNCREATE(CTreeView)
public:
    CTreeView() : CCtrlView(WC_TREEVIEW, AFX_WS_DEFAULT_VIEW) {}
    ~CTreeView() override { m_control.m_hWnd = nullptr; }

    CTreeCtrl& GetTreeCtrl() const
    {
        m_control.m_hWnd = m_hWnd;
        return m_control;
    }
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

private:
    mutable CTreeCtrl m_control;
};
