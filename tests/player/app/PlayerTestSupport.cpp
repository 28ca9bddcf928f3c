#include "PlayerTestSupport.h"

#include "comctl/CommCtrl.h"
#include "framework/core/CAFWinApp.h"
#include "gdiplus/GdiplusStartup.h"
#include "mfc/Afx.h"
#include "win32/controls/Controls.h"
#include "win32/gdi/Gdi.h"
#include "win32/user/Input.h"

#include <vector>

namespace playertest {

namespace {

// The framework's application for the tests; its message boxes are recorded, not shown.
class CTestApp : public CAFWinAppImpl {
public:
    CTestApp() : CAFWinAppImpl("PlayerTest") {}
    CString GetProductName() override { return "Player test"; }
    const GUID* const* GetAcceptedProducerIds() override
    {
        static const GUID* const none[] = {nullptr};
        return none;
    }
    int DoMessageBox(LPCSTR prompt, UINT, UINT) override
    {
        ADD_FAILURE() << "message box: " << (prompt ? prompt : "");
        return IDOK;
    }
} theApp;

// GDI+ for the whole program (the player's viewer window starts it; the tests' windows may come
// without one).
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

void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (AfxPreTranslateMessage(&m))
            continue;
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

void PressKey(BYTE vk, char ch)
{
    korvelin::user::InjectKey(vk, true, ch);
    korvelin::user::InjectKey(vk, false);
}

DWORD PixelOf(HWND window, int x, int y)
{
    HBITMAP shot = korvelin::headless::Screenshot(window);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

PlayerTest::PlayerTest() : config("XDG_CONFIG_HOME", home.host("config")), data("XDG_DATA_HOME", home.host("data")) {}

void PlayerTest::SetUp()
{
    backend = korvelin::headless::Install(1600, 1000);
    korvelin::controls::RegisterStandardControls();
    InitCommonControls();
}

void PlayerTest::TearDown()
{
    std::vector<HWND> tops;
    EnumWindows(
        [](HWND h, LPARAM p) {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tops));
    for (HWND h : tops)
        if (IsWindow(h))
            DestroyWindow(h);
    ReleaseCapture();
    Pump();
    AfxLockTempMaps();
    AfxUnlockTempMaps();
}

}  // namespace playertest
