// The reader of the compact geometry container ("TLGY", "TLGX", "TLGE") that model blobs and
// project files carry: one decoded mesh per stored mesh record, the model's stored settings and its
// light records.
#pragma once

#include "d3dx8/D3DXMesh.h"

#include <cstdint>
#include <vector>

struct ModelLightRecord;

// 0 once the header is accepted (also when a mesh record fails), E_INVALIDARG without the three
// required outputs, E_FAIL for a bad header. *meshes (meshCount entries, null where a record did
// not decode) and *lights are new engine arrays the caller frees (FreeArray); the caller releases the meshes.
// sourceIds receives three ids per decoded subset, in subset order.
HRESULT ReadModelGeometryBlob(uint32_t maxVersion, const void* data, uint32_t size, DWORD meshOptions,
                              IDirect3DDevice8* device, uint32_t* partCount, ID3DXMesh*** meshes, uint32_t* meshCount,
                              uint8_t blobOptionBytes[4], float* blobOptionValue, uint32_t* lightCount,
                              ModelLightRecord** lights, uint8_t* blobOptionByte, std::vector<int32_t>* sourceIds,
                              float* creaseAngle);
