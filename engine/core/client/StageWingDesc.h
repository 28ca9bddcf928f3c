// What a stage wing shows: the picture's file name, its tint colour, mirroring, and where the
// picture's horizon lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IP3DMatBlobReplaceName;

struct StageWingDesc {
    static constexpr uint32_t kRecordSize = 39;

    StageWingDesc();

    // Equal in every field: names exactly, floats exactly.
    bool operator==(const StageWingDesc& other) const = default;

    // Appends the blob; the picture name is stored as the replacer maps it.
    void SaveToBlob(std::vector<uint8_t>& out, IP3DMatBlobReplaceName* replacer) const;
    // Fills the descriptor from a blob of `size` bytes; a blob that cannot be read leaves it as
    // it was, and a name the blob does not hold keeps its value.
    void LoadFromBlob(const void* blob, uint32_t size);

    std::string imageName;   // loaded as the wing's texture
    std::string secondName;  // kept with the descriptor
    float horizonFraction;   // of the picture's height, from its bottom edge
    float color[4];          // RGBA tint
    uint8_t tint;            // the picture is drawn tinted with the colour
    uint8_t mirrorHorizontal;
    uint8_t mirrorVertical;
};
