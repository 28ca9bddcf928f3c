// Writes seeds for the geometry container's fuzz target with the engine's own mesh encoder: meshes
// of every vertex format a record carries, bit counts at their limits, strips that reach far back
// or repeat vertices, parts that drop their texture coordinates, and containers of all three
// header kinds, whole and cut. tests/fuzz/seeds/make_seeds.py runs it with the seed folder.
#include "MemoryDirect3D.h"
#include "d3dx8/D3DXMesh.h"
#include "d3dx8/VertexFormat.h"
#include "engine/core/ByteOrder.h"
#include "engine/core/EngineArrays.h"
#include "engine/import/BitStream.h"
#include "engine/import/CompressedMeshRecord.h"
#include "engine/import/HuffmanCodeTable.h"
#include "engine/import/MeshEncoder.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// A mesh to encode: an n x n grid of vertices in the given format.
struct MeshShape {
    DWORD fvf;
    uint32_t n = 6;
    uint32_t subsets = 1;      // faces take attributes 0..subsets-1 in turn
    bool shuffled = false;     // faces in a scrambled order: strips reach far back
    bool split = false;        // every corner its own vertex: the encoder links equal ones
    bool degenerate = false;   // some faces with a repeated corner
    bool blocks = false;       // attributes in runs of faces rather than in turn
    float noise = 0.0f;        // height jitter
    float scatter = 0.0f;      // jitter along the grid too: predictions leave the subset's range
};

uint32_t g_random = 12345;
uint32_t Random()
{
    g_random = g_random * 1103515245u + 12345u;
    return g_random >> 8;
}
float RandomUnit() { return static_cast<float>(Random() % 10000) / 10000.0f; }

