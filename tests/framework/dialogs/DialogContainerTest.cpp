/*
 * Drives a live CAFDialogContainer and checks the bands it stacks under captions: layout,
 * scrolling, stored state, clicks, tab groups, border drags, painting and drop marks. A fixture
 * puts a 300 x 200 container inside a Recorder, which counts the messages it gets, and hands out
 * band windows that are Recorders too. Tests add bands, act through calls, messages or injected
 * mouse input, and then read positions in the container's client coordinates. Queued messages need
 * a Pump before their effects can be read. A removed band's window goes back to the test, which
 * must destroy and delete it.
 */
#include "DialogTestSupport.h"

#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFDialogContainer.h"
#include "framework/dialogs/CAFDlgExpandButton.h"
#include "framework/dialogs/LayoutBlob.h"
#include "engine/core/client/ImageUtilities.h"
#include "gdiplus/Gdiplus.h"
#include "win32/user/Input.h"

#include <cstring>
#include <map>

using namespace dlgtest;

namespace {

const UINT wmSizeChanged = RegisterWindowMessageA(AFMSG_DC_SIZE_CHANGED);
const UINT wmBarStateChanged = RegisterWindowMessageA(AFMSG_DC_BAR_STATE_CHANGED);
const UINT wmIsDialogContainer = RegisterWindowMessageA(AFMSG_DC_IS_DIALOG_CONTAINER);
const UINT wmCast = RegisterWindowMessageA(AFMSG_DC_CAST_TO_DIALOG_CONTAINER);
const UINT wmDrawChildBackground = RegisterWindowMessageA(AFMSG_DRAW_CHILD_BACKGROUND);
const UINT wmOkToClose = RegisterWindowMessageA(AFMSG_DLG_OK_TO_CLOSE);
const UINT wmGetDialogType = RegisterWindowMessageA(AFMSG_GET_DIALOG_TYPE);
const UINT wmLayoutEnabled = RegisterWindowMessageA(AFMSG_DC_LAYOUT_ENABLED);

constexpr int kCaption = 20;

// A window that records what it is sent and answers from a table.
class Recorder : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        ++counts[message];
        // The presence of an entry decides, not its value: a stored 0 would be returned as an
        // answer too. Other messages take the normal CWnd path, so the window still behaves as a
        // real one.
        if (auto it = answers.find(message); it != answers.end()) return it->second;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::map<UINT, int> counts;
    std::map<UINT, LRESULT> answers;
};

class ContainerTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_TRUE(owner.CreateEx(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, 0));
        container = new CAFDialogContainer(false);
        ASSERT_TRUE(container->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 200}, &owner, 1));
        container->SetCaptionHeight(kCaption);
        RECT sb{287, 0, 300, 200};
        container->ScrollBarControl().Create(WS_CHILD | SBS_VERT, sb, container, 2);
    }
    void TearDown() override
    {
        if (container->m_hWnd) container->DestroyWindow();
        delete container;
        DialogTest::TearDown();
    }
    // A band window of the given height (owned by the container once added).
    CWnd* window(int height)
    {
        auto* w = new Recorder;
        // The window starts as a child of the owner and has no border, so window(50) is exactly 50
        // high. That height becomes the band's height, and for flexible bands also the minimum.
        w->CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, height}, &owner, 0);
        return w;
    }
    int topOf(CWnd* w)
    {
        RECT r;
        w->GetWindowRect(&r);
        container->ScreenToClient(&r);
        return r.top;
    }
    int heightOf(CWnd* w)
    {
        RECT r;
        w->GetWindowRect(&r);
        return r.bottom - r.top;
    }

    Recorder owner;
    CAFDialogContainer* container = nullptr;
};

}  // namespace

