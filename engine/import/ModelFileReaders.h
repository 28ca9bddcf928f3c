// The readers that the model-file entry and the engine containers hand data to besides their own:
// animation blobs, the 3D Studio importer, and the o2c, ACO/LMO and object-payload readers.
#pragma once

#include "engine/import/AnimationBlob.h"
#include "engine/import/EmbeddedAnimation.h"
#include "engine/import/Importer3DS.h"
#include "win32/kernel/Types.h"

#include <cstdint>

class Model_;
struct LoadRecord;

// A tagged data block given by its offset into a buffer that holds the blocks' bytes.
struct ObjectChunkEntry {
    uint32_t tag;
    uint32_t offset;
    uint32_t size;
};

// o2c files, ACO/LMO files and object payloads of the chunked container. Each answers the model
// constructor's result with the new model, or 0 with a null model when it rejects the data (a
// payload that does not inflate or parse, a checksum mismatch).
HRESULT LoadO2cModel(const void* data, uint32_t size, bool noSplit, LoadRecord* record, Model_** model);
HRESULT LoadAcoModel(const void* data, uint32_t size, bool noSplit, LoadRecord* record, Model_** model);
// A payload of payloadSize bytes in the raw object layout or the o2c object layout (optionally
// after the object GUID), without texture records. The texture-name block (NUL-terminated names
// in the order of the payload's texture indices, may be null) names the model's textures; the
// chunks, with offsets into chunkBase, become the object's tagged blocks.
HRESULT BuildModelFromObjectPayload(const void* payload, uint32_t payloadSize, const char* textureNames,
                                    uint32_t textureNamesSize, const uint8_t* chunkBase,
                                    const ObjectChunkEntry* chunks, uint32_t chunkCount, bool noSplit,
                                    LoadRecord* record, Model_** model);
