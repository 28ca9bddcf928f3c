// Text conversion. The system's text is ANSI in code page 1252; the layers convert to UTF-8 at
// their edges (Pango, X11, the clipboard, file-system paths) with these functions.
#pragma once

#include "win32/kernel/Types.h"

#include <string>

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_1252 = 1252;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

// As on Windows: a negative source length converts up to and including the terminator; a zero
// destination size answers the size needed; too small a destination fails with
// ERROR_INSUFFICIENT_BUFFER. CP_ACP, CP_OEMCP and CP_THREAD_ACP mean 1252.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);
UINT GetACP();
UINT GetOEMCP();

// Case mapping of code page 1252 (the multibyte upper-casing of the system's locale).
char* _mbsupr(char* s);
char* _strupr(char* s);
char* _strlwr(char* s);
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t n);
int _mbsicmp(const unsigned char* a, const unsigned char* b);
LPSTR CharUpperA(LPSTR s);
LPSTR CharLowerA(LPSTR s);

namespace korvelin {

// One character of code page 1252 as a Unicode code point (0x81, 0x8D, 0x8F, 0x90, 0x9D map to
// themselves, as the Windows conversion does).
char32_t Cp1252ToUnicode(unsigned char c);
// The 1252 byte for a code point, or -1 when it has none.
int UnicodeToCp1252(char32_t c);
unsigned char Cp1252Upper(unsigned char c);
unsigned char Cp1252Lower(unsigned char c);

std::string AnsiToUtf8(const std::string& ansi);
// Characters without a 1252 form become '?'.
std::string Utf8ToAnsi(const std::string& utf8);
std::wstring AnsiToWide(const std::string& ansi);
std::string WideToAnsi(const std::wstring& wide);
std::string WideToUtf8(const std::wstring& wide);
std::wstring Utf8ToWide(const std::string& utf8);
// Decodes one UTF-8 sequence at `s` (of `n` bytes); answers the byte count used (at least 1) and
// U+FFFD for a malformed sequence.
size_t DecodeUtf8(const unsigned char* s, size_t n, char32_t& out);
void AppendUtf8(std::string& out, char32_t c);

}  // namespace korvelin
