/*
 * Measures and extracts text by character position, resolves font numbers and builds documents
 * from plain text. Positions are not stored: TextLength and Text walk paragraphs and runs on each
 * call, counting one mark between neighbours, so the two have to count alike. FaceOf turns a run's
 * font number into a face name.
 */
#include "richedit/RtfDocument.h"

#include <algorithm>

namespace korvelin::richedit {

LONG Paragraph::Length() const
{
    size_t n = 0;
    for (const Run& r : runs) n += r.text.size();
    return static_cast<LONG>(n);
}

RtfDocument::RtfDocument() : paragraphs(1) {}

// An unknown number falls back to the default font, and a missing or empty name to Arial, so the
// result is never empty.
std::string RtfDocument::FaceOf(int font) const
{
    auto it = fonts.find(font < 0 ? defaultFont : font);
    if (it == fonts.end()) it = fonts.find(defaultFont);
    return it != fonts.end() && !it->second.empty() ? it->second : "Arial";
}

LONG RtfDocument::TextLength() const
{
    LONG n = 0;
    for (const Paragraph& p : paragraphs) n += p.Length();
    // The last paragraph has no mark: "ab" and "c" give 3 + 2 - 1 = 4.
    return n + static_cast<LONG>(paragraphs.size()) - 1;
}

std::u32string RtfDocument::Text(LONG first, LONG last) const
{
    std::u32string out;
    first = std::max<LONG>(first, 0);
    LONG pos = 0;
    for (size_t i = 0; i < paragraphs.size() && pos < last; ++i) {
        for (const Run& r : paragraphs[i].runs) {
            LONG end = pos + static_cast<LONG>(r.text.size());
            if (end > first && pos < last) {
                // With paragraphs "ab" and "c", [1, 3) takes "b" here, then the mark at 2, and the
                // loops stop with pos at 3.
                LONG a = std::max(first, pos), b = std::min(last, end);
                out.append(r.text, static_cast<size_t>(a - pos), static_cast<size_t>(b - a));
            }
            pos = end;
        }
        if (i + 1 < paragraphs.size()) {
            if (pos >= first && pos < last) out += kParagraphMark;
            ++pos;
        }
    }
    return out;
}

RtfDocument RtfDocument::FromPlainText(const std::u32string& text, const CharFormat& format)
{
    RtfDocument doc;
    doc.paragraphs.back().markFormat = format;
    auto append = [&doc, &format](std::u32string&& s) {
        // An empty line stays a paragraph without runs; its mark's format gives it a height.
        if (s.empty()) return;
        Run r;
        r.text = std::move(s);
        r.format = format;
        doc.paragraphs.back().runs.push_back(std::move(r));
    };
    std::u32string current;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c == U'\r' || c == U'\n') {
            // Steps over the second half of a pair, so that "a\r\nb" makes two paragraphs and not
            // three.
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
            append(std::move(current));
            // A moved-from string has no specified content, so it is emptied before reuse.
            current.clear();
            doc.paragraphs.emplace_back();
            doc.paragraphs.back().markFormat = format;
        } else {
            current += c;
        }
    }
    append(std::move(current));
    return doc;
}

}  // namespace korvelin::richedit
