// GDI where memory runs short: region, clip and drawing calls answer as Windows does (null, ERROR,
// 0 or FALSE with ERROR_NOT_ENOUGH_MEMORY) instead of letting std::bad_alloc through, leave the
// region, clip or pixels as they were, and the same call with memory works.
#include "support/RefusedWindowsCalls.h"
#include "win32/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

using namespace testsupport;

namespace {

// The DC's clip region; empty for a DC without one.
RegionRects clipOf(HDC dc)
{
    // GetClipRgn copies into a region that must already exist. It answers 1 when the DC has a
    // clip, 0 when it has none and -1 on error, so the copy is read only for 1.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    const int has = GetClipRgn(dc, rgn);
    EXPECT_NE(-1, has);
    RegionRects out = has == 1 ? RectsOf(rgn) : RegionRects{};
    DeleteObject(rgn);
    return out;
}

// A call on a region or a DC, answering 0 for its failure.
struct Case {
    const char* name;
    std::function<int()> call;
};

// A DC with a 16 by 16 bitmap selected and painted white, so that anything drawn in black shows.
// Members initialise in the order they are declared, and old has to stay last because its
// initialiser selects bitmap into dc.
struct MemoryDC {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 16, 16);
    HGDIOBJ old = SelectObject(dc, bitmap);
    MemoryDC()
    {
        RECT all{0, 0, 16, 16};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~MemoryDC()
    {
        // The bitmap leaves the DC first, since deleting a bitmap that is still selected does not
        // release it at once.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // The pixels, row by row.
    std::vector<COLORREF> pixels() const
    {
        // The pixel at (x, y) ends up at index y * 16 + x, 256 values in all, so two snapshots can
        // be compared with ==.
        std::vector<COLORREF> out;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) out.push_back(GetPixel(dc, x, y));
        return out;
    }
};

// Runs each region call with its allocations refused in turn and compares the target's rectangles.
// CreateRectRgn has no earlier region to preserve, so it gets a sweep of its own further down.
TEST(GdiMemoryTest, RegionCallsLeaveTheRegionAsItWas)
{
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15);
    // The cases capture this variable by reference, so they act on whichever region the setup
    // lambda made last.
    HRGN dest = nullptr;
    // a and b share (5, 5, 10, 10), so AND yields that square while OR, XOR and DIFF yield shapes
    // of several rectangles. No result equals the starting region (20, 20, 30, 30), so any change
    // to dest is visible.
    const Case cases[] = {
        {"SetRectRgn", [&] { return SetRectRgn(dest, 2, 3, 8, 9) ? 1 : 0; }},
        {"CombineRgn and", [&] { return CombineRgn(dest, a, b, RGN_AND); }},
        {"CombineRgn or", [&] { return CombineRgn(dest, a, b, RGN_OR); }},
        {"CombineRgn xor", [&] { return CombineRgn(dest, a, b, RGN_XOR); }},
        {"CombineRgn diff", [&] { return CombineRgn(dest, a, b, RGN_DIFF); }},
        {"CombineRgn copy", [&] { return CombineRgn(dest, b, nullptr, RGN_COPY); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t failures = SweepRefusedCall(
            [&] {
                // Each attempt starts from a fresh region, because a successful call has changed
                // the previous one. The region left by the last attempt is deleted after the loop.
                DeleteObject(dest);
                dest = CreateRectRgn(20, 20, 30, 30);
            },
            c.call, [&] { return RectsOf(dest); }, [] {});
        // Without this check, a call that never allocates would pass although no failure had been
        // tried.
        EXPECT_GT(failures, 0u) << "no allocation of the call was refused";
    }
    DeleteObject(dest);
    // A region that memory runs short for is not made; the next one is.
    uint64_t failures = 0;
    SweepAllocationFailures([&](uint64_t n) {
        HRGN made = nullptr;
        DWORD error = 0;
        // Only the creation runs inside the refusing call. The retry and the checks below have
        // memory again.
        const bool refused = CallRefusingNth(n, error, [&] { made = CreateRectRgn(1, 2, 3, 4); });
        // Failure is judged by the null handle and not by refused: a call may get over a refused
        // allocation, and its region must then be right as well.
        if (!made) {
            ++failures;
            EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error) << "allocation " << n;
            // The retry fills the same variable, so the rectangle check and the delete below serve
            // both outcomes.
            made = CreateRectRgn(1, 2, 3, 4);
        }
        EXPECT_EQ((RegionRects{{1, 2, 3, 4}}), RectsOf(made)) << "allocation " << n;
        DeleteObject(made);
        // Tells the sweep whether an nth allocation was there to refuse. Once n exceeds the number
        // of allocations in the call, this is false.
        return refused;
    });
    EXPECT_GT(failures, 0u);
    DeleteObject(a);
    DeleteObject(b);
}

// Each clip call on a DC clipped to (2, 2, 12, 12): where memory runs short, ERROR with the clip
// as it was; the same call with memory clips as it does with memory throughout, and a fill then
// draws inside the clip alone.
TEST(GdiMemoryTest, ClipCallsLeaveTheClipAsItWas)
{
    // Overlaps the starting clip (2, 2, 12, 12) only in part: AND leaves (6, 2, 12, 8), while DIFF
    // leaves what remains of the clip around that corner. Each mode therefore has a visible
    // effect.
    HRGN other = CreateRectRgn(6, 0, 16, 8);
    HDC dc = nullptr;
    // The last cases in numbers: IntersectClipRect leaves (2, 4, 8, 12), ExcludeClipRect cuts a
    // hole wholly inside the clip, and OffsetClipRgn moves it to (5, 3, 15, 13). SelectObject
    // reports failure as HGDI_ERROR, which is not zero, so it is mapped to the 0 that Case
    // expects.
    const Case cases[] = {
        {"SelectClipRgn", [&] { return SelectClipRgn(dc, other); }},
        {"SelectClipRgn none", [&] { return SelectClipRgn(dc, nullptr); }},
        {"ExtSelectClipRgn and", [&] { return ExtSelectClipRgn(dc, other, RGN_AND); }},
        {"ExtSelectClipRgn or", [&] { return ExtSelectClipRgn(dc, other, RGN_OR); }},
        {"ExtSelectClipRgn xor", [&] { return ExtSelectClipRgn(dc, other, RGN_XOR); }},
        {"ExtSelectClipRgn diff", [&] { return ExtSelectClipRgn(dc, other, RGN_DIFF); }},
        {"IntersectClipRect", [&] { return IntersectClipRect(dc, 0, 4, 8, 16); }},
        {"ExcludeClipRect", [&] { return ExcludeClipRect(dc, 4, 4, 8, 8); }},
        {"OffsetClipRgn", [&] { return OffsetClipRgn(dc, 3, 1); }},
        {"SelectObject", [&] { return SelectObject(dc, other) == HGDI_ERROR ? 0 : 1; }},
        {"SaveDC", [&] { return SaveDC(dc); }},
    };
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT all{0, 0, 16, 16};
    // Held in an optional so that each attempt can destroy the DC and build a new one in the same
    // place.
    std::optional<MemoryDC> m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case has its own reference picture.
        std::optional<std::vector<COLORREF>> filled;
        const uint64_t failures = SweepRefusedCall(
            [&] {
                m.reset();
                m.emplace();
                // The cases reach the DC through this variable, so it must follow every rebuild;
                // otherwise they would use a deleted handle.
                dc = m->dc;
                IntersectClipRect(dc, 2, 2, 12, 12);
            },
            c.call, [&] { return clipOf(dc); },
            [&] {
                EXPECT_TRUE(FillRect(dc, &all, black));
                // The first fill of a case becomes the reference and later ones must match it
                // pixel for pixel. A clip that came out differently after a failed attempt would
                // show here even if its rectangles were not looked at.
                if (!filled) filled = m->pixels();
                EXPECT_EQ(*filled, m->pixels()) << "a fill inside the clip";
            });
        EXPECT_GT(failures, 0u) << "no allocation of the call was refused";
    }
    // Ends the last DC before the region that was selected into it is deleted.
    m.reset();
    DeleteObject(other);
}

