// Records assembled field by field from the stored layout, decoded to known vertices and faces.
#include "MeshFixtures.h"
#include "engine/import/MeshDecoder.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace importtest {
namespace {

// Bits least significant first, as the record stores them.
class Bits {
public:
    Bits& Put(uint32_t value, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i, ++m_count) {
            if (m_count % 8 == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1u)
                m_bytes.back() = static_cast<uint8_t>(m_bytes.back() | (1u << (m_count % 8)));
        }
        return *this;
    }
    Bits& Float(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return Put(bits, 32);
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_count = 0;
};

void Le(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A "TLHN" raw marker: items are stored as their raw bits.
std::vector<uint8_t> RawTable(uint16_t itemBits)
{
    return {'T', 'L', 'H', 'N', static_cast<uint8_t>(itemBits), static_cast<uint8_t>(itemBits >> 8)};
}

struct FixtureRecord {
    uint32_t version = 2;
    uint32_t vertexFormat = 0x102;  // XYZ, one texture set
    uint32_t longestStrip = 0;
    uint32_t escapeCount = 0;
    uint16_t subsetCount = 1;
    uint16_t vertexCount = 0;
    uint8_t escapeRunBits = 0, stripCountBits = 1, indexCountBits = 3, farReferenceBits = 3;
    uint8_t positionBits = 8, weightBits = 8, texCoordBits = 8, historyBits = 7;
    bool noTexCoordBit = false;
    std::map<uint32_t, std::vector<uint8_t>> sections;  // by flag
    Bits stream;

    std::vector<uint8_t> Bytes() const
    {
        uint32_t flags = noTexCoordBit ? 1u : 0u;
        for (const auto& [flag, bytes] : sections)
            flags |= flag;
        std::vector<uint8_t> out;
        Le(out, version, 4);
        Le(out, flags, 4);
        Le(out, vertexFormat, 4);
        Le(out, longestStrip, 4);
        Le(out, escapeCount, 4);
        Le(out, 0, 4);
        Le(out, subsetCount, 2);
        Le(out, vertexCount, 2);
        for (uint8_t b : {escapeRunBits, stripCountBits, indexCountBits, farReferenceBits, positionBits, weightBits,
                          texCoordBits, historyBits})
            out.push_back(b);
        Le(out, 0, 2);
        for (const auto& [flag, bytes] : sections) {
            Le(out, static_cast<uint32_t>(bytes.size()), 4);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        out.insert(out.end(), stream.Bytes().begin(), stream.Bytes().end());
        return out;
    }
};

// Version 1, all vertices absolute: four new vertices, a duplicate through a far reference,
// history hits, corners repeating a vertex (no face), a duplicate through the history and a last
// new vertex.
struct ReferencesOptions {
    bool noTexCoords = false;
    uint32_t vertexFormat = 0x102;
    uint16_t vertexCount = 7;
    uint32_t indexCount = 10;
    uint32_t firstHistoryCode = 2;
    bool colourSection = false;
};

FixtureRecord References(const ReferencesOptions& o = {})
{
    FixtureRecord r;
    r.version = 1;
    r.vertexFormat = o.vertexFormat;
    r.longestStrip = 8;
    r.vertexCount = o.vertexCount;
    r.indexCountBits = 4;
    r.noTexCoordBit = o.noTexCoords;
    r.sections[0x4] = RawTable(4);
    r.sections[0x8] = RawTable(7);
    if (o.colourSection)
        r.sections[0x80] = RawTable(8);
    Bits& s = r.stream;
    s.Put(1, 1).Put(o.indexCount, 4);
    if (o.noTexCoords)
        s.Put(1, 1);
    const int components = o.noTexCoords ? 3 : 5;
    const float ranges[5][2] = {{0, 1}, {0, 1}, {0, 0}, {0, 1}, {0, 1}};
    for (int k = 0; k < components; ++k)
        s.Float(ranges[k][0]).Float(ranges[k][1]);
    s.Put(8, 4);  // strip length
    auto absolute = [&](std::array<uint32_t, 5> q) {
        s.Put(0, 1);
        for (int k = 0; k < components; ++k)
            s.Put(q[k], 8);
    };
    absolute({0, 0, 0, 0, 0});
    absolute({255, 0, 0, 255, 0});
    absolute({0, 255, 0, 0, 255});
    absolute({255, 255, 0, 51, 51});
    s.Put(1, 1).Put(1, 1).Put(1, 1).Put(5, 3);               // 4: far duplicate of vertex 5 - 5 = 0
    s.Put(1, 1).Put(0, 1).Put(o.firstHistoryCode, 7);        // 5: history, vertex 2
    s.Put(1, 1).Put(0, 1).Put(0, 7);                         // 6: vertex 2 again
    s.Put(1, 1).Put(0, 1).Put(64, 7);                        // 7: duplicate of vertex 2 (vertex 5)
    s.Put(1, 1).Put(0, 1).Put(0, 7);                         // 8: vertex 2, which 7 pushed
    absolute({255, 0, 0, 0, 0});                             // 9: vertex 6
    return r;
}

class MeshRecordFixture : public MemoryDeviceTest {
protected:
    // Decodes and reads the mesh back; empty contents when no mesh was made.
    MeshContents Decode(const std::vector<uint8_t>& bytes, uint32_t maxVersion = 2,
                        std::vector<int32_t>* ids = nullptr, bool* decoded = nullptr)
    {
        ID3DXMesh* mesh = nullptr;
        uint32_t counter = 0;
        const bool ok = DecodeCompressedMesh(maxVersion, bytes.data(), static_cast<uint32_t>(bytes.size()), &mesh,
                                             &counter, device, D3DXMESH_MANAGED, ids, nullptr);
        if (decoded)
            *decoded = ok;
        EXPECT_EQ(ok, mesh != nullptr);
        MeshContents contents;
        if (mesh) {
            contents = ReadMesh(mesh);
            mesh->Release();
        }
        return contents;
    }
};

using Faces = std::vector<std::array<uint32_t, 3>>;

TEST_F(MeshRecordFixture, ReferencesDuplicatesAndRepeatedCorners)
{
    std::vector<int32_t> ids;
    const MeshContents m = Decode(References().Bytes(), 2, &ids);
    EXPECT_EQ(0x102u, m.fvf);
    ASSERT_EQ(7u, m.vertexCount);
    const std::vector<std::vector<float>> vertices = {{0, 0, 0, 0, 0},
                                                      {1, 0, 0, 1, 0},
                                                      {0, 1, 0, 0, 1},
                                                      {1, 1, 0, 0.20000001788139343f, 0.20000001788139343f},
                                                      {0, 0, 0, 0, 0},
                                                      {0, 1, 0, 0, 1},
                                                      {1, 0, 0, 0, 0}};
    EXPECT_EQ(vertices, m.vertices);
    // Even corners give (j-2, j-1, j), odd ones (j-1, j-2, j); corners 6 to 8 repeat vertex 2 and
    // make no face. The last face shows that corner 8 is vertex 2: a duplicate pushes its source.
    EXPECT_EQ((Faces{{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 2}, {2, 5, 6}}), m.indices);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0}), m.attributes);
    // Version 1 has no source ids: the subset's index stands in.
    EXPECT_EQ((std::vector<int32_t>{0, -1, -1}), ids);
}

