/*
 * Runs a rich text window from its messages: RTF or plain bytes become a document, which is laid
 * out, scrolled, selected, copied and painted with cairo. Both loading paths end in setDocument,
 * which swaps the document under the layout and then resets scroll and selection. User scrolling
 * goes through scrollTo and selection changes through setSelection, so clamping, repainting and
 * notices to the parent stay in one place. Text positions are character indexes into the document;
 * adding scrollY_ turns a window y into a document y. The object lives from WM_NCCREATE to
 * WM_DESTROY, and messages outside that span get default handling.
 */
#include "richedit/RichEditControl.h"

#include "richedit/RtfReader.h"
#include "win32/gdi/Gdi.h"
#include "win32/gdi/SurfaceDC.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/Modules.h"
#include "win32/user/User.h"
#include "win32/user/ScrollBars.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace korvelin::richedit {

namespace {

constexpr int kLineStep = 20;          // pixels per line of scrolling
constexpr size_t kStreamChunk = 4096;
// The limit is tested after each append, so the buffer can pass it by less than one chunk before
// reading stops.
constexpr size_t kMaxStreamBytes = 256u << 20;

// The pointer sits at offset 0 of the window's extra bytes, which start as zero, so this gives
// null until WM_NCCREATE has stored it.
RichEditControl* controlOf(HWND hwnd) { return reinterpret_cast<RichEditControl*>(GetWindowLongPtrA(hwnd, 0)); }

bool isWordChar(char32_t c)
{
    // Only ASCII goes through isalnum; its argument must fit an unsigned char, which larger code
    // points would not.
    if (c < 0x80) return c == U'_' || std::isalnum(static_cast<int>(c));
    return c != kObjectChar && c != 0x00A0;
}

}  // namespace

// Twenty half-points make plain text 10 points high until WM_SETFONT says otherwise.
RichEditControl::RichEditControl(HWND hwnd) : hwnd_(hwnd) { defaultFormat_.halfPoints = 20; }

// Each stored storage carries one reference owned by this object, and so does the callback.
// layout_ is declared after document_ and is therefore destroyed first, while the pictures its
// layouts point to still exist.
RichEditControl::~RichEditControl()
{
    for (IStorage* s : storages_) s->Release();
    if (callback_) callback_->Release();
}

LRESULT RichEditControl::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(new RichEditControl(hwnd)));
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    RichEditControl* control = controlOf(hwnd);
    if (!control) return DefWindowProcA(hwnd, msg, wParam, lParam);
    if (msg == WM_DESTROY) {  // the window's data is still there; at WM_NCDESTROY it may not be
        // The slot is emptied before the delete, so a message that arrives while the destructor
        // releases outside objects finds no control.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete control;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    return control->handle(msg, wParam, lParam);
}

