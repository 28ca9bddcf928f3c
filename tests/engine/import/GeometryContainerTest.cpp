/*
 * Checks that a byte blob holding compressed meshes, model settings and lights reads back as what
 * went into it, and that shortened or damaged blobs end in E_FAIL or in fewer meshes. The
 * container tests encode three grid meshes with EncodeCompressedMesh, wrap the records by hand in
 * the TLGY layout and pass altered copies of that blob to Read. The last test has the engine build
 * and save a model, then reads the blob both through Read and through the Model_ constructor. The
 * layout is spelled out in Container, in Entry and in fixed offsets inside the tests, so these
 * have to change together.
 */
#include "MeshFixtures.h"
#include "RenderFixture.h"
#include "engine/core/EngineArrays.h"
#include "engine/core/TextureFunctions.h"
#include "engine/core/ByteOrder.h"
#include "engine/import/GeometryContainer.h"
#include "engine/import/MeshEncoder.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"

#include <cstdlib>
#include <cstring>

namespace importtest {
namespace {

// What a container read gave; meshes are read back and released.
struct ReadResult {
    HRESULT result = E_FAIL;
    uint32_t partCount = 0;
    std::vector<MeshContents> meshes;
    // The zero defaults here and below matter to the older-header test, which expects 0 for
    // settings that those headers do not carry.
    uint8_t options[4] = {};
    float optionValue = 0.0f;
    std::vector<ModelLightRecord> lights;
    uint8_t optionByte = 0;
    // Three numbers per part, the sourceId values of the parts in part order.
    std::vector<int32_t> ids;
    float creaseAngle = 0.0f;
};

// Runs one read with every output requested and turns the raw arrays into vectors, so that a test
// can return early on a failed assertion without leaking a mesh or an array.
ReadResult Read(const std::vector<uint8_t>& blob, IDirect3DDevice8* device)
{
    ReadResult r;
    ID3DXMesh** meshes = nullptr;
    uint32_t meshCount = 0, lightCount = 0;
    ModelLightRecord* lights = nullptr;
    r.result = ReadModelGeometryBlob(2, blob.data(), static_cast<uint32_t>(blob.size()), D3DXMESH_MANAGED, device,
                                     &r.partCount, &meshes, &meshCount, r.options, &r.optionValue, &lightCount,
                                     &lights, &r.optionByte, &r.ids, &r.creaseAngle);
    for (uint32_t i = 0; i < meshCount; ++i) {
        EXPECT_NE(nullptr, meshes[i]);
        // The contents are copied out before Release, because the mesh may not be touched once its
        // reference is gone.
        r.meshes.push_back(ReadMesh(meshes[i]));
        meshes[i]->Release();
    }
    if (lights)
        r.lights.assign(lights, lights + lightCount);
    // The elements were released in the loop; this frees the array that held their pointers.
    FreeArray(&meshes);
    FreeArray(&lights);
    return r;
}

std::vector<ModelLightRecord> TwoLights()
{
    // Each record is position, colour, alpha. The values are exact in binary, so the round trip
    // can be compared bit by bit.
    return {{{1, 2, 3}, {0.5f, 0.25f, 1}, 1}, {{-4, 5, -6}, {1, 1, 0}, 1}};
}

bool SameLights(const std::vector<ModelLightRecord>& a, const std::vector<ModelLightRecord>& b)
{
    // The sizes are compared first, so memcmp runs over equally long arrays.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ModelLightRecord)) == 0;
}

// The stored layout of a "TLGY" container around mesh records.
std::vector<uint8_t> Container(const std::vector<std::vector<uint8_t>>& records, uint32_t firstStripSize,
                               const std::vector<ModelLightRecord>& lights)
{
    // The header takes 64 bytes. Its fields end at byte 29 and the rest stays zero.
    std::vector<uint8_t> out(64, 0);
    std::memcpy(out.data(), "TLGY", 4);
    const uint32_t count = static_cast<uint32_t>(records.size());
    const uint32_t lightCount = static_cast<uint32_t>(lights.size());
    StoreU32(out.data() + 4, count);
    // The smallest size a reader accepts: header, lights, one length word per mesh and the first
    // record's strip part. With two lights and three meshes that is 64 + 56 + 12 = 132 bytes plus
    // firstStripSize. It is less than the whole blob, which is why a cut blob can still be read in
    // part.
    StoreU32(out.data() + 8, 64 + 28 * lightCount + 4 * count + firstStripSize);
    const uint8_t options[4] = {7, 8, 9, 10};
    std::memcpy(out.data() + 12, options, 4);
    StoreF32(out.data() + 16, 1.5f);
    StoreU32(out.data() + 20, lightCount);
    out[24] = 3;
    // The float follows the single byte at 24 without padding, so it starts at the unaligned
    // offset 25.
    StoreF32(out.data() + 25, 0.5f);
    for (const ModelLightRecord& light : lights) {
        const float values[7] = {light.position[0], light.position[1], light.position[2], light.color[0],
                                 light.color[1],    light.color[2],    light.alpha};
        for (float value : values) {
            out.resize(out.size() + 4);
            StoreF32(out.data() + out.size() - 4, value);
        }
    }
    for (const std::vector<uint8_t>& record : records) {
        // Each record is preceded by its length, and the length does not count its own four bytes.
        // Entry walks the blob by the same rule.
        out.resize(out.size() + 4);
        StoreU32(out.data() + out.size() - 4, static_cast<uint32_t>(record.size()));
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// Three meshes: two parts in the first, one in each of the others.
class GeometryContainer : public MemoryDeviceTest {
protected:
    // Builds the blob anew for each test. A failed assertion in here leaves blob empty.
    void SetUp() override
    {
        MemoryDeviceTest::SetUp();
        TestMesh first = Grid(6, 0.0f, 0);
        // The second grid is appended with attribute 1, which makes the first mesh carry parts 0
        // and 1.
        Append(first, Grid(4, 1.0f, 1));
        meshes = {first, Grid(5, 0.0f, 2), Grid(8, -1.0f, 3)};
        // One entry per part, naming the mesh it belongs to: parts 0 and 1 are in mesh 0, part 2
        // in mesh 1, part 3 in mesh 2.
        parts = Parts({0, 0, 1, 2});
        // A value other than the default -1 in the last slot shows that the third id is stored as
        // well; it comes back as the twelfth number in r.ids.
        parts[3].sourceId[2] = 12;
        lights = TwoLights();
        std::vector<std::vector<uint8_t>> records;
        uint32_t firstStripSize = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            ID3DXMesh* mesh = MakeMesh(device, meshes[i]);
            uint8_t* bytes = nullptr;
            uint32_t size = 0;
            // All four parts are passed for each mesh and i selects the mesh. The strip size is
            // asked for with the first mesh alone, since the header's minimum size counts that
            // one.
            EncodeCompressedMesh(0, 0, 0, 4, parts.data(), mesh, i, true, false, &bytes, &size,
                                 i == 0 ? &firstStripSize : nullptr);
            mesh->Release();
            ASSERT_NE(nullptr, bytes);
            records.emplace_back(bytes, bytes + size);
            FreeEngineArray(bytes);
        }
        blob = Container(records, firstStripSize, lights);
    }

    // Offset of mesh entry i (its length word).
    size_t Entry(uint32_t i) const
    {
        // Entry 0 starts at 64 + 56 = 120, after the header and the two lights of the fixture.
        // Later entries are found by adding 4 plus each stored length, so the blob must still be
        // undamaged.
        size_t offset = 64 + 2 * 28;
        for (uint32_t k = 0; k < i; ++k)
            offset += 4 + LoadU32(blob.data() + offset);
        return offset;
    }

    std::vector<TestMesh> meshes;
    std::vector<ModelPart> parts;
    std::vector<ModelLightRecord> lights;
    std::vector<uint8_t> blob;
};

TEST_F(GeometryContainer, ReadsBackMeshesPartsAndSettings)
{
    const ReadResult r = Read(blob, device);
    ASSERT_EQ(S_OK, r.result);
    ASSERT_EQ(3u, r.meshes.size());
    EXPECT_EQ(4u, r.partCount);
    EXPECT_EQ((std::vector<int32_t>{0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, 12}), r.ids);
    for (uint32_t i = 0; i < 3; ++i) {
        // MeshContents keeps one element per face in indices, so its size is a face count and not
        // three times that.
        EXPECT_EQ(meshes[i].FaceCount(), r.meshes[i].indices.size());
        EXPECT_EQ(meshes[i].vertices.size(), r.meshes[i].vertexCount);
        // The attribute ids run on over the meshes, one per part.
        std::vector<uint32_t> sorted = r.meshes[i].attributes, expected = meshes[i].attributes;
        // Sorting checks how many faces each part has without depending on the order in which the
        // faces come back.
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, sorted);
    }
    EXPECT_EQ((std::vector<uint8_t>{7, 8, 9, 10}), std::vector<uint8_t>(r.options, r.options + 4));
    EXPECT_EQ(1.5f, r.optionValue);
    EXPECT_TRUE(SameLights(lights, r.lights));
    EXPECT_EQ(3, r.optionByte);
    EXPECT_EQ(0.5f, r.creaseAngle);
}

TEST_F(GeometryContainer, CutInsideTheThirdRecordKeepsWhatCameBefore)
{
    const size_t third = Entry(2);
    const size_t thirdLength = LoadU32(blob.data() + third);
    // The cut leaves the length word of the third entry at its full value while a third of its
    // bytes are gone, so the reader has to go by the bytes present.
    const std::vector<uint8_t> cut(blob.begin(), blob.begin() + third + 4 + thirdLength * 2 / 3);
    const ReadResult r = Read(cut, device);
    ASSERT_EQ(S_OK, r.result);
    ASSERT_EQ(3u, r.meshes.size());
    EXPECT_EQ(meshes[1].FaceCount(), r.meshes[1].indices.size());
    // The cut record still gives a mesh, with some of its faces but not all.
    EXPECT_GT(r.meshes[2].indices.size(), 0u);
    EXPECT_LT(r.meshes[2].indices.size(), meshes[2].FaceCount());
}

// Walks through each length from 0 to the full blob. Below the header's minimum size the read
// fails; from there on, a longer blob may never give fewer meshes or faces than a shorter one.
TEST_F(GeometryContainer, EveryTruncationFailsCleanlyOrKeepsCompleteMeshes)
{
    const uint32_t minimumSize = LoadU32(blob.data() + 8);
    size_t lastMeshes = 0, lastFaces = 0;
    for (size_t length = 0; length <= blob.size(); ++length) {
        SCOPED_TRACE(length);
        // An exact-size copy, so that a read past the end is caught.
        const std::vector<uint8_t> cut(blob.begin(), blob.begin() + length);
        const ReadResult r = Read(cut, device);
        if (length < minimumSize) {
            EXPECT_EQ(E_FAIL, r.result);
            continue;
        }
        ASSERT_EQ(S_OK, r.result);
        size_t faces = 0;
        for (const MeshContents& m : r.meshes)
            faces += m.indices.size();
        EXPECT_GE(r.meshes.size(), lastMeshes);
        EXPECT_GE(faces, lastFaces);
        // The minimum size covers the first record's strip part, so the first mesh must exist as
        // soon as the read succeeds.
        EXPECT_GE(r.meshes.size(), 1u);
        lastMeshes = r.meshes.size();
        lastFaces = faces;
    }
    // The last pass used the uncut blob, so the count must have reached all three meshes.
    EXPECT_EQ(3u, lastMeshes);
}

TEST_F(GeometryContainer, OlderHeadersCarryLessAndNoLights)
{
    // The mesh entries are the same in the older layouts; just the header in front of them
    // differs.
    const std::vector<uint8_t> entries(blob.begin() + Entry(0), blob.end());
    for (const char* magic : {"TLGX", "TLGE"}) {
        SCOPED_TRACE(magic);
        const bool x = magic[3] == 'X';
        std::vector<uint8_t> old(magic, magic + 4);
        // Mesh count, then minimum size. Here the minimum is the bare header: 12 bytes for TLGE,
        // and 20 for TLGX, which adds the four option bytes and one float.
        for (uint32_t value : {3u, x ? 20u : 12u})
            for (int i = 0; i < 4; ++i)
                old.push_back(static_cast<uint8_t>(value >> (8 * i)));
        if (x)
            old.insert(old.end(), blob.begin() + 12, blob.begin() + 20);
        old.insert(old.end(), entries.begin(), entries.end());
        const ReadResult r = Read(old, device);
        ASSERT_EQ(S_OK, r.result);
        EXPECT_EQ(3u, r.meshes.size());
        EXPECT_EQ(x ? 7 : 0, r.options[0]);
        EXPECT_EQ(x ? 1.5f : 0.0f, r.optionValue);
        EXPECT_TRUE(r.lights.empty());
        EXPECT_EQ(0, r.optionByte);
        EXPECT_EQ(0.0f, r.creaseAngle);
    }
}

TEST_F(GeometryContainer, DamagedHeadersAndLengthsNeverReachPastTheBlob)
{
    // One 32-bit word of the valid blob is overwritten at offset; result and meshes say what the
    // read must then give.
    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
        HRESULT result;
        size_t meshes;
    };
    const uint32_t size = static_cast<uint32_t>(blob.size());
    // Header faults fail the whole read, while faults in the entries end it at that entry and keep
    // the meshes before it. The light count (size - 64) / 28 + 1 is the first that no longer fits.
    // The record length 0xFFFFFFF0 tests for wrap-around: 124 + 0xFFFFFFF0 is 108 in 32 bits. It
    // has to be limited to the bytes left, which gives the first mesh and leaves nothing for the
    // others.
    const std::vector<Case> cases = {
        {"unknown magic", 0, 0x59474C55, E_FAIL, 0},
        {"minimum size beyond the blob", 8, size + 1, E_FAIL, 0},
        {"light records beyond the blob", 20, 0x10000000, E_FAIL, 0},
        {"light records up to the blob's end", 20, (size - 64) / 28 + 1, E_FAIL, 0},
        {"huge mesh count", 4, 0xFFFFFFFF, S_OK, 3},
        {"huge first record length", Entry(0), 0xFFFFFFF0, S_OK, 1},
        {"empty first record", Entry(0), 0, S_OK, 0},
        {"second record shorter than its data", Entry(1), 20, S_OK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> damaged = blob;
        StoreU32(damaged.data() + c.offset, c.value);
        const ReadResult r = Read(damaged, device);
        EXPECT_EQ(c.result, r.result);
        EXPECT_EQ(c.meshes, r.meshes.size());
    }

    // Each byte in turn inverted: whatever it hits, the read ends cleanly.
    for (size_t i = 0; i < blob.size(); ++i) {
        std::vector<uint8_t> damaged = blob;
        damaged[i] = static_cast<uint8_t>(~damaged[i]);
        const ReadResult r = Read(damaged, device);
        EXPECT_TRUE(r.result == S_OK || r.result == E_FAIL) << i;
    }

    uint32_t partCount = 0, meshCount = 0;
    ID3DXMesh** out = nullptr;
    // The part count and the mesh array are required outputs, and leaving out either is an
    // argument error. The null settings and lights are not the cause, as the next call but one
    // gets past them.
    EXPECT_EQ(E_INVALIDARG, ReadModelGeometryBlob(2, blob.data(), size, 0, device, nullptr, &out, &meshCount, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, ReadModelGeometryBlob(2, blob.data(), size, 0, device, &partCount, nullptr, &meshCount,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    // Eleven bytes are one short of the smallest header, which counts as bad data and not as a bad
    // argument.
    EXPECT_EQ(E_FAIL, ReadModelGeometryBlob(2, blob.data(), 11, 0, device, &partCount, &out, &meshCount, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, out);
}

// A model built by the engine, saved and read back.
class ModelGeometryBlob : public rendertest::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
    }
};

TEST_F(ModelGeometryBlob, ModelSavedAndRebuiltFromItsBlob)
{
    // Three parts of one grid each: no material, a colour material, a textured material.
    const std::vector<uint8_t> bmp = rendertest::MakeBmp(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    Texture_* texture = nullptr;
    ASSERT_EQ(S_OK, CreateTextureFromMemory(bmp.data(), static_cast<uint32_t>(bmp.size()), nullptr, &texture,
                                            nullptr));
    Material_* plain = nullptr;
    Material_* textured = nullptr;
    ASSERT_EQ(S_OK, CreateMaterialFromColor(1, 0, 0, 1, &plain));
    ASSERT_EQ(S_OK, CreateMaterialFromRecord(nullptr, texture, &textured));

    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    std::vector<ModelPart> parts = Parts({0, 0, 0});
    for (uint32_t p = 0; p < 3; ++p) {
        const TestMesh g = Grid(4 + p, float(p));
        // Vertices are five floats each here, position and texture coordinates. The base is taken
        // before this grid is added and shifts its indices, which start at 0 in each grid, into
        // the shared array.
        const uint32_t base = static_cast<uint32_t>(vertices.size() / 5);
        for (const EngineVertex& v : g.vertices)
            vertices.insert(vertices.end(), {v.position[0], v.position[1], v.position[2], v.tex0[0], v.tex0[1]});
        // Must be set before the grid's indices are appended, while the array still ends at the
        // previous part.
        parts[p].firstFace = static_cast<int32_t>(indices.size() / 3);
        parts[p].faceCount = static_cast<int32_t>(g.FaceCount());
        parts[p].sourceId[1] = 20 + static_cast<int32_t>(p);
        for (uint32_t i : g.indices)
            indices.push_back(base + i);
    }
    parts[1].material = plain;
    parts[2].material = textured;
    // The input lists colour before position, whereas the stored record has position first and
    // gains an alpha of 1.
    const ModelLightInput inputs[1] = {{{0.5f, 0.5f, 0.5f}, {1, 2, 3}, {0, 0}}};
    Model_ model;
    HRESULT built = E_FAIL;
    model.BuildFromArrays(false, vertices.data(), nullptr, static_cast<uint32_t>(vertices.size() / 5),
                          indices.data(), static_cast<uint32_t>(indices.size() / 3), parts.data(), 3, nullptr, &built,
                          0, inputs, 1, false);
    ASSERT_EQ(S_OK, built);
    // Values unlike the defaults, so that their return in options[2] and optionByte proves they
    // were saved.
    model.m_blobOptions[2] = 5;
    model.m_blobOption = 9;

    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(S_OK, ModelSaveToBlob(&model, 0, 0, 0, TRUE, 0.25f, &bytes, &size));
    const std::vector<uint8_t> blob(bytes, bytes + size);
    EXPECT_EQ(S_OK, FreeModelBlob(&bytes));
    ASSERT_GT(blob.size(), 64u + 28u);
    EXPECT_EQ(0, std::memcmp(blob.data(), "TLGY", 4));
    EXPECT_LE(LoadU32(blob.data() + 8), blob.size());

    const ReadResult r = Read(blob, Primary());
    ASSERT_EQ(S_OK, r.result);
    // The three parts share one mesh, told apart by attribute.
    ASSERT_EQ(1u, r.meshes.size());
    EXPECT_EQ(3u, r.partCount);
    EXPECT_EQ((std::vector<int32_t>{0, 20, -1, 1, 21, -1, 2, 22, -1}), r.ids);
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 5, 1}), std::vector<uint8_t>(r.options, r.options + 4));
    EXPECT_EQ(9, r.optionByte);
    EXPECT_EQ(0.25f, r.creaseAngle);
    ASSERT_EQ(1u, r.lights.size());
    EXPECT_EQ((std::vector<float>{1, 2, 3, 0.5f, 0.5f, 0.5f, 1}),
              std::vector<float>(&r.lights[0].position[0], &r.lights[0].position[0] + 7));
    // The part whose material has no base texture lost its texture coordinates; the others kept them.
    float texSum[3] = {};
    // Texture coordinates are elements 6 and 7 of a corner. They are summed per part, with the
    // face attribute as the index.
    for (const Face& face : r.meshes[0].Faces()) {
        for (const std::vector<float>& corner : face.corners)
            texSum[face.attribute] += corner[6] + corner[7];
    }
    EXPECT_GT(texSum[0], 0.0f);
    EXPECT_EQ(0.0f, texSum[1]);
    EXPECT_GT(texSum[2], 0.0f);

    // The model built from the blob has the saved parts, their ids, lights and options.
    HRESULT status = E_FAIL;
    // Allocated with new because the model is given up through Release, not by leaving the scope.
    Model_* loaded = new Model_(true, blob.data(), static_cast<uint32_t>(blob.size()), nullptr, nullptr, &status);
    ASSERT_EQ(S_OK, status);
    ASSERT_EQ(3u, loaded->m_partCount);
    for (uint32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(parts[p].faceCount, loaded->m_parts[p].faceCount) << p;
        EXPECT_EQ(static_cast<int32_t>(p), loaded->m_parts[p].sourceId[0]);
        EXPECT_EQ(20 + static_cast<int32_t>(p), loaded->m_parts[p].sourceId[1]);
    }
    ASSERT_EQ(1u, loaded->m_lightCount);
    EXPECT_EQ(3.0f, loaded->m_lights[0].position[2]);
    EXPECT_EQ(5, loaded->m_blobOptions[2]);
    EXPECT_EQ(9, loaded->m_blobOption);
    loaded->Release();

    ReleaseMaterial(&plain);
    ReleaseMaterial(&textured);
    ReleaseTexture(&texture);
}

}  // namespace
}  // namespace importtest
