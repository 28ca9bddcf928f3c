// From X keys to what the window layer takes: virtual-key codes and cp1252 characters.
#pragma once

#include "win32/kernel/Types.h"

#include <X11/Xlib.h>

#include <vector>

namespace korvelin::x11 {

// The virtual key of a key. `keysym` is the symbol the key produces with the current modifiers,
// `baseKeysym` its symbol on the first level of the current group and `keycode` the (evdev)
// key number: keypad keys follow Num Lock as on Windows, the other keys follow their unshifted
// symbol, and keys whose symbol says nothing (letters of other alphabets, umlauts) take the
// code of the key at their place on a US keyboard; other keys that type a character are
// VK_OEM_8. 0 for keys without a virtual key.
BYTE VirtualKeyFor(unsigned long keysym, unsigned long baseKeysym, unsigned int keycode);

// The cp1252 character a keysym types: 0 for keys that type none, '?' for a character that
// code page 1252 cannot hold.
char CharacterFor(unsigned long keysym);

struct KeyStroke {
    BYTE vk = 0;
    char ch = 0;  // presses only
};
// A key event as the window layer takes it.
KeyStroke TranslateKey(XKeyEvent& event);

// Shift, Control and Alt (as VK_SHIFT, VK_CONTROL, VK_MENU) none of whose keys the keyboard
// state of a KeymapNotify event holds down.
std::vector<BYTE> ModifiersUp(Display* display, const XKeymapEvent& event);

}  // namespace korvelin::x11
