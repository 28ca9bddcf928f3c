/*
 * Checks how the dialog base class restores and stores its placement, fits rectangles into bounds,
 * answers tooltip requests and brackets modal runs. The placement tests write values to the ini
 * file, create a dialog in a given mode and compare the window rectangle, or store a moved dialog
 * and read the keys back. PlacementDialog keeps what RestorePlacement returned, which tells a
 * dialog that was placed from one left to be centred. The modal test reads the log that the test
 * application keeps of starting and ending runs.
 */
#include "DialogTestSupport.h"

#include "framework/dialogs/CAFDialogBase.h"
#include "win32/kernel/Profile.h"
#include "win32/user/Input.h"
#include "win32/user/Monitors.h"

#include <stdexcept>

using namespace dlgtest;

namespace {

constexpr UINT kDialog = 3000;

class PlacementDialog : public CAFDialogBase {
public:
    // The mode must be set before Create, because the placement is restored while the window is
    // being created.
    explicit PlacementDialog(int mode) : CAFDialogBase(kDialog, nullptr) { m_placementMode = mode; }
    // FALSE means that a position or size has been applied, TRUE leaves the dialog to be centred.
    // The initial -1 would show that the function was never called.
    BOOL RestorePlacement() override
    {
        restoreResult = CAFDialogBase::RestorePlacement();
        return restoreResult;
    }
    BOOL restoreResult = -1;
};

RECT windowRect(CWnd& w)
{
    RECT r;
    w.GetWindowRect(&r);
    return r;
}

class DialogBaseTest : public DialogTest {
protected:
    void write(const char* section, const char* key, const char* value)
    {
        WritePrivateProfileStringA(section, key, value, IniPath().c_str());
    }
    std::string read(const char* section, const char* key)
    {
        char buffer[256] = {};
        // The default text tells a missing key from one with an empty value.
        GetPrivateProfileStringA(section, key, "<none>", buffer, sizeof buffer, IniPath().c_str());
        return buffer;
    }
};

}  // namespace