LRESULT RichEditControl::handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // The bar comes and goes with the need to scroll; the style says whether there is one.
        verticalBar_ = (GetWindowLongA(hwnd_, GWL_STYLE) & WS_VSCROLL) != 0;
        // This gives the layout its width and sets the bar even when the window starts without
        // text.
        relayout();
        if (cs && cs->lpszName && *cs->lpszName) loadText(cs->lpszName);
        return 0;
    }
    case WM_SIZE:
        relayout();
        return 0;
    case WM_ERASEBKGND: return 1;  // painting fills everything
    case WM_PAINT: paint(); return 0;
    case WM_SETFONT: {
        LOGFONTA lf{};
        // A height of -13 gives (13 * 144 + 48) / 96 = 20 half-points, or 10 points at 96 dpi; a
        // height of 0 keeps the previous size. Text already loaded does not change, because the
        // default format is read only when plain text is converted.
        if (wParam && GetObjectA(reinterpret_cast<HGDIOBJ>(wParam), sizeof lf, &lf)) {
            // The face stays the document's default; plain text takes the size and style.
            if (lf.lfHeight) defaultFormat_.halfPoints = std::max<int>(2, (std::abs(lf.lfHeight) * 144 + 48) / 96);
            defaultFormat_.bold = lf.lfWeight >= FW_BOLD;
            defaultFormat_.italic = lf.lfItalic != 0;
        }
        return 0;
    }
    case WM_SETTEXT:
        loadText(lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
        return TRUE;
    // Counted on the converted text, so a paragraph mark counts as two bytes and a picture as
    // none, in agreement with WM_GETTEXT.
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(textRange(0, document_.TextLength(), true).size());
    case WM_GETTEXT: {
        if (!lParam || wParam == 0) return 0;
        std::string text = textRange(0, document_.TextLength(), true);
        // One byte is kept for the terminator: a buffer of 5 receives "hell" of "hello". The test
        // for wParam == 0 above keeps this subtraction from wrapping.
        size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case EM_STREAMIN: return streamIn(wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_SETOLECALLBACK: {
        auto* callback = reinterpret_cast<IRichEditOleCallback*>(lParam);
        // The new callback is referenced before the old one is released, so setting the same
        // pointer again cannot destroy it. Null just removes the callback.
        if (callback) callback->AddRef();
        if (callback_) callback_->Release();
        callback_ = callback;
        return TRUE;
    }
    case EM_SETBKGNDCOLOR: {
        // The answer is the colour that was in effect, which is the system's when no own colour
        // was set.
        COLORREF old = systemBackground_ ? GetSysColor(COLOR_WINDOW) : background_;
        systemBackground_ = wParam != 0;
        background_ = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return static_cast<LRESULT>(old);
    }
    case EM_SETEVENTMASK: {
        DWORD old = eventMask_;
        eventMask_ = static_cast<DWORD>(lParam);
        return static_cast<LRESULT>(old);
    }
    case EM_GETEVENTMASK: return static_cast<LRESULT>(eventMask_);
    case EM_SETREADONLY: {
        DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_STYLE));
        SetWindowLongA(hwnd_, GWL_STYLE, static_cast<LONG>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
        return TRUE;
    }
    case EM_SETSEL: {
        LONG length = document_.TextLength();
        // The cast through INT_PTR keeps the sign, so that -1 is recognised on 64-bit systems too.
        auto first = static_cast<LONG>(static_cast<INT_PTR>(wParam)), last = static_cast<LONG>(lParam);
        if (first < 0) {  // -1 takes the selection away, leaving the caret where it is
            setSelection(caret_, caret_);
            return 0;
        }
        // A negative end means the end of the text, so 0 and -1 select everything.
        if (last < 0 || last > length) last = length;
        setSelection(std::min(first, length), last);
        return 0;
    }
    case EM_GETSEL: {
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(selectionMin());
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(selectionMax());
        // The packed result has 16 bits for each end and stops at 65535; the two pointers receive
        // the full values.
        return MAKELRESULT(std::min<LONG>(selectionMin(), 0xFFFF), std::min<LONG>(selectionMax(), 0xFFFF));
    }
    case EM_EXSETSEL: {
        auto* range = reinterpret_cast<CHARRANGE*>(lParam);
        if (!range) return selectionMax();
        LONG length = document_.TextLength();
        // A negative start collapses the selection at the caret, and a negative end stands for the
        // end of the text. With text of length 10, {4, -1} selects 4 to 10.
        if (range->cpMin == 0 && range->cpMax == -1) setSelection(0, length);
        else if (range->cpMin < 0) setSelection(caret_, caret_);
        else setSelection(std::min(range->cpMin, length), range->cpMax < 0 ? length : std::min(range->cpMax, length));
        return selectionMax();
    }
    case EM_EXGETSEL:
        if (auto* range = reinterpret_cast<CHARRANGE*>(lParam)) *range = CHARRANGE{selectionMin(), selectionMax()};
        return 0;
    case EM_GETTEXTRANGE: {
        auto* range = reinterpret_cast<TEXTRANGEA*>(lParam);
        if (!range || !range->lpstrText) return 0;
        // Without CR LF expansion each character gives one byte, so offsets in the result match
        // document positions. The caller's buffer must hold the range plus a terminator.
        LONG last = range->chrg.cpMax < 0 ? document_.TextLength() : range->chrg.cpMax;
        std::string text = textRange(range->chrg.cpMin, last, false);
        std::memcpy(range->lpstrText, text.data(), text.size());
        range->lpstrText[text.size()] = 0;
        return static_cast<LRESULT>(text.size());
    }
    case WM_COPY: copy(); return 0;
    // In a dialog the arrow keys would otherwise move the focus between controls and never reach
    // WM_KEYDOWN here.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(hwnd_, nullptr, FALSE);  // the selection shows only with the focus
        return 0;
    case WM_SETCURSOR:
        // Borders and the scroll bar fall through to the default handling, which picks their own
        // cursors.
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorA(nullptr, IDC_IBEAM));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd_);
        // With the capture, the drag goes on when the pointer leaves the window, which the
        // scrolling in WM_MOUSEMOVE depends on.
        SetCapture(hwnd_);
        selecting_ = true;
        LONG pos = hitTest(lParam);
        // Shift keeps the old anchor and moves only the caret end.
        setSelection((wParam & MK_SHIFT) ? anchor_ : pos, pos);
        return 0;
    }
    case WM_LBUTTONDBLCLK: selectWordAt(hitTest(lParam)); return 0;
    case WM_MOUSEMOVE:
        if (selecting_) {
            // Above the window y is negative. The view scrolls one step per mouse message, and
            // before the hit test, so that the selection reaches the text just brought into view.
            int y = GET_Y_LPARAM(lParam);
            if (y < 0) scrollTo(scrollY_ - kLineStep, true);
            else if (y >= clientHeight()) scrollTo(scrollY_ + kLineStep, true);
            setSelection(anchor_, hitTest(lParam));
        }
        return 0;
    case WM_LBUTTONUP:
        // ReleaseCapture leads to WM_CAPTURECHANGED, which clears selecting_. A capture taken by
        // another window ends the drag the same way.
        if (selecting_) ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED: selecting_ = false; return 0;
    case WM_MOUSEWHEEL:
        // Multiplying before dividing keeps fine wheels working: a full notch of 120 moves 60
        // pixels and a delta of 30 moves 15. A positive delta moves towards the top.
        scrollTo(scrollY_ - GET_WHEEL_DELTA_WPARAM(wParam) * 3 * kLineStep / WHEEL_DELTA, true);
        return 0;
    case WM_VSCROLL: vscroll(LOWORD(wParam)); return 0;
    case WM_KEYDOWN: {
        bool ctrl = GetKeyState(VK_CONTROL) < 0;
        switch (wParam) {
        case 'C':
        case VK_INSERT:
            if (ctrl) copy();
            return 0;
        case 'A':
            if (ctrl) setSelection(0, document_.TextLength());
            return 0;
        // The arrow and paging keys move the view and leave the selection as it is.
        case VK_UP: vscroll(SB_LINEUP); return 0;
        case VK_DOWN: vscroll(SB_LINEDOWN); return 0;
        case VK_PRIOR: vscroll(SB_PAGEUP); return 0;
        case VK_NEXT: vscroll(SB_PAGEDOWN); return 0;
        case VK_HOME: vscroll(SB_TOP); return 0;
        case VK_END: vscroll(SB_BOTTOM); return 0;
        default: break;
        }
        break;
    }
    default: break;
    }
    return DefWindowProcA(hwnd_, msg, wParam, lParam);
}

