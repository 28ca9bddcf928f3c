/*
 * Creates the tree view inside the frame and forwards the node calls to it. All of them depend on
 * m_view, which CreateView sets and the end of the view's window clears; while it is null they do
 * nothing or return false.
 */
#include "framework/views/CTreeFrame.h"

#include "framework/views/CHTreeView.h"
#include "mfc/Afx.h"

IMPLEMENT_DYNAMIC(CTreeFrame, CTreeOrListFrame)

BEGIN_MESSAGE_MAP(CTreeFrame, CTreeOrListFrame)
    ON_WM_PARENTNOTIFY()
END_MESSAGE_MAP()

CTreeFrame::CTreeFrame(bool showsHiddenNodes, bool showsElements, UINT depth)
    : m_showsHiddenNodes(showsHiddenNodes), m_showsElements(showsElements), m_depth(depth)
{
}

CView* CTreeFrame::CreateView()
{
    // A second call gives null, which OnCreateClient takes as nothing to create, so the existing
    // view stays.
    if (m_view) return nullptr;
    try {
        m_view = new CHTreeView(m_showsHiddenNodes, m_showsElements, m_depth);
    } catch (...) {
        m_view = nullptr;
    }
    return m_view;
}

void CTreeFrame::CreateToolbars() {}

// The low word of the message names the child's event and lParam its window. Comparing the handle
// keeps the end of another child window from clearing m_view.
void CTreeFrame::OnParentNotify(UINT message, LPARAM lParam)
{
    // The view deletes itself with its window.
    if (LOWORD(message) == WM_DESTROY && m_view && reinterpret_cast<HWND>(lParam) == m_view->m_hWnd) m_view = nullptr;
    CTreeOrListFrame::OnParentNotify(message, lParam);
}

bool CTreeFrame::SelectNode(bool record, CHierarchyNode* node, bool searchParents, CHierarchyNode* unused)
{
    return m_view && m_view->SelectNode(record, node, searchParents, unused);
}

void CTreeFrame::RefreshNode(CHierarchyNode* node)
{
    if (m_view) m_view->RefreshNode(node);
}

void CTreeFrame::SetHierarchy(CHierarchy* hierarchy, INodeConstructor* constructor)
{
    if (m_view) m_view->SetHierarchy(hierarchy, constructor, m_depth);
}

bool CTreeFrame::EnsureNodeItem(CHierarchyNode* node) { return m_view && m_view->EnsureNodeItem(node); }
