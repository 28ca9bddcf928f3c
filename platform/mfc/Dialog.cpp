/*
 * Creates and runs dialogs from resource or memory templates. Create and DoModal meet in
 * CreateDlgIndirect, which makes a modeless Windows dialog and ties it to the object by a creation
 * hook; DoModal adds a disabled parent and a message loop. WF_CONTINUEMODAL and m_nModalResult
 * carry the outcome from EndDialog back to the code that is creating or running the window. Values
 * enter the controls in OnInitDialog and leave them in OnOK, both by way of UpdateData and the
 * DoDataExchange override.
 */
#include "mfc/Dialog.h"

#include "mfc/DataExchange.h"
#include "mfc/Exception.h"
#include "mfc/GdiObject.h"
#include "mfc/ModuleState.h"
#include "mfc/ThreadState.h"
#include "mfc/WinApp.h"
#include "win32/controls/Controls.h"
#include "win32/controls/Edit.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/Resources.h"
#include "win32/user/DialogManager.h"
#include "win32/user/Focus.h"
#include "win32/user/Input.h"
#include "win32/user/Window.h"
#include "win32/user/WindowClass.h"
#include "win32/user/WindowTree.h"

#include <cstdlib>
#include <cstring>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
    ON_COMMAND(ID_HELP, &CDialog::OnHelp)
    ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
    ON_MESSAGE(WM_SETFONT, &CDialog::HandleSetFont)
    ON_MESSAGE(WM_COMMANDHELP, &CDialog::OnCommandHelp)
END_MESSAGE_MAP()

CDialog::CDialog()
    : m_lpszTemplateName(nullptr), m_lpDialogTemplate(nullptr), m_lpDialogInit(nullptr), m_pParentWnd(nullptr),
      m_hWndTop(nullptr), m_nIDHelp(0)
{
}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd) : CDialog()
{
    m_pParentWnd = pParentWnd;
    // A name is copied; an integer id is kept as it is.
    m_lpszTemplateName = lpszTemplateName && !IS_INTRESOURCE(lpszTemplateName) ? strdup(lpszTemplateName) : lpszTemplateName;
    // An integer template id doubles as the help id. A null name also counts as an integer and
    // gives 0, which means no help id.
    if (IS_INTRESOURCE(lpszTemplateName)) m_nIDHelp = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(MAKEINTRESOURCEA(nIDTemplate), pParentWnd) {}

CDialog::~CDialog()
{
    if (m_lpszTemplateName && !IS_INTRESOURCE(m_lpszTemplateName)) std::free(const_cast<char*>(m_lpszTemplateName));
    // The derived part is already gone here, so virtual calls during destruction no longer reach
    // its overrides; a derived class that needs them must destroy the window earlier.
    if (m_hWnd) DestroyWindow();
}

LPCDLGTEMPLATE CDialog::LoadTemplate(HINSTANCE& hInst) const
{
    hInst = AfxGetResourceHandle();
    // Without a name, the template stored by InitModalIndirect is used, so a name takes precedence
    // over it.
    if (!m_lpszTemplateName) return m_lpDialogTemplate;
    HRSRC res = ::FindResourceA(hInst, m_lpszTemplateName, RT_DIALOG);
    HGLOBAL data = res ? ::LoadResource(hInst, res) : nullptr;
    // The memory belongs to the loaded module and is not freed; a resource that is not found gives
    // null.
    return data ? static_cast<LPCDLGTEMPLATE>(::LockResource(data)) : nullptr;
}

BOOL CDialog::Create(LPCSTR lpszTemplateName, CWnd* pParentWnd)
{
    if (m_lpszTemplateName && !IS_INTRESOURCE(m_lpszTemplateName)) std::free(const_cast<char*>(m_lpszTemplateName));
    m_lpszTemplateName = lpszTemplateName && !IS_INTRESOURCE(lpszTemplateName) ? strdup(lpszTemplateName) : lpszTemplateName;
    // A help id set earlier is kept.
    if (IS_INTRESOURCE(lpszTemplateName) && m_nIDHelp == 0) m_nIDHelp = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
    m_pParentWnd = pParentWnd;
    HINSTANCE hInst;
    LPCDLGTEMPLATE tmpl = LoadTemplate(hInst);
    if (!tmpl) return FALSE;
    return CreateDlgIndirect(tmpl, pParentWnd, hInst);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) { return Create(MAKEINTRESOURCEA(nIDTemplate), pParentWnd); }

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, void* lpDialogInit)
{
    m_lpDialogInit = lpDialogInit;
    m_pParentWnd = pParentWnd;
    return CreateDlgIndirect(lpDialogTemplate, pParentWnd, AfxGetResourceHandle());
}

