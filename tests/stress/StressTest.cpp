// Start, import, render and exit of the engine and the viewer, many times over. Faults that show
// once in hundreds of runs (a thread an importer leaves running while the engine stops or the
// process exits, a resource released twice on stop) are found by repetition under the sanitizers.
#include "engine/core/AllGlobals_.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/import/VrmlImporter.h"
#include "engine/render/Model_.h"
#include "gdiplus/Gdiplus.h"
#include "player/viewer/tolm3DViewerImpl.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kVrml = R"(#VRML V2.0 utf8
DirectionalLight { direction 0 -1 -0.5 }
Transform { translation 0.5 0 0 children [
  Shape { appearance Appearance { material Material { diffuseColor 0.8 0.2 0.2 } }
          geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1.5 0 0, 1.5 1.5 0, 0 1.5 0] }
                                    coordIndex [0 1 2 -1 0 2 3 -1] } }
  Shape { geometry Box { size 0.5 0.5 0.5 } }
] }
)";

const char* const kXFile = R"(xof 0303txt 0032
Mesh {
 4;
 0.0;0.0;0.0;,
 1.5;0.0;0.0;,
 1.5;1.5;0.0;,
 0.0;1.5;0.0;;
 2;
 3;0,1,2;,
 3;0,2,3;;
 MeshMaterialList { 1; 2; 0, 0;; Material { 0.2;0.8;0.2;1.0;; 10.0; 1.0;1.0;1.0;; 0.0;0.0;0.0;; } }
}
)";

// The model files of the cycles, written once into a folder of their own.
struct Files {
    Files()
    {
        folder = std::filesystem::temp_directory_path() / ("korvelin_stress_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "scene.wrl") << kVrml;
        std::ofstream(folder / "mesh.x") << kXFile;
    }
    ~Files()
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }
    std::filesystem::path folder;
};

const Files& ModelFiles()
{
    static Files files;
    return files;
}

void Pump()
{
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
}

// The window layer and its Direct3D windows, installed once per process.
void InstallWindowSystem()
{
    static std::shared_ptr<korvelin::headless::HeadlessBackend> backend = [] {
        auto installed = korvelin::headless::Install(800, 600);
        korvelin::backend::InstallD3DWindowSystem();
        return installed;
    }();
}

// One viewer's life: created (which starts the engine), both files loaded and drawn, destroyed,
// the engine stopped. The VRML importer's scene deletion may still be running when it returns.
void ViewerCycle()
{
    InstallWindowSystem();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxWndClassName(), "parent", WS_POPUP | WS_VISIBLE, 0, 0, 200, 160, nullptr,
                                nullptr));
    auto* viewer = new tolm3DViewerImpl();
    ASSERT_TRUE(viewer->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 160, 120), &parent, 1));
    ASSERT_NE(nullptr, g_pAllGlobals);
    Pump();
    for (const char* name : {"scene.wrl", "mesh.x"}) {
        EXPECT_TRUE(viewer->LoadFile(ModelFiles().Path(name).c_str(), nullptr)) << name;
        viewer->Invalidate(FALSE);
        viewer->UpdateWindow();
    }
    viewer->DestroyWindow();
    delete viewer;
    parent.DestroyWindow();
    Pump();
    while (g_pAllGlobals)
        TVStop();
}

class GdiplusSession {
public:
    GdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
    }
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(m_token); }

private:
    ULONG_PTR m_token = 0;
};

}  // namespace

TEST(Stress, TheEngineStartsImportsAndStopsAgainAndAgain)
{
    InstallWindowSystem();
    GdiplusSession gdiplus;
    for (int cycle = 0; cycle < 10; ++cycle) {
        ASSERT_EQ(S_OK, TVStart(nullptr)) << cycle;
        for (const char* name : {"scene.wrl", "mesh.x"}) {
            Model_* model = nullptr;
            ASSERT_EQ(S_OK, LoadModelEx(ModelFiles().Path(name).c_str(), 0, 1, 1, 0, 0, &model, 1, 1)) << name;
            ASSERT_NE(nullptr, model) << name;
            EXPECT_GT(model->m_partCount, 0u) << name;
            model->Release();
        }
        // Stopped while the importer may still be deleting the scene graph.
        while (g_pAllGlobals)
            TVStop();
    }
    WaitForVrmlSceneDeletions();
}

TEST(Stress, TheViewerStartsImportsDrawsAndClosesAgainAndAgain)
{
    GdiplusSession gdiplus;
    for (int cycle = 0; cycle < 4; ++cycle) {
        SCOPED_TRACE(cycle);
        ViewerCycle();
        if (HasFatalFailure())
            return;
    }
    WaitForVrmlSceneDeletions();
}

// One viewer cycle and the process's exit straight after it: run by the test below in child
// processes, never on its own.
TEST(StressChild, DISABLED_ViewerCycleThenExit)
{
    GdiplusSession gdiplus;
    ViewerCycle();
}

TEST(Stress, AProcessExitsCleanlyRightAfterAnImportAgainAndAgain)
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    for (int run = 0; run < 5; ++run) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char filter[] = "--gtest_filter=StressChild.DISABLED_ViewerCycleThenExit";
            char disabled[] = "--gtest_also_run_disabled_tests";
            char brief[] = "--gtest_brief=1";
            char* argv[] = {self, filter, disabled, brief, nullptr};
            ::execv(self, argv);
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status)) << "run " << run << " ended by signal " << WTERMSIG(status);
        ASSERT_EQ(0, WEXITSTATUS(status)) << "run " << run;
    }
}
