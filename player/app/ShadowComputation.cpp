// The player control's side of the shadow computation: the progress dialog with its cancel button
// over the disabled main window, and what a failed computation shows.
#include "player/app/CInternetControl3D.h"

#include "framework/dialogs/CAFProgressDialog.h"
#include "mfc/MessageBoxes.h"
#include "player/app/CMainWnd.h"
#include "player/viewer/LightBufsJob.h"
#include "player/viewer/ViewerClock.h"
#include "resources/resource.h"


namespace {

// The main window repaints at most this often while shadows are computed.
constexpr DWORD kProgressRepaintInterval = 2000;

}  // namespace

CWnd* CInternetControl3D::MainWindow()
{
    if (m_owner)
        return m_owner;
    return m_hWnd ? GetParent() : nullptr;
}

bool CInternetControl3D::OnProgress(float fraction)
{
    const DWORD now = ViewerClock().GetTickCount();
    if (now - m_lastProgressRepaint >= kProgressRepaintInterval) {
        if (CWnd* main = MainWindow(); main && main->m_hWnd)
            main->InvalidateRect(nullptr, FALSE);
        m_lastProgressRepaint = now;
    }
    return m_progressDialog ? m_progressDialog->SetProgress(fraction) : true;
}

void CInternetControl3D::OnBegin()
{
    CWnd* main = MainWindow();
    if (main && main->m_hWnd)
        main->EnableWindow(FALSE);
    delete m_progressDialog;
    m_progressDialog = new CAFProgressDialog(IDD_SHADOWPROGRESS, IDC_SHADOWPROGRESS, 0);
    m_progressDialog->Open(main, 0, 0);
    m_lastProgressRepaint = ViewerClock().GetTickCount();
}

void CInternetControl3D::OnEnd()
{
    CWnd* main = MainWindow();
    if (main && main->m_hWnd)
        main->EnableWindow(TRUE);
    if (m_progressDialog) {
        m_progressDialog->Close();
        delete m_progressDialog;
        m_progressDialog = nullptr;
    }
}

void CInternetControl3D::OnComputeFailed()
{
    tolm3DViewerImpl::OnComputeFailed();
    // The switch shows the shadows off before the next idle time, which the frame timer may keep
    // from coming until the next input.
    if (m_owner)
        m_owner->UpdateCommandStates();
    if (GetShadowJob().RanShortOfMemory())
        AfxMessageBox(IDS_SHADOWS_OUT_OF_MEMORY, MB_ICONWARNING | MB_OK);
}
