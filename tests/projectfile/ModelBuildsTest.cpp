// Builds handed to ModelBuilds that fail: each one's Take throws its failure, and what ran short of
// memory keeps no exception alive until then.
#include "projectfile/ModelBuilds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>
#include <vector>

namespace projectfiletest {
namespace {

// Out of memory, counting its live copies: exceptions thrown where memory is short live in the
// run-time's small emergency store, so that each one kept takes room there.
class CountedOutOfMemory : public std::bad_alloc {
public:
    CountedOutOfMemory() { Count(); }
    CountedOutOfMemory(const CountedOutOfMemory&) : std::bad_alloc() { Count(); }
    CountedOutOfMemory& operator=(const CountedOutOfMemory&) = delete;
    ~CountedOutOfMemory() override { --s_live; }

    static int Live() { return s_live; }
    static int Peak() { return s_peak; }
    static void ResetPeak() { s_peak = s_live.load(); }

private:
    static void Count()
    {
        const int live = ++s_live;
        int peak = s_peak;
        while (live > peak && !s_peak.compare_exchange_weak(peak, live)) {
        }
    }

    static inline std::atomic<int> s_live{0};
    static inline std::atomic<int> s_peak{0};
};

// A thousand builds that run short of memory, on the reading thread alone and with workers (which
// hand what ran short on them to the reading thread): every Take throws std::bad_alloc, and no
// more exceptions are alive at once than threads throw them.
TEST(ModelBuilds, BuildsThatRunShortKeepNoExceptionEach)
{
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        CountedOutOfMemory::ResetPeak();
        ModelBuilds builds(threads);
        std::vector<ModelBuilds::Ticket> tickets;
        for (int i = 0; i < 1000; ++i)
            tickets.push_back(builds.Start([] { throw CountedOutOfMemory(); }));
        for (const ModelBuilds::Ticket ticket : tickets)
            EXPECT_THROW(builds.Take(ticket), std::bad_alloc);
        EXPECT_EQ(0, CountedOutOfMemory::Live());
        EXPECT_LE(CountedOutOfMemory::Peak(), int(threads)) << "exceptions kept for builds that ran short";
    }
}

// Another failure of a build comes out of its Take as it was thrown; the builds beside it are
// taken as ever.
TEST(ModelBuilds, AFailedBuildThrowsItsExceptionFromItsTake)
{
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        ModelBuilds builds(threads);
        std::atomic<int> ran{0};
        std::vector<ModelBuilds::Ticket> tickets;
        for (int i = 0; i < 40; ++i) {
            if (i % 10 == 3)
                tickets.push_back(builds.Start([] { throw std::runtime_error("damaged"); }));
            else
                tickets.push_back(builds.Start([&ran] { ++ran; }));
        }
        for (size_t i = 0; i < tickets.size(); ++i) {
            if (i % 10 == 3) {
                try {
                    builds.Take(tickets[i]);
                    ADD_FAILURE() << "build " << i << " did not fail";
                } catch (const std::runtime_error& error) {
                    EXPECT_STREQ("damaged", error.what());
                }
            } else {
                EXPECT_EQ(nullptr, builds.Take(tickets[i]));
            }
        }
        EXPECT_EQ(36, ran.load());
    }
}

}  // namespace
}  // namespace projectfiletest
