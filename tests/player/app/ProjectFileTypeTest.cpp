// The shell registration of the project file type, in the registry of a temporary home.
#include "PlayerTestSupport.h"

#include "player/app/ProjectFileType.h"
#include "win32/kernel/DesktopIntegration.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/Registry.h"

#include <string>

using namespace playertest;

namespace {

constexpr const char* kProgram = "C:\\Programme\\Korvelin\\korvelin-player";

std::string stringValue(const char* keyPath, const char* name = nullptr)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<missing>";
    char buffer[600] = {};
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    const LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return "<no value>";
    return type == REG_SZ ? std::string(buffer) : "<type " + std::to_string(type) + ">";
}

DWORD dwordValue(const char* keyPath, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    DWORD value = 0xFFFFFFFF;
    DWORD size = sizeof value;
    DWORD type = 0;
    RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return type == REG_DWORD ? value : 0xFFFFFFFE;
}

void setDefault(const char* keyPath, const char* text)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                             nullptr));
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text) + 1));
    RegCloseKey(key);
}

class ProjectFileType : public PlayerTest {};

}  // namespace

TEST_F(ProjectFileType, MissingTypeIsRegisteredInFull)
{
    EXPECT_TRUE(RegisterProjectFileType(false, kProgram));
    EXPECT_EQ("qrb_file", stringValue(".qrb"));
    EXPECT_EQ("QRB Internet Objekt", stringValue("qrb_file"));
    EXPECT_EQ(8u, dwordValue("qrb_file", "BrowserFlags"));
    EXPECT_EQ(0u, dwordValue("qrb_file", "EditFlags"));
    EXPECT_EQ(kProgram, stringValue("qrb_file\\DefaultIcon"));
    EXPECT_EQ(std::string("\"") + kProgram + "\" \"%1\"", stringValue("qrb_file\\shell\\open\\command"));
    // The desktop learns the type as well, so that it opens project files with the player.
    EXPECT_TRUE(home.exists("data/applications/korvelin-qrb-file.desktop"));
}

TEST_F(ProjectFileType, TheDesktopEntryHasTheProductsNameAndTheProgramsIcon)
{
    // Registered for the running program, which carries the player's icon.
    char self[MAX_PATH + 1] = {};
    ASSERT_NE(0u, GetModuleFileNameA(nullptr, self, MAX_PATH));
    korvelin::SetProgramDisplayName("Korvelin 3D Viewer");
    EXPECT_TRUE(RegisterProjectFileType(false, self));
    korvelin::SetProgramDisplayName("");
    const std::string entry = home.read("data/applications/korvelin-qrb-file.desktop");
    EXPECT_NE(std::string::npos, entry.find("\nName=Korvelin 3D Viewer\n")) << entry;
    EXPECT_NE(std::string::npos, entry.find("\nIcon=korvelin-qrb-file\n")) << entry;
    const std::string icon = home.read("data/icons/hicolor/48x48/apps/korvelin-qrb-file.png");
    EXPECT_EQ(0, icon.compare(0, 4, "\x89PNG")) << "the largest picture of the program's icon";
}

TEST_F(ProjectFileType, WritableTypeKeyIsLeftAloneUnlessForced)
{
    // Only the type key is tested: ".qrb" stays missing.
    setDefault("qrb_file", "Eigene Beschreibung");
    EXPECT_FALSE(RegisterProjectFileType(false, kProgram));
    EXPECT_EQ("<missing>", stringValue(".qrb"));
    EXPECT_EQ("Eigene Beschreibung", stringValue("qrb_file"));

    // The register switch rewrites everything.
    EXPECT_TRUE(RegisterProjectFileType(true, kProgram));
    EXPECT_EQ("qrb_file", stringValue(".qrb"));
    EXPECT_EQ("QRB Internet Objekt", stringValue("qrb_file"));
    EXPECT_EQ(std::string("\"") + kProgram + "\" \"%1\"", stringValue("qrb_file\\shell\\open\\command"));
}
