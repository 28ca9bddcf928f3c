// Meshes encoded and decoded again: what comes back is the mesh within the quantisation.
#include "MeshFixtures.h"
#include "engine/core/ByteOrder.h"
#include "engine/core/EngineArrays.h"
#include "engine/import/MeshDecoder.h"
#include "engine/import/MeshEncoder.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace importtest {
namespace {

// One encoded mesh, copied out of the engine's memory. `firstStripSize` counts from the start of
// the record, so it includes the header.
struct Record {
    std::vector<uint8_t> bytes;
    uint32_t firstStripSize = 0;
};

// The tests pass a mesh through `Encode`, sometimes look at the raw record, and read it back
// through `Decode`. The device comes from the base class.
class MeshCodec : public MemoryDeviceTest {
protected:
    // Bit counts of 0 ask the encoder for its defaults. `meshIndex` picks the parts to store,
    // namely those that belong to that mesh, and `single` leaves out the second texture set.
    Record Encode(ID3DXMesh* mesh, const std::vector<ModelPart>& parts, uint32_t meshIndex = 0,
                  uint32_t positionBits = 0, uint32_t weightBits = 0, uint32_t texBits = 0, bool single = true,
                  bool drop = false)
    {
        Record record;
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        EncodeCompressedMesh(positionBits, weightBits, texBits, static_cast<uint32_t>(parts.size()), parts.data(), mesh,
                             meshIndex, single, drop, &bytes, &size, &record.firstStripSize);
        // An ASSERT cannot be used in a function that returns a value. If encoding fails, the
        // record stays empty and the test goes on to its own checks.
        EXPECT_NE(nullptr, bytes);
        if (bytes)
            record.bytes.assign(bytes, bytes + size);
        // The encoder's array is the caller's to free, with the engine's own function. The record
        // already has its copy.
        FreeEngineArray(bytes);
        return record;
    }

