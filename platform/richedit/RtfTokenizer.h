// Splits RTF bytes into groups, control words, control symbols and text bytes.
//
// Never reads past the end: a control word, a parameter or a hex escape cut off by the end is
// taken as far as it goes. Parameters are clamped to the 32-bit range however many digits they
// have; control-word names longer than 32 letters are cut to 32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvelin::richedit {

enum class RtfTokenType { GroupStart, GroupEnd, ControlWord, ControlSymbol, Text, End };

struct RtfToken {
    RtfTokenType type = RtfTokenType::End;
    std::string_view word;   // ControlWord: the name
    bool hasParam = false;   // ControlWord: a numeric parameter followed the name
    int32_t param = 0;
    unsigned char ch = 0;    // Text: the byte (also from \'hh); ControlSymbol: the symbol
    bool hex = false;        // Text: came from a \'hh escape
};

class RtfTokenizer {
public:
    RtfTokenizer(const char* data, size_t size) : p_(data), end_(data + size) {}

    RtfToken Next();
    // The raw bytes of \binN: up to `count` bytes, fewer at the end of the data.
    std::string_view TakeBinary(size_t count);
    bool AtEnd() const { return p_ >= end_; }

private:
    // Reads a backslash sequence; false when it yields no token.
    bool controlWord(RtfToken& t);

    const char* p_;
    const char* end_;
};

}  // namespace korvelin::richedit
