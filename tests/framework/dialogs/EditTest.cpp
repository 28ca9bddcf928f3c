/*
 * Checks the path between the text of an edit control and the variable bound to it, in a dialog
 * made from resource 3008. Each test binds controls to local variables, adds them before Create,
 * and then compares text, variable, notifications and recorded message boxes. UpdateData(TRUE,
 * ...) reads the fields into the variables and UpdateData(FALSE, ...) shows the variables again.
 * Typing can also commit through a timer, while stepping and slider moves commit at once. The
 * fixture sets the number separators, so the expected texts do not depend on the machine's locale.
 */
#include "DialogTestSupport.h"

#include "framework/core/FormulaEvaluator.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFDPICB.h"
#include "framework/dialogs/CAFDialogImpl.h"
#include "framework/dialogs/CAFLongEdit.h"
#include "framework/dialogs/CAFStringEdit.h"
#include "framework/dialogs/CAFUFloatEdit.h"
#include "framework/dialogs/CDPIEdit.h"

#include <cmath>

using namespace dlgtest;

namespace {

// Registered messages get their numbers at run time, so they are looked up by name here and cannot
// be compile-time constants.
const UINT wmSetTimeout = RegisterWindowMessageA(AFMSG_SET_TIMEOUT);
const UINT wmSpinUpDown = RegisterWindowMessageA(AFMSG_SPIN_BUTTON_CTRL_UP_DOWN);

constexpr int kMetre = 5;
constexpr int kCentimetre = 4;

// Records each change notification with its lParam, which tells the sources apart: the tests
// expect 0 after a typed entry and 1 after a slider move.
class EditDialog : public CAFDialogImpl {
public:
    EditDialog() : CAFDialogImpl(3008) {}
    void OnControlChanged(CWnd* control, LPARAM lParam) override { changes.emplace_back(control, lParam); }
    std::vector<std::pair<CWnd*, LPARAM>> changes;
};

CString textOf(CWnd* w)
{
    CString t;
    w->GetWindowText(t);
    return t;
}

// Imitates a click on a spin button by sending the edit the record such a click would carry. A
// positive delta raises the value. The record may live on the stack because SendMessage returns
// only after it was handled.
void step(CWnd* edit, int delta)
{
    NMUPDOWN record{};
    record.iDelta = delta;
    edit->SendMessage(wmSpinUpDown, 0, reinterpret_cast<LPARAM>(&record));
}

class EditTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The locale is global state, so the previous one is kept here and put back in TearDown;
        // otherwise the separators would leak into later tests.
        saved = GetFormulaLocale();
        // The separators of an English system: '.' decimal, ',' thousands.
        FormulaLocale locale;
        locale.thousands = ",";
        locale.decimal = ".";
        locale.dotIsDecimal = true;
        SetFormulaLocale(locale);
    }
    void TearDown() override
    {
        SetFormulaLocale(saved);
        DialogTest::TearDown();
    }
    FormulaLocale saved;
};

}  // namespace

TEST_F(EditTest, FloatTextsShowAsFewDecimalsAsNeededAndAnUnchangedTextKeepsTheValue)
{
    // The minimum pads but does not cut an enabled field: with 1, 3 shows as "3.0" and 3.25 keeps
    // both decimals. In a disabled field 3.75 with the same minimum is rounded to "3.8".
    struct Case {
        float value;
        int minimumDecimals;
        bool enabled;
        const char* text;
    } cases[] = {
        {1.5f, 0, true, "1.5"},  {2.0f, 0, true, "2"},     {3.0f, 1, true, "3.0"},
        {3.25f, 1, true, "3.25"}, {3.75f, 1, false, "3.8"}, {0.123456f, 0, true, "0.12"},
    };
    for (const Case& c : cases) {
        float value = c.value;
        EditDialog dialog;
        auto* edit = new CAFFloatEdit(&value, c.minimumDecimals);
        dialog.AddControl(edit, 1501);
        ASSERT_TRUE(dialog.Create(3008, nullptr));
        if (!c.enabled) {
            edit->EnableWindow(FALSE);
            // The text is written again after disabling, because it was first formatted while the
            // field was still enabled.
            dialog.UpdateData(FALSE, TRUE);
        }
        EXPECT_EQ(textOf(edit), c.text) << c.value;
        // Overwriting the variable proves that the next call really stores something. For
        // 0.123456, shown as "0.12", the full value must come back and not 0.12.
        value = -1.0f;
        EXPECT_TRUE(dialog.UpdateData(TRUE, FALSE));
        EXPECT_EQ(value, c.value) << "the shown value, not the text, is stored";
        dialog.DestroyWindow();
    }
}

