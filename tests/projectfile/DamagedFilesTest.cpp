// Cut and damaged project files: every record kind the writer makes, cut at every byte and with
// sizes and counts overwritten, read without reading outside the file or failing to release.
#include "ProjectFixture.h"

#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/ReadR3E.h"

#include "engine/core/Light_.h"
#include "engine/core/client/StageWing.h"
#include "engine/import/Animation_.h"
#include "engine/render/BackG_.h"
#include "engine/render/Fog_.h"
#include "engine/render/MaterialDesc.h"
#include "engine/render/Texture_.h"
#include "engine/render/Material_.h"
#include "engine/render/ObjectInterface.h"

#include <cstdio>
#include <unistd.h>

namespace projectfiletest {
namespace {

// Builds one project file through the writer, damages copies of it and checks what the reader
// returns for each. RichFile creates the engine objects, writes them and hands the bytes to
// Stored, which rebuilds the file from unpacked chunks; the tests all start from that result. One
// test reads the file undamaged, which shows that the others begin with records the reader
// accepts. Cut copies are read from memory and from disk, while copies with overwritten values
// first go through FixCrcs, so that the checksums match the damaged bytes again.
class DamagedFiles : public ProjectFixture {
protected:
    // A small project with a record of every kind, its chunks stored.
    Bytes RichFile()
    {
        ImageLoader images;
        images.images["T.PNG"] = PngOf(2, 1, {0xFF112233, 0x80445566});
        MaterialDescStruct_TYP* desc = NewMaterialDesc();
        SetDescString(desc->baseTextureName, "t.png");
        Material_* textured = nullptr;
        CreateMaterialFromDesc(desc, &textured);
        FreeMaterialDesc(&desc);
        m_materials.push_back(textured);
        const ModelLightInput lamp = {{1, 1, 1}, {0, 0, 1}, {0, 0}};
        Model_* model = MakeModel(rendertest::Square(0, 0, 1, 1), {rendertest::PartRecord(0, 2, textured)}, 0, {lamp});
        model->SetExtraData(0x555, "data", 4);
        Animation_* animation = MarkedAnimation(9.0f);
        ModelSetAnimation(model, animation);
        // ModelSetAnimation took a reference for the model, so this gives up only the local one
        // and the animation lives on with the model.
        ReleaseAnimation(&animation);
        LightDescStruct_TYP lightDesc;
        LightDescSetDefaults(&lightDesc);
        Light_* light = nullptr;
        CreateLight(&lightDesc, &light);
        // Both objects use the same model and the same light, so the writer meets each of them
        // more than once.
        Object_* objects[2] = {};
        for (int i = 0; i < 2; ++i) {
            CreateObject(model, &objects[i], nullptr);
            ObjectSetLight(objects[i], light);
            ObjectSetModelLight(objects[i], 0, light);
        }

        Texture_* picture = nullptr;
        LoadTexture("t.png", nullptr, &picture);
        BackgroundDescStruct_TYP backgroundDesc;
        BackgroundDescSetDefaults(&backgroundDesc);
        backgroundDesc.type = BACKGROUND_PICTURE;
        backgroundDesc.textureCount = 1;
        backgroundDesc.textures = &picture;
        BackG_* background = nullptr;
        EXPECT_EQ(S_OK, CreateBackground(&backgroundDesc, &background));
        ReleaseTexture(&picture);
        Fog_* fog = nullptr;
        CreateFog(1, 2, nullptr, 1, &fog);
        StageWingDesc wingDesc;
        wingDesc.imageName = "t.png";
        StageWingPlacement placement;
        placement.Init(1);
        tolmVisEx::ItvxStageWing* wing = CreateStageWing(wingDesc, placement);
        // CreateStageWing returns a wing whose count is still zero. Without this reference, the
        // first balanced AddRef and Release elsewhere would delete the wing while the list still
        // points to it.
        wing->AddRef();
        tolmVector<tolmVisEx::ItvxStageWing*> wings;
        wings.PushBack(wing);
        RenderParamsStruct_TYP scene = {};
        scene.background = background;
        scene.fog = fog;
        scene.stageWingHook = &wings;
        R3EViewpoint view;
        view.name = "V";
        view.camera.eye = {0, 1, 0};
        view.extrasFlags = 7;
        view.secondGroupList = {1};
        view.floorSet = {2, 3};
        R3ELightSettings settings = {};
        settings.categoryLevel = 1;
        settings.entriesPresent = 1;
        R3EFloorTables floors;
        floors.firstNames = {"f"};
        floors.floors = {{"EG", 1}};
        floors.buildingNames = {"B"};
        floors.objectFloors = {{4, 0, 1, 0}};
        t3dR3EParams params = {};
        // Each flag goes with a field filled in just below, so a flag and its field have to be
        // added or removed together.
        params.flags = R3E_PARAMS_START_VIEW | R3E_PARAMS_VIEWPOINTS | R3E_PARAMS_LIGHT_SETTINGS | R3E_PARAMS_SCENE |
                       R3E_PARAMS_FLOOR_TABLES;
        params.startView.present = 1;
        params.viewpoints = &view;
        params.viewpointCount = 1;
        params.lightSettings = &settings;
        params.scene = &scene;
        params.floorTables = &floors;
        uint8_t* block = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(S_OK, WriteR3E(objects, 2, &light, 1, &params, &block, &size, nullptr, kProducer, nullptr));
        // The bytes are copied out here because the next line frees the writer's block.
        const Bytes written(block, block + size);
        FreeR3EBuffer(&block);
        for (Object_*& object : objects)
            ReleaseObject(&object);
        ReleaseLight(&light);
        ReleaseFog(&fog);
        ReleaseBackground(&background);
        wing->Release();
        return Stored(written);
    }

