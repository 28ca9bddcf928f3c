// libFuzzer entry for the toolbar resource reader: any word stream parses or fails without
// reading outside it, and a group's command list never runs past the words.
#include "framework/toolbars/AFToolbarDefinition.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy of the words, so that a read past the end is caught.
    std::vector<WORD> words(size / 2);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<WORD>(data[2 * i] | (data[2 * i + 1] << 8));
    AFToolbarDefinition definition;
    const bool ok = AFParseToolbarResource(words.data(), static_cast<UINT>(words.size()), definition);
    size_t listed = 0;
    for (const AFToolbarGroupDef& group : definition.groups) listed += group.commandIds.size();
    if (listed > words.size()) __builtin_trap();
    if (ok && words.size() < 16) __builtin_trap();
    return 0;
}
