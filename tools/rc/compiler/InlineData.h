// The inline data of RCDATA and user-defined resources:
//
//   BEGIN 1, 0x20, 7L, "bytes", L"wide" END
//
// A number is a WORD, with an L suffix a DWORD (little-endian); a string gives its cp1252 bytes,
// an L"..." string its UTF-16 units, neither with a terminator (write "\0" for one). Commas are
// optional.
#pragma once

#include "tools/rc/compiler/TokenStream.h"

#include <cstdint>
#include <vector>

namespace rc {

// Reads from BEGIN to END.
std::vector<uint8_t> CompileInlineData(TokenStream& ts);

}  // namespace rc
