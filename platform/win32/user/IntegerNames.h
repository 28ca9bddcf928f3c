// Names that may be small integers (MAKEINTRESOURCE, MAKEINTATOM) as one kind of key: "#<number>"
// for an integer, the text itself otherwise, as resource scripts write them.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>
#include <string>

namespace korvelin::user {

// "#<number>".
std::string OrdinalText(uintptr_t number);
// OrdinalText for an integer name, else the name.
std::string NameKey(LPCSTR name);

}  // namespace korvelin::user
