/*
 * Answers Win32 locale queries from a constant table, with the user's own locale taken from
 * environment variables. A locale name or an LCID is first resolved to a table row; GetLocaleInfoA
 * then copies out one field of it, and the GetUserDefault functions return its id. The environment
 * is read again each time the user's row is needed, so a changed variable shows in the next
 * answer.
 */
#include "win32/kernel/Locale.h"

#include "win32/kernel/LastError.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct LocaleEntry {
    // The low ten bits are the language, the bits above them the sublanguage: 0x0C07 is language
    // 0x07 with sublanguage 3.
    LANGID id;
    const char* language;   // ISO 639
    const char* territory;  // ISO 3166
    const char* abbreviation;
    const char* english;
    // A literal is split after a hex escape when the next letter is itself a hex digit, as in
    // "Gro\xDF" "britannien"; otherwise the escape would swallow the 'b'.
    const char* german;  // cp1252
    const char* decimal;
    const char* thousand;
};

// The first entry of a language is its default.
const LocaleEntry kLocales[] = {
    {0x0409, "en", "US", "ENU", "English (United States)", "Englisch (USA)", ".", ","},
    {0x0809, "en", "GB", "ENG", "English (United Kingdom)", "Englisch (Gro\xDF" "britannien)", ".", ","},
    {0x0C09, "en", "AU", "ENA", "English (Australia)", "Englisch (Australien)", ".", ","},
    {0x1009, "en", "CA", "ENC", "English (Canada)", "Englisch (Kanada)", ".", ","},
    {0x1809, "en", "IE", "ENI", "English (Ireland)", "Englisch (Irland)", ".", ","},
    {0x0407, "de", "DE", "DEU", "German (Germany)", "Deutsch (Deutschland)", ",", "."},
    {0x0807, "de", "CH", "DES", "German (Switzerland)", "Deutsch (Schweiz)", ".", "'"},
    {0x0C07, "de", "AT", "DEA", "German (Austria)", "Deutsch (\xD6sterreich)", ",", "."},
    {0x1007, "de", "LU", "DEL", "German (Luxembourg)", "Deutsch (Luxemburg)", ",", "."},
    {0x040C, "fr", "FR", "FRA", "French (France)", "Franz\xF6sisch (Frankreich)", ",", "\xA0"},
    {0x080C, "fr", "BE", "FRB", "French (Belgium)", "Franz\xF6sisch (Belgien)", ",", "."},
    {0x100C, "fr", "CH", "FRS", "French (Switzerland)", "Franz\xF6sisch (Schweiz)", ".", "'"},
    {0x0410, "it", "IT", "ITA", "Italian (Italy)", "Italienisch (Italien)", ",", "."},
    {0x0810, "it", "CH", "ITS", "Italian (Switzerland)", "Italienisch (Schweiz)", ".", "'"},
    {0x0C0A, "es", "ES", "ESN", "Spanish (Spain)", "Spanisch (Spanien)", ",", "."},
    {0x080A, "es", "MX", "ESM", "Spanish (Mexico)", "Spanisch (Mexiko)", ".", ","},
    {0x0413, "nl", "NL", "NLD", "Dutch (Netherlands)", "Niederl\xE4ndisch (Niederlande)", ",", "."},
    {0x0813, "nl", "BE", "NLB", "Dutch (Belgium)", "Niederl\xE4ndisch (Belgien)", ",", "."},
    {0x0816, "pt", "PT", "PTG", "Portuguese (Portugal)", "Portugiesisch (Portugal)", ",", "."},
    {0x0416, "pt", "BR", "PTB", "Portuguese (Brazil)", "Portugiesisch (Brasilien)", ",", "."},
    {0x0406, "da", "DK", "DAN", "Danish (Denmark)", "D\xE4nisch (D\xE4nemark)", ",", "."},
    {0x041D, "sv", "SE", "SVE", "Swedish (Sweden)", "Schwedisch (Schweden)", ",", "\xA0"},
    {0x0414, "nb", "NO", "NOR", "Norwegian, Bokm\xE5l (Norway)", "Norwegisch, Bokm\xE5l (Norwegen)", ",", "\xA0"},
    {0x040B, "fi", "FI", "FIN", "Finnish (Finland)", "Finnisch (Finnland)", ",", "\xA0"},
    {0x0415, "pl", "PL", "PLK", "Polish (Poland)", "Polnisch (Polen)", ",", "\xA0"},
    {0x0405, "cs", "CZ", "CSY", "Czech (Czech Republic)", "Tschechisch (Tschechische Republik)", ",", "\xA0"},
    {0x041B, "sk", "SK", "SKY", "Slovak (Slovakia)", "Slowakisch (Slowakei)", ",", "\xA0"},
    {0x040E, "hu", "HU", "HUN", "Hungarian (Hungary)", "Ungarisch (Ungarn)", ",", "\xA0"},
    {0x0424, "sl", "SI", "SLV", "Slovenian (Slovenia)", "Slowenisch (Slowenien)", ",", "."},
    {0x041A, "hr", "HR", "HRV", "Croatian (Croatia)", "Kroatisch (Kroatien)", ",", "."},
    {0x0419, "ru", "RU", "RUS", "Russian (Russia)", "Russisch (Russland)", ",", "\xA0"},
    {0x0408, "el", "GR", "ELL", "Greek (Greece)", "Griechisch (Griechenland)", ",", "."},
    {0x041F, "tr", "TR", "TRK", "Turkish (Turkey)", "T\xFCrkisch (T\xFCrkei)", ",", "."},
    {0x0411, "ja", "JP", "JPN", "Japanese (Japan)", "Japanisch (Japan)", ".", ","},
    {0x0804, "zh", "CN", "CHS", "Chinese (PRC)", "Chinesisch (VR China)", ".", ","},
    {0x0412, "ko", "KR", "KOR", "Korean (Korea)", "Koreanisch (Korea)", ".", ","},
};

