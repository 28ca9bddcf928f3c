// The dialog manager: keyboard navigation in dialogs (Tab, groups, arrows, Enter, Escape) and
// the default push button.
#pragma once

#include "win32/user/Messages.h"

constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// The button messages and styles the dialog manager itself uses; the button control answers
// them.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr WORD BN_CLICKED = 0;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT BST_INDETERMINATE = 2;
constexpr UINT EM_SETSEL = 0x00B1;

// Handles keyboard navigation for a message aimed at the dialog or one of its controls;
// anything else it translates and dispatches. Answers whether the message was taken.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
#define IsDialogMessage IsDialogMessageA
// The next (or previous) control with WS_TABSTOP that is visible and enabled, wrapping; the
// children of controls with WS_EX_CONTROLPARENT take part.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The next (or previous) visible, enabled control of the WS_GROUP group of `control`.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

namespace korvelin::user {

// Moves the focus to a control of a dialog and lets the default push button follow it.
void DialogSetFocus(HWND dialog, HWND control);

}  // namespace korvelin::user
