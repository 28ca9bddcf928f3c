#include "win32/user/DialogManager.h"

#include "win32/kernel/AnswerNotEnoughMemory.h"

#include "win32/user/Dialog.h"
#include "win32/user/Focus.h"
#include "win32/user/Hooks.h"
#include "win32/user/Input.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/UserState.h"
#include "win32/user/Window.h"
#include "win32/user/WindowTree.h"

#include <cctype>

using namespace korvelin::user;

namespace {

// The controls of a dialog in tab order: children in z-order, descending into children with
// WS_EX_CONTROLPARENT.
void tabOrder(HWND parent, std::vector<HWND>& out)
{
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        LONG ex = GetWindowLongA(c, GWL_EXSTYLE);
        if ((ex & WS_EX_CONTROLPARENT) && IsWindowVisible(c) && IsWindowEnabled(c)) tabOrder(c, out);
        else out.push_back(c);
    }
}

// The dialog's controls in tab order; false with ERROR_NOT_ENOUGH_MEMORY where memory runs short
// for the list.
bool tabOrderOf(HWND dialog, std::vector<HWND>& out)
{
    return korvelin::AnswerNotEnoughMemory(false, [&] {
        tabOrder(dialog, out);
        return true;
    });
}

bool usable(HWND c) { return IsWindowVisible(c) && IsWindowEnabled(c); }

constexpr LONG kNoPrefix = 0x80;  // SS_NOPREFIX

HWND dialogOf(HWND dialog, HWND control)
{
    // The direct container of a control inside a WS_EX_CONTROLPARENT child.
    HWND p = GetParent(control);
    return p ? p : dialog;
}

