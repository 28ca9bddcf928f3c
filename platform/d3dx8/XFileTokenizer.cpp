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

// What ends a word: white space, a NUL, punctuation and the quote.
struct DelimiterTable {
    bool space[256] = {};
    bool delimiter[256] = {};
    constexpr DelimiterTable()
    {
        for (const char c : {' ', '\t', '\r', '\n', '\f', '\v', '\0'})
            space[static_cast<uint8_t>(c)] = delimiter[static_cast<uint8_t>(c)] = true;
        for (const char c : {'{', '}', ';', ',', '<', '>', '"', '[', ']'})
            delimiter[static_cast<uint8_t>(c)] = true;
    }
};
constexpr DelimiterTable kCharacters;

bool isSpace(uint8_t c) { return kCharacters.space[c]; }
bool isDelimiter(uint8_t c) { return kCharacters.delimiter[c]; }
bool isDigit(char c) { return static_cast<unsigned>(c - '0') < 10; }

bool isPlainDecimal(std::string_view word)
{
    for (const char c : word)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return false;
    return true;
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A decimal as writers print them, from `p`: an optional minus, digits with at most one point among
// them (one digit at least), an optional exponent with digits. Gives where it ends, or null when
// what is there is not one (no digit, an exponent without digits); `isFloat` says whether it has a
// point or an exponent. When reading, `exact` says whether `value` holds it: the product or quotient
// of two doubles gives it exactly rounded when it has up to 15 significant digits and a power of ten
// up to 22 either way (each side is exact and the result is rounded once, as a correctly rounding
// reader rounds it).
template <bool Read>
const uint8_t* scanDecimal(const uint8_t* p, const uint8_t* end, bool& isFloat, [[maybe_unused]] bool& exact,
                           [[maybe_unused]] double& value)
{
    // Without reading only the extent is scanned: the value's parts are left alone.
    const bool negative = p < end && *p == '-';
    p += negative;
    [[maybe_unused]] uint64_t mantissa = 0;
    [[maybe_unused]] int significant = 0;
    [[maybe_unused]] int scale = 0;
    bool digits = false;
    for (; p < end && isDigit(static_cast<char>(*p)); ++p) {
        digits = true;
        if constexpr (Read) {
            if ((mantissa != 0 || *p != '0') && ++significant <= 15)
                mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        }
    }
    isFloat = false;
    if (p < end && *p == '.') {
        isFloat = true;
        for (++p; p < end && isDigit(static_cast<char>(*p)); ++p) {
            digits = true;
            if constexpr (Read) {
                if ((mantissa != 0 || *p != '0') && ++significant <= 15)
                    mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
                --scale;
            }
        }
    }
    if (!digits)
        return nullptr;
    if (p < end && (*p == 'e' || *p == 'E')) {
        isFloat = true;
        ++p;
        const bool negativeExponent = p < end && *p == '-';
        p += p < end && (*p == '-' || *p == '+');
        if (p == end || !isDigit(static_cast<char>(*p)))
            return nullptr;
        int exponent = 0;
        for (; p < end && isDigit(static_cast<char>(*p)); ++p)
            if (exponent < 100000)
                exponent = exponent * 10 + (*p - '0');
        scale += negativeExponent ? -exponent : exponent;
    }
    if constexpr (Read) {
        // Digits past the 15th were counted but not taken.
        exact = significant <= 15 && (mantissa == 0 || (scale >= -22 && scale <= 22));
        if (exact) {
            double v = static_cast<double>(mantissa);
            if (mantissa != 0)
                v = scale < 0 ? v / kPowersOfTen[-scale] : v * kPowersOfTen[scale];
            value = negative ? -v : v;
        }
    }
    return p;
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
    // Plain decimals are read in place; both readers round correctly, so they agree wherever
    // this one takes the whole word. Anything else, a leading '+', a value out of range or a word it
    // does not take whole, goes to the C reader.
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

template <bool ReadNumbers>
bool XTextTokenizer::plainNumber(XToken& token)
{
    if (pos_ >= size_)
        return false;
    const uint8_t c = data_[pos_];
    if (!(isDigit(static_cast<char>(c)) || c == '-' || c == '.'))
        return false;
    bool isFloat = false, exact = false;
    double value = 0.0;
    const uint8_t* stop = scanDecimal<ReadNumbers>(data_ + pos_, data_ + size_, isFloat, exact, value);
    if (!stop || !(stop == data_ + size_ || isDelimiter(*stop)))
        return false;
    const size_t start = pos_;
    pos_ = static_cast<size_t>(stop - data_);
    token.kind = isFloat ? XToken::Kind::Float : XToken::Kind::Integer;
    token.number = 0.0;
    if constexpr (ReadNumbers) {
        if (exact)
            token.number = value;
        else
            parseNumber(std::string_view(reinterpret_cast<const char*>(data_ + start), pos_ - start), token.number,
                        isFloat);
    }
    return true;
}

template <bool ReadNumbers>
XToken XTextTokenizer::read()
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
            const void* newline = std::memchr(data_ + pos_, '\n', size_ - pos_);
            pos_ = newline ? static_cast<size_t>(static_cast<const uint8_t*>(newline) - data_) : size_;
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
    case '<':
    case '"': {
        const uint8_t close = c == '<' ? '>' : '"';
        const size_t start = ++pos_;
        const void* found = std::memchr(data_ + start, close, size_ - start);
        if (!found) {
            pos_ = size_;
            token.kind = XToken::Kind::Cut;
            return token;
        }
        pos_ = static_cast<size_t>(static_cast<const uint8_t*>(found) - data_);
        token.text = std::string_view(reinterpret_cast<const char*>(data_ + start), pos_ - start);
        ++pos_;
        token.kind = c == '<' ? XToken::Kind::Guid : XToken::Kind::String;
        return token;
    }
    default:
        break;
    }
    // Most words are plain decimals: read in one pass where they end at a delimiter.
    if (plainNumber<ReadNumbers>(token))
        return token;
    const size_t start = pos_;
    while (pos_ < size_ && !isDelimiter(data_[pos_]))
        ++pos_;
    const std::string_view word(reinterpret_cast<const char*>(data_ + start), pos_ - start);
    bool isFloat = false;
    if (parseNumber(word, token.number, isFloat)) {
        if constexpr (!ReadNumbers)
            token.number = 0.0;
        token.kind = isFloat ? XToken::Kind::Float : XToken::Kind::Integer;
        return token;
    }
    token.kind = word == "template" ? XToken::Kind::Template : XToken::Kind::Name;
    token.text = word;
    return token;
}

