// The engine's textures, materials and models alive in a test program: programs that link this
// file (korvelin_counted_parts() in CMake) have the engine's every making and destruction of a
// loaded part (the base of the three) go through it (linked with --wrap). A part that a failed
// call left with a reference too many stays alive where an engine list (the load records, the
// release cache) still reaches it, which the leak check does not see; a count before and after
// the call does.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

struct LiveParts {
    uint64_t textures = 0;
    uint64_t materials = 0;
    uint64_t models = 0;
    uint64_t others = 0;

    bool operator==(const LiveParts&) const = default;
    // "3 textures, 5 materials, 2 models, 0 others"
    std::string Text() const;
};

// The parts alive now, referenced or parked in the release cache (empty the cache first to count
// only the referenced ones). Call it while no other thread makes or destroys parts.
LiveParts CountLiveParts();

}  // namespace testsupport
