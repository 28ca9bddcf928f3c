// The hierarchy viewer and its frames: content questions, selection by path, band ids, the
// start node, the tree-only viewer, the frame menu and keys, the node toolbars, the list's
// toolbar, the stored view mode, languages and the outside connection.
#include "HierarchyFixture.h"

#include "framework/core/CCmdUIEx.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFDialogContainer.h"
#include "framework/toolbars/CAFToolbarWithCMDTarget.h"
#include "framework/toolbars/UserChunkClients.h"
#include "framework/views/CAFToolbarCollection.h"
#include "framework/views/CHListViewConnection.h"

using namespace viewtest;

using Texts = std::vector<std::string>;

namespace {

struct TestClient : IHListViewClient {
    void Release() override { calls.push_back("release"); }
    void Attach(IHListViewConnection*) override { calls.push_back("attach"); }
    void Detach(bool notifyView) override { calls.push_back(notifyView ? "detach+" : "detach-"); }
    std::vector<std::string> calls;
};

}  // namespace

TEST_F(HierarchyTest, ContentAndListAreNeededByTheSizeOfTheHierarchy)
{
    MakeViewer(0);
    struct Case {
        int folders, elements;
        bool content, list;
    } cases[] = {{0, 1, false, false}, {0, 2, true, false}, {2, 0, true, true},
                 {1, 1, true, false},  {1, 5, true, false}, {1, 6, true, true}};
    for (auto& c : cases) {
        TestSource small;
        for (int i = 0; i < c.folders; ++i) small.Folder(small.Root(), std::string("f").append(std::to_string(i)));
        for (int i = 0; i < c.elements; ++i) small.Element(small.Root(), std::string("e").append(std::to_string(i)));
        CAFHierarchyViewerSettings settings = viewer->GetSettings();
        settings.root.Set(small.Hierarchy());
        CAFHierarchyViewer probe(settings);
        EXPECT_EQ(probe.HasContent(), c.content) << c.folders << "/" << c.elements;
        EXPECT_EQ(probe.NeedsList(), c.list) << c.folders << "/" << c.elements;
    }
    // One folder and no element of its own: the folder's first element decides.
    TestSource nested;
    TestData* only = nested.Folder(nested.Root(), "only");
    TestData* first = nested.Element(only, "first");
    nested.Element(nested.Folder(first, "inner"), "x");
    nested.Element(nested.Folder(first, "inner2"), "y");
    CAFHierarchyViewerSettings settings = viewer->GetSettings();
    settings.root.Set(nested.Hierarchy());
    CAFHierarchyViewer probe(settings);
    EXPECT_TRUE(probe.HasContent());
    (void)only;

    // Without a root or a constructor there is no viewer.
    settings.constructor.Reset();
    EXPECT_EQ(App().CreateDlgHierarchyViewer(settings, 0), nullptr);
}

TEST_F(HierarchyTest, SelectByPathNavigatesOnlyWhenNeeded)
{
    MakeViewer(0);
    EXPECT_FALSE(viewer->SelectByPath(""));
    EXPECT_FALSE(viewer->SelectByPath("Root/nowhere"));
    EXPECT_TRUE(viewer->SelectByPath("Root/A/A1/a1x"));
    EXPECT_EQ(List()->GetCurrentFolder(), a1->Node());
    EXPECT_EQ(SelectedText(), "a1x");
    // The entry selected already: nothing moves (not even when the tree is elsewhere).
    Tree()->GetTreeCtrl().SelectItem(Tree()->FindNodeEntry(source.RootNode()));
    List()->PrepareShow(a1->Node(), true, a1x->Node());  // what a navigation would show
    EXPECT_TRUE(viewer->SelectByPath("Root/A/A1/a1x"));
}

