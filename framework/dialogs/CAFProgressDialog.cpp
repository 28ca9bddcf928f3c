/*
 * Lets a long computation report progress while window messages are still handled. Open either
 * creates the window and registers it in g_openDialog, or finds another dialog there and keeps it
 * in m_outer. SetProgress then drives the matching bar and pumps messages, and its result tells
 * the computation whether to go on. Handlers run inside these calls, so callers must expect other
 * code to run during Open and SetProgress.
 */
#include "framework/dialogs/CAFProgressDialog.h"

#include "mfc/ThreadState.h"
#include "mfc/WinThread.h"

namespace {

CAFProgressDialog* g_openDialog = nullptr;

constexpr int kRange = 1000;

// A bar not attached to a control is skipped, so progress may be reported even when no window was
// created.
void setBar(CProgressCtrl& bar, int position)
{
    if (bar.m_hWnd) bar.SendMessage(PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void setRange(CProgressCtrl& bar)
{
    if (bar.m_hWnd) bar.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, kRange));
}

}  // namespace

IMPLEMENT_DYNAMIC(CAFProgressDialog, CAFDialogImpl)

CAFProgressDialog::CAFProgressDialog(UINT templateId, UINT progressControlId, UINT secondBarId)
    : CAFDialogImpl(templateId, nullptr, nullptr, 1, 0, 0), m_progressControlId(progressControlId), m_secondBarId(secondBarId)
{
}

CAFProgressDialog::~CAFProgressDialog() { Close(); }

CAFProgressDialog* CAFProgressDialog::GetOpenDialog() { return g_openDialog; }

bool CAFProgressDialog::Pump()
{
    MSG msg;
    // Peeking leaves the message in the queue for AfxPumpMessage to remove. The second call looks
    // for messages posted to the thread and not to a window.
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) ||
           ::PeekMessageA(&msg, reinterpret_cast<HWND>(static_cast<INT_PTR>(-1)), 0, 0, PM_NOREMOVE)) {
        if (!AfxPumpMessage()) {
            // The quit belongs to the application's loop: the computation stops, the program still
            // ends.
            CWinThread* thread = AfxGetThread();
            const MSG& quit = thread ? thread->m_msgCur : AfxGetThreadState()->m_msgCur;
            ::PostQuitMessage(static_cast<int>(quit.wParam));
            return false;
        }
    }
    return m_cancelled == 0;
}

void CAFProgressDialog::Open(CWnd* parent, int dx, int dy)
{
    if (g_openDialog && g_openDialog != this) {
        // g_openDialog stays the outermost dialog, so a third level attaches to the same window as
        // the second.
        m_outer = g_openDialog;
        if (m_outer->m_secondBarId) setBar(m_outer->m_secondBar, 0);
        return;
    }
    if (m_hWnd) return;
    // Owned by the window it stands over, as a dialog of that window's computation.
    if (!Create(m_templateId, parent)) return;
    // Registered before the first Pump, because a handler run there may open a progress dialog of
    // its own.
    g_openDialog = this;
    Pump();
    CenterWindow(parent);
    Pump();
    if (m_progressControlId) m_firstBar.SubclassDlgItem(m_progressControlId, this);
    Pump();
    if (dx != 0 || dy != 0) {
        RECT r;
        GetWindowRect(&r);
        SetWindowPos(nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    setRange(m_firstBar);
    Pump();
    if (m_secondBarId) {
        m_secondBar.SubclassDlgItem(m_secondBarId, this);
        Pump();
        setRange(m_secondBar);
        Pump();
    }
    // Shows the window without activating it.
    ShowWindow(SW_SHOWNA);
    Pump();
    Pump();
    Pump();
}

bool CAFProgressDialog::SetProgress(float fraction)
{
    // With scale 0.5 and offset 0.5, for the second half of a job, fraction 0.5 gives 0.75 * 1000
    // = 750.
    const int position = static_cast<int>((fraction * m_scale + m_offset) * static_cast<float>(kRange));
    if (m_outer) {
        m_outer->Pump();
        if (m_outer->m_secondBarId) setBar(m_outer->m_secondBar, position);
        // The outer dialog's cancel flag counts here, not this one's. The earlier Pump's result
        // can be ignored, as both the flag and a reposted quit are still there.
        return m_outer->Pump();
    }
    Pump();
    setBar(m_firstBar, position);
    return Pump();
}

bool CAFProgressDialog::SetProgressWithText(float fraction, LPCSTR text)
{
    if (!m_outer) SetProgressText(text);
    return SetProgress(fraction);
}

void CAFProgressDialog::SetProgressText(LPCSTR) {}

void CAFProgressDialog::Close()
{
    if (m_outer) {
        if (m_outer->m_secondBarId) setBar(m_outer->m_secondBar, kRange);
        m_outer = nullptr;
    }
    // A nested dialog was never registered, so closing it leaves the outer one in place.
    if (g_openDialog == this) g_openDialog = nullptr;
    if (m_hWnd) DestroyWindow();
}

void CAFProgressDialog::OnCancel() { m_cancelled = 1; }
