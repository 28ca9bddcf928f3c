// Fixtures of the toolbar manager's tests: a docking frame that is the application's main window
// and takes part in restoring and saving the bars, and bars registered with the manager.
#pragma once

#include "ToolbarTestSupport.h"
#include "ToolbarWords.h"

#include "framework/toolbars/CAFToolbar.h"
#include "framework/toolbars/ToolbarManager.h"
#include "mfc/FrameWnd.h"

#include <string>
#include <vector>

namespace tbtest {

constexpr UINT kNormal = 5001, kChecked = 5002, kDisabled = 5003;

AFToolbarDefinition Parse(const Words& words);

class CDockFrame : public CFrameWnd, public IAFToolBarFrame {
public:
    void OnToolBarRestoreBegin() override { log.push_back("begin"); }
    void OnToolBarRestoreEnd() override { log.push_back("end"); }
    bool GetToolBarFloatRect(CAFToolbar*, RECT&) override { return answerFloat; }
    void OnToolBarConfigSaving() override { log.push_back("saving"); }
    void OnToolBarVisibilityLoaded(uint32_t key, uint32_t) override { log.push_back("visibility " + std::to_string(key)); }

    bool answerFloat = false;
    std::vector<std::string> log;
};

// The process's manager is emptied after every test.
class ManagedBarTest : public ToolbarTest {
protected:
    void TearDown() override;
};

class DockingTest : public ManagedBarTest {
protected:
    void SetUp() override;
    // Registers the words under the id and binds a new bar of the frame to the record.
    CAFToolbar* MakeBar(UINT id, const Words& words, DWORD dockStyle = CBRS_ALIGN_ANY);

    CDockFrame* frame = nullptr;  // deletes itself with its window
};

}  // namespace tbtest
