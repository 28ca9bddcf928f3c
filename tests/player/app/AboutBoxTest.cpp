// The About box: the manual with its pictures, and its layout when resized.
#include "PlayerTestSupport.h"

#include "player/app/CdlgAbout.h"
#include "resources/resource.h"
#include "richedit/RichEdit.h"

#include <algorithm>

using namespace playertest;

namespace {

class AboutBox : public PlayerTest {};

}  // namespace

TEST_F(AboutBox, ShowsTheManualWithItsPictures)
{
    CdlgAbout dialog(nullptr);
    ASSERT_TRUE(dialog.Create(IDD_ABOUT, nullptr));
    CWnd* manual = dialog.GetDlgItem(IDC_MANUAL);
    ASSERT_NE(nullptr, manual);
    const int length = manual->GetWindowTextLength();
    ASSERT_GT(length, 5000);
    CString text;
    manual->GetWindowText(text);
    EXPECT_EQ(0, text.Find("Korvelin 3D Player"));
    EXPECT_NE(-1, text.Find("Schatten"));

    // Pictures are embedded objects: they have no text, and count as one character each.
    std::string withObjects(static_cast<size_t>(length) + 100, '\0');
    TEXTRANGEA range{{0, -1}, withObjects.data()};
    manual->SendMessage(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    withObjects.resize(strlen(withObjects.c_str()));
    const auto marks = std::count(withObjects.begin(), withObjects.end(), '?') -
                       std::count(static_cast<LPCSTR>(text), static_cast<LPCSTR>(text) + text.GetLength(), '?');
    EXPECT_EQ(14, marks);
    dialog.DestroyWindow();
}

TEST_F(AboutBox, ResizingKeepsTheButtonCentredAtTheBottom)
{
    CdlgAbout dialog(nullptr);
    ASSERT_TRUE(dialog.Create(IDD_ABOUT, nullptr));
    dialog.SetWindowPos(nullptr, 0, 0, 700, 500, SWP_NOZORDER | SWP_NOMOVE);
    CRect client, button, manual;
    dialog.GetClientRect(&client);
    dialog.GetDlgItem(IDCANCEL)->GetWindowRect(&button);
    dialog.ScreenToClient(&button);
    dialog.GetDlgItem(IDC_MANUAL)->GetWindowRect(&manual);
    dialog.ScreenToClient(&manual);
    EXPECT_EQ(client.bottom - 2, button.bottom);
    EXPECT_LE(std::abs(client.Width() / 2 - button.CenterPoint().x), 1);
    EXPECT_EQ(0, manual.left);
    EXPECT_EQ(0, manual.top);
    EXPECT_EQ(client.right, manual.right);
    EXPECT_EQ(button.top - 2, manual.bottom);
    dialog.DestroyWindow();
}

TEST_F(AboutBox, EnterDoesWhatTheButtonDoes)
{
    // With the focus in the manual and on the button alike, Enter closes the box as "OK" does. A
    // box that Enter leaves open is ended after a generous deadline, with another answer.
    static CDialog* s_open = nullptr;
    for (const bool onButton : {false, true}) {
        CdlgAbout dialog(nullptr);
        UINT_PTR deadline = 0;
        WhenModal([onButton, &deadline](CDialog* shown) {
            s_open = shown;
            if (onButton)
                shown->GetDlgItem(IDCANCEL)->SetFocus();
            else
                shown->GetDlgItem(IDC_MANUAL)->SetFocus();
            PressKey(VK_RETURN, '\r');
            deadline = ::SetTimer(nullptr, 0, 20000, [](HWND, UINT, UINT_PTR, DWORD) {
                if (s_open && s_open->m_hWnd)
                    s_open->EndDialog(IDABORT);
            });
        });
        EXPECT_EQ(IDCANCEL, dialog.DoModal()) << (onButton ? "on the button" : "in the manual");
        ::KillTimer(nullptr, deadline);
        s_open = nullptr;
    }
}
