// The player's tests: a headless display per test (windows left over are destroyed), the
// registry and desktop folders of a temporary home, pumping and input helpers.
#pragma once

#include "engine/render/MemoryDirect3D.h"
#include "framework/core/FormulaEvaluator.h"
#include "mfc/Wnd.h"
#include "platform/win32/kernel/TempFolder.h"
#include "player/viewer/ViewerClock.h"
#include "projectfile/PlayerRecords.h"
#include "win32/backend/headless/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDialog;
class CInternetControl3D;
class Light_;
class Object_;
struct ViewerScene;

namespace playertest {

// While one lives, the player's message boxes are collected (and answered with OK) instead of
// failing the test.
struct MessageBoxCapture {
    MessageBoxCapture();
    ~MessageBoxCapture();
    MessageBoxCapture(const MessageBoxCapture&) = delete;
    MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;
    std::vector<std::string> texts;
};

// The number separators of a German system for the lifetime of the object.
struct GermanSeparators {
    GermanSeparators() : saved(GetFormulaLocale())
    {
        FormulaLocale german;
        german.thousands = ".";
        german.decimal = ",";
        SetFormulaLocale(german);
    }
    ~GermanSeparators() { SetFormulaLocale(saved); }
    GermanSeparators(const GermanSeparators&) = delete;
    GermanSeparators& operator=(const GermanSeparators&) = delete;
    FormulaLocale saved;
};

// Runs the action on the next modal dialog once its window exists (inside its modal loop).
void WhenModal(std::function<void(CDialog*)> action);
// Dispatches what is in the thread's queue without waiting.
void Pump();
void ClickAt(int x, int y);
void PressKey(BYTE vk, char ch = 0);
// The colour (0xRRGGBB) of a pixel of a window's screenshot, at window coordinates.
DWORD PixelOf(HWND window, int x, int y);

class PlayerTest : public ::testing::Test {
protected:
    PlayerTest();
    void SetUp() override;
    void TearDown() override;

    TempFolder home;
    ScopedEnv config;
    ScopedEnv data;
    std::shared_ptr<korvelin::headless::HeadlessBackend> backend;
};

// Time stands still unless the test moves it; sleeping moves it.
class TestClock final : public IViewerClock {
public:
    DWORD GetTickCount() override { return tick; }
    void Sleep(DWORD milliseconds) override
    {
        tick += milliseconds;
        slept += milliseconds;
    }
    DWORD tick = 100000;
    DWORD slept = 0;
};

// The engine on the memory Direct3D module, the viewer's clock, and objects made on the spot.
class EngineTest : public PlayerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // An object of a box from minimum to maximum; the test keeps one reference, released at the
    // end.
    Object_* Box(float x0, float y0, float z0, float x1, float y1, float z1);
    // A directional light; released at the end.
    Light_* Light();
    // Gives back the test's references.
    void ReleaseHandles();

    rendertest::MemoryDirect3D d3d;
    TestClock clock;
    std::vector<Object_*> objects;
    std::vector<Light_*> lights;
};

// A player control in a parent window of 600 x 500 (the control fills it), without a main window.
class ControlTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    ViewerScene& Scene();

    CWnd parent;
    CInternetControl3D* control = nullptr;
};

// Project records for tests: a project file written with the codec.
struct ProjectContent {
    std::vector<Object_*> objects;
    std::vector<Light_*> lights;
    R3EStartView startView = {};
    std::vector<R3EViewpoint> viewpoints;
    R3ELightSettings lightSettings = {};
    R3EFloorTables floorTables;
    // Written when set: the environment then comes back present.
    bool environment = false;
};

// Writes the content as a project file of the producer (the player's first accepted one when
// null); true when written.
bool WriteProject(const std::string& hostPath, const ProjectContent& content, const GUID* producer = nullptr);

// A viewpoint looking from the eye at the target.
R3EViewpoint Viewpoint(const char* name, float eyeX, float eyeY, float eyeZ);

}  // namespace playertest
