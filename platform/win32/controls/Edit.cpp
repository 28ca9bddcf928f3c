/*
 * Runs a single-line or multi-line edit field over one EditState per window. EditProc turns
 * messages into calls of the helpers; typing, pasting, cutting and deleting meet in
 * replaceSelection, which trims the new text, saves the undo step and calls textChanged. From
 * there relayout rebuilds the lines, scrollToCaret moves the view and the parent is notified.
 * Caret moves go through setSelection instead. Painting, hit tests and caret placement read the
 * layout, so it has to be rebuilt after a change of text, font, margins, password character or
 * window size before they run.
 */
#include "win32/controls/Edit.h"

#include "win32/controls/ControlSupport.h"
#include "win32/controls/EditLayout.h"

#include <cctype>

namespace korvelin::controls {

namespace {

// Greatest length in bytes until EM_LIMITTEXT sets another. It is applied in replaceSelection, so
// text given at creation or with WM_SETTEXT may be longer.
constexpr UINT kDefaultLimit = 30000;
constexpr UINT kMaxLimit = 0x7FFFFFFE;

struct EditState {
    std::string text;
    // Byte offsets into text, from 0 to its size. The anchor stays put while a selection is
    // extended and the caret moves, so the anchor may lie after the caret; selStart and selEnd put
    // them in order.
    size_t anchor = 0, caret = 0;
    UINT limit = kDefaultLimit;
    bool modified = false;
    char password = 0;
    HFONT font = nullptr;
    int leftMargin = 2, rightMargin = 2;
    bool focus = false;
    bool tracking = false;
    int scrollX = 0;        // pixels the text is scrolled to the left
    size_t firstLine = 0;   // first visible line of a multi-line edit
    int preferredX = -1;    // kept while moving up and down
    // One level of undo, as the standard edit keeps it; typing extends the last step.
    std::string undoText;
    // The selection that belongs to undoText. The three are saved and swapped together, so these
    // offsets fit that text.
    size_t undoAnchor = 0, undoCaret = 0;
    bool canUndo = false;
    // Set while the last edit was a typed character. A moved selection, a lost focus, an undo or
    // an edit of another kind clears it, and the next character then gets an undo step of its own.
    bool typing = false;
    EditLayout layout;
};

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }
bool isMulti(HWND hwnd) { return (styleOf(hwnd) & ES_MULTILINE) != 0; }
size_t selStart(const EditState& s) { return std::min(s.anchor, s.caret); }
size_t selEnd(const EditState& s) { return std::max(s.anchor, s.caret); }

// One password character stands for each byte, so offsets into the shown string equal offsets into
// the text.
std::string shown(const EditState& s)
{
    if (!s.password) return s.text;
    return std::string(s.text.size(), s.password);
}

HFONT fontOf(const EditState& s) { return ControlFont(s.font); }

// Where the text goes: the client area less the margins; a single line is centred vertically.
RECT formatRect(HWND hwnd, const EditState& s)
{
    RECT r;
    GetClientRect(hwnd, &r);
    r.left += s.leftMargin;
    r.right -= s.rightMargin;
    if (r.right < r.left) r.right = r.left;
    if (!isMulti(hwnd)) {
        int h = s.layout.LineHeight();
        // A client area 20 pixels high and a line of 16 give 2, so the line takes 2 to 18. A line
        // taller than the window starts at the top.
        int top = std::max<int>(0, (r.bottom - r.top - h) / 2);
        r.top += top;
        r.bottom = r.top + h;
    } else {
        r.top += 1;
    }
    return r;
}

void relayout(HWND hwnd, EditState& s)
{
    DWORD style = styleOf(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    // A multi-line edit without ES_AUTOHSCROLL wraps between its margins. The others pass 0 for no
    // wrapping, which is why a window without room still passes 1.
    int wrap = (style & ES_MULTILINE) && !(style & ES_AUTOHSCROLL) ? std::max<int>(1, client.right - client.left - s.leftMargin - s.rightMargin) : 0;
    s.layout.Build(shown(s), fontOf(s), wrap);
}

// Counts whole lines and answers at least 1, so that paging still moves in a window lower than one
// line.
int visibleLines(HWND hwnd, const EditState& s)
{
    RECT r = formatRect(hwnd, s);
    return std::max(1, static_cast<int>((r.bottom - r.top) / s.layout.LineHeight()));
}

// With 100 pixels of room and a line of 60, the shift is 40 for ES_RIGHT and 20 for ES_CENTER. A
// line wider than the room gets 0, so that its beginning can be scrolled to.
int alignOffset(HWND hwnd, const EditState& s, size_t line, const RECT& r)
{
    DWORD align = styleOf(hwnd) & (ES_CENTER | ES_RIGHT);
    if (!align) return 0;
    int free = (r.right - r.left) - s.layout.Width(line);
    if (free <= 0) return 0;
    return align == ES_RIGHT ? free : free / 2;
}

// Adds scrolling and alignment to the layout's positions; indexAt takes the same shifts off again,
// so the two have to change together.
POINT pointOf(HWND hwnd, const EditState& s, size_t index)
{
    RECT r = formatRect(hwnd, s);
    size_t line = s.layout.LineOf(index);
    int x = r.left - s.scrollX + alignOffset(hwnd, s, line, r) + s.layout.X(index);
    int y = r.top + (static_cast<int>(line) - static_cast<int>(s.firstLine)) * s.layout.LineHeight();
    return POINT{x, y};
}

size_t indexAt(HWND hwnd, const EditState& s, POINT p)
{
    RECT r = formatRect(hwnd, s);
    long line = static_cast<long>(s.firstLine);
    // A point above the text counts as the line before the first visible one, so dragging over the
    // top edge scrolls up. With lines of 16 pixels, a point 40 below the top is two lines after
    // the first visible one.
    if (isMulti(hwnd)) line += (p.y - r.top) >= 0 ? (p.y - r.top) / s.layout.LineHeight() : -1;
    line = std::clamp<long>(line, 0, static_cast<long>(s.layout.Count()) - 1);
    int x = p.x - r.left + s.scrollX - alignOffset(hwnd, s, static_cast<size_t>(line), r);
    return s.layout.IndexAt(static_cast<size_t>(line), x);
}

void updateScrollBars(HWND hwnd, const EditState& s)
{
    DWORD style = styleOf(hwnd);
    if (!(style & ES_MULTILINE)) return;
    if (style & WS_VSCROLL) {
        // The page size shortens the thumb's way, so that it ends where scrollLines does: 50 lines
        // with 10 visible give a range of 0 to 49 and a last position of 40.
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0,
                      static_cast<int>(s.layout.Count()) - 1, static_cast<UINT>(visibleLines(hwnd, s)), static_cast<int>(s.firstLine), 0};
        SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    }
}

void placeCaret(HWND hwnd, const EditState& s)
{
    // A thread's windows share one caret, so without the focus this would move the caret of
    // another control.
    if (!s.focus) return;
    POINT p = pointOf(hwnd, s, s.caret);
    SetCaretPos(p.x, p.y);
}

// Scrolls so that the caret is seen.
void scrollToCaret(HWND hwnd, EditState& s)
{
    RECT r = formatRect(hwnd, s);
    DWORD style = styleOf(hwnd);
    bool multi = (style & ES_MULTILINE) != 0;
    size_t line = s.layout.LineOf(s.caret);
    if (multi) {
        size_t visible = static_cast<size_t>(visibleLines(hwnd, s));
        // The view moves just far enough: a caret above it puts its line first, a caret below it
        // puts its line last.
        if (line < s.firstLine) s.firstLine = line;
        else if (line >= s.firstLine + visible) s.firstLine = line - visible + 1;
    }
    if (!multi || (style & ES_AUTOHSCROLL)) {
        int width = r.right - r.left;
        int x = s.layout.X(s.caret) + alignOffset(hwnd, s, line, r);
        // Goes a quarter of the width further than needed, so that not every typed character
        // scrolls. With a width of 100, scrollX 0 and the caret at 120, scrollX becomes 46.
        if (x - s.scrollX > width - 1) s.scrollX = x - width + 1 + width / 4;
        else if (x < s.scrollX) s.scrollX = std::max(0, x - width / 4);
        int widest = 0;
        for (size_t i = 0; i < s.layout.Count(); ++i) widest = std::max(widest, s.layout.Width(i));
        // Takes back scrolling that would leave a gap after the widest line. If that line is 120
        // wide in the example above, 46 drops to 21 and the caret stands on the last pixel, 99.
        if (widest - s.scrollX < width - 1) s.scrollX = std::max(0, std::min(s.scrollX, widest - width + 1));
    } else {
        s.scrollX = 0;
    }
    updateScrollBars(hwnd, s);
}

void refresh(HWND hwnd, EditState& s)
{
    // Nothing is erased first, since paint fills the whole client area itself.
    InvalidateRect(hwnd, nullptr, FALSE);
    placeCaret(hwnd, s);
}

void notify(HWND hwnd, WORD code) { NotifyParent(hwnd, code); }

// After the text changed: the window text, layout, view and the parent follow.
void textChanged(HWND hwnd, EditState& s, bool notifyParent)
{
    // DefWindowProcA holds the copy of the text that answers WM_GETTEXT, which EditProc leaves to
    // it. It is called directly because a sent WM_SETTEXT would come back to setText and reset the
    // caret and the undo step.
    DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.text.c_str()));
    relayout(hwnd, s);
    scrollToCaret(hwnd, s);
    // EN_UPDATE goes out before the window is invalidated and EN_CHANGE after it. Both are sent,
    // not posted, so the parent's handler runs inside this call and already finds the new text.
    if (notifyParent) notify(hwnd, EN_UPDATE);
    refresh(hwnd, s);
    if (notifyParent) notify(hwnd, EN_CHANGE);
}