// Drawing whose clip memory runs short for draws nothing and answers 0; a DC that memory runs
// short for is not made. The same calls with memory draw.
TEST(GdiMemoryTest, DrawingAndDCsThatMemoryRunsShortForAnswerFailure)
{
    // Used both as a frame and as a filled shape. It reaches into the part of the bitmap that the
    // setup excludes, so drawing it has to respect the clip.
    HRGN ring = CreateRectRgn(2, 2, 14, 14);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT inner{4, 4, 12, 12};
    HDC dc = nullptr;
    const Case draws[] = {
        {"FillRect", [&] { return FillRect(dc, &inner, black); }},
        {"FrameRgn", [&] { return FrameRgn(dc, ring, black, 2, 2); }},
        {"FillRgn", [&] { return FillRgn(dc, ring, black); }},
    };
    std::optional<MemoryDC> m;
    for (const Case& c : draws) {
        SCOPED_TRACE(c.name);
        const uint64_t failures = SweepRefusedCall(
            [&] {
                m.reset();
                m.emplace();
                dc = m->dc;
                // Leaves an L-shaped clip, which a single rectangle cannot describe. Of the 64
                // pixels in inner, the 16 in (4, 4, 8, 8) are cut away and 48 may be painted.
                ExcludeClipRect(dc, 0, 0, 8, 8);
            },
            c.call, [&] { return m->pixels(); }, [] {});
        EXPECT_GT(failures, 0u) << "no allocation of the call was refused";
    }
    m.reset();
    DeleteObject(ring);

    // The same sweep runs for both ways of making a DC; true selects CreateDCA on the display.
    for (const bool info : {false, true}) {
        SCOPED_TRACE(info ? "CreateDCA" : "CreateCompatibleDC");
        uint64_t failures = 0;
        SweepAllocationFailures([&](uint64_t n) {
            HDC made = nullptr;
            DWORD error = 0;
            const bool refused = CallRefusingNth(n, error, [&] {
                made = info ? CreateDCA("DISPLAY", nullptr, nullptr, nullptr) : CreateCompatibleDC(nullptr);
            });
            if (!made) {
                ++failures;
                EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error) << "allocation " << n;
                // Repeats the same creation with memory, so the checks below have a DC for every
                // n.
                made = info ? CreateDCA("DISPLAY", nullptr, nullptr, nullptr) : CreateCompatibleDC(nullptr);
            }
            EXPECT_NE(nullptr, made) << "allocation " << n;
            // A plain capability query shows that the handle works, beyond being non-null.
            EXPECT_EQ(32, GetDeviceCaps(made, BITSPIXEL)) << "allocation " << n;
            EXPECT_TRUE(DeleteDC(made)) << "allocation " << n;
            return refused;
        });
        EXPECT_GT(failures, 0u);
    }
}

