/*
 * Scales in 64 bits on magnitudes and restores the sign last, so both signs round alike.
 */
#include "win32/kernel/MulDiv.h"

#include <cstdlib>

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = std::llabs(static_cast<long long>(denominator)) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    // Adding half the divisor makes truncation round: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7
    // gives -4.
    const long long q = (std::llabs(product) + half) / std::llabs(static_cast<long long>(denominator));
    const long long result = negative ? -q : q;
    if (result > 0x7FFFFFFFLL || result < -0x80000000LL)
        return -1;
    return static_cast<int>(result);
}
