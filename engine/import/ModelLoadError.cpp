#include "engine/import/ModelLoadError.h"

#include "engine/import/ModelFileEntry.h"
#include "libs/scenegraph/ParserResult.h"

#include <string>

namespace {

struct LoadError {
    std::string text;
    int line = 0;
};
thread_local LoadError t_lastLoadError;

}  // namespace

void ClearModelLoadError()
{
    t_lastLoadError = LoadError();
}

void SetModelLoadError(const CyberX3D::ParserResult& failure)
{
    t_lastLoadError.text = failure.errorReason.empty() ? "the file does not parse" : failure.errorReason;
    if (!failure.errorToken.empty())
        t_lastLoadError.text += " ('" + failure.errorToken + "')";
    t_lastLoadError.line = failure.lineNumber;
}

const char* GetLastModelLoadError(int* line)
{
    if (line)
        *line = t_lastLoadError.line;
    return t_lastLoadError.text.c_str();
}
