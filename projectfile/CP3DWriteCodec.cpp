// The project writer: what it collects from the scene and the order of its records.
#include "projectfile/CP3DWriteCodec.h"

#include "projectfile/ImageRecord.h"
#include "projectfile/OutOfMemory.h"
#include "projectfile/ParallelWork.h"
#include "projectfile/R3ECodecSettings.h"
#include "projectfile/R3EFileWriter.h"
#include "projectfile/R3EFields.h"
#include "projectfile/ReadR3E.h"

#include "engine/core/Light_.h"
#include "engine/import/AnimationBlob.h"
#include "engine/import/Animation_.h"
#include "engine/render/BackgroundBlob.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "gdiplus/Gdiplus.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <utility>

using BlobStorageData = CP3DCodec::BlobStorageData;

namespace {

// Tags never copied from a model: its embedded animation (stored as record 3), the start view and
// two blocks of the model's own.
constexpr uint32_t kTagAnimation = 20;
constexpr uint32_t kTagModelData = 0x100;
constexpr uint32_t kTagModelData2 = 0x102;
// Unlike the tags above, this one and R3E_TAG_LEGACY_VIEWS are copied, but in a pass of their own:
// WriteFile names the pair as the include list at the head of the file and as the exclude list
// near its end, so no block is written twice.
constexpr uint32_t kTagLegacyViewsFirst = 0x110;

// An empty list contains nothing, so an empty exclude list excludes nothing.
bool Contains(std::initializer_list<uint32_t> list, uint32_t tag)
{
    return std::find(list.begin(), list.end(), tag) != list.end();
}

// Engine blobs and counted handles that go however the writing ends.
using HeldBlob = std::unique_ptr<uint8_t, void (*)(uint8_t*)>;
// The deleter passes the address of its own parameter because FreeArray takes a pointer to the
// pointer. A null blob is fine: unique_ptr runs no deleter for null.
HeldBlob HoldBlob(uint8_t* blob)
{
    return HeldBlob(blob, [](uint8_t* held) { FreeArray(&held); });
}
using HeldLight = std::unique_ptr<Light_, void (*)(Light_*)>;
HeldLight HoldLight(Light_* light)
{
    return HeldLight(light, [](Light_* held) { ReleaseLight(&held); });
}
using HeldModel = std::unique_ptr<Model_, void (*)(Model_*)>;
HeldModel HoldModel(Model_* model)
{
    return HeldModel(model, [](Model_* held) { ReleaseModel(&held); });
}

// A light's blob; empty where it has none. Memory that runs out throws.
std::vector<uint8_t> LightBlob(Light_* light)
{
    uint8_t* blob = nullptr;
    uint32_t size = 0;
    const HRESULT hr = LightSaveToBlob(light, &blob, &size);
    // Held before hr is looked at, so the blob is freed on the throw and on both returns below.
    const HeldBlob held = HoldBlob(blob);
    ThrowIfOutOfMemory(hr);
    if (FAILED(hr) || !blob)
        return {};
    return std::vector<uint8_t>(blob, blob + size);
}

}  // namespace

// A record is its type, the payload's size and the payload; the size does not count the two header
// fields. WriteObjectRecord writes the same layout by hand, so a change here has to be made there
// too.
void AppendRecord(BlobStorageData& records, uint32_t type, const BlobStorageData& payload)
{
    records.AppendU32(type);
    records.AppendU32(payload.Size());
    records.AppendStream(payload);
}

// Only the pointer to the parameters is kept. They must stay alive and unchanged until the codec
// is gone, because the picture jobs read them from other threads.
CP3DWriteCodec::CP3DWriteCodec(const t3dR3EParams* params, R3EProgressCallback progress)
    : m_params(params), m_progress(progress)
{
}

