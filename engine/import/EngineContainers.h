// The engine's own model containers:
//   "TL3D"        an animation, a material archive and a model blob in one file;
//   "T3DD"/"T3dD" a model blob, a list of material files and an animation;
//   0xA7B6C5D4    texture names and an object payload (raw or o2c object layout).
// The T3DD and the chunked container take their tagged data blocks from a "Chunks" loader asked
// for the name under which the container was requested.
//
// Each container is first laid out from its head (only offsets and sizes that lie inside the data
// are accepted), then built.
#pragma once

#include "engine/import/ModelFileReaders.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class Model_;
struct LoadRecord;
struct ModelTaggedBlock;

// The parts of a "TL3D" container; a part of size 0 is absent (null).
struct TL3DLayout {
    const uint8_t* animation = nullptr;
    uint32_t animationSize = 0;
    const uint8_t* materialArchive = nullptr;
    uint32_t materialArchiveSize = 0;
    const uint8_t* modelBlob = nullptr;
    uint32_t modelSize = 0;
};
// False when the data is no "TL3D" container or its head claims more bytes than the data holds.
bool LayOutTL3DContainer(const void* data, uint32_t size, TL3DLayout& layout);

// The parts of a "T3DD" container. The material-file list ends in a double NUL whatever the file
// holds in its last two bytes; its names run up to the first empty one.
struct T3DDLayout {
    const uint8_t* modelBlob = nullptr;
    uint32_t modelSize = 0;
    std::vector<std::string> materialFiles;
    const uint8_t* animation = nullptr;  // the bytes after the list (null when there are none)
    uint32_t animationSize = 0;
};
bool LayOutT3DDContainer(const void* data, uint32_t size, T3DDLayout& layout);

// The parts of a chunked object container.
struct ChunkedObjectLayout {
    const char* textureNames = nullptr;  // null when the block is empty
    uint32_t textureNamesSize = 0;
    const uint8_t* payload = nullptr;
    uint32_t payloadSize = 0;
};
bool LayOutChunkedObjectContainer(const void* data, uint32_t size, ChunkedObjectLayout& layout);

// What a "Chunks" loader hands over in its load record: count entries laid out like
// ModelTaggedBlock.
struct ModelChunkList {
    uint32_t count;
    const ModelTaggedBlock* entries;
};

// The blocks of a chunk list copied into one buffer, each entry by its offset in it.
struct ChunkListCopy {
    std::vector<uint8_t> buffer;
    std::vector<ObjectChunkEntry> entries;
};
// Copies the list of a chunk load record; false (and an empty copy) for a record that holds no list.
bool CopyChunkList(const LoadRecord& record, ChunkListCopy& copy);
// Asks the "Chunks" loaders (cached) for the name, copies the list they answer and releases the
// chunk record. False, with an empty copy, when no loader answers.
bool LoadChunkList(const char* name, ChunkListCopy& copy);

// The readers. `name` is the name under which the container was requested; the model is recorded
// in the load record (which may be null). The result is the model constructor's, or E_FAIL for a
// container whose head does not fit its data; *model is null when no model results.
HRESULT ReadTL3DContainer(const void* data, uint32_t size, bool noSplit, LoadRecord* record, Model_** model);
HRESULT ReadT3DDContainer(const void* data, uint32_t size, const char* name, bool noSplit, LoadRecord* record,
                          Model_** model);
HRESULT ReadChunkedObjectContainer(const void* data, uint32_t size, const char* name, bool noSplit,
                                   LoadRecord* record, Model_** model);