void saveUndo(EditState& s)
{
    s.undoText = s.text;
    s.undoAnchor = s.anchor;
    s.undoCaret = s.caret;
    s.canUndo = true;
}

// Line breaks of a multi-line edit are "\r\n"; a single line ends at its first break.
std::string normalise(HWND hwnd, std::string in)
{
    if (!isMulti(hwnd)) {
        size_t end = in.find_first_of("\r\n");
        if (end != std::string::npos) in.resize(end);
        return in;
    }
    // Lone breaks become pairs and existing pairs are taken whole, so "a\nb\rc" gives
    // "a\r\nb\r\nc" and "a\r\nb" stays as it is.
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') {
            out += "\r\n";
            ++i;
        } else if (in[i] == '\n' || in[i] == '\r') {
            out += "\r\n";
        } else {
            out += in[i];
        }
    }
    return out;
}

// Replaces the selection; answers whether anything changed.
bool replaceSelection(HWND hwnd, EditState& s, std::string insert, bool undoable, bool typing)
{
    insert = normalise(hwnd, std::move(insert));
    size_t a = selStart(s), b = selEnd(s);
    size_t keep = s.text.size() - (b - a);
    bool truncated = false;
    if (keep + insert.size() > s.limit) {
        // The room is what the limit leaves beside the text that is kept: with a limit of 5 and 3
        // bytes kept, "d\r\n" is cut to "d\r". Kept text at or over the limit leaves no room at
        // all.
        insert.resize(s.limit > keep ? s.limit - keep : 0);
        // The cut may have split a line break; "d\r" becomes "d".
        if (insert.size() >= 2 && insert.compare(insert.size() - 1, 1, "\r") == 0) insert.pop_back();
        truncated = true;
    }
    DWORD style = styleOf(hwnd);
    if (!(style & ES_MULTILINE) && !(style & ES_AUTOHSCROLL)) {
        // Without horizontal scrolling a single line holds only what fits.
        RECT r = formatRect(hwnd, s);
        int width = r.right - r.left;
        while (!insert.empty()) {
            std::string candidate = s.text.substr(0, a) + insert + s.text.substr(b);
            std::string look = s.password ? std::string(candidate.size(), s.password) : candidate;
            // Measures the whole text that would result, as it is shown, and takes bytes off the
            // end of the insertion until it fits. If the kept text alone is too wide, nothing is
            // inserted.
            if (gdi::MeasureText(fontOf(s), look).cx <= width) break;
            insert.pop_back();
            truncated = true;
        }
    }
    if (truncated) notify(hwnd, EN_MAXTEXT);
    // An insertion cut to nothing still deletes a selection. With no selection either, the text,
    // the undo step and the modified flag stay as they are.
    if (insert.empty() && a == b) return false;
    // Has to come before the text changes. Typing "abc" saves once, before the "a", so a single
    // undo takes back the whole run.
    if (undoable && !(typing && s.typing)) saveUndo(s);
    s.typing = typing;
    s.text = s.text.substr(0, a) + insert + s.text.substr(b);
    s.anchor = s.caret = a + insert.size();
    s.modified = true;
    s.preferredX = -1;
    textChanged(hwnd, s, true);
    return true;
}