// The fallback is taken by position, so the row for 0x0409 must stay first in the table.
const LocaleEntry& english() { return kLocales[0]; }

// The entry for a locale name such as "de_AT.UTF-8@euro".
const LocaleEntry& entryForName(const std::string& name)
{
    // "de_AT.UTF-8@euro" is cut at index 5 to "de_AT", then split at index 2 into "de" and "AT",
    // which finds 0x0C07. Without '.' or '@' the position is npos and substr keeps the whole name.
    const size_t end = name.find_first_of(".@");
    const std::string base = name.substr(0, end);
    const size_t sep = base.find_first_of("_-");
    std::string language = base.substr(0, sep);
    std::string territory = sep == std::string::npos ? std::string() : base.substr(sep + 1);
    for (char& c : language)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : territory)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The table holds Norwegian only as "nb", so both other codes are sent to that row.
    if (language == "no" || language == "nn")
        language = "nb";
    const LocaleEntry* first = nullptr;
    for (const LocaleEntry& e : kLocales) {
        if (language != e.language)
            continue;
        if (territory == e.territory)
            return e;
        // Kept in case no territory matches: "de_BE" or a bare "de" gives 0x0407, while "C"
        // matches no language and ends in English.
        if (!first)
            first = &e;
    }
    return first ? *first : english();
}

// The entry named by the first variable set of LC_ALL, `category` and LANG, as the C library
// chooses a category's locale.
const LocaleEntry& userEntry(const char* category = "LC_MESSAGES")
{
    // The first variable that is set and not empty decides, even when its language is unknown:
    // LC_ALL=C with LANG=de_DE gives English, not German.
    for (const char* var : {"LC_ALL", category, "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return entryForName(v);
    }
    return english();
}

// Apart from the whole-value tests, only the language half is compared, so a default language
// combined with a sort order in the upper bits is recognised too.
bool isUserDefault(LCID lcid)
{
    const LANGID id = LANGIDFROMLCID(lcid);
    return lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == 0 ||
           id == MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT) || id == MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT);
}

const LocaleEntry* entryForLcid(LCID lcid)
{
    if (isUserDefault(lcid))
        return &userEntry();
    const LANGID id = LANGIDFROMLCID(lcid);
    for (const LocaleEntry& e : kLocales)
        if (e.id == id)
            return &e;
    // Only a neutral or system-default sublanguage falls back to the language's first row: 0x0007
    // gives 0x0407, but 0x1407 names a certain sublanguage and stays unknown. The exact search
    // must come first, because 0x0807 also has sublanguage 2 and has a row of its own.
    if (SUBLANGID(id) == SUBLANG_NEUTRAL || SUBLANGID(id) == SUBLANG_SYS_DEFAULT) {
        for (const LocaleEntry& e : kLocales)
            if (PRIMARYLANGID(e.id) == PRIMARYLANGID(id))
                return &e;
    }
    return nullptr;
}

}  // namespace

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size)
{
    const LocaleEntry* e = entryForLcid(locale);
    // A null buffer is accepted only with size 0, the query for the needed length.
    if (!e || size < 0 || (size > 0 && !data)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The row alone cannot tell whether the caller asked for the user default or named that locale
    // by its id; only the user default takes its separators from LC_NUMERIC.
    const bool user = isUserDefault(locale);
    const bool number = type & LOCALE_RETURN_NUMBER;
    type &= ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
    if (number) {
        if (type != LOCALE_IDEFAULTANSICODEPAGE) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        if (size == 0)
            return static_cast<int>(sizeof(DWORD));
        if (size < static_cast<int>(sizeof(DWORD))) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        const DWORD cp = 1252;
        // Copied bytewise, because a char buffer need not be aligned for a DWORD.
        std::memcpy(data, &cp, sizeof cp);
        return static_cast<int>(sizeof(DWORD));
    }
    std::string text;
    switch (type) {
    case LOCALE_SLANGUAGE:
        text = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN ? e->german : e->english;
        break;
    case LOCALE_SABBREVLANGNAME: text = e->abbreviation; break;
    case LOCALE_SISO639LANGNAME: text = e->language; break;
    // The user's number format follows LC_NUMERIC, as the C library's does.
    case LOCALE_SDECIMAL: text = (user ? userEntry("LC_NUMERIC") : *e).decimal; break;
    case LOCALE_STHOUSAND: text = (user ? userEntry("LC_NUMERIC") : *e).thousand; break;
    case LOCALE_IDEFAULTANSICODEPAGE: text = "1252"; break;
    default: SetLastError(ERROR_INVALID_FLAGS); return 0;
    }
    // Counts the terminator: "1252" needs 5, and a buffer of 4 is refused without being written
    // to.
    const int needed = static_cast<int>(text.size() + 1);
    if (size == 0)
        return needed;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(data, text.c_str(), text.size() + 1);
    return needed;
}

LANGID GetUserDefaultLangID() { return userEntry().id; }

LANGID GetUserDefaultUILanguage() { return userEntry().id; }

LCID GetUserDefaultLCID() { return MAKELCID(userEntry().id, SORT_DEFAULT); }
