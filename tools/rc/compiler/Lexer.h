// Tokens of a resource script or of a header it includes.
//
// Scripts are UTF-8 (a leading byte-order mark is skipped); `#pragma code_page(1252)` switches a
// file to code page 1252 and `code_page(65001)` back. Narrow string literals become cp1252 bytes
// (a character cp1252 lacks is an error), L"..." literals UTF-16. Escapes are those of the
// resource language: \n \r \t \a \b \f \v \\ \" \' , octal \ooo, hex \xhh (\xhhhh in L"..."),
// and "" for a quote inside a string.
#pragma once

#include "tools/rc/compiler/CompileError.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace rc {

enum class TokenKind { End, Identifier, Number, String, Punct };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;          // identifier or punctuator; the spelling of a number
    uint32_t number = 0;
    bool isLong = false;       // a number with an L suffix
    bool wide = false;         // an L"..." string
    std::string narrow;        // narrow string: cp1252 bytes
    std::u16string wideText;   // wide string: UTF-16 units
    SourceLocation where;
    bool startOfLine = false;

    bool isPunct(std::string_view p) const { return kind == TokenKind::Punct && text == p; }
    // An identifier equal to `word` without regard to case (keywords of the language).
    bool isWord(std::string_view word) const;
};

class Lexer {
public:
    enum class Encoding { Utf8, Cp1252 };

    Lexer(std::shared_ptr<const std::string> file, std::string text);

    // The next token; at the end of the input a token of kind End.
    Token next();
    // Like next(), but answers false, consuming nothing, at the end of the current line.
    bool nextOnLine(Token& out);
    // The raw rest of the current line (line splices joined), without its line break.
    std::string restOfLine();
    // Moves to the start of the next line.
    void skipLine();
    // Skips whole lines until one whose first non-blank character is '#'; false at the end.
    bool skipToDirective();
    // True when the very next character (no blanks between) is `c`.
    bool nextCharIs(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    void setEncoding(Encoding e) { encoding_ = e; }
    SourceLocation location() const { return {file_, line_}; }

private:
    int peek(size_t ahead = 0) const;
    void skipBlanks(bool stopAtNewline);
    Token lexToken();
    void lexNumber(Token& t);
    void lexString(Token& t, bool wide);
    void appendCodePoint(Token& t, char32_t c);
    void appendUnit(Token& t, uint32_t unit);
    [[noreturn]] void error(const std::string& message) const;

    std::shared_ptr<const std::string> file_;
    std::string text_;
    size_t pos_ = 0;
    int line_ = 1;
    bool atLineStart_ = true;
    Encoding encoding_ = Encoding::Utf8;
};

}  // namespace rc