void setSelection(HWND hwnd, EditState& s, size_t anchor, size_t caret, bool scroll)
{
    anchor = std::min(anchor, s.text.size());
    caret = std::min(caret, s.text.size());
    // Never inside a line break.
    auto fix = [&](size_t i) { return (i > 0 && i < s.text.size() && s.text[i - 1] == '\r' && s.text[i] == '\n') ? i - 1 : i; };
    // In "a\r\nb" offset 2 lies between the two bytes of the break and becomes 1.
    anchor = fix(anchor);
    caret = fix(caret);
    // An unchanged selection leaves a typing run open and repaints nothing.
    if (anchor == s.anchor && caret == s.caret) {
        if (scroll) scrollToCaret(hwnd, s);
        return;
    }
    s.anchor = anchor;
    s.caret = caret;
    s.typing = false;
    if (scroll) scrollToCaret(hwnd, s);
    refresh(hwnd, s);
}

bool isWordChar(char c)
{
    // std::isalnum is undefined for negative values, which a plain char above 0x7F can be. The
    // bytes listed singly are cp1252 letters that lie below the accented ones from 0xC0 up.
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0xC0 || u == 0x8A || u == 0x8C || u == 0x8E || u == 0x9A || u == 0x9C || u == 0x9E || u == 0x9F;
}

