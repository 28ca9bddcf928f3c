// The engine interface of models: level of detail, statistics, light records, part settings and
// materials, name lists, saving the geometry as a model blob, and the model search path.
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "engine/core/tolmVector.h"
#include "engine/render/Model_.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <vector>

class Material_;

// What ModelGetInfo reports of a model (72 bytes).
struct ModelStatistics {
    float minimum[3];  // box of the base meshes
    float maximum[3];
    uint32_t meshCount;
    uint32_t partCount;
    uint32_t vertexCount;
    uint32_t faceCount;
    uint32_t minimumVertices;  // level of detail: a mesh without adds its own counts
    uint32_t maximumVertices;
    uint32_t minimumFaces;
    uint32_t maximumFaces;
    uint32_t currentFaces;  // at the current level-of-detail factor
    uint8_t hasLevelOfDetail;
    uint8_t blobOptions[4];
    float blobOptionValue;
};
static_assert(sizeof(ModelStatistics) == 72, "72-byte record");

// A geometry container ("TLGY") of the model's settings and light records and the given mesh
// records (freed with FreeModelBlob).
bool BuildGeometryContainer(const Model_& model, const std::vector<std::vector<uint8_t>>& records,
                            uint32_t firstStripSize, float creaseAngle, uint8_t** blob, uint32_t* size);

extern "C" {
// ReleaseMaterial for a model (of LoadModel, ObjectGetModel and the like): drops the caller's
// reference and nulls the holder; E_FAIL when the engine is not started.
HRESULT ReleaseModel(Model_** model);
// Clamped to 0..1.
HRESULT ModelSetLodFactor(Model_* model, float factor);
HRESULT ModelSaveToBlob(Model_* model, uint32_t positionBits, uint32_t weightBits, uint32_t texCoordBits,
                        BOOL dropUntexturedCoords, float creaseAngle, uint8_t** blob, uint32_t* size);
HRESULT FreeModelBlob(uint8_t** blob);
// A copy of a double-NUL-terminated list (null empties the list).
HRESULT ModelSetNameList(Model_* model, const char* names);
// -9 when the model has no meshes. The matrix maps the model's box into the cube -1..1.
HRESULT ModelGetInfo(Model_* model, ModelStatistics* statistics, D3DXMATRIX* unitCube);
// Material i is merged into part i, for the parts there are materials for.
HRESULT ModelApplyMaterials(Model_* model, Material_** materials, uint32_t count);
// A new copy of the light records (free it with FreeArray); turned models report x and y negated.
HRESULT ModelGetLightRecords(Model_* model, uint32_t* count, ModelLightRecord** records);
HRESULT ModelSetPartSettings(Model_* model, ItolmVector<PartSettings>* settings);
HRESULT SetModelSearchPath(const char* path, DWORD flags);
}
