// The application's factories of the hierarchy views' frames, node constructors and dialog
// viewers (they replace the framework core's defaults, which make nothing).
#include "framework/core/CAFWinApp.h"
#include "framework/views/CAFDlgHierarchyViewer.h"
#include "framework/views/CDBListNodeConstructor.h"
#include "framework/views/CListFrameWithTBs.h"
#include "framework/views/CTreeFrame.h"

CListFrameWithTBs* CAFWinAppImpl::CreateListFrame(bool toolbar, bool details, UINT iconSize)
{
    return new CListFrameWithTBs(toolbar, details, iconSize);
}

CTreeFrame* CAFWinAppImpl::CreateTreeFrame(bool showHiddenNodes, bool showElements, UINT depth)
{
    return new CTreeFrame(showHiddenNodes, showElements, depth);
}

INodeConstructor* CAFWinAppImpl::CreateListNodeConstructor(INodeDatabase* database, bool flag)
{
    return new CDBListNodeConstructor(database, flag);
}

CAFDlgHierarchyViewer* CAFWinAppImpl::CreateDlgHierarchyViewer(const CAFHierarchyViewerSettings& settings, UINT value)
{
    try {
        return new CAFDlgHierarchyViewer(settings, value);
    } catch (int) {
        // Without a root or a constructor there is no viewer.
        return nullptr;
    }
}
