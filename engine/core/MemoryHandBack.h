// Memory that a large load let go of (a failed load, a scene replaced, a deleted scene graph) goes
// back to the system rather than staying in the allocator's heaps for the process.
//
// Handing back (malloc_trim) walks every heap of the process and holds each heap's lock while it
// gives that heap's free pages back, which takes as long as there are pages to give: another
// thread that allocates from the heap waits meanwhile. So it is done on a thread of its own, never
// on the thread that asks (the interface thread would wait tens of milliseconds), and at normal
// priority: a thread of low priority is kept off busy cores while it holds a lock, and allocations
// of other threads waited for it hundreds of milliseconds. What a small load freed is not worth
// walking every heap for.
#pragma once

#include <cstdint>

// A load of this size or more (the bytes of its file or text) leaves enough free memory to hand back.
constexpr uint64_t kLoadWorthHandingBack = uint64_t(4) << 20;

// Starts a hand-back of the allocator's free memory on a thread of its own, begun at the calling
// thread's priority (a new thread takes it over, and a thread cannot raise its own): call it from
// a thread of normal priority. Returns at once. A hand-back under way when it is called walks the
// heaps once more afterwards, for what was freed meanwhile. Where no thread can be started, the
// memory stays with the allocator.
void HandFreedMemoryBack();

// Blocks until every hand-back asked for so far has walked the heaps (or could not start).
void WaitForFreedMemoryHandBacks();
