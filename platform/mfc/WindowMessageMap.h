// Message-map entries for window messages with their parameters unpacked (ON_WM_xxx). Each calls
// the member function of the fixed name and signature that CWnd declares with its default
// handling; a class overrides a handler by declaring a function of that name.
#pragma once

#include "mfc/MessageMap.h"
#include "mfc/Geometry.h"

// Expands to one brace-enclosed table entry with its trailing comma, so the macros are listed one
// after another without separators. The zeros and nullptr fill the fields that these entries leave
// empty. call is a statement list that has to return a value itself; a comma in it must sit inside
// parentheses, or the preprocessor takes it for another macro argument. The (void)c keeps handlers
// that take no parameters, such as OnPaint, from raising an unused-parameter warning.
#define AFX_WM_(message, call) {message, 0, 0, 0, nullptr, AFX_THUNK_{ (void)c; call; }},
// The GET_ macros sign-extend each 16-bit half, which matters on monitors left of or above the
// primary one: an lParam of 0x0014FFF6 gives (-10, 20), where LOWORD would give 65526.
#define AFX_PT_ CPoint(GET_X_LPARAM(c.lParam), GET_Y_LPARAM(c.lParam))

// The handler's result goes back to Windows: 0 lets creation go on, -1 makes it fail.
#define ON_WM_CREATE() AFX_WM_(WM_CREATE, return AFX_THIS_->OnCreate(reinterpret_cast<LPCREATESTRUCT>(c.lParam)))
// Here FALSE is the result that stops creation, the reverse of the convention for OnCreate.
#define ON_WM_NCCREATE() AFX_WM_(WM_NCCREATE, return AFX_THIS_->OnNcCreate(reinterpret_cast<LPCREATESTRUCT>(c.lParam)))
// The handler returns void, so the entry supplies the 0 that tells Windows the message was
// processed. The other void handlers follow the same pattern unless their message wants TRUE.
#define ON_WM_DESTROY() AFX_WM_(WM_DESTROY, AFX_THIS_->OnDestroy(); return 0)
#define ON_WM_NCDESTROY() AFX_WM_(WM_NCDESTROY, AFX_THIS_->OnNcDestroy(); return 0)
#define ON_WM_MOVE() AFX_WM_(WM_MOVE, AFX_THIS_->OnMove(GET_X_LPARAM(c.lParam), GET_Y_LPARAM(c.lParam)); return 0)
// lParam points to the drag rectangle in screen coordinates. The handler edits it in place, and
// TRUE reports the message as processed.
#define ON_WM_MOVING() AFX_WM_(WM_MOVING, AFX_THIS_->OnMoving(static_cast<UINT>(c.wParam), reinterpret_cast<LPRECT>(c.lParam)); return TRUE)
// wParam is the kind of sizing (SIZE_MINIMIZED and so on); the two words of lParam are the new
// client width and height, not those of the whole window.
#define ON_WM_SIZE() AFX_WM_(WM_SIZE, AFX_THIS_->OnSize(static_cast<UINT>(c.wParam), GET_X_LPARAM(c.lParam), GET_Y_LPARAM(c.lParam)); return 0)
#define ON_WM_SIZING() AFX_WM_(WM_SIZING, AFX_THIS_->OnSizing(static_cast<UINT>(c.wParam), reinterpret_cast<LPRECT>(c.lParam)); return TRUE)
// One wParam carries two values: the low word is the activation state, the high word is nonzero
// when the window is minimized. The other window may be null.
#define ON_WM_ACTIVATE() AFX_WM_(WM_ACTIVATE, AFX_THIS_->OnActivate(LOWORD(c.wParam), AfxWndFromHandle(reinterpret_cast<HWND>(c.lParam)), HIWORD(c.wParam)); return 0)
// lParam is a thread identifier here, not a window handle, so it is passed as a plain number.
#define ON_WM_ACTIVATEAPP() AFX_WM_(WM_ACTIVATEAPP, AFX_THIS_->OnActivateApp(static_cast<BOOL>(c.wParam), static_cast<DWORD>(c.lParam)); return 0)
// wParam names the window that loses the focus; in WM_KILLFOCUS the same parameter names the one
// that receives it. Either can be null.
#define ON_WM_SETFOCUS() AFX_WM_(WM_SETFOCUS, AFX_THIS_->OnSetFocus(AfxWndFromHandle(reinterpret_cast<HWND>(c.wParam))); return 0)
#define ON_WM_KILLFOCUS() AFX_WM_(WM_KILLFOCUS, AFX_THIS_->OnKillFocus(AfxWndFromHandle(reinterpret_cast<HWND>(c.wParam))); return 0)
#define ON_WM_ENABLE() AFX_WM_(WM_ENABLE, AFX_THIS_->OnEnable(static_cast<BOOL>(c.wParam)); return 0)
#define ON_WM_PAINT() AFX_WM_(WM_PAINT, AFX_THIS_->OnPaint(); return 0)
// The update region in wParam is not handed on; a handler that needs it has to take it from the
// current message.
#define ON_WM_NCPAINT() AFX_WM_(WM_NCPAINT, AFX_THIS_->OnNcPaint(); return 0)
#define ON_WM_CLOSE() AFX_WM_(WM_CLOSE, AFX_THIS_->OnClose(); return 0)
// A nonzero result says the background is erased; with zero, the next BeginPaint reports in fErase
// that erasing is still due.
#define ON_WM_ERASEBKGND() AFX_WM_(WM_ERASEBKGND, return AFX_THIS_->OnEraseBkgnd(AfxDCFromHandle(reinterpret_cast<HDC>(c.wParam))))
#define ON_WM_SHOWWINDOW() AFX_WM_(WM_SHOWWINDOW, AFX_THIS_->OnShowWindow(static_cast<BOOL>(c.wParam), static_cast<UINT>(c.lParam)); return 0)
// The low word of lParam is the hit-test code, the high word the mouse message that caused the
// request. TRUE ends the processing, so a parent does not change the cursor afterwards.
#define ON_WM_SETCURSOR() AFX_WM_(WM_SETCURSOR, return AFX_THIS_->OnSetCursor(AfxWndFromHandle(reinterpret_cast<HWND>(c.wParam)), LOWORD(c.lParam), HIWORD(c.lParam)))
#define ON_WM_MOUSEACTIVATE() AFX_WM_(WM_MOUSEACTIVATE, return AFX_THIS_->OnMouseActivate(AfxWndFromHandle(reinterpret_cast<HWND>(c.wParam)), LOWORD(c.lParam), HIWORD(c.lParam)))
// The structure arrives filled with the system's defaults, and the handler changes just the limits
// it cares about.
#define ON_WM_GETMINMAXINFO() AFX_WM_(WM_GETMINMAXINFO, AFX_THIS_->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(c.lParam)); return 0)
// Sent before the change takes place, so edits to the structure alter the resulting position, size
// or flags. WM_WINDOWPOSCHANGED comes after it, when the values are final.
#define ON_WM_WINDOWPOSCHANGING() AFX_WM_(WM_WINDOWPOSCHANGING, AFX_THIS_->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(c.lParam)); return 0)
#define ON_WM_WINDOWPOSCHANGED() AFX_WM_(WM_WINDOWPOSCHANGED, AFX_THIS_->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(c.lParam)); return 0)
#define ON_WM_STYLECHANGED() AFX_WM_(WM_STYLECHANGED, AFX_THIS_->OnStyleChanged(static_cast<int>(c.wParam), reinterpret_cast<STYLESTRUCT*>(c.lParam)); return 0)
// The point is in screen coordinates. A menu asked for from the keyboard sends lParam -1, which
// unpacks to (-1, -1), so a handler must choose a place itself in that case.
#define ON_WM_CONTEXTMENU() AFX_WM_(WM_CONTEXTMENU, AFX_THIS_->OnContextMenu(AfxWndFromHandle(reinterpret_cast<HWND>(c.wParam)), AFX_PT_); return 0)
// The result is fixed at 0, so a handler can act just through the rectangles in the structure and
// cannot return WVR_ flags. When wParam is FALSE, lParam points to a single RECT, and only the
// first rectangle may be touched.
#define ON_WM_NCCALCSIZE() AFX_WM_(WM_NCCALCSIZE, AFX_THIS_->OnNcCalcSize(static_cast<BOOL>(c.wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(c.lParam)); return 0)
// The result is an HT code and steers what Windows does next with the mouse; the point is in
// screen coordinates.
#define ON_WM_NCHITTEST() AFX_WM_(WM_NCHITTEST, return AFX_THIS_->OnNcHitTest(AFX_PT_))
#define ON_WM_NCACTIVATE() AFX_WM_(WM_NCACTIVATE, return AFX_THIS_->OnNcActivate(static_cast<BOOL>(c.wParam)))
#define ON_WM_GETDLGCODE() AFX_WM_(WM_GETDLGCODE, return static_cast<LRESULT>(AFX_THIS_->OnGetDlgCode()))
// For the non-client mouse messages wParam is the hit-test code and the point is in screen
// coordinates, unlike the client mouse messages built on AFX_MOUSE_ARGS_.
#define ON_WM_NCMOUSEMOVE() AFX_WM_(WM_NCMOUSEMOVE, AFX_THIS_->OnNcMouseMove(static_cast<UINT>(c.wParam), AFX_PT_); return 0)
#define ON_WM_NCLBUTTONDOWN() AFX_WM_(WM_NCLBUTTONDOWN, AFX_THIS_->OnNcLButtonDown(static_cast<UINT>(c.wParam), AFX_PT_); return 0)
#define ON_WM_NCLBUTTONUP() AFX_WM_(WM_NCLBUTTONUP, AFX_THIS_->OnNcLButtonUp(static_cast<UINT>(c.wParam), AFX_PT_); return 0)
#define ON_WM_NCLBUTTONDBLCLK() AFX_WM_(WM_NCLBUTTONDBLCLK, AFX_THIS_->OnNcLButtonDblClk(static_cast<UINT>(c.wParam), AFX_PT_); return 0)
#define ON_WM_NCRBUTTONDOWN() AFX_WM_(WM_NCRBUTTONDOWN, AFX_THIS_->OnNcRButtonDown(static_cast<UINT>(c.wParam), AFX_PT_); return 0)
#define ON_WM_NCRBUTTONUP() AFX_WM_(WM_NCRBUTTONUP, AFX_THIS_->OnNcRButtonUp(static_cast<UINT>(c.wParam), AFX_PT_); return 0)
// Key or character code, repeat count, and the flag word with the scan code and the previous-state
// and transition bits. An lParam of 0x001E0001 gives count 1 and flags 0x001E.
#define AFX_KEY_ARGS_ static_cast<UINT>(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)
#define ON_WM_KEYDOWN() AFX_WM_(WM_KEYDOWN, AFX_THIS_->OnKeyDown(AFX_KEY_ARGS_); return 0)
#define ON_WM_KEYUP() AFX_WM_(WM_KEYUP, AFX_THIS_->OnKeyUp(AFX_KEY_ARGS_); return 0)
#define ON_WM_SYSKEYDOWN() AFX_WM_(WM_SYSKEYDOWN, AFX_THIS_->OnSysKeyDown(AFX_KEY_ARGS_); return 0)
#define ON_WM_SYSKEYUP() AFX_WM_(WM_SYSKEYUP, AFX_THIS_->OnSysKeyUp(AFX_KEY_ARGS_); return 0)
#define ON_WM_CHAR() AFX_WM_(WM_CHAR, AFX_THIS_->OnChar(AFX_KEY_ARGS_); return 0)
#define ON_WM_SYSCHAR() AFX_WM_(WM_SYSCHAR, AFX_THIS_->OnSysChar(AFX_KEY_ARGS_); return 0)
#define ON_WM_INITMENU() AFX_WM_(WM_INITMENU, AFX_THIS_->OnInitMenu(AfxMenuFromHandle(reinterpret_cast<HMENU>(c.wParam))); return 0)
// The low word is the position of the item that opens the popup, the high word is nonzero for the
// window (system) menu.
#define ON_WM_INITMENUPOPUP() AFX_WM_(WM_INITMENUPOPUP, AFX_THIS_->OnInitMenuPopup(AfxMenuFromHandle(reinterpret_cast<HMENU>(c.wParam)), LOWORD(c.lParam), HIWORD(c.lParam)); return 0)
// The menu stays a raw HMENU. When a menu closes, Windows sends flags 0xFFFF with a null menu, so
// the handler must check before using it.
#define ON_WM_MENUSELECT() AFX_WM_(WM_MENUSELECT, AFX_THIS_->OnMenuSelect(LOWORD(c.wParam), HIWORD(c.wParam), reinterpret_cast<HMENU>(c.lParam)); return 0)
#define ON_WM_ENTERIDLE() AFX_WM_(WM_ENTERIDLE, AFX_THIS_->OnEnterIdle(static_cast<UINT>(c.wParam), AfxWndFromHandle(reinterpret_cast<HWND>(c.lParam))); return 0)
#define ON_WM_TIMER() AFX_WM_(WM_TIMER, AFX_THIS_->OnTimer(static_cast<UINT_PTR>(c.wParam)); return 0)
// The position is a 16-bit word and has meaning just for the thumb codes: 70000 would arrive as
// 4464, so larger ranges need GetScrollInfo. The window pointer is null when the window's own
// scroll bar sends the message.
#define AFX_SCROLL_ARGS_ LOWORD(c.wParam), HIWORD(c.wParam), reinterpret_cast<CScrollBar*>(AfxWndFromHandle(reinterpret_cast<HWND>(c.lParam)))
#define ON_WM_HSCROLL() AFX_WM_(WM_HSCROLL, AFX_THIS_->OnHScroll(AFX_SCROLL_ARGS_); return 0)
#define ON_WM_VSCROLL() AFX_WM_(WM_VSCROLL, AFX_THIS_->OnVScroll(AFX_SCROLL_ARGS_); return 0)
// wParam is passed whole. Windows uses its low four bits internally, so a handler masks with
// 0xFFF0 before comparing it with an SC_ value.
#define ON_WM_SYSCOMMAND() AFX_WM_(WM_SYSCOMMAND, AFX_THIS_->OnSysCommand(static_cast<UINT>(c.wParam), c.lParam); return 0)
// wParam holds the MK_ key and button flags, and the point is in client coordinates for the button
// and move messages.
#define AFX_MOUSE_ARGS_ static_cast<UINT>(c.wParam), AFX_PT_
#define ON_WM_MOUSEMOVE() AFX_WM_(WM_MOUSEMOVE, AFX_THIS_->OnMouseMove(AFX_MOUSE_ARGS_); return 0)
#define ON_WM_LBUTTONDOWN() AFX_WM_(WM_LBUTTONDOWN, AFX_THIS_->OnLButtonDown(AFX_MOUSE_ARGS_); return 0)
#define ON_WM_LBUTTONUP() AFX_WM_(WM_LBUTTONUP, AFX_THIS_->OnLButtonUp(AFX_MOUSE_ARGS_); return 0)
#define ON_WM_LBUTTONDBLCLK() AFX_WM_(WM_LBUTTONDBLCLK, AFX_THIS_->OnLButtonDblClk(AFX_MOUSE_ARGS_); return 0)
#define ON_WM_RBUTTONDOWN() AFX_WM_(WM_RBUTTONDOWN, AFX_THIS_->OnRButtonDown(AFX_MOUSE_ARGS_); return 0)
#define ON_WM_RBUTTONUP() AFX_WM_(WM_RBUTTONUP, AFX_THIS_->OnRButtonUp(AFX_MOUSE_ARGS_); return 0)
#define ON_WM_RBUTTONDBLCLK() AFX_WM_(WM_RBUTTONDBLCLK, AFX_THIS_->OnRButtonDblClk(AFX_MOUSE_ARGS_); return 0)
#define ON_WM_MBUTTONDOWN() AFX_WM_(WM_MBUTTONDOWN, AFX_THIS_->OnMButtonDown(AFX_MOUSE_ARGS_); return 0)
#define ON_WM_MBUTTONUP() AFX_WM_(WM_MBUTTONUP, AFX_THIS_->OnMButtonUp(AFX_MOUSE_ARGS_); return 0)
#define ON_WM_MBUTTONDBLCLK() AFX_WM_(WM_MBUTTONDBLCLK, AFX_THIS_->OnMButtonDblClk(AFX_MOUSE_ARGS_); return 0)
// The wheel delta is the signed high word of wParam: 0xFF880000 gives -120, one notch towards the
// user. The point is in screen coordinates, unlike the other client mouse messages.
#define ON_WM_MOUSEWHEEL() AFX_WM_(WM_MOUSEWHEEL, return AFX_THIS_->OnMouseWheel(GET_KEYSTATE_WPARAM(c.wParam), GET_WHEEL_DELTA_WPARAM(c.wParam), AFX_PT_))
#define ON_WM_MOUSELEAVE() AFX_WM_(WM_MOUSELEAVE, AFX_THIS_->OnMouseLeave(); return 0)
#define ON_WM_MOUSEHOVER() AFX_WM_(WM_MOUSEHOVER, AFX_THIS_->OnMouseHover(AFX_MOUSE_ARGS_); return 0)
// lParam names the window that gains the capture, null if there is none.
#define ON_WM_CAPTURECHANGED() AFX_WM_(WM_CAPTURECHANGED, AFX_THIS_->OnCaptureChanged(AfxWndFromHandle(reinterpret_cast<HWND>(c.lParam))); return 0)
#define ON_WM_CANCELMODE() AFX_WM_(WM_CANCELMODE, AFX_THIS_->OnCancelMode(); return 0)
// Just the event code in the low word is passed on; the child's id in the high word is dropped.
// What lParam means depends on the event: a child handle for creation and destruction, a point for
// button presses.
#define ON_WM_PARENTNOTIFY() AFX_WM_(WM_PARENTNOTIFY, AFX_THIS_->OnParentNotify(LOWORD(c.wParam), c.lParam); return 0)
// wParam is the control's id, or 0 when a menu sent the message.
#define ON_WM_DRAWITEM() AFX_WM_(WM_DRAWITEM, AFX_THIS_->OnDrawItem(static_cast<int>(c.wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(c.lParam)); return TRUE)
// The handler answers by writing the item's size into the structure; TRUE reports it as processed.
#define ON_WM_MEASUREITEM() AFX_WM_(WM_MEASUREITEM, AFX_THIS_->OnMeasureItem(static_cast<int>(c.wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(c.lParam)); return TRUE)
// Every WM_CTLCOLORxxx reaches this one handler; nCtlColor is one of the CTLCOLOR_ values.
#define ON_WM_CTLCOLOR() AFX_WM_(WM_CTLCOLOR, return reinterpret_cast<LRESULT>(AFX_THIS_->OnCtlColor(AfxDCFromHandle(reinterpret_cast<HDC>(c.wParam)), AfxWndFromHandle(reinterpret_cast<HWND>(c.lParam)), c.message - WM_CTLCOLORMSGBOX)))
#define ON_WM_HELPINFO() AFX_WM_(WM_HELP, return AFX_THIS_->OnHelpInfo(reinterpret_cast<HELPINFO*>(c.lParam)))
// The string names the changed area or section and can be null.
#define ON_WM_SETTINGCHANGE() AFX_WM_(WM_SETTINGCHANGE, AFX_THIS_->OnSettingChange(static_cast<UINT>(c.wParam), reinterpret_cast<LPCSTR>(c.lParam)); return 0)
#define ON_WM_SYSCOLORCHANGE() AFX_WM_(WM_SYSCOLORCHANGE, AFX_THIS_->OnSysColorChange(); return 0)
#define ON_WM_ENTERSIZEMOVE() AFX_WM_(WM_ENTERSIZEMOVE, AFX_THIS_->OnEnterSizeMove(); return 0)
#define ON_WM_EXITSIZEMOVE() AFX_WM_(WM_EXITSIZEMOVE, AFX_THIS_->OnExitSizeMove(); return 0)

