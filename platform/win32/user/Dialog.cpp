/*
 * Builds dialogs from templates, runs modal ones and gives dialog windows their default behaviour.
 * createDialog parses the template, measures the font, turns dialog units into pixels, creates the
 * window and its controls and then sends WM_INITDIALOG. The DialogData travels through
 * thread-local variables, so that DefDlgProcA can attach it to the window at WM_NCCREATE; from
 * then on the window owns it. runModal pumps messages until EndDialog sets the ended mark in that
 * data or the window is gone. The item functions at the end find a control by its id and send it
 * messages or set its text.
 */
#include "win32/user/Dialog.h"

#include "win32/gdi/Brushes.h"
#include "win32/gdi/DeviceContext.h"
#include "win32/gdi/GdiObjects.h"
#include "win32/gdi/Shapes.h"
#include "win32/gdi/SystemColors.h"
#include "win32/kernel/AnswerNotEnoughMemory.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/ResourceFormats.h"
#include "win32/kernel/Resources.h"
#include "win32/user/Coordinates.h"
#include "win32/user/DefWindowProc.h"
#include "win32/user/DialogManager.h"
#include "win32/user/Focus.h"
#include "win32/user/Input.h"
#include "win32/user/IntegerNames.h"
#include "win32/user/Menu.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Monitors.h"
#include "win32/user/Painting.h"
#include "win32/user/SystemMetrics.h"
#include "win32/user/UserState.h"
#include "win32/user/Window.h"
#include "win32/user/WindowClass.h"
#include "win32/user/WindowPos.h"
#include "win32/user/WindowTree.h"

#include <cstdio>

using namespace korvelin::user;

namespace {

// The dialog being created on this thread: its data is attached on WM_NCCREATE, before the
// dialog procedure sees any message.
thread_local DLGPROC t_pendingProc = nullptr;
// Owned by nobody else while it is set: whoever attaches it to a window clears it. If it is still
// set after the creation call, createDialog must attach or delete it.
thread_local DialogData* t_pendingData = nullptr;

// The procedure is kept in the window's extra bytes, so a program can replace it at run time and
// the next message goes to the new one.
DLGPROC dialogProcOf(HWND hwnd) { return reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hwnd, DWLP_DLGPROC)); }

// The pointer is used after the lock is released and is valid only as long as the window keeps its
// data. Callers fetch it again after anything that may destroy the window.
DialogData* dataOf(HWND hwnd)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
        if (it == s.windows.end()) return nullptr;
        w = it->second.get();
    }
    return w->dialog.get();
}

// The font's dialog base units; false with ERROR_NOT_ENOUGH_MEMORY where memory runs short for
// measuring it.
bool baseUnitsOf(HFONT font, int& bx, int& by)
{
    // Without a font of its own the dialog is measured with the system font.
    HGDIOBJ chosen = font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT);
    HDC dc = chosen ? CreateCompatibleDC(nullptr) : nullptr;
    if (!dc) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    HGDIOBJ old = SelectObject(dc, chosen);
    SIZE sz{};
    TEXTMETRICA tm{};
    const bool measured = GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &sz) &&
                          GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    if (!measured) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // The average width of the 52 letters, rounded: an extent of 364 gives 364 / 26 = 14 and (14 +
    // 1) / 2 = 7. Neither unit goes below 1, so a dialog cannot shrink to nothing.
    bx = std::max<int>(1, (sz.cx / 26 + 1) / 2);
    by = std::max<int>(1, tm.tmHeight);
    return true;
}

// A name given as text is copied into storage, which must outlive the answer; an ordinal gives a
// literal. Null means no class or an unknown ordinal, and createDialog then treats the control as
// not created.
const char* controlClass(const korvelin::ResourceNameOrOrdinal& n, std::string& storage)
{
    if (!n.present) return nullptr;
    if (!n.isOrdinal) {
        storage = n.name;
        return storage.c_str();
    }
    switch (n.ordinal) {
    case kButtonAtom: return "Button";
    case kEditAtom: return "Edit";
    case kStaticAtom: return "Static";
    case kListBoxAtom: return "ListBox";
    case kScrollBarAtom: return "ScrollBar";
    case kComboBoxAtom: return "ComboBox";
    default: return nullptr;
    }
}

