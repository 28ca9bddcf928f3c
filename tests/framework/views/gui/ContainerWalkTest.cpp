// The dialog container as a user meets it on a real X server: a framework dialog holding a
// container with a hierarchy viewer (tree and list over a small hierarchy with pictures), a
// dialog of framework controls with its focus-bar grip and a band with a focus bar. One walk:
// bands collapse and expand, the container turns tabbed and back, a band is dragged out and back,
// a band is sized, the layout is stored and restored, and everything goes down in both orders.
// Screenshots of the steps go into the build folder.
#include "TestHierarchy.h"

#include "comctl/CommCtrl.h"
#include "framework/core/CAFWinApp.h"
#include "framework/core/FrameworkWiring.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFCheckBox.h"
#include "framework/dialogs/CAFDialogContainer.h"
#include "framework/dialogs/CAFDialogImpl.h"
#include "framework/dialogs/CAFDlgExpandButton.h"
#include "framework/dialogs/CAFExternalFocusBarDlg.h"
#include "framework/dialogs/CAFFocusbar.h"
#include "framework/dialogs/CAFFocusbarGrip.h"
#include "framework/views/CAFHierarchyViewer.h"
#include "framework/views/CDBListNodeConstructor.h"
#include "framework/views/CHListView.h"
#include "framework/views/CHTreeView.h"
#include "framework/views/CListFrameWithTBs.h"
#include "framework/views/CTreeFrame.h"
#include "framework/views/INodeDatabase.h"
#include "gdiplus/Gdiplus.h"
#include "gdiplus/GdiplusStartup.h"
#include "mfc/Afx.h"
#include "win32/backend/x11/X11Backend.h"
#include "win32/kernel/Time.h"
#include "win32/user/MessageQueue.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace viewtest;

