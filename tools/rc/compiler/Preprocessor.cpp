/*
 * Supplies one stream of tokens from a script and the files it includes, with directives carried
 * out and macros replaced. next() serves queued expansion tokens first, then reads the lexer on
 * top of the frame stack, and falls back to the including file when a file ends. directive()
 * updates the state that steers this: the frames, the macro table and the conditionals, whose top
 * entry decides whether text is skipped. Conditions go through evaluateCondition to
 * ConditionParser. start() must come before next(), which reports the end when no frame is open.
 */
#include "tools/rc/compiler/Preprocessor.h"

#include <algorithm>
#include <cstdint>

namespace rc {

namespace {

// The script itself takes one of these places, which leaves 31 for nested includes.
constexpr size_t kMaxIncludeDepth = 32;
constexpr size_t kExpansionBudget = 100000;

// Headers of the Windows SDK and MFC that scripts traditionally include for their constants.
bool isKnownSystemHeader(std::string name)
{
    // Only the last path component counts, in lower case, so `sdk\WinRes.h` is compared as
    // `winres.h`.
    std::replace(name.begin(), name.end(), '\\', '/');
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(c < 0x80 ? std::tolower(c) : c); });
    static const char* const kHeaders[] = {"windows.h", "winres.h", "winresrc.h", "afxres.h", "winuser.h",
                                           "winuser.rh", "commctrl.h", "richedit.h", "dlgs.h", "winnt.h",
                                           "winver.h", "afxres.rc"};
    for (const char* h : kHeaders)
        if (name == h)
            return true;
    return false;
}

std::string trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Integer expressions of #if, evaluated as C does in 64 bits. Macros are already expanded and
// `defined` replaced; a remaining identifier is 0.
class ConditionParser {
public:
    // The tokens are held by reference and must outlive the parser; evaluateCondition creates and
    // uses it within one statement.
    ConditionParser(const std::vector<Token>& tokens, const SourceLocation& where) : t_(tokens), where_(where) {}

    // Parses and computes in one pass. Each method from logicalOr down to unary handles one
    // precedence level and gets its operands from the next tighter one, so in `1 + 2 * 3`
    // multiplicative returns 6 before additive adds it to 1.
    int64_t parse()
    {
        int64_t v = logicalOr();
        // Tokens are left over when two values stand without an operator, as in `1 2`, or when a
        // closing parenthesis has no partner.
        if (pos_ != t_.size())
            fail("unexpected '" + describe(t_[pos_]) + "' in #if");
        return v;
    }

private:
    static std::string describe(const Token& t)
    {
        return t.kind == TokenKind::String ? std::string("string") : t.text;
    }
    [[noreturn]] void fail(const std::string& message) const { throw CompileError(where_, message); }
    bool accept(const char* op)
    {
        if (pos_ < t_.size() && t_[pos_].isPunct(op)) {
            ++pos_;
            return true;
        }
        return false;
    }
    static int64_t wrap(uint64_t v) { return static_cast<int64_t>(v); }