BOOL CDialog::CreateDlgIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, HINSTANCE hInst)
{
    if (!lpDialogTemplate) return FALSE;
    // EndDialog during OnInitDialog clears the flag: the window is then not kept.
    m_nModalResult = -1;
    // Dialog templates may name standard and common controls: a dialog whose controls memory ran
    // short for registering is not made.
    if (!korvelin::controls::RegisterStandardControls()) return FALSE;
    InitCommonControls();
    // Set for modeless dialogs too, as a mark that EndDialog has not been called yet.
    m_nFlags |= WF_CONTINUEMODAL;
    // Must come before the creation: WM_INITDIALOG arrives inside it, and AfxDlgProc finds the
    // object only if the handle is attached by then.
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateDialogIndirectParamA(hInst, lpDialogTemplate, AfxGetSafeHwnd(pParentWnd), AfxDlgProc, 0);
    // If unhooking answers false, the window is attached here instead; failing that, it is
    // destroyed and the object gets its final PostNcDestroy.
    if (!AfxUnhookWindowCreate()) {
        if (!hWnd || !AfxAttachCreatedWindow(this, hWnd)) {
            if (hWnd) ::DestroyWindow(hWnd);
            PostNcDestroy();
            return FALSE;
        }
    }
    // EndDialog ran during OnInitDialog. The caller gets FALSE, yet the result survives: after
    // EndDialog(5) there, DoModal answers 5.
    if (hWnd && !(m_nFlags & WF_CONTINUEMODAL)) {
        ::DestroyWindow(hWnd);
        hWnd = nullptr;
    }
    return hWnd != nullptr;
}

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, void* lpDialogInit)
{
    // Only the pointer is kept, so the template must stay valid until DoModal has used it.
    m_lpDialogTemplate = lpDialogTemplate;
    m_lpDialogInit = lpDialogInit;
    m_pParentWnd = pParentWnd;
    return lpDialogTemplate != nullptr;
}

HWND CDialog::PreModal()
{
    // m_hWndTop receives the top-level window disabled for the dialog's duration, which PostModal
    // enables again.
    HWND hWnd = CWnd::GetSafeOwner_(AfxGetSafeHwnd(m_pParentWnd), &m_hWndTop);
    AfxHookWindowCreate(this);
    return hWnd;
}

void CDialog::PostModal()
{
    AfxUnhookWindowCreate();
    Detach();
    // The window may have been destroyed while the dialog ran.
    if (m_hWndTop && ::IsWindow(m_hWndTop)) ::EnableWindow(m_hWndTop, TRUE);
    m_hWndTop = nullptr;
}

