// A viewer window in a headless parent window on the memory Direct3D module, with a clock the test
// drives, box models made on the spot and input injected as the window layer delivers it.
#pragma once

#include "engine/render/MemoryDirect3D.h"
#include "player/viewer/ViewerClock.h"
#include "player/viewer/ViewerScene.h"
#include "player/viewer/tolm3DViewerImpl.h"
#include "win32/backend/headless/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class Model_;
class Object_;

namespace viewertest {

// Time stands still unless the test moves it; a read may move it by a fixed step.
class TestClock final : public IViewerClock {
public:
    DWORD GetTickCount() override
    {
        const DWORD now = tick;
        tick += step;
        ++reads;
        return now;
    }
    void Sleep(DWORD milliseconds) override
    {
        tick += milliseconds;
        slept += milliseconds;
    }
    DWORD tick = 100000;
    DWORD step = 0;
    int reads = 0;
    DWORD slept = 0;
};

// Dispatches what the queue holds without waiting.
void Pump();
// Dispatches messages until a WM_TIMER of the id for the window was dispatched; false when none
// came within the time limit.
bool WaitForTimer(HWND window, UINT_PTR id, DWORD limit = 2000);

// The viewer with its navigation state in view.
class TestViewer : public tolm3DViewerImpl {
public:
    using tolm3DViewerImpl::m_acceptedIds;
    using tolm3DViewerImpl::m_dragged;
    using tolm3DViewerImpl::m_dragState;
    using tolm3DViewerImpl::m_motionMode;
    using tolm3DViewerImpl::m_walking;
};

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A box model from minimum to maximum (12 faces, one part, no material).
    Model_* BoxModel(const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum);
    // An object of a box; the test keeps one reference, released at the end.
    Object_* Box(const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum);
    // Adds a box from -1 to 1 to the current scene.
    Object_* AddCube();

    ViewerScene& Scene() { return *viewer->GetCurrentScene(); }
    D3DXVECTOR3 Eye();
    D3DXVECTOR3 Target();
    // The viewer's client point in screen coordinates.
    POINT ScreenPoint(int x, int y);
    // Moves the pointer there (screen coordinates) and dispatches the messages.
    void MoveTo(POINT point);
    void Button(int button, bool down);
    void Key(BYTE key, bool down);

    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;

    std::shared_ptr<korvelin::headless::HeadlessBackend> backend;
    rendertest::MemoryDirect3D d3d;
    TestClock clock;
    CWnd parent;
    TestViewer* viewer = nullptr;
    std::vector<Object_*> objects;
};

}  // namespace viewertest
