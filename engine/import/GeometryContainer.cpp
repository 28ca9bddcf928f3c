/*
 * Turns a geometry blob into an array of D3DX meshes and an array of light records.
 * ReadModelGeometryBlob clears the outputs, derives the header size from the magic, copies the
 * light records behind the header and then walks the mesh records, each led by a length word.
 * DecodeCompressedMesh gets the same part counter and source id list for every record, so
 * numbering runs on from mesh to mesh. Both arrays are handed over only at the end, so a failure
 * after the argument check leaves the caller null pointers and nothing to free.
 */
#include "engine/import/GeometryContainer.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/EngineArrays.h"
#include "engine/import/MeshDecoder.h"
#include "engine/render/Model_.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kOldContainerHeaderSize = 20;
constexpr uint32_t kOldestContainerHeaderSize = 12;

// Three floats of position at 0, three of colour at 12 and alpha at 24 make up the 28 bytes of
// kStoredLightRecordSize. The caller has checked that they lie in the blob.
void ReadLightRecord(const uint8_t* bytes, ModelLightRecord& record)
{
    for (int k = 0; k < 3; ++k) {
        record.position[k] = LoadF32(bytes + 4 * k);
        record.color[k] = LoadF32(bytes + 12 + 4 * k);
    }
    record.alpha = LoadF32(bytes + 24);
}

}  // namespace

HRESULT ReadModelGeometryBlob(uint32_t maxVersion, const void* data, uint32_t size, DWORD meshOptions,
                              IDirect3DDevice8* device, uint32_t* outPartCount, ID3DXMesh*** outMeshes,
                              uint32_t* outMeshCount, uint8_t outBlobOptionBytes[4], float* outBlobOptionValue,
                              uint32_t* outLightRecordCount, ModelLightRecord** outLightRecords,
                              uint8_t* outBlobOptionByte, std::vector<int32_t>* sourceIds, float* outCreaseAngle)
{
    // These three outputs are required and the others may be null. When one is missing, none of
    // the outputs is touched.
    if (!outPartCount || !outMeshes || !outMeshCount)
        return E_INVALIDARG;
    *outPartCount = 0;
    *outMeshes = nullptr;
    *outMeshCount = 0;
    if (outBlobOptionBytes)
        std::memset(outBlobOptionBytes, 0, 4);
    if (outBlobOptionValue)
        *outBlobOptionValue = 0.0f;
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
    // Twelve bytes cover the magic and the two words at 4 and 8; a longer header is checked once
    // the magic has told its size.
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
    // Both tests are needed, because the stated minimum can be smaller than the header whose
    // fields are read below.
    if (size < headerSize || size < minimumSize)
        return E_FAIL;

    uint32_t lightCount = 0;
    if (headerSize == kGeometryContainerHeaderSize) {
        lightCount = LoadU32(bytes + 20);
        // The light records must lie inside the blob whatever the stated minimum size says.
        if (uint64_t(lightCount) * kStoredLightRecordSize > size - headerSize)
            return E_FAIL;
    }
    // With a 64-byte header and 2 lights the first mesh record starts at 64 + 56 = 120. The older
    // headers have no lights, so records follow them directly.
    uint64_t offset = headerSize + uint64_t(lightCount) * kStoredLightRecordSize;
    ModelLightRecord* lights = nullptr;
    if (lightCount) {
        lights = AllocateEngineArrayOf<ModelLightRecord>(lightCount);
        if (!lights)
            return E_OUTOFMEMORY;
        for (uint32_t i = 0; i < lightCount; ++i)
            ReadLightRecord(bytes + headerSize + size_t(i) * kStoredLightRecordSize, lights[i]);
    }
    // No more meshes can decode than there is room for a length word and a record header each.
    const uint64_t room = (size - offset) / (4 + kCompressedMeshHeaderSize);
    // The count in the blob is only an upper wish: a huge meshCount in a small blob allocates no
    // more slots than could be filled. The cast loses nothing, since room is smaller than the
    // 32-bit size.
    const uint32_t slots = static_cast<uint32_t>(std::min<uint64_t>(meshCount, room));
    ID3DXMesh** meshes = nullptr;
    if (slots) {
        meshes = AllocateEngineArrayOf<ID3DXMesh*>(slots);
        if (!meshes) {
            FreeEngineArray(lights);
            return E_OUTOFMEMORY;
        }
    }

    // The 12-byte header ends before these fields, so for it the outputs keep the zeros set at the
    // start.
    if (headerSize >= kOldContainerHeaderSize) {
        if (outBlobOptionBytes)
            std::memcpy(outBlobOptionBytes, bytes + 12, 4);
        if (outBlobOptionValue)
            *outBlobOptionValue = LoadF32(bytes + 16);
    }
    if (headerSize == kGeometryContainerHeaderSize) {
        if (outBlobOptionByte)
            *outBlobOptionByte = bytes[24];
        // This float sits at an odd offset right behind the option byte, so it is read with
        // LoadF32 and not through a float pointer.
        if (outCreaseAngle)
            *outCreaseAngle = LoadF32(bytes + 25);
    }
    uint32_t partCounter = 0;
    uint32_t decoded = 0;
    try {
        for (uint32_t i = 0; i < slots; ++i) {
            if (offset + 4 > size)
                break;
            const uint32_t recordLength = LoadU32(bytes + offset);
            offset += 4;
            const uint32_t remaining = static_cast<uint32_t>(size - offset);
            // A record that claims more than is left is decoded from what there is. With a length
            // of 500 and 300 bytes remaining, the decoder gets 300; if it succeeds the mesh
            // counts, and the test below then ends the walk.
            if (!DecodeCompressedMesh(maxVersion, bytes + offset, std::min(recordLength, remaining), &meshes[i],
                                      &partCounter, device, meshOptions, sourceIds, nullptr))
                break;
            ++decoded;
            if (remaining < recordLength)
                break;
            offset += recordLength;
        }
    } catch (...) {
        // Memory ran out in a mesh: nothing is handed out.
        for (uint32_t i = 0; i < slots; ++i)
            if (meshes[i])
                meshes[i]->Release();
        // The catch block frees slots, array and lights before passing the exception on. The slots
        // not yet decoded have to be null for this.
        FreeEngineArray(meshes);
        FreeEngineArray(lights);
        throw;
    }
    // From here on ownership passes to the caller; lights that were not asked for are freed at
    // once.
    if (outLightRecordCount)
        *outLightRecordCount = lightCount;
    if (outLightRecords)
        *outLightRecords = lights;
    else
        FreeEngineArray(lights);
    *outMeshes = meshes;
    *outMeshCount = decoded;
    *outPartCount = partCounter;
    // Success even when fewer meshes decoded than the header stated, or none; *outMeshCount tells
    // how many slots are filled.
    return S_OK;
}
