/*
 * Splits an edit control's text into display lines and converts between character indexes and
 * pixel positions. Build must run first: it keeps its own copy of the text and the font handle,
 * and the queries measure against those, so a change of text, font or width needs another Build.
 * Build leaves at least one line, which the lookups rely on.
 */
#include "win32/controls/EditLayout.h"

#include "win32/gdi/Font.h"

#include <algorithm>

namespace korvelin::controls {

int EditLayout::measure(size_t from, size_t count) const
{
    if (count == 0) return 0;
    return gdi::MeasureText(font_, text_.substr(from, count)).cx;
}

void EditLayout::Build(const std::string& shown, HFONT font, int wrapWidth)
{
    text_ = shown;
    // One character replaces one, so indexes into the caller's text stay valid.
    std::replace(text_.begin(), text_.end(), '\t', ' ');
    font_ = font;
    lineHeight_ = std::max(1, gdi::GetFontMetrics(font).height);
    lines_.clear();
    size_t pos = 0;
    while (true) {
        size_t end = text_.find_first_of("\r\n", pos);
        size_t hardEnd = end == std::string::npos ? text_.size() : end;
        size_t after = hardEnd;
        if (end != std::string::npos) after = text_.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        // Soft breaks inside the hard line.
        size_t start = pos;
        while (wrapWidth > 0 && start < hardEnd && measure(start, hardEnd - start) > wrapWidth) {
            // The longest run that fits, broken after a blank when there is one.
            size_t lo = start + 1, hi = hardEnd;
            // Binary search for the end of the run. lo starts one past start, so a character wider
            // than wrapWidth still gets a line and the outer loop moves on.
            while (lo < hi) {
                size_t mid = (lo + hi + 1) / 2;
                if (measure(start, mid - start) <= wrapWidth) lo = mid;
                else hi = mid - 1;
            }
            size_t fit = lo;
            // Break after the last blank that fits (a blank right after the fit hangs at the
            // end); a word longer than the line is cut.
            size_t cut = fit;
            if (fit < hardEnd && text_[fit] == ' ') {
                cut = fit + 1;
            } else {
                for (size_t i = fit; i > start + 1; --i)
                    if (text_[i - 1] == ' ') {
                        cut = i;
                        break;
                    }
            }
            size_t shownEnd = cut;
            while (shownEnd > start && text_[shownEnd - 1] == ' ') --shownEnd;
            lines_.push_back(Line{start, shownEnd - start, cut});
            start = cut;
        }
        // Text that ends in a break gets a last empty line: "ab\r\n" gives {0, 2, 4} and {4, 0,
        // 4}.
        lines_.push_back(Line{start, hardEnd - start, after});
        if (end == std::string::npos) break;
        pos = after;
    }
}

size_t EditLayout::LineOf(size_t index) const
{
    for (size_t i = 0; i + 1 < lines_.size(); ++i)
        if (index < lines_[i + 1].start) return i;
    return lines_.size() - 1;
}

int EditLayout::X(size_t index) const
{
    const Line& l = lines_[LineOf(index)];
    // An index in the break or in the hanging blanks gives the end of the shown text.
    return measure(l.start, std::min(index, l.start + l.length) - l.start);
}

int EditLayout::Width(size_t line) const { return measure(lines_[line].start, lines_[line].length); }

size_t EditLayout::IndexAt(size_t line, int x) const
{
    const Line& l = lines_[std::min(line, lines_.size() - 1)];
    int prev = 0;
    for (size_t i = 1; i <= l.length; ++i) {
        int w = measure(l.start, i);
        // The midpoint decides: for a first character 10 wide, x 4 gives its index and x 5 the
        // next one.
        if (x < (prev + w + 1) / 2) return l.start + i - 1;
        prev = w;
    }
    return l.start + l.length;
}

}  // namespace korvelin::controls
