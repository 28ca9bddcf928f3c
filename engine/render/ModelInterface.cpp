/*
 * Reads and changes a loaded model through plain functions that return an HRESULT, and packs its
 * geometry into one memory block. Saving runs in two stages: each device mesh is encoded into its
 * own record, then the records are joined behind a header and the light records. The values set
 * here are kept on the model and read back later, as with the detail factor that scales the
 * reported face count. Memory handed to a caller comes from the engine's array allocator and has
 * to go back through the matching free call, while name lists and search paths are private copies
 * made with new[].
 */
#include "engine/render/ModelInterface.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/BlobWriter.h"
#include "engine/core/EngineArrays.h"
#include "engine/core/MaterialFunctions.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/EncodeCompressedMesh.h"
#include "engine/render/Material_.h"
#include "engine/render/MergeMaterial.h"
#include "engine/render/ProgressiveMesh.h"
#include "engine/render/TLXMesh_.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The light records start at this fixed offset, whatever the header fields before it take up.
constexpr uint32_t kContainerHeader = 64;

}  // namespace

// Writes the header, then 28 bytes for each light, then each mesh record behind its 4-byte length.
// Blob and size are set only on success; false means either a failed allocation or a total that
// does not fit 32 bits.
bool BuildGeometryContainer(const Model_& model, const std::vector<std::vector<uint8_t>>& records,
                            uint32_t firstStripSize, float creaseAngle, uint8_t** blob, uint32_t* size)
{
    const uint32_t meshCount = static_cast<uint32_t>(records.size());
    // With 2 lights and 3 meshes this starts at 64 + 56 + 12 = 132 bytes, before the records
    // themselves. The sum is kept in 64 bits so that the limit check below sees the true total
    // instead of a wrapped one.
    uint64_t total = kContainerHeader + 28ull * model.m_lightCount + 4ull * meshCount;
    for (const auto& record : records)
        total += record.size();
    if (total > 0xFFFFFFFFull)
        return false;
    auto* bytes = AllocateEngineArrayOf<uint8_t>(size_t(total));
    if (!bytes)
        return false;
    BlobWriter w(bytes, size_t(total));
    w.Bytes("TLGY", 4);
    w.U32(meshCount);
    // Covers the header, the lights, all the length words and the strip size of the first mesh,
    // but not the full size of the records.
    w.U32(kContainerHeader + 28 * model.m_lightCount + 4 * meshCount + firstStripSize);
    w.Bytes(model.m_blobOptions, 4);
    w.F32(model.m_blobOptionValue);
    w.U32(model.m_lightCount);
    w.U8(model.m_blobOption);
    w.F32(creaseAngle);
    // Skips the rest of the header, because a reader finds the lights at the fixed offset and not
    // right after the last field.
    w.Seek(kContainerHeader);
    for (uint32_t i = 0; i < model.m_lightCount; ++i) {
        const ModelLightRecord& light = model.m_lights[i];
        // The seven floats are picked one by one, so the file layout does not depend on how the
        // light structure is laid out in memory. Positions go out as stored, without the sign
        // change that ModelGetLightRecords makes for turned models.
        const float values[7] = {light.position[0], light.position[1], light.position[2], light.color[0],
                                 light.color[1],    light.color[2],    light.alpha};
        w.F32s(values, 7);
    }
    for (const auto& record : records) {
        w.U32(static_cast<uint32_t>(record.size()));
        w.Bytes(record.data(), record.size());
    }
    *blob = bytes;
    *size = static_cast<uint32_t>(total);
    return true;
}

HRESULT ReleaseModel(Model_** model)
{
    return ReleaseMaterial(reinterpret_cast<Material_**>(model));
}

HRESULT ModelSetLodFactor(Model_* model, float factor)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!model)
        return E_INVALIDARG;
    model->m_lodFactor = std::clamp(factor, 0.0f, 1.0f);
    return S_OK;
}