// Skips what lies before the caret up to a word, then the word, and so stops at its start: in "one
// two" 7 goes to 4 and 4 goes to 0.
size_t wordLeft(const EditState& s, size_t i)
{
    while (i > 0 && !isWordChar(s.text[i - 1])) --i;
    while (i > 0 && isWordChar(s.text[i - 1])) --i;
    return i;
}

// Stops at the start of the next word, not at the end of the current one: in "one two" 0 goes to
// 4.
size_t wordRight(const EditState& s, size_t i)
{
    size_t n = s.text.size();
    while (i < n && isWordChar(s.text[i])) ++i;
    while (i < n && !isWordChar(s.text[i])) ++i;
    return i;
}

// A line break counts as one character, so the caret and Backspace take both bytes at once: in
// "a\r\nb" 3 goes to 1, and charRight goes from 1 to 3.
size_t charLeft(const EditState& s, size_t i)
{
    if (i == 0) return 0;
    if (i >= 2 && s.text[i - 1] == '\n' && s.text[i - 2] == '\r') return i - 2;
    return i - 1;
}

size_t charRight(const EditState& s, size_t i)
{
    if (i >= s.text.size()) return s.text.size();
    if (s.text[i] == '\r' && i + 1 < s.text.size() && s.text[i + 1] == '\n') return i + 2;
    return i + 1;
}

bool readOnly(HWND hwnd) { return (styleOf(hwnd) & ES_READONLY) != 0; }

void copy(HWND hwnd, EditState& s)
{
    if (s.password || selStart(s) == selEnd(s)) return;
    std::string part = s.text.substr(selStart(s), selEnd(s) - selStart(s));
    if (!OpenClipboard(hwnd)) return;
    EmptyClipboard();
    // The size includes the terminating zero, which marks the end of CF_TEXT data.
    SetClipboardData(CF_TEXT, user::AllocClipboardData(part.c_str(), part.size() + 1));
    CloseClipboard();
}

void paste(HWND hwnd, EditState& s)
{
    if (readOnly(hwnd) || !OpenClipboard(hwnd)) return;
    std::string text;
    // Copied before the clipboard is closed, since the data behind the handle belongs to the
    // clipboard.
    if (HANDLE h = GetClipboardData(CF_TEXT)) text = static_cast<const char*>(h);
    CloseClipboard();
    if (!text.empty()) replaceSelection(hwnd, s, text, true, false);
}

void cut(HWND hwnd, EditState& s)
{
    // copy refuses a password field, so without this test the selection would be deleted and not
    // copied.
    if (readOnly(hwnd) || s.password) return;
    copy(hwnd, s);
    replaceSelection(hwnd, s, std::string(), true, false);
}

void undo(HWND hwnd, EditState& s)
{
    if (!s.canUndo || readOnly(hwnd)) return;
    // Undo swaps: a second undo redoes.
    std::swap(s.text, s.undoText);
    // The selections change places along with the texts, and canUndo stays set, so the next undo
    // finds a complete step to return to.
    size_t a = s.anchor, c = s.caret;
    s.anchor = s.undoAnchor;
    s.caret = s.undoCaret;
    s.undoAnchor = a;
    s.undoCaret = c;
    s.typing = false;
    s.modified = true;
    textChanged(hwnd, s, true);
}

// A typed character, through the style's filters.
void typeChar(HWND hwnd, EditState& s, unsigned char ch)
{
    DWORD style = styleOf(hwnd);
    if (readOnly(hwnd)) {
        MessageBeep(0);
        return;
    }
    // The filters act on typed characters; paste and EM_REPLACESEL go straight to replaceSelection
    // and pass them by.
    if ((style & ES_NUMBER) && !std::isdigit(ch)) {
        MessageBeep(0);
        return;
    }
    char c = static_cast<char>(ch);
    if (style & ES_UPPERCASE) c = static_cast<char>(std::toupper(ch));
    else if (style & ES_LOWERCASE) c = static_cast<char>(std::tolower(ch));
    replaceSelection(hwnd, s, std::string(1, c), true, true);
}

// Without a selection, one is made from the caret to the target and then removed, so an undo
// brings the deleted text back selected. Backspace at the start and Delete at the end make an
// empty selection and change nothing.
void deleteChars(HWND hwnd, EditState& s, bool forward, bool word)
{
    if (readOnly(hwnd)) return;
    if (selStart(s) == selEnd(s)) {
        size_t to = forward ? (word ? wordRight(s, s.caret) : charRight(s, s.caret)) : (word ? wordLeft(s, s.caret) : charLeft(s, s.caret));
        s.anchor = to;
    }
    replaceSelection(hwnd, s, std::string(), true, false);
}

