// Fields that several records share, read and written field by field.
#pragma once

#include "projectfile/CP3DCodec.h"

#include "d3dx8/D3DX8Math.h"

struct PartSettings;

// False (stream unchanged) when fewer than 64 bytes remain.
bool ReadMatrix(CP3DCodec::BlobStorageData& in, D3DXMATRIX& matrix);
void AppendMatrix(CP3DCodec::BlobStorageData& out, const D3DXMATRIX& matrix);
// n floats; missing ones read as 0.
void ReadFloats(CP3DCodec::BlobStorageData& in, float* values, int n);
void AppendFloats(CP3DCodec::BlobStorageData& out, const float* values, int n);
// The 63 stored bytes of a part-settings record; false (stream unchanged) when they do not fit.
bool ReadPartSettings(CP3DCodec::BlobStorageData& in, PartSettings& settings);
void AppendPartSettings(CP3DCodec::BlobStorageData& out, const PartSettings& settings);
