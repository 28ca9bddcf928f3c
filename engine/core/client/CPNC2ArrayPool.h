// The pool of pixel buffers kept for the image helpers: entries own their buffer.
#pragma once

#include "engine/core/client/dynobjlist.h"

#include <cstdint>

namespace Gdiplus {

struct PNC2ArrayPoolEntry {
    PNC2ArrayPoolEntry() = default;
    PNC2ArrayPoolEntry(const PNC2ArrayPoolEntry&) = delete;
    PNC2ArrayPoolEntry& operator=(const PNC2ArrayPoolEntry&) = delete;
    ~PNC2ArrayPoolEntry() { delete[] buffer; }

    uint32_t size = 0;
    uint8_t* buffer = nullptr;  // owned
};

class CPNC2ArrayPool : public dynobjvector<PNC2ArrayPoolEntry, 0> {
public:
    CPNC2ArrayPool() : dynobjvector<PNC2ArrayPoolEntry, 0>(1) {}
};

// Built at start-up with its entries owned, emptied at exit.
extern CPNC2ArrayPool g_PNC2ArrayPool;

}  // namespace Gdiplus
