// The views' test application (options, features, message boxes, the language chooser and the
// alias editor answered by the test), a headless display per test, pumping and input helpers.
#pragma once

#include "framework/core/CAFWinApp.h"
#include "win32/backend/headless/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace viewtest {

class CTestApp : public CAFWinAppImpl {
public:
    CTestApp() : CAFWinAppImpl("ViewTest") {}

    CString GetProductName() override { return "View test"; }
    const GUID* const* GetAcceptedProducerIds() override;
    int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt) override;
    bool IsFeatureEnabled(const UINT& id) override { return features.count(id) != 0; }
    bool IsOptionEnabled(const UINT& id) override { return options.count(id) != 0; }
    bool PickLanguage(WORD& language, const std::vector<WORD>& excluded) override;
    bool EditAliasList(bool readOnly, std::vector<CString>& aliases, const std::vector<CString>& languages) override;
    IAFUiAssistant* GetUiAssistant() override { return assistant; }

    void Reset();

    struct Box {
        std::string text;
        UINT type;
        UINT help;
    };
    std::vector<Box> boxes;
    int answer = IDOK;
    std::set<UINT> features;
    std::set<UINT> options;
    // The language chooser: the language it picks (0: cancelled) and what it was told to leave out.
    WORD pickedLanguage = 0;
    std::vector<WORD> excludedLanguages;
    // The alias editor.
    std::function<bool(bool, std::vector<CString>&, const std::vector<CString>&)> aliasEditor;
    IAFUiAssistant* assistant = nullptr;
};

CTestApp& App();

// Dispatches what is in the thread's queue without waiting.
void Pump();
// Mouse and keys on the headless display (screen coordinates).
void MoveTo(int x, int y);
void Press(int x, int y, int button = 0);
void Release(int x, int y, int button = 0);
void Click(int x, int y, int button = 0);
void Key(BYTE vk, char ch = 0);
void KeyDown(BYTE vk);
void KeyUp(BYTE vk);
// A point of a window's client area in screen coordinates.
POINT ScreenPoint(HWND window, int x, int y);

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::shared_ptr<korvelin::headless::HeadlessBackend> backend;
};

}  // namespace viewtest
