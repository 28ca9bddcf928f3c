// The shell's path helpers on Windows path strings (code page 1252). '\' and '/' both count as
// separators; what the helpers insert is '\'.
#pragma once

#include "win32/kernel/Types.h"

// Joins with one backslash and folds "." and ".." (a leading ".." is dropped, as the shell does).
// FALSE, with the path unchanged, when the result would not fit in MAX_PATH.
BOOL PathAppendA(LPSTR path, LPCSTR more);
// Removes the extension of the last component ("a\b.c.txt" -> "a\b.c").
void PathRemoveExtensionA(LPSTR path);
// Removes the last component and its separator, keeping a root ("C:\a" -> "C:\", "\a" -> "\");
// TRUE when something was removed.
BOOL PathRemoveFileSpecA(LPSTR path);
// A UNC path ("\\server\share..."). No drive letters are mapped to network shares here.
BOOL PathIsNetworkPathA(LPCSTR path);
// Both paths have the same root: the same drive, or the same "\\server\share" (without case).
BOOL PathIsSameRootA(LPCSTR path1, LPCSTR path2);

inline BOOL PathRemoveFileSpec(LPSTR path) { return PathRemoveFileSpecA(path); }
