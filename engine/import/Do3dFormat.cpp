/*
 * Turns a DO3D file into an engine model. ReadDo3dModel has ReadDo3dContents inflate and check the
 * file, creates textures from the images inside the inflated block, lets MergeDo3dParts join
 * similar neighbours, and hands the arrays to the Model_ constructor. Do3dContents owns all that
 * was read, and its image offsets point into its block, so the block must stay unchanged until the
 * textures exist. The sections have no offsets of their own: one reader passes over them in order,
 * and each must be consumed exactly for the next to be found.
 */
#include "engine/import/Do3dFormat.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/BlobReader.h"
#include "engine/core/ByteOrder.h"
#include "engine/import/InflateBlock.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/Texture_.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kStreamOffset = 18;
// The last head field read is the u32 at offset 24, so the head ends at 28.
constexpr uint32_t kInnerHeadSize = 28;
// A texture index, four colour floats and two counts: 4 + 16 + 8 bytes.
constexpr uint32_t kPartRecordSize = 28;
constexpr uint32_t kVertexSize = 20;
// The engine's texture of an embedded image, or null when it does not decode.
Texture_* CreateEmbeddedTexture(const Do3dContents& contents, size_t index)
{
    Texture_* texture = nullptr;
    const uint8_t* image = contents.block.data() + contents.imageOffsets[index];
    if (FAILED(CreateTextureFromMemory(image, contents.imageSizes[index], nullptr, &texture,
                                       contents.textureNames[index].c_str())))
        texture = nullptr;
    return texture;
}

}  // namespace

HRESULT ReadDo3dContents(const void* data, uint32_t size, Do3dContents& contents)
{
    contents = {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < 4 || std::memcmp(bytes, "DO3D", 4) != 0)
        return E_FAIL;
    // Keeps the u32 at offset 4 readable and the subtraction below from wrapping.
    if (size < kStreamOffset)
        return E_FAIL;
    if (!InflateBlock(bytes + kStreamOffset, size - kStreamOffset, LoadU32(bytes + 4), DeflateWrapping::Raw,
                     contents.block))
        return E_FAIL;

    const std::vector<uint8_t>& block = contents.block;
    // The stream may have filled less than was asked for, so all bounds from here on go by the
    // block's real size.
    if (block.size() < kInnerHeadSize || std::memcmp(block.data(), "DO3D", 4) != 0)
        return E_FAIL;
    const uint32_t skipBytes = LoadU32(block.data() + 8);
    const uint32_t textureCount = LoadU32(block.data() + 12);
    const uint32_t partCount = LoadU32(block.data() + 16);
    const uint32_t vertexCount = LoadU32(block.data() + 20);
    const uint32_t triangleCount = LoadU32(block.data() + 24);
    if (partCount == 0)
        return E_FAIL;

    BlobReader reader(block.data(), block.size());
    if (!reader.Skip(kInnerHeadSize) || !reader.Skip(skipBytes))
        return E_FAIL;
    // Every name takes at least its NUL, every image at least its size field.
    if (textureCount > reader.Remaining())
        return E_FAIL;
    contents.textureNames.resize(textureCount);
    for (std::string& name : contents.textureNames) {
        name = reader.CString();
        if (!reader.Ok())
            return E_FAIL;
    }
    for (uint32_t i = 0; i < textureCount; ++i) {
        const uint32_t imageSize = reader.U32();
        if (!reader.Ok())
            return E_FAIL;
        // Images are not copied out; only their place in the block is kept.
        contents.imageOffsets.push_back(static_cast<uint32_t>(reader.Position()));
        contents.imageSizes.push_back(imageSize);
        if (!reader.Skip(imageSize))
            return E_FAIL;
    }

    // The product is taken in 64 bits: 0x40000000 parts of 28 bytes would come to 0 in 32 bits and
    // pass the test.
    if (uint64_t(partCount) * kPartRecordSize > reader.Remaining())
        return E_FAIL;
    contents.parts.resize(partCount);
    // Summed in 64 bits so that large counts cannot wrap to a total that passes. Vertices may be
    // left over, but the triangles must match exactly, because the index array is sized from
    // triangleCount and filled by the parts' own counts.
    uint64_t partVertices = 0;
    uint64_t partTriangles = 0;
    for (Do3dPart& part : contents.parts) {
        part.textureIndex = reader.I32();
        reader.F32s(part.color, std::size(part.color));
        part.vertexCount = reader.U32();
        part.triangleCount = reader.U32();
        partVertices += part.vertexCount;
        partTriangles += part.triangleCount;
    }
    // The parts' vertices lie one after another in the vertex array, and their triangles make up
    // the file's triangles.
    if (partVertices > vertexCount || partTriangles != triangleCount)
        return E_FAIL;

    if (uint64_t(vertexCount) * kVertexSize > reader.Remaining())
        return E_FAIL;
    contents.vertices.resize(size_t(vertexCount) * 5);
    reader.F32s(contents.vertices.data(), contents.vertices.size());

    if (uint64_t(triangleCount) * 12 > reader.Remaining())
        return E_FAIL;
    contents.indices.resize(size_t(triangleCount) * 3);
    size_t out = 0;
    // Stored indices count from their part's first vertex. After a part of 4 vertices, index 2 of
    // the next part becomes 6. The sum is 64-bit so that a huge index cannot wrap back into range.
    uint32_t firstVertex = 0;
    for (const Do3dPart& part : contents.parts) {
        for (uint64_t i = 0; i < uint64_t(part.triangleCount) * 3; ++i) {
            const uint32_t index = reader.U32();
            const uint64_t absolute = uint64_t(index) + firstVertex;
            if (absolute >= vertexCount)
                return E_FAIL;
            contents.indices[out++] = static_cast<uint32_t>(absolute);
        }
        firstVertex += part.vertexCount;
    }
    return S_OK;
}