// With b (40) first and a (50) second, b starts at 20 and a at 20 + 40 + 20 = 80, and the required
// height is 2 x 20 + 90 = 130. Collapsing b leaves its caption, so a moves to 40; hiding b takes
// the caption away too, and a moves to 20.
TEST_F(ContainerTest, BandsStackUnderTheirCaptionsAndCollapse)
{
    CWnd* a = window(50);
    CWnd* b = window(40);
    container->EnableLayout(false);
    EXPECT_TRUE(container->AddBand(0x10001, a, 0, nullptr, 0));
    EXPECT_TRUE(container->InsertBand(-5, 0x10002, b, 0, nullptr, 0));  // a negative index goes first
    EXPECT_EQ(container->GetContentHeight(), 0);                       // locked: no layout yet
    container->EnableLayout(true);
    Pump();
    EXPECT_GT(owner.counts[wmLayoutEnabled], 0);
    EXPECT_EQ(container->GetBandIndex(b), 0);
    EXPECT_EQ(container->GetBandIndexById(0x10001), 1);
    EXPECT_EQ(container->GetCaptionId(a), 1);  // the low word of the id
    EXPECT_EQ(topOf(b), kCaption);
    EXPECT_EQ(topOf(a), kCaption + 40 + kCaption);
    EXPECT_EQ(container->GetRequiredHeight(), 2 * kCaption + 90);

    EXPECT_TRUE(container->ExpandBand(b, false));
    EXPECT_GT(owner.counts[wmBarStateChanged], 0);
    EXPECT_FALSE(b->IsWindowVisible());
    EXPECT_EQ(topOf(a), 2 * kCaption);
    // The second argument decides how a collapsed band counts: with false it must be expanded to
    // be open, with true it is enough that it is shown. Hence true still says open here, and says
    // closed once ShowBand hides the band.
    EXPECT_FALSE(container->IsBandOpen(b, false));
    EXPECT_TRUE(container->IsBandOpen(b, true));
    EXPECT_TRUE(container->ShowBand(b, false));
    EXPECT_EQ(topOf(a), kCaption);
    EXPECT_FALSE(container->IsBandOpen(b, true));

    // Removing leaves the window where it was and runs no layout.
    Pump();
    // The pump above delivers what earlier steps queued, so the single message counted after the
    // next pump comes from RemoveBand alone.
    owner.counts[wmSizeChanged] = 0;
    EXPECT_TRUE(container->RemoveBand(a));
    Pump();
    EXPECT_EQ(owner.counts[wmSizeChanged], 1);
    EXPECT_EQ(topOf(a), kCaption);
    EXPECT_FALSE(container->RemoveBand(a));
    EXPECT_FALSE(container->RemoveBand(nullptr));
    a->DestroyWindow();
    delete a;
}

TEST_F(ContainerTest, FlexibleBandsShareTheFreeSpaceAndKeepTheirMinimum)
{
    // 200 pixels: 3 captions (60) + 3 x 40 = 180; the 20 spare pixels go 8, 6, 6 (the first
    // band takes the remainder).
    CWnd* w[3] = {window(40), window(40), window(40)};
    container->EnableLayout(false);
    for (int i = 0; i < 3; ++i) container->AddBand(i + 1, w[i], AFDC_BAND_FLEXIBLE, nullptr, 0);
    container->SetBandHeight(w[0], 10);  // below the minimum: the minimum
    EXPECT_EQ(container->Bands()[0].height, 40);
    container->EnableLayout(true);
    EXPECT_EQ(container->Bands()[0].height, 48);
    EXPECT_EQ(container->Bands()[1].height, 46);
    EXPECT_EQ(container->Bands()[2].height, 46);
    EXPECT_EQ(container->GetContentHeight(), 200);
    EXPECT_EQ(heightOf(w[2]), 46);

    // Shrinking stops at the minimum height.
    container->MoveWindow(0, 0, 300, 150);
    // At 150 pixels the captions leave 90, or 30 per band, which is less than the minimum of 40.
    // The bands keep their 40 and the content becomes higher than the container.
    for (const DialogBand& b : container->Bands()) EXPECT_GE(b.height, b.minHeight);
}

