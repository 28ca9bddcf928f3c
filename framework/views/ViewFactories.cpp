// The application's factories of the hierarchy views' frames, node constructors and dialog
// viewers, registered with the application class.
#include "framework/core/FrameworkWiring.h"
#include "framework/views/CAFDlgHierarchyViewer.h"
#include "framework/views/CCLVIWithEditLabel.h"
#include "framework/views/CDBListNodeConstructor.h"
#include "framework/views/CListFrameWithTBs.h"
#include "framework/views/CTreeFrame.h"

void AFWireViews()
{
    AFFrameworkPieces& pieces = AFWiredPieces();
    pieces.createDashStyleLabelEdit = AFMakeDashStyleLabelEdit;
    pieces.createListFrame = [](bool toolbar, bool details, UINT iconSize) -> CListFrameWithTBs* {
        return new CListFrameWithTBs(toolbar, details, iconSize);
    };
    pieces.createTreeFrame = [](bool showHiddenNodes, bool showElements, UINT depth) -> CTreeFrame* {
        return new CTreeFrame(showHiddenNodes, showElements, depth);
    };
    pieces.createListNodeConstructor = [](INodeDatabase* database, bool flag) -> INodeConstructor* {
        return new CDBListNodeConstructor(database, flag);
    };
    pieces.createDlgHierarchyViewer = [](const CAFHierarchyViewerSettings& settings, UINT value) -> CAFDlgHierarchyViewer* {
        try {
            return new CAFDlgHierarchyViewer(settings, value);
        } catch (int) {
            // Without a root or a constructor there is no viewer.
            return nullptr;
        }
    };
}
