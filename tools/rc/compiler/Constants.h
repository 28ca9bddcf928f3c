// The named constants a script may use without including a header: window, dialog and control
// styles, extended styles, dialog command ids, IDC_STATIC, virtual-key codes, MENUEX types and
// states, and language ids. A macro of the same name (from a header) takes precedence.
#pragma once

#include <cstdint>
#include <string>

namespace rc {

bool LookupConstant(const std::string& name, uint32_t& value);

}  // namespace rc
