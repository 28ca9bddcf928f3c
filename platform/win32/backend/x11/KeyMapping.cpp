/*
 * Translates X key events into virtual keys and cp1252 characters, two separate results drawn from
 * the same event. The virtual key is found by trying the symbol tables and then the key's place on
 * the keyboard, in a fixed order where the first hit wins. The character comes from the keysym
 * with the modifiers applied, so it follows the user's layout. The tables use 0 for "not known
 * here", which is what lets one step hand over to the next. A separate step reads a keyboard
 * snapshot to find modifiers that are no longer held.
 */
#include "win32/backend/x11/KeyMapping.h"

#include "win32/kernel/CodePage.h"
#include "win32/user/Input.h"

#define XK_MISCELLANY
#define XK_LATIN1
#define XK_LATIN2
#define XK_LATIN9
#define XK_PUBLISHING
#define XK_CURRENCY
#define XK_XKB_KEYS
#include <X11/keysymdef.h>

#include <X11/XKBlib.h>
#include <X11/Xutil.h>

namespace korvelin::x11 {

namespace {

constexpr BYTE kF1 = 0x70;
constexpr BYTE kOem8 = 0xDF;  // the virtual key of other keys that type characters
constexpr unsigned int kKeyBetweenShiftAndZ = 94;  // evdev LSGT

// The range also holds symbols that keypadKey does not know, such as XK_KP_Equal. VirtualKeyFor
// returns 0 for those without trying its other steps.
bool isKeypad(unsigned long keysym) { return keysym >= XK_KP_Space && keysym <= XK_KP_Equal; }

// Num Lock is already applied to the keysym: one key arrives as XK_KP_7 with it on and as
// XK_KP_Home with it off, giving VK_NUMPAD7 or VK_HOME.
BYTE keypadKey(unsigned long keysym)
{
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<BYTE>(VK_NUMPAD0 + (keysym - XK_KP_0));
    switch (keysym) {
    case XK_KP_Space: return VK_SPACE;
    case XK_KP_Tab: return VK_TAB;
    case XK_KP_Enter: return VK_RETURN;
    case XK_KP_Home: return VK_HOME;
    case XK_KP_Left: return VK_LEFT;
    case XK_KP_Up: return VK_UP;
    case XK_KP_Right: return VK_RIGHT;
    case XK_KP_Down: return VK_DOWN;
    case XK_KP_Prior: return VK_PRIOR;
    case XK_KP_Next: return VK_NEXT;
    case XK_KP_End: return VK_END;
    case XK_KP_Begin: return VK_CLEAR;
    case XK_KP_Insert: return VK_INSERT;
    case XK_KP_Delete: return VK_DELETE;
    case XK_KP_Multiply: return VK_MULTIPLY;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Separator: return VK_SEPARATOR;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Decimal: return VK_DECIMAL;
    case XK_KP_Divide: return VK_DIVIDE;
    default: return 0;
    }
}

// Letters and digits have virtual keys equal to their upper-case ASCII codes, so XK_a and XK_A
// both give 'A'. 0 tells VirtualKeyFor to try its next step.
BYTE symbolKey(unsigned long keysym)
{
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<BYTE>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<BYTE>(keysym);
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<BYTE>(keysym);
    // Both ranges run without gaps: XK_F24 lies 23 past XK_F1 and gives 0x70 + 23 = 0x87.
    if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<BYTE>(kF1 + (keysym - XK_F1));
    switch (keysym) {
    case XK_space: return VK_SPACE;
    case XK_BackSpace: return VK_BACK;
    case XK_Tab:
    case XK_ISO_Left_Tab: return VK_TAB;
    case XK_Return: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_Pause:
    case XK_Break: return VK_PAUSE;
    case XK_Scroll_Lock: return VK_SCROLL;
    case XK_Sys_Req:
    case XK_Print: return VK_SNAPSHOT;
    case XK_Home: return VK_HOME;
    case XK_Left: return VK_LEFT;
    case XK_Up: return VK_UP;
    case XK_Right: return VK_RIGHT;
    case XK_Down: return VK_DOWN;
    case XK_Prior: return VK_PRIOR;
    case XK_Next: return VK_NEXT;
    case XK_End: return VK_END;
    case XK_Begin: return VK_CLEAR;
    case XK_Insert: return VK_INSERT;
    case XK_Delete: return VK_DELETE;
    case XK_Menu: return VK_APPS;
    case XK_Help: return VK_HELP;
    case XK_Num_Lock: return VK_NUMLOCK;
    case XK_Caps_Lock: return VK_CAPITAL;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return VK_MENU;
    case XK_Super_L: return VK_LWIN;
    case XK_Super_R: return VK_RWIN;
    // The punctuation keys by their unshifted symbol, as a US keyboard has them.
    case XK_semicolon: return VK_OEM_1;
    // Layouts such as the German one have the plus sign unshifted.
    case XK_equal:
    case XK_plus: return VK_OEM_PLUS;
    case XK_comma: return VK_OEM_COMMA;
    case XK_minus: return VK_OEM_MINUS;
    case XK_period: return VK_OEM_PERIOD;
    case XK_slash: return VK_OEM_2;
    case XK_grave: return VK_OEM_3;
    case XK_bracketleft: return VK_OEM_4;
    case XK_backslash: return VK_OEM_5;
    case XK_bracketright: return VK_OEM_6;
    case XK_apostrophe: return VK_OEM_7;
    case XK_less: return VK_OEM_102;
    default: return keypadKey(keysym);
    }
}

// The virtual key of the key at this place on a US keyboard (evdev key numbers).
BYTE placeKey(unsigned int keycode)
{
    static const char digits[] = "1234567890";
    static const char topRow[] = "QWERTYUIOP";
    static const char homeRow[] = "ASDFGHJKL";
    static const char bottomRow[] = "ZXCVBNM";
    // Each string is as long as its range of key numbers: 10 is '1' and 19 is '0', 38 is 'A' and
    // 46 is 'L'. Change them together, or the index runs past the string.
    if (keycode >= 10 && keycode <= 19) return static_cast<BYTE>(digits[keycode - 10]);
    if (keycode >= 24 && keycode <= 33) return static_cast<BYTE>(topRow[keycode - 24]);
    if (keycode >= 38 && keycode <= 46) return static_cast<BYTE>(homeRow[keycode - 38]);
    if (keycode >= 52 && keycode <= 58) return static_cast<BYTE>(bottomRow[keycode - 52]);
    switch (keycode) {
    case 20: return VK_OEM_MINUS;
    case 21: return VK_OEM_PLUS;
    case 34: return VK_OEM_4;
    case 35: return VK_OEM_6;
    case 47: return VK_OEM_1;
    case 48: return VK_OEM_7;
    case 49: return VK_OEM_3;
    case 51: return VK_OEM_5;
    case 59: return VK_OEM_COMMA;
    case 60: return VK_OEM_PERIOD;
    case 61: return VK_OEM_2;
    case kKeyBetweenShiftAndZ: return VK_OEM_102;
    default: return 0;
    }
}

// Characters of code page 1252 outside Latin-1 that have keysyms of their own.
char32_t legacyCharacter(unsigned long keysym)
{
    // These keysyms are not code points plus an offset. XK_Scaron and the others would otherwise
    // end as '?' in CharacterFor, although the code page has them.
    switch (keysym) {
    case XK_EuroSign: return 0x20AC;
    case XK_OE: return 0x0152;
    case XK_oe: return 0x0153;
    case XK_Ydiaeresis: return 0x0178;
    case XK_Scaron: return 0x0160;
    case XK_scaron: return 0x0161;
    case XK_Zcaron: return 0x017D;
    case XK_zcaron: return 0x017E;
    case XK_singlelowquotemark: return 0x201A;
    case XK_doublelowquotemark: return 0x201E;
    case XK_leftsinglequotemark: return 0x2018;
    case XK_rightsinglequotemark: return 0x2019;
    case XK_leftdoublequotemark: return 0x201C;
    case XK_rightdoublequotemark: return 0x201D;
    case XK_endash: return 0x2013;
    case XK_emdash: return 0x2014;
    case XK_ellipsis: return 0x2026;
    case XK_dagger: return 0x2020;
    case XK_doubledagger: return 0x2021;
    case XK_permille: return 0x2030;
    case XK_trademark: return 0x2122;
    default: return 0;
    }
}

}  // namespace

// The order decides. The key beside left Shift goes first, since a layout with a backslash there
// would give it the same code as the main backslash key. Keypad keys use the modified symbol
// because Num Lock matters. The base symbol comes before the place, so the French key 38, which
// types q, is 'Q' and not 'A'. The place helps where the base symbol names no key: the French key
// 10 has an ampersand and becomes '1'. The modified symbol is the last try before kOem8.
BYTE VirtualKeyFor(unsigned long keysym, unsigned long baseKeysym, unsigned int keycode)
{
    if (keycode == kKeyBetweenShiftAndZ) return VK_OEM_102;
    if (isKeypad(keysym)) return keypadKey(keysym);
    if (BYTE vk = symbolKey(baseKeysym)) return vk;
    if (BYTE vk = placeKey(keycode)) return vk;
    if (BYTE vk = symbolKey(keysym)) return vk;
    return CharacterFor(keysym) ? kOem8 : 0;
}

// Control characters and keypad symbols return directly; other characters are first brought to a
// Unicode code point and then to the code page.
char CharacterFor(unsigned long keysym)
{
    char32_t c = 0;
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        c = static_cast<char32_t>(keysym);
    } else if (keysym >= 0x01000100 && keysym <= 0x0110FFFF) {
        // Unicode keysyms are the code point plus 0x01000000: 0x010020AC is U+20AC.
        c = static_cast<char32_t>(keysym - 0x01000000);
    } else if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
        c = static_cast<char32_t>('0' + (keysym - XK_KP_0));
    } else {
        switch (keysym) {
        case XK_BackSpace: return '\b';
        case XK_Tab:
        case XK_ISO_Left_Tab:
        case XK_KP_Tab: return '\t';
        case XK_Return:
        case XK_KP_Enter: return '\r';
        case XK_Escape: return 27;
        case XK_KP_Space: return ' ';
        case XK_KP_Equal: return '=';
        case XK_KP_Multiply: return '*';
        case XK_KP_Add: return '+';
        case XK_KP_Separator: return ',';
        case XK_KP_Subtract: return '-';
        case XK_KP_Decimal: return '.';
        case XK_KP_Divide: return '/';
        default: break;
        }
        // A Greek alpha (0x7E1) is not in the table and gives '?', while dead keys (from 0xFE50)
        // and function keys lie above the range and give 0.
        c = legacyCharacter(keysym);
        // Other keysyms below the function-key ranges stand for characters of other scripts.
        if (!c) return keysym > 0xFF && keysym < 0xFE00 ? '?' : 0;
    }
    // A negative result means that the code page lacks the character. Bytes from 0x80 up are
    // negative where char is signed, so convert to unsigned char before using one as an index.
    int b = UnicodeToCp1252(c);
    return b < 0 ? '?' : static_cast<char>(b);
}

