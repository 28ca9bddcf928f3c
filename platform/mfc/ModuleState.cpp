#include "mfc/ModuleState.h"

#include "win32/kernel/Modules.h"

AFX_MODULE_STATE* AfxGetModuleState()
{
    // Never destroyed: the application object's destructor still reads it at exit.
    static AFX_MODULE_STATE* state = new AFX_MODULE_STATE;
    return state;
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