INT_PTR CDialog::DoModal()
{
    HINSTANCE hInst;
    LPCDLGTEMPLATE tmpl = LoadTemplate(hInst);
    // Nothing is disabled or hooked yet, so there is nothing to undo.
    if (!tmpl) return -1;
    HWND hWndParent = PreModal();
    // CreateDlgIndirect sets its own hook around the creation, so the one from PreModal is taken
    // off first.
    AfxUnhookWindowCreate();
    BOOL enableParent = FALSE;
    // Only a parent that this call disables is enabled later; one that was already disabled, as
    // under another modal dialog, stays so. The desktop must not be disabled.
    if (hWndParent && hWndParent != ::GetDesktopWindow() && ::IsWindowEnabled(hWndParent)) {
        ::EnableWindow(hWndParent, FALSE);
        enableParent = TRUE;
    }
    try {
        if (CreateDlgIndirect(tmpl, CWnd::FromHandle(hWndParent), hInst)) {
            if (m_nFlags & WF_CONTINUEMODAL) {
                // The loop shows the dialog once the queue is idle, when its controls are ready;
                // DS_NOIDLEMSG keeps WM_ENTERIDLE from the parent.
                DWORD flags = MLF_SHOWONIDLE;
                if (GetStyle() & DS_NOIDLEMSG) flags |= MLF_NOIDLEMSG;
                RunModalLoop(flags);
            }
            if (m_hWnd)
                SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        }
    } catch (CException* e) {
        e->Delete();
        m_nModalResult = -1;
    }
    // Must precede DestroyWindow: with the parent still disabled, Windows would activate some
    // other window, perhaps of another program.
    if (enableParent) ::EnableWindow(hWndParent, TRUE);
    // Skipped if the user has moved to another window meanwhile, so the focus is not stolen.
    if (hWndParent && m_hWnd && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(hWndParent);
    DestroyWindow();
    PostModal();
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult)
{
    // Ends the loop, or during creation clears the flag that CreateDlgIndirect checks. The Windows
    // call after it does not destroy the window; DoModal does that later.
    if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL)) EndModalLoop(nResult);
    ::EndDialog(m_hWnd, nResult);
}

// TRUE moves the controls into the variables, FALSE the reverse. The answer is FALSE when the
// exchange ended in an exception, and fields exchanged before that keep their new values.
BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    // Controls must not notify the dialog while the values move.
    AFX_THREAD_STATE* state = AfxGetThreadState();
    // Saved and not simply cleared afterwards, so that an UpdateData inside another leaves the
    // outer lockout in force.
    HWND oldLockout = state->m_hLockoutNotifyWindow;
    state->m_hLockoutNotifyWindow = m_hWnd;
    BOOL ok = FALSE;
    try {
        DoDataExchange(&dx);
        ok = TRUE;
    } catch (CUserException* e) {
        // The user was told already.
        e->Delete();
    } catch (CException* e) {
        e->ReportError(MB_ICONEXCLAMATION, AFX_IDP_INTERNAL_FAILURE);
        e->Delete();
    }
    // Reached after both handlers as well, otherwise notifications would stay blocked after a
    // failed check.
    state->m_hLockoutNotifyWindow = oldLockout;
    return ok;
}

void CDialog::NextDlgCtrl() const { SendMessage(WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { SendMessage(WM_NEXTDLGCTL, 1, 0); }
void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    // The 1 says that wParam is a window handle and not a direction. Unlike SetFocus, this message
    // also keeps the default button's border right.
    if (pWndCtrl) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), 1);
}
void CDialog::SetDefID(UINT nID) { SendMessage(DM_SETDEFID, nID); }
// The low word is the id and the high word DC_HASDEFID; without a default button the answer is 0.
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(SendMessage(DM_GETDEFID)); }
void CDialog::MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }

BOOL CDialog::OnInitDialog()
{
    // Controls that cannot be filled end the dialog with -1 before it is shown.
    if (!UpdateData(FALSE)) {
        EndDialog(-1);
        return FALSE;
    }
    if (CWnd* help = GetDlgItem(static_cast<int>(ID_HELP))) help->ShowWindow(AfxHelpEnabled() ? SW_SHOW : SW_HIDE);
    // TRUE lets Windows give the focus to the first control; an override that sets the focus
    // itself returns FALSE.
    return TRUE;
}

void CDialog::OnSetFont(CFont*) {}

