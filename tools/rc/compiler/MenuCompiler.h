// MENU and MENUEX statements.
//
//   MENU:   POPUP "text" [options] BEGIN ... END
//           MENUITEM "text", id [options]      MENUITEM SEPARATOR
//           options: CHECKED GRAYED INACTIVE MENUBARBREAK MENUBREAK HELP (commas optional)
//   MENUEX: POPUP "text" [, id [, type [, state [, help id]]]] BEGIN ... END
//           MENUITEM "text" [, id [, type [, state]]]       MENUITEM SEPARATOR
//
// A popup needs at least one item; popups nest at most 64 deep.
#pragma once

#include "tools/rc/compiler/TokenStream.h"
#include "win32/kernel/ResourceFormats.h"

namespace rc {

korvelin::MenuTemplate CompileMenu(TokenStream& ts, bool extended, uint16_t& language);

}  // namespace rc
