/*
 * Gives a focus bar a window of its own and keeps the two at one size. OnInitDialog creates the
 * bar, ties it to the owner dialog, loads its buttons and fits the window around it; later size
 * messages stretch the bar to the client area. A registered message passes out the owner dialog.
 */
#include "framework/dialogs/CAFExternalFocusBarDlg.h"

#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFFocusbar.h"
#include "mfc/AfxDefs.h"

namespace {

const UINT wmGetOwner = ::RegisterWindowMessageA(AFMSG_EFB_GET_OWNER);

}  // namespace

BEGIN_MESSAGE_MAP(CAFExternalFocusBarDlg, CAFDialogImpl)
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_REGISTERED_MESSAGE(wmGetOwner, &CAFExternalFocusBarDlg::OnGetOwner)
END_MESSAGE_MAP()

CAFExternalFocusBarDlg::CAFExternalFocusBarDlg(UINT templateId, UINT toolbarResourceId, CWnd* ownerDialog)
    : CAFDialogImpl(templateId, nullptr, nullptr), m_toolbarResourceId(toolbarResourceId), m_ownerDialog(ownerDialog)
{
}

CAFExternalFocusBarDlg::~CAFExternalFocusBarDlg()
{
    if (m_bar && m_bar->m_hWnd) m_bar->DestroyWindow();
    delete m_bar;
}

BOOL CAFExternalFocusBarDlg::OnInitDialog()
{
    CAFDialogImpl::OnInitDialog();
    m_bar = new CAFFocusbar;
    if (!m_bar->CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR)) {
        // Without a bar the dialog still opens; the null pointer makes OnSize and the destructor
        // pass it over.
        delete m_bar;
        m_bar = nullptr;
        return TRUE;
    }
    m_bar->SetDialog(m_ownerDialog);
    m_bar->LoadToolBar(m_toolbarResourceId);
    // The dialog takes the bar's size; the bar fills its client area.
    const CSize size = m_bar->CalcFixedLayout(FALSE, TRUE);
    if (size.cx > 0 && size.cy > 0) {
        // The bar's size is a client size, so the frame is added before SetWindowPos, which takes
        // the outer size.
        CRect window(0, 0, size.cx, size.cy);
        ::AdjustWindowRectEx(&window, GetStyle(), FALSE, GetExStyle());
        SetWindowPos(nullptr, 0, 0, window.Width(), window.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CRect client;
    GetClientRect(&client);
    m_bar->MoveWindow(&client);
    m_bar->ShowWindow(SW_SHOW);
    return TRUE;
}

void CAFExternalFocusBarDlg::OnSize(UINT nType, int cx, int cy)
{
    CAFDialogImpl::OnSize(nType, cx, cy);
    // WM_SIZE can also arrive before OnInitDialog has made the bar.
    if (m_bar && m_bar->m_hWnd) m_bar->MoveWindow(0, 0, cx, cy);
}

// The bar covers the client area; reporting it as erased avoids flicker.
BOOL CAFExternalFocusBarDlg::OnEraseBkgnd(CDC*) { return TRUE; }

LRESULT CAFExternalFocusBarDlg::OnGetOwner(WPARAM wParam, LPARAM)
{
    if (wParam) *reinterpret_cast<CWnd**>(wParam) = m_ownerDialog;
    return 0;
}