TEST_F(ContainerTest, TheScrollRangeFollowsTheContent)
{
    CWnd* w[3] = {window(100), window(100), window(100)};
    for (int i = 0; i < 3; ++i) container->AddBand(i + 1, w[i], 0, nullptr, 0);
    EXPECT_EQ(container->GetContentHeight(), 3 * (kCaption + 100));
    EXPECT_TRUE(container->IsScrollBarShown());
    EXPECT_TRUE(container->ScrollBarControl().IsWindowVisible());
    SCROLLINFO si{sizeof si, SIF_ALL};
    container->ScrollBarControl().GetScrollInfo(&si);
    EXPECT_EQ(si.nMax, 360);
    EXPECT_EQ(si.nPage, 200u);

    // The scroll bar's handle goes in lParam, as a scroll bar control sends it; 0 there would mean
    // the window's own bar. The content is 360 high and the view 200, so the last position is 160,
    // and the third band's window moves from 260 to 100.
    container->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0),
                           reinterpret_cast<LPARAM>(container->ScrollBarControl().m_hWnd));
    EXPECT_EQ(container->GetScrollPosition(), 160);
    EXPECT_EQ(topOf(w[2]), 2 * 120 + kCaption - 160);

    // Collapsing pulls the position back, to 0 once everything fits.
    container->ExpandBand(w[2], false);
    // Each collapse takes 100 pixels away: 360 becomes 260, whose last position is 60, and then
    // 160, which fits into 200, so the position returns to 0 and the bar is hidden.
    EXPECT_EQ(container->GetScrollPosition(), 60);
    container->ExpandBand(w[1], false);
    EXPECT_EQ(container->GetScrollPosition(), 0);
    EXPECT_FALSE(container->IsScrollBarShown());
    EXPECT_FALSE(container->ScrollBarControl().IsWindowVisible());
}

// Checks the stored form first, then feeds good and damaged forms back. The blob is a 4 byte
// version followed by 16 bytes per band (id, expanded, height, user height), so two bands need 4 +
// 2 x 16 = 36 bytes. A collapsed band keeps its heights in it.
TEST_F(ContainerTest, TheLayoutIsStoredAndReadBack)
{
    CWnd* a = window(30);
    CWnd* b = window(40);
    container->AddBand(7, a, 0, nullptr, 0);
    container->AddBand(9, b, 0, nullptr, 0);
    container->ExpandBand(b, false);
    ASSERT_EQ(container->GetStateSize(), 36);
    std::vector<BYTE> blob(36);
    EXPECT_FALSE(container->GetState(blob.data(), 35));
    ASSERT_TRUE(container->GetState(blob.data(), 36));
    const BYTE expected[36] = {1, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 30, 0, 0, 0, 30, 0, 0, 0,
                               9, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 40, 0, 0, 0};
    EXPECT_EQ(std::memcmp(blob.data(), expected, 36), 0);

    auto record = [](int id, int expanded, int height, int user) {
        return std::vector<AFLayoutRecord>{{id, expanded, height, user}};
    };
    auto bytesOf = [](std::vector<AFLayoutRecord> records, size_t extra = 0) {
        std::vector<BYTE> out(AFLayoutBlobSize(records.size()) + extra, 0xEE);
        AFWriteLayoutBlob(records, out.data(), out.size());
        return out;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> blob;
        bool accepted;
        int expandedA, heightA, expandedB, heightB;
    };
    // Band 9 comes before band 7 here, so records must be matched by id and not by position. The
    // height 5 is below band 7's window height of 30 and is still expected back as 5.
    std::vector<AFLayoutRecord> both = {{9, 1, 55, 60}, {7, 0, 5, 6}};
    std::vector<AFLayoutRecord> twice = {{7, 1, 11, 11}, {7, 1, 22, 22}, {123, 0, 1, 1}};
    // Two such heights added together exceed a 32 bit int, so each has to be cut to kMaxBandHeight
    // before a layout sums them.
    std::vector<AFLayoutRecord> huge = {{7, 1, 0x7FFFFFF0, 0x7FFFFFF0}, {9, 1, 0x7FFFFFF0, 0x7FFFFFF0}};
    std::vector<BYTE> version2 = bytesOf(both);
    version2[0] = 2;
    const Case cases[] = {
        {"short", {1, 0, 0}, false, 1, 30, 0, 40},
        {"other version", version2, false, 1, 30, 0, 40},
        {"no records", {1, 0, 0, 0}, true, 1, 30, 0, 40},
        {"any order, no clamping", bytesOf(both), true, 0, 5, 1, 55},
        {"a partial record is ignored", bytesOf(record(9, 1, 70, 70), 8), true, 1, 30, 1, 70},
        {"the last record wins, unknown ids skipped", bytesOf(twice), true, 1, 22, 0, 40},
        {"negative heights", bytesOf(record(7, 1, -5, -9)), true, 1, 0, 0, 40},
        {"heights beyond any window", bytesOf(huge), true, 1, kMaxBandHeight, 1, kMaxBandHeight},
    };
    for (const Case& c : cases) {
        // The good blob is loaded again before each case, because a load changes just the bands it
        // names. A refused or empty blob must therefore leave exactly this baseline: band 7
        // expanded at 30, band 9 collapsed at 40.
        ASSERT_TRUE(container->SetState(blob.data(), 36));
        EXPECT_EQ(container->SetState(c.blob.data(), static_cast<int>(c.blob.size())), c.accepted) << c.what;
        const auto& bands = container->Bands();
        EXPECT_EQ(bands[0].expanded, c.expandedA) << c.what;
        EXPECT_EQ(bands[0].height, c.heightA) << c.what;
        EXPECT_EQ(bands[1].expanded, c.expandedB) << c.what;
        EXPECT_EQ(bands[1].height, c.heightB) << c.what;
    }
    EXPECT_FALSE(container->SetState(nullptr, 36));
    EXPECT_FALSE(container->SetState(blob.data(), -1));

    // An empty container writes the version alone.
    CAFDialogContainer empty(false);
    BYTE four[4] = {};
    EXPECT_TRUE(empty.GetState(four, 4));
    EXPECT_EQ(four[0], 1);
}

