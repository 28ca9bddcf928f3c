/*
 * Puts a dialog with a container of bands on an X display, works it with synthetic pointer input
 * and takes it down again. Input leaves through the test's own X connection, so the helpers sync
 * that connection and the backend, then pump messages until the window layer shows the effect.
 * SetUp installs the backend and fills the hierarchy, Build or MakeHost creates the windows, and
 * TearDown unwinds viewer, containers, dragged-out bands, backend and display in that order. The
 * drop handler is shared by both containers and decides where a dragged band goes.
 */
#include "ContainerFixture.h"

#include "comctl/CommCtrl.h"
#include "framework/core/FrameworkWiring.h"
#include "framework/dialogs/CAFCheckBox.h"
#include "framework/dialogs/CAFDlgExpandButton.h"
#include "framework/dialogs/CAFFocusbar.h"
#include "framework/dialogs/CAFFocusbarGrip.h"
#include "framework/views/CDBListNodeConstructor.h"
#include "gdiplus/Gdiplus.h"
#include "gdiplus/GdiplusStartup.h"
#include "mfc/Afx.h"
#include "win32/kernel/Time.h"
#include "win32/user/MessageQueue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace viewtest;

namespace containergui {

namespace {

class GuiApp : public CAFWinAppImpl {
public:
    GuiApp() : CAFWinAppImpl("ContainerWalk") {}
    CString GetProductName() override { return "Container walk"; }
    const GUID* const* GetAcceptedProducerIds() override
    {
        // Static, because the caller gets a pointer to the array and reads it after the return.
        static const GUID* const none[] = {nullptr};
        return none;
    }
    int DoMessageBox(LPCSTR prompt, UINT, UINT) override
    {
        // Nobody is there to answer a box, so it counts as a test failure and the run goes on as
        // if OK had been pressed.
        ADD_FAILURE() << "message box: " << (prompt ? prompt : "");
        return IDOK;
    }
    // Dialogs with a focus-bar resource get their grip.
    bool IsFeatureEnabled(const UINT& id) override { return id == 135 || CAFWinAppImpl::IsFeatureEnabled(id); }
} theApp;

// The caller owns the bitmap. The filled square covers pixels 3 to 28 of 32, which leaves a white
// border of 3 pixels on each side.
Gdiplus::Image* picture(BYTE r, BYTE g, BYTE b)
{
    auto* bitmap = new Gdiplus::Bitmap(32, 32, PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(bitmap);
    graphics.Clear(Gdiplus::Color(255, 255, 255, 255));
    Gdiplus::SolidBrush fill(Gdiplus::Color(255, r, g, b));
    graphics.FillRectangle(&fill, 3, 3, 26, 26);
    return bitmap;
}

bool pngEncoder(CLSID& clsid)
{
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    // GDI+ gives the size in bytes, since the strings lie behind the codec entries. MimeType
    // points into this buffer, so it has to outlive the loop.
    std::vector<BYTE> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (size == 0 || Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i)
        if (std::wstring(codecs[i].MimeType) == L"image/png") {
            clsid = codecs[i].Clsid;
            return true;
        }
    return false;
}

// Both arguments are references and end up null, so TearDown can call this again after
// DestroyFirst or DestroySecond without effect. The window checks cover a container whose window
// already went down with its host while the C++ object remained.
void destroyContainer(CAFDialogContainer*& c, std::unique_ptr<CAFDialogImpl>& hostDialog)
{
    if (c) {
        if (c->m_hWnd) c->DestroyWindow();
        delete c;
        c = nullptr;
    }
    if (hostDialog) {
        if (hostDialog->m_hWnd) hostDialog->DestroyWindow();
        hostDialog.reset();
    }
}

}  // namespace

// The controls are bound to the members shadows and height, which live as long as the dialog. The
// check box's id, 1301, is also the command the tests look up on the focus bar.
ControlsDialog::ControlsDialog() : CAFDialogImpl(3401)
{
    box = AddCheckBox(&shadows, 1301, nullptr, nullptr, false);
    AddStringEdit(&height, 1302);
}

void DropHandler::OnBandsDragged(IAFDialogContainer*, const std::vector<DialogBand>& bands, int, int, const RECT&, bool)
{
    for (const DialogBand& b : bands) {
        if (into) {
            into->AddBand(b.id, b.window, b.flags, nullptr, b.captionId);
        } else {
            // Kept aside until put back: out of sight meanwhile.
            if (b.window && b.window->m_hWnd) b.window->ShowWindow(SW_HIDE);
            // The copy carries the window pointer, so until PutBack hands it on, this list is what
            // TearDown uses to find and delete the window.
            out.push_back(b);
        }
    }
}

void DropHandler::PutBack(IAFDialogContainer* target)
{
    for (const DialogBand& b : out) target->AddBand(b.id, b.window, b.flags, nullptr, b.captionId);
    // Without this, TearDown would delete windows that belong to the container again.
    out.clear();
}

void ContainerGuiTest::SetUp()
{
    // A skip or failed assertion here still leads to TearDown, which is why that checks backend, x
    // and gdiplus before using them.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    backend = korvelin::x11::Install();
    ASSERT_NE(nullptr, backend) << "cannot open the X display";
    x = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, x);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor)) << "the X server has no XTest";
    // GDI+ has to run before the first picture is made at the end of this method.
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr);
    InitCommonControls();
    AFWireToolbars();
    AFWireDialogs();
    AFWireViews();

    // Root: folders "Wände" (two elements) and "Dach" (one), three elements of its own.
    TestData* walls = source.Folder(source.Root(), "W\xE4nde");
    TestData* roof = source.Folder(source.Root(), "Dach");
    // Names are in a single-byte code page. The literal is split after \xDF because the following
    // "e" is a hex digit and would otherwise be read as part of the escape.
    const struct {
        TestData* parent;
        const char* name;
        BYTE r, g, b;
    } elements[] = {{walls, "Au\xDF" "enwand", 200, 80, 60}, {walls, "Innenwand", 230, 170, 90},
                    {roof, "Sparren", 120, 80, 40},            {source.Root(), "Fenster \x84" "Ost\x93", 70, 140, 210},
                    {source.Root(), "T\xFCr", 90, 160, 90},    {source.Root(), "Treppe", 150, 150, 160}};
    for (const auto& e : elements) source.Element(e.parent, e.name)->picture.reset(picture(e.r, e.g, e.b));
    walls->picture.reset(picture(240, 200, 80));
    roof->picture.reset(picture(240, 200, 80));
}

