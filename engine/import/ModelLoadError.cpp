#include "engine/import/ModelLoadError.h"

#include "engine/import/ModelFileEntry.h"
#include "libs/scenegraph/ParserResult.h"

#include <string>
#include <vector>

namespace {

struct LoadError {
    std::string text;
    int line = 0;
    CyberX3D::ParseReason reason = CyberX3D::ParseReason::None;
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
    error = LoadError();
    if (failure.reason != CyberX3D::ParseReason::None) {
        error.reason = failure.reason;
        error.arguments = failure.reasonArguments;
    } else {
        // A failure that did not say why.
        error.reason = CyberX3D::ParseReason::DoesNotParse;
    }
    error.text = CyberX3D::FormatParseReason(error.reason, error.arguments);
    error.token = failure.errorToken;
    if (!error.token.empty())
        error.text += " ('" + error.token + "')";
    error.line = failure.lineNumber;
}

bool HasModelLoadError()
{
    return t_lastLoadError.reason != CyberX3D::ParseReason::None;
}

void NameModelLoadErrorFile(const char* name)
{
    LoadError& error = t_lastLoadError;
    if (error.reason != CyberX3D::ParseReason::FileTooLarge || !name || error.arguments.empty())
        return;
    error.arguments[0] = name;
    error.text = CyberX3D::FormatParseReason(error.reason, error.arguments);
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
    for (int i = 0; arguments && i < capacity; ++i) {
        const auto index = static_cast<size_t>(i);
        arguments[i] = index < error.arguments.size() ? error.arguments[index].c_str() : "";
    }
    if (token)
        *token = error.token.c_str();
    return static_cast<int>(error.reason);
}
