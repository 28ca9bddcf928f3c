// What every common control shares: its state object behind the window, notifications to the
// parent, its font and painting.
#pragma once

#include "comctl/CommCtrl.h"
#include "win32/user/DefWindowProc.h"

#include <string>

namespace korvelin::comctl {

// The state of one control window. The window procedure of each class makes it on WM_NCCREATE
// and frees it after WM_NCDESTROY; a table maps the windows to their states.
class ControlWindow {
public:
    explicit ControlWindow(HWND hwnd);
    virtual ~ControlWindow();
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    DWORD style() const;
    DWORD exStyle() const;
    int controlId() const;
    // The font set with WM_SETFONT, else the dialog font.
    HFONT font() const;
    RECT clientRect() const;
    // Sends WM_NOTIFY to the parent with the header filled in; answers the parent's answer.
    LRESULT notify(UINT code, NMHDR* hdr) const;
    LRESULT notify(UINT code) const;
    void invalidate(const RECT* rect = nullptr) const;
    // False once the window is being destroyed (a notification handler may destroy it).
    bool alive() const { return !destroyed_; }

    LRESULT dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
    bool releasable() const { return destroyed_ && depth_ == 0; }

    // The table of live controls.
    static ControlWindow* Find(HWND hwnd);
    static void Attach(HWND hwnd, ControlWindow* control);
    static void Detach(HWND hwnd);

protected:
    // Default: the font messages, WM_PAINT and WM_PRINTCLIENT through paint(), the rest to
    // DefWindowProcA.
    virtual LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
    // Draws the client area onto `dc` (a paint DC or the DC of WM_PRINTCLIENT).
    virtual void paint(HDC dc, const RECT& client);
    // Called after WM_SETFONT stored the new font.
    virtual void fontChanged() {}

private:
    HWND hwnd_;
    HFONT font_ = nullptr;
    int version_ = 6;
    int depth_ = 0;
    bool destroyed_ = false;
};

// The window procedure of a control class whose state object is T (constructed from the
// window handle and the creation record).
template <class T>
LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ControlWindow* control = ControlWindow::Find(hwnd);
    if (!control) {
        if (msg != WM_NCCREATE) return DefWindowProcA(hwnd, msg, wParam, lParam);
        control = new T(hwnd, reinterpret_cast<const CREATESTRUCTA*>(lParam));
        ControlWindow::Attach(hwnd, control);
    }
    LRESULT result = control->dispatch(msg, wParam, lParam);
    if (control->releasable()) {
        ControlWindow::Detach(hwnd);
        delete control;
    }
    return result;
}

// Registers a global control class; true when it exists.
bool RegisterControlClass(const char* name, WNDPROC proc, UINT classStyle, LPCSTR cursor);

// Small drawing helpers shared by the controls.
void FillSolid(HDC dc, const RECT& rect, COLORREF colour);
void FrameSolid(HDC dc, const RECT& rect, COLORREF colour);
// Draws text in a rectangle with DrawText's format, in the DC's current font, transparently.
void DrawLabel(HDC dc, const std::string& text, RECT rect, UINT format, COLORREF colour);
SIZE MeasureLabel(HDC dc, const std::string& text);
// A text that DrawText wraps with `format` (DT_WORDBREAK) at `width`, cut so that its lines fit
// in `height` with "..." at the end of the last one; the text itself when it fits.
std::string FitLabelLines(HDC dc, const std::string& text, int width, int height, UINT format);
// A filled triangle pointing up, down, left or right ('u', 'd', 'l', 'r') centred in `rect`.
void DrawArrow(HDC dc, const RECT& rect, char direction, COLORREF colour);
// A check box square, ticked or not.
void DrawCheckBox(HDC dc, const RECT& rect, bool checked);
// The mix of two colours; weight is the share of `b` in 0..256.
COLORREF MixColours(COLORREF a, COLORREF b, int weight);
// Text of a record that may be a callback marker, for copying into a control's store.
inline bool IsTextCallback(LPCSTR text) { return text == LPSTR_TEXTCALLBACKA; }
// Copies `text` into a caller buffer of `size` characters, cut and terminated.
void CopyText(const std::string& text, LPSTR buffer, int size);
// Case-insensitive comparison of cp1252 text.
int CompareTextNoCase(const std::string& a, const std::string& b);

}  // namespace korvelin::comctl
