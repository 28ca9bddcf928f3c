// Where a token came from, and the error a faulty script raises ("file:line: message").
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace rc {

struct SourceLocation {
    std::shared_ptr<const std::string> file;
    int line = 0;

    // "file:line", or only the file for a problem with the file as a whole (line 0).
    std::string describe() const
    {
        std::string f = file ? *file : std::string("<input>");
        return line > 0 ? f + ":" + std::to_string(line) : f;
    }
};

class CompileError : public std::runtime_error {
public:
    CompileError(const SourceLocation& where, const std::string& message)
        : std::runtime_error(where.describe() + ": " + message), where_(where), message_(message)
    {
    }

    const SourceLocation& where() const { return where_; }
    const std::string& message() const { return message_; }

private:
    SourceLocation where_;
    std::string message_;
};

}  // namespace rc
