/*
 * Gives each control test a new headless screen, a host window that logs what its controls report,
 * and helpers that inject keys and mouse input. Tests inject input and then call Pump or
 * PumpDialog, so that queued messages reach the controls; their notifications come back through
 * hostProc into the list behind Notes(). That list and the handler are shared by the whole
 * process, so SetUp resets both before a test begins.
 */
#include "ControlsTestSupport.h"

namespace controlstest {

namespace {

HostHandler g_handler;

// The handler goes first. If it returns true, r is the answer and the message isn't logged; if it
// returns false, it may still have acted, and logging and default handling follow.
LRESULT hostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (g_handler) {
        LRESULT r = 0;
        if (g_handler(hwnd, msg, wParam, lParam, r)) return r;
    }
    if (msg == WM_COMMAND)
        Notes().push_back(Note{reinterpret_cast<HWND>(lParam), msg, LOWORD(wParam), HIWORD(wParam)});
    // A scroll bar control passes its handle in lParam, while a window's own scroll bars pass 0
    // and are skipped. The message carries no id, so it is looked up from the handle.
    if ((msg == WM_VSCROLL || msg == WM_HSCROLL) && lParam)
        Notes().push_back(Note{reinterpret_cast<HWND>(lParam), msg, GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), LOWORD(wParam)});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

std::vector<Note>& Notes()
{
    // Handed out by reference: don't pump messages while looping over it, since a new note may
    // reallocate the vector.
    static std::vector<Note> notes;
    return notes;
}

std::vector<int> Codes(int id)
{
    std::vector<int> out;
    for (const Note& n : Notes())
        if (n.msg == WM_COMMAND && n.id == id) out.push_back(n.code);
    return out;
}

void ClearNotes() { Notes().clear(); }

void SetHostHandler(HostHandler handler) { g_handler = std::move(handler); }

HWND MakeHost(int x, int y, int w, int h)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = hostProc;
        // A class brush may be a system colour index plus one, which keeps index 0 distinct from a
        // null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
        wc.lpszClassName = "Host";
        RegisterClassA(&wc);
        registered = true;
    }
    HWND host = CreateWindowExA(0, "Host", "Host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(host);
    return host;
}

HWND MakeControl(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, HWND parent, int id)
{
    // For a child window the menu argument carries the control id.
    HWND c = CreateWindowExA(0, cls, text, style | WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(korvelin::user::DefaultUiFont()), FALSE);
    return c;
}

void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void PumpDialog(HWND dialog)
{
    MSG m;
    // A true result means the message has already been processed; dispatching it as well would
    // handle it twice.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(dialog, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
}

void Key(BYTE vk, bool shift, bool ctrl)
{
    using korvelin::user::InjectKey;
    // Modifiers go down before the key and come up after it, so the key arrives while they are
    // held.
    if (shift) InjectKey(VK_SHIFT, true);
    if (ctrl) InjectKey(VK_CONTROL, true);
    InjectKey(vk, true);
    InjectKey(vk, false);
    if (ctrl) InjectKey(VK_CONTROL, false);
    if (shift) InjectKey(VK_SHIFT, false);
}

void Type(const std::string& text)
{
    for (char c : text) {
        // Virtual-key codes of letters are their upper-case ASCII codes, so 'b' (0x62) becomes
        // 0x42. The cast to unsigned char keeps toupper defined for negative chars.
        BYTE vk = static_cast<BYTE>(std::toupper(static_cast<unsigned char>(c)));
        if (c == ' ') vk = VK_SPACE;
        korvelin::user::InjectKey(vk, true, c);
        korvelin::user::InjectKey(vk, false, c);
    }
}

namespace {

POINT screenOf(HWND hwnd, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
}

}  // namespace

void MouseDown(HWND hwnd, int x, int y)
{
    POINT p = screenOf(hwnd, x, y);
    korvelin::user::InjectMouseMove(p.x, p.y);
    korvelin::user::InjectMouseButton(0, true);
}

void MouseMoveTo(HWND hwnd, int x, int y)
{
    POINT p = screenOf(hwnd, x, y);
    korvelin::user::InjectMouseMove(p.x, p.y);
}

void MouseUp() { korvelin::user::InjectMouseButton(0, false); }

void Click(HWND hwnd, int x, int y, bool shift, bool ctrl)
{
    if (shift) korvelin::user::InjectKey(VK_SHIFT, true);
    if (ctrl) korvelin::user::InjectKey(VK_CONTROL, true);
    MouseDown(hwnd, x, y);
    MouseUp();
    if (ctrl) korvelin::user::InjectKey(VK_CONTROL, false);
    if (shift) korvelin::user::InjectKey(VK_SHIFT, false);
}

// old_ needs both bitmap_ and dc_, so the members must stay declared in this order.
Shot::Shot() : bitmap_(korvelin::headless::Screenshot(nullptr)), dc_(CreateCompatibleDC(nullptr)), old_(SelectObject(dc_, bitmap_)) {}

Shot::~Shot()
{
    // A bitmap can't be deleted while it is selected into a DC, so the old object goes back first.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
}

COLORREF Shot::At(int x, int y) const { return GetPixel(dc_, x, y); }

COLORREF Shot::At(HWND hwnd, int x, int y) const
{
    POINT p = screenOf(hwnd, x, y);
    return At(p.x, p.y);
}

void ControlsTest::SetUp()
{
    backend = korvelin::headless::Install(1600, 1000);
    korvelin::controls::RegisterStandardControls();
    ClearNotes();
    SetHostHandler(nullptr);
}

void ControlsTest::TearDown()
{
    // Cleared before the windows go, so the test's handler doesn't see their destruction messages.
    SetHostHandler(nullptr);
    std::vector<HWND> tops;
    EnumWindows([](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&tops));
    // Destroyed only after the enumeration has ended. Destroying an owner also destroys the
    // windows it owns, hence the IsWindow check.
    for (HWND h : tops)
        if (IsWindow(h)) DestroyWindow(h);
    ReleaseCapture();
    Pump();
    // A test that stopped halfway may leave a modifier down, which would alter the next test's
    // input.
    for (BYTE k : {VK_SHIFT, VK_CONTROL, VK_MENU}) korvelin::user::InjectKey(k, false);
    Pump();
}

}  // namespace controlstest