    int64_t logicalOr()
    {
        int64_t v = logicalAnd();
        while (accept("||")) {
            // The right side is read into its own variable because reading it also consumes its
            // tokens. Writing `v || logicalAnd()` would leave them unread whenever v is already
            // true.
            int64_t r = logicalAnd();
            v = (v || r) ? 1 : 0;
        }
        return v;
    }
    int64_t logicalAnd()
    {
        int64_t v = bitOr();
        while (accept("&&")) {
            int64_t r = bitOr();
            v = (v && r) ? 1 : 0;
        }
        return v;
    }
    int64_t bitOr()
    {
        int64_t v = bitXor();
        while (accept("|"))
            v |= bitXor();
        return v;
    }
    int64_t bitXor()
    {
        int64_t v = bitAnd();
        while (accept("^"))
            v ^= bitAnd();
        return v;
    }
    int64_t bitAnd()
    {
        int64_t v = equality();
        while (accept("&"))
            v &= equality();
        return v;
    }
    int64_t equality()
    {
        int64_t v = relational();
        for (;;) {
            if (accept("=="))
                v = v == relational();
            else if (accept("!="))
                v = v != relational();
            else
                return v;
        }
    }
    int64_t relational()
    {
        int64_t v = shift();
        for (;;) {
            if (accept("<="))
                v = v <= shift();
            else if (accept(">="))
                v = v >= shift();
            else if (accept("<"))
                v = v < shift();
            else if (accept(">"))
                v = v > shift();
            else
                return v;
        }
    }
    int64_t shift()
    {
        int64_t v = additive();
        for (;;) {
            if (accept("<<"))
                v = wrap(static_cast<uint64_t>(v) << (additive() & 63));
            else if (accept(">>"))
                v = v >> (additive() & 63);
            else
                return v;
        }
    }
    int64_t additive()
    {
        int64_t v = multiplicative();
        for (;;) {
            // Sums are formed as unsigned, where overflow wraps around; signed overflow would be
            // undefined behaviour.
            if (accept("+"))
                v = wrap(static_cast<uint64_t>(v) + static_cast<uint64_t>(multiplicative()));
            else if (accept("-"))
                v = wrap(static_cast<uint64_t>(v) - static_cast<uint64_t>(multiplicative()));
            else
                return v;
        }
    }
    int64_t multiplicative()
    {
        int64_t v = unary();
        for (;;) {
            if (accept("*")) {
                v = wrap(static_cast<uint64_t>(v) * static_cast<uint64_t>(unary()));
            } else if (accept("/")) {
                v = divide(v, unary(), false);
            } else if (accept("%")) {
                v = divide(v, unary(), true);
            } else {
                return v;
            }
        }
    }
    int64_t divide(int64_t a, int64_t b, bool remainder)
    {
        if (b == 0)
            fail("division by zero in #if");
        // The smallest 64-bit value divided by -1 does not fit in int64_t and can trap, for `%` as
        // well as `/`. Negating as unsigned wraps instead, and the remainder is 0 for every a.
        if (b == -1)
            return remainder ? 0 : wrap(0 - static_cast<uint64_t>(a));
        return remainder ? a % b : a / b;
    }
    int64_t unary()
    {
        // Every level of parentheses and every prefix operator passes here.
        const ExpressionLevel level(depth_);
        // The depth falls again when a level returns, so only nesting counts: `1 + 1 + 1` stays at
        // 1, while `((1))` reaches 3. The 257th open level is refused.
        if (level.TooDeep())
            fail("expression nested too deeply");
        if (accept("!"))
            return !unary();
        if (accept("~"))
            return ~unary();
        if (accept("-"))
            return wrap(0 - static_cast<uint64_t>(unary()));
        if (accept("+"))
            return unary();
        return primary();
    }
    int64_t primary()
    {
        if (pos_ >= t_.size())
            fail("incomplete #if expression");
        const Token& t = t_[pos_++];
        if (t.kind == TokenKind::Number)
            return t.number;
        if (t.kind == TokenKind::Identifier)
            return 0;
        if (t.isPunct("(")) {
            // Restarts at the loosest level but does not call parse(), which would insist that the
            // tokens end here and reject the closing parenthesis.
            int64_t v = logicalOr();
            if (!accept(")"))
                fail("missing ')' in #if");
            return v;
        }
        fail("unexpected '" + describe(t) + "' in #if");
    }

    const std::vector<Token>& t_;
    SourceLocation where_;
    size_t pos_ = 0;
    int depth_ = 0;
};

}  // namespace

struct Preprocessor::Frame {
    std::unique_ptr<Lexer> lexer;
    std::string path;
    // Size of conditionals_ when this file was opened. Entries below it belong to the including
    // files, so this file can neither close nor continue them.
    size_t conditionalBase = 0;
};

Preprocessor::Preprocessor(FileSystem& files, std::vector<std::string> includeDirs)
    : files_(files), includeDirs_(std::move(includeDirs))
{
    Token one;
    one.kind = TokenKind::Number;
    one.number = 1;
    one.text = "1";
    // With a body of 1, both `#ifdef RC_INVOKED` and `#if RC_INVOKED` hold.
    macros_["RC_INVOKED"].body.push_back(one);
}

// Defined here because destroying the unique_ptr elements of frames_ needs the complete Frame,
// which the header only declares.
Preprocessor::~Preprocessor() = default;

