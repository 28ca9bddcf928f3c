/*
 * Provides the recording application object, the input helpers and the fixture that the dialog
 * tests share. The application object lives for the whole program, so SetUp clears its records and
 * switches and points it at the current test's INI file before each test. The click and key
 * helpers only inject input; a test then runs Pump, or a modal loop, to have the messages
 * dispatched. TearDown destroys the remaining windows before it drains the queue.
 */
#include "DialogTestSupport.h"

#include "comctl/CommCtrl.h"
#include "framework/core/FrameworkWiring.h"
#include "gdiplus/GdiplusStartup.h"
#include "mfc/HandleMap.h"
#include "win32/controls/Controls.h"
#include "win32/gdi/Gdi.h"
#include "win32/user/Input.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace dlgtest {

namespace {

CTestApp theApp;

// GDI+ for the whole program.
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
    // The list ends at a null pointer, so an array holding just that terminator is an empty list.
    static const GUID* const none[] = {nullptr};
    return none;
}

int CTestApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt)
{
    // A null prompt becomes an empty text, because std::string must not be built from a null
    // pointer. Returning IDOK at once keeps a test from waiting for a user.
    boxes.push_back(Box{lpszPrompt ? lpszPrompt : "", nType, nIDPrompt});
    return IDOK;
}

void CTestApp::UseProfile(const std::string& path)
{
    // free and strdup belong together: the name is a heap copy, so the caller's string may be a
    // temporary.
    std::free(const_cast<char*>(m_pszProfileName));
    m_pszProfileName = strdup(path.c_str());
}

CTestApp& App() { return theApp; }

void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        // Pre-translation comes first so that dialogs can take keys such as Enter or Tab before
        // they are turned into characters.
        if (AfxPreTranslateMessage(&m)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void ClickAt(int x, int y)
{
    korvelin::user::InjectMouseMove(x, y);
    korvelin::user::InjectMouseButton(0, true);
    korvelin::user::InjectMouseButton(0, false);
}

void Click(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void PressKey(BYTE vk, char ch)
{
    korvelin::user::InjectKey(vk, true, ch);
    korvelin::user::InjectKey(vk, false);
}

void TypeText(const std::string& text)
{
    for (char c : text) {
        // Letters and digits have the virtual key code of their upper-case character, so 'a' gives
        // 0x41. The three signs need their own codes. The cast to unsigned char keeps toupper
        // within its defined range.
        BYTE vk = c == '.' ? VK_OEM_PERIOD
                  : c == '*' ? VK_MULTIPLY
                  : c == '-' ? VK_OEM_MINUS
                             : static_cast<BYTE>(std::toupper(static_cast<unsigned char>(c)));
        PressKey(vk, c);
    }
}

DWORD PixelOf(HWND window, int x, int y)
{
    HBITMAP shot = korvelin::headless::Screenshot(window);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    COLORREF c = GetPixel(dc, x, y);
    // The bitmap has to leave the device context before it is deleted, since GDI does not delete a
    // selected bitmap.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
    // A COLORREF holds blue in the high byte, so the channels are swapped: pure red is 0x0000FF
    // there and 0xFF0000 here.
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

void DialogTest::SetUp()
{
    AFWireToolbars();
    AFWireDialogs();
    backend = korvelin::headless::Install(1600, 1000);
    korvelin::controls::RegisterStandardControls();
    InitCommonControls();
    App().UseProfile(IniPath());
    App().boxes.clear();
    App().help.clear();
    App().modal.clear();
    App().folderMemory = false;
    App().focusbars = false;
    App().documentService = nullptr;
}

void DialogTest::TearDown()
{
    // The windows are collected first because destroying them changes the list being enumerated.
    // IsWindow is asked again for each, as destroying an owner also destroys the windows it owns.
    std::vector<HWND> tops;
    EnumWindows(
        [](HWND h, LPARAM p) {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tops));
    for (HWND h : tops)
        if (IsWindow(h)) DestroyWindow(h);
    ReleaseCapture();
    Pump();
    AfxLockTempMaps();
    AfxUnlockTempMaps();
}

}  // namespace dlgtest
