// The lexical level of the VRML 97 text form: words (names, keywords, numbers), strings, braces and
// brackets. Whitespace includes commas; '#' starts a comment up to the end of the line.
#pragma once

#include "libs/scenegraph/ParseReason.h"

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace CyberX3D {

struct Token {
    enum class Kind { Word, String, OpenBrace, CloseBrace, OpenBracket, CloseBracket, End };

    Kind kind = Kind::End;
    std::string text;         // a word as written; a string's content with its escapes resolved
    int line = 0;             // 1-based line where the token starts
    std::size_t offset = 0;   // byte offset of the token in the source text

    bool isWord(std::string_view word) const { return kind == Kind::Word && text == word; }
    // The token as it stands in the file, for messages.
    std::string describe() const;
};

// A syntax or semantic error at a place in the source text: its reason with the words it names,
// and the English text of both.
class ParseError : public std::exception {
public:
    ParseError(ParseReason reason, std::vector<std::string> arguments, std::string token, int line,
               std::size_t offset)
        : mReason(reason), mArguments(std::move(arguments)), mMessage(FormatParseReason(reason, mArguments)),
          mToken(std::move(token)), mLine(line), mOffset(offset)
    {
    }
    const char* what() const noexcept override { return mMessage.c_str(); }
    ParseReason getReason() const { return mReason; }
    const std::vector<std::string>& getArguments() const { return mArguments; }
    const std::string& getToken() const { return mToken; }
    int getLine() const { return mLine; }
    std::size_t getOffset() const { return mOffset; }

private:
    ParseReason mReason;
    std::vector<std::string> mArguments;
    std::string mMessage;
    std::string mToken;
    int mLine;
    std::size_t mOffset;
};

class TokenSource {
public:
    virtual ~TokenSource() = default;
    virtual const Token& peek() = 0;
    virtual Token take() = 0;
};

// Reads tokens from text in memory. The text must outlive the tokenizer.
class Tokenizer final : public TokenSource {
public:
    explicit Tokenizer(std::string_view text);

    const Token& peek() override;
    Token take() override;

    // The line of the source text that holds the offset, without its line end.
    static std::string_view LineAt(std::string_view text, std::size_t offset);

private:
    void scan(Token& token);
    void skipSpaceAndComments();

    std::string_view mText;
    std::size_t mPos = 0;
    int mLine = 1;
    Token mNext;
    bool mHasNext = false;
};

// Plays back tokens recorded earlier (a PROTO body), ending with an End token.
class TokenReplay final : public TokenSource {
public:
    TokenReplay(const std::vector<Token>& tokens, int endLine, std::size_t endOffset);

    const Token& peek() override;
    Token take() override;
    std::size_t getConsumed() const { return mPos; }

private:
    const std::vector<Token>& mTokens;
    std::size_t mPos = 0;
    Token mEnd;
};

}  // namespace CyberX3D
