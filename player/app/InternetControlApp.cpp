#include "player/app/InternetControlApp.h"

#include "engine/import/ModelFileEntry.h"

#include "player/app/CMainWnd.h"
#include "player/app/ProducerIds.h"
#include "player/app/ProjectFileType.h"
#include "framework/core/FrameworkWiring.h"
#include "mfc/AfxDefs.h"
#include "mfc/MessageBoxes.h"
#include "win32/kernel/DesktopIntegration.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/Threads.h"

#include <cstring>
#include <memory>
#include <new>

IMPLEMENT_DYNAMIC(InternetControlApp, CAFWinAppImpl)

namespace {

const GUID* const kAcceptedProducers[] = {&kDesignProducer, &kPublisherProducer, nullptr};

}  // namespace

InternetControlApp::InternetControlApp()
{
    // The player offers the whole framework through its factories.
    AFWireToolbars();
    AFWireDialogs();
    AFWireViews();
}

InternetControlApp::~InternetControlApp() = default;

BOOL InternetControlApp::InitInstance()
{
    // Each viewer window starts GDI+ itself, and the program's own resources serve every language.
    // Memory that runs short for the start, or for the file's name, is said before the program
    // ends; the desktop's registration is a step the player can do without.
    if (!InitFramework(true, true)) {
        if (::GetLastError() == ERROR_NOT_ENOUGH_MEMORY)
            AfxMessageBox(AFX_IDP_FAILED_MEMORY_ALLOC, MB_ICONERROR | MB_OK);
        return FALSE;
    }
    m_pCmdInfo = nullptr;
    ::DisableThreadLibraryCalls(m_hInstance);
    try {
        ParseCommandLine(m_cmdInfo);
        // The file the player opens: its pictures decode while the engine and OpenGL start.
        if (!m_cmdInfo.m_strFileName.IsEmpty())
            PrepareModelFile(m_cmdInfo.m_strFileName);
    } catch (const std::bad_alloc&) {
        AfxMessageBox(AFX_IDP_FAILED_MEMORY_ALLOC, MB_ICONERROR | MB_OK);
        return FALSE;
    }

    const bool registerSwitch = m_cmdInfo.m_nShellCommand == CCommandLineInfo::AppRegister;
    char path[MAX_PATH + 1] = {};
    if (!::GetModuleFileNameA(nullptr, path, MAX_PATH) && ::GetLastError() == ERROR_NOT_ENOUGH_MEMORY) {
        AfxMessageBox(AFX_IDP_FAILED_MEMORY_ALLOC, MB_ICONERROR | MB_OK);
        return FALSE;
    }
    // The desktop shows the program by its product name, next to its icon.
    try {
        korvelin::SetProgramDisplayName(static_cast<const char*>(GetProductName()));
    } catch (const std::bad_alloc&) {
        // The name as it was: a later start writes the desktop's entry with it.
    }
    // Without the program's path (memory ran short for it) the registration waits for a later start.
    if (path[0])
        RegisterProjectFileType(registerSwitch, path);
    return !registerSwitch;
}

int InternetControlApp::Run()
{
    // A main window that cannot be made (memory that ran short for its objects, the file's name,
    // or while its toolbar or view was made) is said before the program ends, instead of ending
    // without a word.
    std::unique_ptr<CMainWnd> mainWnd;
    try {
        mainWnd = std::make_unique<CMainWnd>(nullptr);
        mainWnd->SetFileName(m_cmdInfo.m_strFileName);
    } catch (const std::bad_alloc&) {
        mainWnd.reset();
    }
    if (!mainWnd || mainWnd->DoModal() == -1)
        AfxMessageBox(AFX_IDP_FAILED_MEMORY_ALLOC, MB_ICONERROR | MB_OK);
    ExitInstance();
    return 1;
}

int InternetControlApp::ExitInstance()
{
    CAFWinAppImpl::ExitInstance();
    return 0;
}

bool InternetControlApp::ShouldShowSplash(bool)
{
    return false;
}

CString InternetControlApp::GetProductName()
{
    return "Korvelin 3D Viewer";
}

const GUID* const* InternetControlApp::GetAcceptedProducerIds()
{
    return kAcceptedProducers;
}

void InternetControlApp::LoadStdProfileSettings(UINT)
{
    CAFWinAppImpl::LoadStdProfileSettings(0);
}
