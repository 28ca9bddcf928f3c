// The preprocessor of resource scripts: #include, object-like #define and #undef, conditional
// blocks (#if, #ifdef, #ifndef, #elif, #else, #endif), #pragma code_page and #pragma once,
// #error. RC_INVOKED is predefined. Function-like macros may be defined (headers have them) but
// using one is an error.
//
// #include "x" searches the including file's folder, then the include folders; #include <x>
// only the include folders. The standard Windows headers a script names (windows.h, winres.h,
// afxres.h and the like) need not exist: the compiler knows their constants by itself.
#pragma once

#include "tools/rc/compiler/FileSystem.h"
#include "tools/rc/compiler/Lexer.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rc {

// One level of nesting (a parenthesis or a prefix operator) in the expression being read, for as
// long as it is read. Scripts nested deeper than any real one are refused before they run the
// compiler out of stack.
class ExpressionLevel {
public:
    explicit ExpressionLevel(int& depth) : depth_(++depth) {}
    ~ExpressionLevel() { --depth_; }
    ExpressionLevel(const ExpressionLevel&) = delete;
    ExpressionLevel& operator=(const ExpressionLevel&) = delete;
    bool TooDeep() const { return depth_ > 256; }

private:
    int& depth_;
};

class Preprocessor {
public:
    Preprocessor(FileSystem& files, std::vector<std::string> includeDirs);
    ~Preprocessor();

    // Starts reading the script; a missing script is an error.
    void start(const std::string& path);
    // The next token with macros expanded; kind End once every file is read.
    Token next();

    // Every file read so far, the script first.
    const std::vector<std::string>& filesRead() const { return filesRead_; }
    // Reads a file and records it as read.
    bool readFile(const std::string& path, std::string& content, std::string& error);
    const std::vector<std::string>& includeDirs() const { return includeDirs_; }
    FileSystem& files() { return files_; }

private:
    struct Macro {
        std::vector<Token> body;
        bool functionLike = false;
    };
    struct Frame;
    struct Conditional {
        bool active;         // this branch is taken
        bool parentActive;   // the enclosing block is taken
        bool taken;          // some branch so far was taken
        bool elseSeen;
        SourceLocation where;
    };

    bool active() const { return conditionals_.empty() || conditionals_.back().active; }
    void pushFile(const std::string& path, const SourceLocation& from);
    // The directive after a '#' that starts a line.
    void directive();
    void include(const Token& directiveToken, const std::string& spec);
    void pragma(const Token& directiveToken, const std::string& text);
    bool evaluateCondition(const Token& directiveToken);
    void expand(const Token& use, std::vector<Token>& out, std::set<std::string>& active, size_t& budget);

    FileSystem& files_;
    std::vector<std::string> includeDirs_;
    std::vector<std::unique_ptr<Frame>> frames_;
    std::vector<Conditional> conditionals_;
    std::map<std::string, Macro> macros_;
    std::deque<Token> pending_;
    std::set<std::string> onceFiles_;
    std::vector<std::string> filesRead_;
    SourceLocation lastLocation_;
};

}  // namespace rc
