#include "TempFolder.h"

#include "win32/kernel/DesktopIntegration.h"
#include "win32/kernel/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// A private home: the store and the desktop files go to temporary folders, and the desktop
// database tools are stand-ins that note how they were called.
class RegistryHome : public ::testing::Test {
protected:
    RegistryHome()
        : config_("XDG_CONFIG_HOME", home.host("config")),
          data_("XDG_DATA_HOME", home.host("data")),
          path_("PATH", home.host("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"))
    {
        for (const char* tool : {"update-mime-database", "update-desktop-database"}) {
            home.write(std::string("bin/") + tool, "#!/bin/sh\necho \"$0 $*\" >> \"" + home.host("tools.log") + "\"\n");
            chmod(home.host(std::string("bin/") + tool).c_str(), 0755);
        }
    }

    std::string store() const { return home.read("config/korvelin/registry.reg"); }

    TempFolder home;

private:
    ScopedEnv config_, data_, path_;
};

LONG setString(HKEY key, const char* name, const std::string& text)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

LONG setDword(HKEY key, const char* name, DWORD value)
{
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

std::string queryString(HKEY root, const char* subKey, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "<no key>";
    char buf[300];
    DWORD size = sizeof buf, type = 0;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ)
        return "<no value>";
    return std::string(buf, size ? size - 1 : 0);
}

}  // namespace

TEST_F(RegistryHome, ValuesRoundTripThroughTheStoreFile)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Korvelin\\Player", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WRITE, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_EQ(setString(key, nullptr, "Gr\xF6\xDF" "e \"1\" \\ C:\\Temp"), ERROR_SUCCESS);
    EXPECT_EQ(setDword(key, "Flags", 0x12345678), ERROR_SUCCESS);
    const BYTE blob[] = {0, 1, 0xFF};
    EXPECT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, 3), ERROR_SUCCESS);
    const char expand[] = "%HOME%\\x";
    EXPECT_EQ(RegSetValueExA(key, "Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof expand),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "Bad", 0, REG_DWORD, blob, 3), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);

    EXPECT_EQ(store(),
              "[HKEY_CURRENT_USER\\Software]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Korvelin]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Korvelin\\Player]\n"
              "@=\"Gr\xC3\xB6\xC3\x9F" "e \\\"1\\\" \\\\ C:\\\\Temp\"\n"
              "\"Flags\"=dword:12345678\n"
              "\"Blob\"=hex:00,01,ff\n"
              "\"Path\"=hex(2):25,48,4f,4d,45,25,5c,78,00\n\n");

    // Read back, names without regard to case.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\korvelin\\PLAYER", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, "software\\korvelin\\player", nullptr), "Gr\xF6\xDF" "e \"1\" \\ C:\\Temp");
    DWORD type = 0, value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "flags", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 0x12345678u);
    size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    EXPECT_EQ(size, sizeof expand);
    BYTE small[2];
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(key, "Blob", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, small, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    // Another program's change to the file is seen at once.
    home.write("config/korvelin/registry.reg", "[HKEY_CURRENT_USER\\Other]\n@=\"changed\"\n");
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, "Other", nullptr), "changed");
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, "Software", nullptr), "<no key>");
}

TEST_F(RegistryHome, AccessMasksAreChecked)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "test", 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(setDword(key, "x", 1), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, "Sub", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(sub, nullptr);
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Test", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    EXPECT_EQ(setDword(key, "x", 1), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);

    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_PERFORMANCE_DATA, "Any", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Volatile", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(0x4321), "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryHome, UnwritableStoreRefusesWriteAccess)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "qrb_file", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);

    // The store's folder turns into a file: nobody (not even root) can write there.
    std::filesystem::rename(home.host("config/korvelin"), home.host("config/moved"));
    home.write("config/korvelin", "not a folder");
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "qrb_file", 0, KEY_READ | KEY_WRITE, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ".qrb", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(home.read("config/korvelin"), "not a folder");

    // A store file that cannot be read is never replaced.
    std::filesystem::remove(home.host("config/korvelin"));
    std::filesystem::create_directories(home.host("config/korvelin/registry.reg"));
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ".qrb", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_TRUE(std::filesystem::is_directory(home.host("config/korvelin/registry.reg")));
}

