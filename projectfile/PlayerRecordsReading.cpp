// The player's records as the reader takes them from a file: the views out of the tagged blocks,
// the viewpoint extras, the light settings, the environment and the floor tables.
#include "projectfile/CP3DReadCodec.h"

#include "projectfile/ReadR3E.h"

#include "projectfile/R3EFields.h"

#include "engine/render/BackG_.h"
#include "engine/render/BackgroundBlob.h"
#include "engine/render/Fog_.h"

#include <cmath>
#include <cstring>
#include <new>

using BlobStorageData = CP3DCodec::BlobStorageData;

namespace {

// The head's fields add up to this: five floats and integers before switch2, one after it, at four
// bytes each, and three single bytes, so 6 * 4 + 3 = 27.
constexpr uint32_t kLightSettingsHeadSize = 27;
// Two four-byte values and four single bytes, 2 * 4 + 4 = 12, as ReadLightSettings takes them.
constexpr uint32_t kLightSettingsEntrySize = 12;
// Four u32 values. An entry in the file may be longer, but not shorter.
constexpr uint32_t kFloorEntrySize = 16;

BlobStorageData StreamOf(const std::vector<uint8_t>& bytes)
{
    BlobStorageData stream;
    stream.Assign(bytes);
    return stream;
}

// Takes the fields in the order WriteStartView appends them, 44 bytes in all. Nothing here checks
// the length, so the caller has to compare the block's size first. The eye comes before the
// look-at point here; the legacy form has them the other way round.
void ReadStartView(const std::vector<uint8_t>& bytes, R3EStartView& view)
{
    BlobStorageData in = StreamOf(bytes);
    ReadFloats(in, view.eye, 3);
    ReadFloats(in, view.lookAt, 3);
    ReadFloats(in, view.up, 3);
    view.viewAngle = in.ReadFloat(0.0f);
    view.present = in.ReadByte(0);
    in.Read(view.reserved, 3);
}

// One viewpoint per 32-byte item: look-at point, eye, t and kind.
std::vector<R3EViewpoint> LegacyViews(const std::vector<uint8_t>& bytes)
{
    std::vector<R3EViewpoint> views;
    // A block that is empty or not a whole number of items yields no views at all, not the items
    // that would still fit.
    if (bytes.empty() || bytes.size() % R3E_LEGACY_VIEW_SIZE != 0)
        return views;
    BlobStorageData in = StreamOf(bytes);
    while (in.Remaining() >= R3E_LEGACY_VIEW_SIZE) {
        float lookAt[3], eye[3];
        ReadFloats(in, lookAt, 3);
        ReadFloats(in, eye, 3);
        const float t = in.ReadFloat(0.0f);
        const uint32_t kind = in.ReadU32(0);
        // The writer stores t = tan(w / d), with w half the window's width and d the distance from
        // eye to look-at point. The arctangent gives w / d back, and times d it is w again: for w
        // = 5 and d = 10 the file holds tan(0.5), about 0.546, and h = 10 * 0.5 = 5. This must
        // stay the inverse of the formula in WriteViewpoints.
        const float dx = eye[0] - lookAt[0], dy = eye[1] - lookAt[1], dz = eye[2] - lookAt[2];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float h = d * std::atan(t);
        R3EViewpoint view;
        ViewParamsStruct_TYP& c = view.camera;
        c.eye = {eye[0], eye[1], eye[2]};
        c.lookAt = {lookAt[0], lookAt[1], lookAt[2]};
        // The item has no room for an up vector, so z is taken as up whatever the saved camera
        // had.
        c.up = {0.0f, 0.0f, 1.0f};
        // Only the half width is stored, so the window comes back square and centred on the line
        // of sight, and the second window gets the same bounds.
        c.windowLeft = c.secondLeft = -h;
        c.windowRight = c.secondRight = h;
        c.windowTop = c.secondTop = h;
        c.windowBottom = c.secondBottom = -h;
        // The clip distances are not stored either. They are set around the look-at point: for d =
        // 10 the near plane lies at 5 and the far plane at 20.
        c.nearPlane = d * 0.5f;
        c.farPlane = d * 2.0f;
        // AppendLegacyView writes 0 for the kind, so views from this program's writer come back
        // with parallel off; another value in the file turns it on.
        c.parallel = kind != 0;
        c.autoNearFar = 0;
        views.push_back(view);
    }
    return views;
}

// The k-th string names the k-th view: a two-character language code, the name, and markers of
// code 1 that are dropped.
void ApplyNames(const std::vector<uint8_t>& bytes, std::vector<R3EViewpoint>& views)
{
    BlobStorageData in = StreamOf(bytes);
    std::string text;
    for (R3EViewpoint& view : views) {
        // With fewer strings than views, the remaining views keep the name they were built with.
        if (!in.ReadString(text))
            break;
        // "ENFront" followed by the marker becomes "Front". A string shorter than the code ends up
        // empty.
        text.erase(0, std::min<size_t>(2, text.size()));
        std::erase(text, '\x01');
        view.name = text;
    }
}

// n u32 values; stops at the end of the stream.
void ReadList(BlobStorageData& in, std::vector<uint32_t>& list)
{
    // The count is only an upper bound: a count of 1000 with 12 bytes left gives three values. The
    // list grows as values arrive and is never sized from the count. Values are added behind
    // whatever the list already holds.
    const uint32_t n = in.ReadU32(0);
    for (uint32_t i = 0; i < n && in.Remaining() >= 4; ++i)
        list.push_back(in.ReadU32(0));
}

// Reads a count and then that many strings. False means the stream ran out before the count was
// met; the strings read up to then stay in the output, and ReadFloorTables drops its whole result
// in that case.
bool ReadStrings(BlobStorageData& in, std::vector<std::string>& out)
{
    const uint32_t n = in.ReadU32(0);
    for (uint32_t i = 0; i < n; ++i) {
        std::string text;
        if (!in.ReadString(text))
            return false;
        out.push_back(std::move(text));
    }
    return true;
}

}  // namespace