CP3DWriteCodec::~CP3DWriteCodec()
{
    m_pictureWork.reset();  // the pictures' jobs end before their bitmaps go
    for (R3EObjectEntry& entry : m_entries)
        ReleaseModel(&entry.model);
    // Only bitmaps still owned by the list are deleted here. One handed over to its
    // PictureEncodings has left a null behind.
    for (R3EImageEntry& image : m_images)
        delete image.bitmap;
}

// Has to run before CollectObjects, which looks its objects' lights up in m_lightMap. Null lights
// take no position: for A, null, B the map holds A at 1 and B at 2.
void CP3DWriteCodec::CollectLights(Light_* const* lights, uint32_t count)
{
    for (uint32_t i = 0; lights && i < count; ++i) {
        Light_* light = lights[i];
        if (!light)
            continue;
        const std::vector<uint8_t> blob = LightBlob(light);
        D3DXMATRIX transform;
        if (FAILED(LightGetTransform(light, &transform)))
            D3DXMatrixIdentity(&transform);
        // The blob's size goes first even when the blob is empty, so a light that could not be
        // saved still has a record and the positions of the later ones stay right.
        BlobStorageData record;
        record.AppendU32(uint32_t(blob.size()));
        record.Append(blob.data(), uint32_t(blob.size()));
        AppendMatrix(record, transform);
        m_lightBlobs.push_back(record.Bytes());
        // A light given twice is stored twice and found at its first position.
        m_lightMap.emplace(light, uint32_t(m_lightBlobs.size()));
    }
}

// Gives the one-based number of the object's light group in m_lightGroups, or 0 when there is no
// model or no light to store. The model tells how many lights there are; the lights themselves
// come from the object.
uint32_t CP3DWriteCodec::LightGroupOf(Object_* object, Model_* model)
{
    uint32_t count = 0;
    if (!model)
        return 0;
    const HRESULT counted = ModelGetLightRecords(model, &count, nullptr);
    ThrowIfOutOfMemory(counted);
    if (FAILED(counted) || count == 0)
        return 0;
    BlobStorageData group;
    for (uint32_t k = 0; k < count; ++k) {
        Light_* light = nullptr;
        const HRESULT got = ObjectGetModelLight(object, k, &light);
        const HeldLight held = HoldLight(light);
        ThrowIfOutOfMemory(got);
        if (FAILED(got) || !light)
            continue;
        const std::vector<uint8_t> blob = LightBlob(light);
        // The light's index is stored because failed or missing lights are skipped: of three
        // lights with the second missing, the group holds the entries 0 and 2.
        group.AppendU32(k);
        group.AppendU32(uint32_t(blob.size()));
        group.Append(blob.data(), uint32_t(blob.size()));
    }
    if (group.Size() == 0)
        return 0;
    // Groups with identical bytes are shared. With two groups stored, an object matching the
    // second gets 2, and one matching neither adds a third and gets 3.
    for (size_t i = 0; i < m_lightGroups.size(); ++i)
        if (m_lightGroups[i] == group.Bytes())
            return uint32_t(i + 1);
    m_lightGroups.push_back(group.Bytes());
    return uint32_t(m_lightGroups.size());
}

