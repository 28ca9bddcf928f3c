// Basic Win32 types, handles, codes and macros as the system's code uses them.
//
// 64-bit Linux: DWORD, LONG, UINT and HRESULT are 32-bit; WPARAM, LPARAM, LRESULT, handles
// and pointers are pointer-sized. WCHAR is the platform's wchar_t (32-bit here); stored
// bytes are always written field by field, never by copying these structures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDMETHODCALLTYPE
// C linkage keeps the function's symbol name unmangled, so it can be looked up by its plain name.
#define STDAPI extern "C" HRESULT
#define CONST const
#define IN
#define OUT
#define OPTIONAL

// An int, not a C++ bool: any nonzero value counts as true, so test against FALSE or zero rather
// than comparing with TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// Fixed-width types are needed here because long and unsigned long are 64 bits wide on 64-bit
// Linux.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int INT;
typedef unsigned int UINT;
typedef float FLOAT;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef wchar_t WCHAR;
// Text of type TCHAR is narrow, so LPTSTR and LPCTSTR are char pointers and MAKEINTRESOURCE picks
// the A form.
typedef char TCHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef intptr_t SSIZE_T;
typedef int32_t HRESULT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef DWORD COLORREF;
typedef WORD ATOM;
typedef WORD LANGID;
typedef DWORD LCID;
typedef DWORD LCTYPE;
// One byte wide, unlike the four-byte BOOL, so a pointer to one must not be passed for a pointer
// to the other.
typedef BYTE BOOLEAN;

typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef WORD* LPWORD;
typedef BOOL* LPBOOL;
typedef UINT* PUINT;
typedef CHAR* LPSTR;
typedef CHAR* PSTR;
typedef const CHAR* LPCSTR;
typedef const CHAR* PCSTR;
typedef WCHAR* LPWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* PCWSTR;
typedef CHAR* LPTSTR;
typedef const CHAR* LPCTSTR;
typedef const CHAR* LPCCH;
typedef const WCHAR* LPCWCH;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Handles. Kernel objects share the untyped HANDLE; the others are distinct pointer types so
// that the compiler catches a handle passed where another kind is expected.
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
// Each use declares its own incomplete struct and a pointer to it. Two such handle types don't
// convert to each other, but each still converts implicitly to the untyped HANDLE.
#define KORVELIN_DECLARE_HANDLE(name) \
    struct name##__;                  \
    typedef struct name##__* name
KORVELIN_DECLARE_HANDLE(HWND);
KORVELIN_DECLARE_HANDLE(HINSTANCE);
KORVELIN_DECLARE_HANDLE(HKEY);
KORVELIN_DECLARE_HANDLE(HRSRC);
KORVELIN_DECLARE_HANDLE(HMENU);
KORVELIN_DECLARE_HANDLE(HACCEL);
KORVELIN_DECLARE_HANDLE(HDC);
KORVELIN_DECLARE_HANDLE(HGLRC);
KORVELIN_DECLARE_HANDLE(HMONITOR);
KORVELIN_DECLARE_HANDLE(HICON);
KORVELIN_DECLARE_HANDLE(HHOOK);
KORVELIN_DECLARE_HANDLE(HDWP);
#undef KORVELIN_DECLARE_HANDLE
// The same type as HINSTANCE, so the two can be used interchangeably without a cast.
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef void* HGLOBAL;
typedef void* HLOCAL;
typedef HKEY* PHKEY;

// GDI objects are all selectable through HGDIOBJ, so they share one base.
struct HGDIOBJ__ {};
typedef HGDIOBJ__* HGDIOBJ;
// Deriving from HGDIOBJ__ lets an HBITMAP, HBRUSH and so on convert implicitly to HGDIOBJ; going
// back to the specific type takes a static_cast.
struct HBITMAP__ : HGDIOBJ__ {};
struct HBRUSH__ : HGDIOBJ__ {};
struct HPEN__ : HGDIOBJ__ {};
struct HFONT__ : HGDIOBJ__ {};
struct HRGN__ : HGDIOBJ__ {};
struct HPALETTE__ : HGDIOBJ__ {};
typedef HBITMAP__* HBITMAP;
typedef HBRUSH__* HBRUSH;
typedef HPEN__* HPEN;
typedef HFONT__* HFONT;
typedef HRGN__* HRGN;
typedef HPALETTE__* HPALETTE;

