/*
 * Gives the toolbar tests their surroundings: one application object, a host window that records
 * what it is sent, a fixture that resets shared state around each test, and helpers for
 * screenshots and mouse input. Injected input becomes messages that Pump dispatches, and the host
 * stores the resulting commands and prompts for the test to check. The application object outlives
 * the tests, so SetUp must clear what an earlier one left in it.
 */
#include "ToolbarTestSupport.h"

#include "framework/core/FrameworkWiring.h"
#include "framework/core/RegisteredMessages.h"
#include "gdiplus/GdiplusStartup.h"
#include "mfc/AfxDefs.h"
#include "mfc/CmdUI.h"
#include "mfc/HandleMap.h"
#include "win32/controls/Controls.h"
#include "win32/gdi/Bitmap.h"
#include "win32/gdi/GdiObjects.h"
#include "win32/user/Input.h"
#include "win32/user/Window.h"

namespace tbtest {

namespace {

CTestApp theApp;

// Registering the same string yields the same number everywhere, so this matches the message the
// framework sends.
const UINT wmIsMainFrame = ::RegisterWindowMessageA(AFMSG_IS_AF_MAINFRAME);

// GDI+ for the whole program, as the application starts it.
class GdiplusEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token_, &input, nullptr);
    }

private:
    ULONG_PTR token_ = 0;
};

// The initializer runs before main, which registers the environment before the tests start;
// googletest owns and deletes the object.
const auto* const gdiplusEnvironment = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

}  // namespace

CTestApp& App() { return theApp; }

const GUID* const* CTestApp::GetAcceptedProducerIds()
{
    // Static because the caller receives a pointer to it; the sole entry is the terminator, so the
    // list is empty.
    static const GUID* const none[] = {nullptr};
    return none;
}

BOOL CTestHost::Create(int width, int height)
{
    return CreateEx(0, AfxWndClassName(), "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, width, height, nullptr, nullptr);
}

BOOL CTestHost::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Recording and returning TRUE ends the command here, without MFC's further routing.
    commands.push_back(Command{LOWORD(wParam), lParam, wParam});
    return TRUE;
}

BOOL CTestHost::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (nCode == CN_UPDATE_COMMAND_UI) {
        auto it = updates.find(nID);
        // FALSE reports that no handler exists, which lets MFC disable the item.
        if (it == updates.end()) return FALSE;
        it->second(static_cast<CCmdUI*>(pExtra));
        return TRUE;
    }
    if (nCode == CN_COMMAND) {
        // A non-null pHandlerInfo only asks whether a handler exists, so nothing is recorded.
        if (pHandlerInfo) return handled.count(nID) != 0;
        // A command run directly through the target (an item's own target).
        commands.push_back(Command{nID, -1});
        return TRUE;
    }
    return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

LRESULT CTestHost::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Registration yields 0 on failure, which equals WM_NULL, hence the second check.
    if (message == wmIsMainFrame && wmIsMainFrame != 0) return mainFrame ? 1 : 0;
    if (message == WM_SETMESSAGESTRING) {
        // A text prompt is stored as it is, a string id as its number: id 57 gives "#57".
        prompts.push_back(lParam ? std::string(reinterpret_cast<LPCSTR>(lParam)) : std::string("#").append(std::to_string(wParam)));
        return 0;
    }
    if (message == WM_POPMESSAGESTRING) {
        ++popped;
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void ToolbarTest::SetUp()
{
    AFWireToolbars();
    backend = korvelin::headless::Install(1600, 1000);
    korvelin::controls::RegisterStandardControls();
    App().features.clear();
    App().remap.clear();
    App().addOnBars.clear();
    App().addOnCount = 0;
}

void ToolbarTest::TearDown()
{
    // Cleared first, since MFC posts a quit message when the main window is destroyed.
    App().m_pMainWnd = nullptr;
    std::vector<HWND> tops;
    // Handles are collected before destroying, because destruction changes the list being
    // enumerated. It also takes owned windows along, so each handle is checked again below.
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
    // Dropping the lock count back to zero makes MFC delete its temporary wrapper objects.
    AfxLockTempMaps();
    AfxUnlockTempMaps();
}

void Pump()
{
    MSG m;
    // Returns once the queue is empty instead of waiting; messages posted during dispatch are
    // handled too.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

Shot::Shot(HWND window)
{
    ::UpdateWindow(window);
    HBITMAP bitmap = korvelin::headless::Screenshot(window);
    korvelin::gdi::ReadBitmapPixels(bitmap, width, height, pixels);
    ::DeleteObject(bitmap);
    RECT frame{};
    ::GetWindowRect(window, &frame);
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    // The screenshot includes the window frame: with the frame at 50 and the client area at 58,
    // originX is 8.
    originX = origin.x - frame.left;
    originY = origin.y - frame.top;
}

COLORREF Shot::At(int x, int y) const
{
    x += originX;
    y += originY;
    // Negative client coordinates can still hit the frame; only points outside the picture give
    // CLR_INVALID.
    if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
    const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
    // Pixels hold red in bits 16 to 23, COLORREF in the lowest byte: 0xFF8000 becomes 0x0080FF.
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

void PressAt(HWND window, POINT point)
{
    ::ClientToScreen(window, &point);
    // The move is dispatched before the button goes down, so hover handling has already run.
    korvelin::user::InjectMouseMove(point.x, point.y);
    Pump();
    korvelin::user::InjectMouseButton(0, true);
    Pump();
}

void ReleaseAt(HWND window, POINT point)
{
    ::ClientToScreen(window, &point);
    // Moving first means a point other than the pressed one makes this a drag.
    korvelin::user::InjectMouseMove(point.x, point.y);
    Pump();
    korvelin::user::InjectMouseButton(0, false);
    Pump();
}

void ClickAt(HWND window, POINT point)
{
    PressAt(window, point);
    ReleaseAt(window, point);
}

}  // namespace tbtest
