// The project reader: the record dispatcher, the records of objects, materials, animations and
// lights, and the objects built from them.
#include "projectfile/CP3DReadCodec.h"

#include "projectfile/ReadR3E.h"

#include "projectfile/ImageRecord.h"
#include "projectfile/OutOfMemory.h"
#include "projectfile/R3ECodecSettings.h"
#include "projectfile/R3EFields.h"

#include "engine/core/Light_.h"
#include "engine/core/MaterialFunctions.h"
#include "engine/core/TextureFunctions.h"
#include "engine/import/AnimationBlob.h"
#include "engine/import/Animation_.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/render/MaterialArchive.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Object_.h"

#include <algorithm>
#include <new>

using BlobStorageData = CP3DCodec::BlobStorageData;

namespace {

// Slots beyond this are taken as damage: the object list would need billions of empty entries.
// Fuzz builds set a smaller limit: four million entries filled one by one cost seconds there.
#ifndef PROJECTFILE_MAX_SLOT
#define PROJECTFILE_MAX_SLOT ((1u << 22) - 1)
#endif
// The limit is inclusive. By default slot 4194303 is the last one accepted, which makes
// BuildObjects fill a list of 4194304 entries. An instance beyond it is dropped, not moved to
// another slot.
constexpr uint32_t kMaxSlot = PROJECTFILE_MAX_SLOT;

// A model from the next size bytes of the payload (not consumed), or null.
Model_* ModelFromBlob(BlobStorageData& payload, uint32_t size)
{
    // The bounds are checked before the pointer is formed, because the size comes straight from
    // the record. A zero or oversized blob is an object without a model, not an error that ends
    // the read.
    if (size == 0 || size > payload.Remaining())
        return nullptr;
    Model_* model = nullptr;
    const HRESULT hr = CreateModelFromBlob(payload.Data() + payload.Position(), size, 0, nullptr, &model);
    if (FAILED(hr))
        ReleaseModel(&model);
    // Memory ran short for it: not a blob that makes no model, so the read does not go on without it.
    if (hr == E_OUTOFMEMORY)
        throw std::bad_alloc();
    return model;
}

// Releases the lights of a group that the reader does not keep.
template <typename Group>
void ReleaseGroup(Group& group)
{
    // Groups may hold null lights, since a light that could not be made still gets its entry. The
    // clear afterwards leaves no pointers behind that could be released a second time.
    for (auto& pair : group)
        if (pair.first)
            ReleaseLight(&pair.first);
    group.clear();
}

// Makes a light from the next size bytes without consuming them, so callers skip by the recorded
// size whatever the loader reports as used. Null means an empty, cut or unusable blob; running out
// of memory throws, after a half-made light has been released.
Light_* LightFromBlob(BlobStorageData& payload, uint32_t size)
{
    if (size == 0 || size > payload.Remaining())
        return nullptr;
    Light_* light = nullptr;
    uint32_t used = 0;
    const HRESULT hr = CreateLightFromBlob(payload.Data() + payload.Position(), &light, &used, size);
    if (FAILED(hr) && light)
        ReleaseLight(&light);
    ThrowIfOutOfMemory(hr);
    return light;
}

}  // namespace

// With one codec thread m_modelBuilds stays null, and that null is what the other methods test:
// models and images are then made inline and both pending lists stay empty.
CP3DReadCodec::CP3DReadCodec(CTempBlobLoader** blobContainer) : m_blobContainer(blobContainer)
{
    if (const unsigned threads = R3ECodecThreads(); threads > 1) {
        m_modelBuilds = std::make_unique<ModelBuilds>(threads);
        // As many pictures as there are threads to decode them: decoded textures do not pile up
        // ahead of the reader, and the chunks their records lie in are let go soon.
        m_picturesAheadLimit = threads;
    }
}

CP3DReadCodec::~CP3DReadCodec()
{
    // The builds go before the pending images because the image jobs hold bare pointers to the
    // PendingImage objects in that list.
    m_modelBuilds.reset();  // releases the models of builds nobody took
    m_pendingImages.clear();
    if (m_environment)
        FreeR3EEnvironment(m_environment.get());
    for (auto& [index, entry] : m_entries)
        ReleaseModel(&entry.model);
    for (R3EMaterialSet& set : m_materialSets)
        ReleaseSetMaterials(set);
    for (LightGroup& group : m_lightGroups)
        for (auto& pair : group)
            if (pair.first)
                ReleaseLight(&pair.first);
    for (Light_*& light : m_lights)
        if (light)
            ReleaseLight(&light);
    for (Texture_*& texture : m_textures)
        ReleaseTexture(&texture);
}

