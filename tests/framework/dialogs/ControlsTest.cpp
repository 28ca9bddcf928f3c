/*
 * Exercises check boxes, static texts, image buttons and spin controls inside a created dialog.
 * Check boxes are followed from the bits of a variable to the button state and back, including the
 * controls they switch. Painting is judged by pixels of a screenshot, compared with the tile
 * pattern expected at the same point. The spin control is tested through a buddy that records the
 * steps it is handed.
 */
#include "DialogTestSupport.h"

#include "engine/core/client/ImageUtilities.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFCheckBox.h"
#include "framework/dialogs/CAFDialogImpl.h"
#include "framework/dialogs/CAFImageButton.h"
#include "framework/dialogs/CAFSpinButtonCtrl.h"
#include "framework/dialogs/CAFStatic.h"
#include "gdiplus/Gdiplus.h"

#include <cstdint>

using namespace dlgtest;

namespace {

const UINT wmSaveOrLoad = RegisterWindowMessageA(AFMSG_SAVE_OR_LOAD);
const UINT wmSpinUpDown = RegisterWindowMessageA(AFMSG_SPIN_BUTTON_CTRL_UP_DOWN);
const UINT wmImageButton = RegisterWindowMessageA(AFMSG_I_AM_AN_IMAGE_BUTTON);

class ControlsDialog : public CAFDialogImpl {
public:
    ControlsDialog() : CAFDialogImpl(3006) {}
    void OnControlChanged(CWnd* control, LPARAM) override { changed.push_back(control); }
    std::vector<CWnd*> changed;
};

// The colour of a pixel of the dialog's screenshot at a point of a control's client area.
DWORD pixelAt(CWnd& dialog, CWnd* control, int x, int y)
{
    // Repaints everything at once, children included, so the screenshot shows the current state
    // and not a pending one.
    dialog.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
    POINT p{x, y};
    control->ClientToScreen(&p);
    RECT w;
    dialog.GetWindowRect(&w);
    // The screenshot starts at the corner of the window, frame included. The point therefore goes
    // through screen coordinates and is taken relative to the window rectangle, not the client
    // area.
    return PixelOf(dialog.m_hWnd, p.x - w.left, p.y - w.top);
}

// The tile colour of the default background at a point of a control's client area.
DWORD tileAt(CWnd& dialog, CWnd* control, int x, int y)
{
    POINT p{x, y};
    control->ClientToScreen(&p);
    dialog.ScreenToClient(&p);
    // The pattern repeats every 8 pixels and is anchored to the dialog's client area, not the
    // control's. At x = 13 the remainder is 5, which gives 0x0000FF.
    return (p.x % 8) < 4 ? 0xFF0000 : 0x0000FF;
}

}  // namespace

