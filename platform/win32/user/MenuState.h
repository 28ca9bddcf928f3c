// Inside of a menu (shared by Menu and PopupMenu).
#pragma once

#include "win32/user/Menu.h"

#include <string>
#include <vector>

struct HMENU__ {
    struct Item {
        UINT type = MFT_STRING;
        UINT state = 0;
        UINT id = 0;
        HMENU sub = nullptr;
        ULONG_PTR data = 0;
        std::string text;
        HBITMAP bitmap = nullptr;
    };
    bool popup = true;
    ULONG_PTR data = 0;  // MIM_MENUDATA
    std::vector<Item> items;
};

namespace korvelin::user {

// The menu behind a handle, null for an invalid one.
HMENU__* LookupMenu(HMENU menu);

}  // namespace korvelin::user
