/*
 * Starts, runs and ends the program around one CWinApp object, whose constructor must have run
 * before AfxWinMain looks it up. AfxMain builds the command line and hands it to AfxWinMain;
 * AfxWinInit then fills in the names still missing, and InitApplication, InitInstance and Run
 * follow. ExitInstance saves the settings to the INI file named by m_pszProfileName. Until that
 * name is set, profile reads answer their defaults and writes answer FALSE.
 */
#include "mfc/WinApp.h"

#include "mfc/FrameworkStrings.h"
#include "mfc/HandleMap.h"
#include "mfc/RecentFileList.h"
#include "mfc/ThreadState.h"
#include "mfc/WaitCursor.h"
#include "mfc/Wnd.h"
#include "win32/controls/Controls.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/CommandLine.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/Profile.h"
#include "win32/user/Cursors.h"
#include "win32/user/MessageBox.h"
#include "win32/user/Window.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

namespace {

// Null comes back both for a null input and when memory runs out, so a caller that must tell them
// apart has to check its input.
char* duplicate(const char* s) { return s ? strdup(s) : nullptr; }

// The names are declared const but are heap copies, so a string literal must not be stored in
// them. Taking the pointer by reference lets it be cleared as well.
void release(LPCSTR& s)
{
    std::free(const_cast<char*>(s));
    s = nullptr;
}

}  // namespace

CWinApp::CWinApp(LPCSTR lpszAppName)
    : m_hInstance(nullptr), m_lpCmdLine(nullptr), m_nCmdShow(SW_SHOWNORMAL), m_pszAppName(duplicate(lpszAppName)),
      m_pszExeName(nullptr), m_pszHelpFilePath(nullptr), m_pszProfileName(nullptr), m_pCmdInfo(nullptr),
      m_pRecentFileList(nullptr), m_dwPromptContext(0), m_nNumPreviewPages(0)
{
    AFX_MODULE_STATE* module = AfxGetModuleState();
    module->m_pCurrentWinApp = this;
    // The module shares the application's pointer and has no copy, so it must be set again
    // whenever m_pszAppName is replaced.
    module->m_lpszCurrentAppName = m_pszAppName;
    AFX_THREAD_STATE* thread = AfxGetThreadState();
    thread->m_pCurrentWinThread = this;
    m_nThreadID = ::GetCurrentThreadId();
    // The application object lives as long as the program; its thread is the main thread.
    m_bAutoDelete = FALSE;
}

CWinApp::~CWinApp()
{
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    AFX_MODULE_STATE* module = AfxGetModuleState();
    // A later application object may have taken over the module state; then its entries stay.
    // Otherwise they are cleared before the shared name is freed below.
    if (module->m_pCurrentWinApp == this) {
        module->m_pCurrentWinApp = nullptr;
        module->m_lpszCurrentAppName = nullptr;
    }
    release(m_pszAppName);
    release(m_pszExeName);
    release(m_pszHelpFilePath);
    release(m_pszProfileName);
    std::free(m_lpCmdLine);
    m_lpCmdLine = nullptr;
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault)
{
    // A negative default comes back as unsigned: -1 becomes 4294967295.
    if (!m_pszProfileName) return static_cast<UINT>(nDefault);
    return ::GetPrivateProfileIntA(lpszSection, lpszEntry, nDefault, m_pszProfileName);
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue)
{
    // The longest int, -2147483648, takes 11 characters and a terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", nValue);
    return WriteProfileString(lpszSection, lpszEntry, text);
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault)
{
    if (!m_pszProfileName) return CString(lpszDefault);
    // A value that fills the buffer may be longer: read again with more room.
    for (DWORD size = 256;; size *= 4) {
        std::vector<char> buffer(size);
        DWORD n = ::GetPrivateProfileStringA(lpszSection, lpszEntry, lpszDefault ? lpszDefault : "", buffer.data(), size,
                                             m_pszProfileName);
        // A cut value has length size - 1, and a cut list of names size - 2, so only a shorter
        // result is surely whole. With 256 bytes, 253 characters are accepted and 254 lead to a
        // second read with 1024. Growth stops at 16 MB, where the result is taken as it is.
        if (n < size - 2 || size >= (1u << 24)) return CString(buffer.data(), static_cast<int>(n));
    }
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue)
{
    if (!m_pszProfileName || !lpszSection) return FALSE;
    // A null entry forces a null value, so the whole section is removed whatever value was passed.
    return ::WritePrivateProfileStringA(lpszSection, lpszEntry, lpszEntry ? lpszValue : nullptr, m_pszProfileName);
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    if (nMaxMRU != 0) {
        // A second call replaces the list instead of leaking the first one.
        delete m_pRecentFileList;
        m_pRecentFileList = new CRecentFileList(0, "Recent File List", "File%d", static_cast<int>(nMaxMRU));
        m_pRecentFileList->ReadList();
    }
    m_nNumPreviewPages = GetProfileInt("Settings", "PreviewPages", 0);
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList) m_pRecentFileList->WriteList();
    if (m_nNumPreviewPages != 0) WriteProfileInt("Settings", "PreviewPages", static_cast<int>(m_nNumPreviewPages));
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    std::vector<std::string> args = korvelin::SplitCommandLine(m_lpCmdLine ? m_lpCmdLine : "");
    for (size_t i = 0; i < args.size(); ++i) {
        const char* param = args[i].c_str();
        // Just one leading sign is removed: "/p" is passed as "p" with the flag TRUE, and "--x" as
        // "-x". An empty argument is passed on as a non-flag.
        BOOL flag = param[0] == '-' || param[0] == '/';
        if (flag) ++param;
        // The pointer reaches into args, which is gone when this method returns, so ParseParam
        // must copy what it keeps.
        rCmdInfo.ParseParam(param, flag, i + 1 == args.size());
    }
}

