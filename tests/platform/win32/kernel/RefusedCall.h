// A call of the kernel's tests made with its first allocation refused.
#pragma once

#include "support/FailingNew.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>

// Whether the call succeeded with the calling thread's first allocation refused; a test failure
// where std::bad_alloc went through it or it allocated nothing.
inline bool SucceedsWithFirstAllocationRefused(const std::function<bool()>& call)
{
    const testsupport::FailNthAllocation fail(1, false, testsupport::CountedThreads::Calling);
    bool succeeded = true;
    try {
        succeeded = call();
    } catch (const std::bad_alloc&) {
        ADD_FAILURE() << "std::bad_alloc thrown through the call";
    }
    EXPECT_EQ(fail.Refused(), 1u);
    return succeeded;
}
