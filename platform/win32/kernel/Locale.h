// The user's language and locale, answered from the locale settings of the environment: LC_ALL,
// then LC_MESSAGES, then LANG ("de_DE.UTF-8" is German, Germany: 0x0407); the user's number
// separators (LOCALE_SDECIMAL, LOCALE_STHOUSAND) from LC_ALL, then LC_NUMERIC, then LANG, the
// variables the C library's number formatting follows. Unset, "C" and "POSIX", and languages this
// table does not know, are English (United States), 0x0409. The C runtime's setlocale is not
// touched.
//
// The ANSI code page of every locale is 1252, the code page the whole system runs in. Language
// names (LOCALE_SLANGUAGE) are given in the user's interface language when that is German, else
// in English.
#pragma once

#include "win32/kernel/Types.h"

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;
constexpr LCTYPE LOCALE_USE_CP_ACP = 0x40000000;
constexpr LCTYPE LOCALE_RETURN_NUMBER = 0x20000000;
constexpr LCTYPE LOCALE_SLANGUAGE = 0x0002;
constexpr LCTYPE LOCALE_SABBREVLANGNAME = 0x0003;
constexpr LCTYPE LOCALE_SDECIMAL = 0x000E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x000F;
constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x1004;
constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x0059;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;

// Answers the characters written including the terminator; a zero size asks for that count. An
// unknown locale or type fails with ERROR_INVALID_PARAMETER, too small a buffer with
// ERROR_INSUFFICIENT_BUFFER. LOCALE_RETURN_NUMBER with LOCALE_IDEFAULTANSICODEPAGE writes a DWORD.
int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size);
LANGID GetUserDefaultLangID();
LANGID GetUserDefaultUILanguage();
LCID GetUserDefaultLCID();