// Text whose copies memory runs short for (its lines, its UTF-8 form) answers 0 with
// ERROR_NOT_ENOUGH_MEMORY instead of throwing; the same call with memory draws the text.
TEST(GdiMemoryTest, TextThatMemoryRunsShortForAnswersFailure)
{
    HDC dc = nullptr;
    // The strings give the text calls work to do: & marks a prefix character, the tab needs
    // expanding and the blank allows a line break. Each lambda makes its own RECT because
    // DT_CALCRECT writes to it, and a shared one would carry over to the next call.
    const Case calls[] = {
        {"DrawTextA", [&] {
             RECT area{0, 0, 16, 16};
             return DrawTextA(dc, "W&x\tW", -1, &area, DT_EXPANDTABS | DT_WORDBREAK);
         }},
        {"DrawTextA DT_CALCRECT", [&] {
             RECT area{0, 0, 16, 16};
             return DrawTextA(dc, "W&x W", -1, &area, DT_CALCRECT | DT_WORDBREAK);
         }},
        {"ExtTextOutA", [&] { return int(ExtTextOutA(dc, 0, 0, ETO_OPAQUE, nullptr, "Wx", 2, nullptr)); }},
    };
    for (const Case& c : calls) {
        SCOPED_TRACE(c.name);
        uint64_t failures = 0;
        SweepAllocationFailures([&](uint64_t n) {
            // Built afresh for each n and outside the refusing call, so its own allocations are
            // not counted and no text from an earlier attempt remains.
            MemoryDC m;
            dc = m.dc;
            int answer = 0;
            DWORD error = 0;
            const bool refused = CallRefusingNth(n, error, [&] { answer = c.call(); });
            if (answer == 0) {
                ++failures;
                EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error) << "allocation " << n;
                // This retry also draws, so the search for black pixels below holds whether the
                // first call failed or not.
                EXPECT_NE(0, c.call()) << "allocation " << n << ": the call with memory";
            }
            // DT_CALCRECT only measures and leaves the bitmap white, so there is no text to look
            // for. A new DC draws text in black, which is the colour searched for in the other
            // cases.
            if (std::strcmp(c.name, "DrawTextA DT_CALCRECT") != 0) {
                const std::vector<COLORREF> pixels = m.pixels();
                EXPECT_NE(pixels.end(), std::find(pixels.begin(), pixels.end(), RGB(0, 0, 0)))
                    << "allocation " << n << ": no text drawn";
            }
            return refused;
        });
        EXPECT_GT(failures, 0u) << "no allocation of the call was refused";
    }
}

}  // namespace