namespace {

class WalkApp : public CAFWinAppImpl {
public:
    WalkApp() : CAFWinAppImpl("ContainerWalk") {}
    CString GetProductName() override { return "Container walk"; }
    const GUID* const* GetAcceptedProducerIds() override
    {
        static const GUID* const none[] = {nullptr};
        return none;
    }
    int DoMessageBox(LPCSTR prompt, UINT, UINT) override
    {
        ADD_FAILURE() << "message box: " << (prompt ? prompt : "");
        return IDOK;
    }
    // Dialogs with a focus-bar resource get their grip.
    bool IsFeatureEnabled(const UINT& id) override { return id == 135 || CAFWinAppImpl::IsFeatureEnabled(id); }
} theApp;

struct Database : INodeDatabase {
    void ListItemSelected(CHierarchyNode*) override {}
    void TreeItemSelected(CHierarchyNode*) override {}
    bool AcceptsListItem(CHierarchyNode*) override { return true; }
};

constexpr UINT kTreeBand = 3501, kListBand = 3502, kControlsBand = 3503, kBarBand = 3504;

// The dialog of framework controls.
class ControlsDialog : public CAFDialogImpl {
public:
    ControlsDialog() : CAFDialogImpl(3401)
    {
        box = AddCheckBox(&shadows, 1301, nullptr, nullptr, false);
        AddStringEdit(&height, 1302);
    }
    BYTE shadows = 0;
    CString height = "2,75";
    CAFCheckBox* box = nullptr;
};

// Takes bands dragged out of the container and, when asked, puts them back at the end.
struct DropHandler : IAFBandDropHandler {
    void OnBandsDragged(IAFDialogContainer*, const std::vector<DialogBand>& bands, int, int, const RECT&, bool) override
    {
        for (const DialogBand& b : bands) out.push_back(b);
    }
    void PutBack(IAFDialogContainer* container)
    {
        for (const DialogBand& b : out) container->AddBand(b.id, b.window, b.flags, nullptr, b.captionId);
        out.clear();
    }
    std::vector<DialogBand> out;
};

Gdiplus::Image* picture(BYTE r, BYTE g, BYTE b)
{
    auto* bitmap = new Gdiplus::Bitmap(32, 32, PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(bitmap);
    graphics.Clear(Gdiplus::Color(255, 255, 255, 255));
    Gdiplus::SolidBrush fill(Gdiplus::Color(255, r, g, b));
    graphics.FillRectangle(&fill, 3, 3, 26, 26);
    return bitmap;
}

class ContainerWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        backend = korvelin::x11::Install();
        ASSERT_NE(nullptr, backend) << "cannot open the X display";
        x = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, x);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor)) << "the X server has no XTest";
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr);
        InitCommonControls();
        AFWireToolbars();
        AFWireDialogs();
        AFWireViews();

        // Root: folders "Wände" (two elements) and "Dach" (one), three elements of its own.
        TestData* walls = source.Folder(source.Root(), "W\xE4nde");
        TestData* roof = source.Folder(source.Root(), "Dach");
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

    void TearDown() override
    {
        viewer.reset();
        if (container) {
            if (container->m_hWnd) container->DestroyWindow();
            delete container;
        }
        if (host) {
            if (host->m_hWnd) host->DestroyWindow();
            host.reset();
        }
        if (backend) Run(50);
        korvelin::user::SetBackend(nullptr);
        backend.reset();
        if (x) XCloseDisplay(x);
        if (gdiplus) Gdiplus::GdiplusShutdown(gdiplus);
    }

    void Run(DWORD milliseconds)
    {
        const DWORD end = ::GetTickCount() + milliseconds;
        for (;;) {
            XSync(x, False);
            backend->Sync();
            MSG message;
            while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (AfxPreTranslateMessage(&message)) continue;
                ::TranslateMessage(&message);
                ::DispatchMessageA(&message);
            }
            const DWORD now = ::GetTickCount();
            if (static_cast<int>(end - now) <= 0) return;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
        }
    }

    void MoveTo(POINT p)
    {
        XTestFakeMotionEvent(x, DefaultScreen(x), p.x, p.y, CurrentTime);
        XSync(x, False);
        Run(30);
    }
    void Button(bool down)
    {
        XTestFakeButtonEvent(x, 1, down ? True : False, CurrentTime);
        XSync(x, False);
        Run(30);
    }
    void ClickAt(POINT p)
    {
        MoveTo(p);
        Button(true);
        Button(false);
        Run(100);
    }
    void Drag(POINT from, POINT to)
    {
        MoveTo(from);
        Button(true);
        MoveTo(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        MoveTo(to);
        Button(false);
        Run(100);
    }

    // The screen as a PNG in the build folder.
    void Shot(const std::string& name)
    {
        Run(150);
        const int screen = DefaultScreen(x);
        const int w = DisplayWidth(x, screen), h = DisplayHeight(x, screen);
        XImage* image = XGetImage(x, RootWindow(x, screen), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        Gdiplus::Bitmap bitmap(w, h, PixelFormat32bppARGB);
        Gdiplus::BitmapData data{};
        Gdiplus::Rect all(0, 0, w, h);
        ASSERT_EQ(bitmap.LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data), Gdiplus::Ok);
        for (int row = 0; row < h; ++row) {
            auto* out = reinterpret_cast<uint32_t*>(static_cast<BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(row) * data.Stride);
            for (int col = 0; col < w; ++col) out[col] = 0xFF000000u | (static_cast<uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFF);
        }
        bitmap.UnlockBits(&data);
        XDestroyImage(image);
        CLSID png{};
        ASSERT_TRUE(pngEncoder(png));
        const std::string path = std::string(KORVELIN_SHOT_DIR) + "/container-" + name + ".png";
        std::wstring wide(path.begin(), path.end());
        EXPECT_EQ(bitmap.Save(wide.c_str(), &png, nullptr), Gdiplus::Ok) << path;
        shots.push_back(path);
    }
    static bool pngEncoder(CLSID& clsid)
    {
        UINT count = 0, size = 0;
        Gdiplus::GetImageEncodersSize(&count, &size);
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

    // The host dialog with the container filling it and the three kinds of bands.
    void Build(bool tabbed)
    {
        host = std::make_unique<CAFDialogImpl>(3400);
        ASSERT_TRUE(host->Create(3400, nullptr));
        host->SetWindowPos(nullptr, 60, 40, 480, 520, SWP_NOZORDER);
        host->ShowWindow(SW_SHOW);
        CRect client;
        host->GetClientRect(&client);
        container = tabbed ? new CAFDialogContainer(true) : AFGetApp()->CreateDialogContainer();
        ASSERT_NE(container, nullptr);
        ASSERT_TRUE(container->Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, client, host.get(), 100));
        container->ScrollBarControl().Create(WS_CHILD | SBS_VERT, CRect(client.right - 13, 0, client.right, client.bottom),
                                             container, 101);
        container->SetDropHandler(&dropHandler);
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
        bar->SetDialog(controls);
        ASSERT_TRUE(bar->LoadToolBar(3401));
        const CSize size = bar->CalcFixedLayout(FALSE, TRUE);
        bar->SetWindowPos(nullptr, 0, 0, std::max<int>(size.cx, 120), std::max<int>(size.cy, 26), SWP_NOMOVE | SWP_NOZORDER);
        ASSERT_TRUE(container->AddBand(kBarBand, bar, AFDC_BAND_KEEPWIDTH, nullptr, 0));
        container->EnableLayout(true);
        Run(200);
    }

    // The caption of a band by id, and points on it in screen coordinates.
    CAFDlgExpandButton* Caption(UINT id)
    {
        const int index = container->GetBandIndexById(static_cast<int>(id));
        return index >= 0 ? container->Bands()[static_cast<size_t>(index)].caption : nullptr;
    }
    POINT OnCaption(UINT id, int dx, int dy)
    {
        CRect r;
        Caption(id)->GetWindowRect(&r);
        return POINT{r.left + dx, r.top + dy};
    }
    int BandHeight(UINT id)
    {
        const int index = container->GetBandIndexById(static_cast<int>(id));
        return index >= 0 ? container->Bands()[static_cast<size_t>(index)].height : -1;
    }
    bool Open(UINT id) { return container->IsBandOpenById(static_cast<int>(id), false); }
    std::vector<BYTE> State()
    {
        std::vector<BYTE> state(static_cast<size_t>(container->GetStateSize()));
        EXPECT_TRUE(container->GetState(state.data(), static_cast<int>(state.size())));
        return state;
    }

    std::shared_ptr<korvelin::x11::X11Backend> backend;
    Display* x = nullptr;
    ULONG_PTR gdiplus = 0;
    TestSource source;
    Database database;
    std::unique_ptr<CAFDialogImpl> host;
    CAFDialogContainer* container = nullptr;
    std::unique_ptr<CAFHierarchyViewer> viewer;
    ControlsDialog* controls = nullptr;
    CAFFocusbar* bar = nullptr;
    DropHandler dropHandler;
    std::vector<BYTE> layout, restored;
    std::vector<std::string> shots;
};

}  // namespace