void restoreFocus(HWND dialog)
{
    DialogData* d = dataOf(dialog);
    HWND focus = d ? d->savedFocus : nullptr;
    // The saved control may have been destroyed, moved, hidden or disabled since; the first tab
    // stop then takes its place.
    if (!focus || !IsWindow(focus) || !IsChild(dialog, focus) || !IsWindowVisible(focus) || !IsWindowEnabled(focus))
        focus = GetNextDlgTabItem(dialog, nullptr, FALSE);
    if (focus) DialogSetFocus(dialog, focus);
}

void saveFocus(HWND dialog)
{
    HWND focus = GetFocus();
    // Focus outside the dialog leaves the earlier saved control untouched.
    if (focus && IsChild(dialog, focus))
        if (DialogData* d = dataOf(dialog)) d->savedFocus = focus;
}

// Messages whose dialog-procedure answer is the message's result itself.
bool returnsDirectly(UINT msg)
{
    return (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_INITDIALOG || msg == WM_COMPAREITEM ||
           msg == 0x002E /*WM_VKEYTOITEM*/ || msg == 0x002F /*WM_CHARTOITEM*/ || msg == 0x0037 /*WM_QUERYDRAGICON*/;
}

}  // namespace

// Offers each message to the dialog procedure first and handles it here only if that answers 0. On
// WM_NCCREATE the pending data and procedure are attached before this, so the procedure already
// sees that message.
LRESULT DefDlgProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE && t_pendingData) {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        if (Window* w = FindWindowLocked(hwnd); w && !w->dialog) {
            w->dialog.reset(t_pendingData);
            t_pendingData = nullptr;
            LONG_PTR proc = reinterpret_cast<LONG_PTR>(t_pendingProc);
            // A class may reserve too few extra bytes; the size check keeps the copy inside the
            // buffer.
            if (w->extra.size() >= DWLP_DLGPROC + sizeof(LONG_PTR)) std::memcpy(w->extra.data() + DWLP_DLGPROC, &proc, sizeof proc);
        }
    }
    if (DLGPROC proc = dialogProcOf(hwnd)) {
        // Cleared before each call, so that a procedure answering TRUE without setting a result
        // gives 0 and not the value of an earlier message.
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
        INT_PTR r = proc(hwnd, msg, wParam, lParam);
        if (r) return returnsDirectly(msg) ? r : GetWindowLongPtrA(hwnd, DWLP_MSGRESULT);
        // The procedure may have destroyed the dialog, and default handling would then work on a
        // dead handle. WM_NCDESTROY goes on regardless, because the font is freed there.
        if (!IsWindow(hwnd) && msg != WM_NCDESTROY) return 0;
    }
    switch (msg) {
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The dialog asks itself for the brush, so its procedure can colour the background by
        // answering WM_CTLCOLORDLG.
        auto brush = reinterpret_cast<HBRUSH>(SendMessageA(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd)));
        if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, brush);
        return 1;
    }
    case WM_SHOWWINDOW:
        if (!wParam) saveFocus(hwnd);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_ACTIVATE:
        // The dialog remembers its focused control when it is deactivated and gives the focus back
        // on return. DefWindowProcA is not called, as it could put the focus on the dialog window
        // itself.
        if (LOWORD(wParam) != WA_INACTIVE) restoreFocus(hwnd);
        else saveFocus(hwnd);
        return 0;
    case WM_SETFOCUS:
        restoreFocus(hwnd);
        return 0;
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(hwnd, IDCANCEL);
        // Closing acts like pressing Cancel: the procedure gets the command and decides whether
        // the dialog ends. A disabled Cancel button blocks it, while a dialog without one still
        // gets the command, with a null control.
        if (!cancel || IsWindowEnabled(cancel))
            PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case DM_GETDEFID: {
        DialogData* d = dataOf(hwnd);
        if (!d) return 0;
        return MAKELONG(d->defId, DC_HASDEFID);
    }
    case DM_SETDEFID: {
        DialogData* d = dataOf(hwnd);
        if (!d) return FALSE;
        HWND old = GetDlgItem(hwnd, d->defId);
        d->defId = static_cast<int>(wParam);
        HWND now = GetDlgItem(hwnd, d->defId);
        // The old button loses the default look only if it reports having it, and the new one
        // gains it only if it is a push button that lacks it; other kinds of control are not
        // restyled.
        if (old && old != now && (SendMessageA(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        if (now && (SendMessageA(now, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)) SendMessageA(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        return TRUE;
    }
    case WM_NEXTDLGCTL: {
        HWND next;
        // With lParam set, wParam is the control to focus; otherwise a non-zero wParam asks for
        // the previous tab stop and zero for the next.
        if (lParam) next = reinterpret_cast<HWND>(wParam);
        else next = GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
        if (next && IsWindow(next)) DialogSetFocus(hwnd, next);
        return 0;
    }
    case WM_GETFONT: {
        DialogData* d = dataOf(hwnd);
        return d ? reinterpret_cast<LRESULT>(d->font) : 0;
    }
    case WM_NCDESTROY: {
        DialogData* d = dataOf(hwnd);
        // Only a font made from the template is deleted. The handle is cleared so that it cannot
        // be used or deleted again while the data still exists.
        if (d && d->ownsFont && d->font) {
            DeleteObject(d->font);
            d->font = nullptr;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    case WM_GETDLGCODE: return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

namespace {

// Answers null on failure, after removing whatever had been built. The size limits how far the
// template is read. With modal set the dialog stays hidden, and runModal shows it.
HWND createDialog(HINSTANCE instance, const void* tmpl, size_t size, HWND parent, DLGPROC proc, LPARAM param, bool modal)
{
    // What memory runs short for answers null with ERROR_NOT_ENOUGH_MEMORY, and no window stays.
    korvelin::DialogTemplate t;
    bool parsed = false;
    std::unique_ptr<DialogData> data;
    // The callback answers true even for a bad template, so false can only mean a lack of memory;
    // parsed carries the other result.
    if (!korvelin::AnswerNotEnoughMemory(false, [&] {
            parsed = korvelin::ParseDialogTemplate(tmpl, size, t);
            if (parsed) {
                EnsureSystemClasses();
                data = std::make_unique<DialogData>();
            }
            return true;
        }))
        return nullptr;
    if (!parsed) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    if (t.hasFont) {
        // The template gives the size in points, rounded to pixels below: 8 points make (768 + 36)
        // / 72 = 11. The negative sign asks for that character height rather than the cell height.
        LOGFONTA lf = DefaultUiLogFont();
        // 96 dots per inch; DS_SHELLFONT takes the shell's dialog face.
        lf.lfHeight = -((t.pointSize * 96 + 36) / 72);
        lf.lfWeight = t.weight ? t.weight : FW_NORMAL;
        lf.lfItalic = t.italic;
        lf.lfCharSet = t.charset;
        std::strncpy(lf.lfFaceName, (t.style & DS_FIXEDSYS) ? "MS Shell Dlg" : t.typeface.c_str(), LF_FACESIZE - 1);
        data->font = CreateFontIndirectA(&lf);
        if (!data->font) return nullptr;
        data->ownsFont = true;
    }
    if (!baseUnitsOf(data->font, data->baseX, data->baseY)) {
        // The handle has to be freed by hand here, since no window exists yet whose WM_NCDESTROY
        // would do it.
        if (data->ownsFont) DeleteObject(data->font);
        return nullptr;
    }
    int bx = data->baseX, by = data->baseY;
    // Horizontal units are a quarter of the base width and vertical ones an eighth of the base
    // height, rounded. With a base of 7 by 16, 50 units across give (350 + 2) / 4 = 88 pixels and
    // 14 down give (224 + 4) / 8 = 28.
    auto px = [bx](int v) { return (v * bx + 2) / 4; };
    auto py = [by](int v) { return (v * by + 4) / 8; };
    DWORD style = t.style;
    DWORD exStyle = t.exStyle;
    if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
    if (style & DS_CONTROL) {
        // Such a dialog is a page inside another: it becomes a child without caption, and
        // WS_EX_CONTROLPARENT lets tabbing reach its controls.
        style = (style & ~(WS_CAPTION | WS_SYSMENU | WS_POPUP)) | WS_CHILD;
        exStyle |= WS_EX_CONTROLPARENT;
    }
    // A top-level dialog shows the menu its template names.
    HMENU menu = nullptr;
    // For a child the menu argument of the creation call means a control id, so no menu is loaded.
    if (t.menu.present && !(style & WS_CHILD)) {
        menu = LoadMenuA(instance, t.menu.isOrdinal ? MAKEINTRESOURCEA(t.menu.ordinal) : t.menu.name.c_str());
    }
    // The template's size is that of the client area. Adjusting grows it to the whole window and
    // makes left and top negative or zero; they are added to the position below, so the client
    // area lands where the template says. A corner of (-4, -23) moves a dialog from (100, 100) to
    // (96, 77).
    RECT rc{0, 0, px(t.cx), py(t.cy)};
    AdjustWindowRectEx(&rc, style, menu != nullptr, exStyle);
    POINT pos{px(t.x), py(t.y)};
    HWND owner = parent;
    if (!(style & WS_CHILD)) {
        // A control or page cannot own a dialog, so its root window does. The position is relative
        // to that window's client area unless DS_ABSALIGN makes it a screen position.
        if (owner) owner = GetAncestor(owner, GA_ROOT);
        if (!(style & DS_ABSALIGN) && owner) ClientToScreen(owner, &pos);
    }
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    pos.x += rc.left;
    pos.y += rc.top;
    if (style & (DS_CENTER | DS_CENTERMOUSE)) {
        MONITORINFO mi{sizeof(MONITORINFO), {}, {}, 0};
        POINT at;
        GetCursorPos(&at);
        HMONITOR mon = (style & DS_CENTERMOUSE) ? MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST)
                       : owner                   ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                                                 : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        if (GetMonitorInfoA(mon, &mi)) {
            RECT a = mi.rcWork;
            // This rectangle has exactly the dialog's size, odd widths included: 301 splits into
            // 150 and 151. The centring below then adds 0 and keeps the dialog around the mouse.
            if (style & DS_CENTERMOUSE) a = RECT{at.x - w / 2, at.y - h / 2, at.x + w - w / 2, at.y + h - h / 2};
            else if (owner && !(style & WS_CHILD)) GetWindowRect(owner, &a);
            pos = POINT{a.left + (a.right - a.left - w) / 2, a.top + (a.bottom - a.top - h) / 2};
        }
    }
    const char* cls = !t.windowClass.present ? kDialogClass
                      : t.windowClass.isOrdinal ? MAKEINTATOM(t.windowClass.ordinal)
                                                : t.windowClass.name.c_str();
    // Both must be set before the creation call, because WM_NCCREATE is sent from inside it.
    t_pendingProc = proc;
    t_pendingData = data.release();
    // The visible style is held back, so that the dialog does not appear before its controls exist
    // and WM_INITDIALOG has run.
    HWND hwnd = CreateWindowExA(exStyle, cls, t.title.c_str(), style & ~WS_VISIBLE, pos.x, pos.y, w, h,
                                (style & WS_CHILD) ? parent : owner, menu, instance, reinterpret_cast<LPVOID>(param));
    if (t_pendingData) {
        // The window's class does not go through DefDlgProc: it keeps its data anyway.
        if (hwnd) {
            State& s = GetState();
            std::lock_guard<std::mutex> g(s.lock);
            if (Window* win = FindWindowLocked(hwnd)) win->dialog.reset(t_pendingData);
            else delete t_pendingData;
        } else {
            delete t_pendingData;
        }
        t_pendingData = nullptr;
    }
    t_pendingProc = nullptr;
    if (!hwnd) return nullptr;
    // Covers a window class that did not store the procedure at WM_NCCREATE; one already stored
    // stays.
    if (!dialogProcOf(hwnd) && proc) SetWindowLongPtrA(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    HFONT font = nullptr;
    if (DialogData* d = dataOf(hwnd)) font = d->font;
    if (font) SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const korvelin::DialogItemTemplate& item : t.items) {
        std::string storage, text;
        const char* itemClass = nullptr;
        // An ordinal title (the icon of an SS_ICON static) is passed as "#id", which the resource
        // functions take for the integer.
        if (!korvelin::AnswerNotEnoughMemory(false, [&] {
                itemClass = controlClass(item.windowClass, storage);
                text = item.title.isOrdinal ? korvelin::user::OrdinalText(item.title.ordinal) : item.title.name;
                return true;
            })) {
            DestroyWindow(hwnd);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        const void* creation = item.creationData.empty() ? nullptr : item.creationData.data();
        HWND c = itemClass ? CreateWindowExA(item.exStyle | WS_EX_NOPARENTNOTIFY, itemClass, text.c_str(), item.style | WS_CHILD,
                                             px(item.x), py(item.y), px(item.cx), py(item.cy), hwnd,
                                             reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id & 0xFFFF)), instance,
                                             const_cast<void*>(creation))
                           : nullptr;
        // A null handle stands for a failed creation as well as for an unknown class.
        // DS_NOFAILCREATE skips such a control, otherwise the whole dialog fails.
        if (!c) {
            // A control that memory ran short for fails the dialog even where the template
            // lets others be missing.
            const DWORD error = GetLastError();
            if ((t.style & DS_NOFAILCREATE) && error != ERROR_NOT_ENOUGH_MEMORY) continue;
            DestroyWindow(hwnd);
            // Destroying the dialog runs handlers that may change the last error, so the saved one
            // is put back.
            SetLastError(error);
            return nullptr;
        }
        if (font) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    // The default button is the first control that reports itself as one.
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) {
            if (DialogData* d = dataOf(hwnd)) d->defId = GetDlgCtrlID(c);
            break;
        }
    // Clearing the error first tells two null answers apart: no tab stop, which is fine, and a
    // lack of memory, which fails the dialog.
    SetLastError(ERROR_SUCCESS);
    HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    if (!first && GetLastError() == ERROR_NOT_ENOUGH_MEMORY) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A non-zero answer leaves the focus to the dialog code. The tab stop is looked up again
    // afterwards, because the procedure may have hidden, disabled or replaced the first one.
    if (SendMessageA(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(hwnd)) {
        HWND focus = GetNextDlgTabItem(hwnd, nullptr, FALSE);
        if (focus) {
            // Saved even if the focus is not set now, so that a dialog shown later starts on this
            // control when it is activated.
            if (DialogData* d = dataOf(hwnd)) d->savedFocus = focus;
            if ((t.style & WS_VISIBLE) || modal || (style & WS_CHILD)) DialogSetFocus(hwnd, focus);
        }
    }
    // The procedure may have destroyed the dialog while handling WM_INITDIALOG.
    if (!IsWindow(hwnd)) return nullptr;
    // A modal dialog shows once its loop has disabled the owner: it is modal from its first showing.
    if (!modal && (t.style & WS_VISIBLE) && !(GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE)) ShowWindow(hwnd, SW_SHOWNORMAL);
    return hwnd;
}

}  // namespace

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND parent, DLGPROC proc, LPARAM param)
{
    // The caller's template has no size; it is read up to its last field.
    return createDialog(instance, tmpl, static_cast<size_t>(1) << 20, parent, proc, param, false);
}

namespace {

// Answers the result given to EndDialog, -1 if the dialog could not be created, and 0 if it was
// destroyed or interrupted by WM_QUIT before a result was set.
INT_PTR runModal(HINSTANCE instance, const void* tmpl, size_t size, HWND parent, DLGPROC proc, LPARAM param)
{
    HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    HWND dialog = createDialog(instance, tmpl, size, parent, proc, param, true);
    if (!dialog) return -1;
    // An owner that was already disabled, for instance by another dialog, must stay so afterwards;
    // only one disabled here is enabled again.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    DialogData* d = dataOf(dialog);
    // The procedure may call EndDialog during WM_INITDIALOG. The owner is then not disabled, the
    // dialog never shows and the loop below does not start.
    if (ownerWasEnabled && !(d && d->ended)) EnableWindow(owner, FALSE);
    if (d && !d->ended && !IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
    bool quit = false;
    int quitCode = 0;
    MSG msg;
    // A handler may destroy the window and its data with it, so both are looked up again on each
    // turn.
    while (IsWindow(dialog) && (d = dataOf(dialog)) && !d->ended) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            // WM_QUIT ends the dialog and goes on to the outer loop.
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
            break;
        }
        // Keys such as Tab, Enter and Escape are handled as dialog navigation first; only what is
        // not used there is dispatched normally.
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    INT_PTR result = 0;
    // The result must be read before DestroyWindow, since it lives in the window's data.
    if ((d = dataOf(dialog)) && IsWindow(dialog)) result = d->result;
    // The owner is enabled before the dialog goes away; otherwise the activation could pass to
    // another window, as a disabled one cannot take it.
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    // Posted again only after the dialog is destroyed, because the loop above has already taken
    // WM_QUIT off the queue.
    if (quit) PostQuitMessage(quitCode);
    return result;
}

// A dialog template among the module's resources, with its size.
const void* findTemplate(HINSTANCE instance, LPCSTR name, size_t& size)
{
    HRSRC res = FindResourceA(instance, name, RT_DIALOG);
    if (!res) return nullptr;
    size = SizeofResource(instance, res);
    return LockResource(LoadResource(instance, res));
}

}  // namespace

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND parent, DLGPROC proc, LPARAM param)
{
    // The caller's template has no size; it is read up to its last field.
    return runModal(instance, tmpl, static_cast<size_t>(1) << 20, parent, proc, param);
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param)
{
    size_t size = 0;
    const void* tmpl = findTemplate(instance, name, size);
    return tmpl ? runModal(instance, tmpl, size, parent, proc, param) : -1;
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param)
{
    size_t size = 0;
    const void* tmpl = findTemplate(instance, name, size);
    return tmpl ? createDialog(instance, tmpl, size, parent, proc, param, false) : nullptr;
}

// Only marks the dialog as ended, stores the result and hides it; destroying it is left to
// runModal. FALSE means the handle is no living dialog.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
    DialogData* d = dataOf(dialog);
    if (!d || !IsWindow(dialog)) return FALSE;
    d->ended = true;
    d->result = result;
    HWND owner = GetWindow(dialog, GW_OWNER);
    // Comes before hiding, so that the owner can be activated when the dialog disappears.
    if (owner) EnableWindow(owner, TRUE);
    ShowWindow(dialog, SW_HIDE);
    PostMessageA(dialog, WM_NULL, 0, 0);  // wakes the modal loop
    return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect)
{
    DialogData* d = dataOf(dialog);
    if (!d || !rect) return FALSE;
    // Rounds as createDialog does, so a mapped rectangle lines up with controls placed by the
    // template.
    rect->left = (rect->left * d->baseX + 2) / 4;
    rect->right = (rect->right * d->baseX + 2) / 4;
    rect->top = (rect->top * d->baseY + 4) / 8;
    rect->bottom = (rect->bottom * d->baseY + 4) / 8;
    return TRUE;
}

LONG GetDialogBaseUnits()
{
    // The system font's units, or 0 with ERROR_NOT_ENOUGH_MEMORY where it could not be measured.
    int bx = 0, by = 0;
    if (!baseUnitsOf(nullptr, bx, by)) return 0;
    return MAKELONG(bx, by);
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size)
{
    HWND c = GetDlgItem(dialog, id);
    if (!c) {
        // With no such control the caller still gets an empty string instead of an unset buffer.
        if (text && size > 0) text[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(c, text, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    char buf[24];
    // The same bits print differently: 4294967295 becomes "-1" when signed and keeps its digits
    // when unsigned.
    if (isSigned) std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
    else std::snprintf(buf, sizeof buf, "%u", value);
    return SetDlgItemTextA(dialog, id, buf);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    char buf[64];
    // Set to TRUE only at the very end, as this is the only way to tell a field holding 0 from one
    // that is not a number.
    if (translated) *translated = FALSE;
    if (!GetDlgItemTextA(dialog, id, buf, sizeof buf)) return 0;
    char* p = buf;
    while (*p == ' ') ++p;
    char* end = nullptr;
    long long v = std::strtoll(p, &end, 10);
    while (end && *end == ' ') ++end;
    // The number must fill the field apart from spaces around it: " 12 " is accepted, while "12a"
    // and a blank field are refused.
    if (!end || end == p || *end) return 0;
    // strtoll stops at the 64-bit limits on overflow, which lie outside both ranges, so overlong
    // numbers are refused too. "-1" passes only when signed and is returned as 4294967295.
    if ((isSigned && (v < INT32_MIN || v > INT32_MAX)) || (!isSigned && (v < 0 || v > UINT32_MAX))) return 0;
    if (translated) *translated = TRUE;
    return static_cast<UINT>(v);
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessageA(c, msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND c = GetDlgItem(dialog, id);
    if (!c) return FALSE;
    SendMessageA(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check)
{
    // The range includes both ends, and ids without a control are skipped. A check id outside the
    // range clears the whole group.
    for (int id = first; id <= last; ++id)
        if (HWND c = GetDlgItem(dialog, id)) SendMessageA(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}
