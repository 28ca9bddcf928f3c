// CAFDlgHierarchyViewer: a hierarchy viewer placed over two placeholder controls of a dialog.
#pragma once

#include "framework/views/CAFHierarchyViewer.h"

class CAFDlgHierarchyViewer : public CAFHierarchyViewer {
public:
    // The depth replaces the settings' tree depth.
    CAFDlgHierarchyViewer(const CAFHierarchyViewerSettings& settings, UINT treeDepth);
    ~CAFDlgHierarchyViewer() override;

    UINT GetTreeDepth() override;

    // Makes the frames over the dialog's controls and selects the start node (the node of the
    // path, else the root and its first children down to the tree depth).
    virtual bool AttachToDialog(CWnd* dialog, const CString& startPath, UINT treeControlId, UINT listControlId);
    virtual void DestroyFrames();
    virtual void PlaceListFrame(CWnd* dialog, UINT controlId);
    virtual void PlaceTreeFrame(CWnd* dialog, UINT controlId);

protected:
    // Hides the control and puts the frame in its place.
    static void PlaceFrame(CWnd* frame, CWnd* dialog, UINT controlId);

    UINT m_treeDepth;
};
