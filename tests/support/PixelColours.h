// Colours of pictures read back from a device, compared channel by channel: red, green and blue of
// 0xAARRGGBB values, alpha left out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace testsupport {

// True when red, green and blue each differ by at most `tolerance`.
inline bool ColoursNear(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

// ColoursNear as an assertion whose failure names both colours in hexadecimal. The message is
// written whole first: an assertion result streams each of its parts on its own, so a std::hex
// given to it would not reach the numbers after it.
inline ::testing::AssertionResult ShowsColour(uint32_t expected, uint32_t actual, int tolerance)
{
    if (ColoursNear(expected, actual, tolerance))
        return ::testing::AssertionSuccess();
    char text[64];
    std::snprintf(text, sizeof text, "expected %06x, found %06x (tolerance %d)", unsigned(expected & 0xFFFFFF),
                  unsigned(actual & 0xFFFFFF), tolerance);
    return ::testing::AssertionFailure() << text;
}

}  // namespace testsupport
