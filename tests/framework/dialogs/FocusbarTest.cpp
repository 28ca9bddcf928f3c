// The focus bar: items mirror the dialog controls with their ids and drive them when clicked.
#include "DialogTestSupport.h"

#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFCheckBox.h"
#include "framework/dialogs/CAFDialogImpl.h"
#include "framework/dialogs/CAFExternalFocusBarDlg.h"
#include "framework/dialogs/CAFFocusbarGrip.h"
#include "framework/dialogs/CAFFocusbar.h"
#include "gdiplus/Bitmap.h"

#include <memory>

using namespace dlgtest;

namespace {

// Records the reports a dialog receives as pairs of sender and lParam. The override does not call
// the base handler, so the tests can count the reports and see which window sent each one.
class MirroredDialog : public CAFDialogImpl {
public:
    MirroredDialog() : CAFDialogImpl(3006) {}
    void OnControlChanged(CWnd* control, LPARAM lParam) override { changes.emplace_back(control, lParam); }
    std::vector<std::pair<CWnd*, LPARAM>> changes;
};

class FocusbarFixture : public DialogTest {
protected:
    // The controls are added before Create, and the bar is then made as a child of the finished
    // dialog. The first two items carry the ids of the two controls. No control is added here for
    // 4999, so that item covers the unbound case.
    void SetUp() override
    {
        DialogTest::SetUp();
        box = dialog.AddCheckBox(&flag, 1301, nullptr, nullptr, false);
        dialog.AddStringEdit(&text, 1302);
        ASSERT_TRUE(dialog.Create(3006, nullptr));
        dialog.ShowWindow(SW_SHOW);
        bar = std::make_unique<CAFFocusbar>();
        ASSERT_TRUE(bar->CreateEx(&dialog, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR));
        Gdiplus::Bitmap image(16, 16);
        for (UINT command : {1301u, 1302u, 4999u}) ASSERT_TRUE(bar->InsertImageItem(-1, command, &image, nullptr));
        bar->RecalcLayout();
        bar->MoveWindow(0, 0, 200, 30);
    }
    // Also runs when an ASSERT in SetUp has stopped halfway, hence the checks for a missing bar or
    // window. The bar goes first because its window is a child of the dialog and would otherwise
    // be destroyed along with it while the bar object still exists.
    void TearDown() override
    {
        if (bar && bar->m_hWnd) bar->DestroyWindow();
        bar.reset();
        if (dialog.m_hWnd) dialog.DestroyWindow();
        DialogTest::TearDown();
    }
    // Sends press and release straight to the bar at the item's centre, in the bar's client
    // coordinates. SendMessage returns only after the handler has run, so the caller can check the
    // results without pumping messages.
    void ClickItem(int index)
    {
        const CRect rect = bar->GetItemRect(index);
        const LPARAM at = MAKELPARAM(rect.CenterPoint().x, rect.CenterPoint().y);
        bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        bar->SendMessage(WM_LBUTTONUP, 0, at);
    }
    int IndexOf(UINT command) const { return bar->CommandToIndex(command); }

    BYTE flag = 0;
    CString text;
    CAFCheckBox* box = nullptr;
    MirroredDialog dialog;
    std::unique_ptr<CAFFocusbar> bar;
};

}  // namespace

TEST_F(FocusbarFixture, ItemsAreBoundToTheParentDialogsControlsByKindOnFirstUse)
{
    // Creating the bar and filling it binds nothing. The first mouse message makes the bar look up
    // its parent dialog, so the kinds below can only be read after the move.
    EXPECT_EQ(bar->GetDialog(), nullptr);
    bar->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    EXPECT_EQ(bar->GetDialog(), &dialog);
    EXPECT_EQ(bar->GetControlKind(IndexOf(1301)), AFFB_KIND_CHECKBOX);
    EXPECT_EQ(bar->GetControlKind(IndexOf(1302)), AFFB_KIND_EDIT);
    EXPECT_EQ(bar->GetControlKind(IndexOf(4999)), AFFB_KIND_NONE);
    // An index beyond the three items gives "no kind", just like an item without a control.
    EXPECT_EQ(bar->GetControlKind(99), AFFB_KIND_NONE);
    // The second argument is a mask, and one matching kind is enough: the check box item passes
    // with check box or radio, while the edit item matches neither.
    EXPECT_TRUE(bar->HasControlKind(IndexOf(1301), AFFB_KIND_CHECKBOX | AFFB_KIND_RADIO));
    EXPECT_FALSE(bar->HasControlKind(IndexOf(1302), AFFB_KIND_CHECKBOX | AFFB_KIND_RADIO));
}

