/*
 * Turns the preprocessor's tokens into the values that statement parsers ask for. Tokens pass
 * through the queue ahead_, which peek() fills and next() drains, so a parser can look before it
 * consumes. Expressions are read by recursive descent, one method per precedence level, from
 * orExpr() down to primary(). Failures throw CompileError at a token's position, so callers need
 * not check results.
 */
#include "tools/rc/compiler/TokenStream.h"

#include "tools/rc/compiler/Constants.h"
#include "win32/kernel/CodePage.h"

#include <cstdio>

namespace rc {

// Reads from the preprocessor only as far as needed. The reference points into the queue: reading
// further ahead keeps it valid, but consuming that token with next() ends it, so callers that need
// the token later copy it.
const Token& TokenStream::peek(size_t ahead)
{
    while (ahead_.size() <= ahead)
        ahead_.push_back(pp_.next());
    return ahead_[ahead];
}

Token TokenStream::next()
{
    peek();
    Token t = std::move(ahead_.front());
    ahead_.pop_front();
    return t;
}

std::string TokenStream::describe(const Token& t)
{
    switch (t.kind) {
    case TokenKind::End: return "end of file";
    case TokenKind::String: return "a string";
    default: return "'" + t.text + "'";
    }
}

void TokenStream::error(const std::string& message)
{
    errorAt(peek(), message);
}

void TokenStream::errorAt(const Token& t, const std::string& message)
{
    throw CompileError(t.where, message);
}

bool TokenStream::acceptWord(std::string_view word)
{
    if (!peek().isWord(word))
        return false;
    next();
    return true;
}

bool TokenStream::acceptPunct(std::string_view p)
{
    if (!peek().isPunct(p))
        return false;
    next();
    return true;
}

void TokenStream::expectPunct(std::string_view p, std::string_view context)
{
    if (!acceptPunct(p))
        error("expected '" + std::string(p) + "' " + std::string(context) + ", found " + describe(peek()));
}

// Consumes nothing, so a caller can test for it while reading options and then take the token
// itself.
bool TokenStream::atBegin()
{
    return peek().isWord("BEGIN") || peek().isPunct("{");
}

void TokenStream::expectBegin(std::string_view context)
{
    if (!atBegin())
        error("expected BEGIN " + std::string(context) + ", found " + describe(peek()));
    next();
}

bool TokenStream::acceptEnd()
{
    if (peek().isWord("END") || peek().isPunct("}")) {
        next();
        return true;
    }
    return false;
}

Number TokenStream::expression()
{
    return orExpr();
}

Number TokenStream::orExpr()
{
    Number v = andExpr();
    while (acceptPunct("|")) {
        Number r = andExpr();
        v = {v.value | r.value, v.isLong || r.isLong};
    }
    return v;
}

Number TokenStream::andExpr()
{
    Number v = additive();
    while (acceptPunct("&")) {
        Number r = additive();
        v = {v.value & r.value, v.isLong || r.isLong};
    }
    return v;
}

// The loop groups from the left, so 10 - 3 - 2 is 5, and results wrap at 32 bits. An L suffix on
// either operand marks the result long, as on the other levels.
Number TokenStream::additive()
{
    Number v = multiplicative();
    for (;;) {
        if (acceptPunct("+")) {
            Number r = multiplicative();
            v = {v.value + r.value, v.isLong || r.isLong};
        } else if (acceptPunct("-")) {
            Number r = multiplicative();
            v = {v.value - r.value, v.isLong || r.isLong};
        } else {
            return v;
        }
    }
}

Number TokenStream::multiplicative()
{
    Number v = unary();
    for (;;) {
        if (acceptPunct("*")) {
            Number r = unary();
            v = {v.value * r.value, v.isLong || r.isLong};
        } else if (peek().isPunct("/")) {
            // The operator is kept so that a division by zero is reported at the '/', since the
            // divisor has been consumed by then.
            Token op = next();
            Number r = unary();
            if (r.value == 0)
                errorAt(op, "division by zero");
            v = {v.value / r.value, v.isLong || r.isLong};
        } else {
            return v;
        }
    }
}

Number TokenStream::unary()
{
    // Every level of parentheses and every prefix operator passes here.
    const ExpressionLevel level(depth_);
    // Each level is a recursive call, so the limit turns endless nesting into a script error
    // before the stack runs out.
    if (level.TooDeep())
        error("expression nested too deeply");
    if (acceptPunct("-")) {
        Number v = unary();
        // Negation wraps: -1 becomes 0xFFFFFFFF, the form value16() and signed16() recognise as
        // negative.
        return {0u - v.value, v.isLong};
    }
    if (acceptPunct("~")) {
        Number v = unary();
        return {~v.value, v.isLong};
    }
    if (acceptPunct("+"))
        return unary();
    return primary();
}

Number TokenStream::primary()
{
    const Token& t = peek();
    if (t.kind == TokenKind::Number) {
        Token n = next();
        return {n.number, n.isLong};
    }
    if (t.isPunct("(")) {
        next();
        Number v = orExpr();
        expectPunct(")", "to close the expression");
        return v;
    }
    if (t.kind == TokenKind::Identifier) {
        uint32_t value;
        if (LookupConstant(t.text, value)) {
            next();
            return {value, false};
        }
        // style() takes NOT before it reads a term, so one that arrives here stands where an
        // ordinary number belongs.
        if (t.isWord("NOT"))
            error("NOT is only allowed in a style");
        error("undefined symbol '" + t.text + "'");
    }
    error("expected a number, found " + describe(t));
}

uint16_t TokenStream::value16(std::string_view what)
{
    const Token at = peek();
    uint32_t v = value32();
    // Accepts 0..0xFFFF and the wrapped negatives from -32768 up. -1 arrives as 0xFFFFFFFF and is
    // cut to 0xFFFF; 70000 lies between the two ranges and is refused.
    if (v > 0xFFFF && v < 0xFFFF8000u)
        errorAt(at, std::string(what) + " does not fit in 16 bits");
    return static_cast<uint16_t>(v);
}

int16_t TokenStream::signed16(std::string_view what)
{
    const Token at = peek();
    uint32_t v = value32();
    // Stricter than value16() at the top: 40000 is refused here rather than becoming negative,
    // while -5 (0xFFFFFFFB) passes and stays -5.
    if (v > 0x7FFF && v < 0xFFFF8000u)
        errorAt(at, std::string(what) + " out of range (-32768..32767)");
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

// Applies the terms from left to right to v, so a later term overrides an earlier one: starting
// from 6, "NOT 2 | 1" gives 4, then 5. Terms are read with andExpr(), which leaves the '|' to this
// loop; expression() would swallow it and then fail on a NOT behind it.
uint32_t TokenStream::style(uint32_t v)
{
    do {
        if (acceptWord("NOT"))
            v &= ~unary().value;
        else
            v |= andExpr().value;
    } while (acceptPunct("|"));
    return v;
}

std::string TokenStream::text(std::string_view what)
{
    if (!atString())
        error("expected " + std::string(what) + " (a string), found " + describe(peek()));
    Token t = next();
    if (!t.wide)
        return t.narrow;
    std::string out;
    for (char16_t c : t.wideText) {
        // Surrogate halves belong to characters outside the 16-bit range, none of which code page
        // 1252 has. A character without a form is an error, not a silent substitute.
        int b = (c >= 0xD800 && c <= 0xDFFF) ? -1 : korvelin::UnicodeToCp1252(c);
        if (b < 0) {
            char buf[80];
            std::snprintf(buf, sizeof buf, "character U+%04X has no code page 1252 form", static_cast<unsigned>(c));
            errorAt(t, buf);
        }
        out.push_back(static_cast<char>(b));
    }
    return out;
}

korvelin::ResourceNameOrOrdinal TokenStream::nameOrOrdinal(std::string_view what)
{
    korvelin::ResourceNameOrOrdinal v;
    v.present = true;
    const Token& t = peek();
    uint32_t constant;
    if (t.kind == TokenKind::String) {
        v.name = text(what);
        // An empty string counts as no value at all.
        v.present = !v.name.empty();
    } else if (t.kind == TokenKind::Identifier && !LookupConstant(t.text, constant)) {
        v.name = next().text;
    } else {
        v.isOrdinal = true;
        v.ordinal = value16(what);
    }
    return v;
}

void TokenStream::skipMemoryFlags()
{
    static const char* const kFlags[] = {"PRELOAD", "LOADONCALL", "FIXED", "MOVEABLE", "DISCARDABLE",
                                         "PURE", "IMPURE", "SHARED", "NONSHARED"};
    // A pass takes at most one flag, since `any` short-circuits the rest; repeating until a pass
    // takes none allows flags in whatever order and number.
    for (;;) {
        bool any = false;
        for (const char* f : kFlags)
            any = any || acceptWord(f);
        if (!any)
            return;
    }
}

uint16_t TokenStream::languageArguments()
{
    const Token at = peek();
    uint32_t primary = value32();
    expectPunct(",", "between language and sublanguage");
    uint32_t sub = value32();
    // The language has 10 bits and the sublanguage 6, packed into one word: 9 and 1 give (1 << 10)
    // | 9 = 0x409.
    if (primary >= 0x400 || sub >= 0x40)
        errorAt(at, "language out of range");
    return static_cast<uint16_t>((sub << 10) | primary);
}

bool TokenStream::commonOption(uint16_t& language)
{
    if (acceptWord("LANGUAGE")) {
        language = languageArguments();
        return true;
    }
    // The value is parsed to move past it and then dropped; `language` stays as it was.
    if (acceptWord("CHARACTERISTICS") || acceptWord("VERSION")) {
        value32();
        return true;
    }
    return false;
}

}  // namespace rc
