// What the player tells the user about a file that it could not open, or opened only in part.
#pragma once

#include "mfc/StringT.h"
#include "win32/kernel/Types.h"

#include <string>
#include <vector>

// What the model-file entry said about a file it could not load (nothing when its reader could not
// say why): the reader's English message and line, and the same as the VRML parser's reason code
// with its arguments and the file's text it was found at, which the player says in its own words.
struct ModelLoadFailure {
    std::string text;
    int line = 0;
    int reason = 0;
    std::vector<std::string> arguments;
    std::string token;
};

// What the model-file entry said about the last load on this thread.
ModelLoadFailure LastModelLoadFailure();

// The message for a file that neither the model-file entry nor the project reader took: which file,
// and why where that is known (missing, a folder, empty, unreadable, the VRML parser's reason, a
// VRML file over the parser's limit with its size, a VRML file compressed with gzip, too large for
// memory as a project or as a model, or neither a model nor a project); for a model file with
// nothing to draw, that it holds nothing the player shows. modelFailure is what the model-file entry said (may be null),
// projectResult the project reader's result.
CString UnreadableFileMessage(const char* path, const ModelLoadFailure* modelFailure, HRESULT projectResult);
// The reason of a model file that did not load, in the interface's language: the reason's own text
// with its arguments, and the place in the file where that is known. The reader's English message
// where the interface has no text for the reason.
CString ModelLoadReasonText(const ModelLoadFailure& failure);
// The note after a project that loaded only in part.
CString PartlyReadProjectMessage(const char* path);
