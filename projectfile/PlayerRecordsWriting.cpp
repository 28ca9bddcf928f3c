// The player's records as the writer stores them: the start view and viewpoints as tagged blocks
// with their extras, the light settings, the environment and the floor tables.
#include "projectfile/CMatReplacer.h"
#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/R3EFields.h"

#include "engine/core/TextureFunctions.h"
#include "engine/core/client/StageWing.h"
#include "engine/render/BackG_.h"
#include "engine/render/BackgroundBlob.h"
#include "engine/render/Fog_.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Texture_.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/Locale.h"

#include <cmath>
#include <new>

using BlobStorageData = CP3DCodec::BlobStorageData;

namespace {

float Distance(const D3DVECTOR& a, const D3DVECTOR& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// One item of 32 bytes: look-at point, eye, t and a kind of 0, which LegacyViews reads as not
// parallel. Both points are arrays of the same type, so mind the order of the arguments: the
// look-at point comes first.
void AppendLegacyView(BlobStorageData& out, const float lookAt[3], const float eye[3], float t)
{
    AppendFloats(out, lookAt, 3);
    AppendFloats(out, eye, 3);
    out.AppendFloat(t);
    out.AppendU32(0);
}

// A block is its tag, the size of its bytes without this head, a zero word and the bytes. A single
// legacy view thus makes a block of 12 + 32 = 44 bytes.
void AppendBlock(BlobStorageData& out, uint32_t tag, const BlobStorageData& bytes)
{
    out.AppendU32(tag);
    out.AppendU32(bytes.Size());
    out.AppendU32(0);
    out.AppendStream(bytes);
}

// ReadList takes this back. An empty list is stored as its count alone, 4 bytes.
void AppendList(BlobStorageData& out, const std::vector<uint32_t>& list)
{
    out.AppendU32(uint32_t(list.size()));
    for (uint32_t value : list)
        out.AppendU32(value);
}

// The user's language as two upper-case letters; the reader drops exactly two.
std::string LanguageCode()
{
    char name[16] = {};
    std::string code;
    // The call returns 0 on failure; the code then stays empty and falls to the substitute below.
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, name, sizeof name) > 0)
        code = name;
    // A prefix has to be there in any case: without one, ApplyNames would cut the first two
    // characters off the name itself.
    if (code.size() < 2)
        return "XX";
    // Some languages have a code of three letters; "fil" is cut to "fi" and stored as "FI".
    code.resize(2);
    CharUpperA(code.data());
    return code;
}

// A missing plane is stored as four zeros so that the fields behind it keep their position. The
// reader cannot tell it from a plane that is all zeros.
void AppendPlane(BlobStorageData& out, const float* plane)
{
    const float zero[4] = {};
    AppendFloats(out, plane ? plane : zero, 4);
}

}  // namespace

// Stores the view twice in one record, in full and as a legacy item. The legacy block must follow
// the full one directly: GetViews drops the block after a start view as its copy and would
// otherwise list it as a viewpoint.
void CP3DWriteCodec::WriteStartView(BlobStorageData& records, const R3EStartView& view)
{
    BlobStorageData start;
    AppendFloats(start, view.eye, 3);
    AppendFloats(start, view.lookAt, 3);
    AppendFloats(start, view.up, 3);
    start.AppendFloat(view.viewAngle);
    start.AppendByte(view.present);
    start.Append(view.reserved, 3);
    BlobStorageData legacy;
    // viewAngle is the full angle in radians and t the tangent of its half: a right angle gives
    // tan(pi / 4) = 1.
    AppendLegacyView(legacy, view.lookAt, view.eye, std::tan(view.viewAngle * 0.5f));
    BlobStorageData payload;
    AppendBlock(payload, R3E_TAG_START_VIEW, start);
    AppendBlock(payload, R3E_TAG_LEGACY_VIEWS, legacy);
    AppendRecord(records, 7, payload);
}

