// The readers that the model-file entry and the engine containers hand data to besides their own:
// animation blobs, the 3D Studio importer and the o2c, ACO/LMO and raw object readers. Each of
// these components defines the functions declared here; until it is linked in, the weak defaults
// of ModelFileReaderDefaults.cpp answer for it (no animation, and no model with result 0, the
// answer of a reader that rejects the data).
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>

class Animation_;
class Model_;
struct LoadRecord;

// A tagged data block given by its offset into a buffer that holds the blocks' bytes.
struct ObjectChunkEntry {
    uint32_t tag;
    uint32_t offset;
    uint32_t size;
};

extern "C" {
// A "TLAN" animation blob: E_FAIL with a null animation when the blob is not valid; *blobSize (may
// be null) receives the blob's stored total byte count.
HRESULT CreateAnimationFromBlob(const void* data, uint32_t size, Animation_** animation, uint32_t* blobSize);
}

// An animation block embedded in o2c and ACO files (tagged block 20): true with a new animation,
// false with null.
bool CreateAnimationFromEmbeddedBlock(const void* data, uint32_t size, Animation_** animation);

// The 3D Studio importer: the parsed chunk tree, the model built from it and its release.
struct Parsed3DSScene;
// True with a new parsed scene when at least one mesh was read; false with null otherwise.
bool Import3DS(const void* data, uint32_t size, Parsed3DSScene** scene);
// The model construction's status, or E_FAIL when no instance, vertex, face or part results.
HRESULT Build3DSModel(Parsed3DSScene* scene, bool meshOnly, LoadRecord* record, Model_** model);
// Frees the scene and nulls the pointer.
void Free3DSScene(Parsed3DSScene** scene);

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
