/*
 * Runs the view tests without a real screen or user: a process-wide application object answers
 * prompts from preset fields, and input helpers inject events into a headless display. SetUp
 * installs that display and resets the application; TearDown destroys the windows left over, so
 * tests don't affect each other.
 */
#include "ViewTestSupport.h"

#include "comctl/CommCtrl.h"
#include "framework/core/FrameworkWiring.h"
#include "gdiplus/GdiplusStartup.h"
#include "mfc/HandleMap.h"
#include "win32/controls/Controls.h"
#include "win32/user/Input.h"

namespace viewtest {

namespace {

CTestApp theApp;

// Keeps GDI+ started from static initialisation until the process exits, so one token serves all
// tests.
struct GdiplusSession {
    GdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
    }
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(token); }
    ULONG_PTR token = 0;
} gdiplusSession;

}  // namespace

const GUID* const* CTestApp::GetAcceptedProducerIds()
{
    // An empty list, ended by its null entry.
    static const GUID* const none[] = {nullptr};
    return none;
}

int CTestApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt)
{
    boxes.push_back(Box{lpszPrompt ? lpszPrompt : "", nType, nIDPrompt});
    return answer;
}

bool CTestApp::PickLanguage(WORD& language, const std::vector<WORD>& excluded)
{
    // Recorded before the cancel check, so a test can inspect it even when nothing is picked;
    // language is then left untouched.
    excludedLanguages = excluded;
    if (pickedLanguage == 0) return false;
    language = pickedLanguage;
    return true;
}

bool CTestApp::EditAliasList(bool readOnly, std::vector<CString>& aliases, const std::vector<CString>& languages)
{
    return aliasEditor ? aliasEditor(readOnly, aliases, languages) : false;
}

void CTestApp::Reset()
{
    boxes.clear();
    answer = IDOK;
    // The node items ask for the alias feature once for the process: it stays on throughout.
    features = {259};
    options.clear();
    pickedLanguage = 0;
    excludedLanguages.clear();
    aliasEditor = nullptr;
    assistant = nullptr;
}

CTestApp& App() { return theApp; }

void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        // A message consumed here, such as an accelerator key, must not be dispatched again.
        if (AfxPreTranslateMessage(&m)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void MoveTo(int x, int y)
{
    korvelin::user::InjectMouseMove(x, y);
    Pump();
}

void Press(int x, int y, int button)
{
    korvelin::user::InjectMouseMove(x, y);
    korvelin::user::InjectMouseButton(button, true);
    Pump();
}

void Release(int x, int y, int button)
{
    korvelin::user::InjectMouseMove(x, y);
    korvelin::user::InjectMouseButton(button, false);
    Pump();
}

void Click(int x, int y, int button)
{
    Press(x, y, button);
    Release(x, y, button);
}

// Unlike the mouse helpers this does not pump. Keys can thus be queued before a menu opens and be
// read by its own loop; otherwise the caller must call Pump.
void Key(BYTE vk, char ch)
{
    korvelin::user::InjectKey(vk, true, ch);
    korvelin::user::InjectKey(vk, false);
}

void KeyDown(BYTE vk) { korvelin::user::InjectKey(vk, true); }
void KeyUp(BYTE vk) { korvelin::user::InjectKey(vk, false); }

POINT ScreenPoint(HWND window, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(window, &p);
    return p;
}

void ViewTest::SetUp()
{
    AFWireToolbars();
    AFWireDialogs();
    AFWireViews();
    // The display has to exist before window classes are registered and windows created.
    backend = korvelin::headless::Install(1600, 1000);
    korvelin::controls::RegisterStandardControls();
    InitCommonControls();
    App().Reset();
}

void ViewTest::TearDown()
{
    std::vector<HWND> tops;
    // Handles are collected first because destroying windows during the enumeration would change
    // what is being enumerated.
    EnumWindows(
        [](HWND h, LPARAM p) {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tops));
    // Destroying one window can take others it owns with it, hence the IsWindow check.
    for (HWND h : tops)
        if (IsWindow(h)) DestroyWindow(h);
    ReleaseCapture();
    Pump();
    // Releasing the last lock discards MFC's temporary wrapper objects, which would otherwise
    // still hold handles of destroyed windows.
    AfxLockTempMaps();
    AfxUnlockTempMaps();
}

}  // namespace viewtest
