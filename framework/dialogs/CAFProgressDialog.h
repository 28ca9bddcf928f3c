// CAFProgressDialog: a modeless dialog that shows the progress of a computation running on the
// user-interface thread. Every progress step pumps the thread's messages, so the interface stays
// responsive, and tells the computation whether the user pressed Cancel.
//
// Only one progress dialog is on screen at a time: one opened while another is open shows no
// window and drives the open dialog's second bar instead (a nested computation appears as the
// inner bar of the outer one; a cancel in the outer dialog stops it too).
#pragma once

#include "framework/dialogs/CAFDialogImpl.h"
#include "mfc/ProgressCtrl.h"

class CAFProgressDialog : public CAFDialogImpl {
    DECLARE_DYNAMIC(CAFProgressDialog)
public:
    // secondBarId 0: the dialog has no second bar.
    CAFProgressDialog(UINT templateId, UINT progressControlId, UINT secondBarId = 0);
    ~CAFProgressDialog() override;

    // Shows the dialog centred over the parent and moved by (dx, dy); with another progress
    // dialog open, only resets that dialog's second bar.
    void Open(CWnd* parent, int dx = 0, int dy = 0);
    // fraction from 0 to 1 (times the scale, plus the offset). False when the user cancelled or
    // the application is quitting: the computation stops then.
    virtual bool SetProgress(float fraction);
    // Shows the text (SetProgressText) and the position; a forwarding dialog forwards only the
    // position.
    virtual bool SetProgressWithText(float fraction, LPCSTR text);
    // Closes the dialog; harmless twice. The destructor closes too.
    virtual void Close();
    // Shows a text about the step; nothing here, a derived dialog shows it.
    virtual void SetProgressText(LPCSTR text);

    // The position of the bar is (fraction x scale + offset) x 1000.
    void SetScale(float scale) { m_scale = scale; }
    void SetOffset(float offset) { m_offset = offset; }
    bool IsCancelled() const { return m_cancelled != 0; }
    bool IsForwarding() const { return m_outer != nullptr; }
    CProgressCtrl& GetFirstBar() { return m_firstBar; }
    CProgressCtrl& GetSecondBar() { return m_secondBar; }
    // The progress dialog on screen, or null.
    static CAFProgressDialog* GetOpenDialog();

protected:
    // Cancel, Escape and the close box only set the cancelled flag; the window stays until the
    // computation closes it.
    void OnCancel() override;
    // Dispatches every message waiting for the thread; false when the application is quitting
    // (the quit is posted again for the application's loop) or the user cancelled.
    bool Pump();

    float m_offset = 0.0f;
    float m_scale = 1.0f;
    BYTE m_cancelled = 0;
    CProgressCtrl m_firstBar;
    CProgressCtrl m_secondBar;
    UINT m_progressControlId;
    UINT m_secondBarId;
    CAFProgressDialog* m_outer = nullptr;
};
