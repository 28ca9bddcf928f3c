// CWinApp: the application object. It is the main thread's CWinThread, owns the application's
// names and settings (the profile functions work on the INI file named by m_pszProfileName),
// parses the command line and shows the application's message boxes.
#pragma once

#include "mfc/CommandLineInfo.h"
#include "mfc/MessageBoxes.h"
#include "mfc/ModuleState.h"
#include "mfc/WinThread.h"

class CRecentFileList;

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    // The one application object of the program (usually a static object); it becomes the
    // current application and the current thread's CWinThread.
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // Names and paths are malloc'ed copies: replace one by freeing it and storing a new strdup.
    HINSTANCE m_hInstance;
    LPSTR m_lpCmdLine;  // the arguments after the program's name
    int m_nCmdShow;
    LPCSTR m_pszAppName;
    LPCSTR m_pszExeName;
    LPCSTR m_pszHelpFilePath;
    LPCSTR m_pszProfileName;
    CCommandLineInfo* m_pCmdInfo;
    CRecentFileList* m_pRecentFileList;
    // The help context of the message box being shown (HID_BASE_PROMPT + the prompt's id).
    DWORD m_dwPromptContext;
    UINT m_nNumPreviewPages;

    // The settings in the INI file m_pszProfileName.
    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);
    CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
    // A null entry removes the section, a null value the entry.
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
    // Reads the recent-file list (nMaxMRU entries; 0 keeps none) and the preview setting.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void SaveStdProfileSettings();
    // Splits m_lpCmdLine with the Windows rules and hands each parameter to the object.
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);

    HCURSOR LoadCursor(LPCSTR lpszResourceName) const;
    HCURSOR LoadCursor(UINT nIDResource) const { return LoadCursor(MAKEINTRESOURCEA(nIDResource)); }
    HCURSOR LoadStandardCursor(LPCSTR lpszCursorName) const;
    HICON LoadIcon(LPCSTR lpszResourceName) const;
    HICON LoadIcon(UINT nIDResource) const { return LoadIcon(MAKEINTRESOURCEA(nIDResource)); }
    HICON LoadStandardIcon(LPCSTR lpszIconName) const;

    virtual BOOL InitApplication();
    BOOL InitInstance() override;
    int Run() override;
    BOOL OnIdle(LONG lCount) override;
    int ExitInstance() override;
    // The box is owned by the main (or else the active) window, whose top-level window is
    // disabled meanwhile; without an icon in nType, OK boxes get the exclamation mark and
    // yes/no boxes the question mark.
    virtual int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt);
    // There is no help viewer of its own: an application that offers help overrides this.
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);
    // No documents here: everything may always close.
    virtual BOOL SaveAllModified();
    virtual void AddToRecentFileList(LPCSTR lpszPathName);
    virtual void DoWaitCursor(int nCode);

    afx_msg void OnHelp();
    afx_msg void OnAppExit();

    DECLARE_MESSAGE_MAP()
};

// Sets the instance, command line and show command of the application and its derived names
// (executable name, application title, help file, profile file).
BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
// Runs the application: AfxWinInit, InitApplication, InitInstance, then Run (or ExitInstance
// when InitInstance failed); answers the exit code.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
// The program's entry: the arguments (UTF-8) become the command line in code page 1252, then
// AfxWinMain runs the application object. A program's main() answers AfxMain(argc, argv).
int AfxMain(int argc, char* argv[]);
// Allows ActiveX controls in dialogs; none exist here, so this only keeps the start-up sequence.
void AfxEnableControlContainer();
// Loads the rich-edit module ("RichEdit20A" windows); FALSE when it is not there.
BOOL AfxInitRichEdit2();
