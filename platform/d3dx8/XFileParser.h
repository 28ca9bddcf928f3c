// Reads the bytes of a .x file (text, binary or compressed) into an XDocument.
#pragma once

#include "d3dx8/XFileDocument.h"
#include "d3dx8/XFileFailure.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace d3dx8 {

enum class XParseResult {
    Ok,
    BadHeader,       // not a .x file, or an encoding or float size we do not know
    BadCompression,  // compressed data that does not expand
    BadSyntax,       // the token stream does not form templates and data objects
};

// Parses `size` bytes at `data`; never reads past them. The document reads its values from those
// bytes (or from its own expanded copy of compressed ones): they must outlive it. A refused file
// says why in *failure (may be null).
XParseResult ParseXFile(const uint8_t* data, size_t size, XDocument& out, XFileFailure* failure = nullptr);

}  // namespace d3dx8
