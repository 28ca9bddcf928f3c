// Decoding of one compressed mesh record into a triangle mesh.
#pragma once

#include "engine/import/CompressedMeshRecord.h"

#include "d3dx8/D3DXMesh.h"

#include <cstdint>
#include <vector>

// Where the bits of a record went, and what it held (diagnostics).
struct CompressedMeshStatistics {
    uint64_t sectionBits;
    uint64_t escapeBits;
    uint64_t subsetHeaderBits;
    uint64_t rangeBits;  // ranges and source ids
    uint64_t stripLengthBits;
    uint64_t absoluteVertexBits;
    uint64_t predictedVertexBits;
    uint64_t instanceBits;  // instance transforms and the new vertices of instance strips
    uint64_t referenceBits;
    uint32_t vertexCount;
    uint32_t faceCount;
    uint32_t absoluteVertices;
    uint32_t predictedVertices;
    uint32_t historyHits;
    uint32_t farReferences;
    uint32_t duplicates;
};

// Decodes the record at `record`; `size` is the number of bytes available from there on. The
// mesh (made with the record's vertex format, `meshOptions` and `device`) goes to *outMesh when
// it is given; each subset the decoding reached takes the attribute id *partCounter and
// increments it, and appends its three source ids to *sourceIds (when given; -1 where absent). A record whose
// data ends early keeps the triangles decoded before the end. True when a mesh with at least one
// triangle was built or, with no mesh wanted, when the record decoded and statistics were asked.
// Memory that runs out throws std::bad_alloc (false is damage).
bool DecodeCompressedMesh(uint32_t maxVersion, const void* record, uint32_t size, ID3DXMesh** outMesh,
                          uint32_t* partCounter, IDirect3DDevice8* device, DWORD meshOptions,
                          std::vector<int32_t>* sourceIds, CompressedMeshStatistics* statistics);
