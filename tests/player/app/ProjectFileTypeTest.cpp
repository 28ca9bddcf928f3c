// The shell registration of the project file type, in the registry of a temporary home.
#include "PlayerTestSupport.h"
#include "support/FailingNew.h"

#include "player/app/ProjectFileType.h"
#include "win32/kernel/DesktopIntegration.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/Registry.h"

#include <filesystem>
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

// A first start whose registration memory runs short for at each allocation in turn: nothing is
// thrown, and the next start with memory leaves the registration and the desktop's files whole,
// as a start with memory throughout writes them.
TEST_F(ProjectFileType, ARegistrationThatMemoryRanShortForIsMadeWholeByTheNextStart)
{
    using testsupport::CountedThreads;
    using testsupport::FailNthAllocation;
    char self[MAX_PATH + 1] = {};
    ASSERT_NE(0u, GetModuleFileNameA(nullptr, self, MAX_PATH));
    const char* const files[] = {"data/applications/korvelin-qrb-file.desktop", "data/mime/packages/korvelin-qrb-file.xml",
                                 "data/icons/hicolor/48x48/apps/korvelin-qrb-file.png"};
    korvelin::SetProgramDisplayName("Korvelin 3D Viewer");
    // The desktop's database tools are not run: a thousand runs of them take minutes.
    const ScopedEnv path("PATH", home.host("no-tools"));
    const auto firstStart = [&] {
        std::filesystem::remove_all(home.host("config"));
        std::filesystem::remove_all(home.host("data"));
    };
    firstStart();
    ASSERT_TRUE(RegisterProjectFileType(false, self));
    const std::string command = stringValue("qrb_file\\shell\\open\\command");
    std::string whole[3];
    for (int i = 0; i < 3; ++i) {
        whole[i] = home.read(files[i]);
        ASSERT_FALSE(whole[i].empty()) << files[i];
    }

    uint64_t cut = 0;
    const testsupport::AllocationSweep sweep = testsupport::SweepAllocationFailures(
        [&](uint64_t n) {
            firstStart();
            bool refused = false;
            {
                const FailNthAllocation fail(n, false, CountedThreads::Calling);
                try {
                    RegisterProjectFileType(false, self);
                } catch (const std::bad_alloc&) {
                    ADD_FAILURE() << "allocation " << n << ": std::bad_alloc thrown through the registration";
                }
                refused = fail.Refused() > 0;
            }
            bool missing = stringValue("qrb_file\\shell\\open\\command") != command;
            for (const char* f : files)
                missing = missing || !home.exists(f);
            cut += missing;
            RegisterProjectFileType(false, self);  // the next start
            EXPECT_EQ("qrb_file", stringValue(".qrb")) << "allocation " << n;
            EXPECT_EQ("QRB Internet Objekt", stringValue("qrb_file")) << "allocation " << n;
            EXPECT_EQ(8u, dwordValue("qrb_file", "BrowserFlags")) << "allocation " << n;
            EXPECT_EQ(0u, dwordValue("qrb_file", "EditFlags")) << "allocation " << n;
            EXPECT_EQ(self, stringValue("qrb_file\\DefaultIcon")) << "allocation " << n;
            EXPECT_EQ(command, stringValue("qrb_file\\shell\\open\\command")) << "allocation " << n;
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(whole[i], home.read(files[i])) << "allocation " << n << ": " << files[i];
            return refused;
        },
        // Every 11th of about 830 allocations: each store and desktop file written is synced to
        // the disk, 0.1 s a run.
        5000, 11, 5);
    korvelin::SetProgramDisplayName("");
    EXPECT_GT(cut, 0u);  // first starts that left part of it out
    EXPECT_GT(sweep.failedRuns, 0u);
}
