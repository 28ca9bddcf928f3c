/*
 * Implements the string templates on top of std::basic_string, and the helpers that load, split
 * and fill in narrow texts. Overloads for char and wchar_t in the unnamed namespace let one
 * template body serve both character types. The printf-style methods end in vformat and the
 * message ones in vformatMessage; the forms that take an id load their format through LoadString
 * first. Positions and lengths are int, and -1 means not found.
 */
#include "mfc/StringT.h"

#include "mfc/Exception.h"
#include "mfc/FrameworkStrings.h"
#include "mfc/ModuleState.h"
#include "mfc/PrintfFormat.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/FormatMessage.h"
#include "win32/kernel/GlobalMemory.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Resources.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

size_t length(const char* s) { return std::strlen(s); }
size_t length(const wchar_t* s) { return std::wcslen(s); }

int compare(const char* a, const char* b) { return std::strcmp(a, b); }
int compare(const wchar_t* a, const wchar_t* b) { return std::wcscmp(a, b); }

// The cast to unsigned char keeps characters above 0x7F from turning into negative codes.
char upper(char c) { return static_cast<char>(korvelin::Cp1252Upper(static_cast<unsigned char>(c))); }
char lower(char c) { return static_cast<char>(korvelin::Cp1252Lower(static_cast<unsigned char>(c))); }

// Wide characters that have a 1252 form follow the 1252 case rules; the others those of the C
// library.
wchar_t upper(wchar_t c)
{
    // A negative result means that the character has no 1252 form.
    int b = korvelin::UnicodeToCp1252(static_cast<char32_t>(c));
    if (b >= 0) return static_cast<wchar_t>(korvelin::Cp1252ToUnicode(korvelin::Cp1252Upper(static_cast<unsigned char>(b))));
    return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}
wchar_t lower(wchar_t c)
{
    int b = korvelin::UnicodeToCp1252(static_cast<char32_t>(c));
    if (b >= 0) return static_cast<wchar_t>(korvelin::Cp1252ToUnicode(korvelin::Cp1252Lower(static_cast<unsigned char>(b))));
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

// Lowers both characters before comparing, so "abc" and "ABD" differ at c and d and give -1. The
// order uses unsigned values; with a signed char, accented letters would otherwise sort before
// ASCII.
template <typename T>
int compareNoCase(const T* a, const T* b)
{
    for (;; ++a, ++b) {
        T x = lower(*a), y = lower(*b);
        if (x != y) return std::make_unsigned_t<T>(x) < std::make_unsigned_t<T>(y) ? -1 : 1;
        // The characters are equal here, so a NUL means that both strings end together.
        if (!x) return 0;
    }
}

// The range from \t to \r covers tab, line feed, vertical tab, form feed and carriage return. The
// 1252 no-break space (0xA0) does not count as a space.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// The set is a NUL-terminated string. The loop ends before its terminator is compared, so a NUL
// character is in no set.
template <typename T>
bool inSet(T c, const T* set)
{
    for (; *set; ++set)
        if (*set == c) return true;
    return false;
}

// The other character type converted to this one (cp1252 <-> wide).
std::string convert(const wchar_t* p, size_t n) { return korvelin::WideToAnsi(std::wstring(p, n)); }
std::wstring convert(const char* p, size_t n) { return korvelin::AnsiToWide(std::string(p, n)); }

// Formats twice: the first pass only measures, the second writes into a string of exactly that
// size.
std::string vformat(const char* format, va_list args)
{
    std::string f = korvelin::mfc::TranslatePrintfFormat(format);
    va_list copy;
    // A pass uses up its va_list, so the measuring pass works on a copy and leaves args for the
    // writing pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, f.c_str(), copy);
    va_end(copy);
    // Covers both a format error (negative) and an empty result (0).
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    // The + 1 counts the terminator place behind the characters; without it the last character
    // would be cut off.
    std::vsnprintf(out.data(), out.size() + 1, f.c_str(), args);
    return out;
}

std::wstring vformat(const wchar_t* format, va_list args)
{
    std::wstring f = korvelin::mfc::TranslatePrintfFormat(format);
    // vswprintf tells only that the buffer was too small: grow until it fits.
    for (size_t size = 256;; size *= 2) {
        std::vector<wchar_t> buffer(size);
        va_list copy;
        // Each attempt needs a fresh copy, since vswprintf uses up the list it is given.
        va_copy(copy, args);
        int n = std::vswprintf(buffer.data(), size, f.c_str(), copy);
        va_end(copy);
        if (n >= 0) return std::wstring(buffer.data(), static_cast<size_t>(n));
        // The size doubles from 256, so the last attempt is made with 2^27 characters, the first
        // size above the limit of 2^26.
        if (size > (1u << 26)) return std::wstring();  // an invalid format, not a long text
    }
}

// Formats into a buffer that FormatMessageA allocates, copies it and frees it. A failure raises a
// COleException; an empty message gives an empty string.
std::string vformatMessage(const char* format, va_list* args)
{
    LPSTR buffer = nullptr;
    // A length of 0 can mean an empty message or a failure. Clearing the error first lets the
    // check below tell them apart.
    SetLastError(ERROR_SUCCESS);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
    // hence the cast of &buffer.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format, 0, 0,
                             reinterpret_cast<LPSTR>(&buffer), 0, args);
    std::string out = n && buffer ? std::string(buffer, n) : std::string();
    // The buffer is freed before the possible throw, so the error path does not leak it.
    if (buffer) LocalFree(buffer);
    DWORD error = GetLastError();
    if (!n && error != ERROR_SUCCESS) AfxThrowOleException(HRESULT_FROM_WIN32(error));
    return out;
}