TEST_F(HierarchyTest, BandIdsAndTheStartNode)
{
    MakeViewer(2);
    // Depth 2 and no path: the first grandchild of the root.
    EXPECT_EQ(Tree()->GetSelectedNode(), a1->Node());
    CAFHierarchyViewerSettings settings = viewer->GetSettings();
    settings.bandGroup = 0x0030;
    CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 250, 400, host.m_hWnd, reinterpret_cast<HMENU>(0x0102), nullptr, nullptr);
    CreateWindowExA(0, "STATIC", "", WS_CHILD, 260, 0, 540, 400, host.m_hWnd, reinterpret_cast<HMENU>(0x0103), nullptr, nullptr);
    viewer.reset(new CAFDlgHierarchyViewer(settings, 0));
    ASSERT_TRUE(viewer->AttachToDialog(&host, "", 0x0102, 0x0103));
    viewer->UpdateBandIds();
    static const UINT getBandId = RegisterWindowMessageA(AFMSG_DC_BANDMSG_GET_BANDID);
    EXPECT_EQ(static_cast<UINT>(viewer->GetTreeFrame()->SendMessage(getBandId)), 0x00300102u);
    EXPECT_EQ(static_cast<UINT>(viewer->GetListFrame()->SendMessage(getBandId)), 0x00300103u);
    static const UINT hidden = RegisterWindowMessageA(AFMSG_DC_BANDMSG_HIDDEN_IN_CUR_MODE);
    EXPECT_EQ(viewer->GetTreeFrame()->SendMessage(hidden), 0);
    // Placed over the placeholders, which are hidden.
    CRect frame;
    viewer->GetListFrame()->GetWindowRect(&frame);
    host.ScreenToClient(&frame);
    EXPECT_EQ(frame.left, 260);
    EXPECT_EQ(frame.Width(), 540);
    EXPECT_TRUE(viewer->GetListFrame()->IsWindowVisible());

    viewer.reset(new CAFDlgHierarchyViewer(settings, 0));
    ASSERT_TRUE(viewer->AttachToDialog(&host, "Root/B", 501, 502));
    EXPECT_EQ(Tree()->GetSelectedNode(), b->Node());
}

TEST_F(HierarchyTest, ATreeOnlyViewerOwnsItsFrame)
{
    MakeViewer(0);
    CAFHierarchyViewerSettings settings = viewer->GetSettings();
    settings.treeId = 0;
    settings.listId = 0;
    auto* only = new CAFHierarchyViewer(settings);
    EXPECT_FALSE(only->CreateTreeOnly(nullptr, nullptr));
    CFont font;
    font.CreatePointFont(90, "Arial");
    ASSERT_TRUE(only->CreateTreeOnly(&host, &font));
    CTreeFrame* frame = only->GetTreeFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetView()->GetSelectedNode(), source.RootNode());
    EXPECT_EQ(only->GetListFrame(), nullptr);
    HWND window = frame->m_hWnd;
    delete only;
    EXPECT_FALSE(::IsWindow(window));
}

TEST_F(HierarchyTest, AViewerOutlivesTheDialogItsFramesWentDownWith)
{
    MakeViewer(0);
    host.DestroyWindow();
    Pump();
    EXPECT_EQ(viewer->GetTreeFrame(), nullptr);
    EXPECT_EQ(viewer->GetListFrame(), nullptr);
    // The data source goes on telling its observers; the viewer has nothing left to show it in.
    for (auto* observer : *source.Hierarchy()->GetObservers()) observer->OnNodeAdded(a1x->Node());
    EXPECT_TRUE(viewer->SelectByPath("Root/A/A1/a1x"));
    viewer->Refresh();
    viewer.reset();
}

