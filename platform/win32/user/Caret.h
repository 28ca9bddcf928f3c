// The caret: one per thread, drawn by inverting the pixels under it and blinking by a timer.
#pragma once

#include "win32/user/Messages.h"

// A null bitmap makes a solid caret, (HBITMAP)1 a grey one; a width or height of 0 takes the
// system's border width or height. The caret starts hidden; any earlier caret of the thread
// goes away.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
// Hiding is counted: the caret shows again after as many ShowCaret calls. A null window means
// the caret's window; another thread's caret is refused.
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(LPPOINT point);
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT milliseconds);

namespace korvelin::user {

// BeginPaint and EndPaint take the caret off a window while it paints and put it back after.
void CaretPaintBegins(HWND hwnd);
void CaretPaintEnds(HWND hwnd);
// The caret goes with its window.
void CaretWindowDestroyed(HWND hwnd);

}  // namespace korvelin::user
