#include "engine/import/GeometryContainer.h"

#include "engine/import/ByteOrder.h"
#include "engine/import/MeshDecoder.h"
#include "engine/import/MeshEncoder.h"
#include "engine/render/DeviceSpecificModelData_.h"
#include "engine/render/TLXMesh_.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kOldContainerHeaderSize = 20;
constexpr uint32_t kOldestContainerHeaderSize = 12;

void ReadLightRecord(const uint8_t* bytes, ModelLightRecord& record)
{
    for (int k = 0; k < 3; ++k) {
        record.position[k] = LoadF32(bytes + 4 * k);
        record.color[k] = LoadF32(bytes + 12 + 4 * k);
    }
    record.alpha = LoadF32(bytes + 24);
}

void WriteLightRecord(const ModelLightRecord& record, uint8_t* bytes)
{
    for (int k = 0; k < 3; ++k) {
        StoreF32(bytes + 4 * k, record.position[k]);
        StoreF32(bytes + 12 + 4 * k, record.color[k]);
    }
    StoreF32(bytes + 24, record.alpha);
}

}  // namespace

HRESULT ReadModelGeometryBlob(uint32_t maxVersion, const void* data, uint32_t size, DWORD meshOptions,
                              IDirect3DDevice8* device, uint32_t* outPartCount, ID3DXMesh*** outMeshes,
                              uint32_t* outMeshCount, uint8_t outBlobOptionBytes[4], uint32_t* outBlobOptionValue,
                              uint32_t* outLightRecordCount, ModelLightRecord** outLightRecords,
                              uint8_t* outBlobOptionByte, std::vector<PartSourceIds>* sourceIds, float* outCreaseAngle)
{
    if (!outPartCount || !outMeshes || !outMeshCount)
        return E_INVALIDARG;
    *outPartCount = 0;
    *outMeshes = nullptr;
    *outMeshCount = 0;
    if (outBlobOptionBytes)
        std::memset(outBlobOptionBytes, 0, 4);
    if (outBlobOptionValue)
        *outBlobOptionValue = 0;
    if (outLightRecordCount)
        *outLightRecordCount = 0;
    if (outLightRecords)
        *outLightRecords = nullptr;
    if (outBlobOptionByte)
        *outBlobOptionByte = 0;
    if (sourceIds)
        sourceIds->clear();
    if (outCreaseAngle)
        *outCreaseAngle = 0.0f;
    if (!data || size < kOldestContainerHeaderSize)
        return E_FAIL;

    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t headerSize = 0;
    if (std::memcmp(bytes, "TLGY", 4) == 0)
        headerSize = kGeometryContainerHeaderSize;
    else if (std::memcmp(bytes, "TLGX", 4) == 0)
        headerSize = kOldContainerHeaderSize;
    else if (std::memcmp(bytes, "TLGE", 4) == 0)
        headerSize = kOldestContainerHeaderSize;
    else
        return E_FAIL;
    const uint32_t meshCount = LoadU32(bytes + 4);
    const uint32_t minimumSize = LoadU32(bytes + 8);
    if (size < headerSize || size < minimumSize)
        return E_FAIL;

    uint32_t lightCount = 0;
    if (headerSize == kGeometryContainerHeaderSize) {
        lightCount = LoadU32(bytes + 20);
        // The light records must lie inside the blob whatever the stated minimum size says.
        if (uint64_t(lightCount) * kStoredLightRecordSize > size - headerSize)
            return E_FAIL;
    }
    uint64_t offset = headerSize + uint64_t(lightCount) * kStoredLightRecordSize;
    ModelLightRecord* lights = nullptr;
    if (lightCount) {
        lights = static_cast<ModelLightRecord*>(std::calloc(lightCount, sizeof(ModelLightRecord)));
        if (!lights)
            return E_OUTOFMEMORY;
        for (uint32_t i = 0; i < lightCount; ++i)
            ReadLightRecord(bytes + headerSize + size_t(i) * kStoredLightRecordSize, lights[i]);
    }
    // No more meshes can decode than there is room for a length word and a record header each.
    const uint64_t room = (size - offset) / (4 + kCompressedMeshHeaderSize);
    const uint32_t slots = static_cast<uint32_t>(std::min<uint64_t>(meshCount, room));
    ID3DXMesh** meshes = nullptr;
    if (slots) {
        meshes = static_cast<ID3DXMesh**>(std::calloc(slots, sizeof(ID3DXMesh*)));
        if (!meshes) {
            std::free(lights);
            return E_OUTOFMEMORY;
        }
    }

    if (headerSize >= kOldContainerHeaderSize) {
        if (outBlobOptionBytes)
            std::memcpy(outBlobOptionBytes, bytes + 12, 4);
        if (outBlobOptionValue)
            *outBlobOptionValue = LoadU32(bytes + 16);
    }
    if (headerSize == kGeometryContainerHeaderSize) {
        if (outBlobOptionByte)
            *outBlobOptionByte = bytes[24];
        if (outCreaseAngle)
            *outCreaseAngle = LoadF32(bytes + 25);
    }
    if (outLightRecordCount)
        *outLightRecordCount = lightCount;
    if (outLightRecords)
        *outLightRecords = lights;
    else
        std::free(lights);

    uint32_t partCounter = 0;
    uint32_t decoded = 0;
    for (uint32_t i = 0; i < slots; ++i) {
        if (offset + 4 > size)
            break;
        const uint32_t recordLength = LoadU32(bytes + offset);
        offset += 4;
        const uint32_t remaining = static_cast<uint32_t>(size - offset);
        if (!DecodeCompressedMesh(maxVersion, bytes + offset, std::min(recordLength, remaining), &meshes[i],
                                  &partCounter, device, meshOptions, sourceIds, nullptr))
            break;
        ++decoded;
        if (remaining < recordLength)
            break;
        offset += recordLength;
    }
    *outMeshes = meshes;
    *outMeshCount = decoded;
    *outPartCount = partCounter;
    return S_OK;
}