TEST_F(RegistryHome, DamagedStoreIsReadAsFarAsPossibleAndNothingIsLost)
{
    const std::string damaged =
        "garbage before any key\n"
        "[HKEY_CURRENT_USER\\Keep]\n"
        "\"Good\"=dword:00000001\n"
        "\"Cut\"=dwo\n"
        "\"Bad\"=hex:0g\n"
        "[HKEY_NOWHERE\\x]\n"
        "\"Lost\"=\"kept\"\n"
        "[HKEY_CURRENT_USER\\After]\n"
        "@=\"still read\"";  // no final line end
    home.write("config/korvelin/registry.reg", damaged);
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, "After", nullptr), "still read");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Keep", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "Good", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(RegQueryValueExA(key, "Cut", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(setDword(key, "New", 2), ERROR_SUCCESS);
    RegCloseKey(key);

    const std::string rewritten = store();
    for (const char* line : {"garbage before any key\n", "\"Cut\"=dwo\n", "\"Bad\"=hex:0g\n", "[HKEY_NOWHERE\\x]\n",
                             "\"Lost\"=\"kept\"\n", "\"New\"=dword:00000002\n", "@=\"still read\"\n"})
        EXPECT_NE(rewritten.find(line), std::string::npos) << line;
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, "After", nullptr), "still read");
}

TEST_F(RegistryHome, FileTypeRegistrationWritesTheDesktopFiles)
{
    const std::string exe = "C:\\opt\\Korvelin Player\\player.exe";
    home.write("icons/qrb.png", "png");
    const std::string icon = home.win("icons\\QRB.PNG") + ",0";

    // The registration as the player writes it at start.
    HKEY ext = nullptr, type = nullptr, sub = nullptr, shell = nullptr, open = nullptr, command = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ".qrb", 0, nullptr, REG_OPTION_NON_VOLATILE, 0x2001F, nullptr, &ext,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(setString(ext, nullptr, "qrb_file"), ERROR_SUCCESS);
    RegCloseKey(ext);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "qrb_file", 0, nullptr, 0, 0x2001F, nullptr, &type, nullptr), ERROR_SUCCESS);
    setString(type, nullptr, "QRB Internet Objekt");
    setDword(type, "BrowserFlags", 8);
    setDword(type, "EditFlags", 0);
    RegCreateKeyExA(type, "DefaultIcon", 0, nullptr, 0, 0x2001F, nullptr, &sub, nullptr);
    setString(sub, nullptr, icon);
    RegCreateKeyExA(type, "shell", 0, nullptr, 0, 0x2001F, nullptr, &shell, nullptr);
    RegCreateKeyExA(shell, "open", 0, nullptr, 0, 0x2001F, nullptr, &open, nullptr);
    RegCreateKeyExA(open, "command", 0, nullptr, 0, 0x2001F, nullptr, &command, nullptr);
    EXPECT_FALSE(home.exists("data/applications/korvelin-qrb-file.desktop"));  // not complete yet
    EXPECT_EQ(setString(command, nullptr, "\"" + exe + "\" \"%1\""), ERROR_SUCCESS);
    for (HKEY k : {command, open, shell, sub, type})
        RegCloseKey(k);

    EXPECT_EQ(queryString(HKEY_CLASSES_ROOT, "qrb_file\\shell\\open\\command", nullptr), "\"" + exe + "\" \"%1\"");
    EXPECT_EQ(home.read("data/mime/packages/korvelin-qrb-file.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "  <mime-type type=\"application/x-qrb-file\">\n"
              "    <comment>QRB Internet Objekt</comment>\n"
              "    <glob pattern=\"*.qrb\"/>\n"
              "  </mime-type>\n"
              "</mime-info>\n");
    EXPECT_EQ(home.read("data/applications/korvelin-qrb-file.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=player\n"
              "Comment=QRB Internet Objekt\n"
              "Exec=\"/opt/Korvelin Player/player.exe\" %f\n"
              "Icon=" + home.host("icons/qrb.png") + "\n"
              "MimeType=application/x-qrb-file;\n"
              "NoDisplay=true\n"
              "Terminal=false\n");
    EXPECT_EQ(home.read("tools.log"), home.host("bin/update-mime-database") + " " + home.host("data/mime") + "\n" +
                                          home.host("bin/update-desktop-database") + " " + home.host("data/applications") + "\n");

    // Writing the same registration again changes nothing and runs no tool.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "qrb_file\\shell\\open\\command", 0, KEY_SET_VALUE, &command), ERROR_SUCCESS);
    setString(command, nullptr, "\"" + exe + "\" \"%1\"");
    RegCloseKey(command);
    const std::string log = home.read("tools.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

TEST(DesktopIntegration, ExecLinesAndMimeNames)
{
    EXPECT_EQ(korvelin::DesktopExecFor("\"C:\\usr\\bin\\player\" \"%1\""), "/usr/bin/player %f");
    EXPECT_EQ(korvelin::DesktopExecFor("C:\\a$b\\p.exe /open %L 100%"), "\"/a\\$b/p.exe\" /open %f 100%%");
    EXPECT_EQ(korvelin::MimeTypeFor("QRB File!"), "application/x-qrb-file-");
}