TEST_F(ContainerWalk, BandsOfViewsControlsAndAFocusBar)
{
    Build(false);
    ASSERT_FALSE(HasFatalFailure());
    struct Step {
        const char* name;
        std::function<void()> act;
        std::function<void()> check;
        bool shot;
    };
    int listHeight = 0;
    const Step steps[] = {
        {"bands",
         [] {},
         [&] {
             EXPECT_EQ(container->GetBandCount(), 4);
             EXPECT_GT(container->GetCaptionHeight(), 0);
             for (UINT id : {kTreeBand, kListBand, kControlsBand, kBarBand}) EXPECT_TRUE(Open(id)) << id;
             EXPECT_STREQ(Caption(kTreeBand)->CaptionText(), "Ordner");
             EXPECT_EQ(viewer->GetTreeFrame()->GetView()->GetSelectedNode(), source.RootNode());
             EXPECT_GT(viewer->GetListFrame()->GetView()->GetListCtrl().GetItemCount(), 2);
         },
         true},
        {"tree-collapsed", [&] { ClickAt(OnCaption(kTreeBand, 40, container->GetCaptionHeight() / 2)); },
         [&] { EXPECT_FALSE(Open(kTreeBand)); }, true},
        {"tree-expanded", [&] { ClickAt(OnCaption(kTreeBand, 40, container->GetCaptionHeight() / 2)); },
         [&] { EXPECT_TRUE(Open(kTreeBand)); }, false},
        {"focusbar-open",
         [&] {
             // The bar in the band drives the dialog's check box; the grip opens the floating
             // bar, which shows the box's state.
             const CRect item = bar->GetItemRect(bar->CommandToIndex(1301));
             POINT p{item.CenterPoint().x, item.CenterPoint().y};
             bar->ClientToScreen(&p);
             ClickAt(p);
             auto* grip = dynamic_cast<CAFFocusbarGrip*>(controls->GetDlgItem(AF_IDC_FOCUSBAR_GRIP));
             ASSERT_NE(grip, nullptr);
             CRect r;
             grip->GetWindowRect(&r);
             ClickAt(POINT{r.CenterPoint().x, r.CenterPoint().y});
         },
         [&] {
             auto* grip = dynamic_cast<CAFFocusbarGrip*>(controls->GetDlgItem(AF_IDC_FOCUSBAR_GRIP));
             ASSERT_NE(grip, nullptr);
             EXPECT_TRUE(grip->IsOpen());
             EXPECT_TRUE(grip->GetFloatingDialog()->IsWindowVisible());
             EXPECT_EQ(controls->box->SendMessage(BM_GETCHECK), BST_CHECKED);
             CAFFocusbar* floating = grip->GetBar();
             EXPECT_NE(floating->GetItemState(floating->CommandToIndex(1301)) & AFTBI_CHECKED, 0u);
         },
         true},
        {"list-sized",
         [&] {
             listHeight = BandHeight(kListBand);
             // The list band's lower border is the top edge of the next caption.
             const POINT from = OnCaption(kControlsBand, 60, 1);
             Drag(from, POINT{from.x, from.y + 40});
         },
         [&] { EXPECT_GT(BandHeight(kListBand), listHeight); }, true},
        {"layout-stored",
         [&] {
             // What the layout makes of the stored state (it fits the bands into the window).
             layout = State();
             ASSERT_TRUE(container->SetState(layout.data(), static_cast<int>(layout.size())));
             restored = State();
             container->ExpandBandById(static_cast<int>(kControlsBand), false);
             container->SetBandHeightById(static_cast<int>(kListBand), 60);
         },
         [&] { EXPECT_FALSE(Open(kControlsBand)); }, true},
        {"layout-restored", [&] { ASSERT_TRUE(container->SetState(layout.data(), static_cast<int>(layout.size()))); },
         [&] {
             EXPECT_TRUE(Open(kControlsBand));
             EXPECT_EQ(State(), restored);
         },
         true},
        {"band-dragged-out",
         [&] {
             const POINT from = OnCaption(kBarBand, 50, container->GetCaptionHeight() / 2);
             Drag(from, POINT{from.x + 60, from.y + 30});
         },
         [&] {
             EXPECT_EQ(container->GetBandCount(), 3);
             ASSERT_EQ(dropHandler.out.size(), 1u);
             EXPECT_EQ(dropHandler.out[0].window, bar);
         },
         true},
        {"band-back", [&] { dropHandler.PutBack(container); },
         [&] {
             EXPECT_EQ(container->GetBandCount(), 4);
             EXPECT_TRUE(Open(kBarBand));
         },
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        Run(150);
        step.check();
        if (step.shot) Shot(step.name);
    }

    // Down with the container first: the viewer forgets its frames and the container.
    container->DestroyWindow();
    delete container;
    container = nullptr;
    EXPECT_EQ(viewer->GetContainer(), nullptr);
    EXPECT_EQ(viewer->GetTreeFrame(), nullptr);
    viewer.reset();
    host->DestroyWindow();
    host.reset();
    Run(100);

    // Tabbed: each group of bands shares a tab control; then down with the viewer first.
    Build(true);
    ASSERT_FALSE(HasFatalFailure());
    Run(200);
    EXPECT_NE(viewer->GetTreeFrame()->GetParent(), container);  // inside the tab control
    Shot("tabbed");
    viewer.reset();
    EXPECT_EQ(container->GetBandCount(), 2);
    container->DestroyWindow();
    delete container;
    container = nullptr;

    // And back in band mode, gone with the host dialog while the viewer lives on.
    host->DestroyWindow();
    host.reset();
    Build(false);
    ASSERT_FALSE(HasFatalFailure());
    Shot("bands-again");
    host->DestroyWindow();
    host.reset();
    delete container;
    container = nullptr;
    EXPECT_EQ(viewer->GetTreeFrame(), nullptr);
    EXPECT_FALSE(viewer->SelectByPath("nowhere"));
    viewer.reset();
    for (const std::string& shot : shots) std::printf("screenshot: %s\n", shot.c_str());
}
