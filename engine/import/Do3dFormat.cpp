#include "engine/import/Do3dFormat.h"

#include "engine/core/AllGlobals_.h"
#include "engine/import/ByteOrder.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/Texture_.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kStreamOffset = 18;
constexpr uint32_t kInnerHeadSize = 28;
constexpr uint32_t kPartRecordSize = 28;
constexpr uint32_t kVertexSize = 20;
// Deflate cannot expand a stream by more than this factor: no output beyond it can ever be filled.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Inflates the raw deflate stream into a block of at most `unpackedSize` bytes, in one call.
bool Inflate(const uint8_t* stream, uint32_t streamSize, uint32_t unpackedSize, std::vector<uint8_t>& block)
{
    const uint64_t reachable = uint64_t(streamSize) * kMaxDeflateRatio + 1024;
    const size_t capacity = static_cast<size_t>(std::min<uint64_t>(unpackedSize, reachable));
    block.assign(capacity, 0);
    z_stream z = {};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(stream);
    z.avail_in = streamSize;
    z.next_out = block.data();
    z.avail_out = static_cast<uInt>(capacity);
    const int result = inflate(&z, Z_SYNC_FLUSH);
    const size_t produced = z.total_out;
    inflateEnd(&z);
    if (result != Z_OK && result != Z_STREAM_END)
        return false;
    block.resize(produced);
    return true;
}

// Reads forward through the inflated block; every read is checked against its end.
class BlockReader {
public:
    explicit BlockReader(const std::vector<uint8_t>& block) : m_block(block) {}

    bool Skip(uint64_t bytes)
    {
        if (bytes > Left())
            return false;
        m_at += static_cast<size_t>(bytes);
        return true;
    }
    bool U32(uint32_t& value)
    {
        if (Left() < 4)
            return false;
        value = LoadU32(m_block.data() + m_at);
        m_at += 4;
        return true;
    }
    bool F32(float& value)
    {
        uint32_t bits;
        if (!U32(bits))
            return false;
        std::memcpy(&value, &bits, 4);
        return true;
    }
    bool String(std::string& text)
    {
        const uint8_t* begin = m_block.data() + m_at;
        const void* end = std::memchr(begin, 0, Left());
        if (!end)
            return false;
        text.assign(reinterpret_cast<const char*>(begin), static_cast<size_t>(static_cast<const uint8_t*>(end) - begin));
        m_at += text.size() + 1;
        return true;
    }
    size_t Left() const { return m_block.size() - m_at; }
    size_t At() const { return m_at; }

private:
    const std::vector<uint8_t>& m_block;
    size_t m_at = 0;
};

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
    if (size < kStreamOffset)
        return E_FAIL;
    if (!Inflate(bytes + kStreamOffset, size - kStreamOffset, LoadU32(bytes + 4), contents.block))
        return E_FAIL;

    const std::vector<uint8_t>& block = contents.block;
    if (block.size() < kInnerHeadSize || std::memcmp(block.data(), "DO3D", 4) != 0)
        return E_FAIL;
    const uint32_t skipBytes = LoadU32(block.data() + 8);
    const uint32_t textureCount = LoadU32(block.data() + 12);
    const uint32_t partCount = LoadU32(block.data() + 16);
    const uint32_t vertexCount = LoadU32(block.data() + 20);
    const uint32_t triangleCount = LoadU32(block.data() + 24);
    if (partCount == 0)
        return E_FAIL;

    BlockReader reader(block);
    if (!reader.Skip(kInnerHeadSize) || !reader.Skip(skipBytes))
        return E_FAIL;
    // Every name takes at least its NUL, every image at least its size field.
    if (textureCount > reader.Left())
        return E_FAIL;
    contents.textureNames.resize(textureCount);
    for (std::string& name : contents.textureNames) {
        if (!reader.String(name))
            return E_FAIL;
    }
    for (uint32_t i = 0; i < textureCount; ++i) {
        uint32_t imageSize = 0;
        if (!reader.U32(imageSize))
            return E_FAIL;
        contents.imageOffsets.push_back(static_cast<uint32_t>(reader.At()));
        contents.imageSizes.push_back(imageSize);
        if (!reader.Skip(imageSize))
            return E_FAIL;
    }

    if (uint64_t(partCount) * kPartRecordSize > reader.Left())
        return E_FAIL;
    contents.parts.resize(partCount);
    uint64_t partVertices = 0;
    uint64_t partTriangles = 0;
    for (Do3dPart& part : contents.parts) {
        uint32_t texture = 0;
        reader.U32(texture);
        part.textureIndex = static_cast<int32_t>(texture);
        for (float& channel : part.color)
            reader.F32(channel);
        reader.U32(part.vertexCount);
        reader.U32(part.triangleCount);
        partVertices += part.vertexCount;
        partTriangles += part.triangleCount;
    }
    // The parts' vertices lie one after another in the vertex array, and their triangles make up
    // the file's triangles.
    if (partVertices > vertexCount || partTriangles != triangleCount)
        return E_FAIL;

    if (uint64_t(vertexCount) * kVertexSize > reader.Left())
        return E_FAIL;
    contents.vertices.resize(size_t(vertexCount) * 5);
    for (float& value : contents.vertices)
        reader.F32(value);

    if (uint64_t(triangleCount) * 12 > reader.Left())
        return E_FAIL;
    contents.indices.resize(size_t(triangleCount) * 3);
    size_t out = 0;
    uint32_t firstVertex = 0;
    for (const Do3dPart& part : contents.parts) {
        for (uint64_t i = 0; i < uint64_t(part.triangleCount) * 3; ++i) {
            uint32_t index = 0;
            reader.U32(index);
            const uint64_t absolute = uint64_t(index) + firstVertex;
            if (absolute >= vertexCount)
                return E_FAIL;
            contents.indices[out++] = static_cast<uint32_t>(absolute);
        }
        firstVertex += part.vertexCount;
    }
    return S_OK;
}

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
        part.sourceId[1] = run.textureIndex;
        part.sourceId[2] = static_cast<int32_t>(k);
    }

    const uint32_t vertexCount = static_cast<uint32_t>(contents.vertices.size() / 5);
    const uint32_t triangleCount = static_cast<uint32_t>(contents.indices.size() / 3);
    HRESULT status = E_FAIL;
    *model = new (std::nothrow)
        Model_(false, contents.vertices.data(), nullptr, vertexCount, contents.indices.data(), triangleCount,
               parts.data(), static_cast<uint32_t>(parts.size()), nullptr, record, &status, true, 0, 0, nullptr, true);
    if (!*model)
        status = E_FAIL;

    for (ModelPart& part : parts) {
        if (part.material)
            part.material->Release();
    }
    for (Texture_* texture : textures) {
        if (texture)
            texture->Release();
    }
    return status;
}