TEST_F(EditTest, TypedFormulasAreEvaluatedAndBadEntriesAreRefusedWithTheirMessages)
{
    float length = 1.0f;
    int count = 25;
    EditDialog dialog;
    auto* lengthEdit = dialog.AddUnitFloatEdit(kMetre, &length, 1501);
    auto* countEdit = new CDPIEdit(&count, 18);
    dialog.AddControl(countEdit, 1502);
    ASSERT_TRUE(dialog.Create(3008, nullptr));
    dialog.ShowWindow(SW_SHOW);
    // Control 2301 is the unit label that goes with the length field; it is filled from the unit
    // given to AddUnitFloatEdit.
    EXPECT_EQ(textOf(dialog.GetDlgItem(2301)), "m");
    EXPECT_EQ(textOf(lengthEdit), "1.000");

    lengthEdit->SetWindowText("2*PI");
    EXPECT_TRUE(dialog.UpdateData(TRUE, FALSE));
    EXPECT_NEAR(length, 6.2831853f, 1e-6);

    // A formula error: its message, the focus and the caret at the error; the value stays.
    lengthEdit->SetWindowText("3 + * 4");
    EXPECT_FALSE(dialog.UpdateData(TRUE, FALSE));
    ASSERT_EQ(App().boxes.size(), 1u);
    EXPECT_EQ(App().boxes[0].type, static_cast<UINT>(MB_ICONERROR | MB_HELP));
    EXPECT_EQ(App().boxes[0].id, static_cast<UINT>(AF_FORMULA_SYNTAX_ERROR));
    EXPECT_EQ(GetFocus(), lengthEdit->m_hWnd);
    int start = -1, end = -1;
    lengthEdit->GetSel(start, end);
    // Equal ends mean a bare caret with no selection, and a start above 0 means it was moved into
    // the text to the place of the error.
    EXPECT_EQ(start, end);
    EXPECT_GT(start, 0);
    EXPECT_NEAR(length, 6.2831853f, 1e-6);

    // A resolution below 18 is refused with message 52001; silently nothing is shown.
    lengthEdit->SetWindowText("1");
    countEdit->SetWindowText("10");
    App().boxes.clear();
    // With TRUE as second argument a bad entry still makes the call fail, but no box appears. The
    // same call with FALSE then reports it.
    EXPECT_FALSE(dialog.UpdateData(TRUE, TRUE));
    EXPECT_TRUE(App().boxes.empty());
    EXPECT_FALSE(dialog.UpdateData(TRUE, FALSE));
    ASSERT_EQ(App().boxes.size(), 1u);
    EXPECT_EQ(App().boxes[0].text, "Der Wert muss mindestens 18 betragen.");
    EXPECT_EQ(App().boxes[0].id, 52001u);
    EXPECT_EQ(count, 25);
    EXPECT_EQ(GetFocus(), countEdit->m_hWnd);
    countEdit->GetSel(start, end);
    // A range error selects the whole entry, here the two characters of "10", so that typing
    // replaces it. The formula error above only placed the caret.
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 2);

    // The unit changes: the value is shown again in centimetres, the label follows.
    lengthEdit->SetWindowText("1.5");
    countEdit->SetWindowText("300");
    EXPECT_TRUE(dialog.UpdateData(TRUE, FALSE));
    lengthEdit->SetUnit(kCentimetre, true, 0);
    // 1.5 m are 150 cm. Metres are shown with three decimals and centimetres with one, hence
    // "150.0".
    EXPECT_EQ(textOf(lengthEdit), "150.0");
    EXPECT_EQ(textOf(dialog.GetDlgItem(2301)), "cm");
    EXPECT_EQ(count, 300);
    dialog.DestroyWindow();
}

