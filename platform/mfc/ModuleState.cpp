#include "mfc/ModuleState.h"

#include "win32/kernel/Modules.h"

AFX_MODULE_STATE* AfxGetModuleState()
{
    // Made with the program, not at the first call, so that no call runs short of memory for it;
    // it has nothing to destroy, and the application object's destructor still reads it at exit.
    static constinit AFX_MODULE_STATE state;
    return &state;
}

CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

LPCSTR AfxGetAppName() { return AfxGetModuleState()->m_lpszCurrentAppName; }

HINSTANCE AfxGetInstanceHandle()
{
    HINSTANCE h = AfxGetModuleState()->m_hCurrentInstanceHandle;
    return h ? h : GetModuleHandleA(nullptr);
}

HINSTANCE AfxGetResourceHandle()
{
    HINSTANCE h = AfxGetModuleState()->m_hCurrentResourceHandle;
    return h ? h : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE hInstResource) { AfxGetModuleState()->m_hCurrentResourceHandle = hInstResource; }
