// Token sources for the text and binary encodings of .x files.
//
// Both yield the same tokens, so one parser serves both encodings; the binary integer and float
// lists are handed out one value at a time. Names and strings are views into the bytes being read,
// which outlive the tokens. A tokenizer can be set back to a position it reported, between tokens
// outside a value list, to read a stretch again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace d3dx8 {

struct XToken {
    enum class Kind {
        End,         // no more input
        Error,       // damaged input
        Cut,         // input that ends inside a token: a quoted string or class id without its end, a
                     // binary token, name, string or value list longer than what is left
        Name,        // identifier: a template or object name
        String,      // quoted string value
        Integer,     // integer value
        Float,       // floating-point value
        Guid,        // class id
        OpenBrace,
        CloseBrace,
        Separator,   // ',' or ';'
        Template,    // the "template" keyword
        Other,       // any other token of a template declaration
    };
    Kind kind = Kind::End;
    std::string_view text;  // Name, String
    double number = 0.0;
};

// Text encoding; `data` is the body after the 16-byte header.
class XTextTokenizer {
public:
    XTextTokenizer(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    XToken next() { return read<true>(); }
    // The same tokens without the numbers' values (they read as 0): for a pass over the structure.
    XToken skim() { return read<false>(); }
    size_t position() const { return pos_; }
    void seek(size_t position) { pos_ = position < size_ ? position : size_; }
    // When the next token is a plain decimal ("-12.5e3") that ends at a delimiter, the token as
    // next() or skim() gives it; false, at the same position, for any other.
    bool nextPlainNumber(XToken& token) { return plainNumber<true>(token); }
    bool skimPlainNumber(XToken& token) { return plainNumber<false>(token); }
    // Passes over white space and separators, for a reader to which they mean nothing.
    void skipSeparators()
    {
        while (pos_ < size_ && (data_[pos_] == ' ' || data_[pos_] == ',' || data_[pos_] == ';' ||
                                (data_[pos_] >= '\t' && data_[pos_] <= '\r') || data_[pos_] == 0))
            ++pos_;
    }
    // At most this many values lie between the position and `end`: each takes a character and
    // is parted from the next by one.
    size_t mostValuesBefore(size_t end) const { return end > pos_ ? (end - pos_ + 1) / 2 : 0; }

private:
    template <bool ReadNumbers>
    XToken read();
    template <bool ReadNumbers>
    bool plainNumber(XToken& token);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Binary encoding; floats in lists are 32 or 64 bits wide as the header says.
class XBinaryTokenizer {
public:
    XBinaryTokenizer(const uint8_t* data, size_t size, bool doubles)
        : data_(data), size_(size), doubles_(doubles) {}
    XToken next() { return read(false); }
    // The next value of a value list under way, as next() gives it; false outside a list (or at
    // its damaged end, which next() reports).
    bool nextInList(XToken& token)
    {
        const size_t width = integersLeft_ > 0 || !doubles_ ? 4 : 8;
        if ((integersLeft_ == 0 && floatsLeft_ == 0) || size_ - pos_ < width)
            return false;
        const uint8_t* p = data_ + pos_;
        pos_ += width;
        if (integersLeft_ > 0) {
            --integersLeft_;
            token.kind = XToken::Kind::Integer;
            token.number = static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
            return true;
        }
        --floatsLeft_;
        token.kind = XToken::Kind::Float;
        if (doubles_) {
            double value;
            std::memcpy(&value, p, 8);  // stored little-endian, as is this machine
            token.number = value;
        } else {
            float value;
            std::memcpy(&value, p, 4);
            token.number = value;
        }
        return true;
    }
    // A value list is one token here, its values unread: for a pass over the structure.
    XToken skim() { return read(true); }
    size_t position() const { return pos_; }
    bool skimPlainNumber(XToken&) { return false; }
    void skipSeparators() {}
    void seek(size_t position)
    {
        pos_ = position < size_ ? position : size_;
        integersLeft_ = floatsLeft_ = 0;
        afterString_ = afterTerminator_ = false;
    }
    // At most this many values lie between the position and `end`: each takes four bytes or more.
    size_t mostValuesBefore(size_t end) const { return end > pos_ ? (end - pos_) / 4 : 0; }

private:
    XToken read(bool skim);
    bool readU16(uint16_t& out);
    bool readU32(uint32_t& out);

    const uint8_t* data_;
    size_t size_;
    bool doubles_;
    size_t pos_ = 0;
    uint32_t integersLeft_ = 0;
    uint32_t floatsLeft_ = 0;
    bool afterString_ = false;      // the last token was a string
    bool afterTerminator_ = false;  // the last token ended a string
};

}  // namespace d3dx8