// Messages a parent reflects to the control that sent them: HBRUSH CtlColor(CDC*, UINT) (null
// leaves the colours to the parent), void DrawItem(LPDRAWITEMSTRUCT), void
// MeasureItem(LPMEASUREITEMSTRUCT), void HScroll(UINT nSBCode, UINT nPos), void VScroll(...),
// void ParentNotify(UINT message, LPARAM lParam).
#define ON_WM_CTLCOLOR_REFLECT()                                                                                 \
    {WM_CTLCOLOR + WM_REFLECT_BASE, 0, 0, 0, nullptr, AFX_THUNK_{                                               \
        AFX_CTLCOLOR* ctl = reinterpret_cast<AFX_CTLCOLOR*>(c.lParam);                                         \
        HBRUSH hbr = AFX_THIS_->CtlColor(AfxDCFromHandle(ctl->hDC), ctl->nCtlType);                             \
        c.bHandled = hbr != nullptr;                                                                            \
        return reinterpret_cast<LRESULT>(hbr);                                                                  \
    }},
// The offset WM_REFLECT_BASE keeps a reflected message apart from the same message arriving from
// the control's own children, so a class can handle both.
#define ON_WM_DRAWITEM_REFLECT() AFX_WM_(WM_DRAWITEM + WM_REFLECT_BASE, AFX_THIS_->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(c.lParam)); return TRUE)
#define ON_WM_MEASUREITEM_REFLECT() AFX_WM_(WM_MEASUREITEM + WM_REFLECT_BASE, AFX_THIS_->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(c.lParam)); return TRUE)
// The receiver is the scroll bar itself, so its pointer is left out. The position has the same
// 16-bit limit as in AFX_SCROLL_ARGS_.
#define ON_WM_HSCROLL_REFLECT() AFX_WM_(WM_HSCROLL + WM_REFLECT_BASE, AFX_THIS_->HScroll(LOWORD(c.wParam), HIWORD(c.wParam)); return 0)
#define ON_WM_VSCROLL_REFLECT() AFX_WM_(WM_VSCROLL + WM_REFLECT_BASE, AFX_THIS_->VScroll(LOWORD(c.wParam), HIWORD(c.wParam)); return 0)
#define ON_WM_PARENTNOTIFY_REFLECT() AFX_WM_(WM_PARENTNOTIFY + WM_REFLECT_BASE, AFX_THIS_->ParentNotify(LOWORD(c.wParam), c.lParam); return 0)
