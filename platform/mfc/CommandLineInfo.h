// CCommandLineInfo: what the standard command-line parser (CWinApp::ParseCommandLine) found.
#pragma once

#include "mfc/Object.h"
#include "mfc/StringT.h"

class CCommandLineInfo : public CObject {
public:
    CCommandLineInfo();

    // One parameter: bFlag when it began with '/' or '-' (which is taken off), bLast for the last.
    // Flags "pt" and "p" print, "dde" opens by DDE, "Register" and "Regserver" register,
    // "RegisterPerUser" and "RegserverPerUser" register for the user, "Unregister" and
    // "Unregserver" unregister, "Embedding" and "Automation" mark automation starts (any letter
    // case). The first other parameter is the file name (a print-to command takes printer,
    // driver and port after it). After the last one, a file name turns FileNew into FileOpen.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);

    BOOL m_bShowSplash;
    BOOL m_bRunEmbedded;
    BOOL m_bRunAutomated;
    BOOL m_bRegisterPerUser;
    enum {
        FileNew = 0,
        FileOpen = 1,
        FilePrint = 2,
        FilePrintTo = 3,
        FileDDE = 4,
        AppRegister = 5,
        AppUnregister = 6,
        FileNothing = -1
    } m_nShellCommand;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;

protected:
    void ParseParamFlag(const char* pszParam);
    void ParseParamNotFlag(const char* pszParam);
    void ParseLast(BOOL bLast);
};