TEST_F(ContainerTest, CaptionClicksCollapseAndExpandExceptALoneBand)
{
    // Clicks land at different places so that no two make a double click.
    int x = 40;
    // x is captured by reference and grows by 40 per click, so the four clicks land 40, 80, 120
    // and 160 pixels from the caption's left edge, each at half its height. Windows takes two
    // quick presses for a double click only when they are close together.
    auto click = [&x](CWnd* caption) {
        RECT r;
        caption->GetWindowRect(&r);
        ClickAt(r.left + x, r.top + kCaption / 2);
        x += 40;
        Pump();
    };
    CWnd* a = window(50);
    container->AddBand(1, a, 0, nullptr, 0);
    const DialogBand& lone = container->Bands()[0];
    ASSERT_TRUE(lone.caption && lone.caption->m_hWnd);
    EXPECT_FALSE(lone.caption->GetFlags() & AFCAP_ZONE_EXPAND);
    click(lone.caption);
    EXPECT_TRUE(container->IsBandExpandedAt(0));

    CWnd* b = window(50);
    container->AddBand(2, b, 0, nullptr, 0);
    CAFDlgExpandButton* caption = container->Bands()[0].caption;
    EXPECT_TRUE(caption->GetFlags() & AFCAP_ZONE_EXPAND);
    click(caption);
    EXPECT_FALSE(container->IsBandExpandedAt(0));
    EXPECT_FALSE(caption->IsExpanded());
    EXPECT_FALSE(a->IsWindowVisible());
    EXPECT_EQ(topOf(b), 2 * kCaption);
    click(caption);
    EXPECT_TRUE(container->IsBandExpandedAt(0));
    EXPECT_TRUE(a->IsWindowVisible());

    // A locked caption cannot collapse its band.
    container->SetBandFlags(a, AFDC_BAND_LOCKED, AFDC_BAND_LOCKED);
    click(caption);
    EXPECT_TRUE(container->IsBandExpandedAt(0));
}

