/*
 * Checks that a container built with a nonzero flag deletes its entries both on clearing and on
 * destruction, while one built with zero leaves them to the caller; a count of live instances
 * makes either outcome visible.
 */
#include "engine/core/client/dynobjlist.h"

#include <gtest/gtest.h>

namespace {

struct Counted {
    explicit Counted(int& live) : live(live) { ++live; }
    ~Counted() { --live; }
    int& live;
};

}  // namespace

TEST(dynobjlist, DeletesItsEntriesOnlyWhenItOwnsThem)
{
    int live = 0;
    {
        dynobjvector<Counted, 4> owning(1);
        owning.Entries().push_back(new Counted(live));
        owning.Entries().push_back(nullptr);
        owning.Entries().push_back(new Counted(live));
        owning.ClearEntries();
        EXPECT_EQ(live, 0);
        EXPECT_TRUE(owning.Entries().empty());
        // Still held when the block ends, so the destructor has to delete it for the count to
        // return to 0.
        owning.Entries().push_back(new Counted(live));
        EXPECT_EQ(owning.MakeEntry(), nullptr);
    }
    EXPECT_EQ(live, 0);

    Counted* kept = new Counted(live);
    {
        dynobjlist<Counted> borrowing(0);
        borrowing.Entries().push_back(kept);
        borrowing.ClearEntries();
        EXPECT_TRUE(borrowing.Entries().empty());
        borrowing.Entries().push_back(kept);
    }
    EXPECT_EQ(live, 1);
    delete kept;
}
