/*
 * Checks a scroll bar control by its range and position values and by the scroll codes its host
 * logs for clicks, keys and a thumb drag. The bar only reports; the position changes when the
 * host's handler sets it.
 */
#include "ControlsTestSupport.h"

using namespace controlstest;

namespace {

class ScrollBarTest : public ControlsTest {};

std::vector<int> scrollCodes(int id)
{
    std::vector<int> out;
    for (const Note& n : Notes())
        if ((n.msg == WM_VSCROLL || n.msg == WM_HSCROLL) && n.id == id) out.push_back(n.code);
    return out;
}

TEST_F(ScrollBarTest, ControlReportsToItsParentWithItsHandle)
{
    HWND host = MakeHost();
    HWND bar = MakeControl("ScrollBar", "", SBS_VERT | WS_TABSTOP, 10, 10, 17, 150, host, 40);
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 49, 10, 45, 0};
    // The highest position is max - page + 1 = 49 - 10 + 1 = 40, so the requested 45 is cut to 40.
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), 40);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 40);
    int lo = 0, hi = 0;
    GetScrollRange(bar, SB_CTL, &lo, &hi);
    EXPECT_EQ(hi, 49);
    // Returns the previous position, 40, not the new one.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 5, TRUE), 40);
    // The parent moves the thumb, as applications do.
    SetHostHandler([](HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT&) {
        if (msg == WM_VSCROLL && LOWORD(wp) == SB_LINEDOWN) {
            HWND b = reinterpret_cast<HWND>(lp);
            SetScrollPos(b, SB_CTL, GetScrollPos(b, SB_CTL) + 1, TRUE);
        }
        // False lets hostProc log the message too, which the checks on the codes need.
        return false;
    });
    Click(bar, 8, 150 - 8);
    Pump();
    EXPECT_EQ(scrollCodes(40), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 6);
    for (const Note& n : Notes()) {
        if (n.msg == WM_VSCROLL) {
            EXPECT_EQ(n.from, bar);
        }
    }
    // Keys, once it has the focus.
    ClearNotes();
    Key(VK_NEXT);
    Key(VK_HOME);
    Pump();
    EXPECT_EQ(GetFocus(), bar);
    EXPECT_EQ(scrollCodes(40), (std::vector<int>{SB_PAGEDOWN, SB_ENDSCROLL, SB_TOP, SB_ENDSCROLL}));
    // Dragging the thumb tracks and ends at a position.
    ClearNotes();
    // The thumb's place is computed from the bar's current values, so the drag starts on it
    // wherever the earlier steps left it.
    korvelin::user::ScrollBarState state;
    SCROLLINFO now{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(bar, SB_CTL, &now);
    state.Apply(now);
    RECT thumb = korvelin::user::ScrollBarGeometry(RECT{0, 0, 17, 150}, true, state).thumb;
    MouseDown(bar, 8, (thumb.top + thumb.bottom) / 2);
    // Just below the client area, whose last row is 149; the drag must go on there.
    MouseMoveTo(bar, 8, 150);
    MouseUp();
    Pump();
    std::vector<int> codes = scrollCodes(40);
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front(), SB_THUMBTRACK);
    EXPECT_EQ(codes[codes.size() - 2], SB_THUMBPOSITION);
    EXPECT_EQ(codes.back(), SB_ENDSCROLL);
    // Disabled arrows do nothing.
    ClearNotes();
    EnableScrollBar(bar, SB_CTL, ESB_DISABLE_BOTH);
    // The same point gave SB_LINEDOWN above, so an empty log is due to the disabled arrows.
    Click(bar, 8, 150 - 8);
    Pump();
    EXPECT_TRUE(scrollCodes(40).empty());
}

}  // namespace