// Reads the caller's stream to its end, then replaces the whole document. The result is the new
// document's length in characters, not the number of bytes read.
LRESULT RichEditControl::streamIn(WPARAM format, EDITSTREAM* stream)
{
    if (!stream || !stream->pfnCallback) return 0;
    stream->dwError = 0;
    if ((format & SFF_SELECTION) || !(format & (SF_TEXT | SF_RTF))) {
        stream->dwError = static_cast<DWORD>(E_NOTIMPL);  // the control only replaces its whole text
        return 0;
    }
    // What arrived before an error is still taken, as far as it reads.
    std::string bytes;
    BYTE chunk[kStreamChunk];
    for (;;) {
        LONG got = 0;
        DWORD error = stream->pfnCallback(stream->dwCookie, chunk, static_cast<LONG>(sizeof chunk), &got);
        if (error) {
            stream->dwError = error;
            break;
        }
        if (got <= 0) break;
        // The reported count is capped at the chunk size, so a callback that claims more cannot
        // make this read past the buffer.
        bytes.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(std::min<LONG>(got, sizeof chunk)));
        if (bytes.size() > kMaxStreamBytes) {
            stream->dwError = static_cast<DWORD>(E_OUTOFMEMORY);
            break;
        }
    }
    std::vector<IStorage*> storages;
    // The RTF flag alone is not enough: bytes that do not look like RTF are taken as plain text
    // even when SF_RTF is set.
    RtfDocument doc = (format & SF_RTF) && LooksLikeRtf(bytes.data(), bytes.size()) ? readRtf(bytes, storages)
                                                                                    : plainDocument(bytes);
    // The length must be read before the document is moved away on the next line.
    LONG length = doc.TextLength();
    setDocument(std::move(doc), std::move(storages));
    return length;
}

