// The framework application's start-up and exit.
#include "framework/core/FrameworkStartup.h"

#include "comctl/CommCtrl.h"
#include "framework/core/ABScope.h"
#include "framework/core/CAFWinApp.h"
#include "framework/core/DragManager.h"
#include "framework/core/FrameworkCacheFile.h"
#include "framework/core/FrameworkUtilities.h"
#include "framework/core/ImageResources.h"
#include "framework/core/InstallPaths.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/core/ShellLinks.h"
#include "framework/core/UnitsOfMeasure.h"
#include "gdiplus/GdiplusStartup.h"
#include "htmlhelp/HtmlHelp.h"
#include "engine/core/MaterialFunctions.h"
#include "win32/kernel/CommandLine.h"
#include "win32/kernel/Locale.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/Process.h"
#include "win32/kernel/Threads.h"
#include "win32/user/Hooks.h"
#include "win32/user/MessageBox.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Window.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

const UINT wmFbgRealign = ::RegisterWindowMessageA(AFMSG_FBG_REALIGN);

// Each thread has its own handle: InitFramework sets it, and ExitInstance removes the hook of the
// thread it runs on.
thread_local HHOOK uiThreadHook = nullptr;

// Built on first use, so a grip can register even while other static objects are still being
// constructed. The pointers are borrowed: a grip destroyed without AFRemoveFocusBarGrip would
// leave the hook calling a dead object.
std::vector<IAFFocusBarGrip*>& focusBarGrips()
{
    static std::vector<IAFFocusBarGrip*> grips;
    return grips;
}

void gdiplusDebugEvent(Gdiplus::DebugEventLevel level, CHAR* message)
{
    bool warning = level == Gdiplus::DebugEventLevelWarning;
    CString text;
    text.Format("%s\n\n%s", warning ? "Warning" : "Fatal Error", message ? message : "");
    ::MessageBoxA(nullptr, text, nullptr, warning ? MB_ICONWARNING : MB_ICONERROR);
}

// The target of `name` + ".lnk" when that shortcut exists and resolves.
bool linkTarget(const CString& name, CString& target)
{
    // The extension is appended, not replaced: "Tool.ini" is looked up as "Tool.ini.lnk". On
    // failure target keeps its value, so the caller can go on to the next candidate.
    CString link = name + ".lnk";
    if (!IsExistingFile(link)) return false;
    char buffer[MAX_PATH + 1] = {};
    if (!ResolveShortcut(link, buffer, sizeof buffer)) return false;
    target = buffer;
    return true;
}

}  // namespace

void AFAddFocusBarGrip(IAFFocusBarGrip* grip)
{
    if (grip) focusBarGrips().push_back(grip);
}

void AFRemoveFocusBarGrip(IAFFocusBarGrip* grip)
{
    auto& grips = focusBarGrips();
    grips.erase(std::remove(grips.begin(), grips.end(), grip), grips.end());
}

LRESULT FloatingWindowHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // Windows calls this hook before the target window handles the message. The realign message is
    // therefore posted: it leaves the queue later, after the window has handled the change.
    if (code == HC_ACTION && call && (call->message == WM_WINDOWPOSCHANGED || call->message == WM_SHOWWINDOW)) {
        // A copy: posting may not change the list, but a grip may go while we walk it.
        std::vector<IAFFocusBarGrip*> grips = focusBarGrips();
        for (IAFFocusBarGrip* grip : grips) {
            HWND dialog = grip->GetGripDialog();
            if (!dialog) continue;
            HWND parent = ::GetParent(dialog);
            HWND grandParent = parent ? ::GetParent(parent) : nullptr;
            // With dialog D in P in G, moving G realigns the grip, but showing or hiding P or G
            // does not.
            bool realign = false;
            if (call->message == WM_WINDOWPOSCHANGED)
                realign = call->hwnd == dialog || (parent && call->hwnd == parent) || (grandParent && call->hwnd == grandParent);
            else
                realign = call->hwnd == dialog;
            if (realign) ::PostMessageA(grip->GetGripWindow(), wmFbgRealign, 0, 0);
        }
    }
    return ::CallNextHookEx(uiThreadHook, code, wParam, lParam);
}

