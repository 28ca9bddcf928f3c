// Accelerator tables.
#pragma once

#include "win32/user/Messages.h"

constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
typedef ACCEL* LPACCEL;

HACCEL CreateAcceleratorTableA(LPACCEL entries, int count);
// An accelerator resource of the module (null: the program).
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
#define LoadAccelerators LoadAcceleratorsA
BOOL DestroyAcceleratorTable(HACCEL table);
int CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count);
// WM_KEYDOWN/WM_SYSKEYDOWN match virtual-key entries with exactly their Shift, Ctrl and Alt;
// WM_CHAR/WM_SYSCHAR match character entries. A match sends WM_COMMAND (high word 1) to the
// window and answers TRUE.
int TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg);
#define CreateAcceleratorTable CreateAcceleratorTableA
#define TranslateAccelerator TranslateAcceleratorA

namespace korvelin::user {

// An accelerator resource (8-byte entries, the last flagged with 0x80); null with ERROR_INVALID_DATA
// when damaged, or with ERROR_NOT_ENOUGH_MEMORY where memory runs short.
HACCEL LoadAcceleratorTemplate(const void* data, size_t size);

}  // namespace korvelin::user
