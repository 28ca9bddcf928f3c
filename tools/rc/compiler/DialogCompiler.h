// DIALOG and DIALOGEX statements.
//
//   name DIALOG[EX] x, y, cx, cy [, help id (EX)]
//   [STYLE s] [EXSTYLE s] [CAPTION "t"] [FONT size, "face" [, weight, italic, charset (EX)]]
//   [MENU name] [CLASS name] [LANGUAGE l, s]
//   BEGIN controls END
//
// Without STYLE a dialog is WS_POPUP | WS_BORDER | WS_SYSMENU, with WS_CAPTION when it has a
// CAPTION; FONT adds DS_SETFONT (a DIALOGEX font without weight, italic and charset has 0, 0 and
// DEFAULT_CHARSET). Every control is WS_CHILD | WS_VISIBLE plus the default of its
// keyword (LTEXT SS_LEFT | WS_GROUP, PUSHBUTTON BS_PUSHBUTTON | WS_TABSTOP, EDITTEXT ES_LEFT |
// WS_BORDER | WS_TABSTOP, ...); its style expression adds to that and NOT removes from it.
#pragma once

#include "tools/rc/compiler/TokenStream.h"
#include "win32/kernel/ResourceFormats.h"

namespace rc {

// Reads the statement after its keyword; `language` changes with a LANGUAGE option.
korvelin::DialogTemplate CompileDialog(TokenStream& ts, bool extended, uint16_t& language);

}  // namespace rc