KeyStroke TranslateKey(XKeyEvent& event)
{
    // The symbol with the modifiers applied, and the key's first-level symbol of its group.
    char text[16];
    KeySym keysym = NoSymbol;
    // The text that Xlib writes is not used. The character is taken from the keysym, so Control
    // with c still gives 'c' and not a control code.
    XLookupString(&event, text, sizeof text, &keysym, nullptr);
    // Bits 13 and 14 of the state hold the keyboard group: 0x2010 gives (0x2010 >> 13) & 3 = 1,
    // the second group.
    int group = static_cast<int>((event.state >> 13) & 3);
    KeySym base = XkbKeycodeToKeysym(event.display, static_cast<KeyCode>(event.keycode), group, 0);
    KeyStroke k;
    k.vk = VirtualKeyFor(keysym, base, event.keycode);
    if (event.type == KeyPress) k.ch = CharacterFor(keysym);
    return k;
}

// The event's key map has one bit per key number: key 50 is bit 2 of byte 6. A modifier counts as
// up unless one of its keys is found pressed, so one without a key on this keyboard is reported
// too.
std::vector<BYTE> ModifiersUp(Display* display, const XKeymapEvent& event)
{
    struct Modifier {
        BYTE vk;
        KeySym syms[4];
    } modifiers[] = {{VK_SHIFT, {XK_Shift_L, XK_Shift_R, NoSymbol, NoSymbol}},
                     {VK_CONTROL, {XK_Control_L, XK_Control_R, NoSymbol, NoSymbol}},
                     {VK_MENU, {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R}}};
    std::vector<BYTE> up;
    for (const Modifier& m : modifiers) {
        bool held = false;
        for (KeySym sym : m.syms) {
            // XKeysymToKeycode gives 0 for a symbol that no key has, so 0 is not looked up in the
            // map.
            KeyCode code = sym != NoSymbol ? XKeysymToKeycode(display, sym) : 0;
            if (code && (event.key_vector[code / 8] & (1 << (code % 8)))) held = true;
        }
        if (!held) up.push_back(m.vk);
    }
    return up;
}

}  // namespace korvelin::x11
