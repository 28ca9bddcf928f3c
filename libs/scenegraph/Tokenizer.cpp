/*
 * Splits VRML text into tokens with one token of lookahead, and plays recorded tokens back through
 * the same interface. In Tokenizer, peek scans into mNext only when that slot is empty, and take
 * hands the token over and marks the slot empty. scan skips blanks and comments, then moves mPos
 * past one token while mLine is kept in step.
 */
#include "libs/scenegraph/Tokenizer.h"

namespace CyberX3D {

namespace {

// The parameter is unsigned because bytes from 0x80 up would be negative in a signed char and
// count as space. Control characters, NUL included, are space too.
bool isSpace(unsigned char c)
{
    return c <= 0x20 || c == ',' || c == 0x7F;
}

// Each character listed here must also be skipped as space or comment, or have its own case in
// scan. Otherwise a word could start on it, come out empty and leave mPos where it was.
bool endsWord(unsigned char c)
{
    return isSpace(c) || c == '{' || c == '}' || c == '[' || c == ']' || c == '"' || c == '#';
}

}  // namespace

std::string Token::describe() const
{
    switch (kind) {
    case Kind::Word:
        return text;
    case Kind::String:
        return '"' + text + '"';
    case Kind::OpenBrace:
        return "{";
    case Kind::CloseBrace:
        return "}";
    case Kind::OpenBracket:
        return "[";
    case Kind::CloseBracket:
        return "]";
    case Kind::End:
        break;
    }
    // The End token of a TokenReplay carries a closing brace as text, so the end of a recorded
    // body is described as that brace.
    return text.empty() ? "end of file" : text;
}

Tokenizer::Tokenizer(std::string_view text) : mText(text)
{
}

const Token& Tokenizer::peek()
{
    if (!mHasNext) {
        scan(mNext);
        mHasNext = true;
    }
    return mNext;
}

Token Tokenizer::take()
{
    peek();
    mHasNext = false;
    // A reference obtained from peek now shows a moved-from token; the next scan clears and
    // refills it.
    return std::move(mNext);
}

void Tokenizer::skipSpaceAndComments()
{
    while (mPos < mText.size()) {
        const unsigned char c = static_cast<unsigned char>(mText[mPos]);
        // Line ends are tested before isSpace, which accepts them too but would not count the
        // line.
        if (c == '\n') {
            ++mLine;
            ++mPos;
        } else if (c == '\r') {
            // "\r\n" is one line end, a lone "\r" another.
            ++mLine;
            ++mPos;
            if (mPos < mText.size() && mText[mPos] == '\n')
                ++mPos;
        } else if (isSpace(c)) {
            ++mPos;
        } else if (c == '#') {
            while (mPos < mText.size() && mText[mPos] != '\n' && mText[mPos] != '\r')
                ++mPos;
        } else {
            return;
        }
    }
}

void Tokenizer::scan(Token& token)
{
    skipSpaceAndComments();
    token.text.clear();
    // Taken after the skip, so line and offset belong to the token's first byte; an unterminated
    // string is reported at its opening quote.
    token.line = mLine;
    token.offset = mPos;
    if (mPos >= mText.size()) {
        token.kind = Token::Kind::End;
        return;
    }
    const char c = mText[mPos];
    switch (c) {
    case '{':
        token.kind = Token::Kind::OpenBrace;
        ++mPos;
        return;
    case '}':
        token.kind = Token::Kind::CloseBrace;
        ++mPos;
        return;
    case '[':
        token.kind = Token::Kind::OpenBracket;
        ++mPos;
        return;
    case ']':
        token.kind = Token::Kind::CloseBracket;
        ++mPos;
        return;
    case '"': {
        token.kind = Token::Kind::String;
        ++mPos;
        // Only \" and \\ are escapes; a backslash before anything else stays as written, so
        // that paths with backslashes survive.
        while (true) {
            if (mPos >= mText.size())
                throw ParseError(ParseReason::UnterminatedString, {}, "\"", token.line, token.offset);
            const char s = mText[mPos];
            if (s == '"') {
                ++mPos;
                return;
            }
            if (s == '\\' && mPos + 1 < mText.size() && (mText[mPos + 1] == '"' || mText[mPos + 1] == '\\')) {
                token.text += mText[mPos + 1];
                mPos += 2;
                continue;
            }
            // Of a "\r\n" pair only the "\n" counts, so the pair adds one line.
            if (s == '\n' || (s == '\r' && !(mPos + 1 < mText.size() && mText[mPos + 1] == '\n')))
                ++mLine;
            token.text += s;
            ++mPos;
        }
    }
    default:
        break;
    }
    token.kind = Token::Kind::Word;
    const std::size_t start = mPos;
    while (mPos < mText.size() && !endsWord(static_cast<unsigned char>(mText[mPos])))
        ++mPos;
    token.text.assign(mText.substr(start, mPos - start));
}

// An offset on a line end gives the line it closes: in "ab\ncd", offset 2 gives "ab" and offset 4
// gives "cd". The result is a view into text.
std::string_view Tokenizer::LineAt(std::string_view text, std::size_t offset)
{
    if (offset > text.size())
        offset = text.size();
    std::size_t begin = offset;
    while (begin > 0 && text[begin - 1] != '\n' && text[begin - 1] != '\r')
        --begin;
    std::size_t end = offset;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r')
        ++end;
    return text.substr(begin, end - begin);
}

// Keeps a reference to the vector, which must outlive the replay.
TokenReplay::TokenReplay(const std::vector<Token>& tokens, int endLine, std::size_t endOffset) : mTokens(tokens)
{
    mEnd.kind = Token::Kind::End;
    mEnd.text.assign(1, '}');  // a recorded body ends at its closing brace
    mEnd.line = endLine;
    mEnd.offset = endOffset;
}

const Token& TokenReplay::peek()
{
    return mPos < mTokens.size() ? mTokens[mPos] : mEnd;
}

Token TokenReplay::take()
{
    // Copies instead of moving, so the recorded body can be replayed again. At the end mPos stays
    // put and each further call returns End.
    return mPos < mTokens.size() ? mTokens[mPos++] : mEnd;
}

}  // namespace CyberX3D
