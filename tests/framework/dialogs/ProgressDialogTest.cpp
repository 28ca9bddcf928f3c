/*
 * Drives the progress dialog the way a long computation does: open it, report fractions step by
 * step, stop when a step returns false, then close it. The tests share one piece of state, the
 * currently open dialog, which decides whether a further Open shows its own window or forwards to
 * the one already there. Order therefore matters: a nested dialog is closed before its outer one,
 * and a test that wants a window of its own needs the previous dialog closed. The remaining tests
 * cover window ownership, cancelling and a quit message that arrives during a step.
 */
#include "DialogTestSupport.h"

#include "framework/dialogs/CAFProgressDialog.h"

using namespace dlgtest;

namespace {

int position(CWnd* bar) { return static_cast<int>(bar->SendMessage(PBM_GETPOS, 0, 0)); }

}  // namespace

TEST_F(DialogTest, ProgressFractionsBecomeBarPositions)
{
    CAFProgressDialog progress(2342, 2343);
    progress.Open(nullptr);
    ASSERT_NE(progress.m_hWnd, nullptr);
    EXPECT_EQ(CAFProgressDialog::GetOpenDialog(), &progress);
    EXPECT_TRUE(progress.IsWindowVisible());
    CWnd* bar = progress.GetDlgItem(2343);
    // With FALSE as wParam the message returns the upper limit of the range, so a fraction of 1
    // corresponds to position 1000.
    EXPECT_EQ(bar->SendMessage(PBM_GETRANGE, FALSE, 0), 1000);
    struct Case {
        float fraction, scale, offset;
        int expected;
    } cases[] = {{0.5f, 1.0f, 0.0f, 500}, {1.0f, 1.0f, 0.0f, 1000}, {0.0f, 1.0f, 0.0f, 0},
                 {0.5f, 0.5f, 0.5f, 750}, {0.333f, 1.0f, 0.0f, 333}};
    // The position is (fraction x scale + offset) x 1000: 0.5 x 0.5 + 0.5 = 0.75 gives 750. Each
    // case sets both scale and offset, so nothing is left over from the one before.
    for (const Case& c : cases) {
        progress.SetScale(c.scale);
        progress.SetOffset(c.offset);
        EXPECT_TRUE(progress.SetProgress(c.fraction));
        EXPECT_EQ(position(bar), c.expected) << c.fraction;
    }
    progress.Close();
    progress.Close();  // harmless
    EXPECT_EQ(progress.m_hWnd, nullptr);
    EXPECT_EQ(CAFProgressDialog::GetOpenDialog(), nullptr);
}

// The dialog belongs to the window it is opened over (the window manager keeps it above that
// window and treats it as its dialog), the top-level window when opened over a child.
TEST_F(DialogTest, TheProgressDialogIsOwnedByTheWindowItIsOpenedOver)
{
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, "Static", "Hauptfenster", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 600, 400),
                              nullptr, 0));
    CWnd view;
    ASSERT_TRUE(view.CreateEx(0, "Static", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 400), &main, 1));
    // Each pass closes its dialog before the next one opens. Otherwise the second Open would
    // forward and have no window to examine.
    for (CWnd* over : {&main, &view}) {
        CAFProgressDialog progress(2342, 2343);
        progress.Open(over);
        ASSERT_NE(progress.m_hWnd, nullptr);
        EXPECT_EQ(::GetWindow(progress.m_hWnd, GW_OWNER), main.m_hWnd);
        // GA_PARENT gives the parent and not the owner, which for a top-level window is the
        // desktop.
        EXPECT_EQ(::GetAncestor(progress.m_hWnd, GA_PARENT), ::GetDesktopWindow()) << "a top-level window";
        progress.Close();
    }
    view.DestroyWindow();
    main.DestroyWindow();
}

TEST_F(DialogTest, ANestedProgressDrivesTheOpenDialogsSecondBar)
{
    CAFProgressDialog outer(3005, 2343, 2344);
    outer.Open(nullptr, 10, 20);
    ASSERT_NE(outer.m_hWnd, nullptr);
    CWnd* first = outer.GetDlgItem(2343);
    CWnd* second = outer.GetDlgItem(2344);
    EXPECT_TRUE(outer.SetProgress(0.4f));
    // A value other than 0, so that the reset done by the nested Open can be seen.
    second->SendMessage(PBM_SETPOS, 600, 0);

    CAFProgressDialog inner(2342, 2343);
    inner.Open(nullptr);
    EXPECT_TRUE(inner.IsForwarding());
    EXPECT_EQ(inner.m_hWnd, nullptr);
    EXPECT_EQ(position(second), 0);
    EXPECT_TRUE(inner.SetProgressWithText(0.25f, "innen"));
    EXPECT_EQ(position(second), 250);
    // The nested step moves only the second bar; the first keeps the outer 0.4.
    EXPECT_EQ(position(first), 400);
    inner.Close();
    // Closing the nested progress fills its bar, whatever fraction it had reached, and leaves the
    // outer dialog open.
    EXPECT_EQ(position(second), 1000);
    EXPECT_FALSE(inner.IsForwarding());
    EXPECT_EQ(CAFProgressDialog::GetOpenDialog(), &outer);
    outer.Close();

    // Once the open dialog is closed, the next one shows its own window again.
    CAFProgressDialog next(2342, 2343);
    next.Open(nullptr);
    EXPECT_FALSE(next.IsForwarding());
    EXPECT_NE(next.m_hWnd, nullptr);
}

TEST_F(DialogTest, CancelStopsTheComputationButTheWindowStaysUntilClosed)
{
    CAFProgressDialog progress(2342, 2343);
    progress.Open(nullptr);
    ASSERT_NE(progress.m_hWnd, nullptr);
    EXPECT_TRUE(progress.SetProgress(0.1f));
    Click(progress.GetDlgItem(IDCANCEL)->m_hWnd);
    EXPECT_FALSE(progress.SetProgress(0.2f));  // the click is handled inside the step
    EXPECT_TRUE(progress.IsCancelled());
    EXPECT_TRUE(progress.IsWindowVisible());
    // A cancel lasts: later steps return false too, without another click.
    EXPECT_FALSE(progress.SetProgress(0.3f));

    // A nested computation stops with its outer dialog.
    CAFProgressDialog inner(2342, 2343);
    inner.Open(nullptr);
    // This outer dialog was given no id for a second bar, yet the nested one still forwards and
    // learns of the cancel.
    EXPECT_FALSE(inner.SetProgress(0.5f));
    inner.Close();
    progress.Close();
    EXPECT_EQ(progress.m_hWnd, nullptr);
}

TEST_F(DialogTest, AQuitDuringProgressStopsTheComputationAndStaysForTheApplication)
{
    CAFProgressDialog progress(2342, 2343);
    progress.Open(nullptr);
    PostQuitMessage(3);
    EXPECT_FALSE(progress.SetProgress(0.5f));
    // A quit stops the step but does not count as a cancel by the user.
    EXPECT_FALSE(progress.IsCancelled());
    MSG m;
    // Shows that the step left the quit message, with its exit code, for the application's own
    // loop. Removing it also keeps it from reaching a later test on this thread.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
    progress.Close();
}