TEST_F(FocusbarFixture, ClickingACheckBoxItemTwiceRestoresItemAndControlAndReportsEachClick)
{
    const int index = IndexOf(1301);
    ClickItem(index);
    EXPECT_EQ(box->SendMessage(BM_GETCHECK, 0, 0), BST_CHECKED);
    // One click has to change both sides, the control's own check and the item's state bit.
    // Testing only one of them would miss a bar that drifts away from its dialog.
    EXPECT_NE(bar->GetItemState(index) & AFTBI_CHECKED, 0u);
    ASSERT_EQ(dialog.changes.size(), 1u);
    // The reported sender is the bar itself and not the check box behind the item.
    EXPECT_EQ(dialog.changes[0].first, static_cast<CWnd*>(bar.get()));
    ClickItem(index);
    EXPECT_EQ(box->SendMessage(BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(bar->GetItemState(index) & AFTBI_CHECKED, 0u);
    // Unchecking is reported as well, so two clicks give two entries.
    EXPECT_EQ(dialog.changes.size(), 2u);
}

TEST_F(FocusbarFixture, ControlStatesAreMirroredOnlyOutsideAPress)
{
    const int index = IndexOf(1301);
    // Binds the bar explicitly, so this test needs no mouse message and no item is pressed.
    bar->SetDialog(&dialog);
    bar->SyncFromDialog(nullptr, TRUE);
    // Changes the control behind the bar's back. With sync off the mirroring call leaves the item
    // unchecked, and with sync on again the same call copies the check.
    box->SendMessage(BM_SETCHECK, BST_CHECKED, 0);
    bar->SetSync(false);
    bar->MirrorControlStates();
    EXPECT_EQ(bar->GetItemState(index) & AFTBI_CHECKED, 0u);
    bar->SetSync(true);
    bar->MirrorControlStates();
    EXPECT_NE(bar->GetItemState(index) & AFTBI_CHECKED, 0u);
    // The check box's report sets checked or indeterminate.
    bar->OnCheckBoxStatusChanged(box, 2);
    // Masking with both bits and comparing with one shows that indeterminate replaces the earlier
    // checked bit instead of being added to it.
    EXPECT_EQ(bar->GetItemState(index) & (AFTBI_CHECKED | AFTBI_INDETERMINATE), AFTBI_INDETERMINATE);
}

TEST_F(FocusbarFixture, AnEditItemFocusesTheEditAndAPressOnADisabledItemRunsNothing)
{
    const int edit = IndexOf(1302);
    // For an edit the click only moves the focus: the item stays unchecked, and after the release
    // no item counts as pressed.
    ClickItem(edit);
    EXPECT_EQ(::GetFocus(), dialog.GetDlgItem(1302)->m_hWnd);
    EXPECT_EQ(bar->GetItemState(edit) & AFTBI_CHECKED, 0u);
    EXPECT_EQ(bar->GetPressedItem(), -1);

    const int plain = IndexOf(4999);
    // The disabled bit is added to the current state so that the item's other bits survive.
    bar->SetItemState(plain, bar->GetItemState(plain) | AFTBI_DISABLED);
    const CRect rect = bar->GetItemRect(plain);
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rect.CenterPoint().x, rect.CenterPoint().y));
    // Checked between press and release, because after a release -1 would be the result for an
    // enabled item too.
    EXPECT_EQ(bar->GetPressedItem(), -1);
    bar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(rect.CenterPoint().x, rect.CenterPoint().y));
    box->SendMessage(BM_SETCHECK, BST_CHECKED, 0);
    bar->MirrorControlStates();  // the ignored press left mirroring on
    EXPECT_NE(bar->GetItemState(IndexOf(1301)) & AFTBI_CHECKED, 0u);
}

