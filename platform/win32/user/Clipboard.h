// The clipboard, in CF_TEXT and registered formats.
#pragma once

#include "win32/user/Messages.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;

// Format names share the atom space of registered window messages (0xC000 and up).
UINT RegisterClipboardFormatA(LPCSTR name);
#define RegisterClipboardFormat RegisterClipboardFormatA
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The data is a pointer to bytes the clipboard takes over (allocated with new[] through
// korvelin::user::AllocClipboardData) or, for CF_TEXT, handed on to the backend as UTF-8.
HANDLE SetClipboardData(UINT format, HANDLE data);
// Owned by the clipboard; valid until it is emptied or closed by another writer.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();

namespace korvelin::user {

// A block for SetClipboardData, and its size (the clipboard keeps both).
HANDLE AllocClipboardData(const void* bytes, size_t size);
size_t ClipboardDataSize(HANDLE data);

}  // namespace korvelin::user
