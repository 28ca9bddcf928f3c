// CAFDialogBase: the first framework layer over CDialog. It places the dialog when it opens
// (centred, at the cursor, beside the main window, on the monitor or as stored in the settings
// file), stores its position, size or window placement in the settings file, lets a host (a band
// of the dialog container) supply, show and hide its controls, answers tooltip requests for its
// controls from string resources and brackets modal runs with the application's notifications.
#pragma once

#include "mfc/Dialog.h"

class CAFDialogBase;

// A control that a dialog host makes on request.
struct IAFDialogControlProvider {
    // The control's window (made now when `create` is set), or null.
    virtual CWnd* GetWindow(bool create) = 0;

protected:
    ~IAFDialogControlProvider() = default;
};

// What a dialog asks of the container that shows it.
struct IAFDialogHost {
    // Whether the dialog counts as visible in its host.
    virtual bool IsDialogVisible(CAFDialogBase* dialog) = 0;
    // True when the host showed or hid the control itself.
    virtual bool ShowControl(UINT controlId, int show) = 0;
    // The host's provider of a control, or null.
    virtual IAFDialogControlProvider* FindControl(UINT controlId) = 0;

protected:
    ~IAFDialogHost() = default;
};

// Placement modes: how a dialog is placed when it opens (see RestorePlacement).
enum AFDialogPlacement {
    AF_PLACE_DEFAULT = 0,           // the platform's decision
    AF_PLACE_CENTER = 1,            // centred
    AF_PLACE_TEMPLATE = 2,          // where the template puts it
    AF_PLACE_AT_CURSOR = 3,         // top-left corner at the cursor
    AF_PLACE_CENTER_ON_CURSOR = 4,  // centred on the cursor
    AF_PLACE_MAIN_TOP_LEFT = 5,     // top-left corner on the main window's
    AF_PLACE_MAIN_TOP_RIGHT = 6,    // top-right corner on the main window's
    AF_PLACE_SHARED_POSITION = 7,   // position stored in the shared section
    AF_PLACE_MONITOR_ORIGIN = 8,    // top-left corner of the main window's monitor
    AF_PLACE_STORED_SIZE = 9,       // size stored in the dialog's section
    AF_PLACE_STORED_RECT = 10,      // position and size stored in the dialog's section
    AF_PLACE_STORED_PLACEMENT = 11  // whole window placement stored in the dialog's section
};

class CAFDialogBase : public CDialog {
    DECLARE_DYNAMIC(CAFDialogBase)
public:
    CAFDialogBase(UINT templateId, CWnd* parent);
    ~CAFDialogBase() override;

    // Runs the dialog between the application's begin and end notifications; an exception inside
    // the run ends it with IDCANCEL.
    INT_PTR DoModal() override;

    // The dialog's kind, the answer to "QXV::WM_GET_DIALOG_TYPE"; 0 here.
    virtual int GetDialogType();
    // Centres the window when CheckAutoCenter asks for it; answers whether it did.
    virtual int ApplyInitialPlacement();
    // Moves a screen rectangle into the work area of the monitor nearest to its top-left corner.
    virtual void FitToMonitor(RECT& rect);
    // Moves the rectangle inside the bounds, keeping its size where it fits; a rectangle wider
    // (higher) than the bounds ends on their left (top) edge.
    virtual RECT FitRectInto(RECT& rect, const RECT& bounds);
    // Moves the window's top-left corner to a screen point (fitted to the monitor when asked and
    // the window is not a child), keeping size, z-order and activation.
    virtual void MoveDialogTo(int x, int y, bool fitToMonitor);
    // SavePlacement, then OnPlacementSaved's answer.
    virtual BOOL StorePlacement(LPARAM arg);
    // Applies the placement mode; non-zero when the dialog is still to be centred.
    virtual BOOL RestorePlacement();
    // Writes the current placement to the settings file for the modes that store one.
    virtual void SavePlacement(LPARAM arg);
    virtual BOOL OnPlacementSaved(LPARAM arg);
    virtual void OnPlacementRestored();
    virtual void SetHost(IAFDialogHost* host);
    // Tooltip texts of the controls from their string resources (the part after the first line
    // break); always handled with result 0.
    virtual BOOL OnToolTipText(NMHDR* notification, LRESULT* result);

    BOOL CheckAutoCenter() override;

    // The host's window of a control, else the dialog item.
    CWnd* GetControl(UINT controlId);
    // The host first; otherwise shows or hides the control itself.
    BOOL ShowControl(UINT controlId, int show);
    void EnableControl(UINT controlId, BOOL enable);
    bool IsDialogVisible();
    // The control's answer, 0 without the control.
    LRESULT SendToControl(UINT controlId, UINT message, WPARAM wParam, LPARAM lParam);

    void SetPlacementMode(int mode) { m_placementMode = mode; }
    int GetPlacementMode() const { return m_placementMode; }
    bool IsRunningModal() const { return m_runningModal != 0; }
    IAFDialogHost* GetHost() const { return m_host; }
    // The settings section of the placement ("dlgPosDflt", or "dlgPosDflt <template id>").
    CString GetPlacementSection() const;
    // The template id, which is also the help id and names the dialog in the settings file.
    UINT GetDialogTemplateId() const;

protected:
    afx_msg BOOL OnNeedText(UINT id, NMHDR* notification, LRESULT* result);
    afx_msg LRESULT OnGetDialogType(WPARAM, LPARAM);

    IAFDialogHost* m_host = nullptr;
    int m_placementMode = 0;
    BYTE m_runningModal = 0;

    DECLARE_MESSAGE_MAP()

private:
    BOOL restoreStored();
    BOOL restoreWindowPlacement();
};

// Reads the ten numbers of a stored window placement ("flags; show; minX; minY; maxX; maxY;
// left; top; right; bottom"): each of the first nine directly followed by ';'. False for an
// empty text or a missing separator.
bool ParseWindowPlacement(LPCSTR text, WINDOWPLACEMENT& placement);
