/*
 * Formats a printf-style message into a buffer measured to fit and sends it to the debug output.
 */
#include "mfc/AfxDefs.h"

#include "win32/kernel/DebugOutput.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void AfxTrace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Measuring uses up a va_list, so it works on a copy.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        std::vector<char> text(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        OutputDebugStringA(text.data());
    }
    va_end(args);
}
