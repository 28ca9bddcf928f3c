// Lays out an RtfDocument for a width: one Pango layout per paragraph, pictures inline as
// shapes, indents, alignment, tab stops and paragraph spacing in pixels at 96 per inch.
// Coordinates are those of the whole document (y = 0 at its top).
#pragma once

#include "richedit/RtfDocument.h"

#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace korvelin::richedit {

class RichTextLayout {
public:
    struct Colors {
        COLORREF text = 0;
        COLORREF highlight = 0;
        COLORREF highlightText = 0xFFFFFF;
    };

    RichTextLayout() = default;
    ~RichTextLayout();
    RichTextLayout(const RichTextLayout&) = delete;
    RichTextLayout& operator=(const RichTextLayout&) = delete;

    // The document must stay unchanged while it is laid out; null for none.
    void SetDocument(const RtfDocument* document);
    void SetWidth(int width);
    int Height();
    // Draws the paragraphs that meet the rows [top, bottom) of the document; the context's origin
    // is the document's top-left. [selFirst, selLast) is shown selected.
    void Paint(cairo_t* cr, int top, int bottom, LONG selFirst, LONG selLast, const Colors& colors);
    // The character position nearest to a point.
    LONG HitTest(int x, int y);

private:
    struct Para {
        PangoLayout* layout = nullptr;
        int x = 0;        // left of the layout box
        int top = 0;      // of the paragraph including its space before
        int textTop = 0;  // of its first line
        int bottom = 0;   // including its space after
        LONG first = 0;   // character position of its first character
        std::vector<int> byteOf;  // UTF-8 offset of each character, and of the end
    };

    void ensure();
    void clear();
    Para build(const Paragraph& p, LONG first, int top);
    LONG charOfByte(const Para& p, int byte) const;

    const RtfDocument* document_ = nullptr;
    int width_ = 0;
    bool valid_ = false;
    int height_ = 0;
    std::vector<Para> paras_;
};

}  // namespace korvelin::richedit