bool Preprocessor::readFile(const std::string& path, std::string& content, std::string& error)
{
    if (!files_.read(path, content, error))
        return false;
    // Each path is listed once, in the order of first reading; a failed read leaves no entry.
    if (std::find(filesRead_.begin(), filesRead_.end(), path) == filesRead_.end())
        filesRead_.push_back(path);
    return true;
}

void Preprocessor::start(const std::string& path)
{
    // No #include line asked for the script, so an error in opening it is reported at the script's
    // own path with 0.
    pushFile(path, SourceLocation{std::make_shared<const std::string>(path), 0});
}

void Preprocessor::pushFile(const std::string& path, const SourceLocation& from)
{
    if (onceFiles_.count(path))
        return;
    if (frames_.size() >= kMaxIncludeDepth)
        throw CompileError(from, "#include nested too deeply");
    std::string content, error;
    if (!readFile(path, content, error))
        throw CompileError(from, "cannot open '" + path + "': " + error);
    auto frame = std::make_unique<Frame>();
    frame->lexer = std::make_unique<Lexer>(std::make_shared<const std::string>(path), std::move(content));
    frame->path = path;
    frame->conditionalBase = conditionals_.size();
    frames_.push_back(std::move(frame));
}

Token Preprocessor::next()
{
    for (;;) {
        // Queued tokens are already fully expanded and go out without another macro lookup.
        // Looking them up again would restart names that expand() left alone to stop recursion.
        if (!pending_.empty()) {
            Token t = std::move(pending_.front());
            pending_.pop_front();
            return t;
        }
        if (frames_.empty()) {
            Token end;
            end.where = lastLocation_;
            return end;
        }
        Frame& f = *frames_.back();
        // A skipped block is not split into tokens; the lexer jumps to the next directive, which
        // may end the block. Includes are ignored while skipping, so the open conditional found at
        // the end of the file belongs to this file.
        if (!active() && !f.lexer->skipToDirective())
            throw CompileError(conditionals_.back().where, "#if without #endif");
        Token t = f.lexer->next();
        if (t.kind == TokenKind::End) {
            // Catches the other case, where the unclosed block was being read and not skipped.
            if (conditionals_.size() > f.conditionalBase)
                throw CompileError(conditionals_.back().where, "#if without #endif");
            lastLocation_ = t.where;
            // This destroys the frame that f refers to, so f must not be used afterwards.
            frames_.pop_back();
            continue;
        }
        lastLocation_ = t.where;
        if (t.isPunct("#") && t.startOfLine) {
            directive();
            continue;
        }
        if (t.kind == TokenKind::Identifier && macros_.count(t.text)) {
            std::vector<Token> out;
            std::set<std::string> expanding;
            size_t budget = kExpansionBudget;
            expand(t, out, expanding, budget);
            pending_.insert(pending_.end(), out.begin(), out.end());
            continue;
        }
        return t;
    }
}

// Appends the full expansion of one token to out. A name already in expanding is emitted
// unchanged, so with A defined as B and B as A, a use of A yields A. The budget counts calls and
// stops growth by doubling: if each macro names the previous one twice, sixteen such steps need
// 131071 calls, more than the 100000 allowed.
void Preprocessor::expand(const Token& use, std::vector<Token>& out, std::set<std::string>& expanding, size_t& budget)
{
    if (budget == 0)
        throw CompileError(use.where, "macro expansion too large");
    --budget;
    auto it = use.kind == TokenKind::Identifier ? macros_.find(use.text) : macros_.end();
    if (it == macros_.end() || expanding.count(use.text)) {
        out.push_back(use);
        return;
    }
    if (it->second.functionLike)
        throw CompileError(use.where, "function-like macro '" + use.text + "' is not supported");
    expanding.insert(use.text);
    // Copy: an expansion never changes the table, but keep the body safe from rehashing anyway.
    const std::vector<Token> body = it->second.body;
    for (Token t : body) {
        // Expanded tokens carry the place of the use, not of the #define, also through nested
        // macros. Error messages depend on this, and so does the lookup of data files, which
        // begins in the folder of the token's file.
        t.where = use.where;
        t.startOfLine = false;
        expand(t, out, expanding, budget);
    }
    // The name is blocked only inside its own expansion, so a second use beside the first expands
    // normally.
    expanding.erase(use.text);
}