namespace {

// Hierarchy viewers over a dialog container inside the host window.
class ContainerViewerTest : public HierarchyTest {
protected:
    void SetUp() override
    {
        HierarchyTest::SetUp();
        MakeViewer(0);
        settings = viewer->GetSettings();
        settings.treeId = 0x0102;
        settings.listId = 0x0103;
        settings.bandGroup = 0x0030;
        settings.modeMask = 0x6;
        viewer.reset();
        container = App().CreateDialogContainer();
        ASSERT_NE(container, nullptr);
        ASSERT_TRUE(container->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 400, 400}, &host, 7));
    }
    void TearDown() override
    {
        delete bands;
        if (container) {
            if (container->m_hWnd) container->DestroyWindow();
            delete container;
        }
        HierarchyTest::TearDown();
    }
    void DropContainer()
    {
        container->DestroyWindow();
        delete container;
        container = nullptr;
    }

    CAFHierarchyViewerSettings settings;
    CAFDialogContainer* container = nullptr;
    CAFHierarchyViewer* bands = nullptr;
};

}  // namespace

TEST_F(ContainerViewerTest, FramesBecomeBandsWithModesAndOpenState)
{
    bands = new CAFHierarchyViewer(settings);
    EXPECT_FALSE(bands->Attach(nullptr, 0, 0, 0));
    ASSERT_TRUE(bands->Attach(container, 0, 0x8, 0));
    EXPECT_FALSE(bands->Attach(container, 0, 0, 0));
    CWnd* tree = bands->GetTreeFrame();
    CWnd* list = bands->GetListFrame();
    ASSERT_TRUE(tree && list);
    EXPECT_EQ(container->GetBandCount(), 2);
    EXPECT_EQ(container->GetBandId(tree), 0x00300102);
    EXPECT_EQ(container->GetBandId(list), 0x00300103);
    EXPECT_EQ(container->GetBandFlags(tree), 0xAu);  // the viewer makes its bands flexible
    EXPECT_EQ(QueryBandId(bands->GetTreeFrame()->GetView()), 0x00300102);
    EXPECT_EQ(tree->GetParent(), container);

    struct Step {
        UINT mode;
        bool shown;
    } steps[] = {{0x2, true}, {0x9, false}, {0x4, true}};
    for (const Step& step : steps) {
        bands->SetMode(step.mode);
        EXPECT_EQ(container->IsBandOpen(tree, true), step.shown) << step.mode;
        EXPECT_EQ(container->IsBandOpen(list, true), step.shown) << step.mode;
        EXPECT_EQ(bands->IsHiddenInMode(), !step.shown) << step.mode;
    }
    bands->ExpandBands(false);
    EXPECT_FALSE(container->IsBandOpen(tree, false));
    bands->OpenBands(true, false);
    EXPECT_TRUE(container->IsBandOpen(tree, false));
    EXPECT_FALSE(container->IsBandOpen(list, false));
    bands->OpenBandsAgain(false, true);
    EXPECT_TRUE(container->IsBandOpen(list, false));

    // Detached, the viewer takes its frames back and can be placed again, here as tabs of a band.
    EXPECT_FALSE(bands->Detach(nullptr));
    EXPECT_TRUE(bands->Detach(container));
    EXPECT_EQ(container->GetBandCount(), 0);
    EXPECT_EQ(bands->GetTreeFrame(), nullptr);
    auto* other = new CAFHierarchyViewer(settings);
    ASSERT_TRUE(other->Attach(container, 0, 0, 0));
    ASSERT_TRUE(bands->Attach(container, 0x00300103, 0, 0));
    EXPECT_EQ(container->GetBandCount(), 2);
    EXPECT_EQ(container->Bands()[1].subBands.size(), 3u);
    // A viewer that goes leaves its bands to the container.
    delete other;
    EXPECT_EQ(container->GetBandCount(), 2);
    EXPECT_EQ(container->Bands()[1].subBands.size(), 3u);
}

