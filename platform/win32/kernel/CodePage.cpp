/*
 * Converts text between code page 1252, UTF-8 and wide strings, and maps and compares case in
 * 1252, behind the Windows calls for these tasks. Conversions go through single code points: bytes
 * are decoded by table or by DecodeUtf8, and written back by UnicodeToCp1252 or AppendUtf8. The
 * string helpers loop over those steps and put a replacement for what cannot be expressed. The two
 * Windows conversions build the full result first and hand it to deliver, which answers the size
 * or copies. The case functions work byte by byte, so a string keeps its length.
 */
#include "win32/kernel/CodePage.h"

#include "win32/kernel/LastError.h"

#include <cwchar>

namespace {

// 0x80..0x9F of code page 1252; the five unassigned bytes map to themselves.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isAnsi(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_1252; }

// A negative length counts the terminator in, so the converted text ends with one too; an explicit
// length is taken as given and may leave the result unterminated.
size_t measure(const char* s, int len) { return len < 0 ? std::strlen(s) + 1 : static_cast<size_t>(len); }
size_t measure(const wchar_t* s, int len) { return len < 0 ? std::wcslen(s) + 1 : static_cast<size_t>(len); }

// The copy is sized by T, so Out must be as wide as T. Sizes count characters, not bytes, and a
// destination that is too small is left untouched: 5 characters into room for 4 answer 0 with the
// error set.
template <typename T, typename Out>
int deliver(const std::basic_string<T>& conv, Out* dst, int dstLen)
{
    if (dstLen == 0)
        return static_cast<int>(conv.size());
    if (conv.size() > static_cast<size_t>(dstLen)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, conv.data(), conv.size() * sizeof(T));
    return static_cast<int>(conv.size());
}

}  // namespace

namespace korvelin {

char32_t Cp1252ToUnicode(unsigned char c)
{
    return (c >= 0x80 && c < 0xA0) ? kHigh[c - 0x80] : c;
}

// Where 1252 equals Latin-1 the value maps straight across; the rest is searched in kHigh, so
// U+20AC answers 0x80. The -1 lets callers pick their own replacement.
int UnicodeToCp1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

unsigned char Cp1252Upper(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 32);
    // Accented small letters sit 32 above their capitals, as in ASCII: 0xE4 gives 0xC4.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)  // à..þ except ÷
        return static_cast<unsigned char>(c - 32);
    switch (c) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
    default: return c;       // ß and µ have no single-byte capital
    }
}

unsigned char Cp1252Lower(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
    }
}