    // Decodes into a mesh and reads it back; the mesh is released.
    MeshContents Decode(const Record& record, uint32_t* partCounter = nullptr,
                        std::vector<int32_t>* ids = nullptr)
    {
        ID3DXMesh* mesh = nullptr;
        // Used when the test passes no counter, so that attribute ids start at 0.
        uint32_t counter = 0;
        EXPECT_TRUE(DecodeCompressedMesh(2, record.bytes.data(), static_cast<uint32_t>(record.bytes.size()), &mesh,
                                         partCounter ? partCounter : &counter, device, D3DXMESH_MANAGED, ids,
                                         nullptr));
        MeshContents contents;
        // If decoding gives no mesh, the contents come back empty instead of reading through a
        // null pointer.
        if (mesh) {
            contents = ReadMesh(mesh);
            mesh->Release();
        }
        return contents;
    }
};

// Largest extent of the test mesh's positions and first texture set.
float Extent(const TestMesh& m)
{
    float extent = 0.0f;
    // Components 0 to 2 are the position, 3 and 4 the texture coordinates. The largest extent of
    // the five gives one tolerance wide enough for each of them.
    for (int k = 0; k < 5; ++k) {
        float low = 1e30f, high = -1e30f;
        for (const EngineVertex& v : m.vertices) {
            const float value = k < 3 ? v.position[k] : v.tex0[k - 3];
            low = std::min(low, value);
            high = std::max(high, value);
        }
        extent = std::max(extent, high - low);
    }
    return extent;
}

// Every face of the test mesh is in the decoded mesh with the same attribute and winding, its
// corners' positions and first texture coordinates within `tolerance`.
void ExpectSameFaces(const TestMesh& m, const MeshContents& decoded, float tolerance, uint32_t attributeBase = 0)
{
    // The decoded mesh has one `indices` entry per face, so the sizes compare directly.
    ASSERT_EQ(m.FaceCount(), decoded.indices.size());
    std::vector<Face> faces = decoded.Faces();
    // Each decoded face may be matched only once. Two equal faces in the source therefore need two
    // in the result.
    std::vector<bool> used(faces.size(), false);
    auto near = [&](const EngineVertex& v, const std::vector<float>& d) {
        const float want[5] = {v.position[0], v.position[1], v.position[2], v.tex0[0], v.tex0[1]};
        const float got[5] = {d[0], d[1], d[2], d[6], d[7]};  // x, y, z, normal, u, v
        for (int k = 0; k < 5; ++k) {
            if (std::fabs(want[k] - got[k]) > tolerance)
                return false;
        }
        return true;
    };
    for (uint32_t f = 0; f < m.FaceCount(); ++f) {
        bool found = false;
        for (size_t g = 0; g < faces.size() && !found; ++g) {
            // `attributeBase` is the amount by which the decoder's counter has moved the attribute
            // ids.
            if (used[g] || faces[g].attribute != m.attributes[f] + attributeBase)
                continue;
            // The codec may start a face at another corner, so all three turns are tried. (1, 2,
            // 0) matches (0, 1, 2), but (0, 2, 1) does not, because that reverses the winding.
            for (int turn = 0; turn < 3 && !found; ++turn) {
                found = true;
                for (int k = 0; k < 3 && found; ++k)
                    found = near(m.vertices[m.indices[f * 3 + k]], faces[g].corners[(k + turn) % 3]);
            }
            if (found)
                used[g] = true;
        }
        EXPECT_TRUE(found) << "face " << f;
    }
}

// Runs meshes of different shape and bit count through the codec and compares them face by face,
// since the order of faces and vertices may change.
TEST_F(MeshCodec, MeshesComeBackWithinTheQuantisation)
{
    // Five parts in one mesh: the grids use attributes 0 and 1, and the cube's 0 to 2 are shifted
    // to 2 to 4 so that they do not collide.
    TestMesh parts3 = Grid(9, 0.0f, 0);
    Append(parts3, Grid(5, 2.0f, 1));
    TestMesh cube = Cube();
    for (uint32_t& a : cube.attributes)
        a += 2;
    Append(parts3, cube);
    struct Case {
        const char* name;
        TestMesh mesh;
        uint32_t partCount;
        uint32_t positionBits;
    };
    // A grid whose vertices are thrown about: predictions leave the part's range, and those
    // vertices are stored whole after an escape.
    TestMesh scattered = Grid(12);
    // A fixed seed gives the same mesh on each run, and unsigned overflow wraps by definition.
    uint32_t seed = 7;
    for (EngineVertex& v : scattered.vertices) {
        for (float& p : v.position) {
            seed = seed * 1103515245u + 12345u;
            // The low eight bits repeat quickly in such a generator and are shifted out. The
            // remainder 0 to 999 becomes an offset from -2 to 1.996.
            p += static_cast<float>((seed >> 8) % 1000) / 250.0f - 2.0f;
        }
    }
    const std::vector<Case> cases = {
        {"cube", Cube(), 3, 0},
        {"scattered grid", scattered, 1, 0},
        {"grid", Grid(30), 1, 0},
        {"three parts", parts3, 5, 0},
        {"grid, 16-bit positions", Grid(30), 1, 16},
        {"cube, 6-bit positions", Cube(), 3, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ID3DXMesh* mesh = MakeMesh(device, c.mesh);
        ASSERT_NE(nullptr, mesh);
        const std::vector<ModelPart> parts = Parts(std::vector<int32_t>(c.partCount, 0));
        // Texture coordinates get 16 bits because the tolerance below is worked out from the
        // position bits alone. With the default of 10 their steps would be coarser than it allows.
        const Record record = Encode(mesh, parts, 0, c.positionBits, 0, 16);
        mesh->Release();
        ASSERT_FALSE(record.bytes.empty());
        // The version is the first word of the header, and the part count is a 16-bit value at
        // offset 24.
        EXPECT_EQ(kCompressedMeshVersion, LoadU32(record.bytes.data()));
        EXPECT_EQ(c.partCount, LoadU16(record.bytes.data() + 24));

        const MeshContents decoded = Decode(record);
        EXPECT_EQ(0x112u, decoded.fvf);  // one texture set
        // Equal vertices are not merged for good: the count must match the source exactly.
        EXPECT_EQ(c.mesh.vertices.size(), decoded.vertexCount);
        // The highest quantised value: 4095 for the default of 12 bits and 63 for 6 bits. For an
        // extent of 1 the tolerance below is then about 0.0005 or 0.033.
        const float maxQ = float((1u << (c.positionBits ? c.positionBits : 12)) - 1);
        // Predicted values are within two steps of a range widened by 1/128 on either side.
        ExpectSameFaces(c.mesh, decoded, 2.05f * Extent(c.mesh) * (1.0f + 2.0f / 128.0f) / maxQ);
    }
}

// Checks that the bit counts written in the header are the ones really used, after defaults and
// limits.
TEST_F(MeshCodec, HeaderTakesTheSettledBitCounts)
{
    ID3DXMesh* mesh = MakeMesh(device, Cube());
    const std::vector<ModelPart> parts = Parts({0, 0, 0});
    struct Case {
        uint32_t in[3];
        uint8_t out[3];
    };
    // Zeros become 12, 10 and 10. A request for 20 position bits is cut to 16, while 16 and 1 are
    // taken as they are.
    for (const Case& c : {Case{{0, 0, 0}, {12, 10, 10}}, Case{{20, 16, 1}, {16, 16, 1}}}) {
        const Record record = Encode(mesh, parts, 0, c.in[0], c.in[1], c.in[2]);
        ASSERT_GE(record.bytes.size(), kCompressedMeshHeaderSize);
        EXPECT_EQ(c.out[0], record.bytes[32]);
        EXPECT_EQ(c.out[1], record.bytes[33]);
        EXPECT_EQ(c.out[2], record.bytes[34]);
        EXPECT_EQ(kWriterHistoryBits, record.bytes[35]);
        // The vertex count follows the part count in the header; the cube has 24 vertices.
        EXPECT_EQ(24u, LoadU16(record.bytes.data() + 26));
        // The first strip ends inside the record.
        EXPECT_GT(record.firstStripSize, kCompressedMeshHeaderSize);
        EXPECT_LE(record.firstStripSize, record.bytes.size());
        EXPECT_FALSE(Decode(record).indices.empty());
    }
    mesh->Release();
}

// Encodes the same grid with `single` on and off. In the vertex format, 0x112 means position,
// normal and one texture set, and 0x212 the same with two.
TEST_F(MeshCodec, SecondTextureSetIsDroppedOnlyWhenAsked)
{
    ID3DXMesh* mesh = MakeMesh(device, Grid(4));
    const std::vector<ModelPart> parts = Parts({0});
    const MeshContents single = Decode(Encode(mesh, parts, 0, 0, 0, 0, true));
    const MeshContents both = Decode(Encode(mesh, parts, 0, 0, 0, 0, false));
    mesh->Release();
    EXPECT_EQ(0x112u, single.fvf);
    ASSERT_EQ(0x212u, both.fvf);
    // Each vertex is ten floats: position 0 to 2, normal 3 to 5, first texture set 6 and 7, second
    // set 8 and 9.
    for (const std::vector<float>& v : both.vertices) {
        EXPECT_FLOAT_EQ(1.0f, v[8]);  // the grid's second set is (1, 0)
        EXPECT_FLOAT_EQ(0.0f, v[9]);
        EXPECT_EQ(0.0f, v[3]);  // normals are rebuilt by the model, not stored
    }
}

TEST_F(MeshCodec, EqualVerticesAreWrittenAsDuplicatesAndBothComeBack)
{
    // The cube's sides meet in corners whose position and texture coordinates agree.
    const TestMesh cube = Cube();
    ID3DXMesh* mesh = MakeMesh(device, cube);
    const Record record = Encode(mesh, Parts({0, 0, 0}));
    mesh->Release();
    CompressedMeshStatistics stats{};
    // Without a mesh pointer and a device the decoder only walks the record and fills in the
    // statistics.
    ASSERT_TRUE(DecodeCompressedMesh(2, record.bytes.data(), static_cast<uint32_t>(record.bytes.size()), nullptr,
                                     nullptr, nullptr, 0, nullptr, &stats));
    EXPECT_GT(stats.duplicates, 0u);
    EXPECT_EQ(24u, stats.vertexCount);
    EXPECT_EQ(12u, stats.faceCount);
    // A vertex is stored whole, predicted or as a duplicate. The three counts must add up to all
    // 24, so that none is missed or counted twice.
    EXPECT_EQ(24u, stats.absoluteVertices + stats.predictedVertices + stats.duplicates);
}

// A component that is the same in all vertices has a range of zero and must come back bit for bit,
// with no rounding from the quantisation.
TEST_F(MeshCodec, ComponentWithOneValueComesBackExactly)
{
    TestMesh wall = Grid(6);
    for (EngineVertex& v : wall.vertices) {
        // Neither 2.3 nor 0.1 is exact in binary, so arithmetic that merely comes close would fail
        // the exact comparison below.
        v.position[0] = 2.3f;
        v.tex0[1] = 0.1f;
    }
    ID3DXMesh* mesh = MakeMesh(device, wall);
    const MeshContents decoded = Decode(Encode(mesh, Parts({0})));
    mesh->Release();
    ASSERT_EQ(wall.vertices.size(), decoded.vertices.size());
    for (const std::vector<float>& v : decoded.vertices) {
        EXPECT_EQ(2.3f, v[0]);
        EXPECT_EQ(0.1f, v[7]);
    }
}

// Stores two of four parts and checks that the decoder numbers them and reports their ids
// correctly, even when one has no faces.
TEST_F(MeshCodec, PartsOfOtherMeshesAndEmptyPartsKeepTheirPlaces)
{
    // Parts 0 and 2 live in another mesh; part 3 has no faces and ends the subset list.
    TestMesh m = Grid(4, 0.0f, 1);
    ID3DXMesh* mesh = MakeMesh(device, m);
    // The grid's faces all use attribute 1, so part 1 gets them and part 3 none. Parts 0 and 2
    // belong to mesh 1 and are left out, which makes two subsets.
    std::vector<ModelPart> parts = Parts({1, 0, 1, 0});
    parts[1].sourceId[1] = 7;
    parts[3].sourceId[2] = 9;
    const Record record = Encode(mesh, parts);
    mesh->Release();
    EXPECT_EQ(2u, LoadU16(record.bytes.data() + 24));

    uint32_t counter = 4;
    // The entry already in the list must survive, since the decoder appends to it.
    std::vector<int32_t> ids = {-5};
    const MeshContents decoded = Decode(record, &counter, &ids);
    // Subsets take attribute ids from the counter; the empty last one still counts.
    EXPECT_EQ(6u, counter);
    for (uint32_t attribute : decoded.attributes)
        EXPECT_EQ(4u, attribute);
    // After the -5 come three source ids for each stored part: 1, 7, -1 for part 1 and 3, -1, 9
    // for part 3. Slots that were not set hold -1.
    EXPECT_EQ((std::vector<int32_t>{-5, 1, 7, -1, 3, -1, 9}), ids);
}

// Encodes once with normal rounding and once with upward rounding. The bytes must be equal, and
// the caller's rounding mode must still be in force afterwards.
TEST_F(MeshCodec, EncodingKeepsTheCallersFloatingPointSettings)
{
    ID3DXMesh* mesh = MakeMesh(device, Grid(12));
    const std::vector<ModelPart> parts = Parts({0});
    const Record nearest = Encode(mesh, parts);
    ASSERT_EQ(0, std::fesetround(FE_UPWARD));
    const Record upward = Encode(mesh, parts);
    ID3DXMesh* decoded = nullptr;
    uint32_t counter = 0;
    // Decoding also runs under upward rounding, so that its result can be compared with a decode
    // under normal rounding.
    EXPECT_TRUE(DecodeCompressedMesh(2, upward.bytes.data(), static_cast<uint32_t>(upward.bytes.size()), &decoded,
                                     &counter, device, D3DXMESH_MANAGED, nullptr, nullptr));
    EXPECT_EQ(FE_UPWARD, std::fegetround());
    // Restored only after the check above, and before anything else is compared. The mode belongs
    // to the thread and would otherwise carry over into later tests.
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(nearest.bytes, upward.bytes);
    const MeshContents a = ReadMesh(decoded);
    // Decoded with normal rounding, whereas `a` comes from the decode with upward rounding.
    const MeshContents b = Decode(nearest);
    EXPECT_EQ(a.vertices, b.vertices);
    decoded->Release();
    mesh->Release();
}

// Covers a missing mesh, a missing part list and a mesh with no parts. Each must give a null
// record rather than an empty one.
TEST_F(MeshCodec, MeshesTheRecordCannotHoldGiveNoRecord)
{
    ID3DXMesh* mesh = MakeMesh(device, Cube());
    const std::vector<ModelPart> parts = Parts({0, 0, 0});
    // The outputs start as a valid pointer and the value 7, so that null and 0 can only come from
    // the encoder writing them.
    uint8_t sentinel = 0;
    uint8_t* bytes = &sentinel;
    uint32_t size = 7, firstStrip = 7;
    EncodeCompressedMesh(0, 0, 0, 3, parts.data(), nullptr, 0, true, false, &bytes, &size, &firstStrip);
    EXPECT_EQ(nullptr, bytes);
    EncodeCompressedMesh(0, 0, 0, 3, nullptr, mesh, 0, true, false, &bytes, &size, nullptr);
    EXPECT_EQ(nullptr, bytes);
    // No part of the mesh: nothing to store.
    EncodeCompressedMesh(0, 0, 0, 3, parts.data(), mesh, 1, true, false, &bytes, &size, &firstStrip);
    EXPECT_EQ(nullptr, bytes);
    EXPECT_EQ(0u, size);
    EXPECT_EQ(0u, firstStrip);
    mesh->Release();
}

}  // namespace
}  // namespace importtest
