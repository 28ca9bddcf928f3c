/*
 * Draws and measures text on a device context. ExtTextOutA places one run by the DC's alignment
 * and draws it with drawRun. DrawTextA first turns its text into lines (tabs expanded, then
 * broken, then prefixes stripped and ellipses added), measures them, and then either adjusts the
 * rectangle or draws line by line through the same drawRun. Font, colours, alignment and
 * background mode come from the DC's attributes. Both public entry points wrap their work so that
 * a failed allocation becomes an error answer.
 */
#include "win32/gdi/Text.h"

#include "win32/gdi/DeviceContext.h"
#include "win32/gdi/DeviceContextState.h"
#include "win32/gdi/Font.h"
#include "win32/kernel/AnswerNotEnoughMemory.h"

#include <cairo.h>

#include <string>
#include <vector>

using namespace korvelin::gdi;

UINT SetTextAlign(HDC handle, UINT align)
{
    HDC__* dc = LookupDC(handle);
    // All bits set marks an invalid DC, since 0 is a valid alignment (left and top).
    if (!dc) return 0xFFFFFFFF;
    UINT old = dc->a.textAlign;
    dc->a.textAlign = align;
    return old;
}

UINT GetTextAlign(HDC handle)
{
    HDC__* dc = LookupDC(handle);
    return dc ? dc->a.textAlign : 0xFFFFFFFF;
}

namespace {

// Overwrites the pixels directly rather than drawing through cairo; the rectangle is converted
// from logical to surface coordinates first.
void fillLogical(Canvas& c, const RECT& r, COLORREF color)
{
    RECT s = c.toSurface(r);
    uint32_t px = ToPixel(color);
    c.forEachPixel(s, [px](int, int, uint32_t& p) { p = px; });
}

// Draws one run with its cell's top-left at (x, y) and the DC's background mode.
void drawRun(Canvas& c, HFONT font, int x, int y, const std::string& s, const RECT* clip)
{
    if (s.empty()) return;
    SIZE ext = MeasureText(font, s);
    HDC__* dc = c.dc();
    if (dc->a.bkMode == OPAQUE) {
        RECT box{x, y, x + ext.cx, y + ext.cy};
        // The background box is trimmed by hand because fillLogical knows nothing of the clip
        // rectangle, which is given to cairo only further down.
        if (clip) {
            box.left = std::max(box.left, clip->left);
            box.top = std::max(box.top, clip->top);
            box.right = std::min(box.right, clip->right);
            box.bottom = std::min(box.bottom, clip->bottom);
        }
        if (box.left < box.right && box.top < box.bottom) fillLogical(c, box, dc->a.bk);
    }
    cairo_t* cr = c.cairo();
    // The save and restore pair keeps this run's clip from narrowing the runs drawn after it on
    // the same canvas.
    cairo_save(cr);
    if (clip) {
        cairo_rectangle(cr, clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top);
        cairo_clip(cr);
    }
    DrawTextRun(cr, font, x, y, s, dc->a.text);
    cairo_restore(cr);
}

}  // namespace

namespace {

BOOL extTextOut(HDC handle, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length)
{
    Canvas c(handle);
    // No canvas on a valid DC still counts as success unless memory ran short; an invalid DC
    // answers FALSE.
    if (!c) return !c.ranShortOfMemory() && LookupDC(handle) != nullptr;
    HDC__* dc = c.dc();
    HFONT font = static_cast<HFONT>(dc->a.font);
    // The rectangle is filled before the text is looked at, so an empty or null text still paints
    // the background.
    if ((options & ETO_OPAQUE) && rect) fillLogical(c, *rect, dc->a.bk);
    std::string s(text ? text : "", text ? length : 0);
    SIZE ext = MeasureText(font, s);
    FontMetrics m = GetFontMetrics(font);
    UINT align = dc->a.textAlign;
    // With TA_UPDATECP the DC's current position replaces the caller's x and y.
    if (align & TA_UPDATECP) {
        x = dc->a.pos.x;
        y = dc->a.pos.y;
    }
    // TA_CENTER (6) contains the TA_RIGHT bit (2), so the whole mask is compared and centring is
    // tested first. For a text 50 wide at x = 100, centring starts it at 75 and right alignment at
    // 50.
    if ((align & TA_CENTER) == TA_CENTER) x -= ext.cx / 2;
    else if (align & TA_RIGHT) x -= ext.cx;
    // The same holds here: TA_BASELINE (24) contains TA_BOTTOM (8). The result is the top of the
    // cell, which drawRun expects.
    if ((align & TA_BASELINE) == TA_BASELINE) y -= m.ascent;
    else if (align & TA_BOTTOM) y -= m.height;
    if (align & TA_UPDATECP) dc->a.pos.x += ext.cx;
    // With ETO_OPAQUE the rectangle already holds the background.
    int savedMode = dc->a.bkMode;
    if ((options & ETO_OPAQUE) && rect) dc->a.bkMode = TRANSPARENT;
    drawRun(c, font, x, y, s, (options & ETO_CLIPPED) ? rect : nullptr);
    dc->a.bkMode = savedMode;
    return TRUE;
}

}  // namespace