// Takes the view blocks out of entry 0 and leaves blocks with other tags where they are. View
// blocks are erased even when the output they belong to is null, so a caller that wants both the
// start view and the viewpoints must ask for them in one call; a later call finds none of these
// blocks.
void CP3DReadCodec::GetViews(R3EStartView* startView, ItolmVector<R3EViewpoint>* viewpoints)
{
    if (!startView && !viewpoints)
        return;
    const auto entry = m_entries.find(0);
    if (entry != m_entries.end()) {
        std::vector<R3ETaggedBlock>& blocks = entry->second.taggedBlocks;
        // The index moves on only past a block that stays. After an erase, the same index already
        // names the next block.
        for (size_t i = 0; i < blocks.size();) {
            if (blocks[i].tag == R3E_TAG_START_VIEW) {
                // ReadStartView relies on this size check. A block of another size is dropped and
                // the caller's start view stays as it was.
                if (startView && blocks[i].data.size() == sizeof(R3EStartView))
                    ReadStartView(blocks[i].data, *startView);
                // After this erase, index i names the block that followed. If that is the legacy
                // copy it must go in the same step, or the next round would take it for a
                // viewpoint of its own.
                blocks.erase(blocks.begin() + i);
                // The writer follows the start view with its legacy form.
                if (i < blocks.size() && blocks[i].tag == R3E_TAG_LEGACY_VIEWS)
                    blocks.erase(blocks.begin() + i);
            } else if (blocks[i].tag == R3E_TAG_LEGACY_VIEWS) {
                // The views are gathered here first, because their names arrive in a separate
                // block and have to be applied before the views are pushed to the caller's list.
                std::vector<R3EViewpoint> views;
                if (viewpoints)
                    views = LegacyViews(blocks[i].data);
                blocks.erase(blocks.begin() + i);
                // Names belong to the legacy block directly before them. A names block in another
                // place falls to the last branch and stays in the entry.
                if (i < blocks.size() && blocks[i].tag == R3E_TAG_VIEW_NAMES) {
                    if (viewpoints)
                        ApplyNames(blocks[i].data, views);
                    blocks.erase(blocks.begin() + i);
                }
                if (viewpoints)
                    for (const R3EViewpoint& view : views)
                        viewpoints->PushBack(view);
            } else {
                ++i;
            }
        }
    }
    // This has to wait until all the views are in the list, since extras are matched to views by
    // position alone. The walk starts at element 0, so views already in the caller's list would
    // take the first extras.
    if (viewpoints && m_hasViewpointExtras)
        ApplyViewpointExtras(*viewpoints);
}

