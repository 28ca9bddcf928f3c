/*
 * Turns the manual template into RTF and compresses it. BuildManualRtf walks the UTF-8 text once:
 * an icon mark becomes a hex-coded PNG group, and other text is decoded one code point at a time
 * and mapped to code page 1252. Damaged input throws, so no partial document is returned.
 */
#include "tools/assets/Manual.h"

#include "tools/assets/ToolbarImages.h"

#include <bzlib.h>

#include <stdexcept>

namespace assets {

namespace {

// Code page 1252's characters 0x80 to 0x9F; 0 where the code page has none.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// Returns the code page byte, or -1 if there is none: U+20AC gives 0x80. The zero gaps in the
// table cannot match, because a code point of 0 is already returned by the ASCII test.
int toCp1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c)
            return 0x80 + i;
    return -1;
}

// Decodes one UTF-8 sequence at `i` and advances it.
char32_t nextCodePoint(const std::string& text, size_t& i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text.at(k)); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    // A lead byte from 0x80 to 0xBF is a stray continuation byte and is rejected.
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + extra >= text.size())
        throw std::runtime_error("manual template: damaged UTF-8");
    // The mask shrinks with the sequence length, to 0x1F for two bytes. For C3 A9 that leaves 3,
    // and 3 << 6 | 0x29 is U+00E9.
    char32_t c = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            throw std::runtime_error("manual template: damaged UTF-8");
        c = (c << 6) | (b & 0x3F);
    }
    i += extra + 1;
    return c;
}

std::string pictureGroup(int imageId)
{
    // An unknown id yields an empty vector, which is turned into an error here.
    const std::vector<uint8_t> png = DrawToolbarIcon(imageId, false);
    if (png.empty())
        throw std::runtime_error("manual template: no icon " + std::to_string(imageId));
    static const char hex[] = "0123456789abcdef";
    // 30 x 25 pixels at 96 dpi (15 twips per pixel).
    std::string group = "{\\pict\\pngblip\\picw30\\pich25\\picwgoal450\\pichgoal375\n";
    for (size_t i = 0; i < png.size(); ++i) {
        group += hex[png[i] >> 4];
        group += hex[png[i] & 0xF];
        // Breaks the line after 64 bytes, or 128 digits; RTF readers skip line breaks inside
        // picture data.
        if (i % 64 == 63)
            group += '\n';
    }
    group += "}";
    return group;
}

}  // namespace

std::string BuildManualRtf(const std::string& templateText)
{
    static const std::string mark = "{{ICON:";
    std::string out;
    size_t i = 0;
    while (i < templateText.size()) {
        if (templateText.compare(i, mark.size(), mark) == 0) {
            const size_t end = templateText.find("}}", i);
            if (end == std::string::npos)
                throw std::runtime_error("manual template: icon mark without end");
            // Text that does not start with a number makes stoi throw its own exception type,
            // still derived from std::exception.
            const int id = std::stoi(templateText.substr(i + mark.size(), end - i - mark.size()));
            out += pictureGroup(id);
            i = end + 2;
            continue;
        }
        const char32_t c = nextCodePoint(templateText, i);
        const int ansi = toCp1252(c);
        if (ansi < 0)
            throw std::runtime_error("manual template: character U+" + std::to_string(static_cast<unsigned>(c)) +
                                     " is not in code page 1252");
        // ASCII passes through untouched, so the template's own RTF control words and braces keep
        // working.
        if (ansi < 0x80) {
            out += static_cast<char>(ansi);
        } else {
            static const char hex[] = "0123456789abcdef";
            // U+00E9 is written as a backslash, an apostrophe and e9.
            out += "\\'";
            out += hex[ansi >> 4];
            out += hex[ansi & 0xF];
        }
    }
    return out;
}

std::vector<uint8_t> CompressBzip2(const std::string& data)
{
    // bzip2 never grows data by more than about 1 % plus 600 bytes.
    unsigned int size = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
    std::vector<uint8_t> out(size);
    // The library takes a non-const source pointer, so it is given a copy.
    std::string input = data;
    // size goes in as the buffer's capacity and comes back as the compressed length, which the
    // resize below relies on.
    const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size, input.data(),
                                            static_cast<unsigned int>(input.size()), 9, 0, 0);
    if (rc != BZ_OK)
        throw std::runtime_error("bzip2 compression failed");
    out.resize(size);
    return out;
}

}  // namespace assets