void Preprocessor::directive()
{
    Lexer& lx = *frames_.back()->lexer;
    Token name;
    if (!lx.nextOnLine(name))
        return;  // a lone '#'
    if (name.kind != TokenKind::Identifier) {
        if (active())
            throw CompileError(name.where, "invalid preprocessor directive");
        lx.skipLine();
        return;
    }
    const std::string& d = name.text;
    const size_t base = frames_.back()->conditionalBase;
    if (d == "if" || d == "ifdef" || d == "ifndef") {
        if (!active()) {
            // Marking it as taken, with an inactive parent, keeps later #elif and #else branches
            // closed too. The condition is not evaluated, so errors in it go unreported.
            conditionals_.push_back({false, false, true, false, name.where});
        } else {
            bool v;
            if (d == "if") {
                v = evaluateCondition(name);
            } else {
                Token id;
                if (!lx.nextOnLine(id) || id.kind != TokenKind::Identifier)
                    throw CompileError(name.where, "#" + d + " needs a macro name");
                // For #ifdef the right side is true, so the name must exist; for #ifndef it is
                // false, so the name must be absent.
                v = (macros_.count(id.text) != 0) == (d == "ifdef");
            }
            conditionals_.push_back({v, true, v, false, name.where});
        }
        lx.skipLine();
        return;
    }
    if (d == "elif" || d == "else" || d == "endif") {
        // Comparing with base and not with 0 stops an included file from ending a block that its
        // includer opened.
        if (conditionals_.size() <= base)
            throw CompileError(name.where, "#" + d + " without #if");
        Conditional& c = conditionals_.back();
        if (d == "endif") {
            conditionals_.pop_back();
        } else {
            if (c.elseSeen)
                throw CompileError(name.where, "#" + d + " after #else");
            if (d == "else") {
                c.elseSeen = true;
                c.active = c.parentActive && !c.taken;
            } else {
                // The order matters: once a branch was taken, the && chain ends before
                // evaluateCondition, so a later #elif is neither computed nor checked.
                c.active = c.parentActive && !c.taken && evaluateCondition(name);
            }
            c.taken = c.taken || c.active;
        }
        lx.skipLine();
        return;
    }
    if (!active()) {
        lx.skipLine();
        return;
    }
    if (d == "define") {
        Token id;
        if (!lx.nextOnLine(id) || id.kind != TokenKind::Identifier)
            throw CompileError(name.where, "#define needs a macro name");
        Macro m;
        // Asked before another token is read, because in C only a parenthesis directly after the
        // name makes the macro function-like: `A(x)` does, `A (1)` does not.
        m.functionLike = lx.nextCharIs('(');
        Token t;
        if (m.functionLike) {
            // Parameter names are read and dropped, since expand() refuses any use of such a
            // macro.
            do {
                if (!lx.nextOnLine(t))
                    throw CompileError(id.where, "missing ')' in macro parameters");
            } while (!t.isPunct(")"));
        }
        while (lx.nextOnLine(t))
            m.body.push_back(t);
        // A second #define of a name silently replaces the first.
        macros_[id.text] = std::move(m);
        lx.skipLine();
    } else if (d == "undef") {
        Token id;
        if (!lx.nextOnLine(id) || id.kind != TokenKind::Identifier)
            throw CompileError(name.where, "#undef needs a macro name");
        macros_.erase(id.text);
        lx.skipLine();
    } else if (d == "include") {
        // The rest of the line is taken as text, so macros in it are not expanded. The line must
        // be finished before include() opens a new frame, so that this file later resumes on the
        // following line.
        std::string spec = trim(lx.restOfLine());
        lx.skipLine();
        include(name, spec);
    } else if (d == "pragma") {
        std::string text = trim(lx.restOfLine());
        lx.skipLine();
        pragma(name, text);
    } else if (d == "error") {
        throw CompileError(name.where, "#error " + trim(lx.restOfLine()));
    } else if (d == "line") {
        lx.skipLine();
    } else {
        throw CompileError(name.where, "unknown directive #" + d);
    }
}

