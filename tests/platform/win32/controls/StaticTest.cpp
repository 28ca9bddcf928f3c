/*
 * Drives Static controls by injected clicks and window messages, and checks what the host window
 * sees, which notification codes arrive and which size an icon takes. Input passes through the
 * message queue, so each click is pumped before its effect is checked.
 */
#include "ControlsTestSupport.h"

#include "data/rc/controls/controls_ids.h"

using namespace controlstest;

namespace {

class StaticTest : public ControlsTest {};

TEST_F(StaticTest, ClicksGoThroughUnlessTheStaticNotifies)
{
    HWND host = MakeHost();
    // The handler lambda captures nothing, so the list has to be static for it to reach. A static
    // outlives the test body, hence the clear before use.
    static std::vector<std::pair<HWND, UINT>> clicks;
    clicks.clear();
    SetHostHandler([](HWND h, UINT msg, WPARAM, LPARAM, LRESULT&) {
        if (msg == WM_LBUTTONDOWN) clicks.push_back({h, msg});
        return false;
    });
    HWND quiet = MakeControl("Static", "still", SS_LEFT, 10, 10, 80, 20, host, 1);
    HWND loud = MakeControl("Static", "talks", SS_LEFT | SS_NOTIFY, 10, 40, 80, 20, host, 2);
    Click(quiet, 5, 5);
    Pump();
    EXPECT_EQ(clicks.size(), 1u);  // the host had it
    Click(loud, 5, 5);
    korvelin::user::InjectMouseMove(0, 0);
    Pump();
    // Still 1 after two clicks: the second went to the notifying static and came out as
    // STN_CLICKED, not as a button message to the host.
    EXPECT_EQ(clicks.size(), 1u);
    EXPECT_EQ(Codes(2), (std::vector<int>{STN_CLICKED}));
    EnableWindow(loud, FALSE);
    EXPECT_EQ(Codes(2), (std::vector<int>{STN_CLICKED, STN_DISABLE}));
    EXPECT_EQ(SendMessageA(quiet, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(StaticTest, IconsFromTheTemplateTakeTheirSize)
{
    HWND owner = MakeHost();
    HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_OPTIONS), owner, [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
        return m == WM_INITDIALOG;
    }, 0);
    ASSERT_TRUE(dlg);
    HWND picture = GetDlgItem(dlg, IDC_PICTURE);
    HICON icon = reinterpret_cast<HICON>(SendMessageA(picture, STM_GETICON, 0, 0));
    ASSERT_TRUE(icon);
    RECT r;
    GetClientRect(picture, &r);
    // The client area measures exactly the icon's 32 by 32 pixels.
    EXPECT_EQ(r.right, 32);
    EXPECT_EQ(r.bottom, 32);
    ShowWindow(dlg, SW_SHOW);
    PumpDialog(dlg);
    EXPECT_EQ(Shot().At(picture, 5, 5), RGB(0, 0, 255));
}

}  // namespace
