// The dialogs' test application (message boxes, help and modal runs recorded; settings in an INI
// file of a temporary folder), a headless display per test, pumping and input helpers.
#pragma once

#include "framework/core/CAFWinApp.h"
#include "platform/win32/kernel/TempFolder.h"
#include "win32/backend/headless/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dlgtest {

class CTestApp : public CAFWinAppImpl {
public:
    CTestApp() : CAFWinAppImpl("DialogTest") {}

    CString GetProductName() override { return "Dialog test"; }
    const GUID* const* GetAcceptedProducerIds() override;
    int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt) override;
    void WinHelp(DWORD_PTR dwData, UINT nCmd) override { help.emplace_back(dwData, nCmd); }
    void OnModalDialogBegin(CDialog* dialog) override { modal.emplace_back(dialog, true); }
    void OnModalDialogEnd(CDialog* dialog) override { modal.emplace_back(dialog, false); }
    bool IsOptionEnabled(const UINT& id) override { return id == 25 ? folderMemory : CAFWinAppImpl::IsOptionEnabled(id); }
    // Feature 135: dialogs with a focus-bar resource get a grip.
    bool IsFeatureEnabled(const UINT& id) override { return id == 135 ? focusbars : CAFWinAppImpl::IsFeatureEnabled(id); }
    void* GetPdfService(int kind) override { return kind == 1 ? documentService : nullptr; }

    // Points the profile functions at an INI file.
    void UseProfile(const std::string& path);

    struct Box {
        std::string text;
        UINT type;
        UINT id;
    };
    std::vector<Box> boxes;
    std::vector<std::pair<DWORD_PTR, UINT>> help;
    std::vector<std::pair<CDialog*, bool>> modal;
    bool folderMemory = false;
    bool focusbars = false;
    void* documentService = nullptr;
};

CTestApp& App();

// Dispatches what is in the thread's queue without waiting.
void Pump();
// A left click at a screen point, and at the centre of a window.
void ClickAt(int x, int y);
void Click(HWND window);
void PressKey(BYTE vk, char ch = 0);
void TypeText(const std::string& text);
// The colour (0xRRGGBB) of a pixel of a window's screenshot, at window coordinates.
DWORD PixelOf(HWND window, int x, int y);

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The INI file of this test.
    std::string IniPath() const { return folder.win("DialogTest.ini"); }
    std::string IniText() const { return folder.read("DialogTest.ini"); }

    std::shared_ptr<korvelin::headless::HeadlessBackend> backend;
    TempFolder folder;
};

}  // namespace dlgtest
