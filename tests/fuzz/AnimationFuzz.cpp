// libFuzzer entry for the animation blob reader and the embedded animation block reader: whatever
// reads evaluates at a few times and, for the blob, writes back to the same bytes.
#include "engine/import/AnimationBlob.h"
#include "engine/import/Animation_.h"
#include "engine/import/EmbeddedAnimation.h"
#include "engine/render/BackgroundBlob.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Exercise(Animation_* animation)
{
    for (int32_t part = 0; part < 4; ++part) {
        AnimationNode* node = AnimationGetPartTrack(animation, part);
        if (!node)
            continue;
        for (float t : {-3.5f, 0.0f, 0.4f, 17.0f}) {
            D3DXMATRIX* m = nullptr;
            AnimationGetNodeMatrix(node, AnimationGetSequence(animation, part % 2), t, &m);
            if (!m)
                __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const uint32_t length = static_cast<uint32_t>(bytes.size());

    Animation_* animation = nullptr;
    uint32_t used = 0;
    if (SUCCEEDED(CreateAnimationFromBlob(bytes.data(), length, &animation, &used))) {
        if (used > length)
            __builtin_trap();
        Exercise(animation);
        uint8_t* blob = nullptr;
        uint32_t blobSize = 0;
        if (FAILED(AnimationSaveToBlob(animation, &blob, &blobSize)))
            __builtin_trap();
        Animation_* again = nullptr;
        if (FAILED(CreateAnimationFromBlob(blob, blobSize, &again, nullptr)))
            __builtin_trap();
        uint8_t* second = nullptr;
        uint32_t secondSize = 0;
        AnimationSaveToBlob(again, &second, &secondSize);
        if (secondSize != blobSize || std::memcmp(blob, second, blobSize) != 0)
            __builtin_trap();
        FreeBackgroundBlob(&second);
        FreeBackgroundBlob(&blob);
        ReleaseAnimation(&again);
        ReleaseAnimation(&animation);
    }
    if (CreateAnimationFromEmbeddedBlock(bytes.data(), length, &animation)) {
        Exercise(animation);
        ReleaseAnimation(&animation);
    }
    return 0;
}