// Gathers objects that share a model into one entry with an instance for each object. Returns
// false as soon as the progress callback asks to stop.
bool CP3DWriteCodec::CollectObjects(Object_* const* objects, uint32_t count)
{
    for (uint32_t i = 0; objects && i < count; ++i) {
        Object_* object = objects[i];
        if (!object)
            continue;
        Model_* model = nullptr;
        if (FAILED(ObjectGetModel(object, &model)))
            model = nullptr;
        // The model's reference is the entry's once the list holds the entry.
        HeldModel heldModel = HoldModel(model);
        R3EInstance instance{};
        if (FAILED(ObjectGetWorldMatrix(object, &instance.placement)))
            D3DXMatrixIdentity(&instance.placement);
        instance.materialSet = GetMaterialSet(object);
        // The slot is the position in the caller's array, null objects included: for A, null, B
        // the slots are 0 and 2.
        instance.slot = i;
        instance.lightGroup = LightGroupOf(object, model);
        Light_* light = nullptr;
        const HRESULT lit = ObjectGetLight(object, &light);
        const HeldLight heldLight = HoldLight(light);
        ThrowIfOutOfMemory(lit);
        if (SUCCEEDED(lit) && light) {
            // A light that was not passed to CollectLights is not found, and the instance keeps
            // its initial value.
            const auto found = m_lightMap.find(light);
            if (found != m_lightMap.end())
                instance.light = found->second;
        }
        // Entries are matched by the model's pointer, so objects without a model also end up
        // together, in one entry whose model is null.
        const auto same = std::find_if(m_entries.begin(), m_entries.end(),
                                       [model](const R3EObjectEntry& e) { return e.model == model; });
        if (same != m_entries.end()) {
            same->instances.push_back(instance);
        } else {
            R3EObjectEntry entry;
            entry.model = model;
            entry.instances.push_back(instance);
            m_entries.push_back(std::move(entry));
            // Released only after push_back has succeeded; if that throws, heldModel still drops
            // the reference. When the model was already listed, heldModel keeps the extra
            // reference and drops it at the end of this pass.
            heldModel.release();
        }
        // The pictures this object brought are encoded while the next objects are collected.
        StartPictureEncodings();
        // Collecting covers the first tenth of the progress: with four objects it reports 0,
        // 0.025, 0.05 and 0.075. WriteFile goes on from 0.1.
        if (!Progress(float(i * 0.1 / count)))
            return false;
    }
    return true;
}

// Each job calls this as its last step. The bitmap goes only when no job is left and complete says
// that none will be added: a PNG job that ends before WriteFile has decided on JPEG 2000 brings
// jobs to 0 but leaves the pixels alone.
void CP3DWriteCodec::PictureEncodings::JobEnded()
{
    std::lock_guard<std::mutex> hold(counting);
    if (--jobs == 0 && complete)
        bitmap.reset();
}

// Starts the PNG encoding of the images listed since the last call. The size of m_pictureEncodings
// marks how far earlier calls came, so an element is added for an image without a bitmap as well;
// this keeps both lists on the same index.
void CP3DWriteCodec::StartPictureEncodings()
{
    for (size_t m = m_pictureEncodings.size(); m < m_images.size(); ++m) {
        m_pictureEncodings.push_back(std::make_unique<PictureEncodings>());
        R3EImageEntry& image = m_images[m];
        Gdiplus::Bitmap* bitmap = image.bitmap;
        if (!bitmap)
            continue;
        // The queue is made with the first bitmap, so a project without pictures has none and
        // WriteFile must test for null.
        if (!m_pictureWork)
            m_pictureWork = std::make_unique<WorkQueue>(R3ECodecThreads());
        // The jobs may keep this raw pointer: when the list grows, it moves the unique_ptrs and
        // not the objects they own.
        PictureEncodings* encodings = m_pictureEncodings.back().get();
        // The flags only ever come to forbid JPEG 2000: a picture that is not offered in it now
        // needs its pixels for the PNG file alone.
        encodings->jobs = 1;
        // No lock is needed for these fields, as the job that shares them is not queued yet.
        // Handing the bitmap over leaves a null in the list, which makes WriteFile pass the
        // picture over, and JobEnded frees the pixels right after the PNG encoding.
        if (!OffersJpeg2000(image, m_params)) {
            encodings->bitmap.reset(bitmap);
            encodings->complete = true;
            image.bitmap = nullptr;
        }
        m_pictureWork->Add([bitmap, encodings] {
            {
                // A GDI+ bitmap must not be used by two threads at once, so the PNG and JPEG-2000
                // jobs of one picture take turns on this lock.
                std::lock_guard<std::mutex> hold(encodings->busy);
                encodings->png = EncodeImagePng(bitmap);
            }
            encodings->JobEnded();
        });
    }
}