void CDialog::OnOK()
{
    // A refused value leaves the dialog open with the focus on its control.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnHelp()
{
    if (CWinApp* app = AfxGetApp()) app->WinHelp(m_nIDHelp ? HID_BASE_RESOURCE + m_nIDHelp : 0, HELP_CONTEXT);
}

LRESULT CDialog::OnCommandHelp(WPARAM, LPARAM lParam)
{
    // The context asked for, else the dialog's own help id.
    DWORD_PTR context = lParam ? static_cast<DWORD_PTR>(lParam) : (m_nIDHelp ? HID_BASE_RESOURCE + m_nIDHelp : 0);
    // FALSE tells the sender that no help was shown.
    if (!context) return FALSE;
    if (CWinApp* app = AfxGetApp()) app->WinHelp(context, HELP_CONTEXT);
    return TRUE;
}

// Derived classes override this with their DDX and DDV calls, which run in both directions.
void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::CheckAutoCenter()
{
    HINSTANCE hInst;
    const BYTE* tmpl = reinterpret_cast<const BYTE*>(LoadTemplate(hInst));
    if (!tmpl) return TRUE;
    // The style is the first field of a standard template, and lies behind the version,
    // signature, help id and extended style of an extended one.
    auto dword = [tmpl](size_t at) {
        // Put together from bytes, low byte first, so the template needs no alignment: 00 08 00 00
        // gives 0x800, which is DS_CENTER.
        return static_cast<DWORD>(tmpl[at] | (tmpl[at + 1] << 8) | (tmpl[at + 2] << 16) | (static_cast<DWORD>(tmpl[at + 3]) << 24));
    };
    // An extended template begins with version 1 and the signature 0xFFFF; its style follows 2 + 2
    // + 4 + 4 = 12 bytes.
    bool extended = tmpl[0] == 1 && tmpl[1] == 0 && tmpl[2] == 0xFF && tmpl[3] == 0xFF;
    DWORD style = extended ? dword(12) : dword(0);
    return !(style & (DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN));
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (CWnd::PreTranslateMessage(pMsg)) return TRUE;
    // Escape in a multi-line edit cancels the dialog instead of being swallowed by the edit.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_CANCEL) && pMsg->hwnd &&
        (::GetWindowLongA(pMsg->hwnd, GWL_STYLE) & ES_MULTILINE)) {
        char cls[16];
        // The ES_MULTILINE bit means something else in other window classes, so the class name
        // decides. A longer name is cut to 15 characters and cannot match.
        if (::GetClassNameA(pMsg->hwnd, cls, sizeof cls) && _stricmp(cls, "Edit") == 0) {
            HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL);
            // A missing Cancel button does not prevent cancelling, but a disabled one does.
            if (!cancel || ::IsWindowEnabled(cancel)) {
                SendMessage(WM_COMMAND, IDCANCEL, 0);
                return TRUE;
            }
        }
    }
    return PreTranslateInput(pMsg);
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // Commands (not control notifications, not system commands) go on to the owner and the thread.
    if ((nCode != CN_COMMAND && nCode != CN_UPDATE_COMMAND_UI) || !IS_COMMAND_ID(nID) || nID >= 0xF000) return FALSE;
    if (CWnd* owner = GetParent())
        if (owner->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (CWinThread* thread = AfxGetThread())
        if (thread->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return FALSE;
}

// Default leads through the Windows dialog procedure to AfxDlgProc, and from there to
// OnInitDialog.
LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return Default(); }

LRESULT CDialog::HandleSetFont(WPARAM wParam, LPARAM)
{
    OnSetFont(CFont::FromHandle(reinterpret_cast<HFONT>(wParam)));
    return Default();
}

INT_PTR AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG) return 0;
    // Looks only among permanently attached objects; a window without a CDialog answers TRUE and
    // gets the default focus.
    CDialog* dialog = DYNAMIC_DOWNCAST(CDialog, CWnd::FromHandlePermanent(hWnd));
    return dialog ? dialog->OnInitDialog() : TRUE;
}

BOOL AfxHelpEnabled()
{
    if (!AfxGetApp()) return FALSE;
    // With a handler info passed, OnCmdMsg only looks for a handler and does not run it, so asking
    // does not open help.
    AFX_CMDHANDLERINFO info{nullptr, nullptr};
    if (CWnd* main = AfxGetMainWnd())
        if (main->OnCmdMsg(ID_HELP, CN_COMMAND, nullptr, &info)) return TRUE;
    return AfxGetApp()->OnCmdMsg(ID_HELP, CN_COMMAND, nullptr, &info);
}
