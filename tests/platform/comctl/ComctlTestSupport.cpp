/*
 * Gives control tests a headless screen, a parent window that logs what its controls send, and
 * input and pixel helpers. Controls notify the parent, whose static window procedure finds the
 * running test through g_current, appends a Note to notes_ and then lets the test's `answer`
 * choose the reply. The query methods filter that log by message or code. Input helpers inject an
 * event and then empty the message queue, so its effects have been dispatched when they return.
 * SetUp must have run before any of this works, and TearDown removes the windows and input state a
 * test leaves behind.
 */
#include "ComctlTestSupport.h"

#include "win32/gdi/Gdi.h"

#include <algorithm>
#include <cstring>

namespace comctltest {

namespace {

// A window procedure has no `this`, and the window class outlives a single test, so this pointer
// links incoming messages to the current fixture. While it is null, messages get default handling.
ComctlTest* g_current = nullptr;
constexpr const char* kParentClass = "ComctlTestParent";

bool isClass(HWND hwnd, const char* name)
{
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    return std::strcmp(cls, name) == 0;
}

}  // namespace

// The structures behind lParam belong to the sender and need not outlive the call, so what tests
// need is copied into a Note before returning. Pointers inside the copied list and tree structures
// are not followed, and should not be used later.
LRESULT ComctlTest::parentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ComctlTest* t = g_current;
    if (!t) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        Note n;
        n.msg = msg;
        n.code = hdr->code;
        n.from = hdr->hwndFrom;
        // The code alone does not tell what lParam points to, because that depends on the sending
        // control too. Reading a larger structure than was sent would run past its end, so the
        // item data is copied only for listed pairs of control and code.
        bool list = isClass(hdr->hwndFrom, WC_LISTVIEWA), tree = isClass(hdr->hwndFrom, WC_TREEVIEWA);
        UINT c = hdr->code;
        if (list && (c == LVN_ITEMCHANGING || c == LVN_ITEMCHANGED || c == LVN_INSERTITEM || c == LVN_DELETEITEM ||
                     c == LVN_DELETEALLITEMS || c == LVN_COLUMNCLICK || c == LVN_BEGINDRAG || c == LVN_BEGINRDRAG ||
                     c == NM_CLICK || c == NM_DBLCLK || c == NM_RCLICK || c == LVN_ITEMACTIVATE))
            n.list = *reinterpret_cast<NMLISTVIEW*>(hdr);
        if (list && (c == LVN_BEGINLABELEDITA || c == LVN_ENDLABELEDITA)) {
            auto* info = reinterpret_cast<NMLVDISPINFOA*>(hdr);
            n.list.iItem = info->item.iItem;
            // A cancelled edit carries a null text. It is stored as "<null>" so that tests can
            // tell it from a label edited to be empty.
            n.text = info->item.pszText ? info->item.pszText : "<null>";
        }
        if (tree && (c == TVN_SELCHANGINGA || c == TVN_SELCHANGEDA || c == TVN_ITEMEXPANDINGA || c == TVN_ITEMEXPANDEDA ||
                     c == TVN_DELETEITEMA || c == TVN_BEGINDRAGA || c == TVN_BEGINRDRAGA))
            n.tree = *reinterpret_cast<NMTREEVIEWA*>(hdr);
        if (tree && (c == TVN_BEGINLABELEDITA || c == TVN_ENDLABELEDITA)) {
            auto* info = reinterpret_cast<NMTVDISPINFOA*>(hdr);
            n.tree.itemNew.hItem = info->item.hItem;
            n.text = info->item.pszText ? info->item.pszText : "<null>";
        }
        t->notes_.push_back(n);
        // Without an `answer` the reply is 0, which permits item changes and the start of label
        // editing, rejects the edited text, and asks for a deletion notice per item when all are
        // deleted.
        return t->answer ? t->answer(hdr) : 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        Note n;
        n.msg = msg;
        n.code = LOWORD(wParam);
        // The position is the signed high word, so 0xFFFF is recorded as -1 and not 65535.
        n.position = static_cast<SHORT>(HIWORD(wParam));
        n.from = reinterpret_cast<HWND>(lParam);
        t->notes_.push_back(n);
        return 0;
    }
    case WM_CONTEXTMENU: {
        Note n;
        n.msg = msg;
        n.from = reinterpret_cast<HWND>(wParam);
        t->notes_.push_back(n);
        return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

void ComctlTest::SetUp()
{
    backend = korvelin::headless::Install(1600, 1000);
    g_current = this;
    InitCommonControls();
    WNDCLASSA existing{};
    // The class stays registered after a test ends, and registering the name again would fail, so
    // only the first test in the process does it.
    if (!GetClassInfoA(nullptr, kParentClass, &existing)) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = parentProc;
        // A system colour given as a class brush is its index plus 1, which keeps index 0 distinct
        // from a null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
        wc.lpszClassName = kParentClass;
        RegisterClassA(&wc);
    }
    parent = CreateWindowExA(0, kParentClass, "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 640,
                             480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    SetActiveWindow(parent);
    pump();
}

void ComctlTest::TearDown()
{
    // `answer` often captures locals of the test body by reference. Those are gone by now, yet
    // destroying the controls below still sends notifications, so it has to be cleared first.
    answer = nullptr;
    // Handles are gathered first so that nothing is destroyed during the enumeration. Destroying
    // one window can take others it owns with it, hence the IsWindow check.
    std::vector<HWND> tops;
    EnumWindows([](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&tops));
    for (HWND h : tops)
        if (IsWindow(h)) DestroyWindow(h);
    ReleaseCapture();
    release(0);
    release(1);
    pump();
    g_current = nullptr;
}

HWND ComctlTest::create(const char* cls, DWORD style, int x, int y, int w, int h, int id, DWORD exStyle)
{
    // For a child window the menu argument carries the control's id. A failed creation returns
    // null and is left to the caller to check.
    HWND hwnd = CreateWindowExA(exStyle, cls, "", style | WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    pump();
    return hwnd;
}

void ComctlTest::pump()
{
    MSG m;
    // A null window takes messages for all windows of this thread, and the loop ends as soon as
    // the queue is empty instead of waiting.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

std::vector<UINT> ComctlTest::codes(const std::vector<UINT>& wanted) const
{
    std::vector<UINT> out;
    for (const Note& n : notes_)
        if (n.msg == WM_NOTIFY && (wanted.empty() || std::find(wanted.begin(), wanted.end(), n.code) != wanted.end()))
            out.push_back(n.code);
    return out;
}

std::vector<Note> ComctlTest::notes(UINT code) const
{
    std::vector<Note> out;
    for (const Note& n : notes_)
        if (n.msg == WM_NOTIFY && n.code == code) out.push_back(n);
    return out;
}

std::vector<Note> ComctlTest::messages(UINT msg) const
{
    std::vector<Note> out;
    for (const Note& n : notes_)
        if (n.msg == msg) out.push_back(n);
    return out;
}

void ComctlTest::moveTo(HWND hwnd, POINT client)
{
    ClientToScreen(hwnd, &client);
    korvelin::user::InjectMouseMove(client.x, client.y);
    pump();
}

void ComctlTest::press(HWND hwnd, POINT client, int button)
{
    moveTo(hwnd, client);
    korvelin::user::InjectMouseButton(button, true);
    pump();
}

void ComctlTest::release(int button)
{
    // A negative result means the button is down. TearDown calls this for both buttons, and the
    // test keeps it from injecting a release that has no press.
    if (GetAsyncKeyState(button == 0 ? VK_LBUTTON : VK_RBUTTON) < 0) korvelin::user::InjectMouseButton(button, false);
    pump();
}

void ComctlTest::click(HWND hwnd, POINT client, int button)
{
    press(hwnd, client, button);
    release(button);
}

void ComctlTest::key(BYTE vk)
{
    korvelin::user::InjectKey(vk, true);
    // The key press is handled in full before the release is injected, so a focus change it causes
    // is already in place.
    pump();
    korvelin::user::InjectKey(vk, false);
    pump();
}

HBITMAP ComctlTest::solidBitmap(int w, int h, COLORREF colour, int hole, COLORREF holeColour)
{
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    // The bitmap is made from the screen DC because a new memory DC holds a monochrome bitmap, and
    // one compatible with that would lose the colours. The caller must delete the result.
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, w, h};
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(mem, &all, b);
    DeleteObject(b);
    if (hole > 0) {
        // The hole is centred: with w = 8 and hole = 4 it spans 2 up to, but not including, 6.
        RECT r{(w - hole) / 2, (h - hole) / 2, (w - hole) / 2 + hole, (h - hole) / 2 + hole};
        HBRUSH hb = CreateSolidBrush(holeColour);
        FillRect(mem, &r, hb);
        DeleteObject(hb);
    }
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return bmp;
}

std::vector<uint32_t> ComctlTest::screenshot(HWND hwnd, int& width, int& height)
{
    // Pending painting is carried out first, so the picture shows the current state.
    UpdateWindow(hwnd);
    HBITMAP shot = korvelin::headless::Screenshot(hwnd);
    std::vector<uint32_t> pixels;
    korvelin::gdi::ReadBitmapPixels(shot, width, height, pixels);
    DeleteObject(shot);
    return pixels;
}

COLORREF ComctlTest::at(const std::vector<uint32_t>& pixels, int width, int x, int y)
{
    // Pixels are stored row by row with red in the high colour byte, whereas a COLORREF keeps red
    // lowest: 0x00DC0000 becomes RGB(220, 0, 0). The coordinates are not checked against the size.
    uint32_t p = pixels[static_cast<size_t>(y) * width + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

POINT ComctlTest::clientOrigin(HWND hwnd)
{
    RECT frame{};
    GetWindowRect(hwnd, &frame);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    return POINT{origin.x - frame.left, origin.y - frame.top};
}

}  // namespace comctltest