// Views, names and extras are three parallel lists tied only by position, so all three have to be
// written in the order of the array. With a count of 0 the record is still written, with no views
// in it.
void CP3DWriteCodec::WriteViewpoints(BlobStorageData& records, uint32_t count, const R3EViewpoint* viewpoints)
{
    const std::string code = LanguageCode();
    BlobStorageData views;
    BlobStorageData names;
    bool extras = false;
    for (uint32_t i = 0; i < count; ++i) {
        const ViewParamsStruct_TYP& c = viewpoints[i].camera;
        // Half the window's width; its height is not stored. With a half width of 5 and a distance
        // of 10, t is tan(0.5), about 0.546, from which LegacyViews computes 5 again.
        const float w = (c.windowRight - c.windowLeft) * 0.5f;
        const float d = Distance(c.eye, c.lookAt);
        const float lookAt[3] = {c.lookAt.x, c.lookAt.y, c.lookAt.z};
        const float eye[3] = {c.eye.x, c.eye.y, c.eye.z};
        AppendLegacyView(views, lookAt, eye, std::tan(w / d));
        // The language code goes in front and a character of code 1 behind, as in "DEFront" and
        // the marker. ApplyNames removes both, along with any such character inside the name.
        names.AppendString(code + viewpoints[i].name + "\x01");
        extras = extras || viewpoints[i].extrasFlags != 0;
    }
    // This byte closes the list after the last name. ApplyNames reads one string per view and does
    // not get as far.
    names.AppendByte(0);
    BlobStorageData payload;
    AppendBlock(payload, R3E_TAG_LEGACY_VIEWS, views);
    AppendBlock(payload, R3E_TAG_VIEW_NAMES, names);
    AppendRecord(records, 7, payload);
    // Without any flags the second record is left out. If one viewpoint has flags, all of them get
    // an item, those without flags as a single zero word, because the reader assigns items by
    // position.
    if (!extras)
        return;
    BlobStorageData record;
    for (uint32_t i = 0; i < count; ++i) {
        const R3EViewpoint& v = viewpoints[i];
        // The flags go first, since the reader learns from them which groups follow. The groups
        // keep the order roofs, second group, floors.
        record.AppendU32(v.extrasFlags);
        if (v.extrasFlags & R3E_VIEWPOINT_ROOFS)
            record.AppendU32(v.roofs);
        if (v.extrasFlags & R3E_VIEWPOINT_SECOND_GROUP) {
            record.AppendByte(v.secondGroupByte);
            record.AppendU32(v.secondGroupValue);
            AppendList(record, v.secondGroupList);
        }
        if (v.extrasFlags & R3E_VIEWPOINT_FLOORS) {
            record.AppendByte(uint8_t(v.floorMode));
            record.AppendU32(v.floorIndex);
            AppendList(record, v.floorSet);
        }
    }
    AppendRecord(records, 15, record);
}

// Order and width of the fields must match ReadLightSettings, which finds them by position: 27
// bytes for the head, and 99 with the entries. Entries of settings that have entriesPresent at 0
// are not stored and come back as zeros.
void CP3DWriteCodec::WriteLightSettings(BlobStorageData& records, const R3ELightSettings& s)
{
    BlobStorageData payload;
    payload.AppendU32(s.categoryLevel);
    payload.AppendU32(s.setting2);
    payload.AppendFloat(s.setting3);
    payload.AppendByte(s.switch1);
    payload.AppendFloat(s.setting4);
    payload.AppendFloat(s.setting5);
    payload.AppendByte(s.switch2);
    payload.AppendFloat(s.setting6);
    payload.AppendByte(s.entriesPresent);
    if (s.entriesPresent) {
        for (const LightSettingsEntry& e : s.entries) {
            payload.AppendByte(e.on);
            payload.AppendU32(e.value1);
            payload.AppendByte(e.byte1);
            payload.AppendByte(e.byte2);
            payload.AppendU32(e.value2);
            payload.AppendByte(e.byte3);
        }
    }
    AppendRecord(records, 11, payload);
}

