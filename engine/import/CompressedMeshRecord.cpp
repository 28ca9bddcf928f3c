/*
 * Converts the record's header between its stored bytes and a struct, maps a vertex format onto
 * the record's components and does the quantisation arithmetic. A Quantiser made for a bit width
 * feeds DequantiseAbsolute and ResidualStep; that step then scales the residual which
 * ApplyResidual adds to a prediction. The formulas compute in double and round to float at fixed
 * points, so regrouping a sum or moving a cast can change the low bits of a result.
 */
#include "engine/import/CompressedMeshRecord.h"

#include "engine/core/ByteOrder.h"

#include "d3d8/D3D8Types.h"

// Goes field by field because the fields add up to 38 bytes while the struct's alignment pads it
// to 40. The caller must supply 38 readable bytes.
void ReadCompressedMeshHeader(const uint8_t* bytes, CompressedMeshHeader& header)
{
    header.version = LoadU32(bytes);
    header.sectionFlags = LoadU32(bytes + 4);
    header.vertexFormat = LoadU32(bytes + 8);
    header.longestStrip = LoadU32(bytes + 12);
    header.escapeCount = LoadU32(bytes + 16);
    header.payloadBits = LoadU32(bytes + 20);
    header.subsetCount = LoadU16(bytes + 24);
    header.vertexCount = LoadU16(bytes + 26);
    header.escapeRunBits = bytes[28];
    header.stripCountBits = bytes[29];
    header.indexCountBits = bytes[30];
    header.farReferenceBits = bytes[31];
    header.positionBits = bytes[32];
    header.weightBits = bytes[33];
    header.texCoordBits = bytes[34];
    header.historyBits = bytes[35];
    header.reserved = LoadU16(bytes + 36);
}

// The offsets must mirror those of ReadCompressedMeshHeader.
void WriteCompressedMeshHeader(const CompressedMeshHeader& header, uint8_t* bytes)
{
    StoreU32(bytes, header.version);
    StoreU32(bytes + 4, header.sectionFlags);
    StoreU32(bytes + 8, header.vertexFormat);
    StoreU32(bytes + 12, header.longestStrip);
    StoreU32(bytes + 16, header.escapeCount);
    StoreU32(bytes + 20, header.payloadBits);
    StoreU16(bytes + 24, header.subsetCount);
    StoreU16(bytes + 26, header.vertexCount);
    bytes[28] = header.escapeRunBits;
    bytes[29] = header.stripCountBits;
    bytes[30] = header.indexCountBits;
    bytes[31] = header.farReferenceBits;
    bytes[32] = header.positionBits;
    bytes[33] = header.weightBits;
    bytes[34] = header.texCoordBits;
    bytes[35] = header.historyBits;
    StoreU16(bytes + 36, header.reserved);
}

bool DescribeRecordVertexFormat(DWORD fvf, RecordVertexFormat& format)
{
    format = RecordVertexFormat{};
    format.layout = d3dx8::DescribeVertexFormat(fvf);
    // With D3DFVF_LASTBETA_UBYTE4 the last blend value is four packed bytes, which cannot be
    // handled as a float component.
    if (!format.layout.valid || (fvf & D3DFVF_LASTBETA_UBYTE4))
        return false;
    uint32_t positions = 3, weights = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: break;
    case D3DFVF_XYZRHW: positions = 4; break;
    case D3DFVF_XYZB1: weights = 1; break;
    case D3DFVF_XYZB2: weights = 2; break;
    case D3DFVF_XYZB3: weights = 3; break;
    default: return false;
    }
    uint32_t n = 0;
    auto add = [&](ComponentGroup group, uint32_t offset) {
        format.group[n] = group;
        format.offset[n] = offset;
        ++n;
    };
    for (uint32_t i = 0; i < positions; ++i)
        add(kPositionGroup, 4 * i);
    // Weights follow the three position floats, so D3DFVF_XYZB2 has them at bytes 12 and 16. The
    // format with a fourth position float has no weights, so the two never overlap.
    for (uint32_t i = 0; i < weights; ++i)
        add(kWeightGroup, 12 + 4 * i);
    uint32_t texCoords = 0;
    for (uint32_t set = 0; set < format.layout.texCount; ++set) {
        // One component for one-component sets; the first two of every other set.
        const uint32_t components = format.layout.texComponents[set] == 1 ? 1 : 2;
        for (uint32_t i = 0; i < components; ++i)
            add(kTexCoordGroup, static_cast<uint32_t>(format.layout.texOffset[set]) + 4 * i);
        texCoords += components;
    }
    format.groupSize[kPositionGroup] = positions;
    format.groupSize[kWeightGroup] = weights;
    format.groupSize[kTexCoordGroup] = texCoords;
    format.componentCount = n;
    return true;
}

// Eight bits give maxQ 255 and inv 1/255 rounded to float. bits must be 1 to 31: zero makes maxQ
// zero, leaving no finite inverse, and a shift by 32 is undefined.
Quantiser MakeQuantiser(uint32_t bits)
{
    Quantiser q;
    q.bits = bits;
    q.maxQ = static_cast<float>((uint32_t(1) << bits) - 1);
    q.inv = static_cast<float>(1.0 / double(q.maxQ));
    return q;
}

float DequantiseAbsolute(float min, float max, uint32_t q, const Quantiser& quantiser)
{
    return static_cast<float>(double(min) + double(q) * (double(max) - double(min)) * double(quantiser.inv));
}

// With a = 1, b = 2 and c = 4 an odd corner predicts -1 and an even one 3.
float PredictComponent(float a, float b, float c, bool odd)
{
    return odd ? static_cast<float>(double(a) + double(b) - double(c))
               : static_cast<float>(double(a) - double(b) + double(c));
}

float ResidualStep(float min, float max, const Quantiser& quantiser)
{
    return static_cast<float>((double(max) - double(min)) * double(quantiser.inv));
}

float ApplyResidual(float prediction, int32_t residual, float step)
{
    // The product is rounded to float before the addition, and that extra rounding is part of the
    // result. A residual of 3 with step 0.5 gives a delta of 3.0.
    const float delta = static_cast<float>(double(residual) * double(step) * 2.0);
    return static_cast<float>(double(prediction) + double(delta));
}

int32_t SignExtend(uint32_t value, uint32_t bits)
{
    // These widths would make the shifts below undefined, so the value passes through unchanged.
    if (bits == 0 || bits >= 32)
        return static_cast<int32_t>(value);
    const uint32_t mask = (uint32_t(1) << bits) - 1;
    value &= mask;
    // For 5 bits, 0x1D has bit 4 set, so the upper bits are filled with ones and the result is -3.
    if (value & (uint32_t(1) << (bits - 1)))
        value |= ~mask;
    return static_cast<int32_t>(value);
}
