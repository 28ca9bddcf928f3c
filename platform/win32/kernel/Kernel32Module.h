// The built-in "kernel32.dll": the entries that the system looks up at run time with
// GetProcAddress rather than calling directly.
#pragma once

#include "win32/kernel/Modules.h"

namespace korvelin {

const BuiltinModule& Kernel32Module();

}  // namespace korvelin
