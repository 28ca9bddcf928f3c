/*
 * Both views register the common control classes first, since their windows are created from those
 * classes.
 */
#include "mfc/ListView.h"

IMPLEMENT_DYNCREATE(CListView, CCtrlView)
IMPLEMENT_DYNCREATE(CTreeView, CCtrlView)

BOOL CListView::PreCreateWindow(CREATESTRUCT& cs)
{
    InitCommonControls();
    return CCtrlView::PreCreateWindow(cs);
}

BOOL CTreeView::PreCreateWindow(CREATESTRUCT& cs)
{
    InitCommonControls();
    return CCtrlView::PreCreateWindow(cs);
}
