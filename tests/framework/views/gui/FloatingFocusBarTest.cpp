// The floating focus bar beside a dialog in a container band: it follows the dialog when the
// host moves and the container scrolls (through the framework's window hook), and it goes when
// the dialog's window goes, also after the band left a container that closed.
#include "ContainerFixture.h"

#include "framework/core/FrameworkStartup.h"
#include "framework/dialogs/CAFExternalFocusBarDlg.h"
#include "framework/dialogs/CAFFocusbarGrip.h"
#include "win32/user/Hooks.h"

using namespace containergui;

namespace {

class FloatingFocusBar : public ContainerGuiTest {
protected:
    void TearDown() override
    {
        if (hook) ::UnhookWindowsHookEx(hook);
        ContainerGuiTest::TearDown();
    }
    // Builds the container and opens the controls dialog's floating bar; answers its window.
    HWND OpenBar()
    {
        Build(false);
        CAFFocusbarGrip* grip = Grip();
        if (!grip || !grip->GetFloatingDialog()) {
            ADD_FAILURE() << "the controls dialog has no grip " << grip;
            return nullptr;
        }
        CRect r;
        grip->GetWindowRect(&r);
        ClickAt(POINT{r.CenterPoint().x, r.CenterPoint().y});
        const HWND floating = grip->GetFloatingDialog()->m_hWnd;
        EXPECT_TRUE(RunUntil([floating] { return ::IsWindowVisible(floating) != FALSE; }));
        return floating;
    }
    HHOOK hook = nullptr;
};

}  // namespace

TEST_F(FloatingFocusBar, FollowsItsDialogWhenTheHostMovesAndTheContainerScrolls)
{
    hook = ::SetWindowsHookExA(WH_CALLWNDPROC, FloatingWindowHookProc, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    const HWND floating = OpenBar();
    ASSERT_NE(floating, nullptr);
    // The bar sits left of the grip, 3 pixels apart.
    auto besideGrip = [&] {
        CRect grip, bar;
        Grip()->GetWindowRect(&grip);
        ::GetWindowRect(floating, &bar);
        return bar.right == grip.left - 3 && bar.top == grip.top;
    };
    EXPECT_TRUE(besideGrip());

    // The host moves: the bar goes along.
    CRect before;
    ::GetWindowRect(floating, &before);
    host->SetWindowPos(nullptr, 140, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_TRUE(RunUntil([&] {
        CRect now;
        ::GetWindowRect(floating, &now);
        return now.left == before.left + 80 && now.top == before.top + 50;
    })) << "the bar follows the host";
    EXPECT_TRUE(besideGrip());
    Shot("focusbar-moved");

    // The host shrinks so that the controls dialog lies below the view: the bar hides. Scrolled to
    // the end, the dialog and the bar show again beside each other; back at the top, the bar hides.
    host->SetWindowPos(nullptr, 0, 0, 480, 200, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    host->GetClientRect(&client);
    container->MoveWindow(&client);
    ASSERT_TRUE(RunUntil([&] { return container->IsScrollBarShown(); })) << "the bands are higher than the host";
    EXPECT_TRUE(RunUntil([&] { return !::IsWindowVisible(floating); })) << "the grip is out of sight";
    const LPARAM scrollBar = reinterpret_cast<LPARAM>(container->ScrollBarControl().m_hWnd);
    container->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), scrollBar);
    EXPECT_TRUE(RunUntil([&] { return ::IsWindowVisible(floating) && besideGrip(); })) << "scrolled into sight";
    Shot("focusbar-scrolled");
    container->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), scrollBar);
    EXPECT_TRUE(RunUntil([&] { return !::IsWindowVisible(floating); })) << "scrolled out of sight";
}

TEST_F(FloatingFocusBar, GoesWithItsDialogsWindow)
{
    enum class How { DialogDestroyed, BandDraggedOutAndContainerClosed };
    for (How how : {How::DialogDestroyed, How::BandDraggedOutAndContainerClosed}) {
        SCOPED_TRACE(how == How::DialogDestroyed ? "dialog destroyed" : "band dragged out, container closed");
        const HWND floating = OpenBar();
        ASSERT_NE(floating, nullptr);
        if (how == How::DialogDestroyed) {
            controls->DestroyWindow();
        } else {
            const POINT from = OnCaption(kControlsBand, 50, container->GetCaptionHeight() / 2);
            Drag(from, POINT{from.x + 60, from.y + 30});
            ASSERT_EQ(dropHandler.out.size(), 1u);
            ASSERT_EQ(dropHandler.out[0].window, controls);
            viewer.reset();
            DestroyFirst();
        }
        EXPECT_TRUE(Settle());
        EXPECT_FALSE(::IsWindow(floating));
        viewer.reset();
        DestroyFirst();
        // A dialog dragged out is the drop handler's: its window went with the container.
        for (DialogBand& b : dropHandler.out) delete b.window;
        dropHandler.out.clear();
    }
}