// The payload has no tags, so a part that is absent still writes its marker: a size of 0 for the
// background, a byte of 0 for the fog, a count of 0 for the wings. ReadEnvironment takes the parts
// in this order. The record is appended only when the payload is complete, so an exception on the
// way leaves the records as they were.
void CP3DWriteCodec::WriteSceneChunk(BlobStorageData& records, const TV_SceneHandles_TYP& scene)
{
    // The background's and stage wings' pictures are stored under the names this maps them to.
    CMatReplacer replacer;
    BlobStorageData payload;

    auto* background = static_cast<BackG_*>(scene.background);
    // What the background's description, blob and ground lend go on every way out.
    struct Held {
        BackgroundDescStruct_TYP* desc = nullptr;
        uint8_t* blob = nullptr;
        Model_* ground = nullptr;
        Object_* object = nullptr;
        // The object is released before the model it was created from. Members still null are
        // passed over, so this works from whichever step the function leaves.
        ~Held()
        {
            if (object)
                ReleaseObject(&object);
            if (ground)
                ReleaseModel(&ground);
            if (blob)
                FreeBackgroundBlob(&blob);
            if (desc)
                FreeBackgroundDesc(&desc);
        }
    } held;
    // Set only once the blob is in the payload. It keeps the size word single: either the real
    // size above or the 0 below, never both and never none.
    bool written = false;
    // A background, or its ground's material set, left out for want of memory would pass for a
    // project without them.
    const auto ranShort = [](HRESULT hr) {
        if (hr == E_OUTOFMEMORY)
            throw std::bad_alloc();
        // Any other result gives false, failures included, so the conditions below still have to
        // test for success themselves.
        return false;
    };
    if (background && !ranShort(BackgroundGetDesc(background, &held.desc)) && held.desc) {
        // The pictures have to be registered before the description becomes a blob, because the
        // conversion takes their stored names from the replacer.
        for (uint32_t i = 0; i < held.desc->textureCount && held.desc->textures; ++i)
            if (held.desc->textures[i])
                RegisterSceneTexture(replacer, held.desc->textures[i]);
        uint32_t size = 0;
        const HRESULT blobbed = BackgroundDescToBlob(held.desc, &held.blob, &size, nullptr, &replacer);
        if (!ranShort(blobbed) && SUCCEEDED(blobbed) && held.blob && size) {
            payload.AppendU32(size);
            payload.Append(held.blob, size);
            written = true;
            // The set can only be asked of an object, so one is created from the ground model for
            // this question and released with the rest. Without a ground the set is 0, and it is
            // written all the same, as the reader expects it after every blob.
            uint32_t groundSet = 0;
            if (SUCCEEDED(BackgroundGetGroundModel(background, &held.ground)) && held.ground) {
                const HRESULT created = CreateObject(held.ground, &held.object, nullptr);
                if (!ranShort(created) && SUCCEEDED(created) && held.object)
                    groundSet = GetMaterialSet(held.object);
            }
            payload.AppendU32(groundSet);
        }
    }
    if (!written)
        payload.AppendU32(0);

    float fogStart = 0, fogEnd = 0, fogColor[4] = {};
    BYTE fill = 0, enabled = 0;
    auto* fog = static_cast<Fog_*>(scene.fog);
    // A fog whose values cannot be read is stored as no fog.
    if (fog && SUCCEEDED(FogGetValues(fog, &fogStart, &fogEnd, fogColor, &fill, &enabled))) {
        payload.AppendByte(1);
        payload.AppendFloat(fogStart);
        payload.AppendFloat(fogEnd);
        AppendFloats(payload, fogColor, 4);
        payload.AppendByte(fill);
        // Stored to keep the layout; ReadEnvironment reads this byte and drops it.
        payload.AppendByte(enabled);
    } else {
        payload.AppendByte(0);
    }

    // The render parameters' values at the time of writing.
    payload.AppendFloat(scene.lightFactor ? *scene.lightFactor : 0.0f);
    // The two sides name these fields differently, and only the position pairs them:
    // drawPlanarShadows comes back as lightMarker, outlineColour as clearColor, and
    // categoryThreshold as clipPlane2Value. Adding or moving a field here shifts everything after
    // it in the reader.
    AppendPlane(payload, scene.clipPlane0);
    payload.AppendU32(scene.mode);
    payload.AppendByte(uint8_t(scene.drawPlanarShadows));  // the light marker
    payload.AppendU32(scene.outlineColour);                // the clear colour
    payload.AppendU32(scene.outlineAmbient);               // the index word
    payload.AppendByte(uint8_t(scene.headlightWhenNoLights));
    // The reader casts back to a signed value, so a negative level survives.
    payload.AppendU32(uint32_t(scene.categoryLevel));  // the reflection mode
    payload.AppendFloat(scene.transparencyFactor);     // the reflection parameter
    payload.AppendByte(uint8_t(scene.drawOutlines));
    AppendPlane(payload, scene.clipPlane2);
    payload.AppendFloat(scene.categoryThreshold);
    AppendPlane(payload, scene.clipPlane3);
    AppendPlane(payload, scene.clipPlane4);
    AppendFloats(payload, scene.shadowLightOrigin, 3);  // the marker point

    const auto* wings = static_cast<const ItolmVector<tolmVisEx::ItvxStageWing*>*>(scene.stageWingHook);
    // No list and an empty list are stored alike.
    const uint32_t count = wings ? uint32_t(wings->Size()) : 0;
    payload.AppendU32(count);
    for (uint32_t i = 0; i < count; ++i) {
        tolmVisEx::ItvxStageWing* wing = *wings->Element(i);
        std::vector<uint8_t> placement;
        std::vector<uint8_t> descriptor;
        // An empty slot keeps both vectors empty and is stored as two zero sizes, so the count
        // written above still holds.
        if (wing) {
            wing->GetPlacement()->SaveToBlob(placement);
            const StageWingDesc* wingDesc = wing->GetDescriptor();
            // The picture must be registered before SaveToBlob, which writes its name through the
            // replacer. The texture is loaded only for this, and the reference is given back at
            // once. If it does not load, the descriptor is stored without that registration.
            if (!wingDesc->imageName.empty()) {
                Texture_* texture = nullptr;
                if (LoadTexture(wingDesc->imageName.c_str(), nullptr, &texture) >= 0 && texture) {
                    RegisterSceneTexture(replacer, texture, wingDesc->imageName.c_str());
                    ReleaseTexture(&texture);
                }
            }
            wingDesc->SaveToBlob(descriptor, &replacer);
        }
        payload.AppendU32(uint32_t(placement.size()));
        payload.Append(placement.data(), uint32_t(placement.size()));
        payload.AppendU32(uint32_t(descriptor.size()));
        payload.Append(descriptor.data(), uint32_t(descriptor.size()));
    }
    AppendRecord(records, 13, payload);
}