void Preprocessor::include(const Token& directiveToken, const std::string& spec)
{
    const char close = spec.empty() ? 0 : (spec[0] == '"' ? '"' : (spec[0] == '<' ? '>' : 0));
    size_t end = close ? spec.find(close, 1) : std::string::npos;
    // An end of 1 means an empty name, as in `""`. For `<a.h>` the closing bracket is at 4, so the
    // name is the 3 characters from position 1; text after it is ignored.
    if (!close || end == std::string::npos || end == 1)
        throw CompileError(directiveToken.where, "#include expects \"file\" or <file>");
    const std::string name = spec.substr(1, end - 1);
    std::vector<std::string> candidates;
    if (close == '"')
        candidates.push_back(JoinPath(FolderOf(frames_.back()->path), name));
    for (const std::string& dir : includeDirs_)
        candidates.push_back(JoinPath(dir, name));
    for (const std::string& c : candidates) {
        if (files_.exists(c)) {
            pushFile(c, directiveToken.where);
            return;
        }
    }
    // Asked only after the search, so a real header in an include folder wins over the built-in
    // list.
    if (isKnownSystemHeader(name))
        return;
    throw CompileError(directiveToken.where, "cannot find include file '" + name + "'");
}

void Preprocessor::pragma(const Token& directiveToken, const std::string& text)
{
    if (text == "once") {
        // The path text is the key, so pushFile skips the file only when it is reached by the same
        // spelling.
        onceFiles_.insert(frames_.back()->path);
        return;
    }
    if (text.compare(0, 9, "code_page") != 0)
        return;  // other pragmas mean nothing here
    size_t open = text.find('('), close = text.find(')');
    // In `code_page(1252)` the parentheses are at 9 and 14, so 4 characters from position 10 are
    // taken. Missing parentheses give an empty argument, which is refused below.
    std::string arg = (open != std::string::npos && close != std::string::npos && close > open)
                          ? trim(text.substr(open + 1, close - open - 1))
                          : std::string();
    if (arg == "1252")
        frames_.back()->lexer->setEncoding(Lexer::Encoding::Cp1252);
    else if (arg == "65001")
        frames_.back()->lexer->setEncoding(Lexer::Encoding::Utf8);
    else
        throw CompileError(directiveToken.where, "unsupported code page '" + arg + "' (1252 and 65001 are)");
}

bool Preprocessor::evaluateCondition(const Token& directiveToken)
{
    Lexer& lx = *frames_.back()->lexer;
    std::vector<Token> raw;
    Token t;
    while (lx.nextOnLine(t))
        raw.push_back(t);
    std::vector<Token> tokens;
    // One budget covers the whole condition, unlike next(), which gives each macro use a new one.
    size_t budget = kExpansionBudget;
    for (size_t i = 0; i < raw.size(); ++i) {
        // Handled on the raw tokens, before expansion: with X defined as 1, `defined(X)` would
        // otherwise turn into `defined(1)`.
        if (raw[i].kind == TokenKind::Identifier && raw[i].text == "defined") {
            bool paren = i + 1 < raw.size() && raw[i + 1].isPunct("(");
            size_t at = i + (paren ? 2 : 1);
            if (at >= raw.size() || raw[at].kind != TokenKind::Identifier || (paren && (at + 1 >= raw.size() || !raw[at + 1].isPunct(")"))))
                throw CompileError(raw[i].where, "'defined' needs a macro name");
            Token v;
            v.kind = TokenKind::Number;
            v.number = macros_.count(raw[at].text) ? 1 : 0;
            v.text = v.number ? "1" : "0";
            v.where = raw[i].where;
            tokens.push_back(v);
            // Leaves i on the last token used, as the loop adds one more. For `defined ( X )`
            // starting at 0, at is 2 and i becomes 3.
            i = paren ? at + 1 : at;
            continue;
        }
        std::set<std::string> expanding;
        expand(raw[i], tokens, expanding, budget);
    }
    // Also reached when the line has only macros with empty bodies.
    if (tokens.empty())
        throw CompileError(directiveToken.where, "#" + directiveToken.text + " without an expression");
    return ConditionParser(tokens, directiveToken.where).parse() != 0;
}

}  // namespace rc
