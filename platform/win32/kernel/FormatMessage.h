// FormatMessageA for message texts given by the caller (FORMAT_MESSAGE_FROM_STRING).
//
// Inserts are %1 to %99, optionally with a printf format between '!' ("%1!d!"; the default is
// "!s!"); %% gives '%', %n a line break (CR LF), %t a tab, %r a carriage return, %0 ends the text,
// and '%' before any other character gives that character. Arguments come from an array of
// DWORD_PTR (FORMAT_MESSAGE_ARGUMENT_ARRAY; doubles cannot be passed this way) or from a va_list,
// read in the order of their numbers with the type their format names. There is no table of system
// messages here: FORMAT_MESSAGE_FROM_SYSTEM and FROM_HMODULE fail with ERROR_MR_MID_NOT_FOUND.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdarg>

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

// With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` points to an LPSTR that receives a block from
// LocalAlloc (free it with LocalFree) of at least `size` bytes. Answers the characters written
// without the terminator, or 0 with the last error set.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     va_list* arguments);