TEST_F(EditTest, AGermanUserSeesDecimalCommasAndTypesEitherSeparator)
{
    FormulaLocale german;
    german.thousands = ".";
    german.decimal = ",";
    // The dot counts as a decimal sign although it is also the thousands separator here, so "2.25"
    // is read as 2.25 and not as 225.
    german.dotIsDecimal = true;
    SetFormulaLocale(german);
    float length = 1.5f;
    EditDialog dialog;
    auto* edit = dialog.AddUnitFloatEdit(kMetre, &length, 1501);
    edit->SetMaximum(10.5f);
    ASSERT_TRUE(dialog.Create(3008, nullptr));
    dialog.ShowWindow(SW_SHOW);
    EXPECT_EQ(textOf(edit), "1,500");

    // The three entries all give 2.25, the last one as 4.5 / 2. That number is exact in binary,
    // which allows the comparison without a tolerance.
    for (const char* typed : {"2,25", "2.25", "4,5/2"}) {
        edit->SetWindowText(typed);
        EXPECT_TRUE(dialog.UpdateData(TRUE, FALSE)) << typed;
        EXPECT_EQ(length, 2.25f) << typed;
    }
    // What the edit shows reads back unchanged, also after stepping a decimal.
    dialog.UpdateData(FALSE, TRUE);
    EXPECT_EQ(textOf(edit), "2,250");
    // Position 4 of "2,250" lies behind the 5, the hundredths digit, so one step adds 0.01 and
    // gives 2.26.
    edit->SetSel(4, 4);
    step(edit, 1);
    EXPECT_EQ(textOf(edit), "2,260");
    EXPECT_NEAR(length, 2.26f, 1e-6);

    // The range message names the limit as the field shows it.
    edit->SetWindowText("12");
    EXPECT_FALSE(dialog.UpdateData(TRUE, FALSE));
    ASSERT_EQ(App().boxes.size(), 1u);
    EXPECT_NE(App().boxes[0].text.find("10,500"), std::string::npos) << App().boxes[0].text;
    dialog.DestroyWindow();
}

TEST_F(EditTest, TypingCommitsAfterTheDelayOrAtOnceWithoutOne)
{
    float length = 1.0f;
    EditDialog dialog;
    auto* edit = dialog.AddUnitFloatEdit(kMetre, &length, 1501);
    ASSERT_TRUE(dialog.Create(3008, nullptr));
    dialog.ShowWindow(SW_SHOW);
    EXPECT_EQ(edit->GetCommitDelay(), 250);
    // A delay no loaded machine outruns: the test says when it is over.
    edit->SendMessage(wmSetTimeout, 60000, 1);
    edit->SetFocus();
    // Selecting everything makes the first typed character replace "1.000" instead of being
    // inserted into it.
    edit->SetSel(0, -1);
    TypeText("2.5");
    Pump();
    EXPECT_TRUE(dialog.changes.empty());
    EXPECT_TRUE(edit->GetFlags() & AF_EDIT_CHANGE_PENDING);
    EXPECT_EQ(length, 1.0f);
    // Sending the timer message directly stands for the end of the delay, so the test neither
    // waits nor depends on the machine's speed.
    edit->SendMessage(WM_TIMER, AF_EDIT_COMMIT_TIMER, 0);  // the delay is over
    ASSERT_EQ(dialog.changes.size(), 1u);
    EXPECT_EQ(dialog.changes[0], std::make_pair(static_cast<CWnd*>(edit), LPARAM{0}));
    EXPECT_EQ(length, 2.5f);

    // With no delay every keystroke commits; an unfinished formula waits.
    edit->SendMessage(wmSetTimeout, 0, 1);
    // The new characters follow the "2.5" already there. After '*' the text cannot be evaluated,
    // after '2' it is 2.5 * 2 = 5, so the two keystrokes add one notification.
    TypeText("*2");
    Pump();
    EXPECT_EQ(dialog.changes.size(), 2u);  // "2.5*" does not parse: still pending
    EXPECT_EQ(length, 5.0f);
    dialog.DestroyWindow();
}