ID3DXMesh* MakeMesh(IDirect3DDevice8* device, const MeshShape& shape)
{
    const d3dx8::VertexLayout layout = d3dx8::DescribeVertexFormat(shape.fvf);
    const uint32_t n = shape.n;
    struct Corner {
        uint32_t x, y;
    };
    std::vector<std::array<Corner, 3>> faces;
    for (uint32_t y = 0; y + 1 < n; ++y) {
        for (uint32_t x = 0; x + 1 < n; ++x) {
            faces.push_back({Corner{x, y}, Corner{x + 1, y}, Corner{x, y + 1}});
            faces.push_back({Corner{x + 1, y}, Corner{x + 1, y + 1}, Corner{x, y + 1}});
        }
    }
    if (shape.shuffled) {
        for (size_t i = faces.size(); i > 1; --i)
            std::swap(faces[i - 1], faces[Random() % i]);
    }
    if (shape.degenerate) {
        for (size_t i = 0; i < faces.size(); i += 7)
            faces[i][2] = faces[i][1];
    }
    const uint32_t vertexCount = shape.split ? static_cast<uint32_t>(faces.size() * 3) : n * n;
    ID3DXMesh* mesh = nullptr;
    if (FAILED(D3DXCreateMeshFVF(static_cast<DWORD>(faces.size()), vertexCount, D3DXMESH_MANAGED, shape.fvf, device,
                                 &mesh)))
        return nullptr;
    std::vector<float> heights(n * n), shifts(2 * n * n);
    for (float& h : heights)
        h = shape.noise * RandomUnit();
    for (float& d : shifts)
        d = shape.scatter * (RandomUnit() - 0.5f);
    BYTE* vertices = nullptr;
    mesh->LockVertexBuffer(0, &vertices);
    auto writeVertex = [&](uint32_t index, Corner c) {
        BYTE* v = vertices + size_t(index) * layout.size;
        std::memset(v, 0, layout.size);
        auto* f = reinterpret_cast<float*>(v);
        f[0] = static_cast<float>(c.x) + shifts[2 * (c.y * n + c.x)];
        f[1] = static_cast<float>(c.y) + shifts[2 * (c.y * n + c.x) + 1];
        f[2] = heights[c.y * n + c.x];
        // Past x, y, z: a reciprocal w, or blend weights.
        for (uint32_t k = 3; k < layout.positionSize / 4; ++k)
            f[k] = (shape.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW ? 1.0f : 0.25f * static_cast<float>(k - 2) * RandomUnit();
        if (layout.normal >= 0) {
            auto* normal = reinterpret_cast<float*>(v + layout.normal);
            normal[2] = 1.0f;
        }
        if (layout.diffuse >= 0)
            std::memcpy(v + layout.diffuse, "\x10\x20\x30\xFF", 4);
        for (uint32_t set = 0; set < layout.texCount; ++set) {
            auto* t = reinterpret_cast<float*>(v + layout.texOffset[set]);
            for (uint32_t k = 0; k < layout.texComponents[set]; ++k)
                t[k] = (k % 2 == 0 ? static_cast<float>(c.x) : static_cast<float>(c.y)) / static_cast<float>(n) *
                       static_cast<float>(set + 1) + (shape.split && index % 3 == 0 ? 0.5f : 0.0f);
        }
    };
    if (!shape.split) {
        for (uint32_t y = 0; y < n; ++y) {
            for (uint32_t x = 0; x < n; ++x)
                writeVertex(y * n + x, Corner{x, y});
        }
    }
    BYTE* indexBytes = nullptr;
    mesh->LockIndexBuffer(0, &indexBytes);
    auto* indices = reinterpret_cast<uint16_t*>(indexBytes);
    DWORD* attributes = nullptr;
    mesh->LockAttributeBuffer(0, &attributes);
    for (size_t f = 0; f < faces.size(); ++f) {
        for (int k = 0; k < 3; ++k) {
            const uint32_t index = shape.split ? static_cast<uint32_t>(3 * f + k) : faces[f][k].y * n + faces[f][k].x;
            if (shape.split)
                writeVertex(index, faces[f][k]);
            indices[3 * f + k] = static_cast<uint16_t>(index);
        }
        attributes[f] = static_cast<DWORD>(shape.blocks ? f * shape.subsets / faces.size() : f % shape.subsets);
    }
    mesh->UnlockAttributeBuffer();
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    return mesh;
}

struct Settings {
    uint32_t positionBits = 0, weightBits = 0, texCoordBits = 0;
    bool singleTextureSet = true;
    bool dropUntextured = false;
};

// The record of one mesh whose parts 0..subsets-1 are its subsets; empty when it did not encode.
std::vector<uint8_t> Encode(IDirect3DDevice8* device, const MeshShape& shape, const Settings& settings,
                            Material_* material, uint32_t* firstStripSize = nullptr)
{
    ID3DXMesh* mesh = MakeMesh(device, shape);
    if (!mesh)
        return {};
    std::vector<ModelPart> parts(shape.subsets);
    for (uint32_t p = 0; p < shape.subsets; ++p) {
        parts[p] = ModelPart{};
        parts[p].faceCount = 1;
        parts[p].sourceId[0] = static_cast<int32_t>(p);
        parts[p].sourceId[1] = -1;
        parts[p].sourceId[2] = p % 2 ? 7 : -1;
        // Every other part has a material without a base texture.
        parts[p].material = p % 2 ? material : nullptr;
    }
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    EncodeCompressedMesh(settings.positionBits, settings.weightBits, settings.texCoordBits, shape.subsets,
                         parts.data(), mesh, 0, settings.singleTextureSet, settings.dropUntextured, &bytes, &size,
                         firstStripSize);
    mesh->Release();
    std::vector<uint8_t> record(bytes, bytes + size);
    FreeEngineArray(bytes);
    return record;
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    out.resize(out.size() + 4);
    StoreU32(out.data() + out.size() - 4, value);
}

// A container of the records behind a header of the given kind ("TLGY", "TLGX" or "TLGE").
std::vector<uint8_t> Container(const char* kind, const std::vector<std::vector<uint8_t>>& records,
                               uint32_t lightCount, uint32_t firstStripSize)
{
    const uint32_t headerSize = std::strcmp(kind, "TLGY") == 0 ? 64 : std::strcmp(kind, "TLGX") == 0 ? 20 : 12;
    std::vector<uint8_t> out(headerSize, 0);
    std::memcpy(out.data(), kind, 4);
    StoreU32(out.data() + 4, static_cast<uint32_t>(records.size()));
    StoreU32(out.data() + 8, headerSize + 28 * lightCount + 4 * static_cast<uint32_t>(records.size()) + firstStripSize);
    if (headerSize >= 20) {
        const uint8_t options[4] = {1, 0, 5, 1};
        std::memcpy(out.data() + 12, options, 4);
        StoreF32(out.data() + 16, 0.75f);
    }
    if (headerSize == 64) {
        StoreU32(out.data() + 20, lightCount);
        out[24] = 9;
        StoreF32(out.data() + 25, 0.5f);
        for (uint32_t l = 0; l < lightCount; ++l) {
            for (int k = 0; k < 7; ++k)
                Put32(out, FloatBits(0.5f * static_cast<float>(k + l)));
        }
    }
    for (const std::vector<uint8_t>& record : records) {
        Put32(out, static_cast<uint32_t>(record.size()));
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// A record the encoder does not write: its second strip is an instance of the first (turned a
// quarter about z, moved and, when scaled, halved), read from the strip `source` names. There is
// no position section, so every vertex is stored whole.
std::vector<uint8_t> InstanceRecord(uint32_t source, bool scaled)
{
    const uint32_t lengths[2] = {1, 0};  // a strip of three corners, then the instance
    CodeTable* table = nullptr;
    uint64_t codedBits = 0;
    uint8_t* blob = nullptr;
    uint32_t blobSize = 0;
    if (FAILED(BuildCodeTable(lengths, 4, 0, 1, 2, 0, &table, &codedBits)) ||
        FAILED(WriteCodeTable(table, &blob, &blobSize))) {
        FreeCodeTable(&table);
        return {};
    }
    std::vector<uint8_t> stream;
    uint64_t bit = 0;
    auto raw = [&](uint32_t value, uint32_t n) { WriteBits(stream, bit, value, n); };
    auto length = [&](uint32_t value) { EncodeItem(table, &value, &stream, &bit, nullptr); };
    raw(2, 2);  // the subset's strips
    raw(6, 3);  // and corners
    for (int k = 0; k < 3; ++k) {
        raw(FloatBits(0.0f), 32);
        raw(FloatBits(10.0f), 32);
    }
    raw(0, 16);  // the part's ids
    raw(0xFFFF, 16);
    raw(0xFFFF, 16);
    length(1);
    const uint32_t corners[3][3] = {{0, 0, 0}, {4095, 0, 0}, {0, 4095, 0}};
    for (const auto& corner : corners) {
        raw(0, 1);  // a new vertex
        for (uint32_t q : corner)
            raw(q, 12);
    }
    length(0);
    raw(source, 2);
    const int32_t turn[4] = {0, 8191, -8191, 0};
    for (int32_t u : turn)
        raw(static_cast<uint32_t>(u) & 0x3FFF, 14);
    const int32_t move[3] = {100, -50, 7};
    for (int32_t t : move)
        raw(static_cast<uint32_t>(t) & 0xFFF, 12);
    raw(0, 1);
    raw(1, 1);
    raw(scaled ? 1 : 0, 1);
    if (scaled)
        raw(FloatBits(0.5f), 32);
    for (int k = 0; k < 3; ++k)
        raw(0, 1);

    CompressedMeshHeader header{};
    header.version = kCompressedMeshVersion;
    header.sectionFlags = MeshSectionFlag(1);
    header.vertexFormat = D3DFVF_XYZ;
    header.longestStrip = 1;
    header.payloadBits = static_cast<uint32_t>(bit);
    header.subsetCount = 1;
    header.vertexCount = 6;
    header.stripCountBits = 2;
    header.indexCountBits = 3;
    header.positionBits = 12;
    header.historyBits = kWriterHistoryBits;
    std::vector<uint8_t> record(kCompressedMeshHeaderSize);
    WriteCompressedMeshHeader(header, record.data());
    Put32(record, blobSize);
    record.insert(record.end(), blob, blob + blobSize);
    record.insert(record.end(), stream.begin(), stream.end());
    FreeCodeTableBlob(&blob);
    FreeCodeTable(&table);
    return record;
}

bool Write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    if (bytes.empty()) {
        std::fprintf(stderr, "%s: nothing encoded\n", name.c_str());
        return false;
    }
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::fprintf(stderr, "%s: cannot write\n", path.c_str());
        if (file)
            std::fclose(file);
        return false;
    }
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    auto* device = new rendertest::MemoryDevice(nullptr, rendertest::MemoryAdapter{});
    auto* untextured = new Material_(1.0f, 0.5f, 0.25f, 1.0f, false);
    bool ok = true;

    const DWORD engineFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2;
    // Every vertex format the record carries: positions with w or blend weights, texture sets of
    // one to four components, none at all; colours and normals are not stored.
    const std::pair<const char*, MeshShape> formats[] = {
        {"format_engine", {engineFormat}},
        {"format_rhw", {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1}},
        {"format_weights1", {D3DFVF_XYZB1 | D3DFVF_TEX1}},
        {"format_weights2", {D3DFVF_XYZB2 | D3DFVF_NORMAL | D3DFVF_TEX1}},
        {"format_weights3", {D3DFVF_XYZB3 | D3DFVF_TEX1}},
        {"format_no_texture", {D3DFVF_XYZ | D3DFVF_NORMAL}},
        {"format_texture_sizes", {D3DFVF_XYZ | D3DFVF_TEX4 | D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE3(2) |
                                  D3DFVF_TEXCOORDSIZE4(3)}},
    };
    for (const auto& [name, shape] : formats) {
        Settings all;
        all.singleTextureSet = false;
        ok &= Write(folder, std::string(name) + ".tlgy", Container("TLGY", {Encode(device, shape, all, untextured)}, 0, 0));
    }

    // Bit counts at their limits, parts that keep or drop their texture coordinates (each part's
    // vertices its own, so that dropped ones are stored).
    MeshShape parts{engineFormat, 9, 4};
    parts.noise = 0.5f;
    parts.blocks = true;
    parts.split = true;
    Settings fine{16, 16, 16, false, true};
    Settings coarse{1, 1, 1, true, true};
    ok &= Write(folder, "bits_fine_dropped_coords.tlgy",
                Container("TLGY", {Encode(device, parts, fine, untextured)}, 1, 0));
    MeshShape weighted{D3DFVF_XYZB2 | D3DFVF_TEX1, 7, 3};
    ok &= Write(folder, "bits_coarse_weights.tlgy", Container("TLGY", {Encode(device, weighted, coarse, untextured)}, 0, 0));

    // Strips that reach far back, corners that repeat a vertex, faces with a corner twice, and
    // many subsets.
    MeshShape far{engineFormat, 40, 5};
    far.shuffled = true;
    far.noise = 3.0f;
    ok &= Write(folder, "far_references.tlgy", Container("TLGY", {Encode(device, far, Settings{}, untextured)}, 0, 0));
    MeshShape scattered{D3DFVF_XYZ | D3DFVF_TEX1, 12, 2};
    scattered.scatter = 3.0f;
    scattered.noise = 4.0f;
    ok &= Write(folder, "scattered_escapes.tlgy",
                Container("TLGY", {Encode(device, scattered, Settings{}, untextured)}, 0, 0));
    MeshShape split{D3DFVF_XYZ | D3DFVF_TEX1, 8, 2};
    split.split = true;
    split.shuffled = true;
    ok &= Write(folder, "repeated_vertices.tlgy", Container("TLGY", {Encode(device, split, Settings{}, untextured)}, 0, 0));
    MeshShape degenerate{D3DFVF_XYZ | D3DFVF_TEX1, 6, 40};
    degenerate.degenerate = true;
    ok &= Write(folder, "degenerate_many_subsets.tlgy",
                Container("TLGY", {Encode(device, degenerate, Settings{}, untextured)}, 0, 0));

    // Containers of every header kind around two records, and a container cut inside its second
    // record and in its first strip.
    uint32_t firstStrip = 0;
    const std::vector<uint8_t> first = Encode(device, MeshShape{engineFormat, 5, 2}, Settings{}, untextured, &firstStrip);
    const std::vector<uint8_t> second = Encode(device, MeshShape{D3DFVF_XYZ | D3DFVF_TEX1, 4}, Settings{}, untextured);
    for (const char* kind : {"TLGY", "TLGX", "TLGE"}) {
        std::string name = std::string("two_records.") + kind;
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ok &= Write(folder, name, Container(kind, {first, second}, 2, firstStrip));
    }
    // A count of three in front of two records.
    std::vector<uint8_t> more = Container("TLGY", {first, second}, 0, firstStrip);
    StoreU32(more.data() + 4, 3);
    ok &= Write(folder, "count_beyond_records.tlgy", more);
    // Bits turned over in the records' code tables and streams.
    for (size_t at : {size_t(100), size_t(180), size_t(260), size_t(400)}) {
        std::vector<uint8_t> damaged = Container("TLGY", {first, second}, 0, firstStrip);
        damaged[at % damaged.size()] ^= 0x5A;
        ok &= Write(folder, "damaged_at_" + std::to_string(at) + ".tlgy", damaged);
    }
    std::vector<uint8_t> cut = Container("TLGY", {first, second}, 0, firstStrip);
    cut.resize(cut.size() - second.size() / 2);
    ok &= Write(folder, "cut_in_second_record.tlgy", cut);
    cut = Container("TLGY", {first}, 0, firstStrip);
    cut.resize(64 + 4 + firstStrip);
    ok &= Write(folder, "cut_in_first_strip.tlgy", cut);

    // Instance strips, which only other writers make: whole, scaled, naming a strip that does not
    // come before them, and cut inside the instance's turn and move.
    const std::vector<uint8_t> instance = InstanceRecord(0, false);
    ok &= Write(folder, "instance_strip.tlgy", Container("TLGY", {instance}, 0, 0));
    ok &= Write(folder, "instance_strip_scaled.tlgy", Container("TLGY", {InstanceRecord(0, true)}, 0, 0));
    ok &= Write(folder, "instance_strip_later_source.tlgy", Container("TLGY", {InstanceRecord(1, false)}, 0, 0));
    for (size_t cut : {size_t(3), size_t(6), size_t(9)}) {
        std::vector<uint8_t> shortened = Container("TLGY", {instance}, 0, 0);
        shortened.resize(shortened.size() - cut);
        ok &= Write(folder, "instance_strip_cut_" + std::to_string(cut) + ".tlgy", shortened);
    }

    untextured->Release();
    device->Release();
    return ok ? 0 : 1;
}
