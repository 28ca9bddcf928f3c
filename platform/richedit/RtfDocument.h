// A rich-text document as the reader builds it and the layout shows it: paragraphs of runs of
// equally formatted text, with pictures as one-character runs.
//
// Character positions count the paragraphs' characters and one paragraph mark ('\r') between
// two paragraphs; a picture counts as one character.
#pragma once

#include "win32/kernel/Types.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace korvelin::richedit {

// A picture's place in the text.
constexpr char32_t kObjectChar = 0xFFFC;
// A line break inside a paragraph.
constexpr char32_t kLineBreakChar = 0x000B;
constexpr char32_t kParagraphMark = U'\r';

enum class Alignment { Left, Center, Right, Justify };

struct CharFormat {
    int font = -1;  // font number of the font table; -1 for the document's default font
    int halfPoints = 20;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool autoColor = true;  // the window's text colour
    COLORREF color = 0;
    bool operator==(const CharFormat&) const = default;
};

// Lengths in twips (1/1440 inch).
struct ParaFormat {
    Alignment alignment = Alignment::Left;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;  // of the first line, relative to the left indent
    int spaceBefore = 0;
    int spaceAfter = 0;
    std::vector<int> tabs;  // tab stops from the left margin, ascending
    bool operator==(const ParaFormat&) const = default;
};

// A decoded picture and the size it is shown at.
struct Picture {
    std::shared_ptr<cairo_surface_t> image;
    int width = 0;   // pixels
    int height = 0;
};

struct Run {
    std::u32string text;
    CharFormat format;
    int picture = -1;  // index into RtfDocument::pictures for a picture run (text is kObjectChar)
};

struct Paragraph {
    ParaFormat format;
    CharFormat markFormat;  // the paragraph mark's format: an empty paragraph's height
    std::vector<Run> runs;
    LONG Length() const;
};

class RtfDocument {
public:
    RtfDocument();

    std::map<int, std::string> fonts;  // face names (cp1252) by font number
    int defaultFont = 0;
    int defaultTab = 720;
    std::vector<Paragraph> paragraphs;  // never empty
    std::vector<Picture> pictures;

    // The face that draws a font number.
    std::string FaceOf(int font) const;
    LONG TextLength() const;
    // The characters of [first, last) (clamped), paragraph marks as '\r'.
    std::u32string Text(LONG first, LONG last) const;
    // A document of plain text: "\r\n", "\r" and "\n" end paragraphs.
    static RtfDocument FromPlainText(const std::u32string& text, const CharFormat& format);
};

}  // namespace korvelin::richedit
