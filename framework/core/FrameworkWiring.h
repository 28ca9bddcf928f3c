// The pieces that the application class hands out but the framework's libraries above the core
// make: the toolbar manager's operations (framework_toolbars), the dialog factories
// (framework_dialogs) and the view factories (framework_views). Each of those libraries offers a
// function that registers its pieces (AFWireToolbars, AFWireDialogs, AFWireViews); a program
// calls the functions of the libraries it links before it uses the application's factories, so a
// library that is not built is a link error. A piece that is asked for and was never registered
// is reported to the debugger output and listed by AFMissingFrameworkPieces.
#pragma once

#include "framework/core/FactoryClasses.h"
#include "mfc/StringT.h"

#include <vector>

class CWnd;

struct AFFrameworkPieces {
    // The toolbar manager, for the easy-mode switch and the placement restore.
    bool (*toolBarManagerSaveConfig)() = nullptr;
    void (*toolBarManagerGetConfigPath)(CString& path) = nullptr;
    void (*toolBarManagerResetToolBarRecords)() = nullptr;
    bool (*toolBarManagerReloadConfig)(LPCSTR path) = nullptr;
    void (*toolBarManagerApplyMenuBlob)() = nullptr;
    // Restores the floating toolbars of a frame after its placement was restored.
    void (*toolBarManagerRestoreFloatingBars)(CWnd* frame) = nullptr;

    // Dialogs and controls.
    CAFTextureFileDialog* (*createTextureFileDialog)(BOOL openDialog, LPCSTR defaultExtension, LPCSTR fileName,
                                                     DWORD flags, LPCSTR filter, CWnd* parent) = nullptr;
    CDashStyleCB* (*createDashStyleCombo)(void* dashStyle, CWnd* dialog, UINT id) = nullptr;
    CWnd* (*createDashStyleLabelEdit)(CCLVIWithEditLabel* item) = nullptr;
    CAFDialogContainer* (*createDialogContainer)() = nullptr;

    // Hierarchy views.
    CListFrameWithTBs* (*createListFrame)(bool toolbar, bool details, UINT iconSize) = nullptr;
    CTreeFrame* (*createTreeFrame)(bool showHiddenNodes, bool showElements, UINT depth) = nullptr;
    INodeConstructor* (*createListNodeConstructor)(INodeDatabase* database, bool flag) = nullptr;
    CAFDlgHierarchyViewer* (*createDlgHierarchyViewer)(const CAFHierarchyViewerSettings& settings, UINT value) = nullptr;
};

// The registered pieces; the libraries' wiring functions fill their own.
AFFrameworkPieces& AFWiredPieces();
// The names of the pieces nobody registered (empty when the whole framework is wired).
std::vector<const char*> AFMissingFrameworkPieces();
// Reports a piece that was asked for but never registered (once per piece).
void AFReportMissingPiece(const char* name);

// The wiring functions of the libraries above the core, each defined by its library.
void AFWireToolbars();
void AFWireDialogs();
void AFWireViews();
