// ACCELERATORS statements.
//
//   event, id [, ASCII | VIRTKEY] [, NOINVERT] [, ALT] [, SHIFT] [, CONTROL]   (commas optional)
//
// The event is a one-character string ("a" is the character a; with VIRTKEY a letter is taken
// upper-case, the virtual key of that letter), "^X" for control and a letter (ASCII only), or a
// number (a virtual-key code such as VK_F1, or a character code). SHIFT and CONTROL need VIRTKEY.
#pragma once

#include "tools/rc/compiler/TokenStream.h"
#include "win32/kernel/ResourceFormats.h"

#include <vector>

namespace rc {

std::vector<korvelin::AcceleratorEntry> CompileAccelerators(TokenStream& ts, uint16_t& language);

}  // namespace rc