// AddTab joins a window to the band whose id comes first, here 1, and makes that band a group. The
// group counts as one band, so two remain at the top level and looking up id 2 gives the group's
// index 0. When AddTab fails, the window stays with the test, which has to free it.
TEST_F(ContainerTest, TabsGroupBandsAndSelectByClick)
{
    CWnd* a = window(50);
    CWnd* b = window(60);
    CWnd* other = window(30);
    container->AddBand(1, a, 0, nullptr, 0);
    container->AddBand(3, other, 0, nullptr, 0);
    ASSERT_TRUE(container->AddTab(1, 2, b, 0, nullptr, 0));
    CWnd* stray = window(10);
    EXPECT_FALSE(container->AddTab(99, 4, stray, 0, nullptr, 0));
    ASSERT_EQ(container->GetBandCount(), 2);
    stray->DestroyWindow();
    delete stray;
    const DialogBand& group = container->Bands()[0];
    ASSERT_EQ(group.subBands.size(), 2u);
    EXPECT_EQ(group.subBands[0].id, 1);  // the old band first
    EXPECT_EQ(group.subBands[1].id, 2);
    EXPECT_EQ(container->GetBandIndexById(2), 0);
    EXPECT_EQ(container->GetBandId(b), 2);
    ASSERT_TRUE(group.caption);
    EXPECT_EQ(group.caption->Tabs().size(), 2u);
    EXPECT_EQ(group.window, a);
    EXPECT_TRUE(a->IsWindowVisible());
    EXPECT_FALSE(b->IsWindowVisible());

    // The strip of tabs is centred in the caption's text area; the second tab follows the first.
    CAFDlgExpandButton* caption = group.caption;
    caption->EnsureRendered();
    RECT r;
    caption->GetWindowRect(&r);
    const auto& tabs = caption->Tabs();
    const int second = 3 + caption->GetStripOffset() + tabs[0].widthA;
    // The second tab must lie wholly inside the text area, or the click at its middle could hit
    // something else and the selection checks below would mean nothing.
    ASSERT_LT(second + tabs[1].widthB, caption->GetTextAreaRight());
    ClickAt(r.left + second + tabs[1].widthB / 2, r.top + kCaption / 2);
    Pump();
    EXPECT_EQ(container->Bands()[0].window, b);
    EXPECT_TRUE(b->IsWindowVisible());
    EXPECT_FALSE(a->IsWindowVisible());
    EXPECT_TRUE(container->IsBandExpandedAt(0));  // the release after a tab click does not toggle

    // Removing one of two tabs leaves a plain band with the other.
    EXPECT_TRUE(container->RemoveBand(b));
    EXPECT_TRUE(container->Bands()[0].subBands.empty());
    EXPECT_EQ(container->Bands()[0].window, a);
    b->DestroyWindow();
    delete b;
}

// Two heights are kept apart: userHeight is what the drag set, height is what the layout made of
// it after sharing out spare pixels. Alone, the first band had 200 - 20 = 180; the second one's
// caption and content take 60 of that, leaving 120.
TEST_F(ContainerTest, ABandBorderDragsWithTheMouse)
{
    CWnd* a = window(40);
    CWnd* b = window(40);
    container->AddBand(1, a, AFDC_BAND_FLEXIBLE, nullptr, 0);
    container->AddBand(2, b, AFDC_BAND_FLEXIBLE, nullptr, 0);
    // The first band filled the container alone; the second takes its height from it.
    ASSERT_EQ(container->Bands()[0].height, 120);
    ASSERT_EQ(container->Bands()[1].height, 40);
    auto drag = [this](int dy) {
        // The border lies on the first row of the next caption, which passes the press on.
        POINT p{50, kCaption + container->Bands()[0].height};
        container->ClientToScreen(&p);
        // Injected input uses screen coordinates. The move before the press puts the pointer on
        // the border and the one after it is the drag itself. The band's height is read on each
        // call, so the second drag starts where the first left the border.
        korvelin::user::InjectMouseMove(p.x, p.y);
        korvelin::user::InjectMouseButton(0, true);
        korvelin::user::InjectMouseMove(p.x, p.y + dy);
        korvelin::user::InjectMouseButton(0, false);
        Pump();
    };
    const int before = topOf(b);
    // At the move, 90 and 40 leave 30 of the 160 content pixels, shared as 15 and 15 to give 105
    // and 55. At the release the first band goes back to 90, and 160 - 90 - 55 = 15 is shared as 8
    // and 7, giving 98 and 62. So b moves up by 120 - 98 = 22.
    drag(-30);  // the pixels given up are shared again, at the move and at the release
    EXPECT_EQ(container->Bands()[0].userHeight, 90);
    EXPECT_EQ(container->Bands()[0].height, 98);
    EXPECT_EQ(topOf(b), before - 22);
    EXPECT_EQ(::GetCapture(), nullptr);
    drag(-150);  // never below the minimum height
    EXPECT_EQ(container->Bands()[0].userHeight, 40);
}

