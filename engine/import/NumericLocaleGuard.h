// Sets the C library's locale to "C" for the lifetime of the guard, so that numbers in text read
// with a dot, and restores the former locale on every way out.
#pragma once

#include <string>

class NumericLocaleGuard {
public:
    NumericLocaleGuard();
    ~NumericLocaleGuard();
    NumericLocaleGuard(const NumericLocaleGuard&) = delete;
    NumericLocaleGuard& operator=(const NumericLocaleGuard&) = delete;

private:
    std::string m_previous;
    bool m_saved = false;
};
