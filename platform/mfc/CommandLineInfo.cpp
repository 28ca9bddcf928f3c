/*
 * Collects command-line parameters one at a time into a shell command, some start flags and up to
 * four names. ParseParam sends each parameter to the flag or the name parser and then calls
 * ParseLast, which settles the result only on the last one. The parameters must come in
 * command-line order, because where a name goes depends on what was stored before it.
 */
#include "mfc/CommandLineInfo.h"

#include "win32/kernel/CodePage.h"

// These defaults are also the final result when ParseParam is never called.
CCommandLineInfo::CCommandLineInfo()
    : m_bShowSplash(TRUE), m_bRunEmbedded(FALSE), m_bRunAutomated(FALSE), m_bRegisterPerUser(FALSE), m_nShellCommand(FileNew)
{
}

void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast)
{
    if (bFlag) ParseParamFlag(pszParam);
    else ParseParamNotFlag(pszParam);
    ParseLast(bLast);
}

// Whole words are compared, and an unknown flag is ignored. A later command flag replaces an
// earlier one: after "p" and then "dde" the command is FileDDE.
void CCommandLineInfo::ParseParamFlag(const char* pszParam)
{
    if (_stricmp(pszParam, "pt") == 0) {
        m_nShellCommand = FilePrintTo;
    } else if (_stricmp(pszParam, "p") == 0) {
        m_nShellCommand = FilePrint;
    } else if (_stricmp(pszParam, "Register") == 0 || _stricmp(pszParam, "Regserver") == 0) {
        m_nShellCommand = AppRegister;
    } else if (_stricmp(pszParam, "RegisterPerUser") == 0 || _stricmp(pszParam, "RegserverPerUser") == 0) {
        m_nShellCommand = AppRegister;
        m_bRegisterPerUser = TRUE;
    } else if (_stricmp(pszParam, "Unregister") == 0 || _stricmp(pszParam, "Unregserver") == 0) {
        m_nShellCommand = AppUnregister;
    } else if (_stricmp(pszParam, "UnregisterPerUser") == 0 || _stricmp(pszParam, "UnregserverPerUser") == 0) {
        m_nShellCommand = AppUnregister;
        // Shared with per-user registration; the command tells the two apart.
        m_bRegisterPerUser = TRUE;
    } else if (_stricmp(pszParam, "dde") == 0) {
        m_nShellCommand = FileDDE;
    } else if (_stricmp(pszParam, "Embedding") == 0) {
        m_bRunEmbedded = TRUE;
        m_bShowSplash = FALSE;
    } else if (_stricmp(pszParam, "Automation") == 0) {
        m_bRunAutomated = TRUE;
        m_bShowSplash = FALSE;
    }
}

void CCommandLineInfo::ParseParamNotFlag(const char* pszParam)
{
    // Each name fills the first empty slot. With "pt" given first, the names a.txt, P, D, O become
    // file, printer, driver and port; without it, all after a.txt are dropped.
    if (m_strFileName.IsEmpty()) m_strFileName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty()) m_strPrinterName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty()) m_strDriverName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty()) m_strPortName = pszParam;
}

void CCommandLineInfo::ParseLast(BOOL bLast)
{
    if (!bLast) return;
    // Only the default command changes, so "p" with a file name stays FilePrint.
    if (m_nShellCommand == FileNew && !m_strFileName.IsEmpty()) m_nShellCommand = FileOpen;
    m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
}