// With an include list, only the listed tags are written; without one, everything but the exclude
// list and the tags that are never copied. The blocks of an entry share one record of type 7, and
// an entry with nothing to write gets no record.
void CP3DWriteCodec::WriteTaggedBlocks(BlobStorageData& records, uint32_t entry,
                                       std::initializer_list<uint32_t> include,
                                       std::initializer_list<uint32_t> exclude)
{
    Model_* model = m_entries[entry].model;
    ModelTaggedBlock* blocks = nullptr;
    uint32_t count = 0;
    if (!model || FAILED(ModelGetTaggedBlocks(model, &blocks, &count)) || !blocks)
        return;
    BlobStorageData payload;
    for (uint32_t i = 0; i < count; ++i) {
        const ModelTaggedBlock& block = blocks[i];
        if (include.size()) {
            if (!Contains(include, block.tag))
                continue;
        } else if (Contains(exclude, block.tag) || block.tag == kTagAnimation || block.tag == kTagModelData ||
                   block.tag == R3E_TAG_START_VIEW || block.tag == kTagModelData2) {
            continue;
        }
        if (block.tag == kTagModelData2 || block.size == 0 || !block.data)
            continue;
        payload.AppendU32(block.tag);
        // The size counts the block's data alone, not the entry number that stands between the
        // two.
        payload.AppendU32(block.size);
        payload.AppendU32(entry);
        payload.Append(block.data, block.size);
    }
    if (payload.Size())
        AppendRecord(records, 7, payload);
}

// Runs on several threads at once for different entries, so it must only read the codec's members.
// An empty result means that the model is left out.
std::vector<uint8_t> CP3DWriteCodec::SaveModelBlob(uint32_t index) const
{
    const R3EObjectEntry& entry = m_entries[index];
    if (!entry.model)
        return {};
    const t3dR3EParams* p = m_params;
    const uint32_t flags = p ? p->flags : 0;
    // The tolerance counts only with its flag set and in mode 1; otherwise 0 is passed, as it is
    // for each bit count whose flag is missing.
    const float tolerance = p && (flags & R3E_PARAMS_MESH_TOLERANCE) && p->toleranceMode == 1 ? p->meshTolerance : 0.0f;
    uint8_t* blob = nullptr;
    uint32_t size = 0;
    std::vector<uint8_t> bytes;
    const HRESULT hr = ModelSaveToBlob(entry.model, flags & R3E_PARAMS_POSITION_BITS ? p->positionBits : 0,
                                       flags & R3E_PARAMS_NORMAL_BITS ? p->normalBits : 0,
                                       flags & R3E_PARAMS_TEXCOORD_BITS ? p->texCoordBits : 0, 0, tolerance, &blob,
                                       &size);
    const std::unique_ptr<uint8_t, void (*)(uint8_t*)> held(blob, [](uint8_t* data) { FreeModelBlob(&data); });
    // A model that cannot be saved is left out; one that memory did not suffice for fails the file.
    ThrowIfOutOfMemory(hr);
    if (SUCCEEDED(hr) && blob)
        bytes.assign(blob, blob + size);
    return bytes;
}

// Returns false when it has written nothing, and WriteFile then leaves out the entry's light
// record too.
bool CP3DWriteCodec::WriteObjectRecord(BlobStorageData& records, uint32_t index, const std::vector<uint8_t>& blob)
{
    const R3EObjectEntry& entry = m_entries[index];
    if (!entry.model || blob.empty())
        return false;
    const uint32_t size = uint32_t(blob.size());
    // The payload's fields, then the blob, which is copied once, straight into the records.
    BlobStorageData payload;
    payload.AppendU32(size);
    payload.AppendU32(uint32_t(entry.instances.size()));
    payload.AppendU32(R3E_INSTANCE_SIZE_WITH_GROUP);
    for (const R3EInstance& instance : entry.instances) {
        payload.AppendU32(instance.slot);
        payload.AppendU32(instance.materialSet);
        AppendMatrix(payload, instance.placement);
        payload.AppendU32(instance.lightGroup);
    }
    records.AppendU32(8);
    // The size has to cover both parts appended below, the fields and the blob, since AppendRecord
    // is not used here.
    records.AppendU32(payload.Size() + size);
    records.AppendStream(payload);
    records.Append(blob.data(), size);
    return true;
}