std::wstring vformatMessage(const wchar_t* format, va_list* args)
{
    // Inserts of wide messages are formatted through the narrow formatter and converted back.
    std::string narrow = korvelin::WideToAnsi(format);
    return korvelin::AnsiToWide(vformatMessage(narrow.c_str(), args));
}

}  // namespace

template <typename T>
CStringT<T>::CStringT(PCXSTR psz)
{
    // A pointer value that fits in 16 bits is a resource id, not an address, and must not be read
    // as text. A failed load is not reported here.
    if (psz && IS_INTRESOURCE(psz)) LoadString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(psz)));
    else if (psz) data_.assign(psz);
}

template <typename T>
CStringT<T>::CStringT(PCYSTR psz)
{
    if (psz && IS_INTRESOURCE(psz)) LoadString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(psz)));
    else if (psz) data_ = convert(psz, length(psz));
}

// Takes exactly nLength characters, NULs included. A null pointer or a length of 0 or less gives
// an empty string.
template <typename T>
CStringT<T>::CStringT(PCXSTR pch, int nLength)
{
    if (pch && nLength > 0) data_.assign(pch, static_cast<size_t>(nLength));
}

template <typename T>
CStringT<T>::CStringT(PCYSTR pch, int nLength)
{
    if (pch && nLength > 0) data_ = convert(pch, static_cast<size_t>(nLength));
}

template <typename T>
CStringT<T>::CStringT(XCHAR ch, int nRepeat)
{
    if (nRepeat > 0) data_.assign(static_cast<size_t>(nRepeat), ch);
}

// Uses the stored length rather than a terminator, so the text behind an embedded NUL is passed on
// too.
template <typename T>
CStringT<T>::CStringT(const CStringT<YCHAR>& other) : data_(convert(other.Std().data(), other.Std().size()))
{
}

