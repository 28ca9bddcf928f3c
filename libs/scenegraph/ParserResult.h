// What a parse reports: success, and for a failure the line and three texts.
#pragma once

#include "libs/scenegraph/ParseReason.h"

#include <string>
#include <utility>
#include <vector>

namespace CyberX3D {

struct ParserResult {
    bool ok = false;
    int lineNumber = 0;           // 1-based line of the error; 0 when it has none
    std::string errorReason;      // what is wrong, in English
    ParseReason reason = ParseReason::None;  // the same as a code ...
    std::vector<std::string> reasonArguments;  // ... with the words of the file it names
    std::string errorToken;       // the token where it was found, as written
    std::string errorLineString;  // the text of that line
    // What a successful parse passed over: fields that standard nodes do not have and node types
    // that are neither standard nor declared (extensions of other browsers), as "line N: what".
    std::vector<std::string> skipped;

    void clear()
    {
        ok = false;
        lineNumber = 0;
        errorReason.clear();
        reason = ParseReason::None;
        reasonArguments.clear();
        errorToken.clear();
        errorLineString.clear();
        skipped.clear();
    }
    // Sets the reason, its arguments and the English text made of them.
    void setReason(ParseReason code, std::vector<std::string> arguments = {})
    {
        reason = code;
        reasonArguments = std::move(arguments);
        errorReason = FormatParseReason(code, reasonArguments);
    }
    // "line 12: unknown node type 'Foo' (at 'Foo')", or empty after a success.
    std::string getMessage() const
    {
        if (ok || errorReason.empty())
            return {};
        std::string message = lineNumber > 0 ? "line " + std::to_string(lineNumber) + ": " : std::string();
        message += errorReason;
        if (!errorToken.empty())
            message += " (at '" + errorToken + "')";
        return message;
    }
};

}  // namespace CyberX3D
