// The text form of a node reference, as the copy-reference command puts it on the clipboard:
// "*0;" kind ";" index ";" the GUID in registry form with braces ";".
#pragma once

#include "mfc/StringT.h"
#include "win32/kernel/Types.h"

struct NodeReference;

CString FormatNodeReference(const NodeReference& reference);
// Puts the text on the clipboard as CF_TEXT (emptied first), opened for the window.
bool CopyTextToClipboard(HWND owner, const CString& text);
