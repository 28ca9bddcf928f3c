// CStringT: the framework's string class, narrow (CStringA, CString: code page 1252) and wide
// (CStringW). A string keeps its length, so it may hold embedded NUL characters; searching,
// replacing and slicing work on the whole length. Comparisons are those of C strings (they stop at
// the first NUL), as the printf-style and resource functions are.
//
// Format follows the Windows printf conventions: in a narrow format %S and %C take wide
// arguments, in a wide format %s and %c take wide and %S and %C narrow ones; %I64, %I32 and %I
// size the integer arguments. Upper and lower case follow code page 1252.
#pragma once

#include "mfc/AfxDefs.h"

#include <cstdarg>
#include <string>

template <typename BaseType>
struct CStringTraits;
template <>
struct CStringTraits<char> {
    typedef wchar_t OtherType;
};
template <>
struct CStringTraits<wchar_t> {
    typedef char OtherType;
};

template <typename BaseType>
class CStringT {
public:
    typedef BaseType XCHAR;
    typedef BaseType* PXSTR;
    typedef const BaseType* PCXSTR;
    typedef typename CStringTraits<BaseType>::OtherType YCHAR;
    typedef YCHAR* PYSTR;
    typedef const YCHAR* PCYSTR;

    CStringT() = default;
    CStringT(const CStringT& other) = default;
    CStringT(CStringT&& other) noexcept = default;
    // A resource id made with MAKEINTRESOURCE loads that string.
    CStringT(PCXSTR psz);
    CStringT(PCYSTR psz);
    CStringT(PCXSTR pch, int nLength);
    CStringT(PCYSTR pch, int nLength);
    explicit CStringT(XCHAR ch, int nRepeat = 1);
    CStringT(const CStringT<YCHAR>& other);
    ~CStringT() = default;

    CStringT& operator=(const CStringT& other) = default;
    CStringT& operator=(CStringT&& other) noexcept = default;
    CStringT& operator=(PCXSTR psz);
    CStringT& operator=(PCYSTR psz);
    CStringT& operator=(XCHAR ch);
    CStringT& operator=(const CStringT<YCHAR>& other);

    CStringT& operator+=(const CStringT& other);
    CStringT& operator+=(PCXSTR psz);
    CStringT& operator+=(PCYSTR psz);
    CStringT& operator+=(XCHAR ch);

    operator PCXSTR() const { return data_.c_str(); }
    PCXSTR GetString() const { return data_.c_str(); }
    int GetLength() const { return static_cast<int>(data_.size()); }
    BOOL IsEmpty() const { return data_.empty(); }
    void Empty() { data_.clear(); }
    XCHAR GetAt(int iChar) const;
    void SetAt(int iChar, XCHAR ch);
    XCHAR operator[](int iChar) const { return GetAt(iChar); }

    // The characters as a writable buffer of at least nMinBufferLength characters (plus the
    // terminator). ReleaseBuffer ends the writing: -1 takes the length up to the first NUL.
    PXSTR GetBuffer();
    PXSTR GetBuffer(int nMinBufferLength);
    PXSTR GetBufferSetLength(int nLength);
    void ReleaseBuffer(int nNewLength = -1);
    void ReleaseBufferSetLength(int nNewLength) { ReleaseBuffer(nNewLength); }
    PXSTR LockBuffer() { return GetBuffer(); }
    void UnlockBuffer() {}
    int GetAllocLength() const { return static_cast<int>(data_.capacity()); }
    void Preallocate(int nLength);
    void FreeExtra() { data_.shrink_to_fit(); }
    void Truncate(int nNewLength);

    void SetString(PCXSTR psz);
    void SetString(PCXSTR pch, int nLength);
    void Append(PCXSTR psz);
    void Append(PCXSTR pch, int nLength);
    void Append(const CStringT& other) { data_.append(other.data_); }
    void AppendChar(XCHAR ch) { data_.push_back(ch); }

    int Compare(PCXSTR psz) const;
    int CompareNoCase(PCXSTR psz) const;
    int Collate(PCXSTR psz) const { return Compare(psz); }
    int CollateNoCase(PCXSTR psz) const { return CompareNoCase(psz); }

    CStringT Mid(int iFirst) const;
    CStringT Mid(int iFirst, int nCount) const;
    CStringT Left(int nCount) const;
    CStringT Right(int nCount) const;
    CStringT SpanIncluding(PCXSTR pszCharSet) const;
    CStringT SpanExcluding(PCXSTR pszCharSet) const;
    // The next token after iStart (delimiters skipped); iStart becomes the position after it, or
    // -1 with an empty result when no token is left.
    CStringT Tokenize(PCXSTR pszTokens, int& iStart) const;

    int Find(XCHAR ch, int iStart = 0) const;
    int Find(PCXSTR pszSub, int iStart = 0) const;
    int ReverseFind(XCHAR ch) const;
    int FindOneOf(PCXSTR pszCharSet) const;

    int Replace(XCHAR chOld, XCHAR chNew);
    int Replace(PCXSTR pszOld, PCXSTR pszNew);
    int Remove(XCHAR ch);
    int Insert(int iIndex, XCHAR ch);
    int Insert(int iIndex, PCXSTR psz);
    int Delete(int iIndex, int nCount = 1);