TEST_F(ContainerViewerTest, ContainerAndViewerGoDownInEitherOrder)
{
    static const UINT hidden = RegisterWindowMessageA(AFMSG_DC_BANDMSG_HIDDEN_IN_CUR_MODE);
    // The viewer first: its bands stay the container's and ask it nothing more; the container
    // deletes them when it goes.
    bands = new CAFHierarchyViewer(settings);
    ASSERT_TRUE(bands->Attach(container, 0, 0, 0));
    bands->SetMode(0x9);
    CTreeFrame* tree = bands->GetTreeFrame();
    delete bands;
    bands = nullptr;
    ASSERT_TRUE(::IsWindow(tree->m_hWnd));
    EXPECT_EQ(container->GetBandCount(), 2);
    EXPECT_EQ(tree->GetViewer(), nullptr);
    EXPECT_EQ(tree->SendMessage(hidden, 0, 0), 0);
    DropContainer();

    // Detached, the frames are no bands and nobody's: their windows stay until the container's go,
    // and they go with them, whichever goes first of viewer and container.
    for (bool viewerFirst : {true, false}) {
        SCOPED_TRACE(viewerFirst);
        container = App().CreateDialogContainer();
        ASSERT_TRUE(container->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 400, 400}, &host, 7));
        bands = new CAFHierarchyViewer(settings);
        ASSERT_TRUE(bands->Attach(container, 0, 0, 0));
        const HWND detached = bands->GetListFrame()->m_hWnd;
        ASSERT_TRUE(bands->Detach(container));
        EXPECT_EQ(container->GetBandCount(), 0);
        EXPECT_TRUE(::IsWindow(detached));
        if (viewerFirst) {
            delete bands;
            bands = nullptr;
        }
        DropContainer();
        EXPECT_FALSE(::IsWindow(detached));
        delete bands;
        bands = nullptr;
    }
    container = App().CreateDialogContainer();
    ASSERT_TRUE(container->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 400, 400}, &host, 7));

    // The container first: it deletes the band frames, and the viewer forgets them and it.
    bands = new CAFHierarchyViewer(settings);
    ASSERT_TRUE(bands->Attach(container, 0, 0, 0));
    IAFDialogContainer* gone = container;
    DropContainer();
    EXPECT_EQ(bands->GetTreeFrame(), nullptr);
    EXPECT_EQ(bands->GetContainer(), nullptr);
    EXPECT_FALSE(bands->Detach(gone));
    for (auto* observer : *source.Hierarchy()->GetObservers()) observer->OnNodeAdded(a1x->Node());
    bands->SetMode(0x9);
    bands->ExpandBands(true);
    delete bands;
    bands = nullptr;
}

TEST_F(HierarchyTest, TheEmptyAreaOffersTheFrameCommands)
{
    App().options.insert(5);
    MakeViewer(0);
    constructor->menuItems = {"Eigenes"};
    constructor->flatView = true;
    Tree()->SelectNode(true, a->Node(), false, nullptr);
    CMenu menu;
    menu.CreatePopupMenu();
    List()->BuildFrameMenu(&menu);
    // Root and up (the tree is at A), back, view mode, flat mode, command B, then the
    // constructor's items; forward and disconnect are not enabled and stay out.
    EXPECT_EQ(MenuIds(menu.GetSafeHmenu()), (std::vector<UINT>{2121, 2122, 2346, 2123, 2181, 2225, 2370}));
    auto entries = MenuEntries(menu.GetSafeHmenu());
    EXPECT_EQ(entries[3].text, "Symbole oder Details");
    EXPECT_TRUE(entries[3].checked);  // icon view
    menu.DestroyMenu();

    List()->ExecuteMenuCommand(2370);
    EXPECT_EQ(constructor->executed, (std::vector<UINT>{0}));
    List()->ExecuteMenuCommand(ID_HLIST_GO_UP);
    EXPECT_EQ(Tree()->GetSelectedNode(), source.RootNode());
    List()->ExecuteMenuCommand(ID_HLIST_COMMAND_B);
    EXPECT_EQ(constructor->commandB, 1);

    // From the context menu itself.
    POINT empty = ScreenPoint(List()->m_hWnd, 500, 380);
    Key(VK_DOWN);
    Key(VK_RETURN);  // the first entry: to the root (the tree is there already: not offered)
    List()->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List()->m_hWnd), MAKELPARAM(empty.x, empty.y));
    EXPECT_EQ(List()->GetCurrentFolder(), a->Node());  // back in the history
}