bool CAFWinAppImpl::InitFramework(bool skipGdiplus, bool skipResourceDll)
{
    if (!skipGdiplus) {
        Gdiplus::GdiplusStartupInput input(gdiplusDebugEvent, FALSE, FALSE);
        ULONG_PTR token = 0;
        // A failed GDI+ start does not stop the framework. The member is then left alone, and a 0
        // in it tells stop and ExitInstance that there is nothing to shut down.
        if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) m_gdiplusToken = token;
    }
    // A start that cannot go on hands GDI+ back; the last error tells why.
    auto stop = [this] {
        if (m_gdiplusToken) {
            Gdiplus::GdiplusShutdown(m_gdiplusToken);
            m_gdiplusToken = 0;
        }
        return false;
    };
    std::setlocale(LC_ALL, "");
    ::InitCommonControls();
    InitCom();
    AfxEnableControlContainer();
    // This has to come before LoadStdProfileSettings, which reads from the file named by
    // m_pszProfileName.
    if (!FindProgramFile(".ini", false, false, m_pszProfileName)) return stop();
    if (!skipResourceDll && !LoadLanguageResourceDll()) return stop();
    if (!LoadResDll()) return stop();
    ShowStartupSplash();
    if (!FindProgramFile(".chm", true, true, m_pszHelpFilePath)) return stop();
    ::HtmlHelpA(nullptr, nullptr, HH_INITIALIZE, reinterpret_cast<DWORD_PTR>(&m_helpCookie));
    LoadStdProfileSettings(4);
    SetToolTipTiming(GetToolTipTiming(), false);
    m_companionModule = ::LoadLibraryA("tlDialogCapture.dll");
    // One hook per thread, however often a thread starts the framework.
    if (!uiThreadHook) uiThreadHook = ::SetWindowsHookExA(WH_CALLWNDPROC, FloatingWindowHookProc, m_hInstance, ::GetCurrentThreadId());
    return true;
}

