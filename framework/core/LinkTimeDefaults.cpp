// Weak defaults for what the application class reaches in the framework's libraries above this
// one (the toolbar manager, the dialog and view classes its factories make). A library that
// defines one of these functions replaces its default when it is linked; the library asks for
// its definitions before any archive is searched (an INTERFACE link option naming the symbols),
// so that the linker does not keep the default.
#include "framework/core/CAFWinApp.h"
#include "framework/core/ToolBarManagerLink.h"

#define AF_WEAK __attribute__((weak))

AF_WEAK bool AFToolBarManagerSaveConfig() { return false; }
AF_WEAK void AFToolBarManagerGetConfigPath(CString& path) { path.Empty(); }
AF_WEAK void AFToolBarManagerResetToolBarRecords() {}
AF_WEAK bool AFToolBarManagerReloadConfig(LPCSTR) { return false; }
AF_WEAK void AFToolBarManagerApplyMenuBlob() {}
AF_WEAK void AFToolBarManagerRestoreFloatingBars(CWnd*) {}

AF_WEAK CAFTextureFileDialog* CAFWinAppImpl::CreateTextureFileDialog(BOOL, LPCSTR, LPCSTR, DWORD, LPCSTR, CWnd*)
{
    return nullptr;
}
AF_WEAK CListFrameWithTBs* CAFWinAppImpl::CreateListFrame(bool, bool, UINT) { return nullptr; }
AF_WEAK CTreeFrame* CAFWinAppImpl::CreateTreeFrame(bool, bool, UINT) { return nullptr; }
AF_WEAK CDashStyleCB* CAFWinAppImpl::CreateDashStyleCombo(void*, CWnd*, UINT) { return nullptr; }
AF_WEAK CWnd* CAFWinAppImpl::CreateDashStyleLabelEdit(CCLVIWithEditLabel*) { return nullptr; }
AF_WEAK INodeConstructor* CAFWinAppImpl::CreateListNodeConstructor(INodeDatabase*, bool) { return nullptr; }
AF_WEAK CAFDlgHierarchyViewer* CAFWinAppImpl::CreateDlgHierarchyViewer(const CAFHierarchyViewerSettings&, UINT)
{
    return nullptr;
}
AF_WEAK CAFDialogContainer* CAFWinAppImpl::CreateDialogContainer() { return nullptr; }
