/*
 * Drives a rich edit control through window messages on a headless backend and checks it by its
 * answers, its notifications and its pixels. The fixture makes a parent window with the control in
 * it for each test, and its stream() loads a string through EM_STREAMIN in pieces. The parent's
 * window procedure records what the control reports in a global list, which SetUp empties once
 * both windows exist. Screenshots are copied into plain pixel arrays, so tests can search them for
 * colours.
 */
#include "Pictures.h"

#include "richedit/RichEdit.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/kernel/Modules.h"
#include "win32/user/ScrollBars.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | ES_MULTILINE | ES_READONLY;

// The window's pixels as 0x00RRGGBB.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    explicit Shot(HWND hwnd)
    {
        HBITMAP bmp = korvelin::headless::Screenshot(hwnd);
        BITMAP bm{};
        GetObjectA(bmp, sizeof bm, &bm);
        width = bm.bmWidth;
        height = bm.bmHeight;
        pixels.resize(static_cast<size_t>(width) * height);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = width;
        // A negative height asks for rows from the top down, so that at() can index row y
        // directly.
        bi.bmiHeader.biHeight = -height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        HDC dc = CreateCompatibleDC(nullptr);
        GetDIBits(dc, bmp, 0, static_cast<UINT>(height), pixels.data(), &bi, DIB_RGB_COLORS);
        DeleteDC(dc);
        DeleteObject(bmp);
        // The top byte of a 32-bit pixel is no colour. Clearing it lets box() compare with plain
        // 0xRRGGBB values.
        for (uint32_t& p : pixels) p &= 0xFFFFFF;
    }
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Pixels close to a colour: red-ish ink counts for red text.
    int count(bool (*match)(uint32_t)) const
    {
        int n = 0;
        for (uint32_t p : pixels) n += match(p);
        return n;
    }
    // The bounding box of the pixels equal to `rgb`; empty when there are none.
    RECT box(uint32_t rgb) const
    {
        // Starts inside out, so a colour that is not found leaves right at -1. Tests use that
        // value as the sign that nothing was drawn.
        RECT r{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) == rgb) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    // Right and bottom lie one past the last pixel: a picture covering columns 10
                    // to 69 gives 10 and 70, a width of 60.
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
};

int red(uint32_t p) { return static_cast<int>((p >> 16) & 255); }
int green(uint32_t p) { return static_cast<int>((p >> 8) & 255); }
int blue(uint32_t p) { return static_cast<int>(p & 255); }
// The limits leave out pale edge pixels. Pure red counts, while red blended half with white, about
// 0xFF8080, has too much green.
bool reddish(uint32_t p) { return red(p) > 150 && green(p) < 120 && blue(p) < 120; }
bool bluish(uint32_t p) { return blue(p) > 150 && red(p) < 120 && green(p) < 120; }
// The green of the test pictures, 0x00C000, has a green part of 192 and so does not count as dark
// ink.
bool dark(uint32_t p) { return red(p) < 100 && green(p) < 100 && blue(p) < 100; }

// Hands out a buffer in small pieces and answers -1 once it is exhausted, as the About box does.
struct Source {
    std::string data;
    size_t pos = 0;
    // Gives out the least of the space offered, the data left and 1000 bytes. With room for more,
    // 2500 bytes go out as 1000, 1000 and 500, and the fourth call answers -1 with nothing
    // written.
    static DWORD read(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* done)
    {
        auto* s = reinterpret_cast<Source*>(cookie);
        if (s->pos >= s->data.size()) {
            *done = 0;
            return static_cast<DWORD>(-1);
        }
        size_t n = std::min<size_t>({static_cast<size_t>(size), s->data.size() - s->pos, 1000});
        std::memcpy(buffer, s->data.data() + s->pos, n);
        s->pos += n;
        *done = static_cast<LONG>(n);
        return 0;
    }
};

