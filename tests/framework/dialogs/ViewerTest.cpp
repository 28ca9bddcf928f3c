/*
 * Tests the image viewer and the dialogs around it: rendering resolution, folder properties, and
 * the database module that opens the folder dialog. The viewer tests write files into a temporary
 * folder, load them, and then check the computed layout, the loaded image or the pixels on the
 * screen. Document files take one of two paths, through the service set in the application object
 * or through the desktop's thumbnail cache, so either has to be prepared before the file is
 * loaded. Timer messages are often sent by hand, so that animation and typing delays need no
 * waiting.
 */
#include "DialogTestSupport.h"

#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/AFDocumentService.h"
#include "framework/dialogs/CAFImageViewer.h"
#include "framework/dialogs/CDBNewFolderPropsDlg.h"
#include "framework/dialogs/CdlgPDFRenderDPI.h"
#include "framework/dialogs/CtolmDBUIDLL.h"
#include "gdiplus/Gdiplus.h"
#include "shell/ShellFolder.h"
#include "support/CachedThumbnail.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <fstream>
#include <iterator>

using namespace dlgtest;

namespace {

const UINT wmUpdateDisplay = RegisterWindowMessageA(AFMSG_UPDATE_DISPLAY);

// Binary mode keeps the image bytes unchanged. A file that cannot be opened gives an empty string,
// so a wrong name shows up only when the result is used.
std::string fixture(const char* name)
{
    std::ifstream in(std::string(KORVELIN_TEST_DATA) + "/framework/dialogs/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns a bitmap on the heap, which the caller has to delete or hand on.
Gdiplus::Bitmap* solid(int w, int h, Gdiplus::ARGB colour)
{
    auto* b = new Gdiplus::Bitmap(w, h, PixelFormat32bppARGB);
    Gdiplus::Graphics g(b);
    g.Clear(Gdiplus::Color(colour));
    return b;
}

// A viewer in a plain window, with a client area of 400 x 400 pixels.
class ViewerTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_TRUE(host.CreateEx(0, nullptr, "Vorschau", WS_POPUP | WS_VISIBLE, 10, 10, 500, 500, nullptr, nullptr));
        viewer = new CAFImageViewer(1, 0);
        // The fixture has no delete for the viewer, which is set to delete itself. Its window is a
        // child of the host and goes down with it in TearDown.
        viewer->SetAutoDelete(1);
        ASSERT_TRUE(viewer->CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 400, host.m_hWnd, nullptr));
    }
    void TearDown() override
    {
        host.DestroyWindow();
        DialogTest::TearDown();
    }
    CWnd host;
    CAFImageViewer* viewer = nullptr;
};

}  // namespace

