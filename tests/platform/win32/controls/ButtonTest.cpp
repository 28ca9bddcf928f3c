/*
 * Drives buttons with injected mouse and keyboard input and checks their state, the focus and the
 * commands they send. Most tests open a dialog from a resource template; its procedure records
 * each WM_COMMAND as a pair of control id and notification code in one static log, which the tests
 * count and clear between steps. Input is injected first, then the dialog is pumped, and only then
 * are the results checked. The owner-drawn test uses a plain host window instead and catches
 * WM_DRAWITEM in a handler.
 */
#include "ControlsTestSupport.h"

#include "data/rc/controls/controls_ids.h"

using namespace controlstest;

namespace {

class ButtonTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // The log is static and outlives the fixture object, so entries of an earlier test have to
        // go.
        commands().clear();
    }
    // Static because the dialog procedure is a plain callback and has no fixture object to store
    // into.
    static std::vector<std::pair<int, int>>& commands()
    {
        static std::vector<std::pair<int, int>> c;
        return c;
    }
    static INT_PTR CALLBACK dialogProc(HWND, UINT msg, WPARAM wp, LPARAM)
    {
        // TRUE leaves the initial focus to the dialog manager; the template test relies on this
        // when it expects the focus on the edit.
        if (msg == WM_INITDIALOG) return TRUE;
        if (msg == WM_COMMAND) {
            commands().push_back({LOWORD(wp), HIWORD(wp)});
            return TRUE;
        }
        return FALSE;
    }
    HWND openDialog()
    {
        HWND owner = MakeHost();
        HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_OPTIONS), owner, dialogProc, 0);
        EXPECT_TRUE(dlg);
        ShowWindow(dlg, SW_SHOW);
        PumpDialog(dlg);
        // Opening and showing the dialog can already cause notifications, such as those of the
        // edit gaining the focus. They are dropped so that tests count only their own input.
        commands().clear();
        return dlg;
    }
    static UINT check(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id); }
    static int clicks(int id)
    {
        return static_cast<int>(std::count(commands().begin(), commands().end(), std::make_pair(id, static_cast<int>(BN_CLICKED))));
    }
};

TEST_F(ButtonTest, TemplateMakesTheStandardControls)
{
    HWND dlg = openDialog();
    struct {
        int id;
        const char* cls;
    } expected[] = {{IDC_LABEL, "Static"}, {IDC_NAME, "Edit"}, {IDC_GROUP, "Button"}, {IDC_FAST, "Button"},
                    {IDC_FLOOR, "ComboBox"}, {IDC_LIST, "ListBox"}, {IDOK, "Button"}};
    for (const auto& e : expected) {
        char cls[32] = {};
        GetClassNameA(GetDlgItem(dlg, e.id), cls, sizeof cls);
        EXPECT_STREQ(cls, e.cls) << e.id;
    }
    EXPECT_EQ(SendDlgItemMessageA(dlg, IDOK, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    // A group box is of class Button but answers as static, so that dialog keyboard handling does
    // not treat it as a button.
    EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_GROUP, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    // The high word of the answer holds a flag that a default button exists; the id is in the low
    // word.
    EXPECT_EQ(LOWORD(SendMessageA(dlg, DM_GETDEFID, 0, 0)), IDOK);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_NAME));
}

