// The test program's application object, a headless display per test and pumping.
#pragma once

#include "mfc/Afx.h"
#include "win32/backend/headless/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mfctest {

// The application of the test program: message boxes and help requests are recorded instead of
// shown.
class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp("MfcTest") {}
    int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt) override;
    // Help requests are recorded too.
    void WinHelp(DWORD_PTR dwData, UINT nCmd) override { help.emplace_back(dwData, nCmd); }
    std::vector<std::pair<DWORD_PTR, UINT>> help;
    // What AfxMain runs as InitInstance (FALSE without one).
    BOOL InitInstance() override { return onInit ? onInit(*this) : FALSE; }
    std::function<BOOL(CTestApp&)> onInit;

    struct Box {
        std::string text;
        UINT type;
        UINT id;
    };
    std::vector<Box> boxes;
};

CTestApp& App();

// Dispatches what is in the queue without waiting.
void Pump();

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::shared_ptr<korvelin::headless::HeadlessBackend> backend;
};

}  // namespace mfctest
