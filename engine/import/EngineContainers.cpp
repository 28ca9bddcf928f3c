/*
 * Takes a container held in memory apart by the sizes in its head and builds a model from the
 * pieces. Each LayOut function checks bounds and records pointers into the caller's bytes without
 * copying them, except for the T3DD file list, which it turns into strings. The matching Read
 * function calls it first, gathers the other parts (animation, materials or tagged blocks) in
 * locals that clean up after themselves, and builds the model last. An unreadable animation,
 * material or chunk list is treated as absent and does not fail the load.
 */
#include "engine/import/EngineContainers.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/ByteOrder.h"
#include "engine/import/FormatDetection.h"
#include "engine/render/AnimationFunctions.h"
#include "engine/render/MaterialArchive.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"

#include <cstring>
#include <new>

namespace {

const uint8_t* Bytes(const void* data)
{
    return static_cast<const uint8_t*>(data);
}

// A material per slot, released together.
struct MaterialArray {
    MaterialArray() = default;
    // Copying is deleted because two copies would free the same array.
    MaterialArray(const MaterialArray&) = delete;
    MaterialArray& operator=(const MaterialArray&) = delete;
    ~MaterialArray()
    {
        if (materials)
            FreeMaterialList(&materials, count);
    }
    // Set together with count; while this is null the destructor frees nothing, whatever count
    // says.
    Material_** materials = nullptr;
    UINT count = 0;
};

// The local reference of an animation a container carried; the model keeps its own.
struct AnimationReference {
    AnimationReference() = default;
    AnimationReference(const AnimationReference&) = delete;
    AnimationReference& operator=(const AnimationReference&) = delete;
    // Drops only the local reference, on every way out of a reader, so early returns need no
    // release of their own.
    ~AnimationReference()
    {
        if (animation)
            ReleaseAnimationRef(&animation);
    }
    Animation_* animation = nullptr;
};

// An absent or unreadable animation is not reported: the function returns nothing, and the readers
// carry on with the container.
void ReadAnimation(const uint8_t* blob, uint32_t size, AnimationReference& out)
{
    if (!blob || size == 0)
        return;
    Animation_* animation = nullptr;
    // A creation that fails can still have set the pointer, so that reference is dropped here.
    if (FAILED(CreateAnimationFromBlob(blob, size, &animation, nullptr)) && animation)
        ReleaseAnimationRef(&animation);
    out.animation = animation;
}

// The blob constructor; *model receives the model also when it failed.
HRESULT ConstructFromBlob(const uint8_t* blob, uint32_t size, bool noSplit, Animation_* animation, LoadRecord* record,
                          Model_** model)
{
    // E_FAIL stands until the constructor writes its own result, so a constructor that leaves
    // status alone counts as failed.
    HRESULT status = E_FAIL;
    *model = new (std::nothrow) Model_(noSplit, blob, size, animation, record, &status);
    // The nothrow new gives null when memory runs out, which is turned into a failure code here.
    return *model ? status : E_FAIL;
}

// Does nothing without a model, an array or a count, so the readers can call it whether or not the
// container held materials.
void ApplyMaterials(Model_* model, const MaterialArray& array)
{
    if (model && array.materials && array.count)
        ModelApplyMaterials(model, array.materials, array.count);
}

}  // namespace

bool LayOutTL3DContainer(const void* data, uint32_t size, TL3DLayout& layout)
{
    // Cleared before the first test, so a refused container leaves no pointers from an earlier
    // call.
    layout = {};
    if (!IsTL3DData(data, size))
        return false;
    const uint8_t* bytes = Bytes(data);
    const uint32_t animationSize = LoadU32(bytes + 8);
    const uint32_t archiveSize = LoadU32(bytes + 12);
    const uint32_t modelSize = LoadU32(bytes + 16);
    // The sum is taken in 64 bits because four values near the 32-bit limit could wrap to a small
    // number and pass. With parts of 100, 50 and 200 bytes the data must hold at least 370; bytes
    // beyond that are accepted and ignored.
    if (uint64_t(20) + animationSize + archiveSize + modelSize > size)
        return false;
    const uint8_t* at = bytes + 20;
    if (animationSize) {
        layout.animation = at;
        layout.animationSize = animationSize;
    }
    // The parts lie back to back as animation, archive, model. A size of 0 moves nothing, so the
    // next part begins at the same place.
    at += animationSize;
    if (archiveSize) {
        layout.materialArchive = at;
        layout.materialArchiveSize = archiveSize;
    }
    at += archiveSize;
    if (modelSize) {
        layout.modelBlob = at;
        layout.modelSize = modelSize;
    }
    return true;
}

