/*
 * Gives each framework test a fresh headless display and empty records of message boxes and help
 * requests, then destroys the windows and temporary handle objects it left behind.
 */
#include "MfcTestSupport.h"

namespace mfctest {

namespace {

CTestApp theApp;

}  // namespace

int CTestApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt)
{
    boxes.push_back(Box{lpszPrompt ? lpszPrompt : "", nType, nIDPrompt});
    return IDOK;
}

CTestApp& App() { return theApp; }

void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void FrameworkTest::SetUp()
{
    backend = korvelin::headless::Install(1600, 1000);
    App().boxes.clear();
    App().help.clear();
}

void FrameworkTest::TearDown()
{
    std::vector<HWND> tops;
    EnumWindows([](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&tops));
    // Destroying happens after the enumeration, so the list of windows doesn't change under
    // EnumWindows; IsWindow skips handles that went along with an owner destroyed earlier.
    for (HWND h : tops)
        if (IsWindow(h)) DestroyWindow(h);
    ReleaseCapture();
    Pump();
    AfxLockTempMaps();
    AfxUnlockTempMaps();
}

}  // namespace mfctest
