/*
 * Checks the file dialogs, first the record they hand to the system and then whole modal runs.
 * DoModal does not return until the dialog closes, so a run is scripted through callbacks that
 * fire inside it: they note what the dialog shows in local variables and inject the input that
 * closes it. The modal loop handles that input after the callback has returned. The noted values
 * are compared once DoModal is back.
 */
#include "DialogTestSupport.h"

#include "engine/core/client/ImageUtilities.h"
#include "framework/dialogs/CAFImageFileDialog.h"
#include "framework/dialogs/CAFImageViewer.h"
#include "framework/dialogs/CAFTextureFileDialog.h"
#include "win32/kernel/Profile.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>

using namespace dlgtest;

namespace {

// Reads the file names shown in the dialog's list, in their displayed order; an empty list gives
// an empty vector.
std::vector<std::string> listItems(HWND explorer)
{
    HWND list = GetDlgItem(explorer, lst1);
    std::vector<std::string> items;
    LRESULT n = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char text[MAX_PATH] = {};
        LVITEMA item{};
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        items.push_back(text);
    }
    return items;
}

void clickListItem(HWND explorer, const char* name)
{
    HWND list = GetDlgItem(explorer, lst1);
    // The search compares the full item text, and -1 starts it before the first item. The name has
    // to be one that listItems would return.
    LVFINDINFOA find{LVFI_STRING, name, 0, {}, 0};
    LRESULT i = SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find));
    // LVM_GETITEMRECT uses the rectangle in both directions: its left member first says which part
    // of the item is wanted, then the call overwrites all four with client coordinates.
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list, &p);
    ClickAt(p.x, p.y);
}

