// The object model that o2c files, ACO/LMO files and the chunked container's payloads share, in
// the form of the raw object layout: lights, materials, texture names, object records, face
// normals, vertices and faces with their edge neighbours, and the tagged blocks that came with
// the object. Arrays are read field by field into these records, the narrow stored forms widened.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct RawLight {
    float color[3];
    float position[3];
};

// Material flag bits (the o2c material record's flag byte uses the same bits).
enum : uint32_t {
    RAW_MATERIAL_TEXTURED = 0x1,
    RAW_MATERIAL_ALPHA_TEST = 0x2,
    RAW_MATERIAL_SELF_LIT = 0x4,
    RAW_MATERIAL_TINT = 0x8,
    RAW_MATERIAL_TWO_SIDED = 0x10,
    RAW_MATERIAL_REFLECTION_MAP = 0x20,
};

struct RawMaterial {
    float color[3];
    float secondColor[3];
    float transparency;
    float ambient;
    float diffuse;
    float specular;
    float shininess;
    int32_t textureIndex;
    uint32_t flags;
};

// One object of the file: its vertices and faces follow those of the objects before it.
struct RawObjectRecord {
    uint32_t vertexCount;
    int32_t faceCount;  // negative: a mirrored object
};

// Vertex flags with all these bits set mark a crease vertex; a vertex word of 0xFFFF marks a vertex
// that no two faces share.
constexpr uint16_t kCreaseVertexFlags = 0x7E10;
constexpr uint32_t kUnsharedVertexWord = 0xFFFF;

struct RawVertex {
    float position[3];
    float uv[2];
    uint32_t word;
    uint16_t flags;
};

// Face flag bits.
enum : uint16_t {
    RAW_FACE_QUAD = 0x1,
    RAW_FACE_TEXTURED = 0x4,
    RAW_FACE_TRANSPARENT = 0x8,
    RAW_FACE_ALPHA_TEST = 0x10,
    RAW_FACE_HARD_EDGE0 = 0x20,  // edges 0 to 3: bits 5 to 8
    RAW_FACE_UNORIENTED = 0x200,
    RAW_FACE_REFLECTION_MAP = 0x400,
};

inline uint16_t HardEdgeBit(uint32_t edge)
{
    return static_cast<uint16_t>(RAW_FACE_HARD_EDGE0 << edge);
}

constexpr uint32_t kNoNeighbour = 0xFFFFFFFFu;

// Edge k runs from corner k to the next corner (the last back to corner 0); neighbour k is the face
// across edge k.
struct RawFace {
    uint32_t corner[4];
    uint32_t neighbour[4];
    uint16_t flags;
    uint32_t normal;
    uint16_t material;
    uint16_t texture;

    uint32_t CornerCount() const { return (flags & RAW_FACE_QUAD) ? 4 : 3; }
};

// A tagged block by its bytes, which stay owned by whoever read the object.
struct RawTaggedBlock {
    uint32_t tag;
    const uint8_t* data;
    uint32_t size;
};

struct RawObject {
    std::vector<RawLight> lights;
    std::vector<RawMaterial> materials;
    std::vector<std::string> textureNames;
    std::vector<RawObjectRecord> objects;
    std::vector<std::array<float, 3>> normals;
    std::vector<RawVertex> vertices;
    std::vector<RawFace> faces;
    std::vector<RawTaggedBlock> blocks;
    // Set for objects read in the raw layout; a converted o2c object keeps its faces as decoded.
    bool rawLayout = true;
    // The model's first three option bytes and its option word, from the file's head.
    uint8_t options[3] = {};
    uint32_t optionWord = 0;
};

// The object GUID {0800D40A-279B-11D3-8828-00600857F45C} that may precede an object payload.
extern const uint8_t kObjectGuid[16];
// The bytes after up to `maxCopies` leading copies of the object GUID.
uint32_t SkipObjectGuids(const uint8_t* data, uint32_t size, uint32_t maxCopies);

// Reads an object in the raw layout (after any GUID): the 64-byte head of eight counts and eight
// array slots, then the arrays, texture records only when `textureRecords` is set (ACO files).
// Fails, leaving the object empty, when the arrays do not fit in `size` bytes.
bool ParseRawObject(const uint8_t* data, uint32_t size, bool textureRecords, RawObject& object);

// Fills every face's neighbours across its edges (the other face with the same edge in the
// opposite direction, or in either direction when one of them is unoriented) and marks both
// vertices of every hard edge as crease vertices. Faces must name vertices in range.
void ComputeFaceAdjacency(RawObject& object);
