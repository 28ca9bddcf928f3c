// The clipboard formats of the framework's symbols and materials. They are registered by name
// during static initialisation so that their identifiers are the same as in the design
// applications; nothing in this program puts data in them or reads them.
#pragma once

#include "win32/kernel/Types.h"

#include <cstddef>

inline constexpr char AFCF_MATERIAL[] = "BRENWICK_CF_CF_MATERIAL";
inline constexpr char AFCF_GRWSYMBOL[] = "BRENWICK_CF_GRWSYMBOL";
inline constexpr char AFCF_GRWSYMBOLDORMER[] = "BRENWICK_CF_GRWSYMBOLDORMER";
inline constexpr char AFCF_GRWSYMBOLDWO[] = "BRENWICK_CF_GRWSYMBOLDWO";
inline constexpr char AFCF_GRWSYMBOLROOFWINDOW[] = "BRENWICK_CF_GRWSYMBOLROOFWINDOW";

struct AFClipboardFormat {
    const char* name;
    UINT id;
};

// The five formats with the identifiers registered for them; `count` receives 5.
const AFClipboardFormat* AFGetClipboardFormats(size_t& count);