TEST_F(MeshRecordFixture, SubsetWithoutTextureCoordinatesReadsNone)
{
    ReferencesOptions o;
    o.noTexCoords = true;
    const MeshContents m = Decode(References(o).Bytes());
    ASSERT_EQ(7u, m.vertexCount);
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0, 0}), m.vertices[3]);
    EXPECT_EQ(5u, m.indices.size());
}

TEST_F(MeshRecordFixture, ColourSectionsAreAcceptedAndColoursStayZero)
{
    ReferencesOptions o;
    o.vertexFormat = 0x1C2;  // XYZ, diffuse, specular, one texture set
    o.colourSection = true;
    const MeshContents m = Decode(References(o).Bytes());
    ASSERT_EQ(7u, m.vertexCount);
    EXPECT_EQ(0x1C2u, m.fvf);
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0, 0, 0.20000001788139343f, 0.20000001788139343f}), m.vertices[3]);
}

TEST_F(MeshRecordFixture, PredictionsFollowTheEscapeList)
{
    FixtureRecord r;
    r.longestStrip = 2;
    r.escapeCount = 1;
    r.escapeRunBits = 2;
    r.vertexCount = 4;
    r.sections[0x2] = RawTable(2);
    r.sections[0x4] = RawTable(2);
    r.sections[0x10] = RawTable(8);
    r.sections[0x40] = RawTable(8);
    Bits& s = r.stream;
    s.Put(2, 2);                // escape list: after two predicted vertices
    s.Put(1, 1).Put(4, 3);      // one strip, four corners
    const float ranges[5][2] = {{0, 2}, {0, 2}, {-1, 1}, {0, 1}, {0, 1}};
    for (const auto& range : ranges)
        s.Float(range[0]).Float(range[1]);
    s.Put(10, 16).Put(0xFFFF, 16).Put(20, 16);  // source ids
    s.Put(2, 2);                                // strip length
    s.Put(0, 1);                                // corner 0: absolute without an escape entry
    for (uint32_t q : {0, 0, 128, 0, 0})
        s.Put(q, 8);
    s.Put(0, 1);  // corner 1: predicted from corner 0
    for (int residual : {10, -3, 0, 5, 0})
        s.Put(static_cast<uint32_t>(residual) & 0xFF, 8);
    s.Put(0, 1);  // corner 2: predicted from corner 1
    for (int residual : {0, 20, 1, 0, 7})
        s.Put(static_cast<uint32_t>(residual) & 0xFF, 8);
    s.Put(0, 1);  // corner 3: the escape entry makes it absolute
    for (uint32_t q : {255, 255, 0, 255, 255})
        s.Put(q, 8);

    std::vector<int32_t> ids;
    const MeshContents m = Decode(r.Bytes(), 2, &ids);
    ASSERT_EQ(4u, m.vertexCount);
    auto vertex = [](float x, float y, float z, float u, float v) { return std::vector<float>{x, y, z, u, v}; };
    EXPECT_EQ(vertex(0, 0, 0.003921627998352051f, 0, 0), m.vertices[0]);
    EXPECT_EQ(vertex(0.1568627506494522f, -0.0470588281750679f, 0.003921627998352051f, 0.03921568766236305f, 0),
              m.vertices[1]);
    EXPECT_EQ(vertex(0.1568627506494522f, 0.2666666805744171f, 0.0196079034358263f, 0.03921568766236305f,
                     0.05490196496248245f),
              m.vertices[2]);
    EXPECT_EQ(vertex(2, 2, -1, 1, 1), m.vertices[3]);
    EXPECT_EQ((Faces{{0, 1, 2}, {2, 1, 3}}), m.indices);
    EXPECT_EQ((std::vector<int32_t>{10, -1, 20}), ids);

    // The same record refused by a reader that takes version 1 only, and as version 3.
    bool decoded = true;
    EXPECT_TRUE(Decode(r.Bytes(), 1, nullptr, &decoded).vertices.empty());
    EXPECT_FALSE(decoded);
    r.version = 3;
    EXPECT_TRUE(Decode(r.Bytes()).vertices.empty());
}