// Picks a name and stores it in field as an allocated copy. With folder "C:\App\", title "Tool",
// language 1033 and extension ".chm", the order is Tool1033.chm.lnk, Tool1033.chm, Tool.chm.lnk,
// Tool.chm. The two numbered names are tried only when localized is set and m_languages is not
// empty.
bool CAFWinAppImpl::FindProgramFile(LPCSTR extension, bool localized, bool readOnly, LPCSTR& field)
{
    try {
        CString installPath;
        GetInstallPath(installPath, readOnly);
        int slash = installPath.ReverseFind('\\');
        // Without a folder part there is nothing to build on: the call succeeds and field keeps
        // what it had.
        if (slash < 0) return true;
        CString folder = installPath.Left(slash + 1);
        CString title = GetModuleTitle();
        CString result;
        bool found = false;
        if (localized && !m_languages.empty()) {
            CString name;
            name.Format("%s%s%u%s", static_cast<LPCSTR>(folder), static_cast<LPCSTR>(title),
                        static_cast<unsigned>(GetCurrentLanguage()), extension);
            if (linkTarget(name, result)) found = true;
            else if (IsExistingFile(name)) {
                result = name;
                found = true;
            }
        }
        if (!found) {
            CString name;
            name.Format("%s%s%s", static_cast<LPCSTR>(folder), static_cast<LPCSTR>(title), extension);
            // The plain name is taken without testing that it exists, so field can name a file
            // that is yet to be created.
            if (!linkTarget(name, result)) result = name;
        }
        // The copy is made before the old value is freed, so field stays valid if memory runs out.
        // It must come from malloc, because this method and CWinApp's destructor release it with
        // free.
        char* copy = strdup(result);
        if (!copy) throw std::bad_alloc();
        std::free(const_cast<char*>(field));
        field = copy;
        return true;
    } catch (const std::bad_alloc&) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

bool CAFWinAppImpl::LoadResDll()
{
    CString name;
    try {
        name = GetModuleTitle() + "Res.DLL";
    } catch (const std::bad_alloc&) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // The handle is null when the DLL cannot be loaded, and that still counts as success, so the
    // start goes on.
    m_imageModule = ::LoadLibraryA(name);
    return true;
}

bool CAFWinAppImpl::SaveMainWindowPlacement(const WINDOWPLACEMENT& p)
{
    CString text;
    // Negative coordinates survive as unsigned text: -8 is written as 4294967288, and
    // LoadMainWindowPlacement casts it back to -8. The order of the ten numbers must match the one
    // read there; length is left out because the reader sets it itself.
    text.Format("%u; %u; %u; %u; %u; %u; %u; %u; %u; %u", p.flags, p.showCmd, static_cast<UINT>(p.ptMinPosition.x),
                static_cast<UINT>(p.ptMinPosition.y), static_cast<UINT>(p.ptMaxPosition.x),
                static_cast<UINT>(p.ptMaxPosition.y), static_cast<UINT>(p.rcNormalPosition.left),
                static_cast<UINT>(p.rcNormalPosition.top), static_cast<UINT>(p.rcNormalPosition.right),
                static_cast<UINT>(p.rcNormalPosition.bottom));
    return WriteProfileString("Main", "lastWindowPos", text) != FALSE;
}

bool CAFWinAppImpl::LoadMainWindowPlacement(WINDOWPLACEMENT& placement)
{
    CString text = GetProfileString("Main", "lastWindowPos", "");
    if (text.IsEmpty()) return false;
    placement = WINDOWPLACEMENT{};
    // The size of WINDOWPLACEMENT: three 4-byte fields, two 8-byte points and a 16-byte rectangle.
    placement.length = 44;
    UINT numbers[10] = {};
    const char* p = text;
    // Nine semicolons are required, while text after the tenth number is ignored. A malformed text
    // returns false after placement has already been reset, so the caller must not use it then; an
    // empty text leaves it untouched.
    for (int i = 0; i < 10; ++i) {
        while (*p == ' ' || *p == '\t') ++p;
        char* end = nullptr;
        numbers[i] = static_cast<UINT>(std::strtoul(p, &end, 10));
        p = end;
        if (i < 9) {
            if (*p != ';') return false;
            ++p;
        }
    }
    placement.flags = numbers[0];
    placement.showCmd = numbers[1];
    placement.ptMinPosition = POINT{static_cast<LONG>(numbers[2]), static_cast<LONG>(numbers[3])};
    placement.ptMaxPosition = POINT{static_cast<LONG>(numbers[4]), static_cast<LONG>(numbers[5])};
    placement.rcNormalPosition = RECT{static_cast<LONG>(numbers[6]), static_cast<LONG>(numbers[7]),
                                      static_cast<LONG>(numbers[8]), static_cast<LONG>(numbers[9])};
    return true;
}

int CAFWinAppImpl::ExitInstance()
{
    // Taken over rather than copied: the end of the program takes no memory for it.
    std::set<IPreAppExitCleaner*> cleaners;
    // A cleaner that registers or unregisters during Cleanup changes only the member set, not the
    // one being walked. The clear after the loop drops late registrations without running them.
    cleaners.swap(m_exitCleaners);
    for (IPreAppExitCleaner* cleaner : cleaners) cleaner->Cleanup();
    m_exitCleaners.clear();
    ReleaseMaterial(&m_greyMaterial);
    ReleaseMaterial(&m_translucentMaterial);
    ReleaseMaterial(&m_redMaterial);
    m_greyMaterial = m_translucentMaterial = m_redMaterial = nullptr;
    delete m_materialCacheFile;
    m_materialCacheFile = nullptr;
    ClearMaterialCache();
    SetUiAssistant(nullptr);
    if (m_companionModule) {
        ::FreeLibrary(m_companionModule);
        m_companionModule = nullptr;
    }
    if (m_formulaScope) {
        m_formulaScope->Release();
        m_formulaScope = nullptr;
    }
    ::HtmlHelpA(nullptr, nullptr, HH_UNINITIALIZE, m_helpCookie);
    FreeUnitTable();
    ClearImageCache();
    // GDI+ goes down after the image cache is cleared, because GDI+ objects must not outlive
    // GdiplusShutdown.
    if (m_gdiplusToken) {
        Gdiplus::GdiplusShutdown(m_gdiplusToken);
        m_gdiplusToken = 0;
    }
    // The release of m_formulaScope comes earlier, so that it still runs with COM initialised.
    UninitCom();
    // The hook served the windows of the UI thread, which are gone now.
    if (uiThreadHook) {
        ::UnhookWindowsHookEx(uiThreadHook);
        uiThreadHook = nullptr;
    }
    return CWinApp::ExitInstance();
}

void CAFWinAppImpl::Restart()
{
    char path[MAX_PATH + 1] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    // The program's own name comes first, so that the new process sees every old argument.
    std::string commandLine = korvelin::QuoteArgument(path);
    if (m_lpCmdLine && *m_lpCmdLine) commandLine += std::string(" ") + m_lpCmdLine;
    // CreateProcessA takes the command line as a writable, zero-terminated buffer, which the
    // c_str() of a std::string cannot give.
    std::vector<char> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoA(&startup);
    PROCESS_INFORMATION process{};
    // Closing the two handles does not end the new process, it only gives up this program's
    // references. Restart does not end the running program itself.
    if (::CreateProcessA(path, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
    }
}
