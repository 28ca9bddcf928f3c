/*
 * Runs a resource dialog through its life: loading and storing values, failing a range check,
 * cancelling, ending during initialisation, updating controls at idle time, and living without a
 * modal loop. The modal tests fill a script before DoModal; the dialog's idle handler runs one
 * step at a time, so the input a step injects is processed before the next step looks at the
 * outcome. Expectations inside a step see the live window, while those after DoModal see the
 * member variables. The last test has a plain dialog procedure in the system's role, with a
 * framework object attached to its window.
 */
#include "MfcTestIds.h"
#include "MfcTestSupport.h"
#include "win32/controls/Controls.h"

#include <functional>

using namespace mfctest;

namespace {

// The dialog of the template IDD_VALUE: a number from 1 to 100, a check box and a radio group.
// Whenever the dialog has nothing to do (WM_KICKIDLE) it runs the next step of a script, which
// plays the user's part with injected input.
class CValueDialog : public CDialog {
public:
    explicit CValueDialog(CWnd* pParent = nullptr) : CDialog(IDD_VALUE, pParent) {}

    // The start values show up in the expectations: "5" is the text first loaded, and 5 must still
    // be here after a cancel.
    int m_value = 5;
    int m_enabled = 0;
    // Zero-based position in the radio group: 1 checks IDC_LEVEL_HIGH, and choosing IDC_LEVEL_LOW
    // stores 0.
    int m_level = 1;
    std::vector<std::function<void(CValueDialog&)>> script;
    size_t step = 0;
    // Counts the idle periods begun, not the idle calls: only a call with count 0 adds to it.
    int idleUpdates = 0;
    // FALSE makes OnUpdateApply pass the update on, as if the button had no update handler.
    BOOL handleApply = TRUE;
    BOOL initResult = TRUE;