// The text calls answer FALSE or 0 with ERROR_NOT_ENOUGH_MEMORY where memory runs short for the
// text's copies (its lines, or its UTF-8 form for measuring and drawing).
BOOL ExtTextOutA(HDC handle, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT*)
{
    return korvelin::AnswerNotEnoughMemory<BOOL>(FALSE, [&] {
        return extTextOut(handle, x, y, options, rect, text, length);
    });
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length)
{
    // Must come before the cast, which would turn -1 into a huge unsigned length.
    if (length < 0) return FALSE;
    return ExtTextOutA(dc, x, y, 0, nullptr, text, static_cast<UINT>(length), nullptr);
}

namespace {

struct Line {
    std::string text;   // without prefix characters
    // Counts in the stripped text, not in the source string with its '&' characters.
    int prefixAt = -1;  // index of the underlined character, -1 none
};

// Removes '&' prefixes ("&&" is a literal '&') and notes the character to underline.
Line stripPrefix(const std::string& s, UINT format)
{
    Line l;
    if (format & DT_NOPREFIX) {
        l.text = s;
        return l;
    }
    // "&File && E&xit" becomes "File & Exit" with prefixAt 0: the first marked character wins, and
    // the later mark on 'x' is merely removed.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size()) {
            ++i;
            if (s[i] != '&' && l.prefixAt < 0) l.prefixAt = static_cast<int>(l.text.size());
        } else if (s[i] == '&') {
            // A lone '&' at the very end marks nothing and is dropped.
            continue;
        }
        l.text += s[i];
    }
    return l;
}

std::string expandTabs(const std::string& s, HFONT font, UINT format)
{
    if (!(format & DT_EXPANDTABS) || s.find('\t') == std::string::npos) return s;
    // Tab stops every eight average character widths, approximated by spaces.
    std::string out;
    // At least 1, so that the division by stop below cannot be by zero.
    int width = 0, stop = 8 * std::max(1, GetFontMetrics(font).aveCharWidth);
    // At least 1 as well, or the loop that adds spaces would never end for a font whose space
    // measures 0.
    int space = std::max(1, static_cast<int>(MeasureText(font, " ").cx));
    for (char ch : s) {
        if (ch == '\t') {
            // A tab moves on even when it stands exactly on a stop. With stop = 48 and width = 20
            // the next stop is 48, and spaces 5 wide are added until the width is 50, the first
            // value at or past it.
            int next = (width / stop + 1) * stop;
            while (width < next) {
                out += ' ';
                width += space;
            }
        } else {
            out += ch;
            // Measures the whole output again instead of adding up single characters, so rounding
            // does not build up; the cost grows with the square of the length.
            width = MeasureText(font, out).cx;
        }
    }
    return out;
}

std::string ellipsize(const std::string& s, HFONT font, int width)
{
    // Text that fits comes back unchanged, which is how drawText tells whether anything was cut.
    if (MeasureText(font, s).cx <= width) return s;
    std::string t = s;
    while (!t.empty() && MeasureText(font, t + "...").cx > width) t.pop_back();
    // When not even one character fits, the dots are returned alone, though they may be wider than
    // the limit.
    return t + "...";
}