// The record carries no count: the length of the list decides how many items are read. Each item
// starts with its flags, and a flag tells whether its group follows, in the order roofs, second
// group, floors. An item with no flags takes 4 bytes and one with only the roofs takes 8, so one
// group read wrongly shifts all later viewpoints. WriteViewpoints must keep the same order.
void CP3DReadCodec::ApplyViewpointExtras(ItolmVector<R3EViewpoint>& viewpoints)
{
    BlobStorageData in(m_viewpointExtras.Data(), m_viewpointExtras.Size());
    for (size_t i = 0; i < viewpoints.Size(); ++i) {
        R3EViewpoint& view = *viewpoints.Element(i);
        view.extrasFlags = in.ReadU32(0);
        if (view.extrasFlags & R3E_VIEWPOINT_ROOFS)
            view.roofs = in.ReadU32(0);
        if (view.extrasFlags & R3E_VIEWPOINT_SECOND_GROUP) {
            view.secondGroupByte = in.ReadByte(0);
            view.secondGroupValue = in.ReadU32(0);
            ReadList(in, view.secondGroupList);
        }
        if (view.extrasFlags & R3E_VIEWPOINT_FLOORS) {
            view.floorMode = in.ReadByte(0);
            view.floorIndex = in.ReadU32(0);
            ReadList(in, view.floorSet);
        }
    }
}

// Builds the settings aside and stores them only once everything has been read. A payload that is
// too short for the head, or for the entries it announces, leaves the settings of an earlier
// record in place.
void CP3DReadCodec::ReadLightSettings(BlobStorageData& payload)
{
    if (payload.Remaining() < kLightSettingsHeadSize)
        return;
    auto settings = std::make_unique<R3ELightSettings>();
    // When the payload has no entries, the entries in the result are zero because of this.
    std::memset(settings.get(), 0, sizeof(R3ELightSettings));
    R3ELightSettings& s = *settings;
    s.categoryLevel = payload.ReadU32(0);
    s.setting2 = payload.ReadU32(0);
    s.setting3 = payload.ReadFloat(0.0f);
    s.switch1 = payload.ReadByte(0);
    s.setting4 = payload.ReadFloat(0.0f);
    s.setting5 = payload.ReadFloat(0.0f);
    s.switch2 = payload.ReadByte(0);
    s.setting6 = payload.ReadFloat(0.0f);
    s.entriesPresent = payload.ReadByte(0);
    if (s.entriesPresent) {
        // Six entries of 12 bytes are 72, so a full payload takes 27 + 72 = 99 bytes.
        if (payload.Remaining() < 6 * kLightSettingsEntrySize)
            return;
        for (LightSettingsEntry& e : s.entries) {
            e.on = payload.ReadByte(0);
            e.value1 = payload.ReadU32(0);
            e.byte1 = payload.ReadByte(0);
            e.byte2 = payload.ReadByte(0);
            e.value2 = payload.ReadU32(0);
            e.byte3 = payload.ReadByte(0);
        }
    }
    m_lightSettings = std::move(settings);
}

// Hands out a copy and keeps the original, so it can be asked again, unlike GetEnvironment and
// GetFloorTables, which give their result away. On false the output is not touched.
bool CP3DReadCodec::GetLightSettings(R3ELightSettings* out)
{
    if (!m_lightSettings || !out)
        return false;
    *out = *m_lightSettings;
    return true;
}