    CStringT& MakeUpper();
    CStringT& MakeLower();
    CStringT& MakeReverse();
    CStringT& Trim();
    CStringT& Trim(XCHAR chTarget);
    CStringT& Trim(PCXSTR pszTargets);
    CStringT& TrimLeft();
    CStringT& TrimLeft(XCHAR chTarget);
    CStringT& TrimLeft(PCXSTR pszTargets);
    CStringT& TrimRight();
    CStringT& TrimRight(XCHAR chTarget);
    CStringT& TrimRight(PCXSTR pszTargets);

    void Format(PCXSTR pszFormat, ...);
    // A missing format string raises a COleException (E_FAIL).
    void Format(UINT nFormatID, ...);
    void FormatV(PCXSTR pszFormat, va_list args);
    void AppendFormat(PCXSTR pszFormat, ...);
    void AppendFormat(UINT nFormatID, ...);
    void AppendFormatV(PCXSTR pszFormat, va_list args);
    // Inserts %1 ... %99 as FormatMessage does.
    void FormatMessage(PCXSTR pszFormat, ...);
    void FormatMessage(UINT nFormatID, ...);
    void FormatMessageV(PCXSTR pszFormat, va_list* pArgList);

    // From the framework's resource handle (AfxGetResourceHandle); FALSE leaves an empty string.
    BOOL LoadString(UINT nID);
    BOOL LoadString(HINSTANCE hInstance, UINT nID);

    const std::basic_string<BaseType>& Std() const { return data_; }

private:
    std::basic_string<BaseType> data_;
};

typedef CStringT<char> CStringA;
typedef CStringT<wchar_t> CStringW;
typedef CStringA CString;

template <typename T>
CStringT<T> operator+(const CStringT<T>& a, const CStringT<T>& b)
{
    CStringT<T> r(a);
    r += b;
    return r;
}
template <typename T>
CStringT<T> operator+(const CStringT<T>& a, const T* b)
{
    CStringT<T> r(a);
    r += b;
    return r;
}
template <typename T>
CStringT<T> operator+(const T* a, const CStringT<T>& b)
{
    CStringT<T> r(a);
    r += b;
    return r;
}
template <typename T>
CStringT<T> operator+(const CStringT<T>& a, T ch)
{
    CStringT<T> r(a);
    r += ch;
    return r;
}
template <typename T>
CStringT<T> operator+(T ch, const CStringT<T>& b)
{
    CStringT<T> r(ch);
    r += b;
    return r;
}

template <typename T>
bool operator==(const CStringT<T>& a, const CStringT<T>& b) { return a.Compare(b) == 0; }
template <typename T>
bool operator==(const CStringT<T>& a, const T* b) { return a.Compare(b) == 0; }
template <typename T>
bool operator==(const T* a, const CStringT<T>& b) { return b.Compare(a) == 0; }
template <typename T>
bool operator!=(const CStringT<T>& a, const CStringT<T>& b) { return a.Compare(b) != 0; }
template <typename T>
bool operator!=(const CStringT<T>& a, const T* b) { return a.Compare(b) != 0; }
template <typename T>
bool operator!=(const T* a, const CStringT<T>& b) { return b.Compare(a) != 0; }
template <typename T>
bool operator<(const CStringT<T>& a, const CStringT<T>& b) { return a.Compare(b) < 0; }
template <typename T>
bool operator<(const CStringT<T>& a, const T* b) { return a.Compare(b) < 0; }
template <typename T>
bool operator>(const CStringT<T>& a, const CStringT<T>& b) { return a.Compare(b) > 0; }
template <typename T>
bool operator>(const CStringT<T>& a, const T* b) { return a.Compare(b) > 0; }
template <typename T>
bool operator<=(const CStringT<T>& a, const CStringT<T>& b) { return a.Compare(b) <= 0; }
template <typename T>
bool operator<=(const CStringT<T>& a, const T* b) { return a.Compare(b) <= 0; }
template <typename T>
bool operator>=(const CStringT<T>& a, const CStringT<T>& b) { return a.Compare(b) >= 0; }
template <typename T>
bool operator>=(const CStringT<T>& a, const T* b) { return a.Compare(b) >= 0; }

extern template class CStringT<char>;
extern template class CStringT<wchar_t>;

// Loads a string of the resource handle, or else one of the framework's own texts; FALSE when
// neither exists.
BOOL AfxLoadString(UINT nID, CString& rString);
// The field number iSubString of a text whose fields are separated by chSep; FALSE when the
// text has fewer fields (rString is then empty).
BOOL AfxExtractSubString(CString& rString, LPCSTR lpszFullString, int iSubString, char chSep = '\n');
// Replaces %1 (and %2) in the string resource nIDS.
void AfxFormatString1(CString& rString, UINT nIDS, LPCSTR lpsz1);
void AfxFormatString2(CString& rString, UINT nIDS, LPCSTR lpsz1, LPCSTR lpsz2);
