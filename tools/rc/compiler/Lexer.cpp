/*
 * Cuts script text into tokens. All reading moves one cursor, `pos_`, with `line_` kept in step
 * for messages and `atLineStart_` telling whether the next token opens a line. next() and
 * nextOnLine() skip blanks and comments, then lexToken() chooses a reader by the first character.
 * The raw line functions move the same cursor, so a caller can switch between tokens and plain
 * text. Bad input is thrown as a CompileError.
 */
#include "tools/rc/compiler/Lexer.h"

#include "win32/kernel/CodePage.h"

#include <cstdio>

namespace rc {

namespace {

// Plain ranges instead of <cctype> keep the locale out, and let the -1 that peek() gives at the
// end match nothing.
bool isIdentStart(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentChar(int c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
int hexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool Token::isWord(std::string_view word) const
{
    if (kind != TokenKind::Identifier || text.size() != word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (upperAscii(text[i]) != upperAscii(word[i]))
            return false;
    return true;
}

Lexer::Lexer(std::shared_ptr<const std::string> file, std::string text)
    : file_(std::move(file)), text_(std::move(text))
{
    // Left in, the mark's first byte would reach lexToken() as an unexpected character.
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos_ = 3;
}

int Lexer::peek(size_t ahead) const
{
    size_t at = pos_ + ahead;
    // The cast keeps bytes from 0x80 up positive; a signed 0xFF would look like the -1 for the
    // end.
    return at < text_.size() ? static_cast<unsigned char>(text_[at]) : -1;
}

void Lexer::error(const std::string& message) const
{
    throw CompileError(location(), message);
}

void Lexer::skipBlanks(bool stopAtNewline)
{
    for (;;) {
        int c = peek();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            // Taking '\r' as a blank makes CRLF line ends behave like LF.
            ++pos_;
        } else if (c == '\\' && (peek(1) == '\n' || (peek(1) == '\r' && peek(2) == '\n'))) {
            // A splice is a blank even when stopping at newlines, so a directive can continue on
            // the next physical line. `line_` advances, but `atLineStart_` stays as it was because
            // the logical line goes on.
            pos_ += peek(1) == '\n' ? 2 : 3;
            ++line_;
        } else if (c == '\n') {
            // The newline stays unread: nextOnLine() tests for it and skipLine() still has to step
            // over it.
            if (stopAtNewline)
                return;
            ++pos_;
            ++line_;
            atLineStart_ = true;
        } else if (c == '/' && peek(1) == '/') {
            while (peek() != -1 && peek() != '\n')
                ++pos_;
        } else if (c == '/' && peek(1) == '*') {
            // Kept for the error, which is only noticed at the end of the text, perhaps far below
            // the opening. Newlines inside the comment are counted but do not set `atLineStart_`.
            const int startLine = line_;
            pos_ += 2;
            while (!(peek() == '*' && peek(1) == '/')) {
                if (peek() == -1)
                    throw CompileError({file_, startLine}, "unterminated comment");
                if (peek() == '\n')
                    ++line_;
                ++pos_;
            }
            pos_ += 2;
        } else {
            return;
        }
    }
}

Token Lexer::next()
{
    skipBlanks(false);
    if (peek() == -1) {
        Token end;
        end.where = location();
        // The end counts as a line start, so a caller reading up to the next line start stops here
        // too.
        end.startOfLine = true;
        return end;
    }
    return lexToken();
}

bool Lexer::nextOnLine(Token& out)
{
    skipBlanks(true);
    if (peek() == -1 || peek() == '\n')
        return false;
    out = lexToken();
    return true;
}

std::string Lexer::restOfLine()
{
    std::string s;
    for (;;) {
        int c = peek();
        if (c == -1 || c == '\n')
            break;
        // The splice leaves nothing behind: "ab\", a line break and "cd" give "abcd".
        if (c == '\\' && (peek(1) == '\n' || (peek(1) == '\r' && peek(2) == '\n'))) {
            pos_ += peek(1) == '\n' ? 2 : 3;
            ++line_;
            continue;
        }
        s.push_back(static_cast<char>(c));
        ++pos_;
    }
    if (!s.empty() && s.back() == '\r')
        s.pop_back();
    return s;
}

void Lexer::skipLine()
{
    // Going through restOfLine() skips spliced continuation lines along with the first.
    restOfLine();
    if (peek() == '\n') {
        ++pos_;
        ++line_;
    }
    atLineStart_ = true;
}

bool Lexer::skipToDirective()
{
    for (;;) {
        // A local index looks ahead, so `pos_` stays before the '#' and the next token read is the
        // '#' itself. The test starts at the cursor, which should therefore be at the start of a
        // line.
        size_t p = pos_;
        while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t' || text_[p] == '\r'))
            ++p;
        if (p >= text_.size())
            return false;
        if (text_[p] == '#') {
            atLineStart_ = true;
            return true;
        }
        skipLine();
    }
}

Token Lexer::lexToken()
{
    Token t;
    t.where = location();
    // Handed to this token and cleared, so later tokens on the line do not carry it.
    t.startOfLine = atLineStart_;
    atLineStart_ = false;
    const int c = peek();
    // Tested before identifiers, because L could start one. With a blank, as in L "x", the result
    // is an identifier and a narrow string.
    if (c == 'L' && peek(1) == '"') {
        ++pos_;
        lexString(t, true);
    } else if (isIdentStart(c)) {
        t.kind = TokenKind::Identifier;
        while (isIdentChar(peek()))
            t.text.push_back(text_[pos_++]);
    } else if (c >= '0' && c <= '9') {
        lexNumber(t);
    } else if (c == '"') {
        lexString(t, false);
    } else {
        static const char* const kTwoChar[] = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||"};
        t.kind = TokenKind::Punct;
        // Two-character operators are tried first; otherwise "<<" would come out as two "<"
        // tokens.
        for (const char* op : kTwoChar) {
            if (c == op[0] && peek(1) == op[1]) {
                t.text.assign(op, 2);
                pos_ += 2;
                return t;
            }
        }
        static const std::string_view kOneChar = ",(){}|&+-*/%~!<>=^#?:;.";
        if (c < 0x80 && kOneChar.find(static_cast<char>(c)) != std::string_view::npos) {
            t.text = std::string(1, static_cast<char>(c));
            ++pos_;
            return t;
        }
        char buf[64];
        if (c >= 0x21 && c < 0x7F)
            std::snprintf(buf, sizeof buf, "unexpected character '%c'", c);
        else
            std::snprintf(buf, sizeof buf, "unexpected character 0x%02X", c);
        error(buf);
    }
    return t;
}

void Lexer::lexNumber(Token& t)
{
    t.kind = TokenKind::Number;
    const size_t start = pos_;
    uint64_t v = 0;
    // Only the 0x prefix changes the base; a plain leading zero does not, so 010 is ten.
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
        pos_ += 2;
        if (hexValue(peek()) < 0)
            error("invalid hexadecimal number");
        while (hexValue(peek()) >= 0) {
            v = v * 16 + static_cast<uint64_t>(hexValue(peek()));
            // Checking after each digit keeps `v` far from the 64-bit limit and makes the final
            // cast lossless. 0xFFFFFFFF passes and 0x100000000 fails at its last digit.
            if (v > 0xFFFFFFFFu)
                error("number too large");
            ++pos_;
        }
    } else {
        while (peek() >= '0' && peek() <= '9') {
            v = v * 10 + static_cast<uint64_t>(peek() - '0');
            if (v > 0xFFFFFFFFu)
                error("number too large");
            ++pos_;
        }
    }
    // Suffix letters may come in any order and number; U is accepted but not recorded, so 7UL is
    // simply a long 7.
    while (peek() == 'l' || peek() == 'L' || peek() == 'u' || peek() == 'U') {
        if (peek() == 'l' || peek() == 'L')
            t.isLong = true;
        ++pos_;
    }
    // Catches text glued to a number: 12ab is reported as '12a' and not split into a number and a
    // name.
    if (isIdentChar(peek()))
        error("invalid number '" + text_.substr(start, pos_ - start + 1) + "'");
    t.number = static_cast<uint32_t>(v);
    t.text = text_.substr(start, pos_ - start);
}

void Lexer::appendUnit(Token& t, uint32_t unit)
{
    // Stores a value as it is, without code page conversion, which is why escapes come here.
    // '\777' is 511: too large for a narrow string, fine in a wide one.
    if (t.wide) {
        if (unit > 0xFFFF)
            error("escape value too large");
        t.wideText.push_back(static_cast<char16_t>(unit));
    } else {
        if (unit > 0xFF)
            error("escape value too large");
        t.narrow.push_back(static_cast<char>(unit));
    }
}

void Lexer::appendCodePoint(Token& t, char32_t c)
{
    if (t.wide) {
        // Characters above U+FFFF become a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D
        // and 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            t.wideText.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            t.wideText.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            t.wideText.push_back(static_cast<char16_t>(c));
        }
        return;
    }
    int b = korvelin::UnicodeToCp1252(c);
    if (b < 0) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "character U+%04X has no code page 1252 form", static_cast<unsigned>(c));
        error(buf);
    }
    t.narrow.push_back(static_cast<char>(b));
}

