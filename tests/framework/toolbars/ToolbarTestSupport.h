// The toolbar tests' application, a headless display with GDI+ started, a host window that takes
// the toolbar's commands and answers their command-UI updates, and screenshots.
#pragma once

#include "framework/core/CAFWinApp.h"
#include "mfc/Wnd.h"
#include "win32/backend/headless/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tbtest {

class CTestApp : public CAFWinAppImpl {
public:
    CTestApp() : CAFWinAppImpl("ToolbarTest") {}
    CString GetProductName() override { return "Toolbar test"; }
    const GUID* const* GetAcceptedProducerIds() override;
    bool IsFeatureEnabled(const UINT& id) override { return features.count(id) != 0; }
    const UINT* GetAddOnToolBarIds(int& count) override
    {
        count = addOnCount;
        return addOnBars.empty() ? nullptr : addOnBars.data();
    }

    bool RemapStringId(UINT id, UINT& newId) override
    {
        auto it = remap.find(id);
        if (it == remap.end()) return false;
        newId = it->second;
        return true;
    }

    std::map<UINT, bool> features;
    std::map<UINT, UINT> remap;  // string ids answered by other strings
    std::vector<UINT> addOnBars;
    int addOnCount = 0;
};

CTestApp& App();

// A top-level window that records the commands it receives, answers update handlers set per
// command and stands as the framework's main frame (it keeps the status prompts it is given).
class CTestHost : public CWnd {
public:
    BOOL Create(int width = 900, int height = 200);
    using CWnd::Create;

    struct Command {
        UINT id;
        LPARAM lParam;  // -1: run directly, not posted
        WPARAM wParam = 0;
    };
    std::vector<Command> commands;
    std::map<UINT, std::function<void(CCmdUI*)>> updates;
    std::set<UINT> handled;  // commands that have a handler
    std::vector<std::string> prompts;  // WM_SETMESSAGESTRING texts ("#id" for string ids)
    int popped = 0;                    // WM_POPMESSAGESTRING
    bool mainFrame = true;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class ToolbarTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::shared_ptr<korvelin::headless::HeadlessBackend> backend;
};

// Dispatches what is in the thread's queue without waiting.
void Pump();

// A window's client area as 0x00RRGGBB pixels.
struct Shot {
    explicit Shot(HWND window);
    COLORREF At(int x, int y) const;
    int width = 0, height = 0;
    int originX = 0, originY = 0;  // client origin inside the window picture
    std::vector<uint32_t> pixels;
};

// Clicks with the left button at a client point of the window.
void ClickAt(HWND window, POINT point);
void PressAt(HWND window, POINT point);
void ReleaseAt(HWND window, POINT point);

}  // namespace tbtest
