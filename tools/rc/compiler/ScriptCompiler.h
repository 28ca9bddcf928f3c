// Compiles a resource script into its resources.
//
// Top-level statements: LANGUAGE l, s (for the resources that follow), STRINGTABLE, and
// `name TYPE ...` where TYPE is MENU, MENUEX, DIALOG, DIALOGEX, ACCELERATORS, ICON, CURSOR,
// BITMAP, RCDATA, HTML (type 23), or a user-defined type given by a name (IMAGE, "TexFile") or a
// number. A name is a number (an expression, often a macro from a header of ids), a string, or an
// identifier that is no macro, which names the resource by its text. String names and types are
// stored upper-case; lookups compare them without case. File names are relative to the file that
// names them, else to the include folders; a missing file is an error that names it. The other
// resource types of the language (VERSIONINFO, TOOLBAR, DLGINIT, ...) are reported as unsupported.
//
// A faulty script raises CompileError ("file:line: message").
#pragma once

#include "tools/rc/compiler/FileSystem.h"
#include "tools/rc/compiler/Script.h"

#include <string>
#include <vector>

namespace rc {

struct CompileOptions {
    std::vector<std::string> includeDirs;
};

CompiledScript CompileScript(FileSystem& files, const std::string& scriptPath, const CompileOptions& options);

}  // namespace rc