    // The same records in stored chunks, so that damage reaches the records.
    static Bytes Stored(const Bytes& file)
    {
        std::vector<Stream> chunks;
        // Chunks begin after the 76-byte file header. Each has a 20-byte head with its type at
        // offset 4, unpacked size at 8, stored size at 12 and checksum at 16, followed by the
        // data.
        size_t at = 76;
        while (at + 20 <= file.size() && U32At(file, at + 4) != 0x80008000) {
            Stream data;
            data.Append(file.data() + at + 20, U32At(file, at + 12));
            // Only type 0x10000000 is compressed and needs unpacking; the data of other types is
            // taken as it stands.
            if (U32At(file, at + 4) == 0x10000000)
                data.Decompress(U32At(file, at + 8));
            chunks.push_back(data);
            // The step uses the stored size, not the unpacked one: a chunk at 76 with 100 stored
            // bytes puts the next head at 196.
            at += 20 + U32At(file, at + 12);
        }
        return FileOf(chunks);
    }

    // Sets every chunk's CRC to its bytes again.
    static void FixCrcs(Bytes& file)
    {
        size_t at = 76;
        while (at + 20 <= file.size()) {
            const uint32_t stored = U32At(file, at + 12);
            // Damage can hit a head itself. A changed type or a stored size that runs past the
            // file ends the walk, and the chunks after it keep the checksums they had.
            if (U32At(file, at + 4) != 0x20000000 || at + 20 + stored > file.size())
                return;
            Stream data;
            data.Append(file.data() + at + 20, stored);
            PutU32(file, at + 16, data.Crc32());
            at += 20 + stored;
        }
    }
};

TEST_F(DamagedFiles, TheRichFileReads)
{
    const Bytes file = RichFile();
    ReadResult r;
    Read(file, r);
    ASSERT_EQ(S_OK, r.hr);
    ASSERT_EQ(2u, r.objects.Size());
    EXPECT_NE(nullptr, r.objects.At(1));
    EXPECT_EQ(1u, r.lights.Size());
    EXPECT_EQ(1u, r.viewpoints.Size());
    EXPECT_EQ(1u, r.floorTables.floors.size());
    ASSERT_NE(nullptr, r.environment.stageWings);
    EXPECT_NE(nullptr, r.environment.background);
}

TEST_F(DamagedFiles, EveryCutReadsCleanly)
{
    const Bytes file = RichFile();
    for (size_t n = 0; n < file.size(); ++n) {
        const Bytes cut(file.begin(), file.begin() + n);
        ReadResult r;
        Read(cut, r);
        // A cut inside the 76-byte header fails, while any later cut, even in the middle of a
        // chunk, must still give S_OK.
        EXPECT_EQ(n < 76 ? E_FAIL : S_OK, r.hr) << n;
    }
}

TEST_F(DamagedFiles, DamagedSizesAndCountsReadCleanly)
{
    const Bytes file = RichFile();
    for (uint32_t value : {0xFFFFFFFFu, 0x7FFFFFF0u, 0x00010000u}) {
        // Moving one byte at a time also lets the value straddle two fields. The last 84 bytes are
        // left alone: in a file of 1000 bytes the last position tried is 912.
        for (size_t at = 76; at + 4 <= file.size() - 84; ++at) {
            Bytes damaged = file;
            PutU32(damaged, at, value);
            FixCrcs(damaged);
            ReadResult r;
            Read(damaged, r);
            EXPECT_EQ(S_OK, r.hr) << at;
            // A damaged count must not make the reader produce a huge list; the ceiling is 4194304
            // objects.
            EXPECT_LE(r.objects.Size(), 1u << 22) << at;
        }
    }
}

TEST_F(DamagedFiles, CutFileOnDisk)
{
    const Bytes file = RichFile();
    // mkstemp writes the final name into this array, so it has to be writable and not a pointer to
    // a literal.
    char path[] = "/tmp/korvelin-projectfile-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    for (size_t n : {size_t(0), size_t(75), size_t(76), file.size() / 2, file.size()}) {
        // Emptying the file first makes its length exactly n after the write, with nothing left
        // from the previous round.
        ASSERT_EQ(0, ftruncate(fd, 0));
        ASSERT_EQ(ssize_t(n), pwrite(fd, file.data(), n, 0));
        ReadResult r;
        r.hr = ReadR3EFile(path, &r.objects, &r.lights, &r.startView, &r.viewpoints, &r.lightSettings,
                           &r.environment, &r.floorTables, nullptr, nullptr, kAccepted);
        EXPECT_EQ(n < 76 ? E_FAIL : S_OK, r.hr) << n;
        if (n == file.size()) {
            EXPECT_EQ(2u, r.objects.Size());
        }
    }
    close(fd);
    std::remove(path);
}

}  // namespace
}  // namespace projectfiletest