TEST_F(ViewerTest, AnImageIsShownAtItsSizeCentredOrFitted)
{
    ASSERT_TRUE(viewer->SetBitmap(solid(100, 50, 0xFF00FF00), true));
    struct Case {
        BYTE fitAlways, centre;
        Gdiplus::Rect expected;
    } cases[] = {
        {0, 0, Gdiplus::Rect(0, 0, 100, 50)},
        {0, 1, Gdiplus::Rect(150, 175, 100, 50)},
        {1, 0, Gdiplus::Rect(0, 100, 400, 200)},
    };
    // Centred, the 100 x 50 image starts at ((400 - 100) / 2, (400 - 50) / 2) = (150, 175).
    // Fitted, the smaller of the factors 400 / 100 and 400 / 50 applies, 4, which gives 400 x 200
    // with 100 pixels left above and below, although centring is off.
    for (const Case& c : cases) {
        viewer->SetFitMode(c.fitAlways, 0);
        viewer->SetCentred(c.centre);
        Gdiplus::Rect destination, source;
        ASSERT_TRUE(viewer->GetLayout(destination, source));
        EXPECT_TRUE(destination.Equals(c.expected))
            << destination.X << "," << destination.Y << " " << destination.Width << "x" << destination.Height;
        EXPECT_TRUE(source.Equals(Gdiplus::Rect(0, 0, 100, 50)));
    }
    // Fitted: client (200, 200) is the image's middle, and back.
    Gdiplus::PointF p = viewer->ClientToImage(POINT{200, 200});
    EXPECT_FLOAT_EQ(p.X, 50.0f);
    EXPECT_FLOAT_EQ(p.Y, 25.0f);
    POINT back = viewer->ImageToClient(50.0f, 25.0f);
    EXPECT_EQ(back.x, 200);
    EXPECT_EQ(back.y, 200);

    // On the screen: the picture inside its place, button face around it.
    RECT w;
    host.GetWindowRect(&w);
    // Paints at once, so the pixels read next belong to the current layout.
    viewer->UpdateWindow();
    EXPECT_EQ(PixelOf(host.m_hWnd, 200, 200), 0x00FF00u);
    // The picture covers the rows from 100 to 299, so row 50 lies in the border above it.
    EXPECT_EQ(PixelOf(host.m_hWnd, 200, 50), GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
}

TEST_F(ViewerTest, FilesAndResourcesLoadUnlessAFixedBitmapIsSet)
{
    folder.write("bild.png", fixture("picture.png"));
    folder.write("kein-bild.png", "nur Text");
    std::string picture = folder.win("bild.png");
    EXPECT_FALSE(viewer->LoadFile(folder.win("kein-bild.png").c_str()));
    EXPECT_FALSE(viewer->HasImage());
    EXPECT_FALSE(viewer->LoadFile(folder.win("kein-bild.png").c_str()));  // not shown: not a success
    EXPECT_FALSE(viewer->LoadFile(folder.win("fehlt.png").c_str()));
    ASSERT_TRUE(viewer->LoadFile(picture.c_str()));
    EXPECT_EQ(viewer->GetImage()->GetWidth(), 100u);
    // The pointer is kept so that the next load can be recognised as reusing the same image object
    // and not merely an equal one.
    Gdiplus::Image* shown = viewer->GetImage();
    EXPECT_TRUE(viewer->LoadFile(picture.c_str()));
    EXPECT_EQ(viewer->GetImage(), shown);  // the same file is not loaded again
    // An empty path clears the viewer and still returns false, so the return value alone does not
    // tell a cleared viewer from a failed load.
    EXPECT_FALSE(viewer->LoadFile(""));
    EXPECT_FALSE(viewer->HasImage());
    ASSERT_TRUE(viewer->LoadImageResource(3302));
    EXPECT_EQ(viewer->GetImage()->GetHeight(), 50u);
    EXPECT_FALSE(viewer->LoadImageResource(0));

    Gdiplus::Bitmap* fixed = solid(8, 8, 0xFFFF0000);
    // The viewer shows this bitmap but does not take it over, and while it is set every other
    // source tried below is refused.
    viewer->SetFixedBitmap(fixed);
    EXPECT_FALSE(viewer->LoadFile(picture.c_str()));
    EXPECT_FALSE(viewer->LoadImageResource(3302));
    EXPECT_FALSE(viewer->SetBitmap(solid(4, 4, 0xFF000000), true));
    EXPECT_EQ(viewer->GetImage(), fixed);
    // Has to come before the delete, or the viewer would keep a pointer to a freed bitmap.
    viewer->SetFixedBitmap(nullptr);
    delete fixed;
}

TEST_F(ViewerTest, AnimatedImagesStepTheirFramesOnTheTimer)
{
    folder.write("lauf.gif", fixture("animated_nodelay.gif"));
    ASSERT_TRUE(viewer->LoadFile(folder.win("lauf.gif").c_str()));
    viewer->UpdateWindow();
    Gdiplus::Rect d, s;
    viewer->GetLayout(d, s);
    // One pixel inside the picture's corner, because the button face around it would look the same
    // in both frames.
    DWORD first = PixelOf(host.m_hWnd, d.X + 1, d.Y + 1);
    // Sent by hand, so the frame advances exactly when the test wants it and not when the timer
    // runs out.
    viewer->SendMessage(WM_TIMER, AF_VIEWER_ANIMATION_TIMER, 0);
    viewer->UpdateWindow();
    DWORD second = PixelOf(host.m_hWnd, d.X + 1, d.Y + 1);
    EXPECT_NE(first, second);
    // A still image stops the timer on its first tick.
    viewer->SetBitmap(solid(4, 4, 0xFF0000FF), true);
    viewer->SendMessage(WM_TIMER, AF_VIEWER_ANIMATION_TIMER, 0);
    // KillTimer fails when no such timer exists, which shows that the tick itself had already
    // stopped it.
    EXPECT_FALSE(KillTimer(viewer->m_hWnd, AF_VIEWER_ANIMATION_TIMER));
}

namespace {

// A document service with pages of A4.
struct FakeDocument : IAFDocument {
    // Only counts, because the document is a member of the service and must not be deleted.
    void Release() override { ++released; }
    int GetPageCount() override { return 3; }
    // Sizes are in metres, and the page number is recorded so that the test can see which
    // numbering the viewer uses.
    bool GetPageSize(int page, double& w, double& h) override
    {
        pages.push_back(page);
        w = 0.21;
        h = 0.297;
        return true;
    }
    // Converts metres to pixels with 0.0254 m per inch: at 34 dpi the page becomes 281 x 397
    // pixels, which fits into 400 x 400.
    Gdiplus::Bitmap* RenderPage(int, int dpi) override
    {
        resolutions.push_back(dpi);
        return solid(static_cast<int>(dpi * 0.21 / 0.0254), static_cast<int>(dpi * 0.297 / 0.0254), 0xFF336699);
    }
    int released = 0;
    std::vector<int> pages, resolutions;
};

struct FakeService : IAFDocumentService {
    // Hands out the same document each time, so its counters add up over several loads.
    IAFDocument* OpenDocument(LPCSTR, CString&) override { return &document; }
    FakeDocument document;
};

}  // namespace

TEST_F(ViewerTest, DocumentPagesAreRenderedToFitThroughTheDocumentService)
{
    FakeService service;
    App().documentService = &service;
    folder.write("plan.pdf", "%PDF-1.4");
    viewer->SetDocumentMode(1);
    ASSERT_TRUE(viewer->LoadFile(folder.win("plan.pdf").c_str()));
    EXPECT_EQ(viewer->GetPageCount(), 3);
    // 400 pixels of height for 0.297 m: 34 dots per inch.
    EXPECT_EQ(service.document.resolutions, std::vector<int>{34});
    viewer->SetPage(2);
    EXPECT_EQ(viewer->GetPage(), 2);
    // The service counts pages from 1 and the viewer from 0: loading asks for page 1, and
    // SetPage(2) asks for page 3.
    EXPECT_EQ(service.document.pages, (std::vector<int>{1, 3}));
    // One release for the load and one for the page change, so the viewer does not hold the
    // document open in between.
    EXPECT_EQ(service.document.released, 2);
    // With three pages the last valid index is 2. A larger one is ignored and the current page
    // stays.
    viewer->SetPage(3);  // no such page
    EXPECT_EQ(viewer->GetPage(), 2);
}

TEST_F(ViewerTest, WithoutADocumentServiceTheDesktopsThumbnailIsShown)
{
    folder.write("plan.pdf", "%PDF-1.4");
    // The thumbnail's name is derived from the path text, so symbolic links in the temporary
    // folder have to be resolved first or the names would not match.
    const std::string host = std::filesystem::canonical(folder.host("plan.pdf")).string();
    struct stat info{};
    ASSERT_EQ(::stat(host.c_str(), &info), 0);
    const char* saved = std::getenv("XDG_CACHE_HOME");
    // Copied because the pointer from getenv may become invalid once setenv changes the variable.
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_CACHE_HOME", folder.host("cache").c_str(), 1);
    viewer->SetDocumentMode(1);
    EXPECT_FALSE(viewer->LoadFile(folder.win("plan.pdf").c_str())) << "no thumbnail yet";

    folder.write("cache/thumbnails/normal/" + korvelin::shell::ThumbnailName(host),
                 testsupport::CachedThumbnailPng(fixture("picture.png"), "file://" + host, info.st_mtime));
    // Clears the viewer first, so that the next call with the same path is a fresh attempt.
    viewer->LoadFile("");
    ASSERT_TRUE(viewer->LoadFile(folder.win("plan.pdf").c_str()));
    // A thumbnail is a plain picture, so there are no pages to turn although document mode is on.
    EXPECT_EQ(viewer->GetPageCount(), 0);
    // Extracted for the client area: the picture fitted into 400 x 400.
    Gdiplus::Image* shown = viewer->GetImage();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(std::max(shown->GetWidth(), shown->GetHeight()), 400u);

    // The variable belongs to the whole process, so later tests would otherwise search this test's
    // cache folder.
    if (saved) ::setenv("XDG_CACHE_HOME", savedValue.c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
}

TEST_F(DialogTest, TheResolutionDialogKeepsResolutionAndPixelsConsistent)
{
    int dpi = 180;
    const double a4[2] = {0.21, 0.297};
    // The dialog keeps the address of dpi and writes edited values back to it. Pixel counts are
    // truncated: 180 x 0.21 / 0.0254 = 1488.2 gives 1488, and 180 x 0.297 / 0.0254 = 2104.7 gives
    // 2104.
    CdlgPDFRenderDPI dialog(&dpi, a4);
    EXPECT_EQ(dialog.GetPixelWidth(), 1488);
    EXPECT_EQ(dialog.GetPixelHeight(), 2104);
    ASSERT_TRUE(dialog.Create(AF_IDD_RENDER_RESOLUTION, nullptr));
    dialog.ShowWindow(SW_SHOW);
    CWnd* width = dialog.GetDlgItem(AF_IDC_PIXEL_WIDTH);
    CString text;
    width->GetWindowText(text);
    EXPECT_EQ(text, "1488");

    width->SetWindowText("2000");
    width->SendMessage(WM_TIMER, 455, 0);  // the typing delay is over
    EXPECT_EQ(dpi, 242);  // trunc(2000 x 0.0254 / 0.21 + 0.99)
    EXPECT_EQ(dialog.GetPixelHeight(), 2829);  // trunc(242 x 0.297 / 0.0254)
    dialog.GetDlgItem(AF_IDC_PIXEL_HEIGHT)->GetWindowText(text);
    EXPECT_EQ(text, "2829");

    width->SetWindowText("1488");
    width->SendMessage(WM_TIMER, 455, 0);
    // The added 0.99 makes the way back exact: 1488 x 0.0254 / 0.21 = 179.98, which truncation
    // alone would turn into 179.
    EXPECT_EQ(dpi, 180);
    dialog.DestroyWindow();
}

namespace {

class FolderDialog : public CDBNewFolderPropsDlg {
public:
    using CDBNewFolderPropsDlg::CDBNewFolderPropsDlg;
    // Takes the place of the file selection: returning true means that a picture was chosen, and
    // the test sets the path beforehand.
    bool ChoosePicture(CString& path) override
    {
        path = chosen.c_str();
        return true;
    }
    std::string chosen;
};

}  // namespace

TEST_F(DialogTest, TheFolderDialogNeedsANameAndAPicture)
{
    folder.write("bild.png", fixture("picture.png"));
    folder.write("kaputt.png", "kein Bild");
    FolderDialog dialog(nullptr, "");
    ASSERT_TRUE(dialog.Create(AF_IDD_NEW_FOLDER, nullptr));
    dialog.ShowWindow(SW_SHOW);
    ASSERT_NE(dialog.GetImage(), nullptr);  // the default folder picture
    EXPECT_TRUE(dialog.GetPreview()->HasImage());
    CWnd* ok = dialog.GetDlgItem(IDOK);
    // A default picture is already there, so only the missing name keeps OK disabled.
    EXPECT_FALSE(ok->IsWindowEnabled());
    dialog.GetDlgItem(AF_IDC_FOLDER_NAME)->SetWindowText("Projekte");
    EXPECT_TRUE(ok->IsWindowEnabled());

    dialog.chosen = folder.win("bild.png");
    dialog.SendMessage(WM_COMMAND, AF_IDC_CHOOSE_PICTURE, 0);
    ASSERT_NE(dialog.GetImage(), nullptr);
    EXPECT_EQ(dialog.GetImage()->GetWidth(), 100u);
    // The preview shows the dialog's own bitmap, not a copy of it.
    EXPECT_EQ(dialog.GetPreview()->GetImage(), dialog.GetImage());
    Gdiplus::Bitmap* kept = dialog.GetImage();
    dialog.chosen = folder.win("kaputt.png");
    dialog.SendMessage(WM_COMMAND, AF_IDC_CHOOSE_PICTURE, 0);
    // An unreadable file empties the preview but keeps the last good picture, so OK stays
    // available.
    EXPECT_EQ(dialog.GetImage(), kept);
    EXPECT_FALSE(dialog.GetPreview()->HasImage());
    EXPECT_TRUE(ok->IsWindowEnabled());
    dialog.DestroyWindow();

    Gdiplus::Bitmap* image = nullptr;
    CString name = "x";
    // Kind 4 is turned down with 0, and both output arguments keep their values.
    EXPECT_EQ(ShowFolderPropsDialog(4, nullptr, image, name), 0);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(name, "x");
}

namespace {

// A global because a timer callback has no parameter for the test's own data.
CString g_shownName;

// Reads the name the folder dialog shows and confirms it.
void CALLBACK confirmFolderDialog(HWND window, UINT, UINT_PTR id, DWORD)
{
    // Searches by window title, since the test never gets a handle to the dialog that the module
    // opens.
    HWND dialog = ::FindWindowA(nullptr, "Neuer Ordner");
    if (!dialog) return;  // not shown yet
    ::KillTimer(window, id);
    char text[64] = {};
    ::GetDlgItemTextA(dialog, AF_IDC_FOLDER_NAME, text, sizeof text);
    g_shownName = text;
    ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

}  // namespace

TEST_F(DialogTest, TheDatabaseModuleOpensTheFolderDialog)
{
    CtolmDBUIDLL module;
    EXPECT_TRUE(module.IsLoaded());
    Gdiplus::Bitmap* image = nullptr;
    CString name = "Keller";
    EXPECT_EQ(module.EditFolderProperties(nullptr, 4, name, image), 0);
    // Kind 6 shows the name it is given; the user confirms it and gets the default picture.
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Besitzer", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
    ::SetTimer(owner.m_hWnd, 7, 1, confirmFolderDialog);
    // The call returns only when the dialog is closed, so the timer set before it is what confirms
    // the dialog from within its message loop.
    EXPECT_EQ(module.EditFolderProperties(&owner, 6, name, image), IDOK);
    owner.DestroyWindow();
    EXPECT_EQ(g_shownName, "Keller");
    EXPECT_EQ(name, "Keller");
    EXPECT_NE(image, nullptr);
    // On success the picture belongs to the caller.
    delete image;
}
