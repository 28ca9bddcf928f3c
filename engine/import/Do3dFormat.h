// "DO3D" model files: a raw deflate stream holding coloured, optionally textured parts with their
// textures embedded as image files, positions with texture coordinates and indexed triangles.
// Adjacent parts that look alike (same colour and texture) become one model part.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class Model_;
struct LoadRecord;

// One part record of the file.
struct Do3dPart {
    int32_t textureIndex;  // negative: no texture
    float color[4];        // red, green, blue, alpha
    uint32_t vertexCount;
    uint32_t triangleCount;
};

// A run of adjacent parts with equal colour and texture index.
struct Do3dMergedPart {
    int32_t textureIndex;
    float color[4];
    uint32_t firstTriangle;
    uint32_t triangleCount;
};

// The inflated content of a file.
struct Do3dContents {
    std::vector<uint8_t> block;  // the inner block, as far as the stream filled it
    std::vector<std::string> textureNames;
    // Where each embedded image lies in the block, in the order of the names.
    std::vector<uint32_t> imageOffsets;
    std::vector<uint32_t> imageSizes;
    std::vector<Do3dPart> parts;
    std::vector<float> vertices;    // five floats each: x, y, z, u, v
    std::vector<uint32_t> indices;  // three per triangle, into the whole vertex array
};

// Inflates and reads a file. E_FAIL for a wrong magic, an inflate error, a wrong inner magic, no
// parts, and counts, sizes or indices that do not fit the inflated block or each other.
HRESULT ReadDo3dContents(const void* data, uint32_t size, Do3dContents& contents);

// The model parts: a part whose colour and texture index equal those of the part before it joins
// that part's run.
std::vector<Do3dMergedPart> MergeDo3dParts(const std::vector<Do3dPart>& parts);

// Reads a file and builds its model, with one material per merged part and the embedded textures.
// The model constructor's result (with the model in *model), or E_FAIL with no model.
HRESULT ReadDo3dModel(const void* data, uint32_t size, LoadRecord* record, Model_** model);