void Lexer::lexString(Token& t, bool wide)
{
    t.kind = TokenKind::String;
    t.wide = wide;
    // The cursor must be on the quote here; lexToken() has already stepped over an L prefix.
    ++pos_;  // the opening quote
    for (;;) {
        int c = peek();
        if (c == -1 || c == '\n' || (c == '\r' && peek(1) == '\n'))
            error("unterminated string");
        if (c == '"') {
            ++pos_;
            if (peek() != '"')
                return;
            ++pos_;
            appendUnit(t, '"');
        } else if (c == '\\') {
            ++pos_;
            int e = peek();
            uint32_t v = 0;
            // One-character escapes break out to the shared step below, which consumes the letter
            // and appends `v`. Octal and hex escapes consume their own digits and `continue` past
            // that step.
            switch (e) {
            case 'n': v = '\n'; break;
            case 'r': v = '\r'; break;
            case 't': v = '\t'; break;
            case 'a': v = 7; break;
            case 'b': v = 8; break;
            case 'f': v = 12; break;
            case 'v': v = 11; break;
            case '\\': v = '\\'; break;
            case '"': v = '"'; break;
            case '\'': v = '\''; break;
            default:
                if (e >= '0' && e <= '7') {
                    // At most three digits are taken, so \1234 is the unit 0x53 followed by the
                    // character '4'.
                    for (int i = 0; i < 3 && peek() >= '0' && peek() <= '7'; ++i)
                        v = v * 8 + static_cast<uint32_t>(peek() - '0'), ++pos_;
                    appendUnit(t, v);
                    continue;
                }
                if (e == 'x' || e == 'X') {
                    ++pos_;
                    // The limit decides where the escape ends: \x41B is 'A' and 'B' in a narrow
                    // string, but the single unit 0x41B in a wide one.
                    const int maxDigits = wide ? 4 : 2;
                    int digits = 0;
                    for (; digits < maxDigits && hexValue(peek()) >= 0; ++digits)
                        v = v * 16 + static_cast<uint32_t>(hexValue(peek())), ++pos_;
                    if (digits == 0)
                        error("\\x without hexadecimal digits");
                    appendUnit(t, v);
                    continue;
                }
                if (e == -1 || e == '\n' || e == '\r')
                    error("unterminated string");
                char buf[48];
                if (e >= 0x21 && e < 0x7F)
                    std::snprintf(buf, sizeof buf, "unknown escape sequence '\\%c'", e);
                else
                    std::snprintf(buf, sizeof buf, "unknown escape sequence");
                error(buf);
            }
            ++pos_;
            appendUnit(t, v);
        } else if (c < 0x80) {
            ++pos_;
            appendUnit(t, static_cast<uint32_t>(c));
        } else if (encoding_ == Encoding::Cp1252) {
            ++pos_;
            // A narrow string already holds cp1252 bytes, so the byte is copied; a wide one needs
            // its Unicode value, as 0x80 becomes U+20AC.
            if (wide)
                appendCodePoint(t, korvelin::Cp1252ToUnicode(static_cast<unsigned char>(c)));
            else
                appendUnit(t, static_cast<uint32_t>(c));
        } else {
            char32_t cp;
            size_t used = korvelin::DecodeUtf8(reinterpret_cast<const unsigned char*>(text_.data()) + pos_,
                                               text_.size() - pos_, cp);
            // U+FFFD may itself be written in the script, where it takes three bytes, so only a
            // length of one is treated as a decoding failure.
            if (cp == 0xFFFD && used == 1)
                error("invalid UTF-8 in string");
            pos_ += used;
            appendCodePoint(t, cp);
        }
    }
}

}  // namespace rc