namespace {

// Records that never look a texture up by name: the textures of image records before them may
// still be in the making.
bool NeedsNoTextures(uint32_t type)
{
    // A type that is not listed gets the answer that makes it wait, so a new record type has to be
    // added here only once it is known to do without textures.
    switch (type) {
    case R3E_RECORD_OBJECT_OLDEST:
    case R3E_RECORD_MATERIAL_ARCHIVE:
    case R3E_RECORD_ANIMATION:
    case R3E_RECORD_IMAGE_OLD:
    case R3E_RECORD_OBJECT:
    case R3E_RECORD_IMAGE:
    case R3E_RECORD_TAGGED_BLOCKS:
    case R3E_RECORD_OBJECT_SIZED:
    case R3E_RECORD_PART_SETTINGS:
    case R3E_RECORD_VIEWPOINT_EXTRAS:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Takes the records in file order. Images still decoding are first settled as far as the new
// record needs: for one that uses no textures only those already done are taken over, while the
// others wait until every earlier image has its texture.
void CP3DReadCodec::OnRecord(uint32_t type, BlobStorageData& payload)
{
    if (!m_pendingImages.empty()) {
        if (NeedsNoTextures(type))
            ApplyDecodedImages();
        else
            FinishTextures();
    }
    switch (type) {
    case 1:
    case 5:
    case 8:
        ReadObject(type, payload);
        break;
    case 2:
        ReadMaterialArchive(payload);
        break;
    case 3:
        ReadAnimation(payload);
        break;
    case 4:
    case 6:
        ReadImage(type == 4, payload);
        break;
    case 7:
        ReadTaggedBlocks(payload);
        break;
    case 9:
        ReadLightGroup(payload);
        break;
    case 10:
        ReadObjectLights(payload);
        break;
    case 11:
        ReadLightSettings(payload);
        break;
    case 12:
        ReadLight(payload);
        break;
    case 13:
        ReadEnvironment(payload);
        break;
    case 14:
        ReadFloorTables(payload);
        break;
    case 15:
        // The last one counts; it is applied when the viewpoints are handed out.
        m_viewpointExtras = payload.Kept();
        m_hasViewpointExtras = true;
        break;
    default:
        break;
    }
}

// Reads one object. In the oldest form the model blob comes between its size and the instances; in
// the newer forms the instances come first and the blob last. The entry exists even when its model
// or instances cannot be read, so the numbers of later objects do not shift.
void CP3DReadCodec::ReadObject(uint32_t type, BlobStorageData& payload)
{
    // The oldest form appends an entry; the newer ones fill the entries in the order of their
    // records, next to entries that tagged blocks may have made before.
    uint32_t index;
    // The oldest form goes after the highest index in use: with entries 0 and 4 present it makes
    // entry 5. The newer forms count from 0 on their own, so they may meet an entry that already
    // holds tagged blocks and add to it.
    if (type == 1)
        index = m_entries.empty() ? 0 : m_entries.rbegin()->first + 1;
    else
        index = m_objectCount++;
    R3EObjectEntry& entry = m_entries[index];

    const uint32_t modelSize = payload.ReadU32(0);
    if (type == 1) {
        SetModelFromBlob(index, payload, modelSize);
        if (!payload.Skip(modelSize))
            return;
    }
    const uint32_t count = payload.ReadU32(0);
    const uint32_t instanceSize = type == 8 ? payload.ReadU32(0) : R3E_INSTANCE_SIZE;
    // The size stored in a type 8 record only tells whether a light group number follows the
    // placement; without one the group stays 0, which means none.
    const bool withGroup = instanceSize > R3E_INSTANCE_SIZE;
    const uint32_t stored = withGroup ? R3E_INSTANCE_SIZE_WITH_GROUP : R3E_INSTANCE_SIZE;
    // The check against what remains ends the loop on a cut record, so a huge count costs nothing
    // beyond the instances that are really there.
    for (uint32_t i = 0; i < count && payload.Remaining() >= stored; ++i) {
        R3EInstance instance{};
        instance.slot = payload.ReadU32(0);
        instance.materialSet = payload.ReadU32(0);
        ReadMatrix(payload, instance.placement);
        if (withGroup)
            instance.lightGroup = payload.ReadU32(0);
        entry.instances.push_back(instance);
    }
    if (type != 1) {
        SetModelFromBlob(index, payload, modelSize);
        payload.Skip(modelSize);
    }
}

// Gives the entry a new model, built on a codec thread when there are any. The payload is not
// consumed here; the caller skips the blob. A size of 0 or one past the end takes the inline path
// and leaves the entry with no model.
void CP3DReadCodec::SetModelFromBlob(uint32_t index, BlobStorageData& payload, uint32_t size)
{
    // This settles a build still pending for the index, along with the work queued on it, so that
    // the work reaches the model it was meant for and not the one that replaces it.
    Model_* replaced = ModelOf(index);
    R3EObjectEntry& entry = m_entries[index];
    if (m_modelBuilds && size != 0 && size <= payload.Remaining()) {
        ReleaseModel(&replaced);
        entry.model = nullptr;
        m_pendingModels[index] = PendingModel{m_modelBuilds->Start(payload.Shared(size)), {}};
        return;
    }
    Model_* model = ModelFromBlob(payload, size);
    // The old model is let go only after the new one is made: when ModelFromBlob throws, the entry
    // still owns what it had.
    ReleaseModel(&entry.model);
    entry.model = model;
}

// Gives the entry's model, waiting for its build if one is pending. The queued work then runs in
// the order it was queued, once the model is in its entry; if the build gave no model, the work is
// dropped. An unknown index gives null and makes no entry.
Model_* CP3DReadCodec::ModelOf(uint32_t index)
{
    const auto pending = m_pendingModels.find(index);
    if (pending != m_pendingModels.end()) {
        // The pending entry is moved out and erased before the ticket is taken, so the same ticket
        // cannot be taken twice and the work cannot run twice.
        PendingModel waiting = std::move(pending->second);
        m_pendingModels.erase(pending);
        Model_* model = m_modelBuilds->Take(waiting.ticket);
        m_entries[index].model = model;
        for (const auto& work : waiting.then)
            if (model)
                work(model);
    }
    const auto entry = m_entries.find(index);
    return entry != m_entries.end() ? entry->second.model : nullptr;
}

// Runs the work on the model now, or queues it while the model is being built, so that reading
// need not wait. For example, an animation for object 0 that follows its record is queued, and
// ModelOf(0) applies it later. Without a model the work is dropped, so it must own whatever it
// uses.
void CP3DReadCodec::WithModel(uint32_t index, std::function<void(Model_*)> work)
{
    const auto pending = m_pendingModels.find(index);
    if (pending != m_pendingModels.end())
        pending->second.then.push_back(std::move(work));
    else if (Model_* model = ModelOf(index))
        work(model);
}

// Turns the image at the front of the list into a texture on the reader's thread. The list must
// not be empty. The job has written to the image's payload and decoding, so its ticket is taken
// before either is used, and the payload is set back to its start because the job moved the
// position.
void CP3DReadCodec::ApplyOldestImage()
{
    std::unique_ptr<PendingImage> image = std::move(m_pendingImages.front());
    m_pendingImages.pop_front();
    m_modelBuilds->Take(image->ticket);
    image->payload.Seek(0);
    Texture_* texture = nullptr;
    const bool read = ReadImageRecord(image->oldForm, image->payload, m_blobContainer, &texture, &image->decoding);
    if (image->decoding.picture.Taken() || image->decoding.fromJpeg2000.Taken())
        ++m_picturesTaken;
    if (!read)
        return;
    KeepTexture(texture);
}

void CP3DReadCodec::ApplyDecodedImages()
{
    // Stops at the first image that is not done, even when later ones are, so that textures enter
    // the list in record order. With A done, B running and C done, only A is taken over; C waits
    // for B.
    while (!m_pendingImages.empty() && m_modelBuilds->Done(m_pendingImages.front()->ticket))
        ApplyOldestImage();
}

void CP3DReadCodec::FinishTextures()
{
    while (!m_pendingImages.empty())
        ApplyOldestImage();
}

void CP3DReadCodec::FinishModels()
{
    FinishTextures();
    // Each ModelOf call erases the pending entry it settles, so the loop ends when the map is
    // empty.
    while (!m_pendingModels.empty())
        ModelOf(m_pendingModels.begin()->first);
}

// Keeps the archive and reads only its names; the materials are decoded when SetMaterials first
// needs them. The set is added even when the names cannot be read, because instances refer to sets
// by their position.
void CP3DReadCodec::ReadMaterialArchive(BlobStorageData& payload)
{
    R3EMaterialSet set;
    set.archive = payload.Kept();
    char** names = nullptr;
    UINT count = 0;
    const HRESULT hr =
        set.archive.Size() ? MaterialArchiveGetNames(set.archive.Data(), set.archive.Size(), &names, &count) : E_FAIL;
    // The guard is in place before anything below can throw, so the name array is freed on every
    // way out.
    std::unique_ptr<char*, void (*)(char**)> held(names, [](char** list) { FreeArray(&list); });
    ThrowIfOutOfMemory(hr);
    if (SUCCEEDED(hr) && names) {
        // A missing name becomes an empty string, so each name keeps the index of its material.
        for (UINT i = 0; i < count; ++i)
            set.names.emplace_back(names[i] ? names[i] : "");
    }
    m_materialSets.push_back(std::move(set));
}

void CP3DReadCodec::ReadAnimation(BlobStorageData& payload)
{
    if (payload.Remaining() < 4)
        return;
    const uint32_t index = payload.ReadU32(0);
    Animation_* animation = nullptr;
    uint32_t used = 0;
    const HRESULT hr = payload.Remaining() ? CreateAnimationFromBlob(payload.Data() + payload.Position(),
                                                                     payload.Remaining(), &animation, &used)
                                           : E_FAIL;
    // An animation that cannot be made is left out and reading goes on; only a shortage of memory
    // ends it. Whatever was made is released before that throw.
    if (FAILED(hr) || !animation) {
        ReleaseAnimation(&animation);
        ThrowIfOutOfMemory(hr);
        return;
    }
    payload.Skip(std::min(used, payload.Remaining()));
    // The work holds a reference of its own until it is done or dropped.
    std::shared_ptr<Animation_> held(animation, [](Animation_* a) { ReleaseAnimation(&a); });
    // The function object must be copyable, hence the shared pointer: the last copy of the work to
    // go releases the reader's reference, whether the work ran or was dropped.
    WithModel(index, [held](Model_* model) { ThrowIfOutOfMemory(ModelSetAnimation(model, held.get())); });
}

void CP3DReadCodec::ReadTaggedBlocks(BlobStorageData& payload)
{
    // A block is 12 bytes of tag, size and index followed by its data, so a block with 5 data
    // bytes takes 17. One whose size passes the end is dropped with all that follows it, since the
    // next header could not be found.
    while (payload.Remaining() >= 12) {
        R3ETaggedBlock block;
        block.tag = payload.ReadU32(0);
        const uint32_t size = payload.ReadU32(0);
        const uint32_t index = payload.ReadU32(0);
        if (size > payload.Remaining())
            return;
        block.data.assign(payload.Data() + payload.Position(), payload.Data() + payload.Position() + size);
        payload.Skip(size);
        // The index may name an object whose record has not come yet; this makes the entry, and
        // ReadObject fills in the rest later.
        m_entries[index].taggedBlocks.push_back(std::move(block));
    }
}

// Each light is stored as an index, a size and its blob. A light that cannot be made still takes
// its place in the group as null.
void CP3DReadCodec::ReadLightGroup(BlobStorageData& payload)
{
    LightGroup group;
    while (payload.Remaining() >= 8) {
        const uint32_t index = payload.ReadU32(0);
        const uint32_t size = payload.ReadU32(0);
        if (size > payload.Remaining())
            break;
        Light_* light = LightFromBlob(payload, size);
        payload.Skip(size);
        try {
            // Until the pair is in the group nothing else owns the light, so a failure here
            // releases it separately from those already in the group.
            group.emplace_back(light, index);
        } catch (const std::bad_alloc&) {
            if (light)
                ReleaseLight(&light);
            ReleaseGroup(group);
            throw;
        }
    }
    try {
        // When the list cannot grow, the push has no effect and the group still holds its lights,
        // so they are released here.
        m_lightGroups.push_back(std::move(group));
    } catch (const std::bad_alloc&) {
        ReleaseGroup(group);
        throw;
    }
}

// The record is a 12-byte head of index, count and stride, then count light numbers one stride
// apart, then a flag byte and the optional part settings. A light number counts from 1, with 0 for
// none.
void CP3DReadCodec::ReadObjectLights(BlobStorageData& payload)
{
    if (payload.Remaining() < 12)
        return;
    const uint32_t index = payload.ReadU32(0);
    const uint32_t count = payload.ReadU32(0);
    const uint32_t stride = payload.ReadU32(0);
    // Looked up with find, so a record for an object that does not exist makes no entry.
    const auto it = m_entries.find(index);
    if (it == m_entries.end())
        return;
    R3EObjectEntry& entry = it->second;
    const uint64_t start = payload.Position();
    const uint64_t applied = std::min<uint64_t>(count, entry.instances.size());
    for (uint64_t i = 0; i < applied; ++i) {
        // Computed in 64 bits because count and stride are both taken from the file: their product
        // plus the start can pass 32 bits but still fits in 64, so the comparison with the size
        // cannot be fooled by a wrap.
        const uint64_t at = start + i * stride;
        if (at >= payload.Size())
            break;
        payload.Seek(static_cast<uint32_t>(at));
        entry.instances[i].light = payload.ReadU32(0);
    }
    // The part settings follow all the lights the record names.
    const uint64_t flagAt = start + uint64_t(count) * stride;
    // The place of the flag follows from the recorded count, not from the lights applied. With
    // count 3, stride 4 and only 2 instances, the lights at 12 and 16 are used, the one at 20 is
    // passed over and the flag is at 24.
    if (flagAt >= payload.Size())
        return;
    payload.Seek(static_cast<uint32_t>(flagAt));
    if (payload.ReadByte(0) == 0 || payload.Remaining() < 8)
        return;
    const uint32_t parts = payload.ReadU32(0);
    const uint32_t recordSize = payload.ReadU32(0);
    // A larger record size is accepted: the fields known here are read and the seek at the end of
    // each round passes over the rest. A smaller one could not hold them.
    if (recordSize < R3E_PART_SETTINGS_SIZE)
        return;
    tolmVector<PartSettings> settings;
    for (uint32_t p = 0; p < parts; ++p) {
        const uint32_t recordStart = payload.Position();
        PartSettings part;
        if (recordSize > payload.Remaining() || !ReadPartSettings(payload, part))
            return;  // a cut list would be refused by the model anyway
        settings.PushBack(part);
        payload.Seek(recordStart + recordSize);
    }
    // The settings move into the work because it may run long after this method has returned, when
    // the model's build is taken.
    WithModel(index, [settings = std::move(settings)](Model_* model) mutable {
        ThrowIfOutOfMemory(ModelSetPartSettings(model, &settings));
    });
}

void CP3DReadCodec::ReadLight(BlobStorageData& payload)
{
    const uint32_t size = payload.ReadU32(0);
    // The light is the reader's once it is in the list; memory that runs out before lets it go.
    std::unique_ptr<Light_, void (*)(Light_*)> light(LightFromBlob(payload, size),
                                                     [](Light_* held) { ReleaseLight(&held); });
    // A size past the end leaves the payload where it was and the light null. The transform is
    // then not read, but the empty light still gets its place in the list.
    if (payload.Skip(size)) {
        D3DXMATRIX transform;
        if (light && ReadMatrix(payload, transform))
            ThrowIfOutOfMemory(LightSetTransform(light.get(), &transform));
    }
    // Kept also when empty: lights are referred to by their position.
    m_lights.push_back(light.get());
    light.release();
}

// With codec threads the image is prepared on one of them and its texture is made later on the
// reader's thread, in record order; without them both happen here.
void CP3DReadCodec::ReadImage(bool oldForm, BlobStorageData& payload)
{
    if (m_modelBuilds) {
        auto image = std::make_unique<PendingImage>();
        image->oldForm = oldForm;
        // The job outlives this call, so it works on a stream of its own that does not depend on
        // the caller's payload.
        image->payload = payload.Shared(payload.Remaining());
        // The bare pointer stays good when the unique_ptr is moved into the list, since the object
        // itself does not move.
        PendingImage* decoding = image.get();
        // From the record's start each time: the work is made again on this thread where memory ran
        // short for it on a builder's.
        image->ticket = m_modelBuilds->Start([decoding] {
            decoding->payload.Seek(0);
            // Clears what an earlier attempt may have left half done.
            decoding->decoding = R3EImageDecoding();
            PrepareImageRecord(decoding->oldForm, decoding->payload, decoding->decoding);
        });
        m_pendingImages.push_back(std::move(image));
        ApplyDecodedImages();
        // Past the limit the reader waits for the oldest image. With 4 threads the fifth pending
        // image makes it take over the first, which keeps the number of decoded pictures held at
        // once bounded.
        while (m_pendingImages.size() > m_picturesAheadLimit)
            ApplyOldestImage();
        return;
    }
    Texture_* texture = nullptr;
    if (!ReadImageRecord(oldForm, payload, m_blobContainer, &texture))
        return;
    KeepTexture(texture);
}

void CP3DReadCodec::KeepTexture(Texture_* texture)
{
    // The texture is the reader's once the list holds it; memory that runs out before lets it go.
    try {
        m_textures.push_back(texture);
    } catch (const std::bad_alloc&) {
        ReleaseTexture(&texture);
        throw;
    }
    // Called once the texture is the last one in m_textures, so an override can find it there.
    OnTextureRead();
}

// Frees the decoded materials and their copies but leaves the archive and the names, so that
// SetMaterials can decode the set again. The materials are freed first and then the arrays that
// held them; a set never decoded has null arrays, which delete[] accepts.
void CP3DReadCodec::ReleaseSetMaterials(R3EMaterialSet& set)
{
    if (set.materials && set.materialCount)
        FreeMaterialList(&set.materials, set.materialCount);
    delete[] set.materials;
    set.materials = nullptr;
    if (set.copies && set.materialCount)
        FreeMaterialList(&set.copies, set.materialCount);
    delete[] set.copies;
    set.copies = nullptr;
    set.materialCount = 0;
    set.decoded = false;
}

// Gives the materials of a set, decoded on first use, or copies made from their descriptions. The
// arrays stay the set's, so callers must not free them. When materials are decoded each time, the
// next call for the set frees the arrays handed out before.
Material_** CP3DReadCodec::SetMaterials(uint32_t number, bool copies, uint32_t* count)
{
    *count = 0;
    // Sets are numbered from 1: number 1 is the first archive of the file, and 0 means the
    // instance has no set.
    if (number == 0 || number > m_materialSets.size())
        return nullptr;
    R3EMaterialSet& set = m_materialSets[number - 1];
    if (set.decoded && DecodeMaterialsEachTime())
        ReleaseSetMaterials(set);
    if (!set.decoded) {
        // Set before the attempt, so an archive that cannot be decoded is not tried again for
        // every instance that uses it.
        set.decoded = true;
        UINT decoded = 0;
        const HRESULT hr = set.archive.Size() ? CreateMaterialsFromArchive(set.archive.Data(), set.archive.Size(),
                                                                           &set.materials, &decoded, nullptr)
                                              : E_FAIL;
        if (FAILED(hr)) {
            set.materials = nullptr;
            decoded = 0;
        }
        set.materialCount = decoded;
        ThrowIfOutOfMemory(hr);
    }
    if (!set.materials)
        return nullptr;
    if (copies && !set.copies) {
        // The array starts out as nulls, so that if memory runs out partway the copies made so far
        // can still be released with the set. A material that is null or has no usable description
        // leaves a null copy, and the others keep their index.
        set.copies = new Material_*[set.materialCount]();
        for (uint32_t i = 0; i < set.materialCount; ++i) {
            MaterialDescStruct_TYP* desc = nullptr;
            HRESULT hr = set.materials[i] ? MaterialGetDesc(set.materials[i], &desc) : S_OK;
            if (SUCCEEDED(hr) && desc)
                hr = CreateMaterialFromDesc(desc, &set.copies[i]);
            FreeMaterialDesc(&desc);
            ThrowIfOutOfMemory(hr);
        }
    }
    *count = set.materialCount;
    return copies ? set.copies : set.materials;
}

// Builds the object list from the entries, each instance at the slot it names. It runs after all
// records are read, since instances may refer to sets, groups and lights that come later in the
// file. The objects belong to the list as soon as they are placed in it.
void CP3DReadCodec::BuildObjects(ItolmVector<Object_*>& objects, bool copyMaterials)
{
    // The loops below read entry.model directly, which is only set once a pending build has been
    // taken.
    FinishModels();
    for (auto& [index, entry] : m_entries) {
        if (!entry.model)
            continue;
        for (R3ETaggedBlock& block : entry.taggedBlocks) {
            ModelTaggedBlock tagged = {block.tag, block.data.data(), uint32_t(block.data.size())};
            ThrowIfOutOfMemory(ModelAddTaggedBlock(entry.model, &tagged));
        }
        // Cleared once the model has them, so that building the objects again does not add them
        // twice.
        entry.taggedBlocks.clear();
    }

    // The list reaches the highest accepted slot, with nulls in the gaps: slots 2 and 5 give 6
    // entries, of which 0, 1, 3 and 4 are null. Without instances it has one null entry.
    uint32_t largest = 0;
    for (const auto& [index, entry] : m_entries)
        for (const R3EInstance& instance : entry.instances)
            if (instance.slot <= kMaxSlot)
                largest = std::max(largest, instance.slot);
    objects.Clear();
    objects.Reserve(size_t(largest) + 1);
    for (uint32_t i = 0; i <= largest; ++i)
        objects.PushBack(nullptr);

    for (auto& [index, entry] : m_entries) {
        Model_* model = entry.model;
        for (size_t d = 0; d < entry.instances.size(); ++d) {
            const R3EInstance& instance = entry.instances[d];
            if (instance.slot > kMaxSlot)
                continue;
            Object_* object = nullptr;
            // An instance without a model still takes its slot, with a null object, and replaces
            // whatever an earlier instance put there.
            const HRESULT made = model ? CreateObject(model, &object, &instance.placement) : S_OK;
            if (FAILED(made) && object)
                ReleaseObject(&object);
            ThrowIfOutOfMemory(made);
            // Where it stays: what goes wrong below releases it with the list.
            Object_** target = objects.Element(instance.slot);
            if (*target)
                ReleaseObject(target);  // two instances in one slot: the later one stays
            *target = object;
            if (object) {
                uint32_t count = 0;
                Material_** materials = SetMaterials(instance.materialSet, copyMaterials, &count);
                // The position in the set is the part number, so material m goes to part m and a
                // null material leaves its part as it is.
                for (uint32_t m = 0; m < count; ++m) {
                    if (!materials[m])
                        continue;
                    // The first object fills the model's empty parts; the others take overrides.
                    bool toModel = false;
                    if (d == 0) {
                        Material_* current = nullptr;
                        // Only whether the part has a material matters here, so the reference the
                        // model hands out is given back at once, before the result is checked.
                        const HRESULT got = ModelGetPartMaterial(model, m, &current);
                        toModel = SUCCEEDED(got) && !current;
                        if (current)
                            ReleaseMaterial(&current);
                        ThrowIfOutOfMemory(got);
                    }
                    // Either merges into a copy of the part's material, so nothing shared changes.
                    ThrowIfOutOfMemory(toModel ? ModelSetPartMaterial(model, m, materials[m])
                                               : ObjectSetPartMaterial(object, m, materials[m]));
                }
                // Groups count from 1: group 1 is m_lightGroups[0]. A number of 0 or one beyond
                // the list leaves the object without a group.
                if (instance.lightGroup && instance.lightGroup <= m_lightGroups.size())
                    for (const auto& [light, record] : m_lightGroups[instance.lightGroup - 1])
                        ThrowIfOutOfMemory(ObjectSetModelLight(object, record, light));
                if (instance.light && instance.light <= m_lights.size() && m_lights[instance.light - 1])
                    ThrowIfOutOfMemory(ObjectSetLight(object, m_lights[instance.light - 1]));
            }
        }
    }
    OnObjectsBuilt();
}

// Hands out the lights that could be read, each with a reference for the list on top of the
// reader's own. Positions close up: if the second of three lights is missing, the third comes out
// at index 1, so these indices are not the light numbers of the file.
void CP3DReadCodec::HandOutLights(ItolmVector<Light_*>& lights)
{
    for (Light_* light : m_lights) {
        if (!light)
            continue;  // a light that could not be read
        // The list's reference once it holds the light (growing it may run out of memory).
        lights.PushBack(light);
        LightAddRef(light);
    }
}
