// The application's process-wide state: the application object, the instance and resource
// handles.
#pragma once

#include "win32/kernel/Types.h"

class CWinApp;

struct AFX_MODULE_STATE {
    CWinApp* m_pCurrentWinApp = nullptr;
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    HINSTANCE m_hCurrentResourceHandle = nullptr;
    LPCSTR m_lpszCurrentAppName = nullptr;
};

AFX_MODULE_STATE* AfxGetModuleState();
CWinApp* AfxGetApp();
LPCSTR AfxGetAppName();
// The program's module handle until AfxWinInit sets the instance.
HINSTANCE AfxGetInstanceHandle();
// The module that resources are loaded from (the instance unless changed).
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);