// Fonts, pens, brushes and bitmaps that memory runs short for are not made: null with
// ERROR_NOT_ENOUGH_MEMORY (a DIB section hands out no pixels); the same call with memory makes one.
TEST(GdiMemoryTest, ObjectsThatMemoryRunsShortForAreNotMade)
{
    // The pattern brush case needs this bitmap for every attempt, so it is deleted only after the
    // loop.
    HBITMAP pattern = CreateBitmap(8, 8, 1, 32, nullptr);
    ASSERT_TRUE(pattern);
    // Shared between the DIB section case, which fills it, and the checks in the loop. For the
    // other cases it stays null.
    void* dibPixels = nullptr;
    const struct {
        const char* name;
        std::function<HGDIOBJ()> make;
    } cases[] = {
        {"CreateFontIndirectA",
         [] {
             LOGFONTA lf{};
             lf.lfHeight = -12;
             std::strcpy(lf.lfFaceName, "Sans");
             return static_cast<HGDIOBJ>(CreateFontIndirectA(&lf));
         }},
        {"CreatePenIndirect",
         [] {
             LOGPEN lp{PS_SOLID, POINT{2, 0}, RGB(1, 2, 3)};
             return static_cast<HGDIOBJ>(CreatePenIndirect(&lp));
         }},
        {"CreateSolidBrush", [] { return static_cast<HGDIOBJ>(CreateSolidBrush(RGB(1, 2, 3))); }},
        {"CreatePatternBrush", [&] { return static_cast<HGDIOBJ>(CreatePatternBrush(pattern)); }},
        {"CreateBitmap", [] { return static_cast<HGDIOBJ>(CreateBitmap(4, 4, 1, 32, nullptr)); }},
        {"CreateDIBSection",
         [&] {
             BITMAPINFO info{};
             info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
             // Starts as a non-null dummy, so a failing call passes the check only if it sets the
             // pointer to null itself.
             dibPixels = reinterpret_cast<void*>(1);
             return static_cast<HGDIOBJ>(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &dibPixels, nullptr, 0));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t failures = 0;
        // Refuses the first allocation, then the second and so on, and ends with the first n at
        // which nothing was refused. This is stricter than the sweeps above: here every refused
        // allocation must make the call fail.
        for (uint64_t n = 1;; ++n) {
            HGDIOBJ made = nullptr;
            DWORD error = 0;
            const bool refused = CallRefusingNth(n, error, [&] { made = c.make(); });
            // Nothing was refused, so the call ran with all its memory and has to succeed. This is
            // the only way out of the loop apart from a failed assertion.
            if (!refused) {
                ASSERT_TRUE(made) << "allocation " << n;
                DeleteObject(made);
                break;
            }
            ++failures;
            EXPECT_EQ(made, nullptr) << "allocation " << n;
            EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error) << "allocation " << n;
            EXPECT_EQ(dibPixels, nullptr) << "allocation " << n;
            if (made) DeleteObject(made);
            dibPixels = nullptr;
        }
        EXPECT_GT(failures, 0u);
        HGDIOBJ again = c.make();
        ASSERT_TRUE(again);
        // GetObjectType answers 0 for a handle that names no object.
        EXPECT_NE(GetObjectType(again), 0u);
        DeleteObject(again);
        // The DIB section just deleted took its pixels with it, so the pointer must not be kept.
        dibPixels = nullptr;
    }
    DeleteObject(pattern);
}