bool LayOutT3DDContainer(const void* data, uint32_t size, T3DDLayout& layout)
{
    layout = {};
    if (!IsT3DDData(data, size))
        return false;
    const uint8_t* bytes = Bytes(data);
    // The head gives the list size before the model size, although the model comes first in the
    // data.
    const uint32_t listSize = LoadU32(bytes + 12);
    const uint32_t modelSize = LoadU32(bytes + 16);
    if (uint64_t(20) + modelSize + listSize > size)
        return false;
    // Set even when the model size is 0, unlike in the TL3D layout, so ReadT3DDContainer goes on
    // to the constructor in that case too.
    layout.modelBlob = bytes + 20;
    layout.modelSize = modelSize;
    if (listSize) {
        // The list's last two bytes count as NUL, so the walk ends inside it; a copy keeps the
        // file's bytes as they are.
        std::vector<char> list(bytes + 20 + modelSize, bytes + 20 + modelSize + listSize);
        list[listSize - 1] = '\0';
        if (listSize >= 2)
            list[listSize - 2] = '\0';
        // For "a.mat", NUL, "b.mat", NUL, NUL (13 bytes) the position goes 0, 6, 12 and the walk
        // stops at the NUL there. A list of one or two bytes yields no names.
        for (size_t at = 0; at < listSize && list[at] != '\0';) {
            const std::string name(&list[at]);
            at += name.size() + 1;
            layout.materialFiles.push_back(name);
        }
    }
    // Cannot wrap, since the check above showed the sum to be at most size. With a model of 100
    // bytes and a list of 30 the animation begins at 150 and takes all that is left.
    const uint32_t animationAt = 20 + modelSize + listSize;
    if (animationAt < size) {
        layout.animation = bytes + animationAt;
        layout.animationSize = size - animationAt;
    }
    return true;
}

bool LayOutChunkedObjectContainer(const void* data, uint32_t size, ChunkedObjectLayout& layout)
{
    layout = {};
    if (!IsChunkedObjectData(data, size))
        return false;
    const uint8_t* bytes = Bytes(data);
    const uint32_t payloadSize = LoadU32(bytes + 8);
    const uint32_t namesSize = LoadU32(bytes + 12);
    // Subtracting from size avoids a sum that could wrap. IsChunkedObjectData has made sure of the
    // 48 head bytes, and after this test payloadAt is at most size, which the next subtraction
    // needs. With 1000 bytes and 52 of names, the payload starts at 100 and may take up to 900.
    if (namesSize > size - 48)
        return false;
    const uint32_t payloadAt = 48 + namesSize;
    if (payloadSize > size - payloadAt)
        return false;
    if (namesSize) {
        layout.textureNames = reinterpret_cast<const char*>(bytes + 48);
        layout.textureNamesSize = namesSize;
    }
    layout.payload = bytes + payloadAt;
    layout.payloadSize = payloadSize;
    return true;
}

// Sums the sizes first and copies second, so the buffer is allocated once. Entries hold offsets
// and not pointers, so they stay valid when the copy is moved.
bool CopyChunkList(const LoadRecord& record, ChunkListCopy& copy)
{
    copy = {};
    if (!record.data || record.size < sizeof(ModelChunkList))
        return false;
    const auto* list = static_cast<const ModelChunkList*>(record.data);
    // A count without entries is refused, but a count of 0 with a null pointer is a valid empty
    // list.
    if (list->count && !list->entries)
        return false;
    uint64_t total = 0;
    for (uint32_t i = 0; i < list->count; ++i) {
        if (list->entries[i].data)
            total += list->entries[i].size;
    }
    // Offsets in the copy are 32 bits wide, so a larger total could not be addressed.
    if (total > UINT32_MAX)
        return false;
    copy.buffer.resize(static_cast<size_t>(total));
    copy.entries.reserve(list->count);
    uint32_t offset = 0;
    for (uint32_t i = 0; i < list->count; ++i) {
        const ModelTaggedBlock& entry = list->entries[i];
        // An entry without bytes is kept as an empty block.
        const uint32_t bytes = entry.data ? entry.size : 0;
        // Skipped for empty blocks, because memcpy must not be given a null pointer even for 0
        // bytes.
        if (bytes)
            std::memcpy(copy.buffer.data() + offset, entry.data, bytes);
        copy.entries.push_back({entry.tag, offset, bytes});
        offset += bytes;
    }
    return true;
}