// All bits set, hence not null: a test for a null handle does not catch this value.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
#define INVALID_FILE_SIZE (static_cast<DWORD>(0xFFFFFFFF))
#define INVALID_SET_FILE_POINTER (static_cast<DWORD>(-1))
#define INVALID_FILE_ATTRIBUTES (static_cast<DWORD>(-1))

#define MAX_PATH 260
// Equals the largest DWORD, so the longest finite timeout is 0xFFFFFFFE ms, about 49.7 days.
#define INFINITE 0xFFFFFFFFu

// Word and byte packing.
#define MAKEWORD(a, b) \
    (static_cast<WORD>((static_cast<BYTE>((a) & 0xff)) | (static_cast<WORD>(static_cast<BYTE>((b) & 0xff)) << 8)))
// The first argument becomes the low word: MAKELONG(0x1234, 0x8000) is 0x80001234. The result is a
// signed LONG, so a high word of 0x8000 or more makes it negative.
#define MAKELONG(a, b) \
    (static_cast<LONG>((static_cast<WORD>((a) & 0xffff)) | (static_cast<DWORD>(static_cast<WORD>((b) & 0xffff)) << 16)))
// The static_cast accepts integers but not pointers; a pointer has to be turned into an integer
// type first.
#define LOWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l)) & 0xffff))
#define HIWORD(l) (static_cast<WORD>(((static_cast<DWORD_PTR>(l)) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w)) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>(((static_cast<DWORD_PTR>(w)) >> 8) & 0xff))
// The step through DWORD prevents sign extension. MAKELONG(0, 0x8000) is negative and, widened
// directly to 64 bits, would become 0xFFFFFFFF80000000 instead of 0x80000000.
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELRESULT(l, h) (static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(l, h))))
// Going through short restores the sign of a 16-bit coordinate: a low word of 0xFFFF gives -1,
// where LOWORD alone would give 65535. Negative positions occur on monitors left of or above the
// primary one.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))

// Colours: 0x00BBGGRR.
#define RGB(r, g, b) \
    (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
// RGB(1, 2, 3) is 0x00030201; red is the lowest byte, so this yields 1.
#define GetRValue(rgb) (LOBYTE(rgb))
// The cast to WORD keeps 0x0201 of that example, and the shift leaves 2.
#define GetGValue(rgb) (LOBYTE((static_cast<WORD>(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

// Integer resource ids.
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p)) >> 16 == 0)
// Carries a 16-bit id in the pointer's value: 101 becomes address 0x65. Such a pointer must never
// be dereferenced; IS_INTRESOURCE tells it from a real string by its upper bits being zero.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define MAKEINTATOM(i) MAKEINTRESOURCEA(i)

// Taking the array by reference deduces N from its type. A plain pointer doesn't compile, whereas
// a sizeof division would accept it and give a wrong count.
template <typename T, size_t N>
constexpr size_t korvelinCountOf(T (&)[N]) { return N; }
#define _countof(a) korvelinCountOf(a)
#define ARRAYSIZE(a) korvelinCountOf(a)

#define UNREFERENCED_PARAMETER(p) (void)(p)

// HRESULT.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
// Failure is the top bit, which is the sign of the 32-bit value; positive codes such as S_FALSE
// therefore count as success.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// Severity sits in bit 31, the facility from bit 16 and the code in the low word: MAKE_HRESULT(1,
// 7, 5) is 0x80070005, the value of E_ACCESSDENIED.
#define MAKE_HRESULT(sev, fac, code) \
    (static_cast<HRESULT>((static_cast<DWORD>(sev) << 31) | (static_cast<DWORD>(fac) << 16) | static_cast<DWORD>(code)))
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1fff)
#define FACILITY_WIN32 7
#define FACILITY_ITF 4
// Zero stays S_OK and a value that is already a failing HRESULT is negative, so both pass through
// unchanged. Error 2 becomes 0x80070002. The argument is evaluated more than once, so it must not
// have side effects.
#define HRESULT_FROM_WIN32(x) \
    (static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x) : static_cast<HRESULT>(((x) & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000))