void ContainerGuiTest::TearDown()
{
    // The viewer goes while its container still exists; the tests cover the other orders
    // themselves.
    viewer.reset();
    destroyContainer(container, host);
    destroyContainer(second, secondHost);
    // Bands dragged out and never placed again are the test's.
    for (DialogBand& b : dropHandler.out) {
        if (b.window && b.window->m_hWnd) b.window->DestroyWindow();
        delete b.window;
    }
    dropHandler.out.clear();
    // Lets the destroyed windows' last messages run while there is still a backend. The result is
    // ignored, and the wait is shorter than the default so that a busy queue does not hold up the
    // end of a test.
    if (backend) Settle(5000);
    korvelin::user::SetBackend(nullptr);
    backend.reset();
    if (x) XCloseDisplay(x);
    if (gdiplus) Gdiplus::GdiplusShutdown(gdiplus);
    for (const std::string& shot : shots) std::printf("screenshot: %s\n", shot.c_str());
}


// Each round syncs both connections, empties the message queue and then tests the condition, so
// the condition sees the effect of everything just dispatched. It is tested before the deadline,
// so success in the last round still counts. The wait is capped at 20 ms because a condition may
// depend on the clock alone and no message would wake it.
bool ContainerGuiTest::RunUntil(const std::function<bool()>& condition, DWORD deadline)
{
    const DWORD end = ::GetTickCount() + deadline;
    for (;;) {
        if (x) XSync(x, False);
        backend->Sync();
        MSG message;
        while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            // A message consumed here must not be dispatched a second time.
            if (AfxPreTranslateMessage(&message)) continue;
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
        if (condition()) return true;
        const DWORD now = ::GetTickCount();
        // The signed difference survives the tick counter's wrap: with end at 0x10 and now at
        // 0xFFFFFFF0 it is 32, so time remains.
        if (static_cast<int>(end - now) <= 0) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(end - now, 20), QS_ALLINPUT);
    }
}

bool ContainerGuiTest::Settle(DWORD deadline)
{
    // The low word names the kinds of message that arrived since the queue was last looked at.
    // Zero right after RunUntil has drained it means that dispatching brought nothing new.
    const bool idle = RunUntil([] { return LOWORD(::GetQueueStatus(QS_ALLINPUT)) == 0; }, deadline);
    // What the last paints drew is on the server.
    backend->Sync();
    if (x) XSync(x, False);
    return idle;
}

