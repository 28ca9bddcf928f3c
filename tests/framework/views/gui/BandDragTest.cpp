// Bands leave a container by a drag of their caption: a hierarchy viewer's band goes to a second
// container, and the containers and the viewer then go down in every order; a tab leaves its
// group.
#include "ContainerFixture.h"

#include "framework/dialogs/CAFDlgExpandButton.h"
#include "framework/dialogs/CAFFocusbar.h"
#include "framework/views/CListFrameWithTBs.h"
#include "framework/views/CTreeFrame.h"

#include <algorithm>
#include <array>

using namespace containergui;

namespace {

class BandDrag : public ContainerGuiTest {};

enum class Goes { First, Viewer, Second };

const char* nameOf(Goes g) { return g == Goes::First ? "first container" : g == Goes::Viewer ? "viewer" : "second container"; }

}  // namespace

TEST_F(BandDrag, AViewerBandInASecondContainerSurvivesAnyOrderOfClosing)
{
    std::array<Goes, 3> order{Goes::First, Goes::Second, Goes::Viewer};
    std::sort(order.begin(), order.end());
    do {
        SCOPED_TRACE(std::string(nameOf(order[0])) + ", " + nameOf(order[1]) + ", " + nameOf(order[2]));
        Build(false);
        BuildSecond();
        ASSERT_FALSE(HasFatalFailure());
        CTreeFrame* tree = viewer->GetTreeFrame();
        const HWND treeWindow = tree->m_hWnd;
        const POINT from = OnCaption(kTreeBand, 40, container->GetCaptionHeight() / 2);
        Drag(from, POINT{from.x + 80, from.y + 40});
        ASSERT_EQ(second->GetBandCount(), 1);
        EXPECT_EQ(second->Bands()[0].window, tree);
        EXPECT_EQ(container->GetBandCount(), 3);
        EXPECT_EQ(viewer->GetContainer(), container) << "the list is still a band of the first container";
        EXPECT_EQ(viewer->GetTreeFrame(), tree);

        bool firstGone = false, secondGone = false;
        for (Goes step : order) {
            switch (step) {
            case Goes::First:
                DestroyFirst();
                firstGone = true;
                break;
            case Goes::Second:
                DestroySecond();
                secondGone = true;
                break;
            case Goes::Viewer: viewer.reset(); break;
            }
            EXPECT_TRUE(Settle());
            // The tree lives as long as the container it went to, whether the viewer does or not.
            EXPECT_EQ(::IsWindow(treeWindow) != FALSE, !secondGone) << "after the " << nameOf(step);
            if (second) {
                EXPECT_EQ(second->GetBandCount(), 1);
            }
            if (viewer) {
                EXPECT_EQ(viewer->GetContainer(), firstGone ? nullptr : container);
                EXPECT_EQ(viewer->GetTreeFrame(), secondGone ? nullptr : tree);
                EXPECT_EQ(viewer->GetListFrame() == nullptr, firstGone);
            } else if (container) {
                EXPECT_EQ(container->GetBandCount(), 3) << "the viewer left its list band to the container";
            }
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(BandDrag, ATabDraggedOutOfItsGroupLeavesAPlainBandBehind)
{
    Build(false, true);
    ASSERT_FALSE(HasFatalFailure());
    CAFDlgExpandButton* group = Caption(kControlsBand);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Tabs().size(), 2u);
    ASSERT_EQ(group->GetSelectedTab(), 0);
    Shot("tabs-grouped");

    // The selected tab ("Eigenschaften") is dragged out by its caption tab.
    group->EnsureRendered();
    const int c = container->GetCaptionHeight();
    const POINT from = OnCaption(kControlsBand, 3 + group->GetStripOffset() + group->Tabs()[0].widthA / 2, c / 2);
    Drag(from, POINT{from.x + 60, from.y + 40});
    ASSERT_EQ(dropHandler.out.size(), 1u);
    EXPECT_EQ(dropHandler.out[0].window, controls);

    // The band that is left has a caption of its own with its name and no tabs, over its window.
    CAFDlgExpandButton* left = Caption(kBarBand);
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(left->Tabs().empty());
    EXPECT_STREQ(left->CaptionText(), "Schnellzugriff");
    const DialogBand& band = container->Bands()[2];
    EXPECT_TRUE(band.subBands.empty());
    EXPECT_EQ(band.window, bar);
    EXPECT_TRUE(left->IsWindowVisible());
    EXPECT_TRUE(RunUntil([&] { return bar->IsWindowVisible() != FALSE; }));
    Shot("tab-dragged-out");

    // A click on the caption collapses and expands the band, as on any caption (the group's
    // caption with its stale tab would select the dragged tab and collapse the band).
    for (bool open : {false, true}) {
        PastDoubleClick();
        ClickAt(OnCaption(kBarBand, 60, c / 2));
        EXPECT_EQ(Open(kBarBand), open);
        EXPECT_EQ(bar->IsWindowVisible() != FALSE, open);
    }
    dropHandler.PutBack(container);
}