RtfDocument RichEditControl::readRtf(const std::string& bytes, std::vector<IStorage*>& storages)
{
    IRichEditOleCallback* callback = callback_;
    // Runs during ReadRtf and decides on each picture. Without a callback pictures are accepted
    // and no storage is kept for them.
    PictureFilter filter = [callback, &storages](const Picture&, const std::vector<unsigned char>& data, LONG position) {
        if (!callback) return true;
        // A picture is an embedded object: it needs the container's storage and consent.
        IStorage* storage = nullptr;
        if (FAILED(callback->GetNewStorage(&storage)) || !storage) return false;
        IStream* contents = nullptr;
        if (SUCCEEDED(storage->CreateStream(L"CONTENTS", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0, &contents))) {
            contents->Write(data.data(), static_cast<ULONG>(data.size()), nullptr);
            // The stream was opened for exclusive use, so it is let go before the callback gets
            // the storage and may want to open it.
            contents->Release();
        }
        CLSID clsid = CLSID_NULL;
        if (FAILED(callback->QueryInsertObject(&clsid, storage, position))) {
            storage->Release();
            return false;
        }
        // An accepted storage passes its reference to the list, which releases it when the next
        // document arrives or the control is destroyed.
        storages.push_back(storage);
        return true;
    };
    return ReadRtf(bytes.data(), bytes.size(), filter);
}

RtfDocument RichEditControl::plainDocument(const std::string& ansi) const
{
    std::u32string text;
    text.reserve(ansi.size());
    // Reading the bytes as unsigned keeps values from 0x80 up from turning negative before the
    // code page lookup.
    for (unsigned char c : ansi) text += Cp1252ToUnicode(c);
    return RtfDocument::FromPlainText(text, defaultFormat_);
}

void RichEditControl::loadText(const std::string& ansi)
{
    std::vector<IStorage*> storages;
    RtfDocument doc = LooksLikeRtf(ansi.data(), ansi.size()) ? readRtf(ansi, storages) : plainDocument(ansi);
    setDocument(std::move(doc), std::move(storages));
}

void RichEditControl::setDocument(RtfDocument&& document, std::vector<IStorage*>&& storages)
{
    // The layout goes first because its picture attributes hold plain pointers into document_;
    // they would dangle once the document is overwritten.
    layout_.SetDocument(nullptr);
    document_ = std::move(document);
    for (IStorage* s : storages_) s->Release();
    storages_ = std::move(storages);
    // The address is the same as before, but this call is what makes the layout build itself from
    // the new content.
    layout_.SetDocument(&document_);
    scrollY_ = 0;
    // The parent hears of this only if the selection was not already at 0.
    setSelection(0, 0);
    relayout();
    // Sent last, so a parent that queries the control from its handler finds the text, layout and
    // scroll bar up to date.
    if (eventMask_ & ENM_CHANGE) notifyCommand(EN_CHANGE);
}

std::string RichEditControl::textRange(LONG first, LONG last, bool crlf) const
{
    std::string out;
    // For "a", a paragraph mark and "b", the result is 4 bytes with crlf and 3 without.
    for (char32_t c : document_.Text(first, last)) {
        if (crlf && (c == kParagraphMark || c == kLineBreakChar)) {
            out += "\r\n";
            continue;
        }
        if (crlf && c == kObjectChar) continue;  // pictures have no text
        // A character the code page lacks becomes a question mark and still takes its one byte.
        int b = UnicodeToCp1252(c);
        out += b >= 0 ? static_cast<char>(b) : '?';
    }
    return out;
}

