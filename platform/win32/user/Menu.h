// Menus: bars and popups, their items, and menu templates.
#pragma once

#include "win32/user/Messages.h"

constexpr UINT MF_INSERT = 0x0;
constexpr UINT MF_CHANGE = 0x80;
constexpr UINT MF_APPEND = 0x100;
constexpr UINT MF_DELETE = 0x200;
constexpr UINT MF_REMOVE = 0x1000;
constexpr UINT MF_BYCOMMAND = 0x0;
constexpr UINT MF_BYPOSITION = 0x400;
constexpr UINT MF_SEPARATOR = 0x800;
constexpr UINT MF_ENABLED = 0x0;
constexpr UINT MF_GRAYED = 0x1;
constexpr UINT MF_DISABLED = 0x2;
constexpr UINT MF_UNCHECKED = 0x0;
constexpr UINT MF_CHECKED = 0x8;
constexpr UINT MF_USECHECKBITMAPS = 0x200;
constexpr UINT MF_STRING = 0x0;
constexpr UINT MF_BITMAP = 0x4;
constexpr UINT MF_OWNERDRAW = 0x100;
constexpr UINT MF_POPUP = 0x10;
constexpr UINT MF_MENUBARBREAK = 0x20;
constexpr UINT MF_MENUBREAK = 0x40;
constexpr UINT MF_UNHILITE = 0x0;
constexpr UINT MF_HILITE = 0x80;
constexpr UINT MF_DEFAULT = 0x1000;
constexpr UINT MF_RIGHTJUSTIFY = 0x4000;
constexpr UINT MF_END = 0x80;
constexpr UINT MFT_STRING = MF_STRING;
constexpr UINT MFT_BITMAP = MF_BITMAP;
constexpr UINT MFT_MENUBARBREAK = MF_MENUBARBREAK;
constexpr UINT MFT_MENUBREAK = MF_MENUBREAK;
constexpr UINT MFT_OWNERDRAW = MF_OWNERDRAW;
constexpr UINT MFT_RADIOCHECK = 0x200;
constexpr UINT MFT_SEPARATOR = MF_SEPARATOR;
constexpr UINT MFT_RIGHTORDER = 0x2000;
constexpr UINT MFT_RIGHTJUSTIFY = MF_RIGHTJUSTIFY;
constexpr UINT MFS_GRAYED = 0x3;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_CHECKED = MF_CHECKED;
constexpr UINT MFS_HILITE = MF_HILITE;
constexpr UINT MFS_ENABLED = MF_ENABLED;
constexpr UINT MFS_UNCHECKED = MF_UNCHECKED;
constexpr UINT MFS_UNHILITE = MF_UNHILITE;
constexpr UINT MFS_DEFAULT = MF_DEFAULT;
constexpr UINT MIIM_STATE = 0x1;
constexpr UINT MIIM_ID = 0x2;
constexpr UINT MIIM_SUBMENU = 0x4;
constexpr UINT MIIM_CHECKMARKS = 0x8;
constexpr UINT MIIM_TYPE = 0x10;
constexpr UINT MIIM_DATA = 0x20;
constexpr UINT MIIM_STRING = 0x40;
constexpr UINT MIIM_BITMAP = 0x80;
constexpr UINT MIIM_FTYPE = 0x100;
constexpr UINT GMDI_USEDISABLED = 0x1;
constexpr UINT GMDI_GOINTOPOPUPS = 0x2;

struct MENUITEMINFOA {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPSTR dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};
typedef MENUITEMINFOA MENUITEMINFO;
typedef MENUITEMINFOA* LPMENUITEMINFOA;
typedef const MENUITEMINFOA* LPCMENUITEMINFOA;
typedef void MENUTEMPLATEA;

constexpr DWORD MIM_MAXHEIGHT = 0x1;
constexpr DWORD MIM_BACKGROUND = 0x2;
constexpr DWORD MIM_HELPID = 0x4;
constexpr DWORD MIM_MENUDATA = 0x8;
constexpr DWORD MIM_STYLE = 0x10;

// Information about a menu as a whole. Only the menu's own data (MIM_MENUDATA) is kept here.
struct MENUINFO {
    DWORD cbSize;
    DWORD fMask;
    DWORD dwStyle;
    UINT cyMax;
    HBRUSH hbrBack;
    DWORD dwContextHelpID;
    ULONG_PTR dwMenuData;
};
typedef MENUINFO* LPMENUINFO;
typedef const MENUINFO* LPCMENUINFO;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Submenus are destroyed with their menu.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// `item` is a string, an HMENU (MF_POPUP) or the item data (MF_OWNERDRAW).
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR item);
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR item);
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR item);
BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info);
BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// MIM_MENUDATA sets or reads the menu's data; any other part of the mask fails with
// ERROR_NOT_SUPPORTED, an invalid menu or record with ERROR_INVALID_PARAMETER.
BOOL SetMenuInfo(HMENU menu, LPCMENUINFO info);
BOOL GetMenuInfo(HMENU menu, LPMENUINFO info);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
BOOL DrawMenuBar(HWND hwnd);
// A menu resource of the module (null: the program); null with the last error of FindResourceA
// when there is none, ERROR_INVALID_DATA for a damaged one.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
#define LoadMenu LoadMenuA
// A MENU or MENUEX template in its stored form.
HMENU LoadMenuIndirectA(const MENUTEMPLATEA* tmpl);
#define AppendMenu AppendMenuA
#define InsertMenu InsertMenuA
#define ModifyMenu ModifyMenuA
#define InsertMenuItem InsertMenuItemA
#define GetMenuItemInfo GetMenuItemInfoA
#define SetMenuItemInfo SetMenuItemInfoA
#define GetMenuString GetMenuStringA
#define LoadMenuIndirect LoadMenuIndirectA

namespace korvelin::user {

// Reads a MENU or MENUEX template of `size` bytes; null with ERROR_INVALID_DATA for a damaged one,
// or with ERROR_NOT_ENOUGH_MEMORY (no menu left) where memory runs short.
HMENU LoadMenuTemplate(const void* data, size_t size);

}  // namespace korvelin::user