// Queries sent to the container take its bands' answers into account. For closing, 1 is the result
// when no band objects, and b's 2 comes back unchanged. For the dialog type, a single answer of 3
// is passed on, while 3 and 4 together give 0.
TEST_F(ContainerTest, ChildrenAreAnsweredAndTheBackgroundPainted)
{
    EXPECT_EQ(container->SendMessage(wmIsDialogContainer), 42);
    EXPECT_EQ(container->SendMessage(wmCast), reinterpret_cast<LRESULT>(container));
    auto* a = static_cast<Recorder*>(window(30));
    auto* b = static_cast<Recorder*>(window(30));
    container->AddBand(1, a, 0, nullptr, 0);
    container->AddBand(2, b, 0, nullptr, 0);

    EXPECT_EQ(container->SendMessage(wmOkToClose), 1);
    b->answers[wmOkToClose] = 2;
    EXPECT_EQ(container->SendMessage(wmOkToClose), 2);

    a->answers[wmGetDialogType] = 3;
    EXPECT_EQ(container->SendMessage(wmGetDialogType), 3);
    b->answers[wmGetDialogType] = 4;
    EXPECT_EQ(container->SendMessage(wmGetDialogType), 0);

    // The test program's tile (IMAGE 3248) has red and blue columns 4 pixels wide.
    Gdiplus::ARGB colour = 0;
    EXPECT_FALSE(container->GetUniformColour(colour));

    Gdiplus::Bitmap target(10, 10, PixelFormat32bppARGB);
    {
        // As toolbars and the 3D viewer ask: the graphics shifted so that the container's client
        // coordinates land on the child.
        Gdiplus::Graphics g(&target);
        RECT screen{0, 0, 10, 10};
        a->ClientToScreen(&screen);
        Gdiplus::ScopedWindowTransform shift(&g, a->m_hWnd, container->m_hWnd);
        EXPECT_EQ(a->GetParent()->SendMessage(wmDrawChildBackground, reinterpret_cast<WPARAM>(&g),
                                              reinterpret_cast<LPARAM>(&screen)),
                  1);
    }
    POINT origin{0, 0};
    a->ClientToScreen(&origin);
    container->ScreenToClient(&origin);
    // The child begins at least 10 rows down in the container, so without the shift the area asked
    // for would lie below the 10 rows of the target.
    ASSERT_GE(origin.y, 10);
    for (int x : {0, 5}) {
        Gdiplus::Color pixel;
        target.GetPixel(x, 5, &pixel);
        // The tiles are anchored at the container's corner and not at the child's, so the column
        // is origin.x + x. With origin.x 0, x 0 is red and x 5 is blue.
        EXPECT_EQ(pixel.GetValue(), ((origin.x + x) % 8) < 4 ? 0xFFFF0000u : 0xFF0000FFu) << x;
    }
    EXPECT_EQ(container->SendMessage(wmDrawChildBackground, 0, 0), 1);
}