// Written in the order ReadFloorTables reads: first names, floors, building names, then the object
// entries. Each list has its count in front, and the reader discards all the tables if one of them
// breaks off.
void CP3DWriteCodec::WriteFloorTables(BlobStorageData& records, const R3EFloorTables& tables)
{
    BlobStorageData payload;
    payload.AppendU32(uint32_t(tables.firstNames.size()));
    for (const std::string& name : tables.firstNames)
        payload.AppendString(name);
    payload.AppendU32(uint32_t(tables.floors.size()));
    for (const FloorEntry& floor : tables.floors) {
        payload.AppendString(floor.name);
        payload.AppendU32(uint32_t(floor.building));
    }
    payload.AppendU32(uint32_t(tables.buildingNames.size()));
    for (const std::string& name : tables.buildingNames)
        payload.AppendString(name);
    // The size of one entry, four u32 values. The reader steps from entry to entry by it, so it
    // has to grow with any field added in the loop below. It is written even when there are no
    // entries.
    payload.AppendU32(16);
    payload.AppendU32(uint32_t(tables.objectFloors.size()));
    for (const FloorObjectEntry& e : tables.objectFloors) {
        payload.AppendU32(e.kind);
        payload.AppendU32(e.second);
        payload.AppendU32(e.floor);
        payload.AppendU32(e.fourth);
    }
    AppendRecord(records, 14, payload);
}
