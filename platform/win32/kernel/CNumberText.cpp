/*
 * Keeps one C locale, built on first use, and applies it to number parsing or, through uselocale,
 * to the calling thread.
 */
#include "win32/kernel/CNumberText.h"

#include <cstdlib>

namespace korvelin {

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

double StrtodC(const char* text, char** end)
{
    return strtod_l(text, end, CLocale());
}

ScopedCLocale::ScopedCLocale() : m_previous(uselocale(CLocale())) {}

ScopedCLocale::~ScopedCLocale()
{
    uselocale(m_previous);
}

}  // namespace korvelin
