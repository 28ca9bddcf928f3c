/*
 * Checks how the folder of an installation is found: from a registry value named in
 * Installation.ini, else from a folder key in that file, else from the folder of the executable.
 * The fixture puts the ini file and the registry into a temporary folder, so each test sets up its
 * own sources and then calls ResolveInstallFolder. The last test leaves the fixture aside and asks
 * for the paths of the running program.
 */
#include "FrameworkTestSupport.h"

#include "framework/core/InstallPaths.h"
#include "win32/kernel/Registry.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

using namespace fwtest;

namespace {

// An executable "Player.exe" in a temporary folder, with the registry kept in that folder too.
class InstallPathsTest : public ::testing::Test {
protected:
    // The member order matters: dir is declared before config, so the folder exists when its path
    // is put into the variable, and the variable's guard is destroyed before the folder.
    InstallPathsTest() : config("XDG_CONFIG_HOME", dir.host("config")) {}

    CString exe() const { return CString(dir.win("Player.exe").c_str()); }
    // A second call in the same test relies on replacing the whole file, so keys of an earlier
    // call no longer count.
    void ini(const std::string& paths) { dir.write("Installation.ini", "[Paths]\r\n" + paths); }
    CString folder(const std::string& rel = "") const
    {
        std::string w = dir.win();
        return CString((rel.empty() ? w : w + "\\" + rel).c_str());
    }
    void setRegistryValue(const char* key, const char* name, DWORD type, const char* value)
    {
        HKEY h = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr));
        // The size of a REG_SZ value includes the terminating zero, hence the + 1.
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(h, name, 0, type, reinterpret_cast<const BYTE*>(value),
                                                static_cast<DWORD>(std::strlen(value) + 1)));
        RegCloseKey(h);
    }

    TempFolder dir;
    ScopedEnv config;
};

}  // namespace

TEST_F(InstallPathsTest, WithoutInstallationIniBothLocationsAreTheExecutablesFolder)
{
    EXPECT_STREQ(folder(), ResolveInstallFolder(exe(), false));
    EXPECT_STREQ(folder(), ResolveInstallFolder(exe(), true));
}

TEST_F(InstallPathsTest, FolderKeysWithTitleFirstAndEnvironmentVariables)
{
    ScopedEnv data("KORVELIN_TEST_DATA_ROOT", "C:\\data");
    // The executable is Player.exe, so BasePlayer is the key with the title and wins over the
    // plain Base. With the variable set to C:\data, it expands to C:\data\player.
    ini("Base=%KORVELIN_TEST_DATA_ROOT%\\plain\r\nBasePlayer=%KORVELIN_TEST_DATA_ROOT%\\player\r\n"
        "BaseReadOnly=C:\\shared\r\n");
    EXPECT_STREQ("C:\\data\\player", ResolveInstallFolder(exe(), false));
    EXPECT_STREQ("C:\\shared", ResolveInstallFolder(exe(), true));
    // A one-character folder does not count.
    ini("Base=x\r\n");
    EXPECT_STREQ(folder(), ResolveInstallFolder(exe(), false));
}

TEST_F(InstallPathsTest, RegistryValueWinsOverTheFolderKey)
{
    // In BaseRegKey the first part names the root and the last part the value, here InstallDir;
    // what lies between them is the key created here.
    setRegistryValue("Software\\Korvelin\\Player", "InstallDir", REG_SZ, "C:\\from\\registry");
    ini("BaseRegKey=HKEY_CURRENT_USER\\Software\\Korvelin\\Player\\InstallDir\r\nBase=C:\\from\\ini\r\n");
    EXPECT_STREQ("C:\\from\\registry", ResolveInstallFolder(exe(), false));
    EXPECT_STREQ(folder(), ResolveInstallFolder(exe(), true)) << "the read-only location has keys of its own";

    struct Case {
        const char* registryKey;
        const char* why;
    };
    // Each entry makes the registry lookup fail in a different way, and each time the Base key of
    // the same file has to serve instead. HKEY_USERS is exactly ten characters long, the upper end
    // of what is ignored.
    const Case ignored[] = {
        {"HKEY_USERS", "ten characters or fewer"},
        {"HKEY_CURRENT_USER\\Software\\Korvelin\\Player\\Missing", "no such value"},
        {"hkey_current_user\\Software\\Korvelin\\Player\\InstallDir", "root names are case-sensitive"},
        {"HKEY_NOWHERE\\Software\\Korvelin\\Player\\InstallDir", "no such root"},
        {"HKEY_CURRENT_USER\\Software\\Korvelin\\Player\\Number", "not a string"},
    };
    // Number has to exist as a REG_DWORD; otherwise the last case would fail for a missing value
    // and not for its type.
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Korvelin\\Player", 0, KEY_SET_VALUE, &h));
    DWORD number = 7;
    RegSetValueExA(h, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(h);
    for (const Case& c : ignored) {
        ini(std::string("BaseRegKey=") + c.registryKey + "\r\nBase=C:\\from\\ini\r\n");
        EXPECT_STREQ("C:\\from\\ini", ResolveInstallFolder(exe(), false)) << c.why;
    }
}

TEST(InstallPaths, TheProgramsOwnPathsAreKept)
{
    CString folder;
    CString path;
    GetInstallFolder(folder, false);
    GetInstallPath(path, false);
    // The expected path comes from the kernel's link to the running program, turned into a Windows
    // path. Cutting it at the last backslash gives the folder without a trailing backslash.
    std::string exe = korvelin::WindowsPathOf(std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_STREQ(exe.c_str(), path);
    EXPECT_STREQ(exe.substr(0, exe.rfind('\\')).c_str(), folder);
}
