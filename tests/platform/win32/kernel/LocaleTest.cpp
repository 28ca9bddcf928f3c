/*
 * Sets the locale variables of the environment and checks what the Win32 locale calls then report.
 * A UserLocale holds the variables for as long as it lives, and info() turns a GetLocaleInfoA
 * answer into a string that can be compared. The user's language is expected to follow the
 * variables at once, from one table row to the next in the same process, so each UserLocale must
 * be built before the calls it is meant for.
 */
#include "TempFolder.h"

#include "win32/kernel/LastError.h"
#include "win32/kernel/Locale.h"

#include <gtest/gtest.h>

namespace {

// The returned length counts the final NUL, which is cut off here: "DEU" is reported as 4 and
// gives three characters.
std::string info(LCID lcid, LCTYPE type)
{
    char buf[64];
    const int n = GetLocaleInfoA(lcid, type, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n - 1)) : "<fail>";
}

// Only LC_ALL, LC_MESSAGES (language), LC_NUMERIC (separators) and LANG decide.
struct UserLocale {
    explicit UserLocale(const char* lcAll, const char* lcMessages, const char* lang, const char* lcNumeric = "")
        : all("LC_ALL", lcAll), messages("LC_MESSAGES", lcMessages), numeric("LC_NUMERIC", lcNumeric), lang_("LANG", lang)
    {
    }
    ScopedEnv all, messages, numeric, lang_;
};

}  // namespace

TEST(Locale, UserLanguageComesFromTheEnvironment)
{
    // LC_ALL beats the rest: the third row names fr_FR, de_DE and en_US and expects French
    // language and separators. LC_MESSAGES has no say in numbers, so the second row is Austrian
    // German with the separators of LANG's en_US.
    struct Case {
        const char *lcAll, *lcMessages, *lang, *lcNumeric;
        LANGID id;
        const char *abbreviation, *iso, *decimal, *thousand;
    } cases[] = {
        {"", "", "de_DE.UTF-8", "", 0x0407, "DEU", "de", ",", "."},
        {"", "de_AT.UTF-8@euro", "en_US.UTF-8", "", 0x0C07, "DEA", "de", ".", ","},
        {"fr_FR", "de_DE", "de_DE", "en_US", 0x040C, "FRA", "fr", ",", "\xA0"},
        {"", "", "de", "", 0x0407, "DEU", "de", ",", "."},          // language alone: its default country
        {"", "", "de_BE.UTF-8", "", 0x0407, "DEU", "de", ",", "."},  // unknown country: the language's default
        {"", "", "C.UTF-8", "", 0x0409, "ENU", "en", ".", ","},
        {"", "", "", "", 0x0409, "ENU", "en", ".", ","},
        {"", "", "xx_YY", "", 0x0409, "ENU", "en", ".", ","},
        // English messages with German number formats, and the other way round.
        {"", "", "en_US.UTF-8", "de_DE.UTF-8", 0x0409, "ENU", "en", ",", "."},
        {"", "", "de_DE.UTF-8", "en_GB.UTF-8", 0x0407, "DEU", "de", ".", ","},
    };
    for (const Case& c : cases) {
        UserLocale env(c.lcAll, c.lcMessages, c.lang, c.lcNumeric);
        EXPECT_EQ(GetUserDefaultLangID(), c.id) << c.lang;
        EXPECT_EQ(GetUserDefaultUILanguage(), c.id) << c.lang;
        EXPECT_EQ(GetUserDefaultLCID(), static_cast<LCID>(c.id));
        EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME), c.abbreviation) << c.lang;
        EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME), c.iso) << c.lang;
        EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), c.decimal) << c.lang;
        EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND), c.thousand) << c.lang;
        EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE), "1252");
    }
}

TEST(Locale, NamesOfOtherLanguagesAndErrors)
{
    {
        UserLocale german("", "", "de_DE.UTF-8");
        EXPECT_EQ(info(0x0409, LOCALE_SLANGUAGE), "Englisch (USA)");
        EXPECT_EQ(info(0x0C07, LOCALE_SLANGUAGE), "Deutsch (\xD6sterreich)");
        EXPECT_EQ(info(MAKELCID(0x040C, SORT_DEFAULT), LOCALE_SABBREVLANGNAME), "FRA");
        // A neutral sublanguage leaves only the primary language, 0x0007, which must answer like
        // its default country, 0x0407.
        EXPECT_EQ(info(MAKELANGID(LANG_GERMAN, SUBLANG_NEUTRAL), LOCALE_SABBREVLANGNAME), "DEU");
    }
    UserLocale english("", "", "en_GB.UTF-8");
    EXPECT_EQ(info(0x0407, LOCALE_SLANGUAGE), "German (Germany)");
    EXPECT_EQ(info(0x0407, LOCALE_SDECIMAL), ",");  // a named locale's own, not the user's

    EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_SABBREVLANGNAME, nullptr, 0), 4);  // size asked
    char small[3];
    // "DEU" needs four bytes with its NUL, one more than there are.
    EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_SABBREVLANGNAME, small, sizeof small), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetLocaleInfoA(0x7777, LOCALE_SABBREVLANGNAME, small, sizeof small), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    DWORD cp = 0;
    // With LOCALE_RETURN_NUMBER the buffer receives a binary DWORD instead of digits, and the
    // result is its size of 4.
    EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPSTR>(&cp),
                             sizeof cp),
              4);
    EXPECT_EQ(cp, 1252u);
}
