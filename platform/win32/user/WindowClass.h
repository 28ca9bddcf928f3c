// Window classes.
#pragma once

#include "win32/user/Messages.h"

// Style bits combine with OR. The two redraw bits ask for a full repaint when the height or the
// width changes.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_CLASSDC = 0x0040;
constexpr UINT CS_PARENTDC = 0x0080;
constexpr UINT CS_NOCLOSE = 0x0200;
constexpr UINT CS_SAVEBITS = 0x0800;
// Registration copies this bit into the class's global flag, which lets FindClass serve the class
// to other instances.
constexpr UINT CS_GLOBALCLASS = 0x4000;
constexpr UINT CS_DROPSHADOW = 0x00020000;

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
typedef WNDCLASSA WNDCLASS;
struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    // Both extra byte counts must lie between 0 and 40000, or registration fails.
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    // The field that WNDCLASSA lacks; RegisterClassA fills it with null.
    HICON hIconSm;
};
typedef WNDCLASSEXA WNDCLASSEX;

// Named fields have negative indexes, which leaves 0 and up free for byte offsets into the class's
// extra bytes.
constexpr int GCL_MENUNAME = -8;
constexpr int GCLP_HBRBACKGROUND = -10;
constexpr int GCLP_HCURSOR = -12;
constexpr int GCLP_HICON = -14;
constexpr int GCLP_HMODULE = -16;
constexpr int GCL_CBWNDEXTRA = -18;
constexpr int GCL_CBCLSEXTRA = -20;
constexpr int GCLP_WNDPROC = -24;
constexpr int GCL_STYLE = -26;
constexpr int GCW_ATOM = -32;
constexpr int GCLP_HICONSM = -34;

// Class names compare without case; a name may also be an atom (MAKEINTATOM).
ATOM RegisterClassA(const WNDCLASSA* cls);
// Returns 0 on failure, with the reason in the last error.
ATOM RegisterClassExA(const WNDCLASSEXA* cls);
BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR name, WNDCLASSA* cls);
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR name, WNDCLASSEXA* cls);
int GetClassNameA(HWND hwnd, LPSTR name, int size);
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index);
// Returns the previous value, so 0 can mean either failure or an old value of 0.
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);
DWORD GetClassLongA(HWND hwnd, int index);
// These macros replace text everywhere, so a method called GetClassName elsewhere is renamed too.
#define RegisterClass RegisterClassA
#define RegisterClassEx RegisterClassExA
#define GetClassInfo GetClassInfoA
#define GetClassName GetClassNameA
#define GetClassLongPtr GetClassLongPtrA
#define SetClassLongPtr SetClassLongPtrA

namespace korvelin::user {

// Class names of the window layer's own windows.
constexpr const char* kDialogClass = "#32770";
constexpr const char* kMenuClass = "#32768";
constexpr const char* kDesktopClass = "#32769";

}  // namespace korvelin::user
