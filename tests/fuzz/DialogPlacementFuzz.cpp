// libFuzzer entry for the window placement text a dialog keeps in the settings file: any text
// parses or is refused without reading past its end, and a parsed placement has its length.
#include "framework/dialogs/CAFDialogBase.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Settings values end at the first NUL.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();
    WINDOWPLACEMENT placement;
    const bool ok = ParseWindowPlacement(text.c_str(), placement);
    if (placement.length != sizeof placement) __builtin_trap();
    if (ok && text.find(';') == std::string::npos) __builtin_trap();
    return 0;
}