TEST_F(HierarchyTest, BackspaceGoesUpUnlessALabelIsEdited)
{
    MakeViewer(0);
    ASSERT_TRUE(Tree()->EnsureNodeItem(a1->Node()));
    ASSERT_TRUE(Tree()->SelectNode(true, a1->Node(), false, nullptr));
    List()->SetFocus();
    Key(VK_BACK);
    Pump();
    EXPECT_EQ(Tree()->GetSelectedNode(), a->Node());
    // A tree label being edited keeps its key.
    Tree()->ModifyStyle(0, TVS_EDITLABELS);
    Tree()->SetFocus();
    CEdit* edit = Tree()->GetTreeCtrl().EditLabel(Tree()->FindNodeEntry(a->Node()));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(::GetFocus(), edit->m_hWnd);
    Key(VK_BACK);
    Pump();
    EXPECT_EQ(Tree()->GetSelectedNode(), a->Node());
    Key(VK_ESCAPE);
    Pump();
}

TEST_F(HierarchyTest, NodeToolbarsFallBackToTheDefault)
{
    MakeViewer(0);
    CAFToolbarCollection* toolbars = viewer->GetListFrame()->GetToolbarCollection();
    ASSERT_NE(toolbars, nullptr);
    a->toolbarId = 2400;
    b->toolbarId = 9999;  // no such resource
    Tree()->SelectNode(true, a->Node(), false, nullptr);
    CAFToolBarEx* shown = toolbars->GetCurrent();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetDlgCtrlID(), 2400);
    EXPECT_TRUE(shown->IsWindowVisible());
    EXPECT_EQ(shown->GetCommandTarget(), &host);

    // No toolbar of its own and no default: none.
    Tree()->SelectNode(true, b->Node(), false, nullptr);
    EXPECT_EQ(toolbars->GetCurrent(), nullptr);
    EXPECT_FALSE(shown->IsWindowVisible());
    EXPECT_TRUE(toolbars->IsCreated(9999));

    // With a default, that one; the same request again changes nothing.
    viewer->GetListFrame()->SetDefaultToolbar(2410);
    ASSERT_NE(toolbars->GetCurrent(), nullptr);
    EXPECT_EQ(toolbars->GetCurrent()->GetDlgCtrlID(), 2410);
    toolbars->Show(9999, 0, false);
    EXPECT_EQ(toolbars->GetCurrent()->GetDlgCtrlID(), 2410);
    Tree()->SelectNode(true, a->Node(), false, nullptr);
    EXPECT_EQ(toolbars->GetCurrent(), shown);
    EXPECT_EQ(toolbars->GetCurrentId(), 2400u);

    viewer->GetListFrame()->DisableToolbarCollection();
    EXPECT_EQ(viewer->GetListFrame()->GetToolbarCollection(), nullptr);
}

TEST_F(HierarchyTest, TheListToolbarShowsWhatTheConstructorOffers)
{
    App().options.insert(5);
    MakeViewer(0, "", true);
    CAFToolbar* toolbar = viewer->GetListFrame()->GetToolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->GetDlgCtrlID(), static_cast<int>(ID_HLIST_TOOLBAR));
    auto hidden = [&](UINT command) {
        int index = toolbar->CommandToIndex(command);
        return index < 0 || (toolbar->GetItem(index)->flags & AFTBI_HIDDEN) != 0;
    };
    EXPECT_TRUE(hidden(ID_HLIST_STEP_BACK));
    EXPECT_TRUE(hidden(ID_HLIST_FLAT_MODE));
    EXPECT_TRUE(hidden(ID_HLIST_COMMAND_A));
    EXPECT_FALSE(hidden(ID_HLIST_HISTORY_BACK));
    constructor->flatView = true;
    constructor->stepTarget = b->Node();
    viewer->GetListFrame()->UpdateToolbar(toolbar);
    EXPECT_FALSE(hidden(ID_HLIST_FLAT_MODE));
    EXPECT_FALSE(hidden(ID_HLIST_STEP_FORWARD));
    EXPECT_TRUE(hidden(ID_HLIST_STEP_BACK));
}

