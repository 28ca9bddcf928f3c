// Numbers in the text of stored formats (model files, scripts, settings) are written and read with
// '.' as the decimal point, whatever locale the process runs in: the framework sets the C
// library's locale from the user's settings at start-up, and a German one reads "1.5" as 1.
#pragma once

#include <locale.h>

#include <cstddef>

namespace korvelin {

// The C locale, made once and never freed.
locale_t CLocale();

// strtod in the C locale.
double StrtodC(const char* text, char** end);

// Makes the calling thread format and parse in the C locale while it lives (other threads keep
// theirs), and restores the thread's former locale.
class ScopedCLocale {
public:
    ScopedCLocale();
    ~ScopedCLocale();
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_previous;
};

}  // namespace korvelin
