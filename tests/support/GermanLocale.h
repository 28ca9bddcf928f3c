// Sets the C library's locale to German, as the framework does on a German desktop, for the
// lifetime of the object; tests skip when the machine has no German locale (scripts/setup makes it).
#pragma once

#include <clocale>
#include <string>

namespace testsupport {

class GermanLocale {
public:
    GermanLocale() : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        m_set = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~GermanLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;
    bool IsSet() const { return m_set; }

private:
    std::string m_previous;
    bool m_set = false;
};

}  // namespace testsupport

#define KORVELIN_REQUIRE_GERMAN_LOCALE(locale) \
    do {                                       \
        if (!(locale).IsSet())                 \
            GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine (scripts/setup makes it)"; \
    } while (0)