// Reads the record WriteSceneChunk stores, in the same order. The fog is created at once, while
// the background blob and the stage wings are only kept here and become objects in GetEnvironment.
// A payload that breaks off still leaves an environment marked present, with zeros in the fields
// that were not reached.
void CP3DReadCodec::ReadEnvironment(BlobStorageData& payload)
{
    // Replacing the pointer deletes only the structure. The fog made for an earlier record has to
    // be released first, or it would be lost.
    if (m_environment)
        FreeR3EEnvironment(m_environment.get());
    m_environment = std::make_unique<R3EEnvironment>();
    std::memset(m_environment.get(), 0, sizeof(R3EEnvironment));
    m_backgroundBlob.clear();
    m_groundMaterialSet = 0;
    m_stageWings.clear();
    R3EEnvironment& e = *m_environment;
    e.present = 1;

    const uint32_t backgroundSize = payload.ReadU32(0);
    if (backgroundSize) {
        if (backgroundSize > payload.Remaining())
            return;
        m_backgroundBlob.assign(payload.Data() + payload.Position(),
                                payload.Data() + payload.Position() + backgroundSize);
        payload.Skip(backgroundSize);
        // The material set follows only when there is a blob. With a size of 0 the next byte is
        // already the fog's marker.
        m_groundMaterialSet = payload.ReadU32(0);
    }
    // A fog takes 26 more bytes: two floats, a colour of four floats and two single bytes. All of
    // them are read before the fog is created, so a fog that cannot be made does not shift the
    // fields behind it.
    if (payload.ReadByte(0)) {
        const float start = payload.ReadFloat(0.0f);
        const float end = payload.ReadFloat(0.0f);
        float color[4];
        ReadFloats(payload, color, 4);
        const uint8_t fill = payload.ReadByte(0);
        payload.ReadByte(0);  // enabled: a new fog always is
        Fog_* fog = nullptr;
        const HRESULT made = CreateFog(start, end, color, fill, &fog);
        // A fog left out for want of memory would pass for a project without one.
        if (made == E_OUTOFMEMORY)
            throw std::bad_alloc();
        if (SUCCEEDED(made))
            e.fog = fog;
    }
    // From here to the marker point lie 107 bytes without tags or sizes. Each field is found only
    // by its position, so a change of order or width has to be made in WriteSceneChunk too.
    e.lightFactor = payload.ReadFloat(0.0f);
    ReadFloats(payload, e.clipPlane0, 4);
    e.modeWord = payload.ReadU32(0);
    e.lightMarker = payload.ReadByte(0);
    e.clearColor = payload.ReadU32(0);
    e.indexWord = payload.ReadU32(0);
    e.headLight = payload.ReadByte(0);
    e.reflectionMode = static_cast<int32_t>(payload.ReadU32(0));
    e.reflectionParameter = payload.ReadFloat(0.0f);
    e.reflectionByte = payload.ReadByte(0);
    ReadFloats(payload, e.clipPlane2, 4);
    e.clipPlane2Value = payload.ReadFloat(0.0f);
    ReadFloats(payload, e.clipPlane3, 4);
    ReadFloats(payload, e.clipPlane4, 4);
    ReadFloats(payload, e.markerPoint, 3);

    // A record may end after the marker point; the environment then has no stage wings.
    if (payload.Remaining() < 4)
        return;
    const uint32_t wings = payload.ReadU32(0);
    // Even a wing without data takes two size words, 8 bytes, which is the least that must be left
    // for another round.
    for (uint32_t i = 0; i < wings && payload.Remaining() >= 8; ++i) {
        StageWingEntry wing;
        // With a placement size of 0 nothing is loaded, and the wing keeps the state this call
        // gives it.
        wing.placement.Init(1);
        const uint32_t placementSize = payload.ReadU32(0);
        // A size that reaches past the payload ends the list; wings completed before it are kept.
        if (placementSize > payload.Remaining())
            return;
        if (placementSize)
            wing.placement.LoadFromBlob(payload.Data() + payload.Position(), placementSize);
        // The stream moves by the stored size, however much of the blob the loader used.
        payload.Skip(placementSize);
        const uint32_t descSize = payload.ReadU32(0);
        if (descSize > payload.Remaining())
            return;
        if (descSize)
            wing.desc.LoadFromBlob(payload.Data() + payload.Position(), descSize);
        payload.Skip(descSize);
        m_stageWings.push_back(std::move(wing));
    }
}

// Gives the environment away: the second call finds none and returns false with only present
// cleared. The caller releases what it got with FreeR3EEnvironment, also after a bad_alloc, as the
// output may by then hold the fog, the background and some of the wings.
bool CP3DReadCodec::GetEnvironment(R3EEnvironment* out)
{
    if (!out)
        return false;
    FinishTextures();  // the background's pictures may be among them
    if (!m_environment) {
        out->present = 0;
        return false;
    }
    *out = *m_environment;  // the fog is the caller's now
    m_environment.reset();
    if (!m_backgroundBlob.empty()) {
        BackG_* background = nullptr;
        uint32_t used = 0;
        const HRESULT made =
            CreateBackgroundFromBlob(m_backgroundBlob.data(), &background, &used, uint32_t(m_backgroundBlob.size()));
        // A background left out for want of memory would pass for a project without one.
        if (made == E_OUTOFMEMORY)
            throw std::bad_alloc();
        // Failures other than memory leave the environment without a background, and the call
        // still succeeds.
        if (SUCCEEDED(made) && background) {
            out->background = background;
            uint32_t count = 0;
            // The ground takes the first material of the stored set. With an empty set the
            // background keeps the ground material it was created with.
            Material_** materials = SetMaterials(m_groundMaterialSet, false, &count);
            if (count && materials[0] && BackgroundSetGroundMaterial(background, materials[0]) == E_OUTOFMEMORY)
                throw std::bad_alloc();  // the background is the caller's output: it goes with the read
        } else if (background) {
            ReleaseBackground(&background);
        }
    }
    if (!m_stageWings.empty()) {
        // The list is the caller's output from the start, so that what a failure leaves in it goes
        // with the read; a wing left out for want of memory would pass for a project without it.
        out->stageWings = new tolmVector<tolmVisEx::ItvxStageWing*>;
        for (const StageWingEntry& entry : m_stageWings) {
            tolmVisEx::ItvxStageWing* wing = CreateStageWing(entry.desc, entry.placement);
            if (!wing)
                throw std::bad_alloc();
            // This reference belongs to the list. FreeR3EEnvironment gives it back for each wing,
            // and the handler below does so when the wing never got into the list.
            wing->AddRef();
            try {
                out->stageWings->PushBack(wing);
            } catch (const std::bad_alloc&) {
                wing->Release();
                throw;
            }
            wing->GetTexture();  // a picture memory ran short for is tried again on a later use
        }
    }
    return true;
}