// The anchor stays put while the caret end moves, so the anchor may be the larger of the two;
// selectionMin and selectionMax give them in order. Positions outside the text are clamped.
void RichEditControl::setSelection(LONG anchor, LONG caret, bool notify)
{
    LONG length = document_.TextLength();
    anchor = std::clamp<LONG>(anchor, 0, length);
    caret = std::clamp<LONG>(caret, 0, length);
    // An unchanged selection causes no repaint and no notice, so a parent that sets the same
    // selection again from its handler does not start a loop.
    if (anchor == anchor_ && caret == caret_) return;
    bool wasEmpty = anchor_ == caret_;
    anchor_ = anchor;
    caret_ = caret;
    // Going from one empty selection to another changes nothing on screen, since no caret is
    // drawn.
    if (!(wasEmpty && anchor == caret)) InvalidateRect(hwnd_, nullptr, FALSE);
    if (notify && (eventMask_ & ENM_SELCHANGE)) {
        SELCHANGE sc{};
        sc.nmhdr.hwndFrom = hwnd_;
        sc.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
        sc.nmhdr.code = EN_SELCHANGE;
        sc.chrg = CHARRANGE{selectionMin(), selectionMax()};
        std::u32string text = document_.Text(sc.chrg.cpMin, sc.chrg.cpMax);
        size_t objects = static_cast<size_t>(std::count(text.begin(), text.end(), kObjectChar));
        // Two letters and one picture give chars = 2 and objects = 1, so the type is SEL_TEXT,
        // SEL_MULTICHAR and SEL_OBJECT together. Paragraph marks count as characters here.
        size_t chars = text.size() - objects;
        sc.seltyp = text.empty() ? SEL_EMPTY
                                 : static_cast<WORD>((chars ? (chars > 1 ? SEL_TEXT | SEL_MULTICHAR : SEL_TEXT) : 0) |
                                                     (objects ? (objects > 1 ? SEL_OBJECT | SEL_MULTIOBJECT : SEL_OBJECT) : 0));
        SendMessageA(GetParent(hwnd_), WM_NOTIFY, sc.nmhdr.idFrom, reinterpret_cast<LPARAM>(&sc));
    }
}

void RichEditControl::selectWordAt(LONG position)
{
    std::u32string text = document_.Text(0, document_.TextLength());
    auto n = static_cast<LONG>(text.size());
    // Both ends grow outwards from the position. In "foo bar", position 5 selects 4 to 7, while
    // position 3, right after the first word, selects 0 to 3.
    LONG a = std::clamp<LONG>(position, 0, n), b = a;
    while (a > 0 && isWordChar(text[static_cast<size_t>(a - 1)])) --a;
    while (b < n && isWordChar(text[static_cast<size_t>(b)])) ++b;
    if (a == b && b < n) ++b;  // not on a word: the character itself
    setSelection(a, b);
}

void RichEditControl::copy()
{
    // With nothing selected the clipboard keeps what it had.
    if (anchor_ == caret_) return;
    std::string text = textRange(selectionMin(), selectionMax(), true);
    if (!OpenClipboard(hwnd_)) return;
    EmptyClipboard();
    // CF_TEXT must end in a null, hence the extra byte. After a successful call the memory belongs
    // to the system and must not be freed here.
    SetClipboardData(CF_TEXT, user::AllocClipboardData(text.c_str(), text.size() + 1));
    CloseClipboard();
}

void RichEditControl::paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    if (!dc) return;
    RECT client;
    GetClientRect(hwnd_, &client);
    if (cairo_t* cr = gdi::BeginCairo(dc)) {
        COLORREF bg = systemBackground_ ? GetSysColor(COLOR_WINDOW) : background_;
        cairo_set_source_rgb(cr, GetRValue(bg) / 255.0, GetGValue(bg) / 255.0, GetBValue(bg) / 255.0);
        // WM_ERASEBKGND draws nothing, so the background of the damaged area has to be filled
        // here.
        cairo_rectangle(cr, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left, ps.rcPaint.bottom - ps.rcPaint.top);
        cairo_fill(cr);
        cairo_rectangle(cr, 0, 0, client.right, client.bottom);
        cairo_clip(cr);
        // The fill and the clip above use window coordinates; from here on drawing uses document
        // coordinates. With scrollY_ at 100, damage from 20 to 60 paints document rows 120 to 160.
        cairo_translate(cr, 0, -scrollY_);
        bool showSelection = GetFocus() == hwnd_ || (GetWindowLongA(hwnd_, GWL_STYLE) & ES_NOHIDESEL);
        RichTextLayout::Colors colors{GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT)};
        // A hidden selection is passed as the empty range 0 to 0, which the layout does not
        // highlight.
        layout_.Paint(cr, scrollY_ + ps.rcPaint.top, scrollY_ + ps.rcPaint.bottom, showSelection ? selectionMin() : 0,
                      showSelection ? selectionMax() : 0, colors);
        gdi::EndCairo(dc, cr);
    }
    EndPaint(hwnd_, &ps);
}

