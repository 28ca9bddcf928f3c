/*
 * Exercises the model loading entry points end to end: arguments, format switches, the shared
 * cache, levels of detail, tagged blocks, blobs, textures and work prepared ahead. Some tests
 * register files in memory with ModelFiles; others write real ones to a TempFolder or read shared
 * sample data. After a load they check the result code and the model pointer, then look at the
 * model's fields, the load records and the loaders' folders in g_pAllGlobals. Models and textures
 * are shared by name across that state, so references are given back and picture names differ
 * wherever contents do.
 */
#include "EntryFixture.h"
#include "TestData.h"
#include "engine/core/AllGlobals_.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/render/Material_.h"
#include "engine/render/Texture_.h"
#include "libs/scenegraph/ParseReason.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace entrytest {
namespace {

// One triangle of three points. Tests build variants by searching this text for "geometry", "0 1
// 0]" and "[0 1 2]"; if one of these goes missing, find returns npos and the insert or replace
// that follows throws std::out_of_range.
const char kSmallVrml[] =
    "#VRML V2.0 utf8\n"
    "Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2] } }\n";

std::vector<uint8_t> SmallVrml()
{
    // The minus one drops the array's terminating zero, so the file holds the text alone.
    return std::vector<uint8_t>(kSmallVrml, kSmallVrml + sizeof kSmallVrml - 1);
}

// A load record of the name is still kept by the registry.
bool RecordKept(const std::string& name)
{
    // The comparison counts on records holding upper-cased names, so the name asked for is raised
    // first. Records with a null name are passed over.
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    for (const LoadRecord* record : g_pAllGlobals->m_loaders.m_records) {
        if (record->name && upper == record->name)
            return true;
    }
    return false;
}

// Runs without the EntryTest fixture. Here both entry points answer E_FAIL, even for the null
// model that gets E_INVALIDARG under the fixture, so this failure comes before the argument
// checks. The out pointer keeps its value, whereas a failed load under the fixture clears it.
TEST(ModelFileEntryStopped, FailsWithoutTouchingTheModel)
{
    // A marker that is only compared, not dereferenced: it tells an out pointer left alone from
    // one set to null.
    auto* untouched = reinterpret_cast<Model_*>(0x10);
    Model_* model = untouched;
    EXPECT_EQ(E_FAIL, LoadModel("a.x", &model));
    EXPECT_EQ(untouched, model);
    ModelTaggedBlock* blocks = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(E_FAIL, ModelGetTaggedBlocks(nullptr, &blocks, &count));
}

using ModelFileEntry = EntryTest;

// How the out pointer ends depends on how far the load got. A null name leaves it as it was; an
// empty name, a missing file or unrecognised bytes set it to null.
TEST_F(ModelFileEntry, ArgumentsNamesAndUnrecognisedData)
{
    auto* untouched = reinterpret_cast<Model_*>(0x10);
    Model_* model = untouched;
    EXPECT_EQ(E_INVALIDARG, LoadModel(nullptr, &model));
    EXPECT_EQ(untouched, model);
    EXPECT_EQ(E_INVALIDARG, LoadModel("a.x", nullptr));
    EXPECT_EQ(E_FAIL, LoadModel("", &model));
    EXPECT_EQ(nullptr, model);

    model = untouched;
    // A file that cannot be found answers -1 rather than E_FAIL, which lets a caller tell it from
    // a file that was read but gave no model.
    EXPECT_EQ(-1, LoadModel("/no/such/folder/model.x", &model));
    EXPECT_EQ(nullptr, model);

    ModelFiles files;
    files.Add("junk.bin", std::vector<uint8_t>(64, 0x11));
    // The letters TL3D followed by nothing but zeros do not make a model, so this fails just as
    // the junk does.
    files.Add("short.tl3d", std::vector<uint8_t>{'T', 'L', '3', 'D', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (const char* name : {"junk.bin", "short.tl3d"}) {
        // Set again on each pass, because the load before left null and a second null would prove
        // nothing.
        model = untouched;
        EXPECT_EQ(E_FAIL, LoadModel(name, &model)) << name;
        EXPECT_EQ(nullptr, model);
        // The bytes of a file that gave no model are not kept.
        EXPECT_FALSE(RecordKept(name)) << name;
    }
}

TEST_F(ModelFileEntry, TheModelFolderHoldsForTheLoadOfANamedFile)
{
    ModelFiles files;
    files.Add("models\\scene.wrl", SmallVrml());
    files.Add("*scene.wrl", SmallVrml());
    Model_* model = nullptr;
    ASSERT_EQ(S_OK, LoadModel("models\\scene.wrl", &model));
    // The folder is the part of the name before the backslash. It has to be captured during the
    // load, since modelDir is null again afterwards.
    EXPECT_EQ("MODELS", files.textureDirAtLoad);  // the texture loader keeps it upper-cased
    ReleaseModel(model);
    // A name for other loaders only: no folder.
    ASSERT_EQ(S_OK, LoadModel("*scene.wrl", &model));
    EXPECT_EQ("-", files.textureDirAtLoad);
    ReleaseModel(model);
    EXPECT_EQ(nullptr, g_pAllGlobals->m_textureLoader.paths.modelDir);
    // A starred name without a file behind it answers -1, as a missing plain name does.
    EXPECT_EQ(-1, LoadModel("*elsewhere.wrl", &model));
}

TEST_F(ModelFileEntry, SwitchedOffFormatsAnswerMinusTwo)
{
    ModelFiles files;
    files.Add("scene.wrl", SmallVrml());
    // Six bytes in all: the main chunk's identifier and a length of 6, which covers only this
    // header, so no mesh can follow.
    files.Add("scene.3ds", Bytes().U16(0x4D4D).U32(6).data);
    Model_* model = nullptr;
    // After the name come the cache flag and the switches for 3D Studio, VRML and the further
    // slot. Here the VRML switch is 0; the .3ds call below clears the 3D Studio switch instead.
    EXPECT_EQ(MODEL_FORMAT_SWITCHED_OFF, LoadModelEx("scene.wrl", 1, 1, 0, 1, 0, &model, 0, 0));
    EXPECT_EQ(nullptr, model);
    EXPECT_EQ(MODEL_FORMAT_SWITCHED_OFF, LoadModelEx("scene.3ds", 1, 0, 1, 1, 0, &model, 0, 0));
    EXPECT_EQ(nullptr, model);
    // The refusal leaves no record behind, and the same name loads below once its switch is on.
    EXPECT_FALSE(RecordKept("scene.wrl"));

    // The further format slot switches nothing.
    ASSERT_EQ(S_OK, LoadModelEx("scene.wrl", 1, 1, 1, 0, 0, &model, 0, 0));
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(1u, model->m_partCount);
    ReleaseModel(model);

    // A 3D Studio file without meshes is recognised and rejected: 0 without a model.
    EXPECT_EQ(S_OK, LoadModelEx("scene.3ds", 1, 1, 1, 1, 0, &model, 0, 0));
    // Success alone does not promise a model: a caller must look at the pointer as well.
    EXPECT_EQ(nullptr, model);
    EXPECT_FALSE(RecordKept("scene.3ds"));
}

TEST_F(ModelFileEntry, AVrmlFileThatDoesNotParseFailsWithTheParsersWord)
{
    ModelFiles files;
    const std::string broken = "#VRML V2.0 utf8\n# a comment\nShape {\n  geometry Box { size 1 1 }\n}\n";
    files.Add("broken.wrl", std::vector<uint8_t>(broken.begin(), broken.end()));
    files.Add("scene.wrl", SmallVrml());
    Model_* model = reinterpret_cast<Model_*>(0x10);
    EXPECT_EQ(E_FAIL, LoadModel("broken.wrl", &model));
    EXPECT_EQ(nullptr, model);
    EXPECT_FALSE(RecordKept("broken.wrl"));
    int line = -1;
    const std::string text = GetLastModelLoadError(&line);
    EXPECT_EQ(4, line) << text;
    EXPECT_EQ("expected a number ('}')", text);
    // The same as the parser's reason code, for a program that says it in its own words.
    const char* arguments[2] = {nullptr, nullptr};
    const char* token = nullptr;
    EXPECT_EQ(static_cast<int>(CyberX3D::ParseReason::ExpectedNumber), GetLastModelLoadReason(arguments, 2, &token));
    // This reason has no arguments, so both slots come back as empty strings rather than null. The
    // token is the text at which the parser stopped.
    EXPECT_STREQ("", arguments[0]);
    EXPECT_STREQ("", arguments[1]);
    EXPECT_STREQ("}", token);

    // A reason with arguments hands them out in order.
    const std::string declared = "#VRML V2.0 utf8\nEXTERNPROTO E [ exposedField MFNode children ] \"e.wrl\"\n"
                                "E { rotation 0 1 0 1 }\n";
    // E declares only children, so giving it a rotation fails. The first argument names the
    // prototype and the second the field it lacks.
    files.Add("extern.wrl", std::vector<uint8_t>(declared.begin(), declared.end()));
    EXPECT_EQ(E_FAIL, LoadModel("extern.wrl", &model));
    EXPECT_EQ(static_cast<int>(CyberX3D::ParseReason::ExternProtoLacksField),
              GetLastModelLoadReason(arguments, 2, &token));
    EXPECT_STREQ("E", arguments[0]);
    EXPECT_STREQ("rotation", arguments[1]);
    // The field appears twice because the message is followed by the token in brackets, and here
    // the token is the field's own name. The earlier "expected a number ('}')" is built the same
    // way.
    EXPECT_STREQ("EXTERNPROTO E declares no field 'rotation' ('rotation')", GetLastModelLoadError(&line));

    // The next load on the thread forgets it.
    ASSERT_EQ(S_OK, LoadModel("scene.wrl", &model));
    // After a success the answers are empty strings and zeros, not null pointers, so the text can
    // be used without a check.
    EXPECT_STREQ("", GetLastModelLoadError(&line));
    EXPECT_EQ(0, line);
    EXPECT_EQ(0, GetLastModelLoadReason(arguments, 2, &token));
    EXPECT_STREQ("", token);
    ReleaseModel(model);
}

TEST_F(ModelFileEntry, CachedLoadsShareTheModel)
{
    ModelFiles files;
    files.Add("scene.wrl", SmallVrml());
    Model_* first = nullptr;
    Model_* second = nullptr;
    ASSERT_EQ(S_OK, LoadModel("scene.wrl", &first));
    // The cache ignores case: this load finds the first one's model, raises its reference count
    // from 1 to 2 and reads no file, so files.loads stays at 1.
    ASSERT_EQ(S_OK, LoadModel("SCENE.WRL", &second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(2, first->m_refCount);
    EXPECT_EQ(1, files.loads);
    ReleaseModel(second);

    Model_* own = nullptr;
    // With the cache flag 0 the load builds a separate model holding one reference, although the
    // shared one is still alive.
    ASSERT_EQ(S_OK, LoadModelEx("scene.wrl", 0, 1, 1, 1, 0, &own, 0, 0));
    EXPECT_NE(first, own);
    EXPECT_EQ(1, own->m_refCount);
    ReleaseModel(own);
    ReleaseModel(first);
}

TEST_F(ModelFileEntry, LevelsOfDetailLoadInAscendingSizeAndAlternativesInListOrder)
{
    ModelFiles files;
    for (const char* name : {"main.wrl", "half.wrl", "half2.wrl", "one.wrl", "two.wrl", "red.wrl", "blue.wrl"})
        files.Add(name, SmallVrml());
    // Lists are found under the upper-cased name behind "MEM>". Of the sizes 2, 0.5, 0.5, 1, 3 and
    // 4 there remain half 0.5, one 1 and two 2: half2 loses to the earlier entry of its size,
    // missing.wrl has no file, and main.wrl is the model being loaded.
    files.levels["MEM>MAIN.WRL"] = {{"two.wrl", 2.0f}, {"half.wrl", 0.5f}, {"half2.wrl", 0.5f},
                                    {"one.wrl", 1.0f}, {"missing.wrl", 3.0f}, {"main.wrl", 4.0f}};
    // Alternatives are not sorted by their number: 7 stays ahead of 3, and 8 drops out because its
    // file is missing.
    files.alternatives["MEM>MAIN.WRL"] = {{"red.wrl", 7}, {"missing.wrl", 8}, {"blue.wrl", 3}};
    // Nested loads of a level skip both lists; those of an alternative skip only alternatives.
    files.levels["MEM>ONE.WRL"] = {{"half.wrl", 9.0f}};
    files.levels["MEM>RED.WRL"] = {{"half2.wrl", 9.0f}};
    files.alternatives["MEM>RED.WRL"] = {{"blue.wrl", 1}};

    Model_* model = nullptr;
    ASSERT_EQ(S_OK, LoadModel("main.wrl", &model));
    // The same models again, from the cache, without touching their lists.
    auto cached = [](const char* name) {
        Model_* m = nullptr;
        EXPECT_EQ(S_OK, LoadModelEx(name, 1, 1, 1, 1, 0, &m, 1, 1));
        return m;
    };
    // Each call takes a reference of its own. With model and again that makes eight, matching the
    // eight releases at the end.
    Model_* half = cached("half.wrl");
    Model_* half2 = cached("half2.wrl");
    Model_* one = cached("one.wrl");
    Model_* two = cached("two.wrl");
    Model_* red = cached("red.wrl");
    Model_* blue = cached("blue.wrl");

    // Sizes ascending, the first of equal sizes kept; missing names and the model itself skipped.
    const std::vector<std::pair<Model_*, float>> levels = {{half, 0.5f}, {one, 1.0f}, {two, 2.0f}};
    EXPECT_EQ(levels, model->m_levelsOfDetail);
    const std::vector<std::pair<Model_*, uint32_t>> variants = {{red, 7}, {blue, 3}};
    EXPECT_EQ(variants, model->m_variants);
    // A level loads neither list; an alternative loads its levels but no alternatives.
    EXPECT_TRUE(one->m_levelsOfDetail.empty());
    const std::vector<std::pair<Model_*, float>> redLevels = {{half2, 9.0f}};
    EXPECT_EQ(redLevels, red->m_levelsOfDetail);
    EXPECT_TRUE(red->m_variants.empty());

    // A second load of the cached model does not list its levels and alternatives again.
    Model_* again = nullptr;
    ASSERT_EQ(S_OK, LoadModel("main.wrl", &again));
    EXPECT_EQ(model, again);
    EXPECT_EQ(levels, again->m_levelsOfDetail);
    EXPECT_EQ(variants, again->m_variants);
    for (Model_* m : {again, model, half, half2, one, two, red, blue})
        ReleaseModel(m);
}

TEST_F(ModelFileEntry, TaggedBlocksAreStoredReplacedOrTurnedIntoTheAnimation)
{
    Model_* model = MakeTwoPartModel();
    // Both outputs start with junk, so the null and the 0 checked below must have been written by
    // the call.
    ModelTaggedBlock* blocks = reinterpret_cast<ModelTaggedBlock*>(0x10);
    uint32_t count = 9;
    ASSERT_EQ(S_OK, ModelGetTaggedBlocks(model, &blocks, &count));
    EXPECT_EQ(nullptr, blocks);
    EXPECT_EQ(0u, count);

    char first[] = "first";
    char second[] = "second!";
    char other[] = "xy";
    const ModelTaggedBlock seven = {7, first, 5};
    const ModelTaggedBlock nine = {9, other, 2};
    const ModelTaggedBlock sevenAgain = {7, second, 7};
    // These tags are accepted with S_OK but not stored. The same goes for the animation block
    // without data further down, so the count of 2 comes from tags 7 and 9 alone.
    for (uint32_t ignored : {1u, 496u, 497u}) {
        const ModelTaggedBlock block = {ignored, first, 5};
        EXPECT_EQ(S_OK, ModelAddTaggedBlock(model, &block));
    }
    const ModelTaggedBlock animation = {kEmbeddedAnimationTag, nullptr, 0};
    EXPECT_EQ(S_OK, ModelAddTaggedBlock(model, &animation));
    EXPECT_EQ(S_OK, ModelAddTaggedBlock(model, &seven));
    EXPECT_EQ(S_OK, ModelAddTaggedBlock(model, &nine));
    EXPECT_EQ(S_OK, ModelAddTaggedBlock(model, &sevenAgain));
    ASSERT_EQ(S_OK, ModelGetTaggedBlocks(model, &blocks, &count));
    ASSERT_EQ(2u, count);
    // Adding tag 7 a second time replaced its entry in place: it still stands before 9, while its
    // size went from 5 to 7.
    EXPECT_EQ(7u, blocks[0].tag);
    ASSERT_EQ(7u, blocks[0].size);
    EXPECT_EQ(0, std::memcmp(blocks[0].data, "second!", 7));
    // The model holds a copy of the bytes, so the caller's buffer need not outlive the call.
    EXPECT_NE(static_cast<void*>(second), blocks[0].data);
    EXPECT_EQ(9u, blocks[1].tag);

    EXPECT_EQ(E_INVALIDARG, ModelAddTaggedBlock(model, nullptr));
    EXPECT_EQ(E_INVALIDARG, ModelAddTaggedBlock(nullptr, &seven));
    EXPECT_EQ(E_INVALIDARG, ModelGetTaggedBlocks(nullptr, &blocks, &count));
    // Even when the null count makes the call fail, the blocks pointer is cleared, so a caller is
    // not left with a stale one.
    blocks = reinterpret_cast<ModelTaggedBlock*>(0x10);
    EXPECT_EQ(E_INVALIDARG, ModelGetTaggedBlocks(model, &blocks, nullptr));
    EXPECT_EQ(nullptr, blocks);
    ReleaseModel(model);
}

TEST_F(ModelFileEntry, ModelsFromBlobs)
{
    Model_* source = MakeTwoPartModel();
    const std::vector<uint8_t> blob = SaveModel(source);
    ReleaseModel(source);

    Model_* model = nullptr;
    ASSERT_EQ(S_OK, CreateModelFromBlob(blob.data(), static_cast<uint32_t>(blob.size()), 0, nullptr, &model));
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(2u, model->m_partCount);
    // A blob comes without a file name, so its model has no load record.
    EXPECT_EQ(nullptr, model->m_record);
    ReleaseModel(model);

    EXPECT_EQ(E_INVALIDARG, CreateModelFromBlob(nullptr, 10, 0, nullptr, &model));
    EXPECT_EQ(E_INVALIDARG, CreateModelFromBlob(blob.data(), 0, 0, nullptr, &model));
    EXPECT_EQ(E_INVALIDARG, CreateModelFromBlob(blob.data(), 10, 0, nullptr, nullptr));
    // A damaged blob: the model comes back with the constructor's failure, for the caller to release.
    const std::vector<uint8_t> junk(40, 0x5A);
    EXPECT_LT(CreateModelFromBlob(junk.data(), 40, 0, nullptr, &model), 0);
    // LoadModel hands back null when it fails; this call leaves a model instead, which would leak
    // without the release.
    ReleaseModel(model);
}

TEST_F(ModelFileEntry, DirectXAnd3DStudioFilesAreDispatched)
{
    const auto folder = testdata::shared("x");
    KORVELIN_REQUIRE_SHARED(folder);
    for (const char* name : {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x", "test.x"}) {
        Model_* model = nullptr;
        EXPECT_EQ(S_OK, LoadModel((folder / name).string().c_str(), &model)) << name;
        ASSERT_NE(nullptr, model) << name;
        EXPECT_GE(model->m_partCount, 1u) << name;
        ReleaseModel(model);
    }
    // An empty file cannot be read; a damaged one fails in its reader.
    Model_* model = nullptr;
    EXPECT_LT(LoadModel((folder / "empty.x").string().c_str(), &model), 0);
    EXPECT_EQ(nullptr, model);

    const auto studio = testdata::shared("3ds");
    for (const auto& entry : std::filesystem::directory_iterator(studio)) {
        std::string extension = entry.path().extension().string();
        // Sample names mix upper and lower case, as RotatingCube.3DS does. Empty files are skipped
        // below, since they could not give the model expected of the others.
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (extension != ".3ds" || entry.file_size() == 0)
            continue;
        const std::string path = entry.path().string();
        // The switched-off load comes first, under the same path as the real one, so a refusal
        // that was remembered would make the second load fail.
        EXPECT_EQ(MODEL_FORMAT_SWITCHED_OFF, LoadModelEx(path.c_str(), 1, 0, 1, 1, 0, &model, 0, 0)) << path;
        EXPECT_EQ(nullptr, model);
        EXPECT_EQ(S_OK, LoadModel(path.c_str(), &model)) << path;
        EXPECT_NE(nullptr, model) << path;
        ReleaseModel(model);
    }
    // The keyframes of a 3D Studio file become the model's animation.
    ASSERT_EQ(S_OK, LoadModel((studio / "RotatingCube.3DS").string().c_str(), &model));
    ASSERT_NE(nullptr, model);
    EXPECT_NE(nullptr, model->m_animation);
    ReleaseModel(model);
}

TEST_F(ModelFileEntry, TexturesAreFoundBesideTheModelFile)
{
    rendertest::TempFolder folder;
    folder.Write("wall.bmp", rendertest::MakeBmp(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
    // The appearance goes in just before the geometry field, which keeps the Shape valid. The url
    // is a bare file name, so the picture can only be found by looking in the model's folder.
    const std::string text = std::string(kSmallVrml).insert(
        std::string(kSmallVrml).find("geometry"),
        "appearance Appearance { texture ImageTexture { url \"wall.bmp\" } } ");
    const std::string path = folder.Write("scene.wrl", std::vector<uint8_t>(text.begin(), text.end()));

    Model_* model = nullptr;
    ASSERT_EQ(S_OK, LoadModel(path.c_str(), &model));
    ASSERT_NE(nullptr, model);
    ASSERT_NE(nullptr, model->m_parts[0].material);
    EXPECT_NE(nullptr, model->m_parts[0].material->m_baseTexture);
    // The folder holds only for the load.
    EXPECT_EQ(nullptr, g_pAllGlobals->m_textureLoader.paths.modelDir);
    EXPECT_EQ(nullptr, g_pAllGlobals->m_materialLoader.paths.modelDir);
    ReleaseModel(model);
}

// A model file read ahead (as the player reads the file it starts with) has its pictures decoded
// before the load; the load takes them only when they are the bytes it reads itself.
TEST_F(ModelFileEntry, PicturesDecodedAheadStandInOnlyForTheSameBytes)
{
    const std::vector<uint32_t> wall = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const std::vector<uint32_t> other = {0x123456, 0x654321, 0x808080, 0x000000};
    for (const bool sameBytes : {true, false}) {
        SCOPED_TRACE(sameBytes ? "the file's own picture" : "another picture");
        // Each case its own picture name: the engine keeps textures by name.
        const std::string picture = sameBytes ? "same.bmp" : "other.bmp";
        const std::string text = std::string(kSmallVrml).insert(
            std::string(kSmallVrml).find("geometry"),
            "appearance Appearance { texture ImageTexture { url \"" + picture + "\" } } ");
        rendertest::TempFolder folder;
        folder.Write(picture, rendertest::MakeBmp(2, 2, wall));
        const std::string path = folder.Write("scene.wrl", std::vector<uint8_t>(text.begin(), text.end()));
        // Earlier loads may already have raised the counter, so only its growth over this load is
        // compared.
        const uint64_t takenBefore = PicturesTakenAhead();
        // The first branch prepares the picture the load will read, and one is taken. The second
        // offers a bitmap of the same size with other colours, which the load must pass over, so
        // the growth is 0.
        if (sameBytes)
            PrepareModelFile(path.c_str());
        else
            PreparePicturesAhead([&] {
                const std::vector<uint8_t> bmp = rendertest::MakeBmp(2, 2, other);
                // The call below takes ownership of its bytes through a unique_ptr, hence the copy
                // out of the vector.
                auto bytes = std::make_unique<uint8_t[]>(bmp.size());
                std::copy(bmp.begin(), bmp.end(), bytes.get());
                AddPictureAhead(std::move(bytes), uint32_t(bmp.size()));
            });

        Model_* model = nullptr;
        ASSERT_EQ(S_OK, LoadModel(path.c_str(), &model));
        ASSERT_NE(nullptr, model);
        EXPECT_EQ(sameBytes ? 1u : 0u, PicturesTakenAhead() - takenBefore);
        ASSERT_NE(nullptr, model->m_parts[0].material);
        Texture_* texture = model->m_parts[0].material->m_baseTexture;
        ASSERT_NE(nullptr, texture);
        const std::vector<uint32_t> pixels = rendertest::Pixels(texture->GetSourceTexture());
        ASSERT_EQ(4u, pixels.size());
        // The file's colours carry no alpha while the texture's pixels are opaque: 0xFF0000 is
        // expected back as 0xFFFF0000. Comparing with wall in both cases shows that the other
        // picture's colours did not get in.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(wall[i] | 0xFF000000u, pixels[i]) << i;
        ReleaseModel(model);
    }
}

// The read-ahead decodes under the adapters' largest texture size as it was when it started (none
// before the engine knows its adapters). The load takes such a picture only where its own limit
// makes the same pixels of it; otherwise it decodes the picture and scales it to its limit.
TEST_F(ModelFileEntry, PicturesDecodedAheadUnderAnotherLimitAreTakenOnlyWhenTheyFitTheLoads)
{
    AllDevices_& devices = g_pAllGlobals->m_devices;
    // Puts the limits back even when a failed ASSERT leaves the test early. They belong to the
    // shared devices, so later loads would otherwise be scaled to them.
    struct Restore {
        AllDevices_& devices;
        UINT width, height;
        ~Restore() { devices.m_maxTextureWidth = width, devices.m_maxTextureHeight = height; }
    } restore{devices, devices.m_maxTextureWidth, devices.m_maxTextureHeight};
    struct Case {
        const char* name;
        UINT aheadLimit, loadLimit;  // 0: none
        bool taken;
        UINT width;  // of the texture the load makes of the 4 x 4 picture
    };
    // The picture is 4 x 4. Under a load limit of 4096 the pixels decoded ahead are the ones
    // wanted. Under a limit of 2 the load needs a 2 x 2 texture, so the larger picture is not
    // taken, whether the limit ahead was 0 or 4096.
    const Case cases[] = {
        {"no limit ahead, the picture within the load's", 0, 4096, true, 4},
        {"no limit ahead, the picture over the load's", 0, 2, false, 2},
        {"a larger limit ahead, the picture over the load's", 4096, 2, false, 2},
    };
    std::vector<uint32_t> wall(16);
    // The product is formed before the mask, which cuts it to 24 bits: the last pixel, 16 times
    // 0x102030, is 0x1020300 and becomes 0x020300. All sixteen colours differ.
    for (size_t i = 0; i < wall.size(); ++i)
        wall[i] = 0x102030u * uint32_t(i + 1) & 0xFFFFFF;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The names run from limit1.bmp to limit3.bmp, so no case is answered with the texture
        // kept for another.
        const std::string picture = "limit" + std::to_string(++number) + ".bmp";
        const std::string text = std::string(kSmallVrml).insert(
            std::string(kSmallVrml).find("geometry"),
            "appearance Appearance { texture ImageTexture { url \"" + picture + "\" } } ");
        rendertest::TempFolder folder;
        folder.Write(picture, rendertest::MakeBmp(4, 4, wall));
        const std::string path = folder.Write("scene.wrl", std::vector<uint8_t>(text.begin(), text.end()));
        const uint64_t takenBefore = PicturesTakenAhead();
        // The read-ahead must start under its own limit, and the load's limit may be set only
        // after that. Setting both beforehand would make the two limits the same and the cases
        // pointless.
        devices.m_maxTextureWidth = devices.m_maxTextureHeight = c.aheadLimit;
        PrepareModelFile(path.c_str());
        devices.m_maxTextureWidth = devices.m_maxTextureHeight = c.loadLimit;

        Model_* model = nullptr;
        ASSERT_EQ(S_OK, LoadModel(path.c_str(), &model));
        ASSERT_NE(nullptr, model);
        EXPECT_EQ(c.taken ? 1u : 0u, PicturesTakenAhead() - takenBefore);
        ASSERT_NE(nullptr, model->m_parts[0].material);
        Texture_* texture = model->m_parts[0].material->m_baseTexture;
        ASSERT_NE(nullptr, texture);
        UINT width = 0, height = 0;
        ASSERT_EQ(S_OK, texture->GetSize(&width, &height));
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.width, height);
        ReleaseModel(model);
    }
}

// The read-ahead parses the file too, and the load builds from that parse only when it reads the
// same bytes: a file changed between the two is built from what the load reads.
TEST_F(ModelFileEntry, ParsedAheadOnlyForTheSameBytes)
{
    const std::string oneTriangle = kSmallVrml;
    // The first edit adds a fourth point, 1 1 0. The second ends the first face with -1 and adds
    // the face 1 3 2, giving two triangles. The lengths 6 and 7 are those of the texts searched
    // for.
    std::string twoTriangles = kSmallVrml;
    twoTriangles.replace(twoTriangles.find("0 1 0]"), 6, "0 1 0, 1 1 0]");
    twoTriangles.replace(twoTriangles.find("[0 1 2]"), 7, "[0 1 2 -1 1 3 2]");
    const auto studio = testdata::shared("3ds");
    // A file that cannot be opened gives an empty vector; for the bytes to be loaded, the
    // ASSERT_FALSE in the loop catches that.
    auto fileBytes = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    auto bytesOf = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    struct Case {
        const char* name;
        std::string file;
        std::vector<uint8_t> prepared, loaded;
    };
    const Case cases[] = {
        {"VRML, same bytes", "a.wrl", bytesOf(twoTriangles), bytesOf(twoTriangles)},
        {"VRML, changed after the read-ahead", "b.wrl", bytesOf(oneTriangle), bytesOf(twoTriangles)},
        {"3D Studio, same bytes", "c.3ds", fileBytes(studio / "test1.3ds"), fileBytes(studio / "test1.3ds")},
        {"3D Studio, changed after the read-ahead", "d.3ds", fileBytes(studio / "RotatingCube.3DS"),
         fileBytes(studio / "test1.3ds")},
    };
    // Face counts by part tell the builds apart: the two VRML texts differ by one triangle, so a
    // model built from the outdated parse would not match the reference.
    auto faces = [](const Model_* model) {
        std::vector<int32_t> counts;
        for (uint32_t p = 0; p < model->m_partCount; ++p)
            counts.push_back(model->m_parts[p].faceCount);
        return counts;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.loaded.empty());
        rendertest::TempFolder folder;
        // What a load without read-ahead builds of the bytes the load reads.
        Model_* expected = nullptr;
        // The reference is loaded under a different name. Under the same one it would still be in
        // the cache, and the load being tested could be answered with this very model.
        ASSERT_EQ(S_OK, LoadModel(folder.Write(std::string("reference-") + c.file, c.loaded).c_str(), &expected));
        ASSERT_NE(nullptr, expected);

        const std::string path = folder.Write(c.file, c.prepared);
        PrepareModelFile(path.c_str());
        // The path stays the same while its contents may change, so a parse matched by name alone
        // would give the wrong model in the changed cases.
        folder.Write(c.file, c.loaded);
        Model_* model = nullptr;
        ASSERT_EQ(S_OK, LoadModel(path.c_str(), &model));
        ASSERT_NE(nullptr, model);
        EXPECT_EQ(faces(expected), faces(model));
        ReleaseModel(model);
        ReleaseModel(expected);
    }
}

}  // namespace
}  // namespace entrytest