// Splits text into lines: at line breaks, and at word boundaries when DT_WORDBREAK is set.
std::vector<std::string> breakLines(const std::string& text, HFONT font, UINT format, int width)
{
    std::vector<std::string> paragraphs;
    if (format & DT_SINGLELINE) {
        std::string one;
        for (char ch : text)
            if (ch != '\r' && ch != '\n') one += ch;
        paragraphs.push_back(one);
    } else {
        std::string cur;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' || text[i] == '\n') {
                // CR LF counts as one break, while a lone CR or a lone LF is a break of its own.
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
                paragraphs.push_back(cur);
                cur.clear();
            } else {
                cur += text[i];
            }
        }
        // The last paragraph is added even when empty: "a\n" gives two lines and an empty text
        // gives one.
        paragraphs.push_back(cur);
    }
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) return paragraphs;
    // Fills each line greedily. If "one two" measures 45 and "one two three" 80, a width of 60
    // gives the lines "one two" and "three".
    std::vector<std::string> lines;
    for (const std::string& p : paragraphs) {
        std::string line;
        size_t i = 0;
        // Keeps a blank line between paragraphs, as the word loop does not run for an empty one.
        if (p.empty()) lines.push_back("");
        while (i < p.size()) {
            size_t j = i;
            while (j < p.size() && p[j] != ' ') ++j;
            std::string word = p.substr(i, j - i);
            std::string candidate = line.empty() ? word : line + " " + word;
            // Measured without the prefix characters, because they are not drawn. The first word
            // of a line is accepted whatever its width.
            if (!line.empty() && MeasureText(font, stripPrefix(candidate, format).text).cx > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            // A single word wider than the line is broken between characters (edit-control style).
            while ((format & DT_EDITCONTROL) && MeasureText(font, stripPrefix(line, format).text).cx > width && line.size() > 1) {
                // The cut keeps at least one character, so the line gets shorter each round and
                // the loop ends even when the width is zero or negative.
                size_t k = line.size() - 1;
                while (k > 1 && MeasureText(font, line.substr(0, k)).cx > width) --k;
                lines.push_back(line.substr(0, k));
                line = line.substr(k);
            }
            i = j;
            while (i < p.size() && p[i] == ' ') ++i;
        }
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace

namespace {

int drawText(HDC handle, LPCSTR text, int length, LPRECT rect, UINT format)
{
    HDC__* dc = LookupDC(handle);
    if (!dc || !rect || !text) return 0;
    std::string s = length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
    HFONT font = static_cast<HFONT>(dc->a.font);
    FontMetrics m = GetFontMetrics(font);
    int width = rect->right - rect->left;
    // Breaking comes before the prefixes are stripped, so prefixAt counts from the start of its
    // own line.
    std::vector<std::string> raw = breakLines(expandTabs(s, font, format), font, format, width);
    std::vector<Line> lines;
    int maxWidth = 0;
    for (const std::string& r : raw) {
        Line l = stripPrefix(r, format);
        if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
            std::string e = ellipsize(l.text, font, width);
            if (e != l.text) {
                l.text = e;
                // The kept part is e.size() - 3 characters long. If "Settings" with prefixAt 5 is
                // cut to "Set...", 5 >= 3 shows that the underlined character is gone.
                if (l.prefixAt >= static_cast<int>(e.size()) - 3) l.prefixAt = -1;
            }
        }
        maxWidth = std::max(maxWidth, static_cast<int>(MeasureText(font, l.text).cx));
        lines.push_back(std::move(l));
    }
    int lineHeight = m.height;
    int total = lineHeight * static_cast<int>(lines.size());
    // Measuring returns before a canvas is made, so nothing is drawn.
    if (format & DT_CALCRECT) {
        // Wrapped text keeps the caller's width unless a line sticks out. With a width of 100 and
        // a widest line of 80, unwrapped text shrinks the rectangle to 80 and wrapped text leaves
        // it at 100.
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || maxWidth > width) rect->right = rect->left + maxWidth;
        rect->bottom = rect->top + total;
        return total;
    }
    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM) y = rect->bottom - lineHeight;
    }
    Canvas c(handle);
    // Without a canvas the height is still answered as if drawn, except where memory ran short.
    if (!c) return c.ranShortOfMemory() ? 0 : total;
    const RECT* clip = (format & DT_NOCLIP) ? nullptr : rect;
    for (const Line& l : lines) {
        int w = MeasureText(font, l.text).cx;
        int x = rect->left;
        if (format & DT_CENTER) x = rect->left + (width - w) / 2;
        else if (format & DT_RIGHT) x = rect->right - w;
        drawRun(c, font, x, y, l.text, clip);
        if (l.prefixAt >= 0 && !(format & DT_HIDEPREFIX)) {
            // The underline starts where the text before the marked character ends.
            int ux = x + MeasureText(font, l.text.substr(0, static_cast<size_t>(l.prefixAt))).cx;
            int uw = MeasureText(font, l.text.substr(static_cast<size_t>(l.prefixAt), 1)).cx;
            // One unit high, just under the baseline: with y = 10 and an ascent of 12 it covers 23
            // to 24.
            RECT u{ux, y + m.ascent + 1, ux + uw, y + m.ascent + 2};
            // These pixels bypass cairo's clip, so the underline is trimmed here at the sides and
            // left out entirely if it lies above or below the clip.
            if (clip) {
                u.left = std::max(u.left, clip->left);
                u.right = std::min(u.right, clip->right);
            }
            if (u.left < u.right && (!clip || (u.top >= clip->top && u.bottom <= clip->bottom)))
                c.forEachPixel(c.toSurface(u), [px = ToPixel(dc->a.text)](int, int, uint32_t& p) { p = px; });
        }
        y += lineHeight;
    }
    return total;
}

}  // namespace

int DrawTextA(HDC handle, LPCSTR text, int length, LPRECT rect, UINT format)
{
    return korvelin::AnswerNotEnoughMemory<int>(0, [&] { return drawText(handle, text, length, rect, format); });
}
