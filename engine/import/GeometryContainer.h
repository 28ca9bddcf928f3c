// The geometry container: a model's meshes as compressed mesh records behind a small header with
// a few model settings and the model's light records. "TLGY" is written (by the model save) and
// read; the older "TLGX" and "TLGE" headers are read. The reader, ReadModelGeometryBlob, is
// declared where the model build calls it.
//
// Reading stops at the first record that does not decode; the record cut by the end of a
// truncated container yields the triangles before the cut. The attribute ids of the decoded
// meshes run on over all meshes, one per subset, and sourceIds gets three ids per subset. The
// mesh array holds the *meshCount decoded meshes (it is no longer than the blob could hold
// records); both arrays are std::malloc'd (FreeArray).
#pragma once

#include "engine/render/ReadModelGeometryBlob.h"

#include <cstdint>

constexpr uint32_t kGeometryContainerHeaderSize = 64;
constexpr uint32_t kStoredLightRecordSize = 28;
