// What the application class asks of the toolbar manager and of a docking main frame. The
// toolbar manager lives in the toolbar library above this one, which registers these operations
// (AFWireToolbars, FrameworkWiring.h); unregistered, they are reported and do nothing.
#pragma once

#include "mfc/StringT.h"

class CWnd;

bool AFToolBarManagerSaveConfig();
void AFToolBarManagerGetConfigPath(CString& path);
void AFToolBarManagerResetToolBarRecords();
bool AFToolBarManagerReloadConfig(LPCSTR path);
void AFToolBarManagerApplyMenuBlob();
// Restores the floating toolbars of a frame after its placement was restored.
void AFToolBarManagerRestoreFloatingBars(CWnd* frame);

// A main frame that takes part in the switch between the normal and the easy mode.
struct IAFModeSwitchFrame {
    virtual void OnModeSwitchBegin(bool easyMode) = 0;
    virtual void OnModeSwitchEnd(bool easyMode) = 0;

protected:
    ~IAFModeSwitchFrame() = default;
};