// Looks in the application's resources; the Standard variants pass a null module to get the
// system's predefined shapes.
HCURSOR CWinApp::LoadCursor(LPCSTR lpszResourceName) const { return ::LoadCursorA(AfxGetResourceHandle(), lpszResourceName); }
HCURSOR CWinApp::LoadStandardCursor(LPCSTR lpszCursorName) const { return ::LoadCursorA(nullptr, lpszCursorName); }
HICON CWinApp::LoadIcon(LPCSTR lpszResourceName) const { return ::LoadIconA(AfxGetResourceHandle(), lpszResourceName); }
HICON CWinApp::LoadStandardIcon(LPCSTR lpszIconName) const { return ::LoadIconA(nullptr, lpszIconName); }

BOOL CWinApp::InitApplication() { return TRUE; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() { return CWinThread::Run(); }

BOOL CWinApp::OnIdle(LONG lCount)
{
    if (lCount <= 0) CWinThread::OnIdle(lCount);
    else if (lCount == 1) CWinThread::OnIdle(lCount);
    // Idle work runs in two rounds: count 0 answers TRUE to ask for another, count 1 answers FALSE
    // and ends it. The base's own answer is not used, so an override with more to do must answer
    // TRUE itself.
    return lCount < 1;
}

int CWinApp::ExitInstance()
{
    SaveStdProfileSettings();
    // The last message is normally WM_QUIT, whose wParam is the code given to PostQuitMessage.
    return static_cast<int>(m_msgCur.wParam);
}

int CWinApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt)
{
    HWND top = nullptr;
    HWND owner = CWnd::GetSafeOwner_(nullptr, &top);
    // Saved because boxes can nest: closing the inner one brings back the outer one's help
    // context. A prompt id of 0 leaves the current context in force.
    DWORD oldContext = m_dwPromptContext;
    if (nIDPrompt != 0) m_dwPromptContext = HID_BASE_PROMPT + nIDPrompt;
    if ((nType & MB_ICONMASK) == 0) {
        switch (nType & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL: nType |= MB_ICONEXCLAMATION; break;
        case MB_YESNO:
        case MB_YESNOCANCEL: nType |= MB_ICONQUESTION; break;
        // Other types, such as MB_RETRYCANCEL, get no icon.
        default: break;
        }
    }
    LPCSTR title = m_pszAppName ? m_pszAppName : m_pszExeName;
    int result = ::MessageBoxA(owner, lpszPrompt, title ? title : "", nType);
    m_dwPromptContext = oldContext;
    // GetSafeOwner_ reports in top the window that it disabled, so input has to be given back
    // here.
    if (top) ::EnableWindow(top, TRUE);
    return result;
}