// The container's side, as the About box implements it: sub-storages "Storage<n>" of a root.
class Callback : public IRichEditOleCallback {
public:
    Callback()
    {
        StgCreateStorageEx(nullptr, 0x11012, STGFMT_STORAGE, 0, nullptr, nullptr, IID_IStorage,
                           reinterpret_cast<void**>(&root));
    }
    ~Callback() { root->Release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Counts without deleting, because the object lives on the test's stack. The count starts at 1
    // for the test itself.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetNewStorage(LPSTORAGE* out) override
    {
        wchar_t name[32];
        // The counter is raised first, so names start at Storage1 and no two storages under the
        // root share one. It also tells the test how often a storage was asked for.
        std::swprintf(name, 32, L"Storage%d", ++storages);
        return root->CreateStorage(name, 0x11012, 0, 0, out);
    }
    HRESULT STDMETHODCALLTYPE GetInPlaceContext(LPOLEINPLACEFRAME*, LPOLEINPLACEUIWINDOW*, LPOLEINPLACEFRAMEINFO) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowContainerUI(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryInsertObject(LPCLSID, LPSTORAGE, LONG cp) override
    {
        // The position is recorded before the answer is chosen, so refused pictures are listed
        // too.
        positions.push_back(cp);
        return refuse ? E_FAIL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE DeleteObject(LPOLEOBJECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryAcceptData(LPDATAOBJECT, CLIPFORMAT*, DWORD, BOOL, HGLOBAL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipboardData(CHARRANGE*, DWORD, LPDATAOBJECT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDragDropEffect(BOOL, DWORD, LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContextMenu(WORD, LPOLEOBJECT, CHARRANGE*, HMENU*) override { return E_NOTIMPL; }

    IStorage* root = nullptr;
    ULONG refs = 1;
    int storages = 0;
    bool refuse = false;
    std::vector<LONG> positions;
};

struct Notice {
    UINT msg;
    UINT code;
    CHARRANGE range;
};
// Global because the window procedure has no pointer to the running fixture.
std::vector<Notice> g_notices;

LRESULT parentProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        Notice n{msg, hdr->code, {}};
        // The larger SELCHANGE structure is behind lp for this code alone; other notices carry a
        // different one and keep a zero range. The range is copied because the sender's structure
        // need not outlive the message.
        if (hdr->code == EN_SELCHANGE) n.range = reinterpret_cast<SELCHANGE*>(lp)->chrg;
        g_notices.push_back(n);
        return 0;
    }
    // Edit notices such as EN_CHANGE arrive here with their code in the high word of wp.
    if (msg == WM_COMMAND) g_notices.push_back(Notice{msg, HIWORD(wp), {}});
    return DefWindowProcA(h, msg, wp, lp);
}

class RichEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend = korvelin::headless::Install(1600, 1000);
        // Loading the library registers the control's window class, so it has to come before the
        // control is created.
        module = LoadLibraryA("riched20.dll");
        ASSERT_TRUE(module);
        WNDCLASSA wc{};
        wc.lpfnWndProc = parentProc;
        wc.lpszClassName = "RichEditTestParent";
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, "RichEditTestParent", "parent", WS_POPUP | WS_VISIBLE, 100, 100, 500, 400, nullptr,
                                 nullptr, nullptr, nullptr);
        edit = CreateWindowExA(0, RICHEDIT_CLASSA, "", kStyle, 0, 0, 400, 300, parent,
                               reinterpret_cast<HMENU>(4001), nullptr, nullptr);
        ASSERT_TRUE(edit);
        // Drops whatever was reported while the windows were being made, so a test sees notices
        // from its own steps.
        g_notices.clear();
    }
    void TearDown() override
    {
        // Destroying the parent destroys the control with it. This comes before FreeLibrary
        // because the control's window procedure belongs to the library.
        DestroyWindow(parent);
        FreeLibrary(module);
        pump();
    }
    // Dispatches messages until the queue is empty and then returns without waiting.
    static void pump()
    {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    // Loads data into the control and returns the answer to EM_STREAMIN. The message is handled
    // before SendMessageA returns, so the local source lives long enough. The error field holds
    // what the callback last reported or what the control set itself. The final update paints at
    // once, so that a screenshot taken next shows the new content.
    LRESULT stream(const std::string& data, WPARAM format, DWORD* error = nullptr)
    {
        Source source{data};
        EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&source), 0, Source::read};
        LRESULT r = SendMessageA(edit, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
        if (error) *error = es.dwError;
        UpdateWindow(parent);
        return r;
    }
    std::string range(LONG first, LONG last)
    {
        // Room for the characters and a closing zero: range(6, 14) gets 9 bytes. A reversed range
        // counts as empty. With last at -1 the length is not known beforehand, so the text has to
        // fit in 4096 bytes with its zero.
        std::string buffer(last < 0 ? 4096 : static_cast<size_t>(std::max<LONG>(last - first, 0)) + 1, '#');
        TEXTRANGEA tr{{first, last}, buffer.data()};
        // The message answers the number of characters copied, which cuts off the closing zero and
        // the unused filler.
        buffer.resize(static_cast<size_t>(SendMessageA(edit, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr))));
        return buffer;
    }

    std::shared_ptr<korvelin::headless::HeadlessBackend> backend;
    HMODULE module = nullptr;
    HWND parent = nullptr, edit = nullptr;
};

TEST_F(RichEditTest, StyledTextAndPicturesAreRendered)
{
    Callback callback;
    EXPECT_TRUE(SendMessageA(edit, EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(&callback)));
    std::string png = testpictures::Png(60, 40, 0x00C000);
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                      "\\fs40{\\cf1\\b WWWW}\\par{\\cf2 WWWW}\\par\\pard\\qc " +
                      testpictures::PictGroup("pngblip", png) + "\\par}";
    DWORD error = 0;
    // Four letters and a paragraph mark make 5, twice makes 10, and the picture and its mark one
    // each: 12. The picture therefore stands at position 10.
    EXPECT_EQ(stream(rtf, SF_RTF, &error), 12);
    EXPECT_EQ(error, static_cast<DWORD>(-1)) << "the callback's end-of-data answer is its error; the text is kept";
    EXPECT_EQ(callback.storages, 1) << "one storage per embedded picture";
    EXPECT_EQ(callback.positions, std::vector<LONG>{10});

    Shot shot(edit);
    // The picture, 60 x 40 in its own pixels, centred in a client area 400 - 2 x 1 (border) wide.
    RECT pic = shot.box(0x00C000);
    EXPECT_EQ(pic.right - pic.left, 60);
    EXPECT_EQ(pic.bottom - pic.top, 40);
    int centre = (pic.left + pic.right) / 2;
    EXPECT_NEAR(centre, shot.width / 2, 3);
    // The bold word in red has clearly more ink than the same word in blue.
    int redInk = shot.count(reddish), blueInk = shot.count(bluish);
    // Without this floor, missing blue text would let the comparison below pass with almost no red
    // ink.
    EXPECT_GT(blueInk, 100);
    EXPECT_GT(redInk, blueInk * 5 / 4) << "bold";

    // The same content without a callback shows the picture too; a refusing callback drops it.
    callback.refuse = true;
    stream(rtf, SF_RTF);
    EXPECT_EQ(Shot(edit).box(0x00C000).right, -1);
    // Detaches the callback before the test ends. It is a local object, while the control lives on
    // until TearDown and would be left with a dangling pointer.
    SendMessageA(edit, EM_SETOLECALLBACK, 0, 0);
    stream(rtf, SF_RTF);
    EXPECT_EQ(Shot(edit).box(0x00C000).right - Shot(edit).box(0x00C000).left, 60);
    // Back at 1 once detached, so the control has released as many references as it took.
    EXPECT_EQ(callback.refs, 1u);
}

TEST_F(RichEditTest, DamagedRtfShowsWhatCanBeRead)
{
    std::string png = testpictures::Png(30, 30, 0x00C000);
    std::string hex = testpictures::Hex(png);
    // In order: groups never closed, more closing braces than opening ones, numbers too large for
    // an int, a picture with half its data, and a whole picture with absurd goal sizes.
    const std::string damaged[] = {
        "{\\rtf1 Anfang {\\b fett {\\i kursiv",
        "{\\rtf1 Anfang}}} Ende}",
        "{\\rtf1 Anfang\\par\\fs99999999999\\li-99999999999\\fi99999999\\sb999999999 Ende}",
        "{\\rtf1 Anfang{\\pict\\pngblip " + hex.substr(0, hex.size() / 2) + "}Ende}",
        "{\\rtf1 Anfang{\\pict\\pngblip\\picwgoal99999999999\\pichgoal-5 " + hex + "}Ende}",
    };
    for (const std::string& rtf : damaged) {
        LRESULT n = stream(rtf, SF_RTF);
        // Anfang alone has six characters, so each case must keep at least that word.
        EXPECT_GT(n, 5) << rtf.substr(0, 40);
        EXPECT_EQ(range(0, 6), "Anfang") << rtf.substr(0, 40);
        EXPECT_GT(Shot(edit).count(dark), 20) << rtf.substr(0, 40);
    }
}

TEST_F(RichEditTest, SelectionTextRangesAndCopying)
{
    // The control sends selection notices to its parent only when the event mask asks for them.
    SendMessageA(edit, EM_SETEVENTMASK, 0, ENM_SELCHANGE);
    stream("{\\rtf1 Erste Zeile\\par Zweite Zeile\\'e4\\par}", SF_RTF);
    // This length counts a paragraph mark as CR LF: 11 + 2 + 13 + 2 = 28. Positions in the control
    // count a mark as one character, which makes the same text 26 long.
    EXPECT_EQ(SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0), 28);
    EXPECT_EQ(range(0, -1), "Erste Zeile\rZweite Zeile\xE4\r");
    // Zeile takes positions 6 to 10, the mark 11 and Zw 12 and 13; the end position is not
    // included.
    EXPECT_EQ(range(6, 14), "Zeile\rZw");

