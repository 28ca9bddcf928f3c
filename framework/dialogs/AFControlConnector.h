// Connectors: a window that hosts a framework control (a toolbar) may hand the control a factory
// with "AF_WM_TB_CREATE_CONNECTOR" (wParam the factory). The control keeps the connector the
// factory makes for its kind; the connector may then claim the control's change notifications
// and take over the switching of its dependent controls. No window of this program sends the
// message, so every control runs without a connector here.
#pragma once

#include "win32/kernel/Types.h"

class CWnd;

struct IAFControlConnector {
    // The control is going: the connector is not used again.
    virtual void Release() = 0;
    // A change of the control's value; true when the connector handled it (the control then does
    // not notify its parent). `typed` is false for a change from stepping or a slider.
    virtual bool ClaimChange(bool typed) = 0;
    // The control that the connector stands for is attached to its window.
    virtual void OnAttached(int reserved) = 0;
    // Switches the dependent controls in `ids` (ended by 0) on or off; true when the connector
    // did it. `showAlsoEnables` as in the combo box's dependency table.
    virtual bool SwitchDependents(bool on, bool showAlsoEnables, const int* ids) = 0;

protected:
    ~IAFControlConnector() = default;
};

struct IAFControlConnectorFactory {
    virtual IAFControlConnector* CreateCheckBoxConnector(CWnd* control) = 0;
    virtual IAFControlConnector* CreateWrapperComboConnector(CWnd* control) = 0;
    virtual IAFControlConnector* CreateComboConnector(CWnd* control) = 0;
    virtual IAFControlConnector* CreateButtonConnector(CWnd* control) = 0;
    virtual IAFControlConnector* CreateEditConnector(CWnd* control) = 0;
    virtual IAFControlConnector* CreateNumericEditConnector(CWnd* control) = 0;
    virtual IAFControlConnector* CreateStaticConnector(CWnd* control) = 0;

protected:
    ~IAFControlConnectorFactory() = default;
};
