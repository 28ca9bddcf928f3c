/*
 * Runs the system's open and save dialogs with an object attached to their hook window, so that
 * notifications end in virtual methods. The constructor fills the OPENFILENAME record, whose
 * buffers are owned by the same object. DoModal leaves the object in the thread state, the hook
 * picks it up at its first message, and from then on OnNotify sorts what the explorer dialog
 * reports. BeforeShow and AfterShow frame the call and carry the last file of a category through
 * the application's profile.
 */
#include "framework/dialogs/CAFFileDialog.h"

#include "framework/core/CAFWinApp.h"
#include "framework/dialogs/AFDialogStrings.h"
#include "mfc/ModuleState.h"
#include "mfc/ThreadState.h"
#include "mfc/WinApp.h"
#include "win32/kernel/LStrings.h"
#include "win32/kernel/ShellPath.h"
#include "win32/kernel/Version.h"
#include "win32/user/Focus.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kHelpButton = 1038;

}  // namespace

UINT_PTR AFFileDialogHook(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd) return 0;
    AFX_THREAD_STATE* state = AfxGetThreadState();
    // The first message for a window not yet known attaches the object that DoModal left in the
    // thread state. Clearing the pointer at once keeps a second window from being subclassed with
    // the same object.
    if (state->m_pAlternateWndInit && !CWnd::FromHandlePermanent(hwnd)) {
        state->m_pAlternateWndInit->SubclassWindow(hwnd);
        state->m_pAlternateWndInit = nullptr;
    }
    static const UINT helpMessage = ::RegisterWindowMessageA(HELPMSGSTRINGA);
    if (message == WM_INITDIALOG) {
        auto* dialog = dynamic_cast<CAFFileDialog*>(CWnd::FromHandlePermanent(hwnd));
        return dialog ? static_cast<UINT_PTR>(dialog->OnInitDialog()) : 1;
    }
    if (message == WM_NOTIFY && lParam && reinterpret_cast<NMHDR*>(lParam)->code == CDN_SELCHANGE) {
        ::SendMessageA(::GetParent(hwnd), CDM_GETSPEC, 0, 0);
        return 0;
    }
    if (message == helpMessage || (message == WM_COMMAND && LOWORD(wParam) == kHelpButton)) {
        ::SendMessageA(hwnd, WM_COMMAND, IDHELP, 0);
        return 1;
    }
    return 0;
}

IMPLEMENT_DYNAMIC(CAFFileDialog, CCommonDialog)

BEGIN_MESSAGE_MAP(CAFFileDialog, CCommonDialog)
    ON_WM_SIZE()
END_MESSAGE_MAP()

CAFFileDialog::CAFFileDialog(BOOL open, LPCSTR defaultExtension, LPCSTR initialFileName, DWORD flags, LPCSTR filter,
                             CWnd* parent)
    : CCommonDialog(parent), m_open(open ? 1 : 0), m_fileTitle{}, m_ofn{}, m_fileBuffer(new char[AF_FILE_BUFFER_SIZE])
{
    m_nIDHelp = open ? AF_HELP_OPEN_DIALOG : AF_HELP_SAVE_DIALOG;
    std::memset(m_fileBuffer, 0, AF_FILE_BUFFER_SIZE);
    // 32-bit callers of Windows 95 and NT 4 knew the short form of the record.
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    // Versions 4.0 and 4.10 get the short record, 4.90 and 5.0 upwards the long one; if the query
    // fails, the long one is used too.
    bool oldSystem = ::GetVersionExA(&version) && version.dwMajorVersion == 4 && version.dwMinorVersion < 90;
    m_ofn.lStructSize = oldSystem ? OPENFILENAME_SIZE_VERSION_400A : OPENFILENAME_SIZE_VERSION_500A;
    m_ofn.lpstrFile = m_fileBuffer;
    m_ofn.nMaxFile = AF_FILE_BUFFER_SIZE;
    if (defaultExtension) {
        m_defaultExtension = defaultExtension;
        m_ofn.lpstrDefExt = m_defaultExtension;
    }
    // The system calls the hook only with OFN_ENABLEHOOK, and a dialog with a hook can be resized
    // only with OFN_ENABLESIZING.
    m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING;
    m_ofn.lpstrFileTitle = m_fileTitle;
    m_ofn.nMaxFileTitle = sizeof m_fileTitle;
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.lpfnHook = AFFileDialogHook;
    if (initialFileName) {
        // A longer name is cut so that the last byte stays NUL from the memset.
        size_t n = std::min(std::strlen(initialFileName), static_cast<size_t>(AF_FILE_BUFFER_SIZE - 1));
        std::memcpy(m_fileBuffer, initialFileName, n);
    }
    if (filter) SetFilter(filter);
}

CAFFileDialog::~CAFFileDialog()
{
    delete[] m_fileBuffer;
    m_fileBuffer = nullptr;
}

void CAFFileDialog::SetFilter(LPCSTR filter)
{
    m_filter = filter ? filter : "";
    // The record wants NUL-separated entries: "A|*.a||" becomes A, NUL, *.a, NUL, NUL. The string
    // counts its length, so embedded NULs survive.
    m_filter.Replace('|', '\0');
    m_ofn.lpstrFilter = m_filter.IsEmpty() ? nullptr : m_filter.GetString();
}

void CAFFileDialog::SetFilterText(const char* text, int length)
{
    m_filter.SetString(text, length);
    // The list ends with an empty name: the string's terminator gives the second NUL.
    if (m_filter.IsEmpty() || m_filter[m_filter.GetLength() - 1] != '\0') m_filter.AppendChar('\0');
    m_ofn.lpstrFilter = m_filter.GetString();
}

