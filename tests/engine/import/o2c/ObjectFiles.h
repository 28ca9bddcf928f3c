// Writers of o2c payloads and files, raw objects and ACO/LMO files for the tests, laid out byte by
// byte as the readers expect them.
#pragma once

#include "EntryFixture.h"
#include "engine/import/RawObject.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace objtest {

using entrytest::Bytes;

// A geometry stream: its commands' bytes and their number.
struct Stream {
    // A vertex command moving the running sums by the deltas (zero deltas are left out).
    Stream& Vertex(int16_t dx, int16_t dy, int16_t dz, int16_t du = 0, int16_t dv = 0);
    // Vertices at the sums given, one command each, from sums of zero.
    Stream& Vertices(const std::vector<std::array<int16_t, 3>>& sums);
    // Any command, given as its bytes.
    Stream& Command(const Bytes& bytes);
    // A quad in stored order (command bit 0x100) by absolute vertex numbers, the newest vertex
    // being `newest`; every edge hard when `hard` is set.
    Stream& StoredQuad(uint32_t newest, const std::array<uint32_t, 4>& corners, bool hard);
    Bytes bytes;
    uint16_t commands = 0;
};

struct O2cPartSpec {
    bool instance = false;
    float transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    uint16_t source = 0;
    float bounds[10] = {0, 0, 0, 1, 1, 1, 0, 1, 0, 1};
    uint16_t vertexCount = 0;
    uint16_t faceCount = 0;
    Stream stream;
};

struct O2cMaterialSpec {
    uint8_t color[3] = {255, 255, 255};
    uint8_t secondColor[3] = {0, 0, 0};
    uint16_t opacity = 0;
    uint16_t ambient = 256;
    uint16_t diffuse = 256;
    uint16_t specular = 0;
    uint16_t shininess = 0;
    uint16_t texture = 0;
    uint8_t flags = 0;
};

struct O2cLightSpec {
    uint8_t color[3];
    float position[3];
};

struct O2cSpec {
    uint32_t optionWord = 0;
    uint16_t flags = 0;
    std::string name = "object";
    std::vector<std::string> textures;
    std::vector<O2cLightSpec> lights;
    std::vector<O2cMaterialSpec> materials;
    std::vector<O2cPartSpec> parts;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks;
    int guids = 0;
};

std::vector<uint8_t> O2cPayload(const O2cSpec& spec);
// The payload behind an o2c head, stored or as a zlib stream.
std::vector<uint8_t> O2cFile(const std::vector<uint8_t>& payload, bool compressed);

// A cube of side 1 at the origin: one part of eight vertices and six quads, every edge hard.
O2cPartSpec CubePart();

// The object in the raw layout (narrow or wide by its counts), with texture records when asked.
std::vector<uint8_t> RawObjectBytes(const RawObject& object, bool textureRecords);

struct AcoSpec {
    std::string tag = "ACO V1.1";
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> blocks;
    uint32_t flags = 0;
    uint32_t optionWord = 0;
    int32_t checksumAdjust = 0;  // added to the object's byte sum
    bool continuedTable = false;  // the block table with 0xFFFFFFFF and a continuation
};
std::vector<uint8_t> AcoFile(const std::vector<uint8_t>& object, const AcoSpec& spec);

// An embedded animation block: one node without tracks, lifted by 5 in z by its post-matrix;
// object 0 is bound to it, object 1 to none.
std::vector<uint8_t> EmbeddedAnimationBlock();

// Raw records.
RawMaterial Material(float r, float g, float b, uint32_t flags = 0, int32_t texture = 0);
RawVertex Vertex(float x, float y, float z, float u = 0, float v = 0);
RawFace Triangle(uint32_t a, uint32_t b, uint32_t c, uint16_t material = 0, uint16_t flags = 0);
RawFace Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint16_t material = 0, uint16_t flags = 0);

}  // namespace objtest