TEST_F(DialogTest, CheckBoxesStoreTheirBitsAndSwitchTheirDependents)
{
    // Only the masked bit may change: with mask 0x0004 the field 0x0011 becomes 0x0015 when
    // checked and 0x0011 again when unchecked, while 0xFFFF becomes 0xFFFB. The last row uses the
    // top bit of a 4-byte field. The variable has 32 bits whatever the width, so narrower boxes
    // work on its low bytes.
    struct Case {
        int width;
        DWORD mask;
        bool inverted;
        uint32_t field, whenChecked, whenUnchecked;
        bool loadedChecked;
    } cases[] = {
        {2, 0x0004, false, 0x0011, 0x0015, 0x0011, false},
        {2, 0x0004, false, 0xFFFF, 0xFFFF, 0xFFFB, true},
        {1, 0x01, true, 0x00, 0x00, 0x01, true},  // inverted: the bit is set while unchecked
        {4, 0x80000000, false, 0x80000001, 0x80000001, 0x00000001, true},
    };
    // Both lists end with 0. Control 1303 stands in both, so it has to stay enabled in either
    // state.
    static const int whenChecked[] = {1302, 1303, 0};
    static const int whenUnchecked[] = {1303, 0};
    for (const Case& c : cases) {
        uint32_t field = c.field;
        ControlsDialog dialog;
        // The list for the unchecked state comes before the one for the checked state, here and in
        // AddCheckBox.
        auto* box = new CAFCheckBox(&field, whenUnchecked, whenChecked, false, false, c.inverted);
        // Mask and width have to be set before Create, because the field is loaded into the button
        // there.
        box->SetMask(c.mask);
        box->SetFieldWidth(c.width);
        dialog.AddControl(box, 1301);
        ASSERT_TRUE(dialog.Create(3006, nullptr));
        EXPECT_EQ(box->GetCheck() != 0, c.loadedChecked) << std::hex << c.field;
        // SetCheck sends no click, so the field changes only when UpdateData stores it.
        box->SetCheck(BST_CHECKED);
        EXPECT_TRUE(dialog.UpdateData(TRUE, FALSE));
        EXPECT_EQ(field, c.whenChecked) << std::hex << c.field;
        box->SetCheck(BST_UNCHECKED);
        EXPECT_TRUE(dialog.UpdateData(TRUE, FALSE));
        EXPECT_EQ(field, c.whenUnchecked) << std::hex << c.field;
        dialog.DestroyWindow();
    }

    // A click switches the dependents at once and the dialog stores the new value.
    BYTE flag = 0;
    ControlsDialog dialog;
    CAFCheckBox* box = dialog.AddCheckBox(&flag, 1301, whenUnchecked, whenChecked, false);
    ASSERT_TRUE(dialog.Create(3006, nullptr));
    dialog.ShowWindow(SW_SHOW);
    EXPECT_FALSE(dialog.GetDlgItem(1302)->IsWindowEnabled());
    EXPECT_TRUE(dialog.GetDlgItem(1303)->IsWindowEnabled());  // named by both lists: on in both states
    RECT r;
    box->GetWindowRect(&r);
    // Aims 6 pixels in from the left edge at half height, in screen coordinates.
    ClickAt(r.left + 6, (r.top + r.bottom) / 2);
    Pump();
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(dialog.GetDlgItem(1302)->IsWindowEnabled());
    EXPECT_TRUE(dialog.GetDlgItem(1303)->IsWindowEnabled());
    ASSERT_EQ(dialog.changed.size(), 1u);
    EXPECT_EQ(dialog.changed[0], box);

    // Its stored contents are the raw button state.
    CString text;
    box->SendMessage(wmSaveOrLoad, 1, reinterpret_cast<LPARAM>(&text));
    EXPECT_EQ(text, "1");
    text = "0";
    EXPECT_EQ(box->SendMessage(wmSaveOrLoad, 0, reinterpret_cast<LPARAM>(&text)), 0);
    EXPECT_EQ(box->GetCheck(), 0);
    // Loading a stored state switches the dependents as well, without a click.
    EXPECT_FALSE(dialog.GetDlgItem(1302)->IsWindowEnabled());
    dialog.DestroyWindow();

    // In show-hide mode the dependents are shown and hidden.
    flag = 0;
    ControlsDialog hiding;
    hiding.AddCheckBox(&flag, 1301, whenUnchecked, whenChecked, true);
    ASSERT_TRUE(hiding.Create(3006, nullptr));
    hiding.ShowWindow(SW_SHOW);
    EXPECT_FALSE(hiding.GetDlgItem(1302)->IsWindowVisible());
    // Hiding replaces disabling in this mode, so the hidden control stays enabled.
    EXPECT_TRUE(hiding.GetDlgItem(1302)->IsWindowEnabled());
    hiding.DestroyWindow();
}

TEST_F(DialogTest, FrameworkControlsShowTheTiledBackgroundAroundThem)
{
    BYTE flag = 0;
    ControlsDialog dialog;
    CAFCheckBox* box = dialog.AddCheckBox(&flag, 1301, nullptr, nullptr, false);
    ASSERT_TRUE(dialog.Create(3006, nullptr));
    dialog.ShowWindow(SW_SHOW);
    // The permanent map holds only objects attached to a window, not temporary wrappers. The test
    // never added this label, so finding a CAFStatic proves that the dialog attached one itself.
    auto* label = dynamic_cast<CAFStatic*>(CWnd::FromHandlePermanent(dialog.GetDlgItem(1305)->m_hWnd));
    ASSERT_NE(label, nullptr);
    label->SetWindowText("X");
    RECT lr, br;
    label->GetClientRect(&lr);
    box->GetClientRect(&br);
    // Right of the short texts, the tiles show through.
    for (int dx : {0, 2, 4, 6}) {
        // The offsets 0, 2, 4 and 6 cover one 8 pixel period, so both tile colours are sampled and
        // a plain fill cannot pass.
        int x = lr.right - 10 - dx;
        EXPECT_EQ(pixelAt(dialog, label, x, lr.bottom / 2), tileAt(dialog, label, x, lr.bottom / 2)) << x;
        x = br.right - 10 - dx;
        EXPECT_EQ(pixelAt(dialog, box, x, br.bottom / 2), tileAt(dialog, box, x, br.bottom / 2)) << x;
    }
    dialog.DestroyWindow();
}

