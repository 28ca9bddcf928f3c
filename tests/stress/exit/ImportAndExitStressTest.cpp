// Programs that import a VRML file and end at once, hundreds of times: the scene graph is deleted on
// a thread of its own, and the end of the program must never meet that thread's last steps.
#include "MemoryDirect3D.h"
#include "engine/core/AllGlobals_.h"
#include "engine/import/VrmlImporter.h"
#include "engine/render/Model_.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 200;
constexpr int kAtOnce = 4;
// On a loaded machine the runs stop after this long (but not before kLeastRuns), so that the test
// ends well inside its limit however slow the children start.
constexpr auto kBudget = std::chrono::seconds(60);
constexpr int kLeastRuns = 20;

// Enough shapes that the deletion is still busy when the program ends.
std::string SceneText()
{
    std::string text = "#VRML V2.0 utf8\n";
    for (int i = 0; i < 12; ++i) {
        text += "Transform { translation " + std::to_string(i % 12) + " " + std::to_string(i / 12) +
                " 0 children [ Shape { appearance Appearance { material Material { diffuseColor 0.8 0.2 " +
                std::to_string((i % 10) / 10.0) + " } } geometry Box { size 0.5 0.5 0.5 } } ] }\n";
    }
    return text;
}

// The child: start the engine (on the memory graphics module of the render tests: the exit, not
// the drawing, is under test), import, release, stop and leave through the normal exit path
// (atexit functions and static destructors run, as when the player's main returns).
[[noreturn]] void ImportAndExit(const std::string& text)
{
    static rendertest::MemoryDirect3D* graphics = new rendertest::MemoryDirect3D;
    (void)graphics;
    TVStart(nullptr);
    VrmlImporter* importer = nullptr;
    Model_* model = nullptr;
    if (CreateVrmlImporter(text.data(), uint32_t(text.size()), &importer))
        VrmlImporterBuildModel(importer, nullptr, &model);
    DestroyVrmlImporter(&importer);
    const bool loaded = model != nullptr;
    if (model)
        model->Release();
    TVStop();
    std::exit(loaded ? 0 : 3);
}

TEST(ImportAndExit, NoCrashAtExitAfterAVrmlImport)
{
    const std::string text = SceneText();

    int failures = 0;
    std::string firstFailure;
    const auto end = std::chrono::steady_clock::now() + kBudget;
    int started = 0;
    while (started < kRuns && (started < kLeastRuns || std::chrono::steady_clock::now() < end)) {
        std::vector<pid_t> children;
        for (int k = 0; k < kAtOnce && started < kRuns; ++k, ++started) {
            std::fflush(nullptr);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0)
                ImportAndExit(text);
            children.push_back(pid);
        }
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(pid, waitpid(pid, &status, 0));
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                if (++failures == 1)
                    firstFailure = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                                       : "exit status " + std::to_string(WEXITSTATUS(status));
            }
        }
    }
    EXPECT_EQ(0, failures) << failures << " of " << started << " runs ended badly, the first: " << firstFailure;
    if (started < kRuns)
        std::printf("%d of %d runs within the time budget\n", started, kRuns);
}

}  // namespace
