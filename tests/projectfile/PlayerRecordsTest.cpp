// The player's records: a hand-made file read into them, and the records the writer makes read
// back.
#include "ProjectFixture.h"

#include "projectfile/CMatReplacer.h"
#include "projectfile/CP3DReadCodec.h"
#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/ReadR3E.h"
#include "support/FailingNew.h"

#include "engine/core/TextureFunctions.h"
#include "engine/core/client/StageWing.h"
#include "engine/render/BackG_.h"
#include "engine/render/Fog_.h"
#include "engine/render/Texture_.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace projectfiletest {
namespace {

// An empty subclass, so that these tests form a suite of their own while using ProjectFixture's
// helpers such as Read and Archive.
class PlayerRecords : public ProjectFixture {};

// Loads a test file byte for byte. The check on opening is not fatal: a file that cannot be opened
// is reported and yields an empty array, so the caller's ASSERT on the read result has to stop the
// test.
Bytes FixtureFile(const char* name)
{
    std::ifstream file(std::string(KORVELIN_TEST_DATA) + "/projectfile/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Feeds the records of a record stream to a reader.
void Feed(CP3DReadCodec& reader, Stream records)
{
    // The walk starts at the first record, wherever the position of the stream was left by whoever
    // filled or read it.
    records.Rewind();
    // A record head is two words, type and payload length, so fewer than 8 bytes left end the walk
    // without a failure.
    while (records.Remaining() >= 8) {
        const uint32_t type = records.ReadU32(0);
        Stream payload;
        // ASSERT_TRUE returns from Feed alone; the calling test goes on with the records handed
        // over so far.
        ASSERT_TRUE(payload.TakeBytes(records, records.ReadU32(0)));
        reader.OnRecord(type, payload);
    }
}

// The payload of the only record of a stream.
Bytes OnlyPayload(const Stream& records)
{
    // The stream must hold at least a record head. A second record shows as a size mismatch: one
    // record with 27 bytes of payload makes a stream of exactly 35 bytes, 8 for the head and 27
    // from the length word at offset 4.
    const Bytes& b = records.Bytes();
    EXPECT_EQ(b.size(), 8 + U32At(b, 4));
    return Bytes(b.begin() + 8, b.end());
}

// Sets LC_ALL for the lifetime of the object and puts the former state back in the destructor, so
// that a test which leaves early through an ASSERT does not pass its language on to the next one.
class ScopedLanguage {
public:
    explicit ScopedLanguage(const char* value)
    {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid after the variable changes.
        if (const char* old = std::getenv("LC_ALL"))
            m_old = old, m_had = true;
        setenv("LC_ALL", value, 1);
    }
    ~ScopedLanguage()
    {
        // A variable that was unset has to be removed again; setting it to an empty string would
        // be a different state.
        if (m_had)
            setenv("LC_ALL", m_old.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }

private:
    std::string m_old;
    // Tells an LC_ALL that was set but empty from one that was not set, which m_old alone cannot
    // do.
    bool m_had = false;
};

// Checks the reader against a stored file instead of the writer's output, so an error that writer
// and reader share cannot cancel itself out here.
TEST_F(PlayerRecords, HandMadeFile)
{
    ReadResult r;
    Read(FixtureFile("player_records.qrb"), r);
    ASSERT_EQ(S_OK, r.hr);
    EXPECT_EQ(0x89ABCDEFu, r.timeLow);
    EXPECT_EQ(0x01D00000u, r.timeHigh);

    // The start view is a separate output, filled apart from the list of viewpoints checked below.
    EXPECT_EQ(1, r.startView.present);
    EXPECT_EQ(3.0f, r.startView.eye[2]);
    EXPECT_EQ(4.0f, r.startView.lookAt[0]);
    EXPECT_EQ(1.0f, r.startView.up[2]);
    EXPECT_FLOAT_EQ(0.8f, r.startView.viewAngle);

    // The start view's legacy form is not a viewpoint.
    ASSERT_EQ(2u, r.viewpoints.Size());
    const R3EViewpoint& a = r.viewpoints.At(0);
    EXPECT_EQ("Eingang", a.name);
    EXPECT_EQ(10.0f, a.camera.eye.z);
    EXPECT_EQ(1.0f, a.camera.up.z);
    // The window edges mirror each other around zero. EXPECT_FLOAT_EQ allows for the last few bits
    // of rounding, while values such as 10 or 20 have exact float forms and are compared with
    // EXPECT_EQ.
    EXPECT_FLOAT_EQ(7.853982f, a.camera.windowRight);
    EXPECT_FLOAT_EQ(-7.853982f, a.camera.windowLeft);
    EXPECT_FLOAT_EQ(7.853982f, a.camera.secondTop);
    EXPECT_EQ(5.0f, a.camera.nearPlane);
    EXPECT_EQ(20.0f, a.camera.farPlane);
    EXPECT_EQ(0, a.camera.parallel);
    EXPECT_EQ(R3E_VIEWPOINT_FLOORS, a.extrasFlags);
    EXPECT_EQ(2, a.floorMode);
    EXPECT_EQ(3u, a.floorIndex);
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), a.floorSet);
    // The second view differs from the first in projection and extras, so extras attached to the
    // wrong view would show.
    const R3EViewpoint& b = r.viewpoints.At(1);
    EXPECT_EQ("Garten", b.name);
    EXPECT_EQ(1, b.camera.parallel);
    EXPECT_EQ(3u, b.extrasFlags);
    EXPECT_EQ(1u, b.roofs);
    EXPECT_EQ(7, b.secondGroupByte);
    EXPECT_EQ(9u, b.secondGroupValue);
    EXPECT_EQ((std::vector<uint32_t>{5}), b.secondGroupList);

    const R3ELightSettings& s = r.lightSettings;
    EXPECT_EQ(2u, s.categoryLevel);
    EXPECT_EQ(3u, s.setting2);
    EXPECT_EQ(0.5f, s.setting3);
    EXPECT_EQ(1, s.switch1);
    EXPECT_EQ(0.75f, s.setting5);
    EXPECT_EQ(2.0f, s.setting6);
    EXPECT_EQ(1, s.entriesPresent);
    EXPECT_EQ(1, s.entries[5].on);
    EXPECT_EQ(15u, s.entries[5].value1);
    EXPECT_EQ(10, s.entries[5].byte2);
    EXPECT_EQ(105u, s.entries[5].value2);
    EXPECT_EQ(15, s.entries[5].byte3);
    // ReadResult fills the settings with 0x5A bytes beforehand, so the zero here and the null view
    // below were put there by the reading and are not leftovers.
    EXPECT_EQ(0u, s.trailingWords[0]);
    EXPECT_EQ(nullptr, s.view);

    const R3EFloorTables& f = r.floorTables;
    EXPECT_EQ((std::vector<std::string>{"erste"}), f.firstNames);
    // The size is asserted, not just expected, because the lines below index the vector and would
    // run past its end if it were shorter.
    ASSERT_EQ(2u, f.floors.size());
    EXPECT_EQ("OG", f.floors[1].name);
    EXPECT_EQ(2, f.floors[1].building);
    EXPECT_EQ((std::vector<std::string>{"Haus", "Anbau", "Garage"}), f.buildingNames);
    ASSERT_EQ(2u, f.objectFloors.size());
    EXPECT_EQ(R3E_FLOOR_KIND_ROOF, f.objectFloors[0].kind);
    EXPECT_EQ(11u, f.objectFloors[0].second);
    EXPECT_EQ(1u, f.objectFloors[1].floor);
    EXPECT_EQ(14u, f.objectFloors[1].fourth);

    const R3EEnvironment& e = r.environment;
    EXPECT_EQ(1, e.present);
    // Background and fog are independent: this record has fog and no background, and the absent
    // part comes back as a null pointer.
    EXPECT_EQ(nullptr, e.background);
    ASSERT_NE(nullptr, e.fog);
    const Fog_* fog = e.fog;
    EXPECT_EQ(10.0f, fog->m_start);
    EXPECT_EQ(100.0f, fog->m_end);
    EXPECT_EQ(0.125f, fog->m_color[2]);
    EXPECT_EQ(1, fog->m_fill);
    EXPECT_EQ(1.5f, e.lightFactor);
    EXPECT_EQ(-3.0f, e.clipPlane0[3]);
    EXPECT_EQ(0x20102u, e.modeWord);
    EXPECT_EQ(1, e.lightMarker);
    EXPECT_EQ(0xFF203040u, e.clearColor);
    EXPECT_EQ(7u, e.indexWord);
    EXPECT_EQ(1, e.headLight);
    EXPECT_EQ(3, e.reflectionMode);
    EXPECT_FLOAT_EQ(0.6f, e.reflectionParameter);
    EXPECT_EQ(1, e.reflectionByte);
    EXPECT_EQ(2.0f, e.clipPlane2[3]);
    EXPECT_EQ(4.5f, e.clipPlane2Value);
    EXPECT_EQ(1.0f, e.clipPlane3[0]);
    EXPECT_EQ(9.0f, e.clipPlane4[3]);
    EXPECT_EQ(8.0f, e.markerPoint[1]);
    EXPECT_EQ(nullptr, e.stageWings);
}

// A file without chunks reads successfully. Start view and light settings then keep the 0x5A fill
// of ReadResult, which as a 32-bit word is 0x5A5A5A5A. The environment starts zeroed, so its zero
// flag says just that nothing was handed out.
TEST_F(PlayerRecords, MissingRecordsLeaveTheCallersRecords)
{
    ReadResult r;
    Read(FileOf({}), r);
    ASSERT_EQ(S_OK, r.hr);
    EXPECT_EQ(0x5A, r.startView.present);
    EXPECT_EQ(0x5A5A5A5Au, r.lightSettings.categoryLevel);
    EXPECT_EQ(0, r.environment.present);
    EXPECT_EQ(0u, r.viewpoints.Size());
}

// Checks the written bytes of one view first, then a round trip of two views with a start view,
// and at the end blocks of wrong size that the reader has to drop.
TEST_F(PlayerRecords, ViewpointsAndStartViewWrittenAndRead)
{
    // Set before the writer is made: the name block expected below starts with the letters DE,
    // which belong to this language setting.
    ScopedLanguage german("de_DE.UTF-8");
    CP3DWriteCodec writer(nullptr, nullptr);
    R3EViewpoint entrance;
    entrance.name = "Eingang";
    entrance.camera.eye = {0, -10, 0};
    entrance.camera.windowLeft = -2;
    entrance.camera.windowRight = 2;
    R3EViewpoint garden = entrance;
    garden.name = "Garten";

    Stream plain;
    const R3EViewpoint one[] = {entrance};
    writer.WriteViewpoints(plain, 1, one);
    const Bytes names = {'D', 'E', 'E', 'i', 'n', 'g', 'a', 'n', 'g', 0x01, 0x00, 0x00};
    const Bytes payload = OnlyPayload(plain);  // no record 15 without extras
    // The sum is 68 bytes: a block head of 12, one view of 32, a second block head of 12 and the
    // 12 bytes of the name block.
    ASSERT_EQ(12u + 32 + 12 + names.size(), payload.size());
    EXPECT_EQ(0x111u, U32At(payload, 0));
    EXPECT_EQ(32u, U32At(payload, 4));
    // Offset 44 is where the second block starts, after the first head (12) and its 32 bytes. The
    // names travel in this block, apart from the cameras.
    EXPECT_EQ(0x10002u, U32At(payload, 44));
    EXPECT_EQ(Bytes(payload.end() - names.size(), payload.end()), names);

    garden.extrasFlags = R3E_VIEWPOINT_FLOORS;
    garden.floorMode = 1;
    garden.floorIndex = 2;
    garden.floorSet = {4, 5, 6};
    const R3EViewpoint two[] = {entrance, garden};
    // The final empty braces zero the last member, so the bytewise comparison after the round trip
    // works on defined content.
    R3EStartView start = {{1, 2, 3}, {0, 0, 0}, {0, 0, 1}, 0.5f, 1, {}};
    Stream records;
    writer.WriteStartView(records, start);
    writer.WriteViewpoints(records, 2, two);
    CP3DReadCodec reader(nullptr);
    Feed(reader, records);
    R3EStartView read = {};
    tolmVector<R3EViewpoint> views;
    reader.GetViews(&read, &views);
    // Comparing raw memory covers the whole structure at once, including the last member, which no
    // separate check names.
    EXPECT_EQ(0, std::memcmp(&start, &read, sizeof start));
    ASSERT_EQ(2u, views.Size());
    EXPECT_EQ("Eingang", views.At(0).name);
    // The first view has no extras although it is written together with one that has them. Its
    // flags must stay zero, so the extras have to find their view by more than their position in
    // the record.
    EXPECT_EQ(0u, views.At(0).extrasFlags);
    EXPECT_FLOAT_EQ(2.0f, views.At(0).camera.windowRight);
    EXPECT_EQ("Garten", views.At(1).name);
    EXPECT_EQ(R3E_VIEWPOINT_FLOORS, views.At(1).extrasFlags);
    EXPECT_EQ(1, views.At(1).floorMode);
    EXPECT_EQ(2u, views.At(1).floorIndex);
    EXPECT_EQ(garden.floorSet, views.At(1).floorSet);

    // A start view block of another size, and legacy views of a size that is no multiple of 32,
    // are dropped with their names.
    Stream odd;
    // A block consists of tag, byte count and a third word, followed by that many bytes. This one
    // announces 40 bytes and does carry them, so the reader can step over it to the next block
    // although it drops the content.
    Stream blocks = Payload({0x6001, 40, 0});
    blocks.Append(Bytes(40).data(), 40);
    // A tag that is neither a view nor a name block, with one byte of content. It stands between
    // the dropped blocks to show that the reader finds its way past them and keeps what it does
    // not interpret.
    blocks.AppendU32(0x555);
    blocks.AppendU32(1);
    blocks.AppendU32(0);
    blocks.AppendByte(5);
    blocks.AppendU32(0x111);
    // 33 bytes are one view of 32 and one byte too many; the whole block is to be refused, not cut
    // down to one view.
    blocks.AppendU32(33);
    blocks.AppendU32(0);
    blocks.Append(Bytes(33).data(), 33);
    blocks.AppendU32(0x10002);
    blocks.AppendU32(4);
    blocks.AppendU32(0);
    // Four bytes: two letters for the language, the name "a" and the terminating zero that the
    // string literal adds.
    blocks.Append("XXa", 4);
    AddRecord(odd, 7, blocks);
    CP3DReadCodec oddReader(nullptr);
    Feed(oddReader, odd);
    // Filled with a valid start view beforehand, so the comparison shows that GetViews leaves the
    // caller's structure alone when there is none to hand out.
    R3EStartView untouched = start;
    tolmVector<R3EViewpoint> none;
    oddReader.GetViews(&untouched, &none);
    EXPECT_EQ(0, std::memcmp(&start, &untouched, sizeof start));
    EXPECT_EQ(0u, none.Size());
    // Just the 0x555 block remains among the tagged blocks; the start view, view and name blocks
    // were recognised and must not turn up here as unknown ones.
    ASSERT_EQ(1u, oddReader.Entries().at(0).taggedBlocks.size());
    EXPECT_EQ(0x555u, oddReader.Entries().at(0).taggedBlocks[0].tag);
}

TEST_F(PlayerRecords, LightSettingsWithAndWithoutEntries)
{
    CP3DWriteCodec writer(nullptr, nullptr);
    R3ELightSettings settings = {};
    settings.categoryLevel = 3;
    settings.setting3 = 1.0f;
    settings.setting4 = 0.2f;
    // Set in both rounds of the loop. In the first, entriesPresent is 0 and these values must not
    // reach the record.
    settings.entries[2] = {1, 2, 3, 4, 5, 6};
    for (uint8_t present : {0, 1}) {
        settings.entriesPresent = present;
        Stream records;
        writer.WriteLightSettings(records, settings);
        // The head takes 27 bytes and the entries add 72, which makes 99.
        EXPECT_EQ(present ? 99u : 27u, OnlyPayload(records).size());
        CP3DReadCodec reader(nullptr);
        Feed(reader, records);
        R3ELightSettings read;
        // The fill makes zeros meaningful: without entries in the record, value2 must read as 0
        // and not as 0x77777777, so the getter clears what the record does not hold.
        std::memset(&read, 0x77, sizeof read);
        ASSERT_TRUE(reader.GetLightSettings(&read));
        EXPECT_EQ(0.2f, read.setting4);
        EXPECT_EQ(present ? 5u : 0u, read.entries[2].value2);
        EXPECT_EQ(0u, read.trailingWords[1]);

        // A record cut inside its head or its entries leaves what was read before.
        Bytes cut = OnlyPayload(records);
        // One byte less gives 98 or 26. AddRecord writes the shortened length into the head, so
        // the stream itself is well formed and the reader has to notice the damage from the
        // record's content.
        cut.pop_back();
        Stream damaged;
        AddRecord(damaged, 11, cut);
        // Fed to the same reader, which already holds the good settings. They can be fetched a
        // second time, and entriesPresent shows that the damaged record did not replace them.
        Feed(reader, damaged);
        ASSERT_TRUE(reader.GetLightSettings(&read));
        EXPECT_EQ(present, read.entriesPresent);
    }
}

// Covers a scene without background, fog and wings: its bytes, its reading, a record that ends
// early and a reader without such a record. A new reader in each block keeps results from carrying
// over.
TEST_F(PlayerRecords, EnvironmentRecord)
{
    CP3DWriteCodec writer(nullptr, nullptr);
    RenderParamsStruct_TYP scene = {};
    const float factor = 0.5f;
    const float plane2[4] = {0, 0, 1, -2};
    // Factor and planes are passed as pointers, and null stands for not given. The locals must
    // therefore outlive the write; clipPlane0 stays null and reads back as zeros.
    scene.lightFactor = &factor;
    scene.clipPlane2 = plane2;
    scene.mode = 0x102;
    scene.outlineColour = 0xFF112233;
    scene.categoryLevel = 3;
    scene.shadowLightOrigin[2] = 6.0f;
    Stream plain;
    writer.WriteSceneChunk(plain, scene);
    const Bytes payload = OnlyPayload(plain);
    // The size without optional parts. The last 4 bytes are the stage-wing count, which the next
    // but one block cuts off to leave 112.
    ASSERT_EQ(116u, payload.size());

    {
        CP3DReadCodec reader(nullptr);
        Feed(reader, plain);
        R3EEnvironment e = {};
        ASSERT_TRUE(reader.GetEnvironment(&e));
        EXPECT_EQ(1, e.present);
        EXPECT_EQ(nullptr, e.fog);
        EXPECT_EQ(0.5f, e.lightFactor);
        EXPECT_EQ(-2.0f, e.clipPlane2[3]);
        EXPECT_EQ(0.0f, e.clipPlane0[2]);
        EXPECT_EQ(0x102u, e.modeWord);
        // Some values change their name between the two structures: outlineColour comes back as
        // clearColor, mode as modeWord, categoryLevel as reflectionMode and shadowLightOrigin as
        // markerPoint.
        EXPECT_EQ(0xFF112233u, e.clearColor);
        EXPECT_EQ(3, e.reflectionMode);
        EXPECT_EQ(6.0f, e.markerPoint[2]);
        FreeR3EEnvironment(&e);
    }
    {
        // Without its stage-wing count the record is read all the same.
        Stream cut;
        AddRecord(cut, 13, Bytes(payload.begin(), payload.begin() + 112));
        CP3DReadCodec reader(nullptr);
        Feed(reader, cut);
        R3EEnvironment e = {};
        ASSERT_TRUE(reader.GetEnvironment(&e));
        EXPECT_EQ(6.0f, e.markerPoint[2]);
        EXPECT_EQ(nullptr, e.stageWings);
        FreeR3EEnvironment(&e);
    }
    {
        CP3DReadCodec reader(nullptr);
        R3EEnvironment e;
        // The fill proves that a refused call still writes present: it goes from 0x33 to 0. The
        // environment is not freed afterwards, since nothing was handed out and the test does not
        // rely on its pointers being cleared.
        std::memset(&e, 0x33, sizeof e);
        EXPECT_FALSE(reader.GetEnvironment(&e));
        EXPECT_EQ(0, e.present);
    }
}

TEST_F(PlayerRecords, EnvironmentWithBackgroundFogAndStageWings)
{
    ImageLoader images;
    // The keys are upper case because the loader converts the requested name before its lookup;
    // "sky.png" below finds "SKY.PNG".
    images.images["SKY.PNG"] = PngOf(2, 2, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF});
    images.images["WING.PNG"] = PngOf(1, 1, {0x80FFFFFF});
    Texture_* sky = nullptr;
    ASSERT_EQ(S_OK, LoadTexture("sky.png", nullptr, &sky));
    BackgroundDescStruct_TYP backgroundDesc;
    BackgroundDescSetDefaults(&backgroundDesc);
    backgroundDesc.type = BACKGROUND_PICTURE;
    backgroundDesc.textureCount = 1;
    backgroundDesc.textures = &sky;
    BackG_* background = nullptr;
    ASSERT_EQ(S_OK, CreateBackground(&backgroundDesc, &background));
    // The test gives up its own reference here; from now on the background has to keep the picture
    // alive.
    ReleaseTexture(&sky);
    BackgroundSetGroundMaterial(background, Color(0, 0.5f, 0));
    Fog_* fog = nullptr;
    const float fogColor[4] = {0.25f, 0.5f, 0.75f, 1};
    CreateFog(5, 50, fogColor, 1, &fog);
    StageWingDesc desc;
    desc.imageName = "wing.png";
    desc.tint = 1;
    StageWingPlacement placement;
    placement.Init(0);
    placement.horizontal.position.value = 3;
    tolmVisEx::ItvxStageWing* wing = CreateStageWing(desc, placement);
    // This reference belongs to the test and is given back by the Release after writing.
    wing->AddRef();
    tolmVector<tolmVisEx::ItvxStageWing*> wings;
    wings.PushBack(wing);

    RenderParamsStruct_TYP scene = {};
    scene.background = background;
    scene.fog = fog;
    scene.stageWingHook = &wings;
    t3dR3EParams params = {};
    // Makes the writer invent a name for each picture, so the round trip can show that the blobs
    // refer to the new names.
    params.textureNaming = R3E_NAMES_GUID_PER_TEXTURE;
    CP3DWriteCodec writer(&params, nullptr);
    Stream records;
    writer.WriteSceneChunk(records, scene);
    // The scene goes before the results are examined: the stream and the image list must not
    // depend on it.
    ReleaseBackground(&background);
    ReleaseFog(&fog);
    wing->Release();

    // Both pictures are to be stored, under new names that the blobs use.
    ASSERT_EQ(2u, writer.Images().size());
    const R3EImageEntry& skyImage = writer.Images()[0];
    EXPECT_EQ("SKY.PNG", skyImage.sourceName);  // as the registry keeps it
    // A GUID in braces has 38 characters: 32 digits, 4 hyphens and 2 braces.
    EXPECT_EQ(38u, skyImage.storedName.size());
    // The two flags tell the uses apart: the background picture carries the first, the wing
    // picture the second.
    EXPECT_EQ(1, skyImage.keepFromLossyA);
    EXPECT_EQ(0, skyImage.keepFromLossyB);
    EXPECT_EQ(1, writer.Images()[1].keepFromLossyB);
    const Bytes payload = OnlyPayload(records);
    const std::string text(payload.begin(), payload.end());
    EXPECT_NE(std::string::npos, text.find(skyImage.storedName));
    EXPECT_EQ(std::string::npos, text.find("sky.png"));
    EXPECT_NE(std::string::npos, text.find(writer.Images()[1].storedName));
    // The ground's materials became material set 1.
    EXPECT_EQ(1u, U32At(payload, 4 + U32At(payload, 0)));

    // Read back with those pictures known under their stored names.
    images.images.clear();
    // The stored names serve as keys unchanged. As the loader looks up in upper case, this works
    // because they contain no small letters.
    for (const R3EImageEntry& image : writer.Images())
        images.images[image.storedName] = PngOf(1, 1, {0xFFFFFFFF});
    CP3DReadCodec reader(nullptr);
    Stream sets;
    // Record 2 supplies the material sets and is fed before the environment, whose ground plane
    // refers to set 1.
    AddRecord(sets, 2, Archive({Color(0, 0.5f, 0)}));
    Feed(reader, sets);
    Feed(reader, records);
    R3EEnvironment e = {};
    ASSERT_TRUE(reader.GetEnvironment(&e));
    ASSERT_NE(nullptr, e.background);
    const BackG_* readBackground = e.background;
    EXPECT_EQ(BACKGROUND_PICTURE, readBackground->m_desc.type);
    ASSERT_EQ(1u, readBackground->m_desc.textureCount);
    EXPECT_NE(nullptr, readBackground->m_desc.textures[0]);
    // The ground exists only if the set number in the record could be resolved to the material fed
    // above.
    EXPECT_NE(nullptr, readBackground->m_ground) << "the ground plane with set 1's material";
    ASSERT_NE(nullptr, e.fog);
    EXPECT_EQ(0.75f, e.fog->m_color[2]);
    ASSERT_NE(nullptr, e.stageWings);
    ASSERT_EQ(1u, e.stageWings->Size());
    tolmVisEx::ItvxStageWing* readWing = e.stageWings->At(0);
    EXPECT_EQ(3.0f, readWing->GetPlacement()->horizontal.position.value);
    EXPECT_EQ(1, readWing->GetDescriptor()->tint);
    EXPECT_EQ(writer.Images()[1].storedName, readWing->GetDescriptor()->imageName);
    EXPECT_NE(nullptr, readWing->GetTexture()) << "loaded when handed out";
    FreeR3EEnvironment(&e);
    EXPECT_EQ(0, e.present);
}

// The stage wings handed out with the environment, each allocation of that refused in turn: the
// call throws std::bad_alloc and what it handed out goes with FreeR3EEnvironment, or every wing is
// there with its picture (loaded again on a later use where memory ran short for it at first).
TEST_F(PlayerRecords, StageWingsThatMemoryRunsShortForFailTheEnvironment)
{
    ImageLoader images;
    images.images["WING.PNG"] = PngOf(1, 1, {0x80FFFFFF});
    StageWingDesc desc;
    desc.imageName = "wing.png";
    StageWingPlacement placement;
    placement.Init(0);
    tolmVector<tolmVisEx::ItvxStageWing*> wings;
    // Different positions make two distinguishable wings, and two wings let a refusal strike after
    // the first one is finished.
    for (const float position : {3.0f, 5.0f}) {
        placement.horizontal.position.value = position;
        tolmVisEx::ItvxStageWing* wing = CreateStageWing(desc, placement);
        wing->AddRef();
        wings.PushBack(wing);
    }
    RenderParamsStruct_TYP scene = {};
    scene.stageWingHook = &wings;
    CP3DWriteCodec writer(nullptr, nullptr);
    Stream records;
    writer.WriteSceneChunk(records, scene);
    for (size_t i = 0; i < wings.Size(); ++i)
        wings.At(i)->Release();
    images.images.clear();
    for (const R3EImageEntry& image : writer.Images())
        images.images[image.storedName] = PngOf(1, 1, {0x80FFFFFF});

    uint64_t threw = 0;
    const auto sweep = testsupport::SweepAllocationFailures([&](uint64_t n) {
        // Reader and records are prepared before the failing scope opens, so the refused
        // allocation falls into GetEnvironment and not into the setup.
        CP3DReadCodec reader(nullptr);
        Feed(reader, records);
        R3EEnvironment e = {};
        bool failed = false;
        uint64_t refused = 0;
        {
            const testsupport::FailNthAllocation fail(n);
            try {
                EXPECT_TRUE(reader.GetEnvironment(&e));
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            // Read while the object is still in scope, since its count goes with it.
            refused = fail.Refused();
        }
        if (failed) {
            ++threw;
        } else {
            EXPECT_NE(nullptr, e.stageWings) << "allocation " << n;
            if (e.stageWings) {
                EXPECT_EQ(2u, e.stageWings->Size()) << "allocation " << n;
                for (size_t i = 0; i < e.stageWings->Size(); ++i) {
                    Texture_* picture = nullptr;
                    // Up to 65 uses, 0 to 64: a picture that could not be loaded for lack of
                    // memory is tried again on a later use, not necessarily the next one.
                    for (int use = 0; use <= 64 && !picture; ++use)
                        picture = e.stageWings->At(i)->GetTexture();
                    EXPECT_NE(nullptr, picture) << "allocation " << n << ", wing " << i;
                }
            }
        }
        // Runs after a throw as well, so a half-filled environment must already be in a state that
        // can be freed.
        FreeR3EEnvironment(&e);
        // Tells the sweep whether allocation number n was reached at all; a run without a refusal
        // means n lies beyond the last allocation.
        return refused > 0;
    }, 10000, 1, 5);
    // Without this check the test would pass even if no run had gone through the exception path.
    EXPECT_GT(threw, 0u);
    EXPECT_GT(sweep.failedRuns, threw) << "some refusals land in the wings' pictures, which load again";
}

TEST_F(PlayerRecords, FloorTablesWrittenAndRead)
{
    R3EFloorTables tables;
    // The empty string checks that a name of length zero keeps its place in the list.
    tables.firstNames = {"a", ""};
    tables.floors = {{"EG", 0}, {"OG", 2}};
    tables.buildingNames = {"Haus", "Anbau", "Garage"};
    tables.objectFloors = {{4, 1, 2, 3}, {0, 5, 1, 7}};
    CP3DWriteCodec writer(nullptr, nullptr);
    Stream records;
    writer.WriteFloorTables(records, tables);
    CP3DReadCodec reader(nullptr);
    Feed(reader, records);
    R3EFloorTables read;
    ASSERT_TRUE(reader.GetFloorTables(&read));
    EXPECT_EQ(tables.firstNames, read.firstNames);
    ASSERT_EQ(2u, read.floors.size());
    EXPECT_EQ("OG", read.floors[1].name);
    EXPECT_EQ(2, read.floors[1].building);
    EXPECT_EQ(tables.buildingNames, read.buildingNames);
    ASSERT_EQ(2u, read.objectFloors.size());
    EXPECT_EQ(7u, read.objectFloors[1].fourth);
    EXPECT_FALSE(reader.GetFloorTables(&read)) << "handed out once";

    // Entries further apart than 16 bytes; a cut record is dropped.
    Stream wide;
    // Three empty tables, then an entry distance of 20 bytes and a count of 2, then two entries of
    // five words. The second starts at word 10, so its floor is word 12, which is 2. A reader
    // assuming 16 bytes would start at word 9 and find 0.
    Stream payload = Payload({0, 0, 0, 20, 2, 4, 0, 1, 0, 99, 0, 0, 2, 0, 99});
    AddRecord(wide, 14, payload);
    // Taking 8 of the 60 bytes leaves the second entry with three words, too few even for its four
    // fields. Fed after the good record, it must not displace that one.
    const Bytes cut(payload.View().begin(), payload.View().end() - 8);
    AddRecord(wide, 14, cut);
    CP3DReadCodec wideReader(nullptr);
    Feed(wideReader, wide);
    ASSERT_TRUE(wideReader.GetFloorTables(&read));
    ASSERT_EQ(2u, read.objectFloors.size());
    // The variable still held the tables of the first half, where this floor was 1, so 2 proves
    // that it was filled anew.
    EXPECT_EQ(2u, read.objectFloors[1].floor);
}

}  // namespace
}  // namespace projectfiletest
