// The frame of a part's light buffer: the planar projection that lays the texture over the part,
// the texture's size, the orthographic view that renders it and the texture coordinates it gives
// the part's vertices.
#pragma once

#include "d3dx8/D3DX8Math.h"

#include <cstdint>

class Object_;
struct LightBufferRecord;
struct ModelPart;

// The mesh data of a part, locked by the caller: vertices of the model's format (the light-buffer
// coordinates are the second texture-coordinate pair, bytes 32 to 39) and 16-bit indices.
struct LockedPartMesh {
    uint8_t* vertices;
    uint32_t stride;
    uint32_t vertexCount;
    const uint16_t* indices;
    uint32_t faceCount;
};

// Sets the record's width (or height) for a side of the given length: the texel count snapped to
// a power of two, within the primary display and the largest texture the devices take.
void ChooseLightBufferSize(LightBufferRecord* record, bool width, float length, float texelSize);

// Builds the record's frames, size and view from the projection direction n and the second axis a
// (model space; its share along n is left out, so that the rectangle's sides lie in the part's
// plane) and writes the light-buffer texture coordinates of the part's vertices. False when the part
// spans less than 0.001 across or along either side of its rectangle.
bool BuildLightBufferRecord(Object_* object, uint32_t part, const D3DXVECTOR3& n, const D3DXVECTOR3& a,
                            int32_t sizeCode, const LockedPartMesh& mesh, LightBufferRecord* record);
// The same with n and a in world space.
bool BuildLightBufferRecordWorld(Object_* object, uint32_t part, const D3DXVECTOR3& n, const D3DXVECTOR3& a,
                                 int32_t sizeCode, const LockedPartMesh& mesh, LightBufferRecord* record);
// The same with the part's stored directions, into the object's record of the part.
bool BuildLightBufferRecordStored(Object_* object, uint32_t part, int32_t sizeCode, const LockedPartMesh& mesh);

// Whether the point lies at least 0.01 in front of the light buffer's plane, its normal taken
// through the matrix.
bool LightBufferPlaneFacesPoint(const LightBufferRecord& record, const ModelPart& part, const D3DXVECTOR3& point,
                                const D3DXMATRIX& matrix);
