#include "d3dx8/XFileTokenizer.h"

#include "win32/kernel/CNumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace d3dx8 {

namespace {

bool isSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == 0; }

bool isDelimiter(uint8_t c)
{
    return isSpace(c) || c == '{' || c == '}' || c == ';' || c == ',' || c == '<' || c == '>' || c == '"' ||
           c == '[' || c == ']';
}

bool isPlainDecimal(std::string_view word)
{
    for (const char c : word)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return false;
    return true;
}

// Numbers as text writers print them, including the forms some runtimes print for
// infinities and NaNs ("1.#INF00", "-1.#IND00", "1.#QNAN0").
bool parseNumber(std::string_view word, double& value, bool& isFloat)
{
    const char first = word[0];
    if (!(first == '-' || first == '+' || first == '.' || (first >= '0' && first <= '9')))
        return false;
    const size_t hash = word.find('#');
    if (hash != std::string_view::npos) {
        const std::string_view tail = word.substr(hash + 1);
        const bool negative = first == '-';
        if (tail.substr(0, 3) == "INF")
            value = negative ? -INFINITY : INFINITY;
        else if (tail.substr(0, 3) == "IND" || tail.substr(0, 4) == "QNAN" || tail.substr(0, 4) == "SNAN")
            value = NAN;
        else
            return false;
        isFloat = true;
        return true;
    }
    isFloat = word.find_first_of(".eE") != std::string_view::npos;
    // Plain decimals (all but the rare hexadecimal and named forms) are read in place; both readers
    // round correctly, so they agree wherever this one takes the whole word. Anything else, a
    // leading '+', a value out of range or a word it does not take whole, goes to the C reader.
    if (first != '+' && isPlainDecimal(word)) {
        double parsed = 0.0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), parsed);
        if (error == std::errc() && end == word.data() + word.size()) {
            value = parsed;
            return true;
        }
    }
    const std::string text(word);
    char* end = nullptr;
    value = korvelin::StrtodC(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

}  // namespace

XToken XTextTokenizer::next()
{
    XToken token;
    for (;;) {
        while (pos_ < size_ && isSpace(data_[pos_]))
            ++pos_;
        if (pos_ >= size_) {
            token.kind = XToken::Kind::End;
            return token;
        }
        const uint8_t c = data_[pos_];
        if (c == '#' || (c == '/' && pos_ + 1 < size_ && data_[pos_ + 1] == '/')) {
            while (pos_ < size_ && data_[pos_] != '\n')
                ++pos_;
            continue;
        }
        break;
    }
    const uint8_t c = data_[pos_];
    switch (c) {
    case '{':
        ++pos_;
        token.kind = XToken::Kind::OpenBrace;
        return token;
    case '}':
        ++pos_;
        token.kind = XToken::Kind::CloseBrace;
        return token;
    case ';':
    case ',':
        ++pos_;
        token.kind = XToken::Kind::Separator;
        return token;
    case '[':
    case ']':
    case '>':
        ++pos_;
        token.kind = XToken::Kind::Other;
        return token;
    case '<': {
        const size_t start = ++pos_;
        while (pos_ < size_ && data_[pos_] != '>')
            ++pos_;
        if (pos_ >= size_) {
            token.kind = XToken::Kind::Error;
            return token;
        }
        token.text.assign(reinterpret_cast<const char*>(data_ + start), pos_ - start);
        ++pos_;
        token.kind = XToken::Kind::Guid;
        return token;
    }
    case '"': {
        const size_t start = ++pos_;
        while (pos_ < size_ && data_[pos_] != '"')
            ++pos_;
        if (pos_ >= size_) {
            token.kind = XToken::Kind::Error;
            return token;
        }
        token.text.assign(reinterpret_cast<const char*>(data_ + start), pos_ - start);
        ++pos_;
        token.kind = XToken::Kind::String;
        return token;
    }
    default:
        break;
    }
    const size_t start = pos_;
    while (pos_ < size_ && !isDelimiter(data_[pos_]))
        ++pos_;
    const std::string_view word(reinterpret_cast<const char*>(data_ + start), pos_ - start);
    bool isFloat = false;
    if (parseNumber(word, token.number, isFloat)) {
        token.kind = isFloat ? XToken::Kind::Float : XToken::Kind::Integer;
        return token;
    }
    token.kind = word == "template" ? XToken::Kind::Template : XToken::Kind::Name;
    token.text.assign(word);
    return token;
}