TEST_F(DialogTest, AnImageButtonWithOnlyANormalImageShowsItInEveryState)
{
    ControlsDialog dialog;
    auto* button = new CAFImageButton;
    dialog.AddControl(button, 1304);
    ASSERT_TRUE(dialog.Create(3006, nullptr));
    dialog.ShowWindow(SW_SHOW);
    auto* normal = new Gdiplus::Bitmap(16, 16, PixelFormat32bppARGB);
    {
        // The Graphics object lives in its own block, so it has let go of the bitmap before the
        // button uses it.
        Gdiplus::Graphics g(normal);
        g.Clear(Gdiplus::Color(0xFFFF00FF));
    }
    // The bitmap is still read further down, so it has to stay alive after this call. The test
    // does not delete it.
    button->SetImages(normal);
    // An image button makes itself known by answering this message with 42.
    EXPECT_EQ(button->SendMessage(wmImageButton, 0, 0), 42);
    // All five slots must be filled, though only one image was given.
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(button->GetImage(i), nullptr);
        Gdiplus::Color c;
        button->GetImage(i)->GetPixel(8, 8, &c);
        EXPECT_EQ(c.GetValue(), 0xFFFF00FFu) << i;
        EXPECT_EQ(button->GetImage(i)->GetPixelFormat(), normal->GetPixelFormat());
    }
    EXPECT_EQ(pixelAt(dialog, button, 8, 8), 0xFF00FFu);
    button->EnableWindow(FALSE);
    EXPECT_EQ(pixelAt(dialog, button, 8, 8), 0xFF00FFu);
    button->SetChecked(true);
    // Compares pointers, so the current image must be the very object in the CHECKED slot.
    EXPECT_EQ(button->GetCurrentImage(), button->GetImage(CAFImageButton::CHECKED));
    dialog.DestroyWindow();
}

namespace {

// A buddy edit that records the steps its spin control hands it.
class StepRecorder : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == wmSpinUpDown) {
            // The structure belongs to the sender and is read during the message only, so the
            // delta is copied out.
            deltas.push_back(reinterpret_cast<NMUPDOWN*>(lParam)->iDelta);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // The object deletes itself with its window, so it must come from new, and nobody may touch it
    // after the dialog is destroyed.
    void PostNcDestroy() override { delete this; }
    std::vector<int> deltas;
};

}  // namespace

TEST_F(DialogTest, TheSpinControlStepsItsBuddyAndKeepsItsOwnPosition)
{
    ControlsDialog dialog;
    ASSERT_TRUE(dialog.Create(3006, nullptr));
    dialog.ShowWindow(SW_SHOW);
    auto* recorder = new StepRecorder;
    StepRecorder& buddy = *recorder;
    // Subclassing routes the edit's messages through WindowProc, where the steps are recorded.
    ASSERT_TRUE(buddy.SubclassDlgItem(1306, &dialog));
    auto* spin = new CAFSpinButtonCtrl;
    ASSERT_TRUE(spin->Attach(dialog.GetDlgItem(1307)->m_hWnd));
    EXPECT_TRUE(spin->GetStyle() & UDS_ARROWKEYS);
    // Without this style the control does not write a number into the buddy by itself.
    EXPECT_FALSE(spin->GetStyle() & UDS_SETBUDDYINT);
    spin->SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy.m_hWnd), 0);
    // Leaves room on both sides of 0, so a step in either direction stays within the range.
    spin->SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(-100), 100);
    int before = spin->GetPos32();
    RECT r;
    spin->GetWindowRect(&r);
    ClickAt((r.left + r.right) / 2, r.top + 2);
    Pump();
    ClickAt((r.left + r.right) / 2, r.bottom - 2);
    Pump();
    // The first click hits the upper arrow and gives 1, the second hits the lower arrow and gives
    // -1.
    EXPECT_EQ(buddy.deltas, (std::vector<int>{1, -1}));
    EXPECT_EQ(spin->GetPos32(), before);
    dialog.DestroyWindow();
}