HRESULT WriteGeometryContainer(ID3DXMesh* const* meshes, uint32_t meshCount, const ModelPart* parts,
                               uint32_t partCount, const GeometryContainerSettings& settings, uint32_t positionBits,
                               uint32_t weightBits, uint32_t texCoordBits, bool dropUntexturedCoords,
                               uint8_t** outBlob, uint32_t* outSize)
{
    if (!outBlob || !outSize || (meshCount && !meshes) || (settings.lightRecordCount && !settings.lightRecords))
        return E_INVALIDARG;
    *outBlob = nullptr;
    *outSize = 0;
    if (meshCount == 0)
        return E_FAIL;

    struct Record {
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
    };
    std::vector<Record> records(meshCount);
    auto release = [&records]() {
        for (Record& record : records)
            std::free(record.bytes);
    };
    uint32_t firstStripSize = 0;
    const uint64_t lightBytes = uint64_t(settings.lightRecordCount) * kStoredLightRecordSize;
    uint64_t total = kGeometryContainerHeaderSize + lightBytes;
    for (uint32_t i = 0; i < meshCount; ++i) {
        const HRESULT hr = meshes[i] ? EncodeCompressedMesh(positionBits, weightBits, texCoordBits, partCount, parts,
                                                            meshes[i], i, true, dropUntexturedCoords,
                                                            &records[i].bytes, &records[i].size,
                                                            i == 0 ? &firstStripSize : nullptr)
                                     : E_FAIL;
        if (FAILED(hr)) {
            release();
            return hr;
        }
        total += 4 + uint64_t(records[i].size);
    }
    const uint64_t minimumSize =
        kGeometryContainerHeaderSize + lightBytes + uint64_t(meshCount) * 4 + uint64_t(firstStripSize);
    if (total > 0xFFFFFFFFu) {
        release();
        return E_FAIL;
    }
    auto* blob = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(total), 1));
    if (!blob) {
        release();
        return E_OUTOFMEMORY;
    }
    std::memcpy(blob, "TLGY", 4);
    StoreU32(blob + 4, meshCount);
    StoreU32(blob + 8, static_cast<uint32_t>(minimumSize));
    std::memcpy(blob + 12, settings.blobOptionBytes, 4);
    StoreU32(blob + 16, settings.blobOptionValue);
    StoreU32(blob + 20, settings.lightRecordCount);
    blob[24] = settings.blobOptionByte;
    StoreF32(blob + 25, settings.creaseAngle);
    size_t offset = kGeometryContainerHeaderSize;
    for (uint32_t i = 0; i < settings.lightRecordCount; ++i) {
        WriteLightRecord(settings.lightRecords[i], blob + offset);
        offset += kStoredLightRecordSize;
    }
    for (const Record& record : records) {
        StoreU32(blob + offset, record.size);
        std::memcpy(blob + offset + 4, record.bytes, record.size);
        offset += 4 + size_t(record.size);
    }
    release();
    *outBlob = blob;
    *outSize = static_cast<uint32_t>(total);
    return S_OK;
}

HRESULT WriteModelGeometryBlob(Model_* model, uint32_t positionBits, uint32_t weightBits, uint32_t texCoordBits,
                               bool dropUntexturedCoords, float creaseAngle, uint8_t** outBlob, uint32_t* outSize)
{
    if (!model || !outBlob || !outSize)
        return E_INVALIDARG;
    *outBlob = nullptr;
    *outSize = 0;
    const auto* data = static_cast<const DeviceSpecificModelData_*>(model->m_primary);
    if (!data || !data->m_meshes || model->m_meshCount == 0)
        return E_FAIL;
    std::vector<ID3DXMesh*> meshes(model->m_meshCount, nullptr);
    for (uint32_t i = 0; i < model->m_meshCount && i < data->m_meshCount; ++i)
        meshes[i] = data->m_meshes[i] ? data->m_meshes[i]->m_mesh : nullptr;
    GeometryContainerSettings settings{};
    std::memcpy(settings.blobOptionBytes, model->m_blobOptions, 4);
    settings.blobOptionValue = model->m_blobOptionValue;
    settings.blobOptionByte = model->m_blobOption;
    settings.creaseAngle = creaseAngle;
    settings.lightRecords = model->m_lights;
    settings.lightRecordCount = model->m_lights ? model->m_lightCount : 0;
    return WriteGeometryContainer(meshes.data(), model->m_meshCount, model->m_parts, model->m_partCount, settings,
                                  positionBits, weightBits, texCoordBits, dropUntexturedCoords, outBlob, outSize);
}