bool XBinaryTokenizer::readU16(uint16_t& out)
{
    if (size_ - pos_ < 2)
        return false;
    out = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
}

bool XBinaryTokenizer::readU32(uint32_t& out)
{
    if (size_ - pos_ < 4)
        return false;
    out = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
          (static_cast<uint32_t>(data_[pos_ + 2]) << 16) | (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return true;
}

XToken XBinaryTokenizer::next()
{
    enum : uint16_t {
        kName = 1, kString = 2, kInteger = 3, kGuid = 5, kIntegerList = 6, kFloatList = 7,
        kOpenBrace = 10, kCloseBrace = 11, kComma = 19, kSemicolon = 20, kTemplate = 31,
    };
    XToken token;
    token.kind = XToken::Kind::Error;
    if (integersLeft_ > 0) {
        uint32_t value = 0;
        if (!readU32(value))
            return token;
        --integersLeft_;
        token.kind = XToken::Kind::Integer;
        token.number = value;
        return token;
    }
    if (floatsLeft_ > 0) {
        if (doubles_) {
            if (size_ - pos_ < 8)
                return token;
            double value;
            std::memcpy(&value, data_ + pos_, 8);  // stored little-endian, as is this machine
            pos_ += 8;
            token.number = value;
        } else {
            uint32_t bits = 0;
            if (!readU32(bits))
                return token;
            float value;
            std::memcpy(&value, &bits, 4);
            token.number = value;
        }
        --floatsLeft_;
        token.kind = XToken::Kind::Float;
        return token;
    }
    for (;;) {
        if (pos_ >= size_) {
            token.kind = XToken::Kind::End;
            return token;
        }
        uint16_t code = 0;
        if (!readU16(code))
            return token;
        // Some writers store the terminator after a string as 32 bits; skip its upper half.
        if (code == 0 && afterTerminator_) {
            afterTerminator_ = false;
            continue;
        }
        afterTerminator_ = code == kComma || code == kSemicolon ? afterString_ : false;
        afterString_ = code == kString;
        switch (code) {
        case kName:
        case kString: {
            uint32_t count = 0;
            if (!readU32(count) || count > size_ - pos_)
                return token;
            token.text.assign(reinterpret_cast<const char*>(data_ + pos_), count);
            pos_ += count;
            token.kind = code == kName ? XToken::Kind::Name : XToken::Kind::String;
            return token;
        }
        case kInteger: {
            uint32_t value = 0;
            if (!readU32(value))
                return token;
            token.kind = XToken::Kind::Integer;
            token.number = value;
            return token;
        }
        case kGuid:
            if (size_ - pos_ < 16)
                return token;
            pos_ += 16;
            token.kind = XToken::Kind::Guid;
            return token;
        case kIntegerList:
        case kFloatList: {
            uint32_t count = 0;
            if (!readU32(count))
                return token;
            const size_t width = code == kIntegerList ? 4 : (doubles_ ? 8 : 4);
            if (count > (size_ - pos_) / width)
                return token;
            if (count == 0)
                continue;
            if (code == kIntegerList)
                integersLeft_ = count;
            else
                floatsLeft_ = count;
            return next();
        }
        case kOpenBrace:
            token.kind = XToken::Kind::OpenBrace;
            return token;
        case kCloseBrace:
            token.kind = XToken::Kind::CloseBrace;
            return token;
        case kComma:
        case kSemicolon:
            token.kind = XToken::Kind::Separator;
            return token;
        case kTemplate:
            token.kind = XToken::Kind::Template;
            return token;
        default:
            // Punctuation and primitive type keywords only occur in template declarations.
            if ((code >= 12 && code <= 18) || (code >= 40 && code <= 52))
                token.kind = XToken::Kind::Other;
            return token;
        }
    }
}

}  // namespace d3dx8