void CP3DWriteCodec::WriteObjectLights(BlobStorageData& records, uint32_t index)
{
    const R3EObjectEntry& entry = m_entries[index];
    BlobStorageData payload;
    payload.AppendU32(index);
    payload.AppendU32(uint32_t(entry.instances.size()));
    payload.AppendU32(4);
    // One light per instance, in the same order as the instances in the object record, because no
    // slot is stored with it.
    for (const R3EInstance& instance : entry.instances)
        payload.AppendU32(instance.light);
    const bool partSettings =
        m_params && (m_params->flags & R3E_PARAMS_LIGHT_SETTINGS) && m_params->lightSettings;
    // This byte tells whether part settings follow, so it is written in both cases.
    payload.AppendByte(partSettings ? 1 : 0);
    if (partSettings) {
        tolmVector<PartSettings> settings;
        ThrowIfOutOfMemory(ModelGetPartSettings(entry.model, &settings));
        payload.AppendU32(uint32_t(settings.Size()));
        payload.AppendU32(R3E_PART_SETTINGS_SIZE);
        for (const PartSettings& part : settings.GetArray())
            AppendPartSettings(payload, part);
    }
    AppendRecord(records, 10, payload);
}

void CP3DWriteCodec::WriteAnimation(BlobStorageData& records, uint32_t index)
{
    Animation_* animation = nullptr;
    Model_* model = m_entries[index].model;
    if (!model)
        return;
    const HRESULT got = ModelGetAnimation(model, &animation);
    const std::unique_ptr<Animation_, void (*)(Animation_*)> heldAnimation(
        animation, [](Animation_* held) { ReleaseAnimation(&held); });
    ThrowIfOutOfMemory(got);
    if (FAILED(got) || !animation)
        return;
    uint8_t* blob = nullptr;
    uint32_t size = 0;
    const HRESULT saved = AnimationSaveToBlob(animation, &blob, &size);
    const std::unique_ptr<uint8_t, void (*)(uint8_t*)> heldBlob(blob,
                                                                [](uint8_t* data) { FreeBackgroundBlob(&data); });
    ThrowIfOutOfMemory(saved);
    if (SUCCEEDED(saved) && blob && size) {
        BlobStorageData payload;
        payload.AppendU32(index);
        payload.Append(blob, size);
        AppendRecord(records, 3, payload);
    }
}

