// Painting where memory runs short: a window's DC, BeginPaint and the update-region calls answer
// null, FALSE or ERROR with ERROR_NOT_ENOUGH_MEMORY instead of letting std::bad_alloc through, the
// window keeps what it has to paint, and the same call with memory draws where it should.
#include "UserTestSupport.h"
#include "support/RefusedWindowsCalls.h"

#include <functional>

using namespace testsupport;

namespace {

class PaintingMemoryTest : public UserTest {};

RegionRects updateOf(HWND hwnd)
{
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    EXPECT_NE(ERROR, GetUpdateRgn(hwnd, rgn, FALSE));
    RegionRects out = RectsOf(rgn);
    DeleteObject(rgn);
    return out;
}

// The window's client pixels at every fourth pixel.
std::vector<COLORREF> shownPixels(HWND hwnd)
{
    HBITMAP shot = korvelin::headless::Screenshot(hwnd);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    std::vector<COLORREF> out;
    for (int y = 0; y < 40; y += 4)
        for (int x = 0; x < 60; x += 4) out.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
    return out;
}

void fillWhite(HWND hwnd)
{
    HDC dc = GetDC(hwnd);
    RECT all{0, 0, 60, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(hwnd, dc);
}

void fillBlack(HDC dc)
{
    RECT all{0, 0, 60, 40};
    EXPECT_TRUE(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
}

// GetDC and GetDCEx narrowed by a region: null where memory runs short; the DC had with memory
// draws on the window where it may, and nowhere else.
TEST_F(PaintingMemoryTest, AWindowDCThatMemoryRunsShortForIsNotHandedOut)
{
    HWND top = MakeWindow("top", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, nullptr, 10, 10, 60, 40);
    MakeWindow("child", WS_CHILD | WS_VISIBLE, top, 40, 0, 20, 20);
    Pump();
    HRGN clip = CreateRectRgn(0, 0, 30, 30);
    struct Case {
        const char* name;
        std::function<HDC()> get;
    } cases[] = {
        {"GetDC", [&] { return GetDC(top); }},
        {"GetDCEx intersecting", [&] { return GetDCEx(top, clip, DCX_USESTYLE | DCX_INTERSECTRGN); }},
        {"GetDCEx excluding", [&] { return GetDCEx(top, clip, DCX_USESTYLE | DCX_EXCLUDERGN); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillWhite(top);
        HDC dc = c.get();
        ASSERT_NE(nullptr, dc);
        fillBlack(dc);
        ReleaseDC(top, dc);
        const std::vector<COLORREF> drawn = shownPixels(top);
        uint64_t failures = 0;
        SweepAllocationFailures([&](uint64_t n) {
            fillWhite(top);
            HDC got = nullptr;
            DWORD error = 0;
            const bool refused = CallRefusingNth(n, error, [&] { got = c.get(); });
            if (!got) {
                ++failures;
                EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error) << "allocation " << n;
                got = c.get();
            }
            EXPECT_NE(nullptr, got) << "allocation " << n;
            fillBlack(got);
            ReleaseDC(top, got);
            EXPECT_EQ(drawn, shownPixels(top)) << "allocation " << n;
            return refused;
        });
        EXPECT_GT(failures, 0u) << "no allocation of the call was refused";
    }
    DeleteObject(clip);
}

// BeginPaint that memory runs short for answers null and leaves the update region to the next
// paint, whose DC draws inside it alone.
TEST_F(PaintingMemoryTest, BeginPaintKeepsTheUpdateRegionWhereMemoryRunsShort)
{
    HWND top = MakeWindow("top", WS_POPUP | WS_VISIBLE, nullptr, 10, 10, 60, 40);
    Pump();
    const RECT dirty{10, 10, 30, 20};
    uint64_t failures = 0;
    SweepAllocationFailures([&](uint64_t n) {
        fillWhite(top);
        ValidateRect(top, nullptr);
        InvalidateRect(top, &dirty, FALSE);
        const RegionRects before = updateOf(top);
        PAINTSTRUCT ps{};
        HDC dc = nullptr;
        DWORD error = 0;
        const bool refused = CallRefusingNth(n, error, [&] { dc = BeginPaint(top, &ps); });
        if (!dc) {
            ++failures;
            EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error) << "allocation " << n;
            EXPECT_EQ(before, updateOf(top)) << "allocation " << n;
            dc = BeginPaint(top, &ps);
        }
        EXPECT_NE(nullptr, dc) << "allocation " << n;
        EXPECT_TRUE(EqualRect(&dirty, &ps.rcPaint)) << "allocation " << n;
        EXPECT_TRUE(updateOf(top).empty()) << "allocation " << n;
        fillBlack(dc);
        EndPaint(top, &ps);
        const std::vector<COLORREF> shown = shownPixels(top);
        EXPECT_EQ(RGB(0, 0, 0), shown[3 * 15 + 4]) << "allocation " << n << ": inside the update region";
        EXPECT_EQ(RGB(255, 255, 255), shown[0]) << "allocation " << n << ": outside it";
        return refused;
    });
    EXPECT_GT(failures, 0u);
}

// Invalidating, validating and reading the update region: FALSE or ERROR where memory runs
// short, with the update region and the region read into as they were.
TEST_F(PaintingMemoryTest, UpdateRegionCallsLeaveTheRegionsAsTheyWere)
{
    HWND top = MakeWindow("top", WS_POPUP | WS_VISIBLE, nullptr, 10, 10, 60, 40);
    Pump();
    HRGN region = CreateRectRgn(5, 5, 25, 15);
    HRGN out = nullptr;
    struct Case {
        const char* name;
        std::function<int()> call;
    } cases[] = {
        {"InvalidateRgn", [&] { return InvalidateRgn(top, region, FALSE); }},
        {"InvalidateRect", [&] { return InvalidateRect(top, nullptr, FALSE); }},
        {"ValidateRgn", [&] { return ValidateRgn(top, region); }},
        {"GetUpdateRgn", [&] { return GetUpdateRgn(top, out, FALSE); }},
    };
    const RECT first{20, 10, 40, 30};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t failures = SweepRefusedCall(
            [&] {
                ValidateRect(top, nullptr);
                InvalidateRect(top, &first, FALSE);
                DeleteObject(out);
                out = CreateRectRgn(50, 30, 55, 35);
            },
            c.call, [&] { return std::make_pair(updateOf(top), RectsOf(out)); }, [] {});
        EXPECT_GT(failures, 0u) << "no allocation of the call was refused";
    }
    ValidateRect(top, nullptr);
    DeleteObject(out);
    DeleteObject(region);
}

// A child moved or destroyed while memory runs short leaves its parent to paint where it was:
// the parent is painted whole where the area itself could not be marked, and neither call throws.
TEST_F(PaintingMemoryTest, AChildMovedOrDestroyedWithoutMemoryLeavesItsParentToPaint)
{
    HWND top = MakeWindow("top", WS_POPUP | WS_VISIBLE, nullptr, 10, 10, 60, 40);
    Pump();
    const RECT childArea{5, 5, 25, 15};
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "DestroyWindow" : "SetWindowPos");
        uint64_t whole = 0;
        SweepAllocationFailures([&](uint64_t n) {
            HWND child = MakeWindow("child", WS_CHILD | WS_VISIBLE, top, 5, 5, 20, 10);
            ValidateRect(top, nullptr);
            ValidateRect(child, nullptr);
            BOOL done = FALSE;
            DWORD error = 0;
            const bool refused = CallRefusingNth(n, error, [&] {
                done = destroy ? DestroyWindow(child) : SetWindowPos(child, nullptr, 30, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            });
            EXPECT_TRUE(done) << "allocation " << n;
            RECT update{};
            EXPECT_TRUE(GetUpdateRect(top, &update, FALSE)) << "allocation " << n;
            RECT covered{};
            IntersectRect(&covered, &update, &childArea);
            EXPECT_TRUE(EqualRect(&covered, &childArea)) << "allocation " << n << ": the child's old area is painted";
            RECT all{0, 0, 60, 40};
            whole += EqualRect(&update, &all) && updateOf(top) == RegionRects{{0, 0, 60, 40}};
            PAINTSTRUCT ps{};
            HDC dc = BeginPaint(top, &ps);
            EXPECT_NE(nullptr, dc) << "allocation " << n;
            EXPECT_TRUE(EqualRect(&update, &ps.rcPaint)) << "allocation " << n;
            EndPaint(top, &ps);
            if (IsWindow(child)) DestroyWindow(child);
            return refused;
        });
        EXPECT_GT(whole, 0u) << "no run marked the parent whole";
    }
}

}  // namespace
