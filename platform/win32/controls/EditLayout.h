// The lines of an edit control's text: hard breaks at "\r\n" (or a lone '\n') and, when the
// control wraps, soft breaks at the last blank that fits.
#pragma once

#include "win32/kernel/Types.h"

#include <string>
#include <vector>

namespace korvelin::controls {

class EditLayout {
public:
    struct Line {
        size_t start = 0;   // first character
        size_t length = 0;  // characters shown, without the break
        size_t next = 0;    // first character of the next line
    };

    // `shown` is the text as drawn (password characters already in); `wrapWidth` 0 keeps
    // every line whole.
    void Build(const std::string& shown, HFONT font, int wrapWidth);

    size_t Count() const { return lines_.size(); }
    const Line& At(size_t line) const { return lines_[line]; }
    size_t LineOf(size_t index) const;
    // Pixels from the line's start to the character.
    int X(size_t index) const;
    int Width(size_t line) const;
    // The character nearest to x on a line.
    size_t IndexAt(size_t line, int x) const;
    int LineHeight() const { return lineHeight_; }

private:
    int measure(size_t from, size_t count) const;
    std::string text_;
    HFONT font_ = nullptr;
    int lineHeight_ = 1;
    std::vector<Line> lines_;
};

}  // namespace korvelin::controls