TEST_F(HierarchyTest, TheViewModeIsKeptForTheBand)
{
    MakeViewer(0);
    constructor->flatView = true;
    viewer->GetListFrame()->SetBandId(0x00400502);
    CAFTBCUserChunkClients* clients = List()->GetChunkClients();
    ASSERT_NE(clients, nullptr);
    EXPECT_EQ(clients->GetOwnerId(), 0x00400502u);
    EXPECT_EQ(clients->GetClientCount(), 2u);  // view mode and flat mode

    // The frame goes: the clients wait for the next view of the band.
    viewer.reset();
    MakeViewer(0);
    viewer->GetListFrame()->SetBandId(0x00400502);
    EXPECT_EQ(List()->GetChunkClients(), clients);
}

TEST_F(HierarchyTest, LanguagesComeFromTheConstructorAndTheHierarchy)
{
    MakeViewer(0);
    constructor->multilingual = true;
    source.languages = {0x0407, 0x0409};
    r1->texts[0x0409] = "first";
    Tree()->SelectNode(true, a->Node(), false, nullptr);
    Tree()->SelectNode(true, source.RootNode(), false, nullptr);
    EXPECT_EQ(ListTexts()[2], "r1");
    List()->SetDisplayLanguage(0x0409);
    EXPECT_EQ(constructor->display, 0x0409);
    EXPECT_EQ(ListTexts()[2], "first");

    // Added to and removed from the hierarchy's data.
    App().pickedLanguage = 0x040C;
    CMenu menu;
    menu.CreatePopupMenu();
    List()->BuildLanguageMenu(&menu);
    menu.DestroyMenu();
    EXPECT_TRUE(List()->ExecuteLanguageCommand(ID_LANGUAGE_ADD));
    EXPECT_EQ(source.added, (std::vector<WORD>{0x040C}));
    EXPECT_EQ(constructor->display, 0x040C);
    EXPECT_TRUE(Tree()->AddLanguageToData(0x0410));
    EXPECT_EQ(source.languages.size(), 4u);
}

TEST_F(HierarchyTest, AnOutsideClientIsConnectedAndLetGo)
{
    MakeViewer(0);
    TestClient client;
    EXPECT_FALSE(List()->Connect(nullptr));
    ASSERT_TRUE(List()->Connect(&client));
    EXPECT_EQ(client.calls, (Texts{"attach"}));
    CCmdUIEx ui(ID_HLIST_DISCONNECT);
    List()->UpdateFrameCommand(ID_HLIST_DISCONNECT, &ui);
    EXPECT_TRUE(ui.m_enabled);
    CCmdUIEx b(ID_HLIST_COMMAND_B);
    List()->UpdateFrameCommand(ID_HLIST_COMMAND_B, &b);
    EXPECT_TRUE(b.m_checked);
    // Command B while connected disconnects instead of running the constructor's command.
    viewer->GetListFrame()->SendMessage(WM_COMMAND, ID_HLIST_COMMAND_B);
    EXPECT_EQ(constructor->commandB, 0);
    EXPECT_EQ(List()->GetConnection(), nullptr);
    EXPECT_EQ(client.calls, (Texts{"attach", "detach-", "release"}));

    // The client may end the connection itself.
    TestClient other;
    ASSERT_TRUE(List()->Connect(&other));
    List()->GetConnection()->Disconnect();
    EXPECT_EQ(List()->GetConnection(), nullptr);
    EXPECT_EQ(other.calls, (Texts{"attach", "detach+", "release"}));
}