// Only neighbours are joined, since a run must be one unbroken stretch of the index array. Parts
// with equal colours, textures 1, 1, 2, 1 and 2, 3, 4, 5 triangles give three runs, starting at
// triangles 0, 5 and 9 with 5, 4 and 5 triangles. A colour holding a NaN equals nothing, so such a
// part starts its own run.
std::vector<Do3dMergedPart> MergeDo3dParts(const std::vector<Do3dPart>& parts)
{
    std::vector<Do3dMergedPart> merged;
    uint32_t triangles = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const Do3dPart& part = parts[i];
        const bool same = i > 0 && part.textureIndex == parts[i - 1].textureIndex &&
                          part.color[0] == parts[i - 1].color[0] && part.color[1] == parts[i - 1].color[1] &&
                          part.color[2] == parts[i - 1].color[2] && part.color[3] == parts[i - 1].color[3];
        if (same) {
            merged.back().triangleCount += part.triangleCount;
        } else {
            Do3dMergedPart run;
            run.textureIndex = part.textureIndex;
            std::memcpy(run.color, part.color, sizeof run.color);
            run.firstTriangle = triangles;
            run.triangleCount = part.triangleCount;
            merged.push_back(run);
        }
        triangles += part.triangleCount;
    }
    return merged;
}

HRESULT ReadDo3dModel(const void* data, uint32_t size, LoadRecord* record, Model_** model)
{
    if (!model)
        return E_INVALIDARG;
    *model = nullptr;
    Do3dContents contents;
    if (FAILED(ReadDo3dContents(data, size, contents)))
        return E_FAIL;

    std::vector<Texture_*> textures(contents.textureNames.size(), nullptr);
    // An image that fails to decode leaves null in its slot instead of failing the load, so the
    // parts' texture indices still match the slots.
    for (size_t i = 0; i < textures.size(); ++i)
        textures[i] = CreateEmbeddedTexture(contents, i);

    const std::vector<Do3dMergedPart> merged = MergeDo3dParts(contents.parts);
    std::vector<ModelPart> parts(merged.size(), ModelPart{});
    for (size_t k = 0; k < merged.size(); ++k) {
        const Do3dMergedPart& run = merged[k];
        D3DMATERIAL8 colors = {};
        colors.Diffuse = {run.color[0], run.color[1], run.color[2], run.color[3]};
        colors.Ambient = {0.2f, 0.2f, 0.2f, 1.0f};
        colors.Specular = {0.6f, 0.6f, 0.6f, 1.0f};
        colors.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
        colors.Power = 8.0f;
        // An index beyond the embedded images names no texture.
        Texture_* texture = run.textureIndex >= 0 && size_t(run.textureIndex) < textures.size()
                                ? textures[static_cast<size_t>(run.textureIndex)]
                                : nullptr;
        Material_* material = nullptr;
        if (FAILED(CreateMaterialFromRecord(&colors, texture, &material)))
            material = nullptr;
        ModelPart& part = parts[k];
        part.meshIndex = 0;
        part.firstFace = static_cast<int32_t>(run.firstTriangle);
        part.faceCount = static_cast<int32_t>(run.triangleCount);
        part.material = material;
        part.sourceId[0] = static_cast<int32_t>(k);
        // The file's index is kept here even when it names no texture.
        part.sourceId[1] = run.textureIndex;
        part.sourceId[2] = static_cast<int32_t>(k);
    }

    const uint32_t vertexCount = static_cast<uint32_t>(contents.vertices.size() / 5);
    const uint32_t triangleCount = static_cast<uint32_t>(contents.indices.size() / 3);
    // The constructor reports its result through this variable. When the allocation fails no
    // constructor runs, and the status is set to E_FAIL below. A failure reported by the
    // constructor still leaves the object in *model, so a caller must look at both.
    HRESULT status = E_FAIL;
    *model = new (std::nothrow)
        Model_(false, contents.vertices.data(), nullptr, vertexCount, contents.indices.data(), triangleCount,
               parts.data(), static_cast<uint32_t>(parts.size()), nullptr, record, &status, true, 0, 0, nullptr, true);
    if (!*model)
        status = E_FAIL;

    // These references belong to this function and are given up whether or not the model was
    // built, but not before the constructor has read the parts.
    for (ModelPart& part : parts) {
        if (part.material)
            part.material->Release();
    }
    // Released once per texture, not per part, since several parts may share one.
    for (Texture_* texture : textures) {
        if (texture)
            texture->Release();
    }
    return status;
}
