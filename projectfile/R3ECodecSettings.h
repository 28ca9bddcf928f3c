// How the project codec uses the machine: how many threads (de)compress chunks and how many bytes
// one chunk may decode to.
#pragma once

#include <cstdint>

struct R3ECodecSettings {
    // 0: one per core; 1: everything on the calling thread.
    unsigned threads = 0;
    // The most bytes one chunk may decode to; 0: the memory the machine has available when the
    // chunk is read. A chunk that would pass it makes the read fail.
    uint64_t chunkMemoryLimit = 0;
};

// Process-wide; the defaults suit the player. Tests and benchmarks compare settings.
void SetR3ECodecSettings(const R3ECodecSettings& settings);
R3ECodecSettings GetR3ECodecSettings();
// The settings resolved against the machine (and R3ECodecOnThisThread).
unsigned R3ECodecThreads();
uint64_t R3EChunkMemoryLimit();

// While it lives, the codec's work begun on the thread that made it stays on that thread
// (R3ECodecThreads() answers 1 there), whatever the settings: a read that memory ran short for
// on several threads is read again this way.
class R3ECodecOnThisThread {
public:
    R3ECodecOnThisThread();
    ~R3ECodecOnThisThread();
    R3ECodecOnThisThread(const R3ECodecOnThisThread&) = delete;
    R3ECodecOnThisThread& operator=(const R3ECodecOnThisThread&) = delete;

private:
    bool m_before;
};