TEST_F(EditTest, SteppingChangesTheDigitLeftOfTheCaretAndStopsAtTheLimits)
{
    int count = 1234;
    float length = 0.3048f * 5 + 0.0254f * 11;  // 5 feet 11 inches
    EditDialog dialog;
    auto* countEdit = dialog.AddLongEdit(&count, 1502);
    countEdit->SetMaximum(1310);
    auto* feetEdit = dialog.AddUnitFloatEdit(AF_UNIT_FEET_INCHES, &length, 1505);
    ASSERT_TRUE(dialog.Create(3008, nullptr));
    dialog.ShowWindow(SW_SHOW);

    struct Case {
        int delta;
        const char* text;
    } cases[] = {{1, "1300"}, {-1, "1200"}, {-1, "1100"}};
    // Position 2 of "1234" lies behind the hundreds digit, so a step is worth 100. The digits to
    // its right become zero: 1234 goes to 1300, not to 1334.
    countEdit->SetSel(2, 2);
    for (const Case& c : cases) {
        step(countEdit, c.delta);
        EXPECT_EQ(textOf(countEdit), c.text);
        // The caret stays after the stepped digit, and the next selection request is dropped.
        int start = -1, end = -1;
        countEdit->GetSel(start, end);
        EXPECT_EQ(start, 2);
        // This request would select the whole text. Because it is dropped, the caret remains
        // behind the hundreds digit and the next case steps by 100 again.
        countEdit->SetSel(0, -1);
    }
    EXPECT_EQ(count, 1100);  // stepping commits at once
    // Behind the first digit a step is worth 1000, so 1100 would become 2100; the result is held
    // at the maximum of 1310.
    countEdit->SetSel(1, 1);
    step(countEdit, 1);  // 2100 is beyond the maximum
    EXPECT_EQ(textOf(countEdit), "1310");
    EXPECT_EQ(count, 1310);

    // The up-down made for the edit steps it too, and keeps its own position.
    HWND upDown = countEdit->GetUpDown();
    ASSERT_NE(upDown, nullptr);
    countEdit->SetWindowText("1200");
    countEdit->SetSel(2, 2);
    countEdit->SetFocus();
    RECT r;
    GetWindowRect(upDown, &r);
    // Two pixels above the lower edge is inside the down button, so the click takes 100 from 1200.
    ClickAt((r.left + r.right) / 2, r.bottom - 2);
    Pump();
    EXPECT_EQ(textOf(countEdit), "1100");
    EXPECT_EQ(SendMessageA(upDown, UDM_GETPOS32, 0, 0), 0);

    // Feet and inches: stepping the inches of 5' 11" carries into the feet.
    CString text = textOf(feetEdit);
    ASSERT_NE(text.Find("11\""), -1) << text.GetString();
    // The caret goes behind both digits of "11", so the step is worth one inch: 71 inches become
    // 72, which is 6 feet or 1.8288 m.
    int inchCaret = text.Find("11") + 2;
    feetEdit->SetSel(inchCaret, inchCaret);
    step(feetEdit, 1);
    EXPECT_NEAR(length, 0.3048f * 6, 1e-5);
    EXPECT_NE(textOf(feetEdit).Find("6'"), -1) << textOf(feetEdit).GetString();
    dialog.DestroyWindow();
}