bool isPushButton(HWND c, LRESULT& code)
{
    code = SendMessageA(c, WM_GETDLGCODE, 0, 0);
    return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

LRESULT sendCommand(HWND dialog, int id, HWND control)
{
    return SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Whether a control's text marks `ch` with '&' ("&&" is a plain ampersand).
bool hasMnemonic(HWND c, char ch)
{
    char text[256];
    int n = GetWindowTextA(c, text, sizeof text);
    for (int i = 0; i + 1 < n; ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return std::tolower(static_cast<unsigned char>(text[i + 1])) == std::tolower(static_cast<unsigned char>(ch));
    }
    return false;
}

// The control after `from` (wrapping) whose text has the mnemonic; statics with SS_NOPREFIX
// show their '&' as it is.
HWND findMnemonic(HWND dialog, HWND from, char ch)
{
    std::vector<HWND> order;
    if (!tabOrderOf(dialog, order)) return nullptr;
    if (order.empty()) return nullptr;
    auto it = std::find(order.begin(), order.end(), from);
    size_t start = it == order.end() ? order.size() - 1 : static_cast<size_t>(it - order.begin());
    for (size_t k = 1; k <= order.size(); ++k) {
        HWND c = order[(start + k) % order.size()];
        if (!IsWindowVisible(c)) continue;
        LRESULT code = SendMessageA(c, WM_GETDLGCODE, 0, 0);
        if ((code & DLGC_STATIC) && (GetWindowLongA(c, GWL_STYLE) & kNoPrefix) && !(code & DLGC_BUTTON)) continue;
        if (hasMnemonic(c, ch)) return c;
    }
    return nullptr;
}

// A mnemonic activates its control: a label or group box moves the focus on to the control
// after it, a push button is pressed, a check box or radio button takes the focus and is
// pressed, anything else takes the focus.
bool activateMnemonic(HWND dialog, HWND from, char ch)
{
    HWND c = findMnemonic(dialog, from, ch);
    if (!c) return false;
    LRESULT code = SendMessageA(c, WM_GETDLGCODE, 0, 0);
    if (code & DLGC_STATIC) {
        std::vector<HWND> order;
        if (!tabOrderOf(dialog, order)) return false;
        auto it = std::find(order.begin(), order.end(), c);
        for (++it; it != order.end(); ++it) {
            if (!usable(*it) || (SendMessageA(*it, WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) continue;
            DialogSetFocus(dialog, *it);
            break;
        }
        return true;
    }
    if (!IsWindowEnabled(c)) return true;
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        SendMessageA(c, BM_CLICK, 0, 0);
        return true;
    }
    DialogSetFocus(dialog, c);
    if (code & DLGC_BUTTON) SendMessageA(c, BM_CLICK, 0, 0);
    return true;
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    std::vector<HWND> order;
    if (!tabOrderOf(dialog, order)) return nullptr;
    if (order.empty()) return nullptr;
    auto it = std::find(order.begin(), order.end(), control);
    size_t n = order.size();
    size_t start = it == order.end() ? (previous ? 0 : n - 1) : static_cast<size_t>(it - order.begin());
    for (size_t k = 1; k <= n; ++k) {
        size_t i = previous ? (start + n - k % n) % n : (start + k) % n;
        HWND c = order[i];
        if ((GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP) && usable(c)) return c;
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    std::vector<HWND> order;
    if (!tabOrderOf(dialog, order)) return nullptr;
    auto it = std::find(order.begin(), order.end(), control);
    if (it == order.end()) return GetNextDlgTabItem(dialog, control, previous);
    // The group runs from the nearest WS_GROUP control at or before this one to the next one.
    size_t pos = static_cast<size_t>(it - order.begin());
    size_t first = pos;
    while (first > 0 && !(GetWindowLongA(order[first], GWL_STYLE) & WS_GROUP)) --first;
    size_t last = pos + 1;
    while (last < order.size() && !(GetWindowLongA(order[last], GWL_STYLE) & WS_GROUP)) ++last;
    size_t n = last - first;
    for (size_t k = 1; k < n; ++k) {
        size_t i = first + (previous ? (pos - first + n - k) % n : (pos - first + k) % n);
        if (usable(order[i])) return order[i];
    }
    return control;
}

namespace korvelin::user {

void DialogSetFocus(HWND dialog, HWND control)
{
    if (!control) return;
    HWND old = GetFocus();
    LRESULT oldCode = 0, newCode = 0;
    bool oldButton = old && IsChild(dialog, old) && isPushButton(old, oldCode);
    bool newButton = isPushButton(control, newCode);
    LRESULT defId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    HWND def = HIWORD(defId) == DC_HASDEFID ? GetDlgItem(dialog, LOWORD(defId)) : nullptr;
    // The default push button follows the focus while it is on a push button.
    if (newButton) {
        if (oldButton && old != control) SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        else if (def && def != control) SendMessageA(def, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        SendMessageA(control, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    } else {
        if (oldButton && old != def) SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        if (def) {
            LRESULT code;
            if (isPushButton(def, code)) SendMessageA(def, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        }
    }
    SetFocus(control);
    // The window that took the focus (a control may pass it on to a child, as a combo box to
    // its edit field) shows its whole text selected.
    HWND focus = GetFocus();
    if (focus && SendMessageA(focus, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(focus, EM_SETSEL, 0, -1);
}

}  // namespace korvelin::user

BOOL IsDialogMessageA(HWND dialog, LPMSG msg)
{
    if (!msg || !dialog || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
    if (CallMsgFilterA(msg, MSGF_DIALOGBOX)) return TRUE;
    HWND target = msg->hwnd;
    if (msg->message == WM_KEYDOWN) {
        LRESULT code = SendMessageA(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if (!(code & DLGC_WANTMESSAGE)) {
            switch (msg->wParam) {
            case VK_TAB:
                if (!(code & DLGC_WANTTAB)) {
                    bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
                    SendMessageA(dialog, WM_NEXTDLGCTL, back ? 1 : 0, FALSE);
                    return TRUE;
                }
                break;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN:
                if (!(code & DLGC_WANTARROWS)) {
                    HWND focus = GetFocus();
                    bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                    HWND next = GetNextDlgGroupItem(dialogOf(dialog, focus ? focus : target), focus ? focus : target, back);
                    if (next && next != focus) {
                        SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
                        // Moving into a radio button checks it.
                        if (SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageA(next, BM_CLICK, 0, 0);
                    }
                    return TRUE;
                }
                break;
            case VK_ESCAPE:
            case VK_CANCEL:
                sendCommand(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
                return TRUE;
            case VK_RETURN: {
                if (code & DLGC_WANTALLKEYS) break;
                HWND focus = GetFocus();
                if (focus && (code & DLGC_DEFPUSHBUTTON) && IsWindowEnabled(focus)) {
                    sendCommand(dialog, GetDlgCtrlID(focus), focus);
                    return TRUE;
                }
                LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
                int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
                HWND button = GetDlgItem(dialog, id);
                if (!button || IsWindowEnabled(button)) sendCommand(dialog, id, button);
                return TRUE;
            }
            default: break;
            }
        }
    } else if (msg->message == WM_CHAR) {
        // The characters of keys the dialog took above never reach the controls.
        LRESULT code = SendMessageA(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if (!(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
            if (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 27) return TRUE;
            // A control that takes no characters lets them choose a control by its mnemonic.
            if (msg->wParam > ' ' && activateMnemonic(dialog, GetFocus(), static_cast<char>(msg->wParam))) return TRUE;
        }
    } else if (msg->message == WM_SYSCHAR) {
        // Alt and a letter: the control with that mnemonic; otherwise the usual handling.
        if (msg->wParam > ' ' && activateMnemonic(dialog, GetFocus(), static_cast<char>(msg->wParam))) return TRUE;
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}