TEST_F(ContainerTest, ATabbedContainerGoesDownWithItsBandsInTabControls)
{
    auto* tabbed = new CAFDialogContainer(true);
    ASSERT_TRUE(tabbed->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 200}, &owner, 3));
    CWnd* a = window(50);
    CWnd* b = window(60);
    tabbed->AddBand(1, a, 0, nullptr, 0);
    tabbed->AddBand(2, b, 0, nullptr, 0);
    Pump();
    // Two bands of one group share a tab control, which holds the shown band's window.
    CWnd* holder = a->GetParent();
    ASSERT_NE(holder, nullptr);
    EXPECT_NE(holder, tabbed);
    EXPECT_EQ(holder->GetParent(), tabbed);
    // The handles are copied first because the CWnd objects must not be touched once the container
    // and its bands are gone.
    const HWND windows[] = {a->m_hWnd, b->m_hWnd, holder->m_hWnd};
    tabbed->DestroyWindow();
    delete tabbed;
    for (HWND w : windows) EXPECT_FALSE(::IsWindow(w));
}

// With bands of 20 + 50 each, a's content covers 20 to 70, b's caption 70 to 90, and the bands end
// at 140. The tested heights 50, 190 and 80 thus lie in a's content, below the bands and on b's
// caption. Each mark replaces the previous one without an unmark in between.
TEST_F(ContainerTest, ADropMarkMovesWithoutLeavingMarkersBehind)
{
    const UINT wmMark = RegisterWindowMessageA(AFMSG_DLG_FLOAT_DROP_MARK);
    const UINT wmUnmark = RegisterWindowMessageA(AFMSG_DLG_FLOAT_DROP_UNMARK);
    CWnd* a = window(50);
    CWnd* b = window(50);
    container->AddBand(1, a, 0, nullptr, 0);
    container->AddBand(2, b, 0, nullptr, 0);
    const int bTop = topOf(b);
    // A marker row uses the same control id as a band's caption, so the number of such children
    // minus the number of bands gives the markers: three children for two bands means one.
    auto markers = [this] {
        int n = 0;
        for (HWND c = ::GetWindow(container->m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
            if (::GetDlgCtrlID(c) == kAFCaptionButtonId) ++n;
        return n - container->GetBandCount();
    };
    auto mark = [&](int y) {
        POINT p{50, y};
        container->ClientToScreen(&p);
        RECT io{p.x, p.y, 0, 0};
        return container->SendMessage(wmMark, reinterpret_cast<WPARAM>(&io), reinterpret_cast<LPARAM>("Band"));
    };
    // Over a band's content, then over the empty space below the bands: one marker row at a time.
    EXPECT_EQ(mark(kCaption + 30), 2024);
    EXPECT_EQ(markers(), 1);
    EXPECT_EQ(mark(190), 2024);
    EXPECT_EQ(markers(), 1);
    // Over a caption: the caption itself is the mark.
    EXPECT_EQ(mark(bTop - kCaption / 2), 2018);
    EXPECT_EQ(markers(), 0);
    EXPECT_EQ(mark(kCaption + 30), 2024);
    container->SendMessage(wmUnmark);
    EXPECT_EQ(markers(), 0);
    EXPECT_EQ(topOf(b), bTop);
    EXPECT_TRUE(container->Bands()[1].caption->Tabs().empty());
    // A mark left at the end goes with the container.
    EXPECT_EQ(mark(kCaption + 30), 2024);
}

TEST_F(ContainerTest, CaptionsShowTheirNamesAndAnOpenOrClosedMark)
{
    // A container is as high per caption as the caption pictures (the framework's own here).
    CAFDialogContainer fresh(false);
    EXPECT_EQ(fresh.GetCaptionHeight(), kCaption);

    CWnd* a = window(40);
    CWnd* b = window(40);
    container->AddBand(15, a, 0, nullptr, 0);
    container->AddBand(3101, b, 0, nullptr, 0);
    Pump();
    CAFDlgExpandButton* caption = container->Bands()[0].caption;
    ASSERT_TRUE(caption && caption->m_hWnd);
    EXPECT_STREQ(caption->CaptionText(), "Statuszeile");
    caption->EnsureRendered();
    const RECT zone = caption->ZoneRect(AFCAP_ZONE_EXPAND);
    EXPECT_GT(zone.right - zone.left, 0);
    // Counts pixels whose three colour parts are each below 0x80. It reads rows 3, 5 and so on to
    // 15, seven per column, which leaves out the caption's top and bottom edges.
    auto darkPixels = [](CWnd* w, int from, int to) {
        int dark = 0;
        for (int x = from; x < to; ++x)
            for (int y = 3; y < kCaption - 3; y += 2) {
                const DWORD c = PixelOf(w->m_hWnd, x, y);
                if (((c >> 16) & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && (c & 0xFF) < 0x80) ++dark;
            }
        return dark;
    };
    RECT client;
    caption->GetClientRect(&client);
    EXPECT_GT(darkPixels(caption, 3, caption->GetTextAreaRight()), 10);  // the name, in black
    EXPECT_GT(darkPixels(caption, zone.left, zone.right), 2);             // the arrow
}

// A mark on a caption belongs to a band, and the band may vanish or change its index before the
// mark is taken back. The four cases share one container, so each removes both bands at its end.
TEST_F(ContainerTest, AMarkOnACaptionGoesWithItsBand)
{
    const UINT wmMark = RegisterWindowMessageA(AFMSG_DLG_FLOAT_DROP_MARK);
    const UINT wmUnmark = RegisterWindowMessageA(AFMSG_DLG_FLOAT_DROP_UNMARK);
    auto mark = [&](int y) {
        POINT p{50, y};
        container->ClientToScreen(&p);
        RECT io{p.x, p.y, 0, 0};
        return container->SendMessage(wmMark, reinterpret_cast<WPARAM>(&io), reinterpret_cast<LPARAM>("Band"));
    };
    // The marked caption's band is removed before the mark is taken back (over the caption
    // itself, and in the row below it); then a band before the marked one is removed, which
    // moves the marked band to another index.
    struct Case {
        const char* name;
        int offset;  // from the second band's caption top
        LRESULT answer;
        bool removeMarked;
    } cases[] = {{"on the caption, band removed", kCaption / 2, 2018, true},
                 {"below the caption, band removed", kCaption + kCaption / 2, 2024, true},
                 {"on the caption, band before removed", kCaption / 2, 2018, false},
                 {"below the caption, band before removed", kCaption + kCaption / 2, 2024, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWnd* a = window(50);
        CWnd* b = window(50);
        container->AddBand(1, a, 0, nullptr, 0);
        container->AddBand(2, b, 0, nullptr, 0);
        CAFDlgExpandButton* bCaption = container->Bands()[1].caption;
        // b's content starts at 20 + 50 + 20 = 90 and its caption at 70. An offset of 10 gives 80,
        // on the caption; 30 gives 100, ten rows into b's content.
        ASSERT_EQ(mark(topOf(b) - kCaption + c.offset), c.answer);
        EXPECT_EQ(bCaption->Tabs().size(), 2u) << "the dragged band's name shows on the caption";
        // When b goes, its caption goes with it, so bCaption is not used after this removal. When
        // a goes, b moves from index 1 to 0, and the unmark must still find its caption.
        CWnd* removed = c.removeMarked ? b : a;
        EXPECT_TRUE(container->RemoveBand(removed));
        container->SendMessage(wmUnmark);
        if (!c.removeMarked) {
            EXPECT_TRUE(container->Bands()[0].caption->Tabs().empty()) << "the mark was taken back";
        }
        removed->DestroyWindow();
        delete removed;
        CWnd* other = c.removeMarked ? a : b;
        EXPECT_TRUE(container->RemoveBand(other));
        other->DestroyWindow();
        delete other;
        EXPECT_EQ(container->GetBandCount(), 0);
    }
}
