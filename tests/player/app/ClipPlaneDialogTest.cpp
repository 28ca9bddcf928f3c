// The clip-plane dialog: where it opens, the live preview, and Cancel putting the old plane back.
#include "PlayerTestSupport.h"

#include "mfc/Dialog.h"
#include "player/app/CInternetControl3D.h"
#include "player/viewer/ViewerScene.h"
#include "resources/resource.h"

using namespace playertest;

TEST_F(ControlTest, ClipPlaneDialogPreviewsAndCancelRestores)
{
    GermanSeparators german;
    Scene().clipPlane = 1;
    Scene().clipHeight = 2.5f;
    RECT dialogRect = {};
    std::string shownHeight;
    bool previewed = false;
    WhenModal([&](CDialog* dialog) {
        dialog->GetWindowRect(&dialogRect);
        char text[40] = {};
        dialog->GetDlgItem(IDC_CLIPHEIGHT)->GetWindowText(text, sizeof text);
        shownHeight = text;
        // Reversing the direction reaches the scene at once.
        dialog->GetDlgItem(IDC_CLIPREVERSE)->SendMessage(BM_CLICK, 0, 0);
        Pump();
        previewed = Scene().clipReversed == 1;
        dialog->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    control->ExecuteCommand(ID_CLIPPLANE_EDIT);
    EXPECT_TRUE(previewed);
    EXPECT_EQ("2,500", shownHeight) << "metres with the unit's three decimals, in the user's notation";
    // Not centred: at the main (here: top-level) window's top-left corner.
    RECT top;
    parent.GetWindowRect(&top);
    EXPECT_EQ(top.left, dialogRect.left);
    EXPECT_EQ(top.top, dialogRect.top);
    // Cancelled: the old direction is back.
    EXPECT_EQ(0, Scene().clipReversed);
    EXPECT_EQ(2.5f, Scene().clipHeight);

    // OK keeps what was typed (into the field that has the focus, as typing needs).
    WhenModal([](CDialog* dialog) {
        dialog->GetDlgItem(IDC_CLIPHEIGHT)->SetFocus();
        dialog->GetDlgItem(IDC_CLIPHEIGHT)->SetWindowText("3,75");
        dialog->SendMessage(WM_COMMAND, IDOK, 0);
    });
    control->ExecuteCommand(ID_CLIPPLANE_EDIT);
    EXPECT_EQ(3.75f, Scene().clipHeight);
    EXPECT_EQ(0, Scene().clipReversed);
}

TEST_F(ControlTest, ClipPlaneDialogExplainsAFormulaItCannotRead)
{
    GermanSeparators german;
    Scene().clipHeight = 2.5f;
    for (const char* input : {"abc", "(2+1", "2+*"}) {
        MessageBoxCapture boxes;
        WhenModal([&](CDialog* dialog) {
            dialog->GetDlgItem(IDC_CLIPHEIGHT)->SetFocus();
            dialog->GetDlgItem(IDC_CLIPHEIGHT)->SetWindowText(input);
            dialog->SendMessage(WM_COMMAND, IDOK, 0);
            // The dialog stays for a correction; here it is cancelled.
            dialog->SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        control->ExecuteCommand(ID_CLIPPLANE_EDIT);
        ASSERT_EQ(1u, boxes.texts.size()) << input;
        EXPECT_GT(boxes.texts[0].size(), 10u) << input << ": \"" << boxes.texts[0] << "\"";
        EXPECT_EQ(2.5f, Scene().clipHeight) << input;
    }
}
