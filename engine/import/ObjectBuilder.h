// Builds the engine model of an object in the raw layout (from an o2c file, an ACO/LMO file or a
// chunked container's payload): vertices are split along hard edges, faces triangulated and
// grouped into parts by material and object, materials and textures created (from files by name
// or from the embedded texture block), and the tagged blocks and the embedded animation attached.
#pragma once

#include "engine/import/RawObject.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <map>
#include <vector>

class Animation_;
class Material_;
class Model_;
class Texture_;
struct LoadRecord;

// Tags of the tagged blocks the builder reads itself.
constexpr uint32_t kObjectAnimationTag = 20;
constexpr uint32_t kObjectAnimatedTag = 0x10000;
constexpr uint32_t kObjectTextureBlockTag = 256;

// A run of triangles with one material, object and mirroring.
struct ObjectPart {
    uint32_t firstTriangle;
    uint32_t triangleCount;
    uint32_t material;  // index into ObjectGeometry::materials; beyond it: the engine's default
    int32_t texture;    // the texture index drawn, or -1
    int32_t sourceId;   // the object record when animated, else the part's number
    bool mirrored;
};

struct ObjectGeometry {
    std::vector<float> vertices;  // position and texture coordinate, five per vertex
    std::vector<uint32_t> indices;  // three per triangle
    std::vector<ObjectPart> parts;
    // The object's materials followed by the copies that textured faces ask for.
    std::vector<RawMaterial> materials;
};

// Whether the object carries an animation block (tag 20) or the animated marker (tag 0x10000).
bool IsAnimatedObject(const RawObject& object);

// The geometry of the object, ready for the raw-array constructor. Fails for faces that name
// vertices the object does not have.
bool PrepareObjectGeometry(const RawObject& object, bool noSplit, ObjectGeometry& geometry);

// One entry of the embedded texture block (tag 256): a colour for a texture index, or an image
// (its own bytes, or those of an earlier entry).
struct EmbeddedTextureEntry {
    uint16_t textureIndex;
    bool colour;
    uint32_t colourValue;  // 0x00BBGGRR
    int32_t imageEntry;    // the entry whose bytes are the image; -1 for none
    uint32_t imageOffset;  // within the block, for an entry with its own image
    uint32_t imageSize;
};
// The entries as far as the block holds them.
std::vector<EmbeddedTextureEntry> ParseEmbeddedTextureBlock(const uint8_t* data, uint32_t size);

// Reads an object payload: after one copy of the object GUID, an o2c object (parsed and converted)
// or the raw layout (with texture records when `textureRecords` is set). The object's tagged
// blocks point into the payload.
bool ReadObjectPayload(const uint8_t* data, uint32_t size, bool textureRecords, bool noSplit, RawObject& object);

// The model of the object (one reference for the caller): the raw-array constructor's result, or
// 0 with a null model when the object's geometry is damaged.
HRESULT BuildObjectModel(const RawObject& object, bool noSplit, LoadRecord* record, Model_** model);

// The engine side of the build: textures, materials and the animation it creates, released when it
// ends.
class ObjectBuilder {
public:
    ObjectBuilder(const RawObject& object, bool noSplit);
    ~ObjectBuilder();
    ObjectBuilder(const ObjectBuilder&) = delete;
    ObjectBuilder& operator=(const ObjectBuilder&) = delete;

    HRESULT Build(LoadRecord* record, Model_** model);

private:
    void CreateEmbeddedTextures();
    // The named texture of the index, loaded once; null when it does not load.
    Texture_* NamedTexture(int32_t index);
    const EmbeddedTextureEntry* EmbeddedEntry(int32_t index) const;
    // The material of the record, created once; null for an index beyond the records.
    Material_* MaterialAt(uint32_t index);
    Material_* CreateMaterial(const RawMaterial& record);

    const RawObject& m_object;
    bool m_noSplit;
    ObjectGeometry m_geometry;
    const RawTaggedBlock* m_textureBlock = nullptr;
    std::vector<EmbeddedTextureEntry> m_entries;
    std::vector<Texture_*> m_entryTextures;  // one per entry, counted where it has its own image
    std::map<int32_t, Texture_*> m_named;    // null: tried and failed
    std::vector<Material_*> m_materials;
    std::vector<bool> m_materialMade;
    Animation_* m_animation = nullptr;
};
