// Turns a compiled script into the C++ source that links its resources into a program
// (a korvelin::ResourceTable registered at start-up, win32/kernel/ResourceTable.h), and into a
// make-style dependency file for the build.
#pragma once

#include "tools/rc/compiler/Script.h"

#include <string>
#include <vector>

namespace rc {

std::string EmitResourceSource(const CompiledScript& script, const std::string& scriptName);
std::string EmitDepfile(const std::string& target, const std::vector<std::string>& dependencies);

}  // namespace rc
