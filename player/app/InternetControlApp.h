// The player's application object: the framework application specialised for the player. It
// starts the framework, registers the project file type with the shell and runs the whole program
// as one modal dialog, the main window.
#pragma once

#include "framework/core/CAFWinApp.h"
#include "mfc/CommandLineInfo.h"

class InternetControlApp : public CAFWinAppImpl {
    DECLARE_DYNAMIC(InternetControlApp)
public:
    InternetControlApp();
    ~InternetControlApp() override;

    BOOL InitInstance() override;
    // Runs the main window modally; the program's exit code is 1.
    int Run() override;
    int ExitInstance() override;

    bool ShouldShowSplash(bool atStartup) override;
    CString GetProductName() override;
    const GUID* const* GetAcceptedProducerIds() override;
    // No recent-file list.
    void LoadStdProfileSettings(UINT nMaxMRU = 4) override;

    const CCommandLineInfo& GetCommandLineInfo() const { return m_cmdInfo; }

private:
    CCommandLineInfo m_cmdInfo;
};
