/*
 * Moves fixed-layout fields between a byte stream and memory one value at a time, so struct
 * padding and member order do not reach the file. Each reader has an Append twin that must keep
 * the same field order. The matrix and part-settings readers check the whole length before taking
 * anything, because the single reads would fill in defaults for missing bytes.
 */
#include "projectfile/R3EFields.h"

#include "projectfile/R3EObjectEntry.h"

#include "engine/render/Model_.h"

#include <cstring>

using BlobStorageData = CP3DCodec::BlobStorageData;

bool ReadMatrix(BlobStorageData& in, D3DXMATRIX& matrix)
{
    if (in.Remaining() < 64)
        return false;
    // Row by row, 16 floats of 4 bytes: m[1][0] is the fifth float, at byte 16.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix.m[r][c] = in.ReadFloat(0.0f);
    return true;
}

void AppendMatrix(BlobStorageData& out, const D3DXMATRIX& matrix)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.AppendFloat(matrix.m[r][c]);
}

void ReadFloats(BlobStorageData& in, float* values, int n)
{
    for (int i = 0; i < n; ++i)
        values[i] = in.ReadFloat(0.0f);
}

void AppendFloats(BlobStorageData& out, const float* values, int n)
{
    for (int i = 0; i < n; ++i)
        out.AppendFloat(values[i]);
}

bool ReadPartSettings(BlobStorageData& in, PartSettings& settings)
{
    // 13 floats, a 4-byte category, 4 setting bytes and 3 single bytes: 52 + 4 + 4 + 3 = 63.
    if (in.Remaining() < R3E_PART_SETTINGS_SIZE)
        return false;
    // Clears any padding or member that the reads below do not set.
    std::memset(&settings, 0, sizeof settings);
    ReadFloats(in, settings.preferredDirection, 3);
    settings.category = static_cast<int32_t>(in.ReadU32(0));
    ReadFloats(in, settings.secondAxis, 3);
    ReadFloats(in, settings.plane, 4);
    ReadFloats(in, settings.alternativeDirection, 3);
    in.Read(settings.settingValue, 4);
    settings.oneSided = in.ReadByte(0);
    settings.lightBufferFlag = in.ReadByte(0);
    settings.emitter = in.ReadByte(0);
    return true;
}

void AppendPartSettings(BlobStorageData& out, const PartSettings& settings)
{
    AppendFloats(out, settings.preferredDirection, 3);
    out.AppendU32(static_cast<uint32_t>(settings.category));
    AppendFloats(out, settings.secondAxis, 3);
    AppendFloats(out, settings.plane, 4);
    AppendFloats(out, settings.alternativeDirection, 3);
    out.Append(settings.settingValue, 4);
    out.AppendByte(settings.oneSided);
    out.AppendByte(settings.lightBufferFlag);
    out.AppendByte(settings.emitter);
}