TEST_F(DialogBaseTest, StoredPositionAndSizeAreRestoredAsTheModeAsks)
{
    // Mode 10 with no stored x: only the size comes back, and the dialog is not centred.
    write("dlgPosDflt 3000", "dblClkX", "-1");
    write("dlgPosDflt 3000", "dblClkY", "40");
    write("dlgPosDflt 3000", "dblClkWidth", "420");
    write("dlgPosDflt 3000", "dblClkHeight", "310");
    // This mode uses a section that carries the dialog id, while the shared mode below uses the
    // same name without an id.
    PlacementDialog sized(AF_PLACE_STORED_RECT);
    ASSERT_TRUE(sized.Create(kDialog, nullptr));
    EXPECT_EQ(sized.restoreResult, FALSE);
    RECT r = windowRect(sized);
    EXPECT_EQ(r.right - r.left, 420);
    EXPECT_EQ(r.bottom - r.top, 310);

    // Mode 7 stores all four keys in the shared section but restores only the position.
    PlacementDialog shared(AF_PLACE_SHARED_POSITION);
    ASSERT_TRUE(shared.Create(kDialog, nullptr));
    EXPECT_EQ(shared.restoreResult, TRUE);  // nothing stored yet: centred
    RECT before = windowRect(shared);
    // SWP_NOSIZE makes the two zeros for width and height count for nothing.
    shared.SetWindowPos(nullptr, 123, 45, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    shared.StorePlacement(0);
    EXPECT_EQ(read("dlgPosDflt", "dblClkX"), "123");
    EXPECT_EQ(read("dlgPosDflt", "dblClkY"), "45");
    EXPECT_EQ(read("dlgPosDflt", "dblClkWidth"), std::to_string(before.right - before.left));
    EXPECT_EQ(read("dlgPosDflt", "dblClkHeight"), std::to_string(before.bottom - before.top));
    write("dlgPosDflt", "dblClkWidth", "700");
    // The stored width was just changed to 700, so keeping the old width proves that this mode
    // ignores the size.
    PlacementDialog again(AF_PLACE_SHARED_POSITION);
    ASSERT_TRUE(again.Create(kDialog, nullptr));
    EXPECT_EQ(again.restoreResult, FALSE);
    r = windowRect(again);
    EXPECT_EQ(r.left, 123);
    EXPECT_EQ(r.top, 45);
    EXPECT_EQ(r.right - r.left, before.right - before.left);

    // Mode 9 reads only the size of its own section.
    write("dlgPosDflt 3000", "dblClkWidth", "0");
    PlacementDialog unsized(AF_PLACE_STORED_SIZE);
    ASSERT_TRUE(unsized.Create(kDialog, nullptr));
    // A width of 0 counts as no stored size, even though the height of 310 is still in the
    // section.
    EXPECT_EQ(unsized.restoreResult, TRUE);
}

TEST_F(DialogBaseTest, WindowPlacementRoundTripsThroughItsText)
{
    PlacementDialog first(AF_PLACE_STORED_PLACEMENT);
    ASSERT_TRUE(first.Create(kDialog, nullptr));
    first.SetWindowPos(nullptr, 210, 120, 380, 260, SWP_NOZORDER);
    first.StorePlacement(0);
    std::string text = read("dlgPosDflt 3000", "dblClkWindowPlacement");
    // The rectangle is stored by its edges, not its size: 210 + 380 gives 590 and 120 + 260 gives
    // 380. The last four numbers take 5 characters each with their separators, hence 20.
    EXPECT_EQ(text.substr(text.size() - 20), "; 210; 120; 590; 380") << text;

    PlacementDialog second(AF_PLACE_STORED_PLACEMENT);
    ASSERT_TRUE(second.Create(kDialog, nullptr));
    EXPECT_EQ(second.restoreResult, FALSE);
    RECT r = windowRect(second);
    EXPECT_EQ(r.left, 210);
    EXPECT_EQ(r.top, 120);
    EXPECT_EQ(r.right, 590);
    EXPECT_EQ(r.bottom, 380);
    EXPECT_FALSE(second.IsZoomed());

    // A stored show command 3 maximises after the normal rectangle was applied.
    write("dlgPosDflt 3000", "dblClkWindowPlacement", "0; 3; 0; 0; 0; 0; 100; 100; 400; 300");
    // The ten numbers follow the members of WINDOWPLACEMENT: flags, show command, minimised and
    // maximised position, then the normal rectangle.
    PlacementDialog maximised(AF_PLACE_STORED_PLACEMENT);
    ASSERT_TRUE(maximised.Create(kDialog, nullptr));
    EXPECT_TRUE(maximised.IsZoomed());
    // The length member has to be filled in before the call. The normal rectangle must survive
    // maximising, since it is where the window returns to when restored.
    WINDOWPLACEMENT wp{sizeof wp};
    maximised.GetWindowPlacement(&wp);
    EXPECT_EQ(wp.rcNormalPosition.left, 100);
    EXPECT_EQ(wp.rcNormalPosition.right, 400);
}

TEST(WindowPlacementText, EachOfTheFirstNineNumbersNeedsItsSeparator)
{
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"0; 1; 0; 0; 0; 0; 10; 20; 30; 40", true},
        {"0;1;0;0;0;0;10;20;30;40 anything after", true},
        {"0; 1; 0; 0; 0; 0; 10; 20; 30", false},  // nine values
        {"0; 1; 0; 0; 0; 0; 10; 20 ; 30; 40", false},  // blank before a separator
        {"", false},
    };
    for (const Case& c : cases) {
        // Left uninitialised, so the checks below pass only if the parser fills the members
        // itself, length included. After a failure the contents are not looked at.
        WINDOWPLACEMENT wp;
        EXPECT_EQ(ParseWindowPlacement(c.text, wp), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(wp.showCmd, 1u);
            EXPECT_EQ(wp.rcNormalPosition.bottom, 40);
            EXPECT_EQ(wp.length, sizeof wp);
        }
    }
}

