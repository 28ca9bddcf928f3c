// The dialog container as a user meets it on a real X server: a framework dialog holding a
// container with a hierarchy viewer (tree and list over a small hierarchy with pictures), a
// dialog of framework controls with its focus-bar grip and a band with a focus bar. One walk:
// bands collapse and expand, the container turns tabbed and back, a band is dragged out and back,
// a band is sized, the layout is stored and restored, and everything goes down in both orders.
// Screenshots of the steps go into the build folder.
#include "ContainerFixture.h"

#include "framework/dialogs/CAFCheckBox.h"
#include "framework/dialogs/CAFDlgExpandButton.h"
#include "framework/dialogs/CAFExternalFocusBarDlg.h"
#include "framework/dialogs/CAFFocusbar.h"
#include "framework/dialogs/CAFFocusbarGrip.h"
#include "framework/views/CHListView.h"
#include "framework/views/CHTreeView.h"
#include "framework/views/CListFrameWithTBs.h"
#include "framework/views/CTreeFrame.h"

#include <functional>

using namespace containergui;

namespace {

class ContainerWalk : public ContainerGuiTest {
protected:
    std::vector<BYTE> layout, restored;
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
        // A second click on the same spot, not a double click: a quick run would otherwise
        // deliver it inside the double-click time.
        {"tree-expanded",
         [&] {
             PastDoubleClick();
             ClickAt(OnCaption(kTreeBand, 40, container->GetCaptionHeight() / 2));
         },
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
        EXPECT_TRUE(Settle());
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
    EXPECT_TRUE(Settle());

    // Tabbed: each group of bands shares a tab control; then down with the viewer first.
    Build(true);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(viewer->GetTreeFrame()->GetParent(), container);  // inside the tab control
    Shot("tabbed");
    viewer.reset();
    EXPECT_EQ(container->GetBandCount(), 4) << "the viewer's bands stay the container's";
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
}
