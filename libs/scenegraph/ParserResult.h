// What a parse reports: success, and for a failure the line and three texts.
#pragma once

#include <string>
#include <vector>

namespace CyberX3D {

struct ParserResult {
    bool ok = false;
    int lineNumber = 0;           // 1-based line of the error; 0 when it has none
    std::string errorReason;      // what is wrong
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
        errorToken.clear();
        errorLineString.clear();
        skipped.clear();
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
