/*
 * Builds three container formats byte by byte and checks them at two levels. The layout functions
 * are called directly first and only find the parts inside a buffer; the fixture tests then serve
 * such bytes from memory through ModelFiles and load them with LoadModel or LoadModelEx. The
 * builders write true sizes into the heads, so a damaged case is made by cutting or patching the
 * finished bytes or, for the chunked form, by passing a false payload size. Layout results point
 * into the tested buffer, so they are compared before that buffer changes. Loader objects must
 * live until the last load of their test.
 */
#include "EntryFixture.h"
#include "engine/import/EngineContainers.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/render/MaterialArchive.h"
#include "engine/import/AnimationBlob.h"
#include "engine/import/Animation_.h"
#include "engine/render/BackgroundBlob.h"
#include "engine/render/Material_.h"
#include "TestData.h"

#include <cstring>

namespace entrytest {
namespace {

// The head is 20 bytes: the magic, a zero word, then the animation, archive and model sizes at
// offsets 8, 12 and 16. The parts follow in that same order without padding, so a part's place is
// 20 plus the sizes of the parts before it.
std::vector<uint8_t> TL3D(const std::vector<uint8_t>& animation, const std::vector<uint8_t>& archive,
                          const std::vector<uint8_t>& model)
{
    return Bytes()
        .Text("TL3D")
        .U32(0)
        .U32(static_cast<uint32_t>(animation.size()))
        .U32(static_cast<uint32_t>(archive.size()))
        .U32(static_cast<uint32_t>(model.size()))
        .Append(animation)
        .Append(archive)
        .Append(model)
        .data;
}

// The head is again 20 bytes, but the list size (offset 12) stands before the model size (offset
// 16) while the model is written first. The animation has no size field: it is whatever remains
// after the list.
std::vector<uint8_t> T3DD(const char* magic, const std::vector<uint8_t>& model, const std::vector<uint8_t>& list,
                          const std::vector<uint8_t>& animation)
{
    return Bytes()
        .Text(magic)
        .Zeros(8)
        .U32(static_cast<uint32_t>(list.size()))
        .U32(static_cast<uint32_t>(model.size()))
        .Append(model)
        .Append(list)
        .Append(animation)
        .data;
}

// The head is 48 bytes: four words, of which the third is the payload size and the fourth the name
// block size, then 32 zero bytes. The payload size is a parameter of its own so that a test can
// claim fewer or more bytes than it appends.
std::vector<uint8_t> Chunked(const std::string& names, const std::vector<uint8_t>& payload, uint32_t payloadSize)
{
    return Bytes()
        .U32(0xA7B6C5D4)
        .U32(0)
        .U32(payloadSize)
        .U32(static_cast<uint32_t>(names.size()))
        .Zeros(32)
        .Text(names)
        .Append(payload)
        .data;
}

// Copies by length, so NUL bytes inside the string are kept. Callers must build the string with an
// explicit length, since a plain literal would end at its first NUL.
std::vector<uint8_t> List(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(EngineContainerLayout, PartsFollowEachOtherAndMustFitTheData)
{
    const std::vector<uint8_t> archive = {1, 2, 3}, model = {4, 5};
    TL3DLayout tl;
    std::vector<uint8_t> file = TL3D({}, archive, model);
    ASSERT_TRUE(LayOutTL3DContainer(file.data(), static_cast<uint32_t>(file.size()), tl));
    // A size of zero is reported as a null pointer, not as a pointer to where the part would have
    // been.
    EXPECT_EQ(nullptr, tl.animation);
    EXPECT_EQ(file.data() + 20, tl.materialArchive);  // no animation: the archive moves up
    EXPECT_EQ(file.data() + 23, tl.modelBlob);
    EXPECT_EQ(2u, tl.modelSize);
    // The head still claims 3 + 2 bytes after its 20, which makes 25, but only 24 are left.
    file.pop_back();
    EXPECT_FALSE(LayOutTL3DContainer(file.data(), static_cast<uint32_t>(file.size()), tl));
    file = TL3D({}, {}, {});
    // The size fields are little-endian, so these bytes make the animation 0xFF, the archive
    // 0xFF0000FF and the model 0xFF000000 bytes long. Their sum no longer fits 32 bits, and the
    // file itself has just the 20 head bytes.
    file[8] = 0xFF;  // sizes that wrap around 32 bits
    file[12] = 0xFF;
    file[15] = 0xFF;
    file[19] = 0xFF;
    EXPECT_FALSE(LayOutTL3DContainer(file.data(), static_cast<uint32_t>(file.size()), tl));

    T3DDLayout t3;
    // The model lies at 20, the 13-byte list at 22 and the animation at 35, where the three
    // remaining bytes give its size.
    file = T3DD("T3dD", model, List(std::string("a.mat\0b.mat\0\0", 13)), {9, 9, 9});
    ASSERT_TRUE(LayOutT3DDContainer(file.data(), static_cast<uint32_t>(file.size()), t3));
    EXPECT_EQ(file.data() + 20, t3.modelBlob);
    EXPECT_EQ((std::vector<std::string>{"a.mat", "b.mat"}), t3.materialFiles);
    EXPECT_EQ(3u, t3.animationSize);
    // The list's last two bytes end it whatever they hold; the file's bytes stay as they are.
    file = T3DD("T3DD", model, List(std::string("a.mat\0bcd.mat", 13)), {});
    file.back() = 't';
    const std::vector<uint8_t> before = file;
    ASSERT_TRUE(LayOutT3DDContainer(file.data(), static_cast<uint32_t>(file.size()), t3));
    // Bytes 11 and 12 of the 13-byte list are the 'a' and 't' of "bcd.mat"; they count as the
    // ending, which leaves "bcd.m" as the second name.
    EXPECT_EQ((std::vector<std::string>{"a.mat", "bcd.m"}), t3.materialFiles);
    EXPECT_EQ(nullptr, t3.animation);  // the data ends right after the list
    EXPECT_EQ(before, file);
    // A one-byte list is cut inside itself, not in the model blob before it.
    file = T3DD("T3DD", model, List("x"), {});
    ASSERT_TRUE(LayOutT3DDContainer(file.data(), static_cast<uint32_t>(file.size()), t3));
    EXPECT_TRUE(t3.materialFiles.empty());
    // The list claims 7 bytes from offset 22, so the file needs 29; after the resize it has 28.
    file = T3DD("T3DD", model, List(std::string("a.mat\0\0", 7)), {});
    file.resize(file.size() - 1);
    EXPECT_FALSE(LayOutT3DDContainer(file.data(), static_cast<uint32_t>(file.size()), t3));

    ChunkedObjectLayout ch;
    // The payload claims 3 of the 4 bytes behind it: bytes left over after the payload are
    // accepted. It starts at 48 + 6 = 54.
    file = Chunked(std::string("t.png\0", 6), {1, 2, 3, 4}, 3);
    ASSERT_TRUE(LayOutChunkedObjectContainer(file.data(), static_cast<uint32_t>(file.size()), ch));
    EXPECT_EQ(6u, ch.textureNamesSize);
    EXPECT_EQ(file.data() + 54, ch.payload);
    EXPECT_EQ(3u, ch.payloadSize);
    file = Chunked("", {1, 2, 3, 4}, 5);
    EXPECT_FALSE(LayOutChunkedObjectContainer(file.data(), static_cast<uint32_t>(file.size()), ch));
    file = Chunked("", {1}, 1);
    // Offset 12 is the low byte of the name block size. Two name bytes from offset 48 would end at
    // 50, but the file is 49 bytes long.
    file[12] = 2;  // a name block running past the end
    EXPECT_FALSE(LayOutChunkedObjectContainer(file.data(), static_cast<uint32_t>(file.size()), ch));
}

using EngineContainers = EntryTest;

// Separates two outcomes without a model: an empty container loads with S_OK and a null model,
// while a container whose sizes do not fit its data gives E_FAIL.
TEST_F(EngineContainers, AnEmptyOrCutContainerGivesNoModel)
{
    ModelFiles files;
    files.Add("empty.tl3d", TL3D({}, {}, {}));
    std::vector<uint8_t> cut = TL3D({}, {}, {1, 2, 3, 4});
    cut.resize(cut.size() - 1);
    files.Add("cut.tl3d", cut);
    cut = T3DD("T3DD", {1, 2, 3}, {}, {});
    // List and animation are empty, so the byte removed is the last one of the model, whose size
    // field still says 3.
    cut.pop_back();
    files.Add("cut.t3dd", cut);
    // A non-null start value that is never dereferenced. It shows that LoadModel itself clears the
    // output, even when it returns S_OK without a model.
    Model_* model = reinterpret_cast<Model_*>(0x10);
    EXPECT_EQ(S_OK, LoadModel("empty.tl3d", &model));
    EXPECT_EQ(nullptr, model);
    EXPECT_EQ(E_FAIL, LoadModel("cut.tl3d", &model));
    EXPECT_EQ(nullptr, model);
    EXPECT_EQ(E_FAIL, LoadModel("cut.t3dd", &model));
    // An empty model blob reaches the constructor, which refuses it.
    files.Add("nomodel.t3dd", T3DD("T3DD", {}, {}, {}));
    // Any failing HRESULT is negative; the test does not depend on which one it is.
    EXPECT_LT(LoadModel("nomodel.t3dd", &model), 0);
    EXPECT_EQ(nullptr, model);
}

// The source model has a red material on part 0 and none on part 1, so green on part 0 and blue on
// part 1 can come only from the archive, slot by slot.
TEST_F(EngineContainers, TL3DAppliesItsArchivePartByPart)
{
    Model_* source = MakeTwoPartModel();
    const std::vector<uint8_t> blob = SaveModel(source);
    ReleaseModel(source);
    Material_* green = nullptr;
    Material_* blue = nullptr;
    ASSERT_EQ(S_OK, CreateMaterialFromColor(0.0f, 1.0f, 0.0f, 1.0f, &green));
    ASSERT_EQ(S_OK, CreateMaterialFromColor(0.0f, 0.0f, 1.0f, 1.0f, &blue));
    const std::vector<uint8_t> archive = SaveArchive({green, blue});
    ReleaseMaterial(&green);
    ReleaseMaterial(&blue);

    ModelFiles files;
    // A damaged animation is dropped; the model still loads.
    files.Add("model.tl3d", TL3D({'T', 'L', 'A', 'X'}, archive, blob));
    Model_* model = nullptr;
    ASSERT_EQ(S_OK, LoadModel("model.tl3d", &model));
    ASSERT_NE(nullptr, model);
    // An ASSERT rather than an EXPECT, because the next lines index both parts.
    ASSERT_EQ(2u, model->m_partCount);
    EXPECT_EQ(1.0f, Diffuse(model->m_parts[0].material).g);
    EXPECT_EQ(1.0f, Diffuse(model->m_parts[1].material).b);
    EXPECT_EQ(nullptr, model->m_animation);
    ReleaseModel(model);
}

TEST_F(EngineContainers, BothContainersCarryTheirAnimation)
{
    const auto path = testdata::shared("3ds/RotatingCube.3DS");
    KORVELIN_REQUIRE_SHARED(path);
    Model_* animated = nullptr;
    ASSERT_EQ(S_OK, LoadModel(path.string().c_str(), &animated));
    ASSERT_NE(nullptr, animated);
    ASSERT_NE(nullptr, animated->m_animation);
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(S_OK, AnimationSaveToBlob(animated->m_animation, &buffer, &size));
    // The bytes must be copied out before the next line gives the buffer back.
    const std::vector<uint8_t> animation(buffer, buffer + size);
    FreeBackgroundBlob(&buffer);
    const std::vector<uint8_t> blob = SaveModel(animated);
    ReleaseModel(animated);

    ModelFiles files;
    files.Add("model.tl3d", TL3D(animation, {}, blob));
    // A list of two NUL bytes is nothing but its ending: it names no material, and the animation
    // starts right behind it.
    files.Add("model.t3dd", T3DD("T3DD", blob, List(std::string("\0\0", 2)), animation));
    for (const char* name : {"model.tl3d", "model.t3dd"}) {
        Model_* model = nullptr;
        ASSERT_EQ(S_OK, LoadModel(name, &model)) << name;
        ASSERT_NE(nullptr, model) << name;
        EXPECT_NE(nullptr, model->m_animation) << name;
        // The container's own reference is gone: only the model holds the animation.
        EXPECT_EQ(1, model->m_animation->refCount) << name;
        ReleaseModel(model);
    }
}

TEST_F(EngineContainers, T3DDLoadsItsMaterialFilesAndChunks)
{
    Model_* source = MakeTwoPartModel();
    const std::vector<uint8_t> blob = SaveModel(source);
    ReleaseModel(source);
    rendertest::TempFolder folder;
    MaterialDescStruct_TYP* desc = NewMaterialDesc();
    desc->color = {0.0f, 0.0f, 1.0f, 1.0f};
    std::vector<uint8_t> record;
    WriteMaterialRecord(*desc, nullptr, record);
    FreeMaterialDesc(&desc);
    // The list names material files, so this one has to exist on disk. "missing.mat" is never
    // written.
    const std::string blue = folder.Write("blue.mat", record);

    ChunkLists chunks;
    // The key is in upper case because ChunkLoad looks names up that way. Of these four entries
    // two blocks remain: 496 is left out, and the second 7 replaces the data of the first but
    // keeps its place ahead of 9.
    chunks.lists["MODEL.T3DD"] = {{7, "seven"}, {496, "never"}, {9, "nine"}, {7, "again"}};
    ModelFiles files;
    // One NUL ends the first name, and two NULs end the second name and the list.
    const std::string list = "missing.mat" + std::string(1, '\0') + blue + std::string(2, '\0');
    for (const char* magic : {"T3DD", "T3dD"}) {
        // Adding under the same name replaces the bytes, so the second round loads the other
        // magic.
        files.Add("model.t3dd", T3DD(magic, blob, List(list), {}));
        Model_* model = nullptr;
        ASSERT_EQ(S_OK, LoadModelEx("model.t3dd", 0, 1, 1, 1, 0, &model, 0, 0)) << magic;
        ASSERT_NE(nullptr, model);
        ASSERT_EQ(2u, model->m_partCount);
        // Part 0 takes the missing file's empty slot, part 1 the blue material.
        EXPECT_EQ(nullptr, model->m_parts[0].material);
        EXPECT_EQ(1.0f, Diffuse(model->m_parts[1].material).b);
        ModelTaggedBlock* blocks = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(S_OK, ModelGetTaggedBlocks(model, &blocks, &count));
        ASSERT_EQ(2u, count);
        EXPECT_EQ(7u, blocks[0].tag);
        EXPECT_EQ(0, std::memcmp("again", blocks[0].data, 5));
        EXPECT_EQ(9u, blocks[1].tag);
        ReleaseModel(model);
    }
    // Every chunk record was given back to its loader.
    EXPECT_EQ(2, chunks.loads);
    EXPECT_EQ(2, chunks.frees);
}

TEST_F(EngineContainers, ChunkedContainerAsksForItsChunks)
{
    ChunkLists chunks;
    chunks.lists["OBJECT.BIN"] = {{5, "five"}};
    ModelFiles files;
    files.Add("object.bin", Chunked(std::string("a.png\0", 6), std::vector<uint8_t>(16, 0), 16));
    Model_* model = nullptr;
    // The payload is no object: recognised, rejected, no model.
    EXPECT_EQ(S_OK, LoadModel("object.bin", &model));
    EXPECT_EQ(nullptr, model);
    // The chunk list is requested once and given back once even though no model comes out of the
    // payload.
    EXPECT_EQ(1, chunks.loads);
    EXPECT_EQ(1, chunks.frees);
    // A payload claiming more than the file holds is damaged.
    files.Add("cut.bin", Chunked("", std::vector<uint8_t>(16, 0), 17));
    EXPECT_EQ(E_FAIL, LoadModel("cut.bin", &model));
}

TEST_F(EngineContainers, ChunkListsAreCopied)
{
    const char a[] = "abc";
    const char b[] = "de";
    // The middle entry claims 5 bytes but has a null data pointer, so its copy must come out with
    // size 0.
    ModelTaggedBlock entries[3] = {{1, const_cast<char*>(a), 3}, {2, nullptr, 5}, {3, const_cast<char*>(b), 2}};
    ModelChunkList list = {3, entries};
    LoadRecord record;
    record.data = &list;
    record.size = sizeof list;
    ChunkListCopy copy;
    ASSERT_TRUE(CopyChunkList(record, copy));
    // The bytes of all entries are packed into one buffer and found again by offset. "abc" fills 0
    // to 2 and the null entry adds nothing, so "de" starts at 3.
    EXPECT_EQ((std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'}), copy.buffer);
    ASSERT_EQ(3u, copy.entries.size());
    EXPECT_EQ(0u, copy.entries[1].size);  // no bytes behind it
    EXPECT_EQ(3u, copy.entries[2].offset);
    // Four bytes are too few for a list head, which holds a count and a pointer. The copy is
    // refused, and the entries left from the first call are cleared too.
    record.size = 4;
    EXPECT_FALSE(CopyChunkList(record, copy));
    EXPECT_TRUE(copy.entries.empty());
    // The record only borrowed the local list, so it lets go of the pointer before both go out of
    // scope.
    record.data = nullptr;
}

}  // namespace
}  // namespace entrytest
