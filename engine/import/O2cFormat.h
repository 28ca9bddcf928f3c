// o2c files: an outer head ("o2c!") in front of a stored or zlib-compressed payload, which holds
// the "O2C1" object: head, names, lights, materials, part headers and one delta-coded geometry
// stream per part; instance parts repeat an earlier part under a transform. The object is
// converted into the raw object layout, with edge adjacency, for the object builder.
#pragma once

#include "engine/import/RawObject.h"

#include <cstdint>
#include <string>
#include <vector>

// A decoded face: corners into its part's vertices, flags in the raw face bits (quad, hard edges,
// unoriented) and the material in force.
struct O2cFace {
    uint32_t corner[4];
    uint16_t flags;
    uint16_t material;
};

struct O2cPart {
    bool instance = false;
    // Instance parts: the rows of a 4x4 transform whose last column is 0, 0, 0, 1, and the part
    // whose geometry they repeat.
    float transform[12] = {};
    uint16_t source = 0;
    // Geometry parts: minimum x, y, z, maximum x, y, z, minimum u, maximum u, minimum v, maximum v,
    // and the counts the stream is decoded into.
    float bounds[10] = {};
    uint16_t vertexCount = 0;
    uint16_t faceCount = 0;
    uint16_t commandCount = 0;
    std::vector<RawVertex> vertices;
    std::vector<O2cFace> faces;
};

struct O2cLight {
    uint8_t color[3];
    float position[3];
};

struct O2cMaterial {
    uint8_t color[3];
    uint8_t secondColor[3];
    uint16_t opacity;  // 1/65536; 0 = fully opaque
    uint16_t ambient;  // ambient to shininess in 1/256
    uint16_t diffuse;
    uint16_t specular;
    uint16_t shininess;
    uint16_t texture;
    uint8_t flags;  // RAW_MATERIAL_*
};

struct O2cObject {
    float points[2][3] = {};
    uint32_t optionWord = 0;
    uint16_t flags = 0;
    std::string name;
    std::vector<std::string> textureNames;
    std::vector<O2cLight> lights;
    std::vector<O2cMaterial> materials;
    std::vector<O2cPart> parts;
    // The chunk list's records, pointing into the parsed payload.
    std::vector<RawTaggedBlock> blocks;
};

// The payload of an o2c file, copied (stored) or inflated (zlib stream, one inflate call); false
// when the head or the stream is damaged.
bool ExtractO2cPayload(const void* data, uint32_t size, std::vector<uint8_t>& payload);
// Whether the payload holds an o2c object: "O2C1" after up to two copies of the object GUID.
bool IsO2cObject(const uint8_t* data, uint32_t size);
// Parses the object of a payload. Hard edges are kept only when noSplit is false. A geometry
// stream that would read past the data, or decode more than its part header counts, drops its
// part and the parts after it; the parse succeeds when at least one part remains.
bool ParseO2cObject(const uint8_t* data, uint32_t size, bool noSplit, O2cObject& object);
// The object in the raw layout: scaled lights and materials, texture names, one object record per
// part, the parts' vertices one after another and their faces with material-derived flags, and
// the faces' neighbours.
void ConvertO2cObject(const O2cObject& o2c, RawObject& raw);
