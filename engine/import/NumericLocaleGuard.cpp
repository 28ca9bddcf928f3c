/*
 * Swaps the process-wide C locale in the constructor and puts the former one back in the
 * destructor.
 */
#include "engine/import/NumericLocaleGuard.h"

#include <clocale>

NumericLocaleGuard::NumericLocaleGuard()
{
    if (const char* current = std::setlocale(LC_ALL, nullptr)) {
        // Copied because the next setlocale call may overwrite the returned string.
        m_previous = current;
        m_saved = true;
    }
    std::setlocale(LC_ALL, "C");
}

NumericLocaleGuard::~NumericLocaleGuard()
{
    if (m_saved)
        std::setlocale(LC_ALL, m_previous.c_str());
}