TEST_F(DialogBaseTest, NineStoredValuesRestoreNothing)
{
    write("dlgPosDflt 3000", "dblClkWindowPlacement", "0; 1; 0; 0; 0; 0; 10; 20; 300");
    PlacementDialog dialog(AF_PLACE_STORED_PLACEMENT);
    ASSERT_TRUE(dialog.Create(kDialog, nullptr));
    EXPECT_EQ(dialog.restoreResult, TRUE);  // the platform's decision: centre
    RECT r = windowRect(dialog);
    // A text that breaks off must not be applied in part, so the left edge of 10 may not turn up.
    EXPECT_NE(r.left, 10);
}

TEST(FitRectInto, KeepsTheSizeAndPrefersTheLeftAndTopEdges)
{
    // The second rectangle overhangs the right bound by 50 and moves left by 50. The last one is
    // 1800 wide in 1600: aligning the right edge would put the left one at -200, so the left edge
    // is set to 0 and the right one overhangs.
    struct Case {
        RECT rect, bounds, expected;
    } cases[] = {
        {{10, 10, 110, 60}, {0, 0, 1600, 960}, {10, 10, 110, 60}},
        {{1550, 10, 1650, 60}, {0, 0, 1600, 960}, {1500, 10, 1600, 60}},
        {{-30, -20, 70, 30}, {0, 0, 1600, 960}, {0, 0, 100, 50}},
        {{100, 900, 300, 1100}, {0, 0, 1600, 960}, {100, 760, 300, 960}},
        {{200, 10, 2000, 60}, {0, 0, 1600, 960}, {0, 10, 1800, 60}},  // wider than the bounds
    };
    // The dialog is never created, as the calculation needs no window.
    PlacementDialog dialog(0);
    for (const Case& c : cases) {
        RECT r = c.rect;
        // The rectangle is changed in place and also returned, and the two must agree.
        RECT answered = dialog.FitRectInto(r, c.bounds);
        EXPECT_TRUE(EqualRect(&r, &c.expected)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        EXPECT_TRUE(EqualRect(&answered, &r));
    }
}

TEST_F(DialogBaseTest, CursorPlacementStaysOnTheMonitor)
{
    korvelin::user::InjectMouseMove(1590, 990);
    // The move has to be processed before the dialog asks for the cursor position.
    Pump();
    PlacementDialog dialog(AF_PLACE_AT_CURSOR);
    ASSERT_TRUE(dialog.Create(kDialog, nullptr));
    EXPECT_EQ(dialog.restoreResult, FALSE);
    MONITORINFO info{sizeof info};
    GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    RECT r = windowRect(dialog);
    // So close to the corner the dialog would overhang, so it is pushed back until it touches the
    // right and bottom edges of the work area.
    EXPECT_EQ(r.right, info.rcWork.right);
    EXPECT_EQ(r.bottom, info.rcWork.bottom);
}

TEST_F(DialogBaseTest, TooltipTextsComeFromTheControlsStringsAboveId19)
{
    PlacementDialog dialog(AF_PLACE_CENTER);
    ASSERT_TRUE(dialog.Create(kDialog, nullptr));
    // Builds a request as the tooltip control would send it, with the control's window handle in
    // idFrom. The result starts at 77, so a 0 afterwards was written by the handler.
    auto askNarrow = [&](int id, UINT flags) {
        NMTTDISPINFOA info{};
        info.hdr.idFrom = reinterpret_cast<UINT_PTR>(dialog.GetDlgItem(id)->m_hWnd);
        info.hdr.code = TTN_NEEDTEXTA;
        info.uFlags = flags;
        LRESULT result = 77;
        EXPECT_TRUE(dialog.OnToolTipText(&info.hdr, &result));
        EXPECT_EQ(result, 0);
        return std::string(info.szText);
    };
    NMTTDISPINFOW wide{};
    wide.hdr.idFrom = reinterpret_cast<UINT_PTR>(dialog.GetDlgItem(3101)->m_hWnd);
    wide.hdr.code = TTN_NEEDTEXTW;
    wide.uFlags = TTF_IDISHWND;
    LRESULT result = 77;
    EXPECT_TRUE(dialog.OnToolTipText(&wide.hdr, &result));
    EXPECT_EQ(std::wstring(wide.szText), L"Breite");
    EXPECT_EQ(askNarrow(3101, TTF_IDISHWND), "Breite");
    // A string 15 exists, but ids below 20 get no text; without TTF_IDISHWND nothing is asked.
    EXPECT_EQ(askNarrow(15, TTF_IDISHWND), "");
    EXPECT_EQ(askNarrow(3101, 0), "");

    // A tip of 80 characters or more is cut to 79 in both forms; the wide one converts code page
    // 1252 (the euro sign is 0x80 there).
    const std::string narrow = askNarrow(3102, TTF_IDISHWND);
    // The szText buffer holds 80 characters, which leaves 79 and the terminating null.
    EXPECT_EQ(narrow.size(), 79u);
    EXPECT_EQ(narrow.substr(0, 9), "H\xF6he in \x80");
    // Cleared first, so that the earlier text cannot pass for a new answer.
    wide = NMTTDISPINFOW{};
    wide.hdr.idFrom = reinterpret_cast<UINT_PTR>(dialog.GetDlgItem(3102)->m_hWnd);
    wide.hdr.code = TTN_NEEDTEXTW;
    wide.uFlags = TTF_IDISHWND;
    EXPECT_TRUE(dialog.OnToolTipText(&wide.hdr, &result));
    const std::wstring cut(wide.szText);
    EXPECT_EQ(cut.size(), 79u);
    EXPECT_EQ(cut.substr(0, 9), L"H\u00F6he in \u20AC");
    // The last 8 of 79 characters start at index 71, which shows where the text was cut.
    EXPECT_EQ(cut.substr(71), L"und ohne");
}

namespace {

class ModalProbe : public CAFDialogBase {
public:
    explicit ModalProbe(bool fail) : CAFDialogBase(kDialog, nullptr), fail_(fail) {}
    // Runs inside DoModal, so what it records is the state in the middle of a modal run. The
    // values are taken before the throw and are valid in the failing case too.
    BOOL OnInitDialog() override
    {
        CAFDialogBase::OnInitDialog();
        runningDuringInit = IsRunningModal();
        notificationsDuringInit = App().modal.size();
        if (fail_) throw std::runtime_error("failure inside the modal run");
        EndDialog(IDOK);
        return TRUE;
    }
    bool runningDuringInit = false;
    size_t notificationsDuringInit = 0;

private:
    bool fail_;
};

}  // namespace

TEST_F(DialogBaseTest, ModalRunsAreBracketedAndAnExceptionBecomesCancel)
{
    for (bool fail : {false, true}) {
        // The log belongs to the application object and would otherwise still hold the entries of
        // the first pass.
        App().modal.clear();
        ModalProbe dialog(fail);
        // The exception must not leave DoModal; it comes back as IDCANCEL.
        INT_PTR result = dialog.DoModal();
        EXPECT_EQ(result, fail ? IDCANCEL : IDOK);
        EXPECT_TRUE(dialog.runningDuringInit);
        EXPECT_EQ(dialog.notificationsDuringInit, 1u);
        // The end of the run is logged even after the exception, so a start is followed by its end
        // in both passes.
        ASSERT_EQ(App().modal.size(), 2u);
        EXPECT_EQ(App().modal[0], std::make_pair(static_cast<CDialog*>(&dialog), true));
        EXPECT_EQ(App().modal[1], std::make_pair(static_cast<CDialog*>(&dialog), false));
        EXPECT_FALSE(dialog.IsRunningModal());
        EXPECT_EQ(dialog.m_hWnd, nullptr);
    }
}

TEST_F(DialogBaseTest, TheDialogTypeIsAnsweredToItsMessage)
{
    PlacementDialog dialog(AF_PLACE_CENTER);
    ASSERT_TRUE(dialog.Create(kDialog, nullptr));
    UINT message = RegisterWindowMessageA("QXV::WM_GET_DIALOG_TYPE");
    // The values 5 and 6 must have no influence on the answer.
    EXPECT_EQ(dialog.SendMessage(message, 5, 6), 0);
}