void scrollLines(HWND hwnd, EditState& s, long delta)
{
    long count = static_cast<long>(s.layout.Count());
    // Keeps the last page full: with 50 lines and 10 visible, the first line is at most 40. Text
    // that fits the window stays at 0.
    long top = std::clamp<long>(static_cast<long>(s.firstLine) + delta, 0, std::max<long>(0, count - visibleLines(hwnd, s)));
    if (static_cast<size_t>(top) == s.firstLine) return;
    s.firstLine = static_cast<size_t>(top);
    updateScrollBars(hwnd, s);
    refresh(hwnd, s);
    notify(hwnd, EN_VSCROLL);
}

void keyDown(HWND hwnd, EditState& s, WPARAM key)
{
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    bool multi = isMulti(hwnd);
    size_t to = s.caret;
    bool move = true;
    switch (key) {
    case VK_LEFT:
        // With a selection, a plain arrow key goes to the edge on its side and drops the
        // selection, instead of moving on by a character.
        if (!shift && !ctrl && selStart(s) != selEnd(s)) to = selStart(s);
        else to = ctrl ? wordLeft(s, s.caret) : charLeft(s, s.caret);
        break;
    case VK_RIGHT:
        if (!shift && !ctrl && selStart(s) != selEnd(s)) to = selEnd(s);
        else to = ctrl ? wordRight(s, s.caret) : charRight(s, s.caret);
        break;
    case VK_HOME:
        to = ctrl ? 0 : s.layout.At(s.layout.LineOf(s.caret)).start;
        break;
    case VK_END: {
        const EditLayout::Line& l = s.layout.At(s.layout.LineOf(s.caret));
        to = ctrl ? s.text.size() : l.start + l.length;
        break;
    }
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
        if (!multi) {
            move = false;
            break;
        }
        long step = (key == VK_UP || key == VK_DOWN) ? 1 : visibleLines(hwnd, s);
        if (key == VK_UP || key == VK_PRIOR) step = -step;
        size_t line = s.layout.LineOf(s.caret);
        long target = std::clamp<long>(static_cast<long>(line) + step, 0, static_cast<long>(s.layout.Count()) - 1);
        // The x position of the first step is kept for the following ones, so crossing a short
        // line does not pull the caret left for good.
        int x = s.preferredX >= 0 ? s.preferredX : s.layout.X(s.caret);
        to = s.layout.IndexAt(static_cast<size_t>(target), x);
        // The view moves by the page first; setSelection alone would scroll only until the caret
        // comes into sight.
        if (key == VK_PRIOR || key == VK_NEXT) scrollLines(hwnd, s, step);
        setSelection(hwnd, s, shift ? s.anchor : to, to, true);
        // Stored on a separate way out, since the common end of the method clears it.
        s.preferredX = x;
        return;
    }
    case VK_DELETE:
        move = false;
        if (shift) cut(hwnd, s);
        else deleteChars(hwnd, s, true, ctrl);
        break;
    case VK_INSERT:
        move = false;
        if (ctrl) copy(hwnd, s);
        else if (shift) paste(hwnd, s);
        break;
    default: move = false; break;
    }
    if (!move) return;
    s.preferredX = -1;
    setSelection(hwnd, s, shift ? s.anchor : to, to, true);
}

void charTyped(HWND hwnd, EditState& s, WPARAM wParam)
{
    unsigned char ch = static_cast<unsigned char>(wParam);
    // Ctrl with a letter reaches WM_CHAR as a control code from 1 to 26, which is why these
    // shortcuts are handled here and not in keyDown.
    switch (ch) {
    case 0x01: setSelection(hwnd, s, 0, s.text.size(), true); return;  // Ctrl+A
    case 0x03: copy(hwnd, s); return;                                 // Ctrl+C
    case 0x16: paste(hwnd, s); return;                                // Ctrl+V
    case 0x18: cut(hwnd, s); return;                                  // Ctrl+X
    case 0x1A: undo(hwnd, s); return;                                 // Ctrl+Z
    case '\b': deleteChars(hwnd, s, false, false); return;
    case 0x7F: deleteChars(hwnd, s, false, true); return;  // Ctrl+Backspace
    case '\r':
    case '\n':
        // Not counted as typing, so each line break is an undo step of its own and ends the run
        // before it.
        if (isMulti(hwnd) && !readOnly(hwnd)) replaceSelection(hwnd, s, "\r\n", true, false);
        return;
    case '\t':
        if (isMulti(hwnd)) typeChar(hwnd, s, ch);
        return;
    default:
        if (ch >= 0x20) typeChar(hwnd, s, ch);
        return;
    }
}

