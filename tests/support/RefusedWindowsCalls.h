// Windows-style calls swept over their allocations: each run refuses one allocation of the calling
// thread and checks that the call answers its failure with ERROR_NOT_ENOUGH_MEMORY and leaves what
// it works on as it was, or succeeds; the same call with memory then leaves what it leaves with
// memory throughout. For programs linked with korvelin_failing_new().
#pragma once

#include "support/FailingNew.h"
#include "win32/gdi/Region.h"
#include "win32/kernel/LastError.h"

#include <gtest/gtest.h>

#include <array>
#include <new>
#include <vector>

namespace testsupport {

// A region's rectangles (left, top, right, bottom), in its bands' order.
using RegionRects = std::vector<std::array<LONG, 4>>;

inline RegionRects RectsOf(HRGN rgn)
{
    std::vector<char> buffer(GetRegionData(rgn, 0, nullptr));
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    EXPECT_EQ(buffer.size(), GetRegionData(rgn, static_cast<DWORD>(buffer.size()), data));
    const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
    RegionRects out;
    for (DWORD i = 0; i < data->rdh.nCount; ++i) out.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
    return out;
}

// Runs `call` with the n-th allocation of the calling thread refused and answers whether one
// was; the last error the call leaves is kept in `error`. std::bad_alloc through the call fails
// the test.
template <typename Call>
bool CallRefusingNth(uint64_t n, DWORD& error, Call&& call)
{
    const FailNthAllocation fail(n, false, CountedThreads::Calling);
    SetLastError(ERROR_SUCCESS);
    try {
        call();
    } catch (const std::bad_alloc&) {
        ADD_FAILURE() << "allocation " << n << ": std::bad_alloc thrown through the call";
    }
    error = GetLastError();
    return fail.Refused() > 0;
}

// Sweeps `call` (answering 0 for its failure) over its allocations. Each run starts with
// `prepare`; a call that fails leaves ERROR_NOT_ENOUGH_MEMORY and `state()` as it was, and the call
// with memory then succeeds; every run ends with the `state()` of a run with memory throughout.
// `check`, after each run, uses what the call left (with what it holds alive). Answers how many
// runs the call failed.
template <typename Prepare, typename Call, typename State, typename Check>
uint64_t SweepRefusedCall(Prepare&& prepare, Call&& call, State&& state, Check&& check)
{
    prepare();
    if (call() == 0) {
        ADD_FAILURE() << "the call fails with memory";
        return 0;
    }
    const auto expected = state();
    check();
    uint64_t failures = 0;
    SweepAllocationFailures([&](uint64_t n) {
        prepare();
        const auto before = state();
        int answer = 0;
        DWORD error = 0;
        const bool refused = CallRefusingNth(n, error, [&] { answer = call(); });
        if (answer == 0) {
            ++failures;
            EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error) << "allocation " << n;
            EXPECT_EQ(before, state()) << "allocation " << n;
            EXPECT_NE(0, call()) << "allocation " << n << ": the call with memory";
        }
        EXPECT_EQ(expected, state()) << "allocation " << n;
        check();
        return refused;
    });
    return failures;
}

}  // namespace testsupport