    BOOL OnInitDialog() override
    {
        // The base class loads the controls through DoDataExchange, so m_value must be set before
        // the dialog is started.
        CDialog::OnInitDialog();
        if (!initResult) EndDialog(17);
        return TRUE;
    }
    // Serves both directions, loading and storing. The range check has to follow the exchange of
    // its own control directly, because a failure returns the focus to the control exchanged last.
    // When storing, m_value is already overwritten when the check fails.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_VALUE, m_value);
        DDV_MinMaxInt(pDX, m_value, 1, 100);
        DDX_Check(pDX, IDC_ENABLED, m_enabled);
        DDX_Radio(pDX, IDC_LEVEL_LOW, m_level);
    }
    // The modal loop sends this when its queue is empty; count is 0 for the first call after a
    // message and then rises. A nonzero answer asks for another call, so the script goes on
    // without new messages; after the last step the answer is 0 and the loop waits.
    LRESULT OnKickIdle(WPARAM, LPARAM count)
    {
        if (count == 0) {
            UpdateDialogControls(this, TRUE);
            ++idleUpdates;
        }
        // The index moves on before the step runs, so a step is not run twice even if it causes
        // further idle calls.
        if (step < script.size()) script[step++](*this);
        return step < script.size();
    }
    // Reads the variable m_enabled, not the check box, so a tick in the box has no effect here
    // until the variable changes too.
    void OnUpdateApply(CCmdUI* pCmdUI)
    {
        if (!handleApply) {
            pCmdUI->ContinueRouting();
            return;
        }
        pCmdUI->Enable(m_enabled != 0);
        pCmdUI->SetText("Anwenden");
    }
    HWND item(int id) { return ::GetDlgItem(m_hWnd, id); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CValueDialog, CDialog)
    ON_MESSAGE(WM_KICKIDLE, &CValueDialog::OnKickIdle)
    ON_UPDATE_COMMAND_UI(IDC_APPLY, &CValueDialog::OnUpdateApply)
END_MESSAGE_MAP()

void type(const char* text)
{
    for (const char* p = text; *p; ++p) {
        // Letter keys have the code of the capital, digit keys that of the digit: 'a' (0x61)
        // becomes 0x41, '4' stays 0x34. Other characters pass unchanged, so text should keep to
        // letters and digits.
        BYTE vk = static_cast<BYTE>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
        korvelin::user::InjectKey(vk, true, *p);
        korvelin::user::InjectKey(vk, false);
    }
}

void press(BYTE vk)
{
    korvelin::user::InjectKey(vk, true);
    korvelin::user::InjectKey(vk, false);
}

class DialogTest : public FrameworkTest {};

TEST_F(DialogTest, OkStoresTheControlsThroughDataExchange)
{
    CValueDialog dlg;
    dlg.script = {
        [](CValueDialog& d) {
            // Loaded from the variables by OnInitDialog.
            char text[16];
            GetWindowTextA(d.item(IDC_VALUE), text, sizeof text);
            EXPECT_STREQ("5", text);
            EXPECT_EQ(BST_CHECKED, SendMessageA(d.item(IDC_LEVEL_HIGH), BM_GETCHECK, 0, 0));
            EXPECT_EQ(d.item(IDC_VALUE), GetFocus());
            // Selects the whole text so that the typed "42" replaces the "5" instead of joining
            // it.
            SendMessageA(d.item(IDC_VALUE), EM_SETSEL, 0, -1);
            type("42");
        },
        [](CValueDialog& d) {
            CheckDlgButton(d.m_hWnd, IDC_ENABLED, BST_CHECKED);
            CheckRadioButton(d.m_hWnd, IDC_LEVEL_LOW, IDC_LEVEL_HIGH, IDC_LEVEL_LOW);
            // Return is taken as OK, which stores the controls through DoDataExchange before the
            // dialog ends.
            press(VK_RETURN);
        },
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    // The window is gone by now, so these values can only have come from the exchange on OK: 42
    // typed, the box ticked, and the first radio button as index 0.
    EXPECT_EQ(42, dlg.m_value);
    EXPECT_EQ(1, dlg.m_enabled);
    EXPECT_EQ(0, dlg.m_level);
    EXPECT_EQ(nullptr, dlg.m_hWnd);
    EXPECT_TRUE(App().boxes.empty());
}

TEST_F(DialogTest, FailedValidationKeepsTheDialogOpenAtTheControl)
{
    CValueDialog dlg;
    dlg.script = {
        [](CValueDialog& d) {
            SendMessageA(d.item(IDC_VALUE), EM_SETSEL, 0, -1);
            // 0 parses as a number but lies below the minimum of 1, so the range check fails
            // rather than the parsing.
            type("0");
            press(VK_RETURN);
        },
        [](CValueDialog& d) {
            // The range check told the user and put the focus back, the text selected.
            ASSERT_EQ(1u, App().boxes.size());
            EXPECT_EQ("Please enter an integer between 1 and 100.", App().boxes[0].text);
            EXPECT_EQ(AFX_IDP_PARSE_INT_RANGE, App().boxes[0].id);
            EXPECT_EQ(d.item(IDC_VALUE), GetFocus());
            type("7");
            press(VK_RETURN);
        },
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(7, dlg.m_value);
}

// Cancel ends the dialog without an exchange, so the typed 99 never reaches m_value.
TEST_F(DialogTest, EscapeCancelsWithoutStoring)
{
    CValueDialog dlg;
    dlg.script = {[](CValueDialog&) {
        type("99");
        press(VK_ESCAPE);
    }};
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(5, dlg.m_value);
}

TEST_F(DialogTest, ModalDialogIsCentredAndItsOwnerDisabled)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPED | WS_VISIBLE, 100, 100, 800, 600, nullptr, nullptr));
    CValueDialog dlg(&owner);
    dlg.script = {[&owner](CValueDialog& d) {
        EXPECT_FALSE(owner.IsWindowEnabled());
        EXPECT_NE(0u, d.m_nFlags & WF_MODALLOOP);
        CRect ownerRect, rect;
        owner.GetWindowRect(&ownerRect);
        d.GetWindowRect(&rect);
        // One pixel of tolerance, since halving an odd width or height rounds.
        EXPECT_NEAR(ownerRect.CenterPoint().x, rect.CenterPoint().x, 1);
        EXPECT_NEAR(ownerRect.CenterPoint().y, rect.CenterPoint().y, 1);
        // EndDialog takes any number as the result; DoModal hands back IDC_APPLY unchanged.
        d.EndDialog(IDC_APPLY);
    }};
    EXPECT_EQ(IDC_APPLY, dlg.DoModal());
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.DestroyWindow();
}

TEST_F(DialogTest, EndDialogDuringInitialisationEndsAtOnce)
{
    CValueDialog dlg;
    dlg.initResult = FALSE;
    // The 17 comes from EndDialog in OnInitDialog. No idle call may happen in between, which the
    // zero count proves.
    EXPECT_EQ(17, dlg.DoModal());
    EXPECT_EQ(0, dlg.idleUpdates);
}

TEST_F(DialogTest, IdleUpdatesEnableAndDisableTheControls)
{
    CValueDialog dlg;
    dlg.script = {
        [](CValueDialog& d) {
            // Apply follows the check box; OK and Cancel have handlers; the check box and the
            // radio buttons need none.
            EXPECT_FALSE(IsWindowEnabled(d.item(IDC_APPLY)));
            char text[32];
            GetWindowTextA(d.item(IDC_APPLY), text, sizeof text);
            EXPECT_STREQ("Anwenden", text);
            EXPECT_TRUE(IsWindowEnabled(d.item(IDOK)));
            EXPECT_TRUE(IsWindowEnabled(d.item(IDC_ENABLED)));
            EXPECT_TRUE(IsWindowEnabled(d.item(IDC_LEVEL_LOW)));
            CheckDlgButton(d.m_hWnd, IDC_ENABLED, BST_CHECKED);
            // The variable is set by hand because no data exchange runs between the steps and
            // OnUpdateApply looks only at the variable.
            d.m_enabled = 1;
            // An empty message starts a new idle period, so the next call comes with count 0 and
            // updates the controls before the next step checks them. Without it the count would be
            // 1 and the update would be left out.
            PostMessageA(d.m_hWnd, WM_NULL, 0, 0);
        },
        [](CValueDialog& d) {
            EXPECT_TRUE(IsWindowEnabled(d.item(IDC_APPLY)));
            // Without a handler taking it, a push button is disabled.
            d.handleApply = FALSE;
            PostMessageA(d.m_hWnd, WM_NULL, 0, 0);
        },
        [](CValueDialog& d) {
            EXPECT_FALSE(IsWindowEnabled(d.item(IDC_APPLY)));
            d.EndDialog(IDCANCEL);
        },
    };
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    // One update precedes the first step, and each of the two posted messages brings another.
    EXPECT_GE(dlg.idleUpdates, 3);
}

