// The parser's view of a script: expanded tokens with lookahead, and the value forms shared by
// every statement (numeric expressions, style expressions, texts, names, common options).
//
// Expressions are 32-bit unsigned with C precedence: unary - ~ +, then * /, + -, &, |.
// Identifiers in them are the built-in constants (Constants.h); anything else is an error.
// Style expressions are terms joined by '|', where "NOT term" removes bits from what the
// statement starts with (a control's default style).
#pragma once

#include "tools/rc/compiler/Preprocessor.h"
#include "win32/kernel/ResourceFormats.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace rc {

struct Number {
    uint32_t value = 0;
    bool isLong = false;  // some literal in it had an L suffix
};

class TokenStream {
public:
    explicit TokenStream(Preprocessor& pp) : pp_(pp) {}

    const Token& peek(size_t ahead = 0);
    Token next();
    bool atEnd() { return peek().kind == TokenKind::End; }

    bool acceptWord(std::string_view word);
    bool acceptPunct(std::string_view p);
    void expectPunct(std::string_view p, std::string_view context);
    // BEGIN or '{' / END or '}'.
    bool atBegin();
    void expectBegin(std::string_view context);
    bool acceptEnd();

    Number expression();
    uint32_t value32() { return expression().value; }
    // A value that must fit 16 bits, unsigned or negative (-1 is 0xFFFF).
    uint16_t value16(std::string_view what);
    int16_t signed16(std::string_view what);
    uint32_t style(uint32_t initial);
    bool atString() { return peek().kind == TokenKind::String; }
    // A string literal as cp1252.
    std::string text(std::string_view what);
    // A string, an identifier that names nothing (a name), or an expression (an ordinal).
    korvelin::ResourceNameOrOrdinal nameOrOrdinal(std::string_view what);

    // Memory flags of old scripts (PRELOAD, DISCARDABLE, ...) mean nothing here.
    void skipMemoryFlags();
    // LANGUAGE, CHARACTERISTICS, VERSION in a resource's header; true when one was read.
    bool commonOption(uint16_t& language);
    uint16_t languageArguments();

    [[noreturn]] void error(const std::string& message);
    [[noreturn]] static void errorAt(const Token& t, const std::string& message);
    static std::string describe(const Token& t);
    Preprocessor& preprocessor() { return pp_; }

private:
    Number orExpr();
    Number andExpr();
    Number additive();
    Number multiplicative();
    Number unary();
    Number primary();

    Preprocessor& pp_;
    std::deque<Token> ahead_;
    // Nesting of parentheses and prefix operators in the expression being read.
    int depth_ = 0;
};

}  // namespace rc
