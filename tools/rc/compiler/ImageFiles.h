// ICON, CURSOR and BITMAP resources from .ico, .cur and .bmp files.
//
// An icon or cursor file becomes a group resource (RT_GROUP_ICON / RT_GROUP_CURSOR) under the
// script's name plus one RT_ICON / RT_CURSOR resource per picture, numbered from 1 across the
// script, as a linked Windows program holds them (layouts in win32/kernel/ResourceFormats.h).
#pragma once

#include "tools/rc/compiler/Script.h"

#include <string>
#include <vector>

namespace rc {

struct ImageSource {
    const std::string& bytes;
    const std::string& fileName;  // for messages
    SourceLocation where;         // the statement
};

// Appends the group and its pictures; `nextImageId` is the script's running image number.
void CompileIconFile(const ImageSource& file, bool cursor, const ResourceId& name, uint16_t language,
                     uint16_t& nextImageId, std::vector<CompiledResource>& out);

// A .bmp file without its file header.
std::vector<uint8_t> CompileBitmapFile(const ImageSource& file);

}  // namespace rc