TEST_F(MeshRecordFixture, InstanceStripCopiesItsSourceTurnedScaledAndMoved)
{
    FixtureRecord r;
    r.longestStrip = 1;
    r.vertexCount = 6;
    r.stripCountBits = 2;
    r.sections[0x4] = RawTable(1);
    Bits& s = r.stream;
    s.Put(2, 2).Put(6, 3);
    for (int k = 0; k < 5; ++k)
        s.Float(0).Float(1);
    s.Put(0xFFFF, 16).Put(0xFFFF, 16).Put(0xFFFF, 16);
    s.Put(1, 1);  // strip 0: one triangle of absolute vertices
    for (const auto& q : {std::array<uint32_t, 5>{0, 0, 0, 0, 0}, {255, 0, 0, 255, 0}, {0, 255, 0, 0, 255}}) {
        s.Put(0, 1);
        for (uint32_t value : q)
            s.Put(value, 8);
    }
    s.Put(0, 1).Put(0, 2);  // strip 1: an instance of strip 0
    // A quarter turn about z (rows (0, 1, 0) and (-1, 0, 0)), x moved by 10 steps, scale 2.
    s.Put(0, 14).Put(8191, 14).Put(static_cast<uint32_t>(-8191) & 0x3FFF, 14).Put(0, 14);
    s.Put(10, 8).Put(0, 8).Put(0, 8);
    s.Put(0, 1).Put(0, 1).Put(1, 1).Float(2.0f);
    s.Put(0, 1).Put(0, 1).Put(0, 1);  // three new vertices

    const MeshContents m = Decode(r.Bytes());
    ASSERT_EQ(6u, m.vertexCount);
    EXPECT_EQ((Faces{{0, 1, 2}, {3, 4, 5}}), m.indices);
    // The source's first vertex stays in place plus the move: 10 steps of 2/255 of the range.
    const float d = 20.0f / 255.0f;
    const float expected[3][5] = {{d, 0, 0, 0, 0}, {d, 2, 0, 1, 0}, {d - 2, 0, 0, 0, 1}};
    for (int v = 0; v < 3; ++v) {
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(expected[v][k], m.vertices[3 + v][k], 1e-6f) << v << ", " << k;
    }

    // An instance of a strip that is not before it is refused.
    FixtureRecord bad = r;
    bad.stream = Bits();
    bad.stream.Put(1, 2).Put(3, 3);
    for (int k = 0; k < 5; ++k)
        bad.stream.Float(0).Float(1);
    bad.stream.Put(0xFFFF, 16).Put(0xFFFF, 16).Put(0xFFFF, 16).Put(0, 1).Put(0, 2);
    bool decoded = true;
    Decode(bad.Bytes(), 2, nullptr, &decoded);
    EXPECT_FALSE(decoded);
}

