// The geometry container: a model's meshes as compressed mesh records behind a small header with
// a few model settings and the model's light records. "TLGY" is written and read; the older
// "TLGX" and "TLGE" headers are read.
#pragma once

#include "engine/import/CompressedMeshRecord.h"
#include "engine/render/Model_.h"

#include "d3dx8/D3DXMesh.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kGeometryContainerHeaderSize = 64;
constexpr uint32_t kStoredLightRecordSize = 28;

// What a "TLGY" container carries besides its meshes.
struct GeometryContainerSettings {
    uint8_t blobOptionBytes[4];
    uint32_t blobOptionValue;  // bits of a 32-bit float, copied as they are
    uint8_t blobOptionByte;
    float creaseAngle;
    const ModelLightRecord* lightRecords;
    uint32_t lightRecordCount;
};

// Reads a container of `size` bytes. Every output is set to zero or empty first; the optional
// ones (from outBlobOptionBytes on) may be null. *outMeshes receives a new array (std::malloc'd,
// freed with FreeArray) whose first *outMeshCount entries hold the decoded meshes, in stored
// order; reading stops at the first record that does not decode, and the record cut by the end of
// a truncated container yields the triangles before the cut. *outPartCount counts the subsets of
// the decoded meshes (the attribute ids run over all meshes), *sourceIds gets three ids per
// subset. *outLightRecords is a new array (freed with FreeArray) or null.
// 0 once the header is accepted; E_INVALIDARG for a null outPartCount, outMeshes or outMeshCount;
// E_FAIL for an unknown magic or a blob shorter than its header, its light records or the
// minimum size the header states.
HRESULT ReadModelGeometryBlob(uint32_t maxVersion, const void* data, uint32_t size, DWORD meshOptions,
                              IDirect3DDevice8* device, uint32_t* outPartCount, ID3DXMesh*** outMeshes,
                              uint32_t* outMeshCount, uint8_t outBlobOptionBytes[4], uint32_t* outBlobOptionValue,
                              uint32_t* outLightRecordCount, ModelLightRecord** outLightRecords,
                              uint8_t* outBlobOptionByte, std::vector<PartSourceIds>* sourceIds,
                              float* outCreaseAngle);

// Writes a "TLGY" container of the meshes (mesh i holds the parts whose mesh index is i) into a
// new blob freed with std::free. E_INVALIDARG for missing arguments; E_FAIL without meshes or when
// a mesh cannot be encoded (nothing is written then).
HRESULT WriteGeometryContainer(ID3DXMesh* const* meshes, uint32_t meshCount, const ModelPart* parts,
                               uint32_t partCount, const GeometryContainerSettings& settings, uint32_t positionBits,
                               uint32_t weightBits, uint32_t texCoordBits, bool dropUntexturedCoords,
                               uint8_t** outBlob, uint32_t* outSize);

// The container of a model's meshes (those of the device it was built on), its part records,
// light records and blob options; the save of a model as a blob.
HRESULT WriteModelGeometryBlob(Model_* model, uint32_t positionBits, uint32_t weightBits, uint32_t texCoordBits,
                               bool dropUntexturedCoords, float creaseAngle, uint8_t** outBlob, uint32_t* outSize);