    SendMessageA(edit, EM_SETSEL, 6, 14);
    CHARRANGE cr{};
    SendMessageA(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    EXPECT_EQ(cr.cpMin, 6);
    EXPECT_EQ(cr.cpMax, 14);
    ASSERT_FALSE(g_notices.empty());
    EXPECT_EQ(g_notices.back().code, EN_SELCHANGE);
    EXPECT_EQ(g_notices.back().range.cpMax, 14);
    SendMessageA(edit, WM_COPY, 0, 0);
    std::string clip;
    ASSERT_TRUE(backend->GetClipboardText(clip));
    // On the clipboard the single mark becomes CR LF.
    EXPECT_EQ(clip, "Zeile\r\nZw");

    CHARRANGE all{0, -1};
    SendMessageA(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
    SendMessageA(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    // The -1 is resolved to the end of the text, 11 + 1 + 13 + 1 = 26.
    EXPECT_EQ(cr.cpMax, 26);

    // Dragging with the mouse over the first line selects from where the button went down.
    SendMessageA(edit, EM_SETSEL, 0, 0);
    POINT at{3, 8};
    // Injected mouse input takes screen coordinates, while the point was chosen inside the
    // control.
    ClientToScreen(edit, &at);
    korvelin::user::InjectMouseMove(at.x, at.y);
    korvelin::user::InjectMouseButton(0, true);
    // 300 pixels lead past the end of the short first line, so the selection stops at its last
    // letter, before the mark at position 11.
    korvelin::user::InjectMouseMove(at.x + 300, at.y);
    korvelin::user::InjectMouseButton(0, false);
    // Lets the control handle the queued mouse messages before its selection is read.
    pump();
    SendMessageA(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    EXPECT_EQ(cr.cpMin, 0);
    EXPECT_EQ(cr.cpMax, 11) << "the whole first line";
    EXPECT_EQ(GetFocus(), edit);
    // Shown selected: highlight pixels appear.
    UpdateWindow(parent);
    uint32_t highlight = GetSysColor(COLOR_HIGHLIGHT);
    // A COLORREF keeps red in its lowest byte and Shot keeps it in the third, so the parts are put
    // in the other order before comparing.
    uint32_t rgb = (GetRValue(highlight) << 16) | (GetGValue(highlight) << 8) | GetBValue(highlight);
    EXPECT_GT(Shot(edit).box(rgb).right, 0);
}

TEST_F(RichEditTest, LongTextScrollsWithTheWindowScrollBar)
{
    SendMessageA(edit, EM_SETEVENTMASK, 0, ENM_SCROLL | ENM_CHANGE);
    std::string rtf = "{\\rtf1 ";
    for (int i = 0; i < 100; ++i) rtf += "Zeile " + std::to_string(i) + "\\par ";
    rtf += "}";
    stream(rtf, SF_RTF);
    ASSERT_FALSE(g_notices.empty());
    EXPECT_EQ(g_notices.back().code, EN_CHANGE);
    SCROLLINFO si{sizeof si, SIF_ALL};
    ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &si));
    EXPECT_GT(si.nMax, static_cast<int>(si.nPage) * 3);
    EXPECT_EQ(si.nPos, 0);

    SendMessageA(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
    UpdateWindow(parent);
    GetScrollInfo(edit, SB_VERT, &si);
    // The text has about a hundred short lines, so a position beyond 200 after one page shows that
    // the bar does not count in lines.
    EXPECT_GT(si.nPos, 200);
    EXPECT_EQ(g_notices.back().code, EN_VSCROLL);
    SendMessageA(edit, WM_VSCROLL, SB_BOTTOM, 0);
    GetScrollInfo(edit, SB_VERT, &si);
    // The last reachable position leaves one full page in view: with nMax 999 and a page of 300 it
    // would be 700.
    EXPECT_EQ(si.nPos, si.nMax + 1 - static_cast<int>(si.nPage));
    // A positive delta means the wheel was turned away from the user, which scrolls up and lowers
    // the position.
    SendMessageA(edit, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    int afterWheel = GetScrollPos(edit, SB_VERT);
    EXPECT_LT(afterWheel, si.nPos);
    SendMessageA(edit, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(GetScrollPos(edit, SB_VERT), 0);
}

TEST_F(RichEditTest, PlainTextBackgroundAndUnsupportedStreams)
{
    // CR LF becomes one paragraph mark: 4 + 1 + 4 = 9.
    EXPECT_EQ(stream("eins\r\nzwei", SF_TEXT), 9);
    EXPECT_EQ(range(0, -1), "eins\rzwei");
    EXPECT_EQ(stream("nicht {\\rtf", SF_RTF), 11) << "RTF that is not RTF is read as text";
    DWORD error = 0;
    // Streaming into the selection is turned down: nothing is read, the error field says so, and
    // the earlier text stays.
    EXPECT_EQ(stream("{\\rtf1 x}", SF_RTF | SFF_SELECTION, &error), 0);
    EXPECT_EQ(error, static_cast<DWORD>(E_NOTIMPL));
    EXPECT_EQ(range(0, -1), "nicht {\\rtf") << "kept";

    // The message answers the colour used until now, which is still the system's window colour.
    EXPECT_EQ(static_cast<COLORREF>(SendMessageA(edit, EM_SETBKGNDCOLOR, 0, RGB(10, 200, 30))), GetSysColor(COLOR_WINDOW));
    InvalidateRect(edit, nullptr, TRUE);
    UpdateWindow(parent);
    Shot shot(edit);
    // Near the lower right corner there is no text, only background. RGB(10, 200, 30) is 0A, C8
    // and 1E in hex.
    EXPECT_EQ(shot.at(shot.width - 20, shot.height - 5), 0x0AC81Eu);
    // Text set this way is also recognised as RTF by its opening, so the control holds the three
    // letters and no markup.
    EXPECT_TRUE(SetWindowTextA(edit, "{\\rtf1 {\\b neu}}"));
    EXPECT_EQ(range(0, -1), "neu");
}

}  // namespace
