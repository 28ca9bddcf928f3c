// libFuzzer entry for the DO3D reader: the outer head, the inflation and the inner block (names,
// embedded images, parts, vertices, triangles), then the merging of parts.
#include "engine/import/Do3dFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    Do3dContents contents;
    if (FAILED(ReadDo3dContents(bytes.data(), static_cast<uint32_t>(bytes.size()), contents)))
        return 0;
    const size_t vertexCount = contents.vertices.size() / 5;
    for (uint32_t index : contents.indices) {
        if (index >= vertexCount)
            __builtin_trap();
    }
    for (size_t i = 0; i < contents.imageOffsets.size(); ++i) {
        if (contents.imageOffsets[i] > contents.block.size() ||
            contents.imageSizes[i] > contents.block.size() - contents.imageOffsets[i])
            __builtin_trap();
    }
    uint64_t triangles = 0;
    for (const Do3dMergedPart& part : MergeDo3dParts(contents.parts)) {
        if (part.firstTriangle != triangles)
            __builtin_trap();
        triangles += part.triangleCount;
    }
    if (triangles * 3 != contents.indices.size())
        __builtin_trap();
    return 0;
}
