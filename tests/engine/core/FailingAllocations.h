// Makes the engine's own malloc calls fail on demand (the test program wraps malloc at link time).
#pragma once

namespace enginetest {

// The next `succeed` calls succeed, the one after fails, later ones succeed again. -1 disarms.
void FailMallocAfter(int succeed);

}  // namespace enginetest