void paint(HWND hwnd, HDC dc, EditState& s)
{
    RECT client;
    GetClientRect(hwnd, &client);
    bool enabled = IsWindowEnabled(hwnd);
    // WM_PRINTCLIENT passes in a caller's DC, so font, colours and clipping are put back at the
    // end.
    int saved = SaveDC(dc);
    // The parent may set the text colour in the DC during this call, so GetTextColor has to be
    // read after it.
    HBRUSH brush = ControlColors(hwnd, dc, (readOnly(hwnd) || !enabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(dc, &client, brush);
    SelectObject(dc, fontOf(s));
    SetBkMode(dc, TRANSPARENT);
    COLORREF textColor = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    RECT r = formatRect(hwnd, s);
    RECT clip = client;
    clip.left = r.left;
    clip.right = r.right;
    // Keeps scrolled text out of the side margins. The background is filled before this, so it
    // covers the margins too.
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    std::string text = shown(s);
    bool showSel = (s.focus || (styleOf(hwnd) & ES_NOHIDESEL)) && selStart(s) != selEnd(s);
    int lh = s.layout.LineHeight();
    // One line more than fits whole, so that a partly visible line at the bottom is drawn as well.
    size_t last = isMulti(hwnd) ? std::min(s.layout.Count(), s.firstLine + static_cast<size_t>(visibleLines(hwnd, s)) + 1) : 1;
    for (size_t i = isMulti(hwnd) ? s.firstLine : 0; i < last; ++i) {
        const EditLayout::Line& l = s.layout.At(i);
        int x = r.left - s.scrollX + alignOffset(hwnd, s, i, r);
        int y = r.top + static_cast<int>(i - (isMulti(hwnd) ? s.firstLine : 0)) * lh;
        std::string line = text.substr(l.start, l.length);
        // A tab is drawn as a single blank, which keeps the length of the line and with it the
        // offsets.
        std::replace(line.begin(), line.end(), '\t', ' ');
        SetTextColor(dc, textColor);
        TextOutA(dc, x, y, line.c_str(), static_cast<int>(line.size()));
        if (!showSel) continue;
        // The part of the selection on this line: for a line from 10 to 20 and a selection from 15
        // to 30 it is 15 to 20. This part is drawn a second time, over the plain text.
        size_t a = std::max(selStart(s), l.start), b = std::min(selEnd(s), l.start + l.length);
        if (a >= b) continue;
        int xa = x + s.layout.X(a), xb = x + (b == l.start + l.length ? s.layout.Width(i) : s.layout.X(b));
        RECT hl{xa, y, xb, y + lh};
        FillRect(dc, &hl, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        std::string part = text.substr(a, b - a);
        std::replace(part.begin(), part.end(), '\t', ' ');
        TextOutA(dc, xa, y, part.c_str(), static_cast<int>(part.size()));
    }
    RestoreDC(dc, saved);
}

void setText(HWND hwnd, EditState& s, const char* text)
{
    s.text = normalise(hwnd, text ? text : "");
    s.anchor = s.caret = 0;
    s.scrollX = 0;
    s.firstLine = 0;
    s.modified = false;
    s.canUndo = false;
    s.typing = false;
    // A multi-line edit does not report text set this way.
    textChanged(hwnd, s, !isMulti(hwnd));
}

int lineIndex(const EditState& s, WPARAM line)
{
    size_t l = static_cast<int>(line) < 0 ? s.layout.LineOf(s.caret) : static_cast<size_t>(line);
    if (l >= s.layout.Count()) return -1;
    return static_cast<int>(s.layout.At(l).start);
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    EditState* s = TrackState<EditState>(hwnd, msg);
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE: {
        LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        if (cs && (cs->style & ES_PASSWORD) && !(cs->style & ES_MULTILINE)) s->password = '*';
        // lpszName may hold a resource ordinal instead of a pointer, which must not be read as a
        // string.
        s->text = normalise(hwnd, cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName) ? cs->lpszName : "");
        DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s->text.c_str()));
        relayout(hwnd, *s);
        return r;
    }
    case WM_SIZE:
        relayout(hwnd, *s);
        scrollToCaret(hwnd, *s);
        refresh(hwnd, *s);
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (isMulti(hwnd)) {
            code |= DLGC_WANTALLKEYS;
            auto* m = reinterpret_cast<const MSG*>(lParam);
            // lParam carries the key the dialog is asking about and is null for a general query,
            // which gets the full set of flags.
            if (m && m->message == WM_KEYDOWN) {
                bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
                // Enter stays with the dialog unless the edit wants it; Tab and Escape always.
                if ((m->wParam == VK_RETURN && !(styleOf(hwnd) & ES_WANTRETURN) && !ctrl) || m->wParam == VK_TAB || m->wParam == VK_ESCAPE)
                    code &= ~DLGC_WANTALLKEYS;
            }
        }
        return code;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc) paint(hwnd, dc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: paint(hwnd, reinterpret_cast<HDC>(wParam), *s); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        relayout(hwnd, *s);
        if (s->focus) {
            // A caret's height is fixed when it is made, so a new font needs a new caret, and that
            // one starts hidden.
            CreateCaret(hwnd, nullptr, 1, s->layout.LineHeight());
            ShowCaret(hwnd);
        }
        scrollToCaret(hwnd, *s);
        placeCaret(hwnd, *s);
        if (lParam) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: setText(hwnd, *s, reinterpret_cast<LPCSTR>(lParam)); return TRUE;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_SETFOCUS:
        // Set before placeCaret, which does nothing without the focus.
        s->focus = true;
        CreateCaret(hwnd, nullptr, 1, s->layout.LineHeight());
        placeCaret(hwnd, *s);
        ShowCaret(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focus = false;
        s->typing = false;
        DestroyCaret();
        InvalidateRect(hwnd, nullptr, FALSE);
        notify(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_KEYDOWN: keyDown(hwnd, *s, wParam); return 0;
    case WM_CHAR: charTyped(hwnd, *s, wParam); return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        // Mouse moves keep coming while the button is held outside the window, so a drag can
        // scroll the text.
        SetCapture(hwnd);
        s->tracking = true;
        size_t i = indexAt(hwnd, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        bool shift = (wParam & MK_SHIFT) != 0;
        s->preferredX = -1;
        setSelection(hwnd, *s, shift ? s->anchor : i, i, true);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->tracking && GetCapture() == hwnd) {
            size_t i = indexAt(hwnd, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            setSelection(hwnd, *s, s->anchor, i, true);
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->tracking) {
            // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED to this procedure
            // before it returns.
            s->tracking = false;
            if (GetCapture() == hwnd) ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED: s->tracking = false; return 0;
    case WM_LBUTTONDBLCLK: {
        // A double click selects the word under the mouse.
        size_t i = indexAt(hwnd, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // Grows to both sides from the click. With no word character on either side, a and b stay
        // equal and just the caret is placed.
        size_t a = i, b = i;
        while (a > 0 && isWordChar(s->text[a - 1])) --a;
        while (b < s->text.size() && isWordChar(s->text[b])) ++b;
        setSelection(hwnd, *s, a, b, true);
        return 0;
    }
    case WM_VSCROLL: {
        if (!isMulti(hwnd)) return 0;
        long page = visibleLines(hwnd, *s);
        switch (LOWORD(wParam)) {
        case SB_LINEUP: scrollLines(hwnd, *s, -1); break;
        case SB_LINEDOWN: scrollLines(hwnd, *s, 1); break;
        case SB_PAGEUP: scrollLines(hwnd, *s, -page); break;
        case SB_PAGEDOWN: scrollLines(hwnd, *s, page); break;
        case SB_TOP: scrollLines(hwnd, *s, -static_cast<long>(s->firstLine)); break;
        case SB_BOTTOM: scrollLines(hwnd, *s, static_cast<long>(s->layout.Count())); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: scrollLines(hwnd, *s, static_cast<long>(HIWORD(wParam)) - static_cast<long>(s->firstLine)); break;
        default: break;
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
        if (!isMulti(hwnd)) return DefWindowProcA(hwnd, msg, wParam, lParam);
        // One notch away from the user is 120 and gives -3, three lines up.
        scrollLines(hwnd, *s, -3L * GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
        return 0;
    case WM_CUT: cut(hwnd, *s); return 0;
    case WM_COPY: copy(hwnd, *s); return 0;
    case WM_PASTE: paste(hwnd, *s); return 0;
    case WM_CLEAR:
        if (!readOnly(hwnd)) replaceSelection(hwnd, *s, std::string(), true, false);
        return 0;
    case WM_UNDO:
    case EM_UNDO: undo(hwnd, *s); return s->canUndo;
    case EM_CANUNDO: return s->canUndo;
    case EM_EMPTYUNDOBUFFER: s->canUndo = false; return 0;
    case EM_GETSEL: {
        DWORD a = static_cast<DWORD>(selStart(*s)), b = static_cast<DWORD>(selEnd(*s));
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
        // The offsets are packed into the answer when both fit 16 bits; for longer texts the
        // caller needs the two pointers.
        return (a > 0xFFFF || b > 0xFFFF) ? -1 : MAKELONG(a, b);
    }
    case EM_SETSEL: {
        long a = static_cast<long>(static_cast<int>(wParam)), b = static_cast<long>(static_cast<int>(lParam));
        // A start of -1 drops the selection at the caret. Other negative values mean the end of
        // the text, so 0 and -1 select everything.
        if (a == -1) {
            setSelection(hwnd, *s, s->caret, s->caret, false);
            return 0;
        }
        size_t n = s->text.size();
        size_t anchor = a < 0 ? n : std::min<size_t>(static_cast<size_t>(a), n);
        size_t caret = b < 0 ? n : std::min<size_t>(static_cast<size_t>(b), n);
        // The view stays where it is; EM_SCROLLCARET brings the caret into sight.
        setSelection(hwnd, *s, anchor, caret, false);
        return 0;
    }
    // Works on a read-only edit too, as that style holds back the user's edits and not the
    // program's. wParam tells whether an undo step is saved.
    case EM_REPLACESEL: replaceSelection(hwnd, *s, lParam ? reinterpret_cast<LPCSTR>(lParam) : "", wParam != 0, false); return 0;
    case EM_LIMITTEXT: s->limit = wParam ? static_cast<UINT>(wParam) : kMaxLimit; return 0;
    case EM_GETLIMITTEXT: return s->limit;
    case EM_SETREADONLY: {
        LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        SetWindowLongA(hwnd, GWL_STYLE, wParam ? (style | static_cast<LONG>(ES_READONLY)) : (style & ~static_cast<LONG>(ES_READONLY)));
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    case EM_GETMODIFY: return s->modified;
    case EM_SETMODIFY: s->modified = wParam != 0; return 0;
    case EM_GETLINECOUNT: return isMulti(hwnd) ? static_cast<LRESULT>(s->layout.Count()) : 1;
    case EM_LINEINDEX: return lineIndex(*s, wParam);
    case EM_LINELENGTH: {
        size_t i = static_cast<int>(wParam) < 0 ? s->caret : std::min(static_cast<size_t>(wParam), s->text.size());
        return static_cast<LRESULT>(s->layout.At(s->layout.LineOf(i)).length);
    }
    case EM_LINEFROMCHAR: {
        size_t i = static_cast<int>(wParam) < 0 ? selStart(*s) : std::min(static_cast<size_t>(wParam), s->text.size());
        return static_cast<LRESULT>(s->layout.LineOf(i));
    }
    case EM_GETLINE: {
        auto* buf = reinterpret_cast<char*>(lParam);
        if (!buf) return 0;
        // The caller puts the buffer's size in its first WORD, and the text then overwrites it. No
        // terminating zero is added, so the returned count is what marks the end.
        WORD room;
        std::memcpy(&room, buf, sizeof room);
        size_t line = isMulti(hwnd) ? static_cast<size_t>(wParam) : 0;
        if (line >= s->layout.Count()) return 0;
        const EditLayout::Line& l = s->layout.At(line);
        size_t n = std::min<size_t>(l.length, room);
        std::memcpy(buf, s->text.data() + l.start, n);
        return static_cast<LRESULT>(n);
    }
    case EM_GETFIRSTVISIBLELINE: return isMulti(hwnd) ? static_cast<LRESULT>(s->firstLine) : 0;
    case EM_LINESCROLL:
        if (!isMulti(hwnd)) return FALSE;
        scrollLines(hwnd, *s, static_cast<long>(static_cast<int>(lParam)));
        return TRUE;
    case EM_SCROLL: {
        if (!isMulti(hwnd)) return FALSE;
        size_t before = s->firstLine;
        long page = visibleLines(hwnd, *s);
        long delta = wParam == SB_LINEUP ? -1 : wParam == SB_LINEDOWN ? 1 : wParam == SB_PAGEUP ? -page : wParam == SB_PAGEDOWN ? page : 0;
        scrollLines(hwnd, *s, delta);
        return MAKELONG(static_cast<WORD>(static_cast<long>(s->firstLine) - static_cast<long>(before)), TRUE);
    }
    case EM_SCROLLCARET:
        scrollToCaret(hwnd, *s);
        refresh(hwnd, *s);
        return TRUE;
    case EM_SETPASSWORDCHAR:
        if (isMulti(hwnd)) return 0;
        s->password = static_cast<char>(wParam);
        relayout(hwnd, *s);
        scrollToCaret(hwnd, *s);
        refresh(hwnd, *s);
        return 0;
    case EM_GETPASSWORDCHAR: return static_cast<unsigned char>(s->password);
    case EM_SETMARGINS:
        if (wParam & EC_LEFTMARGIN) s->leftMargin = LOWORD(lParam) == EC_USEFONTINFO ? 2 : LOWORD(lParam);
        if (wParam & EC_RIGHTMARGIN) s->rightMargin = HIWORD(lParam) == EC_USEFONTINFO ? 2 : HIWORD(lParam);
        relayout(hwnd, *s);
        scrollToCaret(hwnd, *s);
        refresh(hwnd, *s);
        return 0;
    case EM_GETMARGINS: return MAKELONG(s->leftMargin, s->rightMargin);
    case EM_GETRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = formatRect(hwnd, *s);
        return 0;
    case EM_POSFROMCHAR: {
        // The offset just after the last character is allowed, since the caret can stand there.
        if (wParam > s->text.size()) return -1;
        POINT p = pointOf(hwnd, *s, wParam);
        return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
    }
    case EM_CHARFROMPOS: {
        size_t i = indexAt(hwnd, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return MAKELONG(static_cast<WORD>(i), static_cast<WORD>(s->layout.LineOf(i)));
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace korvelin::controls