// A malformed sequence uses up one byte, so callers resume at the next one and a cut-off E2 82
// gives two U+FFFD. Only an n of 0 answers 0, which is why callers loop while bytes remain.
size_t DecodeUtf8(const unsigned char* s, size_t n, char32_t& out)
{
    out = 0xFFFD;
    if (n == 0)
        return 0;
    unsigned char c = s[0];
    if (c < 0x80) {
        out = c;
        return 1;
    }
    size_t len;
    char32_t cp;
    // The lead byte gives the length and the top bits: E2 82 AC has length 3 and starts with 2,
    // then takes in 02 and 2C to reach 0x20AC.
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return 1;
    // Checked before the loop, which reads up to len bytes.
    if (len > n)
        return 1;
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 1;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Turns away forms longer than needed (C0 80 would be 0, under the 0x80 that two bytes must
    // reach), surrogates and values past the end of Unicode.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 1;
    out = cp;
    return len;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 splits into 3 and 0x29, giving C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string AnsiToUtf8(const std::string& ansi)
{
    std::string out;
    out.reserve(ansi.size());
    for (unsigned char c : ansi)
        AppendUtf8(out, Cp1252ToUnicode(c));
    return out;
}

std::string Utf8ToAnsi(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t n = utf8.size();
    while (n > 0) {
        char32_t cp;
        size_t used = DecodeUtf8(p, n, cp);
        // A malformed byte arrives here as U+FFFD, which 1252 lacks, and so becomes '?' too.
        int b = UnicodeToCp1252(cp);
        out += b < 0 ? '?' : static_cast<char>(b);
        p += used;
        n -= used;
    }
    return out;
}

std::wstring AnsiToWide(const std::string& ansi)
{
    std::wstring out;
    out.reserve(ansi.size());
    for (unsigned char c : ansi)
        out += static_cast<wchar_t>(Cp1252ToUnicode(c));
    return out;
}

std::string WideToAnsi(const std::wstring& wide)
{
    std::string out;
    out.reserve(wide.size());
    for (wchar_t c : wide) {
        int b = UnicodeToCp1252(static_cast<char32_t>(c));
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::string WideToUtf8(const std::wstring& wide)
{
    std::string out;
    out.reserve(wide.size());
    for (wchar_t c : wide)
        AppendUtf8(out, static_cast<char32_t>(c));
    return out;
}

std::wstring Utf8ToWide(const std::string& utf8)
{
    std::wstring out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t n = utf8.size();
    while (n > 0) {
        char32_t cp;
        size_t used = DecodeUtf8(p, n, cp);
        out += static_cast<wchar_t>(cp);
        p += used;
        n -= used;
    }
    return out;
}

}  // namespace korvelin

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen)
{
    if (!src || dstLen < 0 || (dstLen > 0 && !dst) || (!isAnsi(codePage) && codePage != CP_UTF8)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string in(src, measure(src, srcLen));
    std::wstring conv;
    if (codePage == CP_UTF8) {
        const auto* p = reinterpret_cast<const unsigned char*>(in.data());
        size_t n = in.size();
        while (n > 0) {
            char32_t cp;
            size_t used = korvelin::DecodeUtf8(p, n, cp);
            // A U+FFFD spelled out in the source (EF BF BD) uses three bytes and is valid; a
            // malformed sequence uses one, and that alone fails the call under this flag.
            if (cp == 0xFFFD && (flags & MB_ERR_INVALID_CHARS) && !(used == 3 && p[0] == 0xEF)) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            conv += static_cast<wchar_t>(cp);
            p += used;
            n -= used;
        }
    } else {
        conv = korvelin::AnsiToWide(in);
    }
    return deliver(conv, dst, dstLen);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar)
{
    if (!src || dstLen < 0 || (dstLen > 0 && !dst) || (!isAnsi(codePage) && codePage != CP_UTF8)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring in(src, measure(src, srcLen));
    std::string conv;
    bool usedDefault = false;
    if (codePage == CP_UTF8) {
        conv = korvelin::WideToUtf8(in);
    } else {
        const char fallback = defaultChar ? *defaultChar : '?';
        for (wchar_t c : in) {
            int b = korvelin::UnicodeToCp1252(static_cast<char32_t>(c));
            // Records that a fallback was needed, even where the fallback is a character the text
            // also holds; the UTF-8 branch leaves it false.
            usedDefault |= b < 0;
            conv += b < 0 ? fallback : static_cast<char>(b);
        }
    }
    // Reported before delivery, so a size query or a too small destination gets the answer as
    // well.
    if (usedDefaultChar)
        *usedDefaultChar = usedDefault ? TRUE : FALSE;
    return deliver(conv, dst, dstLen);
}

UINT GetACP() { return CP_1252; }
UINT GetOEMCP() { return CP_1252; }

char* _mbsupr(char* s)
{
    for (char* p = s; p && *p; ++p)
        *p = static_cast<char>(korvelin::Cp1252Upper(static_cast<unsigned char>(*p)));
    return s;
}

char* _strupr(char* s) { return _mbsupr(s); }

char* _strlwr(char* s)
{
    for (char* p = s; p && *p; ++p)
        *p = static_cast<char>(korvelin::Cp1252Lower(static_cast<unsigned char>(*p)));
    return s;
}

// Both sides are lowered before comparing, so the sign follows the small letters: '_' (0x5F) sorts
// before 'A', which counts as 0x61. Meeting the terminator in both ends the comparison before n.
int _strnicmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        int ca = korvelin::Cp1252Lower(static_cast<unsigned char>(a[i]));
        int cb = korvelin::Cp1252Lower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
    return 0;
}

int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, static_cast<size_t>(-1)); }

int _mbsicmp(const unsigned char* a, const unsigned char* b)
{
    return _stricmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

// A value with no high bits is not followed as a pointer: 0xE4 is answered as 0xC4, and null as
// null.
LPSTR CharUpperA(LPSTR s)
{
    if (IS_INTRESOURCE(s)) {  // a single character in the low word
        auto c = static_cast<unsigned char>(reinterpret_cast<ULONG_PTR>(s));
        return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(korvelin::Cp1252Upper(c)));
    }
    return _mbsupr(s);
}

LPSTR CharLowerA(LPSTR s)
{
    if (IS_INTRESOURCE(s)) {
        auto c = static_cast<unsigned char>(reinterpret_cast<ULONG_PTR>(s));
        return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(korvelin::Cp1252Lower(c)));
    }
    return _strlwr(s);
}
