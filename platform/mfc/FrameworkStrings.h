// String resources and the framework's own texts.
#pragma once

#include "win32/kernel/Types.h"

#include <string>

namespace korvelin::mfc {

// String nID of a module (null: the program); FALSE for a missing or empty string.
BOOL LoadResourceString(HINSTANCE hInstance, UINT nID, std::string& text);
// The framework's built-in text for one of its string ids (AFX_IDS_*, AFX_IDP_*), or null.
const char* FrameworkString(UINT nID);

}  // namespace korvelin::mfc
