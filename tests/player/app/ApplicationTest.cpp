// The player's application object: what it tells the framework, and its start with and without
// the register switch.
#include "PlayerTestSupport.h"

#include "framework/core/FrameworkWiring.h"
#include "framework/dialogs/CAFDialogContainer.h"
#include "mfc/Afx.h"
#include "player/app/InternetControlApp.h"
#include "player/app/ProgramArguments.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/PathResolve.h"
#include "win32/kernel/Registry.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

using namespace playertest;

namespace {

class Application : public PlayerTest {
protected:
    InternetControlApp& App() { return *static_cast<InternetControlApp*>(AfxGetApp()); }

    // Starts the application with the command line, as the program's entry does, and ends it
    // again; the start's answer.
    BOOL Start(const char* commandLine)
    {
        std::strncpy(line, commandLine, sizeof line - 1);
        App().m_lpCmdLine = line;
        const BOOL started = App().InitInstance();
        App().ExitInstance();
        App().m_lpCmdLine = nullptr;
        return started;
    }

    bool KeyExists(const char* key)
    {
        HKEY handle = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
            return false;
        RegCloseKey(handle);
        return true;
    }

    std::string TypeDescription()
    {
        HKEY handle = nullptr;
        char text[100] = {};
        DWORD size = sizeof text - 1;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "qrb_file", 0, KEY_ALL_ACCESS, &handle) == ERROR_SUCCESS) {
            RegQueryValueExA(handle, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
            RegCloseKey(handle);
        }
        return text;
    }

    void SetTypeDescription(const char* text)
    {
        HKEY handle = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, "qrb_file", 0, KEY_ALL_ACCESS, &handle));
        RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>(std::strlen(text) + 1));
        RegCloseKey(handle);
    }

    char line[300] = {};
};

}  // namespace

TEST_F(Application, NamesTheProductAndItsProducers)
{
    EXPECT_STREQ("Korvelin 3D Viewer", App().GetProductName());
    EXPECT_FALSE(App().ShouldShowSplash(true));
    const GUID* const* ids = App().GetAcceptedProducerIds();
    ASSERT_NE(nullptr, ids[0]);
    ASSERT_NE(nullptr, ids[1]);
    EXPECT_EQ(nullptr, ids[2]);
    EXPECT_EQ(0xDBC6CF11u, ids[0]->Data1);
    EXPECT_EQ(0x5B3F54BBu, ids[1]->Data1);
    EXPECT_EQ(0x81, ids[1]->Data4[0]);
}

TEST_F(Application, OffersTheWholeFrameworkThroughItsFactories)
{
    // Every piece the application class hands out is wired.
    for (const char* missing : AFMissingFrameworkPieces())
        ADD_FAILURE() << "not wired: " << missing;
    CAFDialogContainer* container = App().CreateDialogContainer();
    ASSERT_NE(nullptr, container);
    EXPECT_FALSE(container->IsTabbed());
    delete container;
}

TEST_F(Application, StartsWithTheFileAndRegistersOnlyWhenAsked)
{
    // The first start registers the file type; the file name keeps its blanks.
    EXPECT_TRUE(Start("\"C:\\Meine Projekte\\Haus am See.qrb\""));
    EXPECT_STREQ("C:\\Meine Projekte\\Haus am See.qrb", App().GetCommandLineInfo().m_strFileName);
    EXPECT_TRUE(KeyExists(".qrb"));
    EXPECT_TRUE(KeyExists("qrb_file\\shell\\open\\command"));

    // A registration that exists is left alone...
    SetTypeDescription("Eigene Beschreibung");
    EXPECT_TRUE(Start("\"C:\\Meine Projekte\\Haus am See.qrb\""));
    EXPECT_EQ("Eigene Beschreibung", TypeDescription());
    // ...unless the register switch (any case, '-' or '/') asks: rewritten, and the program ends.
    EXPECT_FALSE(Start("-REGSERVER"));
    EXPECT_EQ(CCommandLineInfo::AppRegister, App().GetCommandLineInfo().m_nShellCommand);
    EXPECT_EQ("QRB Internet Objekt", TypeDescription());
}

TEST_F(Application, MessageBoxesCarryTheApplicationsTitle)
{
    // Started as the program's entry starts it, the application takes its name from the title in
    // its resources, not from the executable's file name.
    std::free(const_cast<char*>(App().m_pszAppName));
    App().m_pszAppName = nullptr;
    // (The names of the settings and help files it would find beside the test stay unset.)
    const bool noProfile = !App().m_pszProfileName, noHelp = !App().m_pszHelpFilePath;
    ASSERT_TRUE(AfxWinInit(nullptr, nullptr, line, SW_SHOWNORMAL));
    for (auto [unset, field] : {std::pair{noProfile, &App().m_pszProfileName}, std::pair{noHelp, &App().m_pszHelpFilePath}})
        if (unset) {
            std::free(const_cast<char*>(*field));
            *field = nullptr;
        }
    EXPECT_STREQ("Korvelin 3D Player", App().m_pszAppName);
    EXPECT_EQ("Korvelin 3D Player", std::string(App().GetAppTitle()));

    // A message box of the application shows it in its title bar: read from the box's window,
    // which then closes with OK.
    static std::string caption;
    caption.clear();
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR, DWORD) {
        const HWND box = ::FindWindowA("#32770", nullptr);
        if (!box || !::IsWindowVisible(box) || !caption.empty())
            return;
        char text[100] = {};
        ::GetWindowTextA(box, text, sizeof text);
        caption = text;
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(IDOK, App().CWinApp::DoMessageBox("Die Datei ist leer.", MB_OK, 0));
    ::KillTimer(nullptr, timer);
    EXPECT_EQ("Korvelin 3D Player", caption);
}

TEST(ProgramArguments, HostPathsStayFileNamesAndSwitchesStaySwitches)
{
    TempFolder folder;
    folder.write("haus.qrb", "x");
    const std::string existing = folder.host("haus.qrb");
    const std::string missing = folder.host("fehlt/haus.qrb");
    // A path to a file that is not there is still a file name, so that the player can say so.
    EXPECT_EQ(korvelin::AnsiToUtf8(korvelin::WindowsPathOf(existing)), ProgramArgument(existing.c_str()));
    EXPECT_EQ(korvelin::AnsiToUtf8(korvelin::WindowsPathOf(missing)), ProgramArgument(missing.c_str()));
    EXPECT_EQ('C', ProgramArgument(missing.c_str())[0]);
    for (const char* kept : {"/RegServer", "-unregserver", "haus.qrb", "C:\\Projekte\\haus.qrb"})
        EXPECT_EQ(kept, ProgramArgument(kept));
}