HRESULT ModelSaveToBlob(Model_* model, uint32_t positionBits, uint32_t weightBits, uint32_t texCoordBits,
                        BOOL dropUntexturedCoords, float creaseAngle, uint8_t** blob, uint32_t* size)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!model || !blob || !size)
        return E_INVALIDARG;
    *blob = nullptr;
    *size = 0;
    // Meshes are taken from the primary device's data, so a model without that data cannot be
    // saved.
    auto* data = static_cast<DeviceSpecificModelData_*>(model->m_primary);
    if (!data || model->m_meshCount == 0)
        return E_FAIL;
    std::vector<std::vector<uint8_t>> records;
    uint32_t firstStripSize = 0;
    // Only mesh 0 is asked for its strip size, which ends up in the container header.
    for (uint32_t i = 0; i < data->m_meshCount; ++i) {
        uint8_t* record = nullptr;
        uint32_t length = 0;
        TLXMesh_* mesh = data->m_meshes[i];
        HRESULT encoded = E_FAIL;
        if (mesh)
            encoded = EncodeCompressedMesh(positionBits, weightBits, texCoordBits, model->m_partCount, model->m_parts,
                                           mesh->m_mesh, i, true, dropUntexturedCoords != FALSE, &record, &length,
                                           i == 0 ? &firstStripSize : nullptr);
        // A container without one of the model's meshes would lose geometry silently.
        if (!record)
            return encoded == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
        // Owns the encoder's buffer until the end of this pass, so it is freed even if copying it
        // into the vector throws.
        const std::unique_ptr<uint8_t, void (*)(void*)> held(record, FreeEngineArray);
        records.emplace_back(record, record + length);
    }
    // A container too large for 32 bits is reported as out of memory too, since the builder
    // returns only true or false.
    return BuildGeometryContainer(*model, records, firstStripSize, creaseAngle, blob, size) ? S_OK : E_OUTOFMEMORY;
}

HRESULT FreeModelBlob(uint8_t** blob)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!blob)
        return E_INVALIDARG;
    FreeEngineArray(*blob);
    *blob = nullptr;
    return S_OK;
}

HRESULT ModelSetNameList(Model_* model, const char* names)
{
    if (!model)
        return E_INVALIDARG;
    // The old list goes first, so names must not point into the list the model already holds.
    delete[] model->m_nameList;
    model->m_nameList = nullptr;
    model->m_nameCount = 0;
    if (!names)
        return S_OK;
    size_t length = 0;
    int32_t count = 0;
    // Each step jumps over one name and its NUL. For "ab", "c" and the closing NUL, length goes 0,
    // 3, 5 and stops there with a count of 2, and 6 bytes are copied. A list holding only the
    // closing NUL gives a count of 0 and a 1-byte copy.
    while (names[length]) {
        length += std::strlen(names + length) + 1;
        ++count;
    }
    // The entries and the closing NUL.
    model->m_nameList = new char[length + 1];
    std::memcpy(model->m_nameList, names, length + 1);
    model->m_nameCount = count;
    return S_OK;
}

HRESULT ModelGetInfo(Model_* model, ModelStatistics* statistics, D3DXMATRIX* unitCube)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!model)
        return E_INVALIDARG;
    auto* data = static_cast<DeviceSpecificModelData_*>(model->m_primary);
    if (!data)
        return -9;
    if (statistics) {
        // Filled locally and copied out in one go; the zero start matters because the counts below
        // are sums.
        ModelStatistics s{};
        // The box holds the three minimum values first, then the three maximum values.
        std::memcpy(s.minimum, model->m_ownBox, sizeof s.minimum);
        std::memcpy(s.maximum, model->m_ownBox + 3, sizeof s.maximum);
        s.meshCount = model->m_meshCount;
        s.partCount = model->m_partCount;
        for (uint32_t i = 0; i < data->m_meshCount; ++i) {
            const TLXMesh_* mesh = data->m_meshes[i];
            const uint32_t vertices = mesh ? mesh->m_mesh->GetNumVertices() : 0;
            const uint32_t faces = mesh ? mesh->m_mesh->GetNumFaces() : 0;
            s.vertexCount += vertices;
            s.faceCount += faces;
            // The progressive meshes are the ones the primary device draws.
            const ProgressiveMesh* progressive = data->m_progressive ? data->m_progressive[i] : nullptr;
            if (progressive) {
                uint32_t minV = 0, maxV = 0, minF = 0, maxF = 0;
                progressive->GetCounts(&minV, &maxV, &minF, &maxF);
                s.minimumVertices += minV;
                s.maximumVertices += maxV;
                s.minimumFaces += minF;
                s.maximumFaces += maxF;
                // The factor scales the maximum, but never below what the progressive mesh can
                // reach. With 100 to 1000 faces, a factor of 0.25 gives 250, while 0.05 would give
                // 50 and is raised to 100.
                s.currentFaces += std::max(minF, static_cast<uint32_t>(float(maxF) * model->m_lodFactor));
                s.hasLevelOfDetail = 1;
            } else {
                s.minimumVertices += vertices;
                s.maximumVertices += vertices;
                s.minimumFaces += faces;
                s.maximumFaces += faces;
                s.currentFaces += faces;
            }
        }
        std::memcpy(s.blobOptions, model->m_blobOptions, sizeof s.blobOptions);
        s.blobOptionValue = model->m_blobOptionValue;
        *statistics = s;
    }
    if (unitCube) {
        const float* box = model->m_ownBox;
        // One scale for all axes keeps the proportions, so only the longest side fills the cube. A
        // box of 0..4 by 0..2 by 0..2 gets the scale 0.5 and ends up as -1..1 by -0.5..0.5 by
        // -0.5..0.5.
        const float largest = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
        // A box without extent keeps its scale.
        const float scale = largest > 0.0f ? 1.0f / (largest / 2) : 1.0f;
        D3DXMATRIX translation, scaling;
        // Centres the box on the origin; this has to come before the scaling, which works around
        // the origin.
        D3DXMatrixTranslation(&translation, -(box[0] + box[3]) / 2, -(box[1] + box[4]) / 2, -(box[2] + box[5]) / 2);
        D3DXMatrixScaling(&scaling, scale, scale, scale);
        *unitCube = translation * scaling;
    }
    return S_OK;
}

