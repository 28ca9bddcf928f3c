// What the standard controls share: their state in the window's extra bytes, their font, the
// colour messages to the parent, notifications, and the colours of their plain look.
#pragma once

#include "win32/user/User.h"

#include <string>

namespace korvelin::controls {

// Extra window bytes of every control class: the pointer to its state.
constexpr int kStateBytes = static_cast<int>(sizeof(void*));

template <typename T>
T* StateOf(HWND hwnd)
{
    return reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, 0));
}

// Makes the state on WM_NCCREATE and frees it on WM_NCDESTROY; answers it for every message
// in between (null before and after).
template <typename T>
T* TrackState(HWND hwnd, UINT msg)
{
    if (msg == WM_NCCREATE && !StateOf<T>(hwnd)) SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(new T));
    T* s = StateOf<T>(hwnd);
    if (msg == WM_NCDESTROY && s) {
        SetWindowLongPtrA(hwnd, 0, 0);
        delete s;
        return nullptr;
    }
    return s;
}

// The font a control draws with: the one WM_SETFONT gave it, else the dialog font.
HFONT ControlFont(HFONT set);

// Sends WM_CTLCOLORxxx for the control to its parent (the colours land in the DC) and
// answers the brush, the default one when the parent gives none.
HBRUSH ControlColors(HWND control, HDC dc, UINT msg);

// WM_COMMAND with the control's id and the code to the parent.
void NotifyParent(HWND control, WORD code);

// The window's text (cp1252).
std::string WindowText(HWND hwnd);

// The height of a line of text in a font.
int LineHeight(HFONT font);

// Colours of the plain look (COLORREF).
namespace look {
constexpr COLORREF kButtonFace = RGB(225, 225, 225);
constexpr COLORREF kButtonBorder = RGB(173, 173, 173);
constexpr COLORREF kHotFace = RGB(229, 241, 251);
constexpr COLORREF kAccent = RGB(0, 120, 215);
constexpr COLORREF kPressedFace = RGB(204, 228, 247);
constexpr COLORREF kPressedBorder = RGB(0, 84, 153);
constexpr COLORREF kDisabledFace = RGB(204, 204, 204);
constexpr COLORREF kDisabledBorder = RGB(191, 191, 191);
constexpr COLORREF kBoxBorder = RGB(51, 51, 51);
constexpr COLORREF kFieldBorder = RGB(122, 122, 122);
constexpr COLORREF kGroupLine = RGB(220, 220, 220);
}  // namespace look

// A rectangle filled with one colour and framed with another (1 pixel).
void FillFramed(HDC dc, const RECT& r, COLORREF fill, COLORREF frame);
void FillColor(HDC dc, const RECT& r, COLORREF color);

}  // namespace korvelin::controls
