/*
 * Splits RTF source into tokens on demand, without building a list or knowing what the words mean.
 * Next moves p_ towards end_ and passes everything after a backslash to controlWord. Because the
 * reader pulls one token at a time, it can call TakeBinary right after a \bin word and have the
 * raw bytes taken out before tokenizing goes on.
 */
#include "richedit/RtfTokenizer.h"

#include <algorithm>
#include <climits>

namespace korvelin::richedit {

namespace {

constexpr size_t kMaxWordLength = 32;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

RtfToken RtfTokenizer::Next()
{
    RtfToken t;
    while (p_ < end_) {
        char c = *p_;
        if (c == '{') {
            ++p_;
            t.type = RtfTokenType::GroupStart;
            return t;
        }
        if (c == '}') {
            ++p_;
            t.type = RtfTokenType::GroupEnd;
            return t;
        }
        if (c == '\\') {
            // False means there was nothing to report; input was consumed all the same, so the
            // loop gets ahead.
            if (controlWord(t)) return t;
            continue;
        }
        ++p_;
        // Line ends in the source are formatting of the file, not text.
        if (c == '\r' || c == '\n' || c == '\0') continue;
        t.type = RtfTokenType::Text;
        t.ch = static_cast<unsigned char>(c);
        return t;
    }
    return t;
}

bool RtfTokenizer::controlWord(RtfToken& t)
{
    ++p_;  // the backslash
    if (p_ >= end_) return false;  // a lone backslash at the very end
    if (!isLetter(*p_)) {
        char c = *p_++;
        if (c == '\'') {
            int hi = p_ < end_ ? hexValue(*p_) : -1;
            if (hi < 0) return false;  // a broken escape is dropped
            ++p_;
            int lo = p_ < end_ ? hexValue(*p_) : -1;
            // A single digit counts by itself: \'4 followed by 'z' gives 4, and the 'z' stays as
            // text.
            int value = hi;
            if (lo >= 0) {
                ++p_;
                value = hi * 16 + lo;
            }
            t.type = RtfTokenType::Text;
            t.ch = static_cast<unsigned char>(value);
            t.hex = true;
            return true;
        }
        // For a backslash before "\r\n" only the '\r' is consumed here; Next then drops the '\n',
        // so one paragraph ends and not two.
        t.type = RtfTokenType::ControlSymbol;
        // "\<newline>" is a paragraph mark.
        t.ch = static_cast<unsigned char>(c == '\r' || c == '\n' ? '\n' : c);
        return true;
    }
    const char* start = p_;
    while (p_ < end_ && isLetter(*p_)) ++p_;
    t.type = RtfTokenType::ControlWord;
    // Views the source, so the buffer has to outlive the token. A longer word is cut but consumed
    // whole, so its tail does not turn into text.
    t.word = std::string_view(start, std::min<size_t>(static_cast<size_t>(p_ - start), kMaxWordLength));
    bool negative = false;
    if (p_ < end_ && *p_ == '-' && p_ + 1 < end_ && isDigit(p_[1])) {
        negative = true;
        ++p_;
    }
    if (p_ < end_ && isDigit(*p_)) {
        int64_t value = 0;
        while (p_ < end_ && isDigit(*p_)) {
            // Capped one above INT32_MAX at each digit: long numbers cannot overflow, and a
            // negative one still reaches INT32_MIN exactly.
            value = std::min<int64_t>(value * 10 + (*p_ - '0'), int64_t{INT32_MAX} + 1);
            ++p_;
        }
        if (negative) value = -value;
        t.hasParam = true;
        t.param = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    }
    if (p_ < end_ && *p_ == ' ') ++p_;  // the delimiting space belongs to the word
    return true;
}

// Has to follow its \bin word directly, while p_ is at the first data byte. A count beyond the
// input is cut to what is left.
std::string_view RtfTokenizer::TakeBinary(size_t count)
{
    size_t n = std::min(count, static_cast<size_t>(end_ - p_));
    std::string_view bytes(p_, n);
    p_ += n;
    return bytes;
}

}  // namespace korvelin::richedit
