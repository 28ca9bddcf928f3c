// The shell's default action: programs run with their parameters in the folder asked for;
// missing files and unknown verbs are errors.
#include "shell/ShellExecute.h"

#include "platform/win32/kernel/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

INT_PTR code(HINSTANCE h) { return reinterpret_cast<INT_PTR>(h); }

// Waits for a file the started program writes.
std::string waitForFile(const std::string& path)
{
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        if (in && text.str().find('\n') != std::string::npos) return text.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

}  // namespace

TEST(ShellExecute, ProgramsRunWithTheirParametersInTheFolderAskedFor)
{
    TempFolder folder;
    folder.write("werkzeug.sh", "#!/bin/sh\necho \"$1 $2 $(pwd)\" > \"$3\"\n");
    std::filesystem::permissions(folder.host("werkzeug.sh"), std::filesystem::perms::owner_all);
    folder.write("sub/.keep", "");
    // Parameters are handed over as they are: the script gets a host path.
    const std::string out = folder.host("aus.txt");
    const std::string parameters = "eins zwei \"" + out + "\"";
    EXPECT_GT(code(ShellExecuteA(nullptr, nullptr, folder.win("werkzeug.sh").c_str(), parameters.c_str(),
                                 folder.win("sub").c_str(), 10)),
              32);
    const std::string written = waitForFile(folder.host("aus.txt"));
    EXPECT_EQ(written, "eins zwei " + std::filesystem::canonical(folder.host("sub")).string() + "\n");
}

TEST(ShellExecute, MissingFilesAndUnknownVerbsAreErrors)
{
    TempFolder folder;
    EXPECT_EQ(code(ShellExecuteA(nullptr, nullptr, folder.win("fehlt.exe").c_str(), nullptr, nullptr, 10)), SE_ERR_FNF);
    EXPECT_EQ(code(ShellExecuteA(nullptr, nullptr, "", nullptr, nullptr, 10)), SE_ERR_FNF);
    folder.write("plan.pdf", "%PDF");
    EXPECT_EQ(code(ShellExecuteA(nullptr, "print", folder.win("plan.pdf").c_str(), nullptr, nullptr, 10)), SE_ERR_NOASSOC);
}
