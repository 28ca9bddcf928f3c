#include "engine/core/BackBufferSplit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using korvelin::gdi::Region;

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

Region Desktop(const std::vector<RECT>& monitors)
{
    Region desktop;
    for (const RECT& m : monitors)
        desktop = desktop | Region(m);
    return desktop;
}

TEST(BackBufferSplit, WindowOnThePrimaryMonitorIsOnePart)
{
    const RECT monitor = {0, 0, 1280, 1024};
    const RECT client = {100, 50, 900, 650};
    const auto pieces = SplitOverPrimary(client, Desktop({monitor}), monitor);
    ASSERT_EQ(1u, pieces.size());
    EXPECT_TRUE(Same(client, pieces[0].area));
    EXPECT_EQ(0, pieces[0].offsetX);
    EXPECT_EQ(0, pieces[0].offsetY);
}

TEST(BackBufferSplit, SecondMonitorPieceIsTiledOntoThePrimaryRectangle)
{
    const RECT primary = {0, 0, 1280, 1024};
    const Region desktop = Desktop({primary, {1280, 0, 2560, 1024}});
    const auto pieces = SplitOverPrimary({1000, 100, 1800, 600}, desktop, primary);
    ASSERT_EQ(2u, pieces.size());
    EXPECT_TRUE(Same(RECT{1000, 100, 1280, 600}, pieces[0].area));
    EXPECT_TRUE(Same(RECT{0, 0, 520, 500}, pieces[1].area));
    EXPECT_EQ(1280, pieces[1].offsetX);
    EXPECT_EQ(100, pieces[1].offsetY);
}

TEST(BackBufferSplit, WindowPartlyOffTheDesktopGetsPartsForItsVisibleAreaOnly)
{
    const RECT monitor = {0, 0, 1280, 1024};
    const auto pieces = SplitOverPrimary({-200, -100, 400, 300}, Desktop({monitor}), monitor);
    ASSERT_EQ(1u, pieces.size());
    EXPECT_TRUE(Same(RECT{0, 0, 400, 300}, pieces[0].area));
    EXPECT_TRUE(SplitOverPrimary({-900, 0, -100, 300}, Desktop({monitor}), monitor).empty());
}

// Whatever the layout, the parts put back at their offsets cover exactly the window's visible area
// once, and every part lies within the primary rectangle.
TEST(BackBufferSplit, PartsCoverTheVisibleWindowExactlyOnce)
{
    struct Layout {
        std::vector<RECT> monitors;
        RECT primary;
        RECT client;
    } layouts[] = {
        // Three monitors in a row; the window spans all of them.
        {{{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}, {2560, 0, 3840, 1024}}, {0, 0, 1280, 1024}, {200, 10, 3700, 900}},
        // Primary device on the right-hand monitor.
        {{{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}}, {1280, 0, 2560, 1024}, {1000, 100, 1800, 600}},
        // A monitor to the left at negative coordinates and a smaller one below: an L-shaped desktop.
        {{{-1024, 0, 0, 768}, {0, 0, 1280, 1024}, {0, 1024, 800, 1624}}, {0, 0, 1280, 1024}, {-500, 700, 1100, 1400}},
        // The primary back buffer shrunk by a fallback size.
        {{{0, 0, 1920, 1200}, {1920, 0, 3840, 1200}}, {0, 0, 1280, 1024}, {0, 0, 3000, 1200}},
    };
    for (size_t i = 0; i < std::size(layouts); ++i) {
        const Layout& l = layouts[i];
        const Region desktop = Desktop(l.monitors);
        const Region visible = Region(l.client) & desktop;
        Region covered;
        long long coveredArea = 0;
        for (const BackBufferPiece& p : SplitOverPrimary(l.client, desktop, l.primary)) {
            EXPECT_TRUE((Region(p.area) - Region(l.primary)).empty()) << i;
            Region onScreen(p.area);
            onScreen.offset(p.offsetX, p.offsetY);
            covered = covered | onScreen;
            coveredArea += static_cast<long long>(p.area.right - p.area.left) * (p.area.bottom - p.area.top);
        }
        EXPECT_TRUE(covered == visible) << i;
        long long visibleArea = 0;
        for (const RECT& r : visible.rects())
            visibleArea += static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
        EXPECT_EQ(visibleArea, coveredArea) << "overlapping parts in layout " << i;
    }
}

}  // namespace
