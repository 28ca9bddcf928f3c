// A caption with more tabs than its width shows: the strip scrolls with the caption's arrows
// until every tab has been shown and selected.
#include "ContainerFixture.h"

#include "framework/dialogs/CAFDlgExpandButton.h"

using namespace containergui;

namespace {

class CaptionTabs : public ContainerGuiTest {
protected:
    // Whether a point of the caption's text area hits the tab.
    static bool TabShown(CAFDlgExpandButton* caption, int tab)
    {
        caption->EnsureRendered();
        for (int x = 0; x < caption->GetTextAreaRight(); ++x)
            if (caption->TabAt(POINT{x, 5}) == tab) return true;
        return false;
    }
    POINT ArrowCentre(CAFDlgExpandButton* caption, DWORD zone)
    {
        caption->EnsureRendered();
        const RECT r = caption->ZoneRect(zone);
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        caption->ClientToScreen(&p);
        return p;
    }
    // One click on an arrow, not the second of a double click.
    void ClickArrow(CAFDlgExpandButton* caption, DWORD zone)
    {
        PastDoubleClick();
        ClickAt(ArrowCentre(caption, zone));
    }
};

}  // namespace

TEST_F(CaptionTabs, EveryTabOfAnOverflowingStripCanBeReachedWithTheArrows)
{
    container = MakeHost(host, 60, 40, 200, 240, false);
    ASSERT_NE(container, nullptr);
    // Five bands grouped as tabs of one caption, each a plain page.
    const UINT ids[] = {kTreeBand, kListBand, kControlsBand, kBarBand, kProjectBand};
    container->EnableLayout(false);
    for (UINT id : ids) {
        // The container owns its pages.
        auto* page = new CWnd;
        ASSERT_TRUE(page->CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 150, 80}, container, 0));
        if (id == ids[0])
            ASSERT_TRUE(container->AddBand(static_cast<int>(id), page, 0, nullptr, 0));
        else
            ASSERT_TRUE(container->AddTab(static_cast<int>(ids[0]), static_cast<int>(id), page, 0, nullptr, 0));
    }
    container->EnableLayout(true);
    EXPECT_TRUE(Settle());

    CAFDlgExpandButton* caption = Caption(kTreeBand);
    ASSERT_NE(caption, nullptr);
    ASSERT_EQ(caption->Tabs().size(), 5u);
    caption->EnsureRendered();
    for (DWORD zone : {AFCAP_ZONE_SCROLLLEFT, AFCAP_ZONE_SCROLLRIGHT}) {
        const RECT r = caption->ZoneRect(zone);
        EXPECT_GT(r.right - r.left, 4) << "an arrow to click: " << zone;
    }
    EXPECT_FALSE(TabShown(caption, 4)) << "the strip is wider than the caption";
    Shot("tabs-overflow");

    const DialogBand& group = container->Bands()[0];
    for (int tab = 1; tab < 5; ++tab) {
        SCOPED_TRACE(tab);
        ClickArrow(caption, AFCAP_ZONE_SCROLLRIGHT);
        EXPECT_EQ(caption->GetSelectedTab(), tab);
        EXPECT_TRUE(TabShown(caption, tab));
        EXPECT_EQ(group.window, group.subBands[static_cast<size_t>(tab)].window) << "the tab's page is the band's";
        EXPECT_TRUE(group.window->IsWindowVisible());
    }
    Shot("tabs-scrolled-right");
    ClickArrow(caption, AFCAP_ZONE_SCROLLRIGHT);
    EXPECT_EQ(caption->GetSelectedTab(), 4) << "not beyond the last tab";
    for (int tab = 3; tab >= 0; --tab) {
        SCOPED_TRACE(tab);
        ClickArrow(caption, AFCAP_ZONE_SCROLLLEFT);
        EXPECT_EQ(caption->GetSelectedTab(), tab);
        EXPECT_TRUE(TabShown(caption, tab));
        EXPECT_EQ(group.window, group.subBands[static_cast<size_t>(tab)].window);
    }
    EXPECT_TRUE(container->IsBandExpandedAt(0));

    // A double click on an arrow is the container's: its first click moves one tab, its second
    // goes to the container and moves none.
    ClickArrow(caption, AFCAP_ZONE_SCROLLRIGHT);
    ASSERT_EQ(caption->GetSelectedTab(), 1);
    POINT right = ArrowCentre(caption, AFCAP_ZONE_SCROLLRIGHT);
    caption->ScreenToClient(&right);
    caption->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(right.x, right.y));
    caption->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(right.x, right.y));
    EXPECT_TRUE(Settle());
    EXPECT_EQ(caption->GetSelectedTab(), 1);
    EXPECT_TRUE(container->IsBandExpandedAt(0));
}