// Writes the groups of records in a fixed order, mostly as a chunk for each group. It can run only
// once per codec, since it moves the bitmaps and the encodings out of the lists. False means that
// the callback stopped it, a picture could not be written or the file could not be finished.
bool CP3DWriteCodec::WriteFile(const GUID& producer, uint8_t** block, uint32_t* size)
{
    const t3dR3EParams* p = m_params;
    const uint32_t flags = p ? p->flags : 0;
    R3EFileWriter file;
    BlobStorageData records;
    const auto flush = [&] {
        if (records.Size()) {
            file.WriteChunk(records);
            records.Clear();
        }
    };
    const uint32_t entries = uint32_t(m_entries.size());

    file.WriteFileHeader(producer, nullptr);
    // Not flushed here: these blocks go out with the next chunk, which is that of the objects when
    // no view or scene is written in between.
    for (uint32_t e = 0; e < entries; ++e)
        WriteTaggedBlocks(records, e, {kTagLegacyViewsFirst, R3E_TAG_LEGACY_VIEWS}, {});
    if (p) {
        if ((flags & R3E_PARAMS_START_VIEW) && p->startView.present) {
            WriteStartView(records, p->startView);
            flush();
        }
        if ((flags & R3E_PARAMS_VIEWPOINTS) && p->viewpoints) {
            WriteViewpoints(records, p->viewpointCount, p->viewpoints);
            flush();
        }
        if ((flags & R3E_PARAMS_SCENE) && p->scene) {
            WriteSceneChunk(records, *p->scene);
            flush();
        }
    }

    // The models' blobs and the pictures' encodings are much of the work, each item made on a
    // single thread exactly as it would be made alone. The pictures are encoded on threads of
    // their own: their PNG files from the moment the collection lists them, their JPEG-2000 code
    // streams once the scene records have completed the list and the flags that decide on them.
    // Meanwhile the blobs are made on the codec's threads and the object records are written and
    // compressed; the records take the results in file order.
    StartPictureEncodings();
    // From here on the image list must not grow, as the loops below rely on this count and on one
    // PictureEncodings for each image.
    const uint32_t images = uint32_t(m_images.size());
    for (uint32_t m = 0; m < images; ++m) {
        Gdiplus::Bitmap* bitmap = m_images[m].bitmap;
        if (!bitmap)
            continue;
        // Asked again because the scene records may have changed the flags since the PNG job was
        // started.
        const bool offered = OffersJpeg2000(m_images[m], m_params);
        PictureEncodings* encodings = m_pictureEncodings[m].get();
        {
            // The PNG job may be in JobEnded at this moment, so ownership, complete and jobs
            // change together under its lock. If it still runs, jobs goes from 1 to 2 and the last
            // job to end frees the bitmap. If it is done and no JPEG 2000 is wanted, no further
            // JobEnded will come, so the bitmap is freed here.
            std::lock_guard<std::mutex> hold(encodings->counting);
            encodings->bitmap.reset(bitmap);
            m_images[m].bitmap = nullptr;
            encodings->complete = true;
            if (offered)
                ++encodings->jobs;
            else if (encodings->jobs == 0)
                encodings->bitmap.reset();
        }
        // Queued only after jobs was raised, so a PNG job ending in between cannot free the bitmap
        // this job needs.
        if (offered)
            m_pictureWork->Add([bitmap, params = m_params, encodings] {
                {
                    std::lock_guard<std::mutex> hold(encodings->busy);
                    encodings->jpeg2000 = EncodeImageJpeg2000(bitmap, params);
                }
                encodings->JobEnded();
            });
    }
    // Sized beforehand so that each thread writes only its own element and no lock is needed.
    std::vector<std::vector<uint8_t>> modelBlobs(entries);
    RunParallel(entries, R3ECodecThreads(), [&](size_t e) { modelBlobs[e] = SaveModelBlob(uint32_t(e)); });

    // An estimate to spare the buffer repeated growth: what is already waiting, the blobs, and an
    // allowance for the fields. Two entries with three instances in all add 2 * 1024 + 3 * 128 =
    // 2432 bytes to the blobs.
    size_t objectBytes = records.Size();
    for (const R3EObjectEntry& entry : m_entries)
        objectBytes += 1024 + entry.instances.size() * 128;
    for (const std::vector<uint8_t>& blob : modelBlobs)
        objectBytes += blob.size();
    records.Reserve(objectBytes);
    for (uint32_t e = 0; e < entries; ++e) {
        if (WriteObjectRecord(records, e, modelBlobs[e]))
            WriteObjectLights(records, e);
        modelBlobs[e] = {};
        if (!Progress(float(0.1 + 0.2 * e / entries)))
            return false;
    }
    // The threshold is a percentage on top of 1: a value of 5 gives the factor 1.05. With
    // alwaysCompress set it is ignored.
    if (p && (flags & R3E_PARAMS_STORE_THRESHOLD) && !p->alwaysCompress)
        file.WriteChunkOrStored(records, p->storeThreshold / 100.0f + 1.0f);
    else
        file.WriteChunk(records);
    records.Clear();

    const uint32_t archives = uint32_t(m_materialArchives.size());
    for (uint32_t a = 0; a < archives; ++a) {
        BlobStorageData payload;
        payload.Append(m_materialArchives[a].data(), uint32_t(m_materialArchives[a].size()));
        AppendRecord(records, 2, payload);
        if (!Progress(float(0.3 + 0.1 * a / archives)))
            return false;
    }
    flush();
    // The order must stay that of m_lightGroups, because the instances refer to a group by its
    // position.
    for (const std::vector<uint8_t>& group : m_lightGroups) {
        BlobStorageData payload;
        payload.Append(group.data(), uint32_t(group.size()));
        AppendRecord(records, 9, payload);
    }
    flush();
    // Here too the order carries meaning: the object light records hold positions in this list.
    for (const std::vector<uint8_t>& light : m_lightBlobs) {
        BlobStorageData payload;
        payload.Append(light.data(), uint32_t(light.size()));
        AppendRecord(records, 12, payload);
    }
    flush();
    for (uint32_t e = 0; e < entries; ++e) {
        WriteAnimation(records, e);
        if (!Progress(float(0.4 + 0.1 * e / entries)))
            return false;
    }
    flush();
    // The jobs fill png and jpeg2000, so they must all have ended before the sizes are read and
    // the results moved out below.
    if (m_pictureWork)
        m_pictureWork->Finish();
    size_t imageBytes = records.Size();
    // Only the larger of a picture's two encodings is counted.
    for (uint32_t m = 0; m < images; ++m)
        imageBytes += 1024 + m_images[m].storedName.size() +
                      std::max(m_pictureEncodings[m]->png.size(), m_pictureEncodings[m]->jpeg2000.size());
    records.Reserve(imageBytes);
    for (uint32_t m = 0; m < images; ++m) {
        // Moved into a local, so a picture's encodings are freed once its record is written
        // instead of staying until the end.
        R3EImageEncodings encodings;
        encodings.png = std::move(m_pictureEncodings[m]->png);
        encodings.jpeg2000 = std::move(m_pictureEncodings[m]->jpeg2000);
        if (!WriteImageRecord(records, m_images[m], m_params, encodings))
            return false;
        if (!Progress(float(0.5 + 0.5 * m / images)))
            return false;
    }
    flush();
    for (uint32_t e = 0; e < entries; ++e)
        WriteTaggedBlocks(records, e, {}, {kTagLegacyViewsFirst, R3E_TAG_LEGACY_VIEWS});
    flush();
    if (p) {
        if ((flags & R3E_PARAMS_LIGHT_SETTINGS) && p->lightSettings) {
            WriteLightSettings(records, *p->lightSettings);
            flush();
        }
        if ((flags & R3E_PARAMS_FLOOR_TABLES) && p->floorTables) {
            WriteFloorTables(records, *p->floorTables);
            flush();
        }
    }
    if (!file.Finish(block, size))
        return false;
    // The answer is ignored, since the file is complete and there is nothing left to stop.
    Progress(1.0f);
    return true;
}

HRESULT WriteR3E(Object_* const* objects, uint32_t objectCount, Light_* const* lights, uint32_t lightCount,
                 const t3dR3EParams* params, uint8_t** block, uint32_t* size, ItolmVector<std::string>* networkNames,
                 const GUID& producerId, R3EProgressCallback progress)
{
    if (!block || !size)
        return E_POINTER;
    *block = nullptr;
    *size = 0;
    // The codec lives inside the try block, so its jobs have ended and its references are gone
    // before the handler runs.
    try {
        CP3DWriteCodec codec(params, progress);
        codec.CollectLights(lights, lightCount);
        if (!codec.CollectObjects(objects, objectCount))
            return E_FAIL;
        if (!codec.WriteFile(producerId, block, size))
            return E_FAIL;
        if (networkNames)
            codec.CollectNetworkNames(*networkNames);
    } catch (const std::bad_alloc&) {
        // Memory can also run out in CollectNetworkNames, after the block has been made, so it is
        // freed here and the caller gets no file along with the error.
        FreeR3EBuffer(block);
        *size = 0;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
