#include "engine/core/BoundingBox.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(BoundingBox, DiagonalOfValidAndInvalidBoxes)
{
    struct Case {
        BoundingBox box;
        float diagonal;
    } cases[] = {
        {{0, 0, 0, 2, 3, 6}, 7.0f},
        {{-1, -1, -1, -1, -1, -1}, 0.0f},  // a point is a valid box
        {{1, 0, 0, 0, 1, 1}, 0.0f},        // minimum above maximum in x
        {{0, 0, 1, 1, 1, 0}, 0.0f},        // ... in z
        {{0, 0, NAN, 1, 1, 1}, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.diagonal, BoundingBox::GetDiagonal(c.box));
}

}  // namespace