std::string folderOf(HWND explorer)
{
    char text[MAX_PATH] = {};
    SendMessageA(explorer, CDM_GETFOLDERPATH, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

// A file dialog whose explorer steps are scripted by the test.
template <typename Base>
class Scripted : public Base {
public:
    using Base::Base;
    // The base class runs first so that its controls are ready for the script. In an
    // Explorer-style dialog this window is a child of the real one, so the file list and the title
    // belong to the parent. The handle is stored before the script runs because the scripts use
    // it.
    void OnInitDone() override
    {
        Base::OnInitDone();
        explorer = ::GetParent(this->m_hWnd);
        if (onInitDone) onInitDone(*this);
    }
    void OnSelChange() override
    {
        Base::OnSelChange();
        // An unset callback is skipped, since calling an empty std::function throws. The base call
        // above comes first so that the script sees the new selection's preview.
        if (onSelChange) onSelChange(*this);
    }
    HWND explorer = nullptr;
    std::function<void(Scripted&)> onInitDone, onSelChange;
};

}  // namespace

TEST_F(DialogTest, TheFileDialogRecordCarriesTheFilterAndTheFrameworkSettings)
{
    CAFFileDialog open(TRUE, "qrb", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "QRB-Objekte|*.qrb||");
    const OPENFILENAMEA& ofn = open.GetOFN();
    ASSERT_NE(ofn.lpstrFilter, nullptr);
    // memcmp is needed because string functions stop at the first zero. The bars have become
    // zeros: 11 characters, a zero, 5 characters and two zeros make 19 bytes, and the literal's
    // own terminator is the twentieth.
    EXPECT_EQ(std::memcmp(ofn.lpstrFilter, "QRB-Objekte\0*.qrb\0\0", 20), 0);
    // The caller's flags are kept and the dialog adds its own bits to them.
    EXPECT_EQ(ofn.Flags, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | 0x880020u);
    EXPECT_EQ(ofn.lStructSize, 88u);
    EXPECT_EQ(ofn.nMaxFile, 92160u);
    EXPECT_EQ(ofn.nMaxFileTitle, 64u);
    EXPECT_STREQ(ofn.lpstrDefExt, "qrb");
    EXPECT_NE(ofn.lpfnHook, nullptr);
    EXPECT_STREQ(open.GetPathName(), "");

    CAFFileDialog save(FALSE);
    EXPECT_EQ(save.GetOFN().lpstrFilter, nullptr);

    // Texture names use '>' where paths have '\'.
    CAFTextureFileDialog texture(TRUE, nullptr, "textures>brick.png", OFN_HIDEREADONLY, nullptr, nullptr);
    EXPECT_STREQ(texture.GetFileBuffer(), "textures\\brick.png");
    // The path buffer uses the converted spelling, while the initial name keeps the '>' it was
    // given.
    EXPECT_EQ(texture.GetInitialName(), "textures>brick.png");
    CString path, name;
    ASSERT_TRUE(texture.GetSelection(path, name, true));  // the engine is not running: kept as chosen
    EXPECT_EQ(path, "textures\\brick.png");
    // The name comes back without folder and extension.
    EXPECT_EQ(name, "brick");
    CAFTextureFileDialog* made = App().CreateTextureFileDialog(TRUE, "png", "a>b.png", 0, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetFileBuffer(), "a\\b.png");
    EXPECT_EQ(made->GetOFN().lpTemplateName, MAKEINTRESOURCEA(2036));
    // The dialog is handed out as a plain pointer, and the caller deletes it.
    delete made;
}

TEST_F(DialogTest, AProjectFileIsChosenThroughTheFilterWithTheKeyboard)
{
    folder.write("haus.qrb", "Q");
    folder.write("notiz.txt", "T");
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Player", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 400, nullptr, nullptr));
    Scripted<CAFFileDialog> dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "QRB-Objekte|*.qrb||",
                                   &owner);
    // The record stores only the pointer, so the string needs a variable that outlives DoModal.
    // The same holds for the folder string of the cancelled dialog further down.
    std::string initialDir = folder.win();
    dialog.GetOFN().lpstrInitialDir = initialDir.c_str();
    dialog.GetOFN().lpstrTitle = "QRB-Objekt laden";
    std::vector<std::string> listed;
    bool ownerDisabled = false;
    char title[64] = {};
    dialog.onInitDone = [&](Scripted<CAFFileDialog>& d) {
        listed = listItems(d.explorer);
        // The owner is disabled only while the dialog runs, so this has to be noted here; after
        // DoModal it is enabled again.
        ownerDisabled = !owner.IsWindowEnabled();
        ::GetWindowTextA(d.explorer, title, sizeof title);
        TypeText("haus.qrb");
        // Enter accepts the typed name and ends the modal loop, which lets DoModal return.
        PressKey(VK_RETURN);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(listed, std::vector<std::string>{"haus.qrb"});
    EXPECT_TRUE(ownerDisabled);
    EXPECT_STREQ(title, "QRB-Objekt laden");
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_EQ(std::string(dialog.GetPathName()), folder.win("haus.qrb"));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    owner.DestroyWindow();
}

TEST_F(DialogTest, TheImageDialogPreviewsTheSelectionAndRemembersItsFolder)
{
    // The picture fixture: 100 x 50 green pixels.
    {
        // The picture is copied in binary mode so that its bytes stay unchanged.
        std::ifstream in(std::string(KORVELIN_TEST_DATA) + "/framework/dialogs/picture.png", std::ios::binary);
        folder.write("bilder/picture.png", std::string(std::istreambuf_iterator<char>(in), {}));
    }
    folder.write("bilder/liesmich.txt", "kein Bild");
    App().folderMemory = true;
    // The entry holds a file path, and the dialog opens in that file's folder. house.png is not
    // created in this test; only its folder matters.
    WritePrivateProfileStringA("FileCategory", "Bilder", folder.win("bilder\\house.png").c_str(), IniPath().c_str());

    Scripted<CAFImageFileDialog> dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, nullptr, nullptr,
                                        2041, 2038);
    std::string startFolder;
    std::vector<std::string> listed;
    bool previewed = false, placeholderIsViewer = false, pagesHidden = false;
    DWORD previewPixel = 0, outsidePixel = 0;
    dialog.onInitDone = [&](Scripted<CAFImageFileDialog>& d) {
        startFolder = folderOf(d.explorer);
        listed = listItems(d.explorer);
        // FromHandlePermanent finds only objects attached to a window, never temporary wrappers.
        // Equality therefore shows that the viewer object itself has taken over the placeholder's
        // window.
        placeholderIsViewer = CWnd::FromHandlePermanent(d.GetDlgItem(2038)->m_hWnd) == d.GetViewer();
        pagesHidden = !d.GetDlgItem(2042)->IsWindowVisible();
        // The click changes the selection, and that leads to the onSelChange script below.
        clickListItem(d.explorer, "picture.png");
    };
    dialog.onSelChange = [&](Scripted<CAFImageFileDialog>& d) {
        // Once a picture has been seen, later selection changes return here, so the samples and
        // the Enter key are not repeated.
        if (previewed) return;
        previewed = d.GetViewer()->HasImage();
        HWND preview = d.GetDlgItem(2038)->m_hWnd;
        // Paints the preview now; otherwise the screenshot could be taken before the pending paint
        // message is handled.
        UpdateWindow(preview);
        RECT pr, er;
        GetWindowRect(preview, &pr);
        GetWindowRect(d.explorer, &er);
        // The picture fits: it is shown at its own size in the preview's top-left corner, the rest
        // of the preview is button face.
        previewPixel = PixelOf(d.explorer, pr.left + 50 - er.left, pr.top + 25 - er.top);
        outsidePixel = PixelOf(d.explorer, pr.left + 50 - er.left, pr.top + 80 - er.top);
        PressKey(VK_RETURN);
    };
    EXPECT_EQ(dialog.DoModalWithFilters(true), IDOK);
    EXPECT_EQ(startFolder, folder.win("bilder"));
    EXPECT_EQ(listed, std::vector<std::string>{"picture.png"});
    EXPECT_TRUE(placeholderIsViewer);
    EXPECT_TRUE(pagesHidden);
    EXPECT_TRUE(previewed);
    EXPECT_EQ(previewPixel, 0x008000u);
    // The mask removes the alpha byte, because PixelOf returns only the three colour channels.
    EXPECT_EQ(outsidePixel, Gdiplus::SysColorToArgb(COLOR_BTNFACE) & 0xFFFFFF);

    // The filter: all decoders' patterns in one entry (metafiles included), no PDF, no all-files.
    const CString& filter = dialog.GetFilterText();
    std::string name(filter.GetString());
    // The filter text contains zeros, so its second part starts one past the end of the first:
    // "Alle Bilddateien" has 16 characters and the patterns begin at index 17. The length check
    // below counts both parts and their two zeros.
    std::string patterns(filter.GetString() + name.size() + 1);
    EXPECT_EQ(name, "Alle Bilddateien");
    EXPECT_NE(patterns.find("*.PNG"), std::string::npos) << patterns;
    EXPECT_NE(patterns.find("*.wmf"), std::string::npos) << patterns;
    EXPECT_EQ(patterns.find("*.pdf"), std::string::npos);
    EXPECT_EQ(static_cast<size_t>(filter.GetLength()), name.size() + patterns.size() + 2);

    // The choice is remembered for the category.
    char stored[MAX_PATH] = {};
    GetPrivateProfileStringA("FileCategory", "Bilder", "", stored, sizeof stored, IniPath().c_str());
    EXPECT_EQ(std::string(stored), folder.win("bilder\\picture.png"));

    // A cancelled dialog writes nothing; without the option nothing is read either.
    WritePrivateProfileStringA("FileCategory", "Bilder", folder.win("elsewhere\\x.png").c_str(), IniPath().c_str());
    App().folderMemory = false;
    Scripted<CAFImageFileDialog> plain(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, nullptr, nullptr, 2041, 2038);
    std::string here = folder.win();
    plain.GetOFN().lpstrInitialDir = here.c_str();
    plain.onInitDone = [&](Scripted<CAFImageFileDialog>& d) {
        startFolder = folderOf(d.explorer);
        PressKey(VK_ESCAPE);
    };
    EXPECT_EQ(plain.DoModalWithFilters(true), IDCANCEL);
    EXPECT_EQ(startFolder, here);
    GetPrivateProfileStringA("FileCategory", "Bilder", "", stored, sizeof stored, IniPath().c_str());
    EXPECT_EQ(std::string(stored), folder.win("elsewhere\\x.png"));
}
