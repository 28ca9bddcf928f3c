/*
 * Connects the framework to pieces supplied from elsewhere through one shared table of entries. A
 * supplier stores its function in AFWiredPieces; each forwarder reads its own entry, calls it when
 * it is set, and otherwise reports the gap and falls back to false, null, an empty path or doing
 * nothing. No entry is filled here, so wiring has to happen before the first call that needs it.
 * AFMissingFrameworkPieces lists the gaps without reporting them.
 */
#include "framework/core/FrameworkWiring.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/ToolBarManagerLink.h"
#include "win32/kernel/DebugOutput.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

AFFrameworkPieces& AFWiredPieces()
{
    // Created at the first call, so a library may fill in entries from its own static
    // initialisers, whatever order these run in.
    static AFFrameworkPieces pieces;
    return pieces;
}

namespace {

// Every piece with its name, for the missing-piece list.
template <typename F>
void forEachPiece(const AFFrameworkPieces& p, F&& f)
{
    // The names must match the ones the forwarders pass to AFReportMissingPiece, or the list and
    // the reports would call one piece by two names. A new entry needs its line here to show up in
    // the list.
    f("toolbar manager: save configuration", p.toolBarManagerSaveConfig != nullptr);
    f("toolbar manager: configuration path", p.toolBarManagerGetConfigPath != nullptr);
    f("toolbar manager: reset toolbar records", p.toolBarManagerResetToolBarRecords != nullptr);
    f("toolbar manager: reload configuration", p.toolBarManagerReloadConfig != nullptr);
    f("toolbar manager: apply menu blob", p.toolBarManagerApplyMenuBlob != nullptr);
    f("toolbar manager: restore floating bars", p.toolBarManagerRestoreFloatingBars != nullptr);
    f("CreateTextureFileDialog", p.createTextureFileDialog != nullptr);
    f("CreateDashStyleCombo", p.createDashStyleCombo != nullptr);
    f("CreateDashStyleLabelEdit", p.createDashStyleLabelEdit != nullptr);
    f("CreateDialogContainer", p.createDialogContainer != nullptr);
    f("CreateListFrame", p.createListFrame != nullptr);
    f("CreateTreeFrame", p.createTreeFrame != nullptr);
    f("CreateListNodeConstructor", p.createListNodeConstructor != nullptr);
    f("CreateDlgHierarchyViewer", p.createDlgHierarchyViewer != nullptr);
}

}  // namespace

std::vector<const char*> AFMissingFrameworkPieces()
{
    // The pointers refer to string literals, so they stay valid after the vector is gone. Being
    // listed does not count as reported: a later call of a missing piece still prints its line.
    std::vector<const char*> missing;
    forEachPiece(AFWiredPieces(), [&missing](const char* name, bool wired) {
        if (!wired) missing.push_back(name);
    });
    return missing;
}

void AFReportMissingPiece(const char* name)
{
    // The lock covers the set and the output, so two threads cannot both report a name or mix
    // their lines.
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(lock);
    // The second member is false for a name already held, so a piece asked for a hundred times is
    // reported once per run.
    if (!reported.insert(name).second) return;
    std::string text = std::string("framework: \"") + name +
                       "\" was asked for, but no library registered it (the program links or wires no library that makes it)\n";
    ::OutputDebugStringA(text.c_str());
    std::fputs(text.c_str(), stderr);
}

// What the application class asks of the toolbar manager.
bool AFToolBarManagerSaveConfig()
{
    // The caller cannot tell a missing piece from a wired function that returned false: both give
    // the same result.
    if (auto fn = AFWiredPieces().toolBarManagerSaveConfig) return fn();
    AFReportMissingPiece("toolbar manager: save configuration");
    return false;
}

void AFToolBarManagerGetConfigPath(CString& path)
{
    if (auto fn = AFWiredPieces().toolBarManagerGetConfigPath) return fn(path);
    AFReportMissingPiece("toolbar manager: configuration path");
    // Emptied so that the caller does not go on with a path left from before.
    path.Empty();
}