// Works through the constructor, so a resource id loads its text here as well, and null empties
// the string.
template <typename T>
CStringT<T>& CStringT<T>::operator=(PCXSTR psz)
{
    CStringT copy(psz);  // psz may point into this string
    data_.swap(copy.data_);
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator=(PCYSTR psz)
{
    CStringT copy(psz);
    data_.swap(copy.data_);
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator=(XCHAR ch)
{
    data_.assign(1, ch);
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator=(const CStringT<YCHAR>& other)
{
    data_ = convert(other.Std().data(), other.Std().size());
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator+=(const CStringT& other)
{
    data_.append(other.data_);
    return *this;
}

// Null appends nothing. Resource ids are understood by construction and assignment, not here.
template <typename T>
CStringT<T>& CStringT<T>::operator+=(PCXSTR psz)
{
    Append(psz);
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator+=(PCYSTR psz)
{
    if (psz) data_.append(convert(psz, length(psz)));
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::operator+=(XCHAR ch)
{
    data_.push_back(ch);
    return *this;
}

// The index equal to the length is allowed and gives the terminator: for "abc", GetAt(3) is 0 and
// GetAt(4) throws.
template <typename T>
typename CStringT<T>::XCHAR CStringT<T>::GetAt(int iChar) const
{
    if (iChar < 0 || iChar > GetLength()) AfxThrowInvalidArgException();
    return iChar == GetLength() ? XCHAR(0) : data_[static_cast<size_t>(iChar)];
}

// Unlike GetAt, refuses the terminator's index, so the string cannot be extended this way.
template <typename T>
void CStringT<T>::SetAt(int iChar, XCHAR ch)
{
    if (iChar < 0 || iChar >= GetLength()) AfxThrowInvalidArgException();
    data_[static_cast<size_t>(iChar)] = ch;
}

template <typename T>
typename CStringT<T>::PXSTR CStringT<T>::GetBuffer()
{
    return data_.data();
}

// Growing the buffer also grows the length: "abc" after GetBuffer(10) reports 10 until
// ReleaseBuffer sets the real length. A smaller request does not shorten the string.
template <typename T>
typename CStringT<T>::PXSTR CStringT<T>::GetBuffer(int nMinBufferLength)
{
    if (nMinBufferLength < 0) AfxThrowInvalidArgException();
    if (static_cast<size_t>(nMinBufferLength) > data_.size()) data_.resize(static_cast<size_t>(nMinBufferLength), XCHAR(0));
    return data_.data();
}

// Sets the length exactly, cutting a longer text and filling a shorter one with NULs.
template <typename T>
typename CStringT<T>::PXSTR CStringT<T>::GetBufferSetLength(int nLength)
{
    if (nLength < 0) AfxThrowInvalidArgException();
    data_.resize(static_cast<size_t>(nLength), XCHAR(0));
    return data_.data();
}

template <typename T>
void CStringT<T>::ReleaseBuffer(int nNewLength)
{
    size_t n;
    if (nNewLength < 0) {
        n = 0;
        while (n < data_.size() && data_[n] != XCHAR(0)) ++n;
    } else {
        // A length beyond the buffer is cut to its size, so releasing never lengthens the string.
        n = std::min(static_cast<size_t>(nNewLength), data_.size());
    }
    data_.resize(n);
}

// Reserves memory only; length and content stay as they are.
template <typename T>
void CStringT<T>::Preallocate(int nLength)
{
    if (nLength > 0) data_.reserve(static_cast<size_t>(nLength));
}

template <typename T>
void CStringT<T>::Truncate(int nNewLength)
{
    if (nNewLength < 0 || nNewLength > GetLength()) AfxThrowInvalidArgException();
    data_.resize(static_cast<size_t>(nNewLength));
}

template <typename T>
void CStringT<T>::SetString(PCXSTR psz)
{
    *this = psz;
}

template <typename T>
void CStringT<T>::SetString(PCXSTR pch, int nLength)
{
    // The copy is made first because pch may point into this string.
    CStringT copy(pch, nLength);
    data_.swap(copy.data_);
}

template <typename T>
void CStringT<T>::Append(PCXSTR psz)
{
    if (psz) data_.append(psz);
}

template <typename T>
void CStringT<T>::Append(PCXSTR pch, int nLength)
{
    if (pch && nLength > 0) data_.append(pch, static_cast<size_t>(nLength));
}

// Null compares as an empty string. The result is reduced to -1, 0 or 1, as strcmp promises only a
// sign.
template <typename T>
int CStringT<T>::Compare(PCXSTR psz) const
{
    static const XCHAR empty[1] = {0};
    int r = compare(data_.c_str(), psz ? psz : empty);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

template <typename T>
int CStringT<T>::CompareNoCase(PCXSTR psz) const
{
    static const XCHAR empty[1] = {0};
    return compareNoCase(data_.c_str(), psz ? psz : empty);
}

// A start past the end gives a negative count here, which the other overload raises to 0.
template <typename T>
CStringT<T> CStringT<T>::Mid(int iFirst) const
{
    return Mid(iFirst, GetLength() - std::max(iFirst, 0));
}

template <typename T>
CStringT<T> CStringT<T>::Mid(int iFirst, int nCount) const
{
    // The start is clamped first because the limit of the count depends on it. For "hello", Mid(3,
    // 10) becomes start 3, count 2 and gives "lo"; Mid(9, 1) becomes start 5, count 0 and gives an
    // empty string.
    iFirst = std::clamp(iFirst, 0, GetLength());
    nCount = std::clamp(nCount, 0, GetLength() - iFirst);
    CStringT r;
    r.data_.assign(data_, static_cast<size_t>(iFirst), static_cast<size_t>(nCount));
    return r;
}

template <typename T>
CStringT<T> CStringT<T>::Left(int nCount) const
{
    return Mid(0, nCount);
}

template <typename T>
CStringT<T> CStringT<T>::Right(int nCount) const
{
    // Clamped here as well as in Mid, since the start is computed from it: Right(2) of "hello" is
    // Mid(3, 2).
    nCount = std::clamp(nCount, 0, GetLength());
    return Mid(GetLength() - nCount, nCount);
}

template <typename T>
CStringT<T> CStringT<T>::SpanIncluding(PCXSTR pszCharSet) const
{
    int n = 0;
    while (n < GetLength() && data_[static_cast<size_t>(n)] && inSet(data_[static_cast<size_t>(n)], pszCharSet)) ++n;
    return Left(n);
}

// Gives the leading part before the first character of the set, or the whole string when none
// occurs. An embedded NUL does not end it.
template <typename T>
CStringT<T> CStringT<T>::SpanExcluding(PCXSTR pszCharSet) const
{
    int n = 0;
    while (n < GetLength() && !inSet(data_[static_cast<size_t>(n)], pszCharSet)) ++n;
    return Left(n);
}

// Walks the string by iStart. For "a,,b" and ",", the calls from 0 give "a" (iStart 2), "b"
// (iStart 5), then an empty string (iStart -1). Empty fields are thus skipped.
template <typename T>
CStringT<T> CStringT<T>::Tokenize(PCXSTR pszTokens, int& iStart) const
{
    // The final -1 is refused as a start, so a loop must stop as soon as it sees it.
    if (iStart < 0) AfxThrowInvalidArgException();
    // Without delimiters the rest of the string is one token.
    if (!pszTokens || !*pszTokens) {
        if (iStart < GetLength()) {
            CStringT r = Mid(iStart);
            iStart = GetLength();
            return r;
        }
    } else {
        int i = iStart;
        while (i < GetLength() && inSet(data_[static_cast<size_t>(i)], pszTokens)) ++i;
        if (i < GetLength()) {
            int end = i;
            while (end < GetLength() && !inSet(data_[static_cast<size_t>(end)], pszTokens)) ++end;
            // Steps over the delimiter that ended the token. After the last token this can be one
            // past the length, which the next call takes as finished.
            iStart = end + 1;
            return Mid(i, end - i);
        }
    }
    iStart = -1;
    return CStringT();
}

template <typename T>
int CStringT<T>::Find(XCHAR ch, int iStart) const
{
    // A start equal to the length finds no character, while the substring search below accepts it:
    // an empty substring is found there.
    if (iStart < 0 || iStart >= GetLength()) return -1;
    size_t p = data_.find(ch, static_cast<size_t>(iStart));
    return p == std::basic_string<T>::npos ? -1 : static_cast<int>(p);
}

template <typename T>
int CStringT<T>::Find(PCXSTR pszSub, int iStart) const
{
    if (!pszSub || iStart < 0 || iStart > GetLength()) return -1;
    size_t p = data_.find(pszSub, static_cast<size_t>(iStart));
    return p == std::basic_string<T>::npos ? -1 : static_cast<int>(p);
}

template <typename T>
int CStringT<T>::ReverseFind(XCHAR ch) const
{
    size_t p = data_.rfind(ch);
    return p == std::basic_string<T>::npos ? -1 : static_cast<int>(p);
}

// Gives the index of the first character that is in the set; embedded NULs are passed over.
template <typename T>
int CStringT<T>::FindOneOf(PCXSTR pszCharSet) const
{
    if (!pszCharSet) return -1;
    for (size_t i = 0; i < data_.size(); ++i)
        if (data_[i] && inSet(data_[i], pszCharSet)) return static_cast<int>(i);
    return -1;
}

template <typename T>
int CStringT<T>::Replace(XCHAR chOld, XCHAR chNew)
{
    int n = 0;
    // Equal characters change nothing and count as 0 replacements.
    if (chOld == chNew) return 0;
    for (XCHAR& c : data_)
        if (c == chOld) {
            c = chNew;
            ++n;
        }
    return n;
}

// Builds the result in a second string and continues behind each match, so inserted text is not
// searched again: replacing "aa" by "a" in "aaa" gives "aa" and returns 1. A null pszNew deletes
// the matches.
template <typename T>
int CStringT<T>::Replace(PCXSTR pszOld, PCXSTR pszNew)
{
    if (!pszOld || !*pszOld) return 0;
    std::basic_string<T> from(pszOld), to(pszNew ? pszNew : std::basic_string<T>());
    std::basic_string<T> out;
    int n = 0;
    size_t pos = 0;
    for (size_t hit; (hit = data_.find(from, pos)) != std::basic_string<T>::npos; pos = hit + from.size()) {
        out.append(data_, pos, hit - pos);
        out.append(to);
        ++n;
    }
    // The text behind the last match is still missing from out. Without a match the string is left
    // untouched.
    if (n) {
        out.append(data_, pos, std::basic_string<T>::npos);
        data_.swap(out);
    }
    return n;
}

template <typename T>
int CStringT<T>::Remove(XCHAR ch)
{
    size_t before = data_.size();
    // std::remove only moves the kept characters forward; erase then cuts the leftover tail.
    data_.erase(std::remove(data_.begin(), data_.end(), ch), data_.end());
    return static_cast<int>(before - data_.size());
}

template <typename T>
int CStringT<T>::Insert(int iIndex, XCHAR ch)
{
    // An index outside the string means its nearer end, so a large one appends.
    iIndex = std::clamp(iIndex, 0, GetLength());
    data_.insert(static_cast<size_t>(iIndex), 1, ch);
    return GetLength();
}

template <typename T>
int CStringT<T>::Insert(int iIndex, PCXSTR psz)
{
    iIndex = std::clamp(iIndex, 0, GetLength());
    // The temporary string keeps the inserted text intact even when psz points into this string.
    if (psz) data_.insert(static_cast<size_t>(iIndex), std::basic_string<T>(psz));
    return GetLength();
}

template <typename T>
int CStringT<T>::Delete(int iIndex, int nCount)
{
    iIndex = std::max(iIndex, 0);
    // The count is cut to what remains: Delete(3, 10) on "hello" removes 2 characters, leaves
    // "hel" and returns 3.
    if (nCount > 0 && iIndex < GetLength()) data_.erase(static_cast<size_t>(iIndex), static_cast<size_t>(std::min(nCount, GetLength() - iIndex)));
    return GetLength();
}

template <typename T>
CStringT<T>& CStringT<T>::MakeUpper()
{
    for (XCHAR& c : data_) c = upper(c);
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::MakeLower()
{
    for (XCHAR& c : data_) c = lower(c);
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::MakeReverse()
{
    std::reverse(data_.begin(), data_.end());
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::TrimLeft()
{
    size_t i = 0;
    while (i < data_.size() && isSpace(data_[i])) ++i;
    data_.erase(0, i);
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::TrimLeft(XCHAR chTarget)
{
    size_t i = 0;
    while (i < data_.size() && data_[i] == chTarget) ++i;
    data_.erase(0, i);
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::TrimLeft(PCXSTR pszTargets)
{
    // Null targets trim nothing; they do not stand for white space as the overload without
    // arguments does.
    if (!pszTargets) return *this;
    size_t i = 0;
    while (i < data_.size() && data_[i] && inSet(data_[i], pszTargets)) ++i;
    data_.erase(0, i);
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::TrimRight()
{
    size_t n = data_.size();
    while (n > 0 && isSpace(data_[n - 1])) --n;
    data_.resize(n);
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::TrimRight(XCHAR chTarget)
{
    size_t n = data_.size();
    while (n > 0 && data_[n - 1] == chTarget) --n;
    data_.resize(n);
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::TrimRight(PCXSTR pszTargets)
{
    if (!pszTargets) return *this;
    size_t n = data_.size();
    while (n > 0 && data_[n - 1] && inSet(data_[n - 1], pszTargets)) --n;
    data_.resize(n);
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::Trim()
{
    // With the right end cut first, the left trim has fewer characters to move.
    return TrimRight().TrimLeft();
}

template <typename T>
CStringT<T>& CStringT<T>::Trim(XCHAR chTarget)
{
    return TrimRight(chTarget).TrimLeft(chTarget);
}

template <typename T>
CStringT<T>& CStringT<T>::Trim(PCXSTR pszTargets)
{
    return TrimRight(pszTargets).TrimLeft(pszTargets);
}

// The new text is complete before it replaces the old one, so an argument may point into this very
// string.
template <typename T>
void CStringT<T>::FormatV(PCXSTR pszFormat, va_list args)
{
    if (!pszFormat) AfxThrowInvalidArgException();
    data_ = vformat(pszFormat, args);
}

template <typename T>
void CStringT<T>::Format(PCXSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

template <typename T>
void CStringT<T>::Format(UINT nFormatID, ...)
{
    CStringT format;
    // Checked before va_start, so the throw leaves no open argument list behind.
    if (!format.LoadString(nFormatID)) AfxThrowOleException(E_FAIL);
    va_list args;
    va_start(args, nFormatID);
    FormatV(format, args);
    va_end(args);
}

template <typename T>
void CStringT<T>::AppendFormatV(PCXSTR pszFormat, va_list args)
{
    if (!pszFormat) AfxThrowInvalidArgException();
    // Formatted apart and then appended, so arguments may point into this string here too.
    data_.append(vformat(pszFormat, args));
}

template <typename T>
void CStringT<T>::AppendFormat(PCXSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(pszFormat, args);
    va_end(args);
}

template <typename T>
void CStringT<T>::AppendFormat(UINT nFormatID, ...)
{
    CStringT format;
    if (!format.LoadString(nFormatID)) AfxThrowOleException(E_FAIL);
    va_list args;
    va_start(args, nFormatID);
    AppendFormatV(format, args);
    va_end(args);
}

// Takes a pointer to the list because FormatMessageA expects one; the variadic forms pass the
// address of their own.
template <typename T>
void CStringT<T>::FormatMessageV(PCXSTR pszFormat, va_list* pArgList)
{
    if (!pszFormat) AfxThrowInvalidArgException();
    data_ = vformatMessage(pszFormat, pArgList);
}

template <typename T>
void CStringT<T>::FormatMessage(PCXSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatMessageV(pszFormat, &args);
    va_end(args);
}

template <typename T>
void CStringT<T>::FormatMessage(UINT nFormatID, ...)
{
    CStringT format;
    if (!format.LoadString(nFormatID)) AfxThrowOleException(E_FAIL);
    va_list args;
    va_start(args, nFormatID);
    FormatMessageV(format, &args);
    va_end(args);
}

template <typename T>
BOOL CStringT<T>::LoadString(UINT nID)
{
    return LoadString(AfxGetResourceHandle(), nID);
}

// The resource text arrives narrow. The constructor with a length takes it as it is for CStringA
// and converts it for CStringW, and an embedded NUL does not cut it short.
template <typename T>
BOOL CStringT<T>::LoadString(HINSTANCE hInstance, UINT nID)
{
    std::string text;
    BOOL found = korvelin::mfc::LoadResourceString(hInstance, nID, text);
    *this = CStringT(text.data(), static_cast<int>(text.size()));
    return found;
}

// The header declares these two instantiations extern, so they must be made here, where the method
// bodies are visible.
template class CStringT<char>;
template class CStringT<wchar_t>;

// The string resource is tried first and so takes precedence over a framework text with the same
// id.
BOOL AfxLoadString(UINT nID, CString& rString)
{
    if (rString.LoadString(nID)) return TRUE;
    if (const char* text = korvelin::mfc::FrameworkString(nID)) {
        rString = text;
        return TRUE;
    }
    return FALSE;
}

// Steps over iSubString separators and takes the text up to the next one: field 1 of "a\nb\nc" is
// "b". An empty field still counts, so field 1 of "a\n" gives TRUE and an empty string.
BOOL AfxExtractSubString(CString& rString, LPCSTR lpszFullString, int iSubString, char chSep)
{
    // Emptied before the text is read, so lpszFullString must not point into rString.
    rString.Empty();
    if (!lpszFullString || iSubString < 0) return FALSE;
    const char* p = lpszFullString;
    while (iSubString--) {
        p = std::strchr(p, chSep);
        if (!p) return FALSE;
        ++p;
    }
    const char* end = std::strchr(p, chSep);
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    rString = CString(p, static_cast<int>(n));
    return TRUE;
}

namespace {

// Goes through the format once, so a %2 inside an inserted text stays as it is. Only one digit is
// read: %10 is %1 followed by 0. A placeholder without an argument, or with a null one,
// disappears. A missing resource empties rString.
void formatStrings(CString& rString, UINT nIDS, const LPCSTR* args, int count)
{
    CString format;
    if (!AfxLoadString(nIDS, format)) {
        rString.Empty();
        return;
    }
    CString out;
    LPCSTR p = format;
    while (*p) {
        // A % at the very end is copied as text, since p[1] is then the terminator.
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
            int i = p[1] - '1';
            if (i < count && args[i]) out += args[i];
            p += 2;
        } else {
            out += *p++;
        }
    }
    // Assigned last, because the arguments may point into rString.
    rString = out;
}

}  // namespace

void AfxFormatString1(CString& rString, UINT nIDS, LPCSTR lpsz1)
{
    // The address of the single parameter serves as an array of one element.
    formatStrings(rString, nIDS, &lpsz1, 1);
}

void AfxFormatString2(CString& rString, UINT nIDS, LPCSTR lpsz1, LPCSTR lpsz2)
{
    LPCSTR args[2] = {lpsz1, lpsz2};
    formatStrings(rString, nIDS, args, 2);
}
