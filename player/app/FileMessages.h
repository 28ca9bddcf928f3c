// What the player tells the user about a file that it could not open, or opened only in part.
#pragma once

#include "mfc/StringT.h"
#include "win32/kernel/Types.h"

// The message for a file that neither the model-file entry nor the project reader took: which file,
// and why where that is known (missing, a folder, empty, unreadable, the VRML parser's message,
// too large for memory, or neither a model nor a project). modelError is what the model-file entry
// said (may be null or empty), projectResult the project reader's result.
CString UnreadableFileMessage(const char* path, const char* modelError, int modelErrorLine, HRESULT projectResult);
// The note after a project that loaded only in part.
CString PartlyReadProjectMessage(const char* path);