void AFToolBarManagerResetToolBarRecords()
{
    if (auto fn = AFWiredPieces().toolBarManagerResetToolBarRecords) return fn();
    AFReportMissingPiece("toolbar manager: reset toolbar records");
}

bool AFToolBarManagerReloadConfig(LPCSTR path)
{
    if (auto fn = AFWiredPieces().toolBarManagerReloadConfig) return fn(path);
    AFReportMissingPiece("toolbar manager: reload configuration");
    return false;
}

void AFToolBarManagerApplyMenuBlob()
{
    if (auto fn = AFWiredPieces().toolBarManagerApplyMenuBlob) return fn();
    AFReportMissingPiece("toolbar manager: apply menu blob");
}

void AFToolBarManagerRestoreFloatingBars(CWnd* frame)
{
    if (auto fn = AFWiredPieces().toolBarManagerRestoreFloatingBars) return fn(frame);
    AFReportMissingPiece("toolbar manager: restore floating bars");
}

// The application's factories.
CAFTextureFileDialog* CAFWinAppImpl::CreateTextureFileDialog(BOOL openDialog, LPCSTR defaultExtension, LPCSTR fileName,
                                                             DWORD flags, LPCSTR filter, CWnd* parent)
{
    // This and the factories below return null when nothing is wired, so their callers have to
    // test the result before using it.
    if (auto fn = AFWiredPieces().createTextureFileDialog) return fn(openDialog, defaultExtension, fileName, flags, filter, parent);
    AFReportMissingPiece("CreateTextureFileDialog");
    return nullptr;
}

CDashStyleCB* CAFWinAppImpl::CreateDashStyleCombo(void* dashStyle, CWnd* dialog, UINT id)
{
    if (auto fn = AFWiredPieces().createDashStyleCombo) return fn(dashStyle, dialog, id);
    AFReportMissingPiece("CreateDashStyleCombo");
    return nullptr;
}

CWnd* CAFWinAppImpl::CreateDashStyleLabelEdit(CCLVIWithEditLabel* item)
{
    if (auto fn = AFWiredPieces().createDashStyleLabelEdit) return fn(item);
    AFReportMissingPiece("CreateDashStyleLabelEdit");
    return nullptr;
}

CAFDialogContainer* CAFWinAppImpl::CreateDialogContainer()
{
    if (auto fn = AFWiredPieces().createDialogContainer) return fn();
    AFReportMissingPiece("CreateDialogContainer");
    return nullptr;
}

CListFrameWithTBs* CAFWinAppImpl::CreateListFrame(bool toolbar, bool details, UINT iconSize)
{
    if (auto fn = AFWiredPieces().createListFrame) return fn(toolbar, details, iconSize);
    AFReportMissingPiece("CreateListFrame");
    return nullptr;
}

CTreeFrame* CAFWinAppImpl::CreateTreeFrame(bool showHiddenNodes, bool showElements, UINT depth)
{
    if (auto fn = AFWiredPieces().createTreeFrame) return fn(showHiddenNodes, showElements, depth);
    AFReportMissingPiece("CreateTreeFrame");
    return nullptr;
}

INodeConstructor* CAFWinAppImpl::CreateListNodeConstructor(INodeDatabase* database, bool flag)
{
    if (auto fn = AFWiredPieces().createListNodeConstructor) return fn(database, flag);
    AFReportMissingPiece("CreateListNodeConstructor");
    return nullptr;
}

CAFDlgHierarchyViewer* CAFWinAppImpl::CreateDlgHierarchyViewer(const CAFHierarchyViewerSettings& settings, UINT value)
{
    // The wired function's result is passed on unchanged, so the reported line, not the null, is
    // what marks a missing entry.
    if (auto fn = AFWiredPieces().createDlgHierarchyViewer) return fn(settings, value);
    AFReportMissingPiece("CreateDlgHierarchyViewer");
    return nullptr;
}
