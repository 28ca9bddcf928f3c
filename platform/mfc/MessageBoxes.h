// Message boxes of the application (CWinApp::DoMessageBox), with the application's title.
#pragma once

#include "win32/kernel/Types.h"

// nIDHelp is the help context recorded for the box (the prompt's id for the string form).
int AfxMessageBox(LPCSTR lpszText, UINT nType = 0 /*MB_OK*/, UINT nIDHelp = 0);
// The string nIDPrompt of the resources (or of the framework); an empty text when neither has it.
int AfxMessageBox(UINT nIDPrompt, UINT nType = 0 /*MB_OK*/, UINT nIDHelp = static_cast<UINT>(-1));
