// The compressed mesh record: a 38-byte header, the code-table sections its flags name, then one
// bit stream to the end of the record. Shared by the mesh decoder and the mesh encoder, including
// the arithmetic both must round identically.
#pragma once

#include "d3dx8/VertexFormat.h"
#include "win32/kernel/Types.h"

#include <cstdint>

constexpr uint32_t kCompressedMeshVersion = 2;
constexpr uint32_t kCompressedMeshHeaderSize = 38;
constexpr uint32_t kWriterHistoryBits = 7;

// sectionFlags. Bit 0x1 is no section: each subset header then carries a no-texture-coordinates
// bit. The other bits name code-table sections, stored in the order of their bits.
constexpr uint32_t kMeshFlagNoTexCoordBits = 0x1;
constexpr uint32_t kMeshSectionEscapes = 0x2;
constexpr uint32_t kMeshSectionStripLengths = 0x4;
constexpr uint32_t kMeshSectionHistory = 0x8;
constexpr uint32_t kMeshSectionPositions = 0x10;
constexpr uint32_t kMeshSectionWeights = 0x20;
constexpr uint32_t kMeshSectionTexCoords = 0x40;
constexpr uint32_t kMeshSectionDiffuse = 0x80;
constexpr uint32_t kMeshSectionSpecular = 0x100;
constexpr uint32_t kMeshSectionCount = 8;
// Section i (0..7) has the flag 0x2 << i.
constexpr uint32_t MeshSectionFlag(uint32_t index)
{
    return 0x2u << index;
}

struct CompressedMeshHeader {
    uint32_t version;
    uint32_t sectionFlags;
    uint32_t vertexFormat;
    uint32_t longestStrip;
    uint32_t escapeCount;
    uint32_t payloadBits;  // informative
    uint16_t subsetCount;
    uint16_t vertexCount;
    uint8_t escapeRunBits;
    uint8_t stripCountBits;
    uint8_t indexCountBits;
    uint8_t farReferenceBits;
    uint8_t positionBits;
    uint8_t weightBits;
    uint8_t texCoordBits;
    uint8_t historyBits;
    uint16_t reserved;
};

// 38 bytes in stored order.
void ReadCompressedMeshHeader(const uint8_t* bytes, CompressedMeshHeader& header);
void WriteCompressedMeshHeader(const CompressedMeshHeader& header, uint8_t* bytes);

// Component groups of a working vertex.
enum ComponentGroup : uint32_t { kPositionGroup = 0, kWeightGroup = 1, kTexCoordGroup = 2 };
constexpr uint32_t kMaxPositionComponents = 4;
constexpr uint32_t kMaxWeightComponents = 3;
constexpr uint32_t kMaxTexCoordComponents = 16;
constexpr uint32_t kMaxRecordComponents = kMaxPositionComponents + kMaxWeightComponents + kMaxTexCoordComponents;

// How a vertex format maps onto the record's components: positions, then blend weights, then
// texture coordinates (one or two per set), with each component's byte offset in a vertex.
struct RecordVertexFormat {
    d3dx8::VertexLayout layout;
    uint32_t groupSize[3];
    uint32_t componentCount;
    uint32_t offset[kMaxRecordComponents];
    ComponentGroup group[kMaxRecordComponents];
};

// False for formats the record cannot carry (no position, more than three blend weights, packed
// blend indices, more than eight texture sets).
bool DescribeRecordVertexFormat(DWORD fvf, RecordVertexFormat& format);

// A working vertex: record components in group order, the two colour words and the vertex's
// no-texture-coordinates flag.
struct WorkingVertex {
    float value[kMaxRecordComponents];
    uint32_t diffuse;
    uint32_t specular;
    uint8_t noTexCoords;
};

// Quantisation of one component group: maxQ = single(2^bits - 1), inv = single(1 / maxQ).
struct Quantiser {
    uint32_t bits;
    float maxQ;
    float inv;
};
Quantiser MakeQuantiser(uint32_t bits);

// Value of an absolute component: single(min + q * (max - min) * inv).
float DequantiseAbsolute(float min, float max, uint32_t q, const Quantiser& quantiser);
// Prediction from the last three corners: single(a + b - c) at odd corners, single(a - b + c) at even.
float PredictComponent(float a, float b, float c, bool odd);
// Step of a residual: single((max - min) * inv).
float ResidualStep(float min, float max, const Quantiser& quantiser);
// Value of a predicted component: single(p + single(r * step * 2)).
float ApplyResidual(float prediction, int32_t residual, float step);
// A `bits`-wide two's-complement value as a signed integer.
int32_t SignExtend(uint32_t value, uint32_t bits);