void ContainerGuiTest::MoveTo(POINT p)
{
    // The last argument is a delay, and CurrentTime is 0, so the event goes out at once.
    XTestFakeMotionEvent(x, DefaultScreen(x), p.x, p.y, CurrentTime);
    XSync(x, False);
    const bool there = RunUntil([p] {
        POINT at{};
        ::GetCursorPos(&at);
        return at.x == p.x && at.y == p.y;
    });
    EXPECT_TRUE(there) << "the pointer reaches (" << p.x << ", " << p.y << ")";
    EXPECT_TRUE(Settle());
}

void ContainerGuiTest::Button(bool down)
{
    XTestFakeButtonEvent(x, 1, down ? True : False, CurrentTime);
    XSync(x, False);
    // The high bit is the button's present state; the low bit, a press since the last query, is
    // masked out.
    EXPECT_TRUE(RunUntil([down] { return ((::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0) == down; }))
        << "the button goes " << (down ? "down" : "up");
    // Taken once the release has been seen, as the starting point for PastDoubleClick.
    if (!down) lastButtonUp = ::GetTickCount();
    EXPECT_TRUE(Settle());
}

void ContainerGuiTest::PastDoubleClick()
{
    const DWORD since = lastButtonUp;
    // Strictly greater: with a double-click time of 500 ms the wait ends at 501. The unsigned
    // subtraction also holds across a wrap of the counter.
    RunUntil([since] { return ::GetTickCount() - since > ::GetDoubleClickTime(); });
}

void ContainerGuiTest::ClickAt(POINT p)
{
    MoveTo(p);
    Button(true);
    Button(false);
}

void ContainerGuiTest::Drag(POINT from, POINT to)
{
    MoveTo(from);
    Button(true);
    // A stop halfway gives the window two separate moves with the button held, each fully handled
    // before the next: from (100, 50) to (160, 90) it passes (130, 70).
    MoveTo(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
    MoveTo(to);
    Button(false);
}

void ContainerGuiTest::Shot(const std::string& name)
{
    EXPECT_TRUE(Settle()) << "painted before the screenshot " << name;
    const int screen = DefaultScreen(x);
    const int w = DisplayWidth(x, screen), h = DisplayHeight(x, screen);
    XImage* image = XGetImage(x, RootWindow(x, screen), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    Gdiplus::Bitmap bitmap(w, h, PixelFormat32bppARGB);
    Gdiplus::BitmapData data{};
    Gdiplus::Rect all(0, 0, w, h);
    ASSERT_EQ(bitmap.LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data), Gdiplus::Ok);
    for (int row = 0; row < h; ++row) {
        // Rows are addressed in bytes through Stride, which need not equal the width times four.
        auto* out = reinterpret_cast<uint32_t*>(static_cast<BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(row) * data.Stride);
        // Takes the low 24 bits of the pixel as red, green and blue and forces full opacity:
        // 0x4682B4 becomes 0xFF4682B4.
        for (int col = 0; col < w; ++col) out[col] = 0xFF000000u | (static_cast<uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFF);
    }
    bitmap.UnlockBits(&data);
    XDestroyImage(image);
    CLSID png{};
    ASSERT_TRUE(pngEncoder(png));
    const std::string path = std::string(KORVELIN_SHOT_DIR) + "/container-" + name + ".png";
    // Widens byte by byte, which is right for ASCII paths.
    std::wstring wide(path.begin(), path.end());
    EXPECT_EQ(bitmap.Save(wide.c_str(), &png, nullptr), Gdiplus::Ok) << path;
    shots.push_back(path);
}

CAFDialogContainer* ContainerGuiTest::MakeHost(std::unique_ptr<CAFDialogImpl>& hostDialog, int left, int top, int width,
                                               int height, bool tabbed)
{
    // The host is stored before anything can fail, so after a null return TearDown still finds and
    // destroys it.
    hostDialog = std::make_unique<CAFDialogImpl>(3400);
    if (!hostDialog->Create(3400, nullptr)) return nullptr;
    hostDialog->SetWindowPos(nullptr, left, top, width, height, SWP_NOZORDER);
    hostDialog->ShowWindow(SW_SHOW);
    CRect client;
    hostDialog->GetClientRect(&client);
    CAFDialogContainer* made = tabbed ? new CAFDialogContainer(true) : AFGetApp()->CreateDialogContainer();
    if (!made) return nullptr;
    if (!made->Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, client, hostDialog.get(), 100)) {
        delete made;
        return nullptr;
    }
    // A strip 13 pixels wide at the right edge: in a client area 400 wide it spans 387 to 400.
    made->ScrollBarControl().Create(WS_CHILD | SBS_VERT, CRect(client.right - 13, 0, client.right, client.bottom), made, 101);
    made->SetDropHandler(&dropHandler);
    return made;
}

// An assertion that fails in here ends this method but not the test, so callers check
// HasFatalFailure afterwards. Destroy the former container before building again, because the raw
// pointer is overwritten.
void ContainerGuiTest::Build(bool tabbed, bool barAsTab)
{
    container = MakeHost(host, 60, 40, 480, 520, tabbed);
    ASSERT_NE(container, nullptr);
    // Layout stays off until all bands are in, so that it runs over the complete set.
    container->EnableLayout(false);

    CAFHierarchyViewerSettings settings;
    settings.root.Set(source.Hierarchy());
    settings.constructor.Set(new CDBListNodeConstructor(&database, true));
    settings.treeId = kTreeBand;
    settings.listId = kListBand;
    settings.listIconSize = 32;
    viewer = std::make_unique<CAFHierarchyViewer>(settings);
    ASSERT_TRUE(viewer->Attach(container, 0, 0, 0));

    controls = new ControlsDialog;
    ASSERT_TRUE(controls->Create(3401, container));
    ASSERT_TRUE(container->AddBand(kControlsBand, controls, 0, nullptr, 0));

    bar = new CAFFocusbar;
    ASSERT_TRUE(bar->CreateEx(container, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect(0, 0, 200, 28), 102));
    // The bar works on the dialog's controls, so the dialog has to be created first.
    bar->SetDialog(controls);
    ASSERT_TRUE(bar->LoadToolBar(3401));
    const CSize size = bar->CalcFixedLayout(FALSE, TRUE);
    // At least 120 by 26: a computed size of 90 by 30 becomes 120 by 30.
    bar->SetWindowPos(nullptr, 0, 0, std::max<int>(size.cx, 120), std::max<int>(size.cy, 26), SWP_NOMOVE | SWP_NOZORDER);
    if (barAsTab)
        ASSERT_TRUE(container->AddTab(kControlsBand, kBarBand, bar, AFDC_BAND_KEEPWIDTH, nullptr, 0));
    else
        ASSERT_TRUE(container->AddBand(kBarBand, bar, AFDC_BAND_KEEPWIDTH, nullptr, 0));
    container->EnableLayout(true);
    EXPECT_TRUE(Settle());
}

void ContainerGuiTest::BuildSecond()
{
    second = MakeHost(secondHost, 600, 40, 400, 400, false);
    ASSERT_NE(second, nullptr);
    // From here on, dragged bands go to the second container instead of being kept aside.
    dropHandler.into = second;
    EXPECT_TRUE(Settle());
}

void ContainerGuiTest::DestroyFirst() { destroyContainer(container, host); }

void ContainerGuiTest::DestroySecond()
{
    // Cleared first, so that a later drag is not handed to a deleted container.
    dropHandler.into = nullptr;
    destroyContainer(second, secondHost);
}

// Searches the first container unless another is given, and returns null for an unknown id.
CAFDlgExpandButton* ContainerGuiTest::Caption(UINT id, CAFDialogContainer* in)
{
    CAFDialogContainer* c = in ? in : container;
    const int index = c->GetBandIndexById(static_cast<int>(id));
    return index >= 0 ? c->Bands()[static_cast<size_t>(index)].caption : nullptr;
}

POINT ContainerGuiTest::OnCaption(UINT id, int dx, int dy, CAFDialogContainer* in)
{
    CRect r;
    // The band must exist, since the caption is used directly.
    Caption(id, in)->GetWindowRect(&r);
    return POINT{r.left + dx, r.top + dy};
}

int ContainerGuiTest::BandHeight(UINT id)
{
    const int index = container->GetBandIndexById(static_cast<int>(id));
    // -1 marks an unknown band, as 0 could be a height.
    return index >= 0 ? container->Bands()[static_cast<size_t>(index)].height : -1;
}

bool ContainerGuiTest::Open(UINT id) { return container->IsBandOpenById(static_cast<int>(id), false); }

std::vector<BYTE> ContainerGuiTest::State()
{
    // The container states the size first; the bytes can then be compared or passed back to
    // SetState.
    std::vector<BYTE> state(static_cast<size_t>(container->GetStateSize()));
    EXPECT_TRUE(container->GetState(state.data(), static_cast<int>(state.size())));
    return state;
}

CAFFocusbarGrip* ContainerGuiTest::Grip()
{
    return controls ? dynamic_cast<CAFFocusbarGrip*>(controls->GetDlgItem(AF_IDC_FOCUSBAR_GRIP)) : nullptr;
}

}  // namespace containergui