bool LoadChunkList(const char* name, ChunkListCopy& copy)
{
    copy = {};
    AllGlobals_* engine = GetStartedEngine();
    if (!engine || !name)
        return false;
    LoadRecord* record = nullptr;
    if (engine->m_loaders.LoadCached(LOADER_TYPE_CHUNKS, name, &record) != 0 || !record)
        return false;
    // The blocks are reached through the record, so they are copied before it is unloaded. The
    // unload happens whether or not the copy worked.
    const bool copied = CopyChunkList(*record, copy);
    engine->m_loaders.Unload(record);
    return copied;
}

HRESULT ReadTL3DContainer(const void* data, uint32_t size, bool noSplit, LoadRecord* record, Model_** model)
{
    if (!model)
        return E_INVALIDARG;
    *model = nullptr;
    TL3DLayout layout;
    if (!LayOutTL3DContainer(data, size, layout))
        return E_FAIL;

    AnimationReference animation;
    ReadAnimation(layout.animation, layout.animationSize, animation);
    MaterialArray materials;
    if (layout.materialArchive &&
        FAILED(CreateMaterialsFromArchive(layout.materialArchive, layout.materialArchiveSize, &materials.materials,
                                          &materials.count, nullptr))) {
        // Clearing both makes a failed archive look like an absent one and keeps the destructor
        // from freeing whatever the failed call left behind.
        materials.materials = nullptr;
        materials.count = 0;
    }
    // A container without a model part is a success with a null *model; the animation and
    // materials read above are released on return.
    if (!layout.modelBlob)
        return S_OK;
    const HRESULT result =
        ConstructFromBlob(layout.modelBlob, layout.modelSize, noSplit, animation.animation, record, model);
    // A failed constructor can leave an object in *model. It gets no materials and stays there
    // beside the failure code.
    if (result >= 0)
        ApplyMaterials(*model, materials);
    return result;
}

HRESULT ReadT3DDContainer(const void* data, uint32_t size, const char* name, bool noSplit, LoadRecord* record,
                          Model_** model)
{
    if (!model)
        return E_INVALIDARG;
    *model = nullptr;
    T3DDLayout layout;
    if (!LayOutT3DDContainer(data, size, layout))
        return E_FAIL;

    AnimationReference animation;
    ReadAnimation(layout.animation, layout.animationSize, animation);
    MaterialArray materials;
    if (!layout.materialFiles.empty()) {
        materials.count = static_cast<UINT>(layout.materialFiles.size());
        // The trailing () makes each slot null before the first load.
        materials.materials = new Material_*[materials.count]();
        for (UINT i = 0; i < materials.count; ++i) {
            // A file that fails to load keeps its slot as null, so the materials after it keep
            // their index: if the second of three fails, the third is still in slot 2.
            if (FAILED(LoadMaterial(layout.materialFiles[i].c_str(), &materials.materials[i])))
                materials.materials[i] = nullptr;
        }
    }
    ChunkListCopy chunks;
    // The result is not needed: without an answer the copy is empty and the loop over its entries
    // does nothing.
    LoadChunkList(name, chunks);

    // The constructor gives the record's bytes back: nothing of the data is read after it.
    const HRESULT result =
        ConstructFromBlob(layout.modelBlob, layout.modelSize, noSplit, animation.animation, record, model);
    if (result >= 0)
        ApplyMaterials(*model, materials);
    // Unlike the materials, the tagged blocks are set on whatever object exists, also when its
    // constructor reported failure.
    if (*model) {
        for (const ObjectChunkEntry& chunk : chunks.entries)
            (*model)->SetExtraData(chunk.tag, chunks.buffer.data() + chunk.offset, chunk.size);
    }
    return result;
}

HRESULT ReadChunkedObjectContainer(const void* data, uint32_t size, const char* name, bool noSplit,
                                   LoadRecord* record, Model_** model)
{
    if (!model)
        return E_INVALIDARG;
    *model = nullptr;
    ChunkedObjectLayout layout;
    if (!LayOutChunkedObjectContainer(data, size, layout))
        return E_FAIL;
    ChunkListCopy chunks;
    LoadChunkList(name, chunks);
    // The blocks go in as entries with offsets plus the buffer those offsets refer to; both are
    // locals that end with this call.
    return BuildModelFromObjectPayload(layout.payload, layout.payloadSize, layout.textureNames, layout.textureNamesSize,
                                       chunks.buffer.data(), chunks.entries.data(),
                                       static_cast<uint32_t>(chunks.entries.size()), noSplit, record, model);
}