template XToken XTextTokenizer::read<true>();
template XToken XTextTokenizer::read<false>();
template bool XTextTokenizer::plainNumber<true>(XToken&);
template bool XTextTokenizer::plainNumber<false>(XToken&);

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

XToken XBinaryTokenizer::read(bool skim)
{
    enum : uint16_t {
        kName = 1, kString = 2, kInteger = 3, kGuid = 5, kIntegerList = 6, kFloatList = 7,
        kOpenBrace = 10, kCloseBrace = 11, kComma = 19, kSemicolon = 20, kTemplate = 31,
    };
    // Every way out below but the last is a token that needs more bytes than are left.
    XToken token;
    token.kind = XToken::Kind::Cut;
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
            token.text = std::string_view(reinterpret_cast<const char*>(data_ + pos_), count);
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
            if (skim) {
                pos_ += count * width;
                token.kind = code == kIntegerList ? XToken::Kind::Integer : XToken::Kind::Float;
                return token;
            }
            if (code == kIntegerList)
                integersLeft_ = count;
            else
                floatsLeft_ = count;
            return read(false);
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
            token.kind = (code >= 12 && code <= 18) || (code >= 40 && code <= 52) ? XToken::Kind::Other
                                                                                : XToken::Kind::Error;
            return token;
        }
    }
}

}  // namespace d3dx8