TEST_F(DialogTest, AGripOpensTheDialogsFocusBarBesideIt)
{
    const UINT wmRealign = RegisterWindowMessageA(AFMSG_FBG_REALIGN);
    {
        // Without the feature no dialog has a grip.
        MirroredDialog plain;
        ASSERT_TRUE(plain.Create(3006, nullptr));
        EXPECT_EQ(plain.GetDlgItem(AF_IDC_FOCUSBAR_GRIP), nullptr);
        plain.DestroyWindow();
    }
    // Set before the dialog is created. The dialog above was created without it and has no grip.
    App().focusbars = true;
    MirroredDialog dialog;
    BYTE flag = 0;
    CAFCheckBox* box = dialog.AddCheckBox(&flag, 1301, nullptr, nullptr, false);
    ASSERT_TRUE(dialog.Create(3006, nullptr));
    // At x = 600 there is room for the bar to the left of the dialog. The later move to x = 10
    // takes that room away.
    dialog.SetWindowPos(nullptr, 600, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dialog.ShowWindow(SW_SHOW);
    Pump();
    auto* grip = dynamic_cast<CAFFocusbarGrip*>(dialog.GetDlgItem(AF_IDC_FOCUSBAR_GRIP));
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(grip->GetImageWidth(), 8);  // the picture 3374
    CAFExternalFocusBarDlg* floating = grip->GetFloatingDialog();
    ASSERT_NE(floating, nullptr);
    CAFFocusbar* bar = grip->GetBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetItemCount(), 3);
    EXPECT_EQ(bar->GetDialog(), &dialog);
    // The answer is written through the pointer passed in wParam. A local variable works here
    // because SendMessage returns only after the message has been handled.
    CWnd* owner = nullptr;
    floating->SendMessage(RegisterWindowMessageA(AFMSG_EFB_GET_OWNER), reinterpret_cast<WPARAM>(&owner), 0);
    EXPECT_EQ(owner, &dialog);
    EXPECT_FALSE(floating->IsWindowVisible());

    // Window rectangles are in screen coordinates, so the grip and the bar can be compared
    // directly although they belong to different windows.
    auto rectOf = [](CWnd* w) {
        CRect r;
        w->GetWindowRect(&r);
        return r;
    };
    Click(grip->m_hWnd);
    Pump();
    EXPECT_TRUE(grip->IsOpen());
    EXPECT_TRUE(floating->IsWindowVisible());
    EXPECT_FALSE(grip->IsMirrored());
    // The dialog's client origin is converted to the screen because the window rectangle also
    // includes the frame and the caption.
    CPoint origin(0, 0);
    dialog.ClientToScreen(&origin);
    EXPECT_EQ(rectOf(grip).TopLeft(), origin);
    // The bar keeps a gap of 3 pixels: with the grip's left edge at 603, for example, the bar's
    // right edge is at 600.
    EXPECT_EQ(rectOf(floating).right, rectOf(grip).left - 3);
    EXPECT_EQ(rectOf(floating).top, rectOf(grip).top);

    // The dialog's check box reports through the grip to the bar.
    Click(box->m_hWnd);
    Pump();
    EXPECT_NE(bar->GetItemState(bar->CommandToIndex(1301)) & AFTBI_CHECKED, 0u);

    // No room left of the dialog: the grip goes to the top-right corner, mirrored, and the bar
    // opens to the right.
    dialog.SetWindowPos(nullptr, 10, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Sent rather than posted, so the new placement is complete when the checks below read the
    // rectangles.
    grip->SendMessage(wmRealign);
    EXPECT_TRUE(grip->IsMirrored());
    CRect client;
    dialog.GetClientRect(&client);
    // A client rectangle starts at 0, so its right value is the width, and (right, 0) is the
    // top-right corner before conversion to the screen.
    CPoint corner(client.right, 0);
    dialog.ClientToScreen(&corner);
    EXPECT_EQ(rectOf(grip).right, corner.x);
    EXPECT_EQ(rectOf(floating).left, rectOf(grip).right + 3);

    // The same click that opened the bar closes it again, also in the mirrored position.
    Click(grip->m_hWnd);
    Pump();
    EXPECT_FALSE(grip->IsOpen());
    EXPECT_FALSE(floating->IsWindowVisible());
    dialog.DestroyWindow();
}
