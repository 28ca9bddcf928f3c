// IHierarchyViewer: the explorer an application puts into its user interface, a tree of folders
// and a list of the selected folder's content moving in step.
#pragma once

#include "mfc/StringT.h"
#include "win32/kernel/Types.h"

class CFont;
class CListFrameWithTBs;
class CTreeFrame;
class CWnd;
class IAFDialogContainer;

// The order of the virtual functions is part of the binary interface: inserting, removing or
// moving one shifts the slots of those after it, and every module that uses the interface must
// then be rebuilt.
struct IHierarchyViewer {
    virtual bool Attach(IAFDialogContainer* container, UINT groupBandId, UINT treeBandFlags, UINT listBandFlags) = 0;
    virtual bool Detach(IAFDialogContainer* container) = 0;
    virtual ~IHierarchyViewer() = default;
    virtual IHierarchyViewer* Clone() = 0;
    virtual bool CreateTreeOnly(CWnd* parent, CFont* font) = 0;
    virtual void DestroyWindows() = 0;
    virtual void SetMode(UINT mode) = 0;
    virtual void SetModeIf(UINT mode, bool expected) = 0;
    virtual void ExpandBands(bool expand) = 0;
    // The pointer is untyped, so caller and implementation must agree on what it points to; the
    // compiler cannot check it.
    virtual bool AddListNode(void* data, bool is3D) = 0;
    virtual UINT GetDefaultToolbarId() = 0;
    // CTreeOrListFrame passes this answer on when it is asked whether it is hidden in the current
    // mode; a frame that has lost its viewer answers 0.
    virtual bool IsHiddenInMode() = 0;
    virtual bool Unused13() = 0;
    virtual bool SelectByPath(const CString& path) = 0;
    virtual void Refresh() = 0;
    virtual void UpdateBandIds() = 0;
    virtual void OnDetached() = 0;
    virtual void OpenBands(bool tree, bool list) = 0;
    virtual void OpenBandsAgain(bool tree, bool list) = 0;
    virtual bool HasContent() = 0;
    virtual bool NeedsList() = 0;
    virtual bool HasTree() = 0;
    // This and the next two questions correspond, in the same order, to the constructor arguments
    // of CTreeFrame.
    virtual bool TreeShowsHiddenNodes() = 0;
    virtual bool TreeShowsElements() = 0;
    virtual UINT GetTreeDepth() = 0;
    virtual bool HasList() = 0;
    virtual CListFrameWithTBs* CreateListFrameObject(bool toolbar, bool details, UINT iconSize) = 0;
    virtual CListFrameWithTBs* CreateListFrame(CWnd* parent) = 0;
    virtual CTreeFrame* CreateTreeFrame(CWnd* parent) = 0;
    virtual CTreeFrame* CreateTreeFrameObject() = 0;
};