constexpr HRESULT S_OK = 0;
// SUCCEEDED holds for this value too; code that needs to tell it from S_OK must compare
// explicitly.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
// This and the next three hold Win32 errors 5, 6, 14 and 87 under FACILITY_WIN32, the same values
// HRESULT_FROM_WIN32 produces for them.
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
// Storage codes use facility 3. Many low words repeat a Win32 error number: 0x70 is 112,
// ERROR_DISK_FULL, and 0x1E is 30, ERROR_READ_FAULT. The facility differs, so they don't compare
// equal to the HRESULT_FROM_WIN32 results.
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005);
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = static_cast<HRESULT>(0x80030008);
constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001E);
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001D);
constexpr HRESULT STG_E_INVALIDPARAMETER = static_cast<HRESULT>(0x80030057);
constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050);

// Win32 error codes (GetLastError).
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD NO_ERROR = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 1815;
constexpr DWORD ERROR_BADDB = 1009;
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_CANTOPEN = 1011;
constexpr DWORD ERROR_CANTREAD = 1012;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_TIMEOUT = 1460;

// Geometry.
struct POINT {
    LONG x;
    LONG y;
};
typedef POINT* LPPOINT;
typedef POINT* PPOINT;
struct POINTL {
    LONG x;
    LONG y;
};
struct POINTS {
    // Only 16 bits each, so the structure is half the size of POINT and can't be cast to it.
    SHORT x;
    SHORT y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
typedef SIZE* LPSIZE;
typedef SIZE* PSIZE;
struct RECT {
    LONG left;
    LONG top;
    // By Win32 convention right and bottom lie just outside the rectangle, so the width is right -
    // left with no 1 added.
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;
typedef RECT* PRECT;
typedef const RECT* LPCRECT;
// Has the same members as RECT but is a separate type, so converting between them means copying
// the fields.
struct RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// 64-bit integers in two halves.
union LARGE_INTEGER {
    struct {
        // The low half comes first to match the little-endian layout of QuadPart; on a big-endian
        // machine the halves would be swapped.
        DWORD LowPart;
        // Signed, as it carries the sign of QuadPart: -1 reads as HighPart -1 and LowPart
        // 0xFFFFFFFF.
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
typedef LARGE_INTEGER* PLARGE_INTEGER;
typedef ULARGE_INTEGER* PULARGE_INTEGER;

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
    // Two DWORDs need only 4-byte alignment, so don't cast a FILETIME pointer to a 64-bit one;
    // join the halves with a shift: (high << 32) | low.
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    // Counted from 0 for Sunday, while wMonth counts from 1 for January.
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;

// GUIDs.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef GUID* LPGUID;
// REFGUID, REFIID and REFCLSID are references here, so callers pass the GUID itself and not its
// address.
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
// Comparing raw bytes works because GUID has no padding: 4 + 2 + 2 + 8 = 16 bytes.
inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// Language ids.
#define MAKELANGID(p, s) (static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p)))
// The low ten bits are the primary language and the upper six the sublanguage.
// MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN) is (1 << 10) | 7 = 0x0407, from which this returns 7.
#define PRIMARYLANGID(lgid) (static_cast<WORD>(lgid) & 0x3ff)
#define SUBLANGID(lgid) (static_cast<WORD>(lgid) >> 10)
// The sort id fills the high word. With SORT_DEFAULT, which is 0, the locale id has the same
// number as the language id, such as 0x0407.
#define MAKELCID(lgid, srtid) (static_cast<DWORD>((static_cast<DWORD>(static_cast<WORD>(srtid)) << 16) | static_cast<DWORD>(static_cast<WORD>(lgid))))
// Narrowing to WORD drops the sort id.
#define LANGIDFROMLCID(lcid) (static_cast<WORD>(lcid))
constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD LANG_GERMAN = 0x07;
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD SUBLANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr WORD SUBLANG_SYS_DEFAULT = 0x02;
// Sublanguage numbers mean something only together with a primary language: this, SUBLANG_DEFAULT
// and SUBLANG_ENGLISH_US are all 1.
constexpr WORD SUBLANG_GERMAN = 0x01;
constexpr WORD SUBLANG_ENGLISH_US = 0x01;
constexpr WORD SORT_DEFAULT = 0x0;
