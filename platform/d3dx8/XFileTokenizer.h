// Token sources for the text and binary encodings of .x files.
//
// Both yield the same tokens, so one parser serves both encodings; the binary integer and float
// lists are handed out one value at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace d3dx8 {

struct XToken {
    enum class Kind {
        End,         // no more input
        Error,       // damaged input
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
    std::string text;  // Name, String
    double number = 0.0;
};

class XTokenizer {
public:
    virtual ~XTokenizer() = default;
    virtual XToken next() = 0;
};

// Text encoding; `data` is the body after the 16-byte header.
class XTextTokenizer final : public XTokenizer {
public:
    XTextTokenizer(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    XToken next() override;

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Binary encoding; floats in lists are 32 or 64 bits wide as the header says.
class XBinaryTokenizer final : public XTokenizer {
public:
    XBinaryTokenizer(const uint8_t* data, size_t size, bool doubles)
        : data_(data), size_(size), doubles_(doubles) {}
    XToken next() override;

private:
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