// Damaged records fail where they would leave the decoder's arrays; what was decoded before
// stays.
TEST_F(MeshRecordFixture, DamagedCountsStopTheDecodeAtTheDamage)
{
    struct Case {
        const char* name;
        ReferencesOptions options;
        size_t faces;  // 0: no mesh
    };
    std::vector<Case> cases(5);
    cases[0] = {"fewer vertices than made", {}, 2};
    cases[0].options.vertexCount = 4;
    cases[1] = {"fewer corners than read", {}, 3};
    cases[1].options.indexCount = 5;
    cases[2] = {"empty history entry", {}, 3};
    cases[2].options.firstHistoryCode = 10;
    cases[3] = {"no room for any vertex", {}, 0};
    cases[3].options.vertexCount = 0;
    cases[4] = {"room for far more vertices than made", {}, 5};
    cases[4].options.vertexCount = 65535;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool decoded = false;
        const MeshContents m = Decode(References(c.options).Bytes(), 2, nullptr, &decoded);
        EXPECT_EQ(c.faces > 0, decoded);
        EXPECT_EQ(c.faces, m.indices.size());
    }

    // Header and sections: no mesh at all.
    std::vector<uint8_t> bytes = References().Bytes();
    std::vector<std::pair<const char*, std::vector<uint8_t>>> broken;
    broken.push_back({"section longer than the record", bytes});
    broken.back().second[38] = 0xF0;
    broken.push_back({"section that is no table", bytes});
    broken.back().second[38 + 4] = 'X';
    broken.push_back({"more escapes than vertices", bytes});
    broken.back().second[16] = 8;
    broken.push_back({"more subset headers than the stream holds", bytes});
    broken.back().second[24] = broken.back().second[25] = 0xFF;
    broken.push_back({"history width 0", bytes});
    broken.back().second[35] = 0;
    broken.push_back({"position width 17", bytes});
    broken.back().second[32] = 17;
    broken.push_back({"unknown position type", bytes});
    broken.back().second[8] = 0x0E;
    for (const auto& [name, record] : broken) {
        bool decoded = true;
        EXPECT_TRUE(Decode(record, 2, nullptr, &decoded).vertices.empty()) << name;
        EXPECT_FALSE(decoded) << name;
    }
}

TEST_F(MeshRecordFixture, EveryTruncationFailsCleanlyOrKeepsTheFacesBeforeTheCut)
{
    const std::vector<uint8_t> bytes = References().Bytes();
    size_t lastFaces = 0;
    for (size_t length = 0; length <= bytes.size(); ++length) {
        SCOPED_TRACE(length);
        // An exact-size copy, so that a read past the end is caught.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
        bool decoded = false;
        const MeshContents m = Decode(cut, 2, nullptr, &decoded);
        EXPECT_GE(m.indices.size(), lastFaces);
        lastFaces = m.indices.size();
    }
    EXPECT_EQ(5u, lastFaces);
}

}  // namespace
}  // namespace importtest