// The tables are filled aside and stored at the end, so a payload that breaks off anywhere leaves
// the earlier tables as they were.
void CP3DReadCodec::ReadFloorTables(BlobStorageData& payload)
{
    auto tables = std::make_unique<R3EFloorTables>();
    if (!ReadStrings(payload, tables->firstNames))
        return;
    const uint32_t floors = payload.ReadU32(0);
    for (uint32_t i = 0; i < floors; ++i) {
        FloorEntry floor;
        if (!payload.ReadString(floor.name) || payload.Remaining() < 4)
            return;
        // The index is signed: -1 is stored as 0xFFFFFFFF and comes back as -1.
        floor.building = static_cast<int32_t>(payload.ReadU32(0));
        tables->floors.push_back(std::move(floor));
    }
    if (!ReadStrings(payload, tables->buildingNames) || payload.Remaining() < 8)
        return;
    const uint32_t entrySize = payload.ReadU32(0);
    const uint32_t count = payload.ReadU32(0);
    const uint64_t start = payload.Position();
    // Each entry must hold at least the 16 bytes read below, and the last needs only those, not
    // its full size. With start 100, entry size 20 and count 3, the last entry begins at 140 and
    // the payload must reach 156. The sum is taken in 64 bits so that large values from the file
    // cannot wrap round. With a count of 0 the entry size does not matter.
    if (count && (entrySize < kFloorEntrySize ||
                  start + uint64_t(count - 1) * entrySize + kFloorEntrySize > payload.Size()))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        // Each entry is found from the start by its index, so bytes an entry has beyond the first
        // 16 are passed over. The cast loses nothing, as the check above keeps the offsets within
        // the payload.
        payload.Seek(static_cast<uint32_t>(start + uint64_t(i) * entrySize));
        FloorObjectEntry e;
        e.kind = payload.ReadU32(0);
        e.second = payload.ReadU32(0);
        e.floor = payload.ReadU32(0);
        e.fourth = payload.ReadU32(0);
        tables->objectFloors.push_back(e);
    }
    m_floorTables = std::move(tables);
}

// Moves the tables out, so a second call returns false until another record has been read.
bool CP3DReadCodec::GetFloorTables(R3EFloorTables* out)
{
    if (!m_floorTables || !out)
        return false;
    *out = std::move(*m_floorTables);
    m_floorTables.reset();
    return true;
}

// Releases what the environment holds, but not the structure itself, which stays the caller's.
// Null is accepted.
HRESULT FreeR3EEnvironment(R3EEnvironment* environment)
{
    if (!environment)
        return S_OK;
    // GetEnvironment may return with present cleared and the other fields unset, so the pointers
    // count only when present is set.
    if (environment->present) {
        if (environment->background)
            ReleaseBackground(&environment->background);
        if (environment->fog)
            ReleaseFog(&environment->fog);
        if (environment->stageWings) {
            // Empty slots are passed over. The wings have to be released before the list goes, as
            // the list only holds pointers.
            for (size_t i = 0; i < environment->stageWings->Size(); ++i)
                if (tolmVisEx::ItvxStageWing* wing = *environment->stageWings->Element(i))
                    wing->Release();
            delete environment->stageWings;
        }
    }
    // With present and the pointers zeroed, a second call on the same structure releases nothing.
    std::memset(environment, 0, sizeof(R3EEnvironment));
    return S_OK;
}
