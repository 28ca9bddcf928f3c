/*
 * Checks that BlobReader takes fields from a byte range in order, and that a read it cannot
 * satisfy gives zero, null or an empty string and turns Ok() false.
 */
#include "engine/core/BlobReader.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace enginetest {
namespace {

TEST(BlobReader, FieldsAreReadLittleEndianAndNeverPastTheEnd)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 'a', 'b', 0, 0x05};
    BlobReader r(bytes, sizeof bytes);
    EXPECT_EQ(0x04030201u, r.U32());
    EXPECT_STREQ("ab", r.CStringInPlace());
    EXPECT_EQ(0x05u, r.U8());
    EXPECT_TRUE(r.Ok());
    // The integer's four bytes, "ab" with its NUL and one more byte use up all eight.
    EXPECT_EQ(0u, r.U16()) << "past the end";
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(0u, r.Remaining());
}

TEST(BlobReader, StringsWithoutTheirEndFail)
{
    const char text[] = {'a', 'b'};
    struct Case {
        const char* what;
        const void* data;
        size_t size;
    };
    for (const Case& c : {Case{"no NUL", text, sizeof text}, Case{"empty range", text, 0},
                          Case{"no bytes at all", nullptr, 0}, Case{"null data with a size", nullptr, 4}}) {
        SCOPED_TRACE(c.what);
        BlobReader r(c.data, c.size);
        EXPECT_EQ(nullptr, r.CStringInPlace());
        EXPECT_FALSE(r.Ok());
        // A fresh reader, since the first has already failed and could not show that CString()
        // notices the missing end itself.
        BlobReader again(c.data, c.size);
        EXPECT_EQ("", again.CString());
        EXPECT_FALSE(again.Ok());
    }
}

}  // namespace
}  // namespace enginetest
