#include "ControlsTestSupport.h"

#include "data/rc/controls/controls_ids.h"
#include "win32/controls/ControlSupport.h"

using namespace controlstest;
namespace look = korvelin::controls::look;

namespace {

class LookTest : public ControlsTest {};

// Whether some pixel of a client rectangle is dark (text was drawn there).
bool hasInk(const Shot& shot, HWND hwnd, RECT r)
{
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            COLORREF c = shot.At(hwnd, x, y);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 200) return true;
        }
    return false;
}

TEST_F(LookTest, DialogWithControlsDrawsItsParts)
{
    HWND owner = MakeHost();
    HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_OPTIONS), owner, [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
        return m == WM_INITDIALOG;
    }, 0);
    ASSERT_TRUE(dlg);
    HWND list = GetDlgItem(dlg, IDC_LIST);
    for (const char* t : {"eins", "zwei", "drei"}) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    CheckDlgButton(dlg, IDC_SHADOWS, BST_CHECKED);
    ShowWindow(dlg, SW_SHOW);
    PumpDialog(dlg);
    Shot shot;
    auto rectOf = [&](int id) {
        RECT r;
        GetClientRect(GetDlgItem(dlg, id), &r);
        return r;
    };
    // The dialog's face around the controls.
    EXPECT_EQ(shot.At(dlg, 2, 2), GetSysColor(COLOR_BTNFACE));
    // The edit: white inside its frame, the focus in it (no text yet).
    HWND name = GetDlgItem(dlg, IDC_NAME);
    RECT er = rectOf(IDC_NAME);
    EXPECT_EQ(shot.At(name, er.right - 3, er.bottom / 2), GetSysColor(COLOR_WINDOW));
    // The default button has the accent frame, the other push button the plain one; both
    // show their text.
    HWND ok = GetDlgItem(dlg, IDOK), apply = GetDlgItem(dlg, IDC_APPLY);
    RECT br = rectOf(IDOK);
    EXPECT_EQ(shot.At(ok, 0, br.bottom / 2), look::kAccent);
    EXPECT_EQ(shot.At(apply, 0, br.bottom / 2), look::kButtonBorder);
    EXPECT_EQ(shot.At(apply, 3, 3), look::kButtonFace);
    EXPECT_TRUE(hasInk(shot, ok, RECT{br.right / 4, 2, br.right * 3 / 4, br.bottom - 2}));
    // The check box: its box frame at the left, vertically centred, and a mark inside.
    HWND shadows = GetDlgItem(dlg, IDC_SHADOWS);
    RECT cr = rectOf(IDC_SHADOWS);
    int boxTop = (cr.bottom - 13) / 2;
    EXPECT_EQ(shot.At(shadows, 0, boxTop + 6), look::kBoxBorder);
    EXPECT_TRUE(hasInk(shot, shadows, RECT{3, boxTop + 3, 10, boxTop + 10}));
    EXPECT_EQ(shot.At(shadows, 1, boxTop + 1), RGB(255, 255, 255));
    // The group box's line runs through the middle of its caption's height.
    HWND group = GetDlgItem(dlg, IDC_GROUP);
    RECT gr = rectOf(IDC_GROUP);
    EXPECT_EQ(shot.At(group, 0, gr.bottom - 1), look::kGroupLine);
    // The list shows its selection in the highlight colour, the rest in the window colour.
    RECT item;
    SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(shot.At(list, item.right - 2, (item.top + item.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(shot.At(list, item.right - 2, rectOf(IDC_LIST).bottom - 2), GetSysColor(COLOR_WINDOW));
    // The closed combo box: a frame and the arrow's glyph at the right.
    HWND floor = GetDlgItem(dlg, IDC_FLOOR);
    RECT fr = rectOf(IDC_FLOOR);
    EXPECT_EQ(shot.At(floor, 0, fr.bottom / 2), look::kFieldBorder);
    int bx = fr.right - GetSystemMetrics(SM_CXVSCROLL) / 2 - 1;
    EXPECT_TRUE(hasInk(shot, floor, RECT{bx - 3, fr.bottom / 2 - 3, bx + 4, fr.bottom / 2 + 3}));
}

TEST_F(LookTest, ControlColourMessagesReachTheParentAndItsBrushIsUsed)
{
    HWND host = MakeHost();
    static HBRUSH custom = CreateSolidBrush(RGB(10, 120, 30));
    static std::vector<UINT> asked;
    asked.clear();
    SetHostHandler([](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT& r) {
        if (msg < WM_CTLCOLORMSGBOX || msg > WM_CTLCOLORSTATIC) return false;
        asked.push_back(msg);
        SetTextColor(reinterpret_cast<HDC>(wp), RGB(255, 255, 255));
        SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
        r = reinterpret_cast<LRESULT>(custom);
        return true;
    });
    HWND label = MakeControl("Static", "Text", SS_LEFT, 10, 10, 100, 20, host, 1);
    HWND box = MakeControl("Button", "Box", BS_AUTOCHECKBOX, 10, 40, 100, 20, host, 2);
    HWND edit = MakeControl("Edit", "", WS_BORDER, 10, 70, 100, 22, host, 3);
    HWND ro = MakeControl("Edit", "", WS_BORDER | ES_READONLY, 10, 100, 100, 22, host, 4);
    HWND list = MakeControl("ListBox", "", WS_BORDER, 150, 10, 100, 60, host, 5);
    HWND bar = MakeControl("ScrollBar", "", SBS_HORZ, 150, 80, 100, 17, host, 6);
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 9, 2, 0, 0};
    SetScrollInfo(bar, SB_CTL, &si, TRUE);
    Pump();
    for (UINT m : {WM_CTLCOLORSTATIC, WM_CTLCOLORBTN, WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX, WM_CTLCOLORSCROLLBAR})
        EXPECT_NE(std::find(asked.begin(), asked.end(), m), asked.end()) << m;
    Shot shot;
    const COLORREF green = RGB(10, 120, 30);
    EXPECT_EQ(shot.At(label, 95, 15), green);
    EXPECT_EQ(shot.At(box, 95, 10), green);
    EXPECT_EQ(shot.At(edit, 90, 10), green);
    EXPECT_EQ(shot.At(ro, 90, 10), green);
    EXPECT_EQ(shot.At(list, 50, 40), green);
    EXPECT_EQ(shot.At(bar, 50, 2), green);  // the track under the thumb's inset
    // The text colour the parent chose: white ink on green.
    bool white = false;
    for (int x = 0; x < 40 && !white; ++x)
        for (int y = 0; y < 18 && !white; ++y) white = shot.At(label, x, y) == RGB(255, 255, 255);
    EXPECT_TRUE(white);
}

}  // namespace