HRESULT ModelApplyMaterials(Model_* model, Material_** materials, uint32_t count)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!model || !materials || count == 0)
        return E_INVALIDARG;
    // Surplus materials are ignored, and parts past the count keep what they have: 2 materials for
    // 5 parts touch parts 0 and 1 only. A null entry is not skipped but takes the material off its
    // part.
    for (uint32_t i = 0; i < std::min(count, model->m_partCount); ++i) {
        if (materials[i]) {
            model->ApplyPartMaterial(materials[i], i);
        } else if (model->m_parts[i].material) {
            model->m_parts[i].material->Release();
            model->m_parts[i].material = nullptr;
        }
    }
    return S_OK;
}

// With null records this is a pure count query. Otherwise records is null on return whenever there
// are no lights or the allocation fails, though count still holds the model's number.
HRESULT ModelGetLightRecords(Model_* model, uint32_t* count, ModelLightRecord** records)
{
    if (!model || !count)
        return E_INVALIDARG;
    *count = model->m_lightCount;
    if (!records)
        return S_OK;
    *records = nullptr;
    if (model->m_lightCount == 0)
        return S_OK;
    auto* copy = AllocateEngineArrayOf<ModelLightRecord>(model->m_lightCount);
    if (!copy)
        return E_OUTOFMEMORY;
    std::memcpy(copy, model->m_lights, sizeof(ModelLightRecord) * model->m_lightCount);
    // Negating x and y is a half turn about the z axis. It is done on the copy, so the model's own
    // records stay as they are and repeated calls give the same result.
    if (model->m_turned) {
        for (uint32_t i = 0; i < model->m_lightCount; ++i) {
            copy[i].position[0] = -copy[i].position[0];
            copy[i].position[1] = -copy[i].position[1];
        }
    }
    *records = copy;
    return S_OK;
}

HRESULT ModelSetPartSettings(Model_* model, ItolmVector<PartSettings>* settings)
{
    if (!model || !settings)
        return E_INVALIDARG;
    // The sizes must match exactly, and this is checked before the first write, so a refused list
    // leaves the parts unchanged.
    if (settings->Size() != model->m_partCount)
        return E_FAIL;
    for (uint32_t i = 0; i < model->m_partCount; ++i) {
        const PartSettings& s = *settings->Element(i);
        ModelPart& part = model->m_parts[i];
        std::memcpy(part.preferredDirection, s.preferredDirection, sizeof part.preferredDirection);
        part.category = s.category;
        std::memcpy(part.secondAxis, s.secondAxis, sizeof part.secondAxis);
        // Model_::RayTest uses this plane, together with the one-sided flag below, to skip parts
        // seen from behind.
        std::memcpy(part.plane, s.plane, sizeof part.plane);
        std::memcpy(part.alternativeDirection, s.alternativeDirection, sizeof part.alternativeDirection);
        std::memcpy(part.settingValue, s.settingValue, sizeof part.settingValue);
        part.oneSided = s.oneSided;
        part.lightBufferFlag = s.lightBufferFlag;
        part.emitter = s.emitter;
    }
    return S_OK;
}

HRESULT SetModelSearchPath(const char* path, DWORD flags)
{
    AllGlobals_* engine = GetStartedEngine();
    if (!engine || !engine->m_modelLoader.handle)
        return E_FAIL;
    BuiltinLoaderPaths& paths = engine->m_modelLoader.paths;
    char* copy = nullptr;
    if (path) {
        const size_t n = std::strlen(path) + 1;
        // Copied before the old path is deleted, so the caller may pass the current path itself,
        // and a throwing allocation leaves the old one in place. A null path clears the setting.
        copy = new char[n];
        std::memcpy(copy, path, n);
    }
    delete[] paths.searchPath;
    paths.searchPath = copy;
    paths.flags = flags;
    return S_OK;
}
