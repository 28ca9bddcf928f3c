/*
 * Puts a tree frame and, when a list id is given, a list frame over two placeholder controls of a
 * dialog instead of into bands. AttachToDialog stores the control ids, makes and connects the
 * frames with the base class's methods, selects a start node and then moves the frames into place.
 * DestroyFrames takes the frames down again and also runs from the destructor.
 */
#include "framework/views/CAFDlgHierarchyViewer.h"

#include "framework/views/CHierarchyNode.h"
#include "framework/views/CListFrameWithTBs.h"
#include "framework/views/CTreeFrame.h"
#include "mfc/Afx.h"

CAFDlgHierarchyViewer::CAFDlgHierarchyViewer(const CAFHierarchyViewerSettings& settings, UINT treeDepth)
    : CAFHierarchyViewer(settings), m_treeDepth(treeDepth)
{
}

CAFDlgHierarchyViewer::~CAFDlgHierarchyViewer() { DestroyFrames(); }

UINT CAFDlgHierarchyViewer::GetTreeDepth() { return m_treeDepth; }

bool CAFDlgHierarchyViewer::AttachToDialog(CWnd* dialog, const CString& startPath, UINT treeControlId, UINT listControlId)
{
    // The ids are stored first because HasTree and HasList test them while the frames are made; a
    // list id of 0 makes no list.
    m_settings.treeId = treeControlId;
    m_settings.listId = listControlId;
    if (!dialog || !CreateTreeFrame(dialog)) return false;
    if (HasList()) CreateListFrame(dialog);
    ConnectFrames();
    m_treeFrame->SetHierarchy(m_settings.root.Get(), m_settings.constructor.Get());

    CHierarchyNode* start = startPath.IsEmpty() ? nullptr : m_settings.root->FindByPath(startPath);
    if (!start) {
        start = m_settings.root->GetRoot();
        // With a depth of 2 the start is the first child of the root's first child; a node without
        // children ends the walk early.
        for (UINT step = 0; start && step < GetTreeDepth(); ++step) {
            CHierarchyNode* child = start->FirstChild();
            if (!child) break;
            start = child;
        }
    }
    m_treeFrame->SelectNode(false, start, false, nullptr);
    PlaceListFrame(dialog, listControlId);
    PlaceTreeFrame(dialog, treeControlId);
    return true;
}

void CAFDlgHierarchyViewer::DestroyFrames()
{
    DestroyListFrame();
    DestroyTreeFrame();
    DeleteGoneFrames();
}

void CAFDlgHierarchyViewer::PlaceFrame(CWnd* frame, CWnd* dialog, UINT controlId)
{
    if (!frame || !frame->m_hWnd || !dialog) return;
    CWnd* control = dialog->GetDlgItem(static_cast<int>(controlId));
    if (!control) return;
    CRect rect;
    control->GetWindowRect(&rect);
    // GetWindowRect gives screen coordinates, but a child window is positioned in its parent's
    // client coordinates.
    dialog->ScreenToClient(&rect);
    control->ShowWindow(SW_HIDE);
    frame->SetWindowPos(&CWnd::wndTop, rect.left, rect.top, rect.Width(), rect.Height(), SWP_SHOWWINDOW);
}

void CAFDlgHierarchyViewer::PlaceListFrame(CWnd* dialog, UINT controlId) { PlaceFrame(m_listFrame, dialog, controlId); }

void CAFDlgHierarchyViewer::PlaceTreeFrame(CWnd* dialog, UINT controlId) { PlaceFrame(m_treeFrame, dialog, controlId); }
