// Settings written by several processes at once: each change is made on the file as the others
// left it, so that none is lost (the registry's store and INI files alike).
#include "TempFolder.h"
#include "support/ThisProgram.h"

#include "win32/kernel/Profile.h"
#include "win32/kernel/Registry.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kWriterVariable = "KORVELIN_SETTINGS_WRITER";  // the writer's name, in a child
constexpr int kValues = 600;
constexpr const char* kKey = "Software\\Korvelin\\Writers";

std::string iniOf(const TempFolder& home) { return home.win("writers.ini"); }

std::string valueName(const std::string& writer, int i) { return writer + std::to_string(i); }

std::string logOf(const std::string& writer) { return std::string("writer-").append(writer).append(".txt"); }

// One writer: sets its values in the registry and in an INI file in turn, each call checked.
void writeValues(const std::string& writer, const std::string& ini)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    for (int i = 0; i < kValues; ++i) {
        const std::string name = valueName(writer, i);
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                                                static_cast<DWORD>(name.size() + 1)))
            << name;
        ASSERT_TRUE(WritePrivateProfileStringA("Writers", name.c_str(), name.c_str(), ini.c_str())) << name;
    }
    RegCloseKey(key);
}

// Two processes set 600 values each in the same registry key and INI section at once: all 1,200
// are there afterwards.
TEST(SettingsWriters, TwoProcessesSettingValuesAtOnceKeepEachOthers)
{
    if (const char* writer = std::getenv(kWriterVariable)) {
        writeValues(writer, std::getenv("KORVELIN_SETTINGS_INI"));
        return;
    }
    // In memory where the machine has such a folder: the writers' race is the point, not the
    // disk's syncs (some thousand of them).
    TempFolder home(std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                : std::filesystem::temp_directory_path());
    const ScopedEnv config("XDG_CONFIG_HOME", home.host("config"));
    const ScopedEnv ini("KORVELIN_SETTINGS_INI", iniOf(home));
    const std::vector<std::string> writers = {"A", "B"};
    std::vector<pid_t> children;
    for (const std::string& writer : writers) {
        children.push_back(testsupport::StartThisProgram("SettingsWriters.TwoProcessesSettingValuesAtOnceKeepEachOthers",
                                                         std::string(kWriterVariable).append("=").append(writer),
                                                         home.host(logOf(writer))));
        ASSERT_NE(-1, children.back());
    }
    for (size_t c = 0; c < children.size(); ++c) {
        int status = 0;
        ASSERT_EQ(children[c], waitpid(children[c], &status, 0));
        const std::string output = home.read(logOf(writers[c]));
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(0, WEXITSTATUS(status)) << output;
        EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 1 test.")) << output;
    }

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key));
    // The INI file's keys, read once: each value is its key's name.
    std::vector<char> names(64 * 1024);
    const DWORD length = GetPrivateProfileStringA("Writers", nullptr, "", names.data(), static_cast<DWORD>(names.size()),
                                                  iniOf(home).c_str());
    std::set<std::string> iniKeys;
    for (size_t at = 0; at < length;) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        iniKeys.insert(name);
    }
    int inRegistry = 0, inIni = 0;
    for (const std::string& writer : writers) {
        for (int i = 0; i < kValues; ++i) {
            const std::string name = valueName(writer, i);
            char buf[32] = {};
            DWORD size = sizeof buf;
            if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS &&
                name == buf)
                ++inRegistry;
            inIni += iniKeys.count(name) > 0;
        }
    }
    RegCloseKey(key);
    char value[32];
    const DWORD n = GetPrivateProfileStringA("Writers", "B599", "", value, sizeof value, iniOf(home).c_str());
    EXPECT_EQ("B599", std::string_view(value, n));
    EXPECT_EQ(2 * kValues, inRegistry);
    EXPECT_EQ(2 * kValues, inIni);
}

}  // namespace