TEST_F(DialogTest, ModelessDialogFromTheResources)
{
    CValueDialog dlg;
    // There is no modal loop here and so no script; the test calls the dialog directly.
    ASSERT_TRUE(dlg.Create(IDD_VALUE));
    EXPECT_EQ(&dlg, CWnd::FromHandlePermanent(dlg.m_hWnd));
    CString text;
    dlg.GetDlgItemText(IDC_VALUE, text);
    EXPECT_STREQ("5", text);
    dlg.SetDlgItemText(IDC_VALUE, "abc");
    // "abc" fails in the parsing, before the range check, and so gives a different message from a
    // number out of range.
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    ASSERT_EQ(1u, App().boxes.size());
    EXPECT_EQ("Please enter an integer.", App().boxes[0].text);
    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_EQ(nullptr, dlg.m_hWnd);
}

}  // namespace

namespace {

// A dialog that a system dialog function runs: its procedure closes it; the framework object is
// attached by the dialog's hook, as the file dialogs do.
class CValueCommonDialog : public CCommonDialog {
public:
    CValueCommonDialog() : CCommonDialog(nullptr) {}
    int m_value = 8;
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_VALUE, m_value);
        DDV_MinMaxInt(pDX, m_value, 1, 100);
    }
};

// The commands that got through the framework object to the system's procedure; one held back by a
// failed check is missing here.
std::vector<WPARAM> g_closedWith;

// Takes the waiting object from the thread state on WM_INITDIALOG and attaches it. From then on
// the object sees messages first, and a command arrives here only if the object passes it on. The
// procedure just records it and leaves the window to the test.
INT_PTR systemDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    AFX_THREAD_STATE* state = AfxGetThreadState();
    if (message == WM_INITDIALOG && state->m_pAlternateWndInit && !CWnd::FromHandlePermanent(hDlg)) {
        CDialog* dlg = static_cast<CDialog*>(state->m_pAlternateWndInit);
        // Cleared at once so that a later window does not pick up the same object.
        state->m_pAlternateWndInit = nullptr;
        // Attached before OnInitDialog, which needs the window to load the controls.
        dlg->SubclassWindow(hDlg);
        dlg->OnInitDialog();
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        g_closedWith.push_back(LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogTest, CommonDialogStoresOnOkAndLeavesClosingToItsProcedure)
{
    struct Case {
        const char* text;
        WPARAM command;
        int value;
        std::vector<WPARAM> closed;
        size_t boxes;
    } cases[] = {
        {"12", IDOK, 12, {IDOK}, 0},
        // The value is stored before the range check fails; the dialog stays open.
        {"500", IDOK, 500, {}, 1},
        {"13", IDCANCEL, 8, {IDCANCEL}, 0},
    };
    // The system dialog function makes sure of its controls.
    korvelin::controls::RegisterStandardControls();
    for (const Case& c : cases) {
        g_closedWith.clear();
        App().boxes.clear();
        CValueCommonDialog dlg;
        // Set before the call because WM_INITDIALOG arrives while CreateDialogParamA is still
        // running.
        AfxGetThreadState()->m_pAlternateWndInit = &dlg;
        HWND hDlg = CreateDialogParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDD_VALUE), nullptr, systemDialogProc, 0);
        ASSERT_NE(nullptr, hDlg);
        ASSERT_EQ(&dlg, CWnd::FromHandlePermanent(hDlg));
        CString loaded;
        dlg.GetDlgItemText(IDC_VALUE, loaded);
        EXPECT_STREQ("8", loaded);
        dlg.SetDlgItemText(IDC_VALUE, c.text);
        dlg.SendMessage(WM_COMMAND, c.command);
        // For "500" the variable changes to 500, one box appears and IDOK is held back; for "13"
        // with IDCANCEL nothing is exchanged and 8 remains.
        EXPECT_EQ(c.value, dlg.m_value) << c.text;
        EXPECT_EQ(c.closed, g_closedWith) << c.text;
        EXPECT_EQ(c.boxes, App().boxes.size()) << c.text;
        DestroyWindow(hDlg);
        EXPECT_EQ(nullptr, dlg.m_hWnd);
    }
}

}  // namespace
