/*
 * Remembers, for each thread, why its last model load failed. The two SetModelLoadError overloads
 * replace the whole record, one from the VRML parser's result and one from another reader's
 * failure, and the two GetLast functions read it. The getters hand out pointers into the record's
 * own strings, so setting, clearing or renaming ends their validity.
 */
#include "engine/import/ModelLoadError.h"

#include "engine/import/ModelFileEntry.h"
#include "engine/import/ModelFileReason.h"
#include "libs/scenegraph/ParserResult.h"

#include <string>
#include <vector>

namespace {

// The reason is the VRML parser's (CyberX3D::ParseReason) or another reader's (ModelFileReason)
// code; 0 for none.
struct LoadError {
    std::string text;
    int line = 0;
    int reason = 0;
    std::vector<std::string> arguments;
    std::string token;
};
thread_local LoadError t_lastLoadError;

}  // namespace

void ClearModelLoadError()
{
    t_lastLoadError = LoadError();
}

void SetModelLoadError(const CyberX3D::ParserResult& failure)
{
    LoadError& error = t_lastLoadError;
    // Starts from an empty record, so no token or argument of an earlier failure survives beside
    // the new reason.
    error = LoadError();
    CyberX3D::ParseReason reason = failure.reason;
    if (reason != CyberX3D::ParseReason::None) {
        error.arguments = failure.reasonArguments;
    } else {
        // A failure that did not say why.
        reason = CyberX3D::ParseReason::DoesNotParse;
    }
    error.reason = static_cast<int>(reason);
    error.text = CyberX3D::FormatParseReason(reason, error.arguments);
    error.token = failure.errorToken;
    if (!error.token.empty())
        error.text += " ('" + error.token + "')";
    error.line = failure.lineNumber;
}

void SetModelLoadError(const ModelFileFailure& failure)
{
    LoadError& error = t_lastLoadError;
    error = LoadError();
    // The old record is already gone at this point, so HasModelLoadError answers false after such
    // a call.
    if (failure.reason == ModelFileReason::None)
        return;
    error.reason = static_cast<int>(failure.reason);
    error.arguments = failure.arguments;
    error.line = failure.line;
    error.text = FormatModelFileReason(failure);
}

bool HasModelLoadError()
{
    return t_lastLoadError.reason != 0;
}

void NameModelLoadErrorFile(const char* name)
{
    LoadError& error = t_lastLoadError;
    // FileTooLarge is the one reason handled here, its first argument being the file's name; other
    // failures stay as they are.
    if (error.reason != static_cast<int>(CyberX3D::ParseReason::FileTooLarge) || !name || error.arguments.empty())
        return;
    error.arguments[0] = name;
    // The text already contains the former name, so it is built anew, with the token appended in
    // the same form as in SetModelLoadError.
    error.text = CyberX3D::FormatParseReason(CyberX3D::ParseReason::FileTooLarge, error.arguments);
    if (!error.token.empty())
        error.text += " ('" + error.token + "')";
}

const char* GetLastModelLoadError(int* line)
{
    if (line)
        *line = t_lastLoadError.line;
    return t_lastLoadError.text.c_str();
}

int GetLastModelLoadReason(const char** arguments, int capacity, const char** token)
{
    const LoadError& error = t_lastLoadError;
    // Null arguments or a capacity of 0 skip the loop. With two stored arguments and a capacity of
    // 4, the last two slots receive empty strings.
    for (int i = 0; arguments && i < capacity; ++i) {
        const auto index = static_cast<size_t>(i);
        arguments[i] = index < error.arguments.size() ? error.arguments[index].c_str() : "";
    }
    if (token)
        *token = error.token.c_str();
    return error.reason;
}