int RichEditControl::clientHeight() const
{
    RECT r;
    GetClientRect(hwnd_, &r);
    return r.bottom;
}

// Asking for the height may build the layout. The result is never negative, which the clamps that
// use it as an upper bound need.
int RichEditControl::maxScroll() { return std::max(layout_.Height() - clientHeight(), 0); }

void RichEditControl::relayout()
{
    RECT r;
    GetClientRect(hwnd_, &r);
    // The width comes first because line wrapping sets the height, and the height limits the
    // scroll position clamped next.
    layout_.SetWidth(r.right);
    scrollY_ = std::clamp(scrollY_, 0, maxScroll());
    updateScrollBar();
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void RichEditControl::updateScrollBar()
{
    if (!verticalBar_) return;
    SCROLLINFO si{sizeof si};
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (GetWindowLongA(hwnd_, GWL_STYLE) & ES_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
    si.nMin = 0;
    // The range includes its last value, hence the minus one. For a height of 500 and a page of
    // 200, the bar's last position is 499 - 200 + 1 = 300, the same as maxScroll().
    si.nMax = std::max(layout_.Height() - 1, 0);
    si.nPage = static_cast<UINT>(std::max(clientHeight(), 0));
    si.nPos = scrollY_;
    SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
}

void RichEditControl::scrollTo(int y, bool notify)
{
    y = std::clamp(y, 0, maxScroll());
    // At either end of the text a further scroll stops here, without a repaint or a notice.
    if (y == scrollY_) return;
    scrollY_ = y;
    updateScrollBar();
    InvalidateRect(hwnd_, nullptr, FALSE);
    if (notify && (eventMask_ & ENM_SCROLL)) notifyCommand(EN_VSCROLL);
}

void RichEditControl::vscroll(WORD code)
{
    // A page leaves one line step of the old view visible: 200 pixels move by 180. A window of 30
    // pixels still moves by 20.
    int page = std::max(clientHeight() - kLineStep, kLineStep);
    switch (code) {
    case SB_LINEUP: scrollTo(scrollY_ - kLineStep, true); break;
    case SB_LINEDOWN: scrollTo(scrollY_ + kLineStep, true); break;
    case SB_PAGEUP: scrollTo(scrollY_ - page, true); break;
    case SB_PAGEDOWN: scrollTo(scrollY_ + page, true); break;
    case SB_TOP: scrollTo(0, true); break;
    case SB_BOTTOM: scrollTo(maxScroll(), true); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The position in WM_VSCROLL has only 16 bits, so the full thumb position is fetched from
        // the bar instead.
        SCROLLINFO si{sizeof si};
        si.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(hwnd_, SB_VERT, &si)) scrollTo(si.nTrackPos, true);
        break;
    }
    default: break;
    }
}

LONG RichEditControl::hitTest(LPARAM point) { return layout_.HitTest(GET_X_LPARAM(point), GET_Y_LPARAM(point) + scrollY_); }

void RichEditControl::notifyCommand(WORD code)
{
    SendMessageA(GetParent(hwnd_), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd_), code), reinterpret_cast<LPARAM>(hwnd_));
}

void RegisterRichEditClass()
{
    // Registration may be asked for more than once, and a second RegisterClassA with the same name
    // would fail.
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all, and CS_GLOBALCLASS lets
        // other modules in the process create the window.
        wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
        wc.lpfnWndProc = RichEditControl::WindowProc;
        // Room for the control pointer that WindowProc stores and controlOf reads.
        wc.cbWndExtra = sizeof(void*);
        wc.hCursor = LoadCursorA(nullptr, IDC_IBEAM);
        wc.lpszClassName = RICHEDIT_CLASSA;
        RegisterClassA(&wc);
    });
}

namespace {

// Loading the module registers its window class, as the library does when it is attached.
bool attach()
{
    RegisterRichEditClass();
    return true;
}

const BuiltinModule kModule{"riched20.dll", nullptr, 0, attach};
KORVELIN_BUILTIN_MODULE(kModule);

}  // namespace

}  // namespace korvelin::richedit