TEST_F(ButtonTest, RadioGroupsCheckBoxesAndTheDefaultButton)
{
    HWND dlg = openDialog();
    HWND fast = GetDlgItem(dlg, IDC_FAST), nice = GetDlgItem(dlg, IDC_NICE), best = GetDlgItem(dlg, IDC_BEST);
    // A click checks a radio button and clears the others of its group.
    RECT r;
    GetClientRect(nice, &r);
    Click(nice, 5, r.bottom / 2);
    PumpDialog(dlg);
    EXPECT_EQ(check(dlg, IDC_NICE), BST_CHECKED);
    EXPECT_EQ(GetFocus(), nice);
    EXPECT_EQ(clicks(IDC_NICE), 1);
    // Sets the check marks directly and covers the id range from IDC_FAST to IDC_BEST, so the ids
    // of the group must be contiguous.
    CheckRadioButton(dlg, IDC_FAST, IDC_BEST, IDC_FAST);
    EXPECT_EQ(check(dlg, IDC_NICE), BST_UNCHECKED);
    // Arrows move through the group and check as they go; Tab leaves it at the checked one.
    SetFocus(fast);
    Key(VK_DOWN);
    Key(VK_DOWN);
    PumpDialog(dlg);
    EXPECT_EQ(GetFocus(), best);
    EXPECT_EQ(check(dlg, IDC_BEST), BST_CHECKED);
    EXPECT_EQ(check(dlg, IDC_FAST), BST_UNCHECKED);
    // The tab stop moves along with the check mark, so that Tab enters the group at the checked
    // button.
    EXPECT_TRUE(GetWindowLongA(best, GWL_STYLE) & WS_TABSTOP);
    EXPECT_FALSE(GetWindowLongA(fast, GWL_STYLE) & WS_TABSTOP);
    // One Tab out of the group and one back in must land on best, not on fast, the first of the
    // group.
    Key(VK_TAB, true);
    Key(VK_TAB);
    PumpDialog(dlg);
    EXPECT_EQ(GetFocus(), best);

    // Space toggles a check box; the three-state one goes round three states.
    Key(VK_TAB);
    Key(VK_SPACE);
    PumpDialog(dlg);
    EXPECT_EQ(check(dlg, IDC_SHADOWS), BST_CHECKED);
    Key(VK_SPACE);
    PumpDialog(dlg);
    EXPECT_EQ(check(dlg, IDC_SHADOWS), BST_UNCHECKED);
    EXPECT_EQ(clicks(IDC_SHADOWS), 2);
    HWND fog = GetDlgItem(dlg, IDC_FOG);
    // The box starts unchecked, so three clicks lead through checked and indeterminate back to
    // unchecked.
    for (UINT want : {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}) {
        SendMessageA(fog, BM_CLICK, 0, 0);
        EXPECT_EQ(check(dlg, IDC_FOG), want);
    }
    EXPECT_EQ(SendMessageA(fog, BM_GETSTATE, 0, 0) & BST_FOCUS, BST_FOCUS);  // BM_CLICK took the focus

    // The focus on a push button makes it the default; Enter presses it.
    HWND apply = GetDlgItem(dlg, IDC_APPLY), ok = GetDlgItem(dlg, IDOK);
    // WM_NEXTDLGCTL, with TRUE to say that a window handle is passed, also moves the default
    // button style. A bare SetFocus would leave that to others.
    SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(apply), TRUE);
    EXPECT_EQ(GetWindowLongA(apply, GWL_STYLE) & BS_TYPEMASK, static_cast<LONG>(BS_DEFPUSHBUTTON));
    EXPECT_EQ(GetWindowLongA(ok, GWL_STYLE) & BS_TYPEMASK, static_cast<LONG>(BS_PUSHBUTTON));
    commands().clear();
    Key(VK_RETURN);
    PumpDialog(dlg);
    EXPECT_EQ(clicks(IDC_APPLY), 1);
    // Back on the edit, OK is the default again.
    SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDC_NAME)), TRUE);
    EXPECT_EQ(GetWindowLongA(ok, GWL_STYLE) & BS_TYPEMASK, static_cast<LONG>(BS_DEFPUSHBUTTON));
    Key(VK_RETURN);
    PumpDialog(dlg);
    // The log was not cleared after the first Enter, so a count of one also shows that Enter on
    // apply did not press OK. The dialog stays open because its procedure only records the
    // command.
    EXPECT_EQ(clicks(IDOK), 1);
}

TEST_F(ButtonTest, MouseReleasedOutsideDoesNotClickAndMnemonicsWork)
{
    HWND dlg = openDialog();
    HWND apply = GetDlgItem(dlg, IDC_APPLY);
    MouseDown(apply, 5, 5);
    PumpDialog(dlg);
    EXPECT_EQ(SendMessageA(apply, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
    MouseMoveTo(apply, -20, -20);
    PumpDialog(dlg);
    // The button is still held down, but it shows itself released while the pointer is outside.
    // Letting go there must send no click.
    EXPECT_EQ(SendMessageA(apply, BM_GETSTATE, 0, 0) & BST_PUSHED, 0u);
    MouseUp();
    PumpDialog(dlg);
    EXPECT_EQ(clicks(IDC_APPLY), 0);
    // Alt+T checks "Scha&tten"; Alt+N goes through the label to the edit after it.
    korvelin::user::InjectKey(VK_MENU, true);
    Key('T');
    Key('N');
    korvelin::user::InjectKey(VK_MENU, false);
    PumpDialog(dlg);
    EXPECT_EQ(check(dlg, IDC_SHADOWS), BST_CHECKED);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_NAME));
}

TEST_F(ButtonTest, OwnerDrawnButtonsAskTheirParent)
{
    HWND host = MakeHost();
    // Static so that the handler, which captures nothing, can reach it; cleared because it
    // outlives the test.
    static std::vector<DRAWITEMSTRUCT> drawn;
    drawn.clear();
    SetHostHandler([](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT& r) {
        if (msg != WM_DRAWITEM) return false;
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        // The structure is valid only while the message is handled, so a copy is kept. The device
        // context in the copy must not be used later.
        drawn.push_back(*dis);
        FillRect(dis->hDC, &dis->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        r = TRUE;
        return true;
    });
    HWND b = MakeControl("Button", "", BS_OWNERDRAW, 10, 10, 40, 20, host, 9);
    Pump();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().CtlType, ODT_BUTTON);
    EXPECT_EQ(drawn.back().CtlID, 9u);
    EXPECT_EQ(drawn.back().hwndItem, b);
    EXPECT_EQ(drawn.back().itemState & ODS_SELECTED, 0u);
    // The middle of the 40 x 20 button is black only if the handler's painting reached the screen.
    EXPECT_EQ(Shot().At(b, 20, 10), RGB(0, 0, 0));
    MouseDown(b, 5, 5);
    Pump();
    EXPECT_TRUE(drawn.back().itemState & ODS_SELECTED);
    EXPECT_TRUE(drawn.back().itemState & ODS_FOCUS);
    MouseUp();
    Pump();
    EXPECT_EQ(Codes(9), (std::vector<int>{BN_CLICKED}));
}

}  // namespace