INT_PTR CAFFileDialog::DoModal()
{
    // The initial name is followed by NULs only.
    size_t used = std::strlen(m_fileBuffer);
    std::memset(m_fileBuffer + used, 0, AF_FILE_BUFFER_SIZE - used);

    HWND focus = ::GetFocus();
    HWND owner = PreModal();
    AfxUnhookWindowCreate();
    bool disabled = false;
    // An owner that was already disabled stays so afterwards; only a change made here is undone.
    if (owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        disabled = true;
    }
    m_ofn.hwndOwner = owner;
    AFX_THREAD_STATE* state = AfxGetThreadState();
    if (m_ofn.Flags & OFN_EXPLORER) state->m_pAlternateWndInit = this;

    BeforeShow();
    BOOL result = m_open ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
    AfterShow(result);

    // If no hook window came up, the object is still waiting here, and the next window hooked on
    // this thread would take it.
    state->m_pAlternateWndInit = nullptr;
    // The owner is enabled before the focus goes back, since a disabled window cannot take it.
    if (disabled) ::EnableWindow(owner, TRUE);
    if (focus && ::IsWindow(focus)) ::SetFocus(focus);
    PostModal();
    return result ? IDOK : IDCANCEL;
}

INT_PTR CAFFileDialog::DoModalWithFilters(bool) { return DoModal(); }

BOOL CAFFileDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (m_listener && m_listener->OnDialogCmdMsg(this, nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return CCommonDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CAFFileDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // The listener's call returns nothing, so the notification goes on to the base class and, if
    // unclaimed there, to the switch.
    if (m_listener) m_listener->OnDialogNotify(this, header, wParam, pResult);
    if (CCommonDialog::OnNotify(wParam, lParam, pResult)) return TRUE;
    auto* notify = reinterpret_cast<OFNOTIFYA*>(lParam);
    switch (header->code) {
    case CDN_INITDONE: OnInitDone(); return TRUE;
    case CDN_SELCHANGE: OnSelChange(); return TRUE;
    case CDN_FOLDERCHANGE: OnFolderChange(); return TRUE;
    case CDN_SHAREVIOLATION: *pResult = static_cast<LRESULT>(OnShareViolation(notify->pszFile)); return TRUE;
    case CDN_HELP:
        // WM_COMMANDHELP is the fallback when no handler took IDHELP.
        if (!SendMessage(WM_COMMAND, IDHELP, 0)) SendMessage(WM_COMMANDHELP, 0, 0);
        return TRUE;
    case CDN_FILEOK: *pResult = OnFileNameOK(); return TRUE;
    case CDN_TYPECHANGE: OnTypeChange(); return TRUE;
    default: return FALSE;
    }
}

void CAFFileDialog::OnSize(UINT type, int cx, int cy)
{
    Default();
    if (m_listener) m_listener->OnDialogSize(this, type, cx, cy);
}

UINT CAFFileDialog::OnShareViolation(LPCSTR) { return 0; }
BOOL CAFFileDialog::OnFileNameOK() { return 0; }

void CAFFileDialog::OnInitDone()
{
    if (CWnd* explorer = GetParent()) explorer->CenterWindow();
}

void CAFFileDialog::OnSelChange() {}
void CAFFileDialog::OnFolderChange() {}
void CAFFileDialog::OnTypeChange() {}
UINT CAFFileDialog::GetFileCategory() { return 0; }

CString CAFFileDialog::GetPathName() const
{
    // While the window exists, the explorer dialog is asked for its current path, but only if it
    // reports a file name. Otherwise, and after closing, the file buffer answers.
    if (m_hWnd && (m_ofn.Flags & OFN_EXPLORER)) {
        HWND explorer = ::GetParent(m_hWnd);
        char spec[MAX_PATH] = {};
        if (explorer && ::SendMessageA(explorer, CDM_GETSPEC, MAX_PATH, reinterpret_cast<LPARAM>(spec)) > 0 && spec[0]) {
            char path[MAX_PATH] = {};
            if (::SendMessageA(explorer, CDM_GETFILEPATH, MAX_PATH, reinterpret_cast<LPARAM>(path)) > 0) return path;
        }
    }
    return m_fileBuffer;
}

UINT CAFFileDialog::categoryId()
{
    if (!AFIsOptionEnabled(AF_OPTION_FOLDER_MEMORY)) return 0;
    // An id given through SetCategory outranks the one a derived class returns; 0 from both, or
    // the option being off, turns the folder memory off.
    return m_category ? m_category : GetFileCategory();
}

CString CAFFileDialog::categoryKey()
{
    UINT id = categoryId();
    return id ? AFLoadDialogString(id) : CString();
}

void CAFFileDialog::BeforeShow()
{
    CString key = categoryKey();
    CWinApp* app = AfxGetApp();
    if (key.IsEmpty() || !app) return;
    CString last = app->GetProfileString(AF_FILE_CATEGORY_SECTION, key, "");
    if (last.IsEmpty()) return;
    // The profile holds a whole path and only its folder is wanted: C:\Data\a.qrb gives C:\Data.
    char folder[MAX_PATH * 2] = {};
    ::lstrcpynA(folder, last, sizeof folder);
    ::PathRemoveFileSpecA(folder);
    // The record keeps only a pointer, so the folder must live in a member until the dialog
    // closes.
    m_initialFolder = folder;
    m_ofn.lpstrInitialDir = m_initialFolder;
}

void CAFFileDialog::AfterShow(BOOL result)
{
    if (!result) return;
    CString key = categoryKey();
    CWinApp* app = AfxGetApp();
    if (key.IsEmpty() || !app) return;
    app->WriteProfileString(AF_FILE_CATEGORY_SECTION, key, GetPathName());
}