TEST_F(EditTest, EnterStaysInAMultiLineEditThatWantsIt)
{
    CString note, title;
    EditDialog dialog;
    dialog.AddStringEdit(&title, 1503);
    dialog.AddStringEdit(&note, 1504);
    ASSERT_TRUE(dialog.Create(3008, nullptr));
    dialog.ShowWindow(SW_SHOW);
    // Injected keys go to the window with the focus, so the focus must be set before typing.
    dialog.GetDlgItem(1504)->SetFocus();
    TypeText("ab");
    PressKey(VK_RETURN, '\r');
    TypeText("c");
    Pump();
    // The dialog being visible shows that Enter was not passed on to the OK button; the edit
    // stored it as a line break, "\r\n".
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_EQ(textOf(dialog.GetDlgItem(1504)), "ab\r\nc");

    dialog.GetDlgItem(1503)->SetFocus();
    TypeText("Titel");
    PressKey(VK_RETURN, '\r');
    Pump();
    EXPECT_FALSE(dialog.IsWindowVisible());  // OK closed the dialog and stored the texts
    EXPECT_EQ(title, "Titel");
    EXPECT_EQ(note, "ab\r\nc");
    dialog.DestroyWindow();
}

TEST_F(EditTest, TheResolutionComboEditsItsValueInTheField)
{
    int dpi = 180;
    EditDialog dialog;
    auto* combo = new CAFDPICB(&dpi);
    dialog.AddControl(combo, 1506);
    ASSERT_TRUE(dialog.Create(3008, nullptr));
    dialog.ShowWindow(SW_SHOW);
    ASSERT_EQ(combo->GetCount(), 5);
    CString first;
    combo->GetLBText(0, first);
    EXPECT_EQ(first, "72");
    EXPECT_EQ(textOf(combo->GetEdit()), "180");
    combo->SetCurSel(3);  // 600
    // The edit's text is set to match the chosen list entry, since UpdateData is expected to store
    // what the field shows.
    combo->GetEdit()->SetWindowText("600");
    EXPECT_TRUE(dialog.UpdateData(TRUE, FALSE));
    EXPECT_EQ(dpi, 600);
    combo->GetEdit()->SetWindowText("10");
    EXPECT_FALSE(dialog.UpdateData(TRUE, FALSE));
    EXPECT_EQ(App().boxes.size(), 1u);
    // A refused entry leaves the last accepted value in the variable.
    EXPECT_EQ(dpi, 600);
    dialog.DestroyWindow();
}

TEST_F(EditTest, ASliderFollowsTheValueAndMovesIt)
{
    float length = 1.5f;
    EditDialog dialog;
    auto* edit = new CAFFloatEdit(&length, 0);
    // The slider counts hundredths of the value: 1.5 stands at position 150, and the range from 0
    // to 500 covers 0 to 5.
    edit->SetSlider(1507, 0, 500);
    dialog.AddControl(edit, 1501);
    ASSERT_TRUE(dialog.Create(3008, nullptr));
    dialog.ShowWindow(SW_SHOW);
    CWnd* slider = dialog.GetDlgItem(1507);
    EXPECT_EQ(slider->SendMessage(TBM_GETPOS, 0, 0), 150);
    EXPECT_EQ(slider->SendMessage(TBM_GETRANGEMAX, 0, 0), 500);

    slider->SendMessage(TBM_SETPOS, TRUE, 275);
    // TBM_SETPOS moves the thumb without telling the parent, so the scroll message that a user's
    // drag would cause is sent by hand. Its high word carries the position, 275, which becomes
    // 2.75.
    dialog.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 275), reinterpret_cast<LPARAM>(slider->m_hWnd));
    EXPECT_EQ(textOf(edit), "2.75");
    EXPECT_EQ(length, 2.75f);  // committed at once
    ASSERT_FALSE(dialog.changes.empty());
    EXPECT_EQ(dialog.changes.back(), std::make_pair(static_cast<CWnd*>(edit), LPARAM{1}));

    edit->SetWindowText("4");
    // The other direction: committing the typed 4 moves the slider to 400.
    edit->SendMessage(WM_TIMER, AF_EDIT_COMMIT_TIMER, 0);
    EXPECT_EQ(slider->SendMessage(TBM_GETPOS, 0, 0), 400);
    dialog.DestroyWindow();
}