void CWinApp::WinHelp(DWORD_PTR, UINT) {}

BOOL CWinApp::SaveAllModified() { return TRUE; }

void CWinApp::AddToRecentFileList(LPCSTR lpszPathName)
{
    if (m_pRecentFileList) m_pRecentFileList->Add(lpszPathName);
}

void CWinApp::DoWaitCursor(int nCode) { AfxDoWaitCursor(nCode); }

void CWinApp::OnHelp()
{
    // During a message box: its prompt's help.
    if (m_dwPromptContext != 0) {
        WinHelp(m_dwPromptContext, HELP_CONTEXT);
        return;
    }
    // Else the innermost window from the focus outwards that gives help (WM_COMMANDHELP), else
    // the help's contents.
    HWND start = ::GetFocus();
    if (!start) start = ::GetActiveWindow();
    // For a top-level window GetParent answers its owner, so the search can go on from a dialog to
    // the window behind it. The first nonzero answer ends it.
    for (HWND h = start; h; h = ::GetParent(h))
        if (::SendMessageA(h, WM_COMMANDHELP, 0, 0)) return;
    WinHelp(0, HELP_FINDER);
}

void CWinApp::OnAppExit()
{
    // WM_CLOSE goes through the window's own handler, which may ask the user and refuse; the quit
    // message is posted directly only when there is no main window.
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_CLOSE);
    else ::PostQuitMessage(0);
}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT nIDHelp)
{
    // Going through the virtual method lets an application replace all these boxes; without an
    // application the box has an empty title.
    if (CWinApp* app = AfxGetApp()) return app->DoMessageBox(lpszText, nType, nIDHelp);
    HWND top = nullptr;
    HWND owner = CWnd::GetSafeOwner_(nullptr, &top);
    int result = ::MessageBoxA(owner, lpszText, "", nType);
    if (top) ::EnableWindow(top, TRUE);
    return result;
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    CString text;
    AfxLoadString(nIDPrompt, text);
    // -1 stands for "use the prompt's own id as its help id".
    if (nIDHelp == static_cast<UINT>(-1)) nIDHelp = nIDPrompt;
    return AfxMessageBox(text, nType, nIDHelp);
}

BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int nCmdShow)
{
    AFX_MODULE_STATE* module = AfxGetModuleState();
    if (!hInstance) hInstance = ::GetModuleHandleA(nullptr);
    module->m_hCurrentInstanceHandle = hInstance;
    // A resource module chosen earlier is kept.
    if (!module->m_hCurrentResourceHandle) module->m_hCurrentResourceHandle = hInstance;
    // The standard and common controls are there for every dialog of the application. A start
    // that memory runs short for answers FALSE with ERROR_NOT_ENOUGH_MEMORY, the application's
    // names and command line as they were.
    if (!korvelin::controls::RegisterStandardControls()) return FALSE;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    // Only a lack of memory stops the start; other failures are passed over.
    if (!InitCommonControlsEx(&controls) && ::GetLastError() == ERROR_NOT_ENOUGH_MEMORY) return FALSE;
    CWinApp* app = AfxGetApp();
    // With no application object there are no names to fill, which still counts as success.
    if (!app) return TRUE;
    // The names the application is known by, from the executable's path.
    char path[MAX_PATH + 1] = {0};
    if (!::GetModuleFileNameA(hInstance, path, MAX_PATH) && ::GetLastError() == ERROR_NOT_ENOUGH_MEMORY) return FALSE;
    std::string exeName, appName, helpPath, profileName;
    try {
        std::string full(path);
        // For C:\Apps\Demo.exe the file is Demo.exe, the title Demo and the stem C:\Apps\Demo,
        // which is 16 characters less the 4 of ".exe". The help file becomes C:\Apps\Demo.chm and
        // the profile Demo.INI, without a directory. A name whose only dot comes first is kept
        // whole.
        size_t slash = full.find_last_of("\\/");
        std::string file = slash == std::string::npos ? full : full.substr(slash + 1);
        size_t dot = file.rfind('.');
        std::string title = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
        std::string stem = full.substr(0, full.size() - (file.size() - title.size()));
        exeName = title;
        // The title resource is looked up only when the constructor was given no name; the
        // executable's title is the fallback.
        if (!app->m_pszAppName && !korvelin::mfc::LoadResourceString(hInstance, AFX_IDS_APP_TITLE, appName)) appName = title;
        helpPath = stem + ".chm";
        profileName = title + ".INI";
    } catch (const std::bad_alloc&) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // Each name the application has not set yet, and its command line, are had before any is set.
    char* commandLine = duplicate(lpCmdLine ? lpCmdLine : "");
    // Null here means either that the name is already set or that memory ran out; the test below
    // tells them apart by looking at the application's field.
    char* exe = app->m_pszExeName ? nullptr : duplicate(exeName.c_str());
    char* name = app->m_pszAppName ? nullptr : duplicate(appName.c_str());
    char* help = app->m_pszHelpFilePath ? nullptr : duplicate(helpPath.c_str());
    char* profile = app->m_pszProfileName ? nullptr : duplicate(profileName.c_str());
    if (!commandLine || (!app->m_pszExeName && !exe) || (!app->m_pszAppName && !name) || (!app->m_pszHelpFilePath && !help) ||
        (!app->m_pszProfileName && !profile)) {
        // Nothing has been handed to the application yet, so all copies can be freed; free ignores
        // the null ones.
        for (char* made : {commandLine, exe, name, help, profile}) std::free(made);
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    app->m_hInstance = hInstance;
    // Unlike the names, the command line is replaced on every call.
    std::free(app->m_lpCmdLine);
    app->m_lpCmdLine = commandLine;
    app->m_nCmdShow = nCmdShow;
    if (exe) app->m_pszExeName = exe;
    if (name) app->m_pszAppName = name;
    // The name may be a new copy, so the module's shared pointer is refreshed.
    module->m_lpszCurrentAppName = app->m_pszAppName;
    if (help) app->m_pszHelpFilePath = help;
    if (profile) app->m_pszProfileName = profile;
    return TRUE;
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    // The exit code for a start that fails before InitInstance is reached.
    int result = -1;
    CWinThread* thread = AfxGetThread();
    CWinApp* app = AfxGetApp();
    if (!AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow)) {
        // The user is told where memory ran short for the start.
        if (::GetLastError() == ERROR_NOT_ENOUGH_MEMORY) AfxMessageBox(AFX_IDP_FAILED_MEMORY_ALLOC, MB_ICONERROR | MB_OK);
        return result;
    }
    if (!thread) return result;
    if (app && !app->InitApplication()) return result;
    if (!thread->InitInstance()) {
        // A failed InitInstance may already have made the main window. ExitInstance still runs and
        // gives the exit code, while Run is skipped.
        if (thread->m_pMainWnd && thread->m_pMainWnd->m_hWnd) thread->m_pMainWnd->DestroyWindow();
        result = thread->ExitInstance();
    } else {
        result = thread->Run();
    }
    AfxLockTempMaps();
    AfxUnlockTempMaps();
    return result;
}

int AfxMain(int argc, char* argv[])
{
    // Declared outside the try block because AfxWinMain needs the writable text afterwards;
    // AfxWinInit makes its own copy.
    std::vector<char> buffer;
    try {
        std::string commandLine;
        // Starts at 1 to leave out the program's name.
        for (int i = 1; i < argc; ++i) {
            if (i > 1) commandLine += ' ';
            // Quoting keeps an argument with spaces in one piece when ParseCommandLine splits the
            // line again.
            commandLine += korvelin::QuoteArgument(korvelin::Utf8ToAnsi(argv[i] ? argv[i] : ""));
        }
        buffer.assign(commandLine.begin(), commandLine.end());
        buffer.push_back('\0');
    } catch (const std::bad_alloc&) {
        AfxMessageBox(AFX_IDP_FAILED_MEMORY_ALLOC, MB_ICONERROR | MB_OK);
        return -1;
    }
    return AfxWinMain(::GetModuleHandleA(nullptr), nullptr, buffer.data(), SW_SHOWDEFAULT);
}

void AfxEnableControlContainer() {}

BOOL AfxInitRichEdit2()
{
    // The static makes the load happen once. A failure is remembered too and not tried again, and
    // the module stays loaded so that its window classes remain usable.
    static HMODULE module = ::LoadLibraryA("RICHED20.DLL");
    return module != nullptr;
}
