/*
 * Keeps one static table of format names and fills in their identifiers during static
 * initialisation.
 */
#include "framework/core/ClipboardFormats.h"

#include "win32/user/Clipboard.h"

#include <iterator>

namespace {

AFClipboardFormat clipboardFormats[] = {
    {AFCF_MATERIAL, 0}, {AFCF_GRWSYMBOL, 0}, {AFCF_GRWSYMBOLDORMER, 0}, {AFCF_GRWSYMBOLDWO, 0}, {AFCF_GRWSYMBOLROOFWINDOW, 0},
};

// Exists for its initialiser's side effect; until that has run, each id reads 0.
[[maybe_unused]] const bool clipboardFormatsRegistered = [] {
    for (AFClipboardFormat& format : clipboardFormats) format.id = ::RegisterClipboardFormatA(format.name);
    return true;
}();

}  // namespace

const AFClipboardFormat* AFGetClipboardFormats(size_t& count)
{
    count = std::size(clipboardFormats);
    return clipboardFormats;
}
