// A material: Direct3D colours, up to three textures (base, reflection map, bump map), a
// texture-stage record per texture, alpha handling and a few switches. Materials are counted
// handles that can be loaded by name and shared.
#pragma once

#include "d3d8/D3D8.h"
#include "engine/core/LoadedPart_.h"
#include "engine/core/MaterialFunctions.h"
#include "engine/render/MaterialDesc.h"

#include <cstdint>
#include <utility>
#include <vector>

class Model_;
class Object_;
class Texture_;
struct PassState;
struct RenderParamsStruct_TYP;

// Handed out by a material that draws in several passes (none of the engine's materials does).
struct IPassInterface {
    virtual void BeginPass(UINT pass) = 0;
    virtual void EndPasses() = 0;

protected:
    ~IPassInterface() = default;
};

// Flag bits of a material.
constexpr uint32_t MATERIAL_TINT = 0x1;
constexpr uint32_t MATERIAL_ALPHA_TEST = 0x2;
constexpr uint32_t MATERIAL_TWO_SIDED = 0x4;
constexpr uint32_t MATERIAL_BUMP_FROM_BASE = 0x8;
constexpr uint32_t MATERIAL_HAS_RULES = 0x10;
constexpr uint32_t MATERIAL_HAS_BASE_STAGE = 0x20;
constexpr uint32_t MATERIAL_HAS_BUMP_STAGE = 0x40;
constexpr uint32_t MATERIAL_HAS_REFLECTION_STAGE = 0x80;
constexpr uint32_t MATERIAL_ADDITIVE_REFLECTION = 0x100;
constexpr uint32_t MATERIAL_CATEGORY = 0x10000;
constexpr uint32_t MATERIAL_ALPHA_REFERENCE = 0x20000;

// What a device accepted of the texture-stage configurations, by configuration key (32 entries
// of 8 bytes: tested, valid, blend tested, blend valid, pass count).
struct MaterialValidationEntry {
    uint8_t tested;
    uint8_t valid;
    uint8_t blendTested;
    uint8_t blendValid;
    uint32_t passes;
};
struct MaterialValidationCache {
    MaterialValidationEntry entries[32];
};
static_assert(sizeof(MaterialValidationCache) == 256, "the device's 256-byte table");

class Material_ : public LoadedPart_ {
public:
    // A colour material (ambient, specular, emissive and power zero).
    Material_(float red, float green, float blue, float alpha, bool twoSided);
    // From a colour record (or the default colours) and textures; a small base texture (at most
    // 8 pixels wide or high) is drawn with point filtering when smallTexture is set.
    Material_(const D3DMATERIAL8* record, Texture_* base, Texture_* reflection, Texture_* bump, bool tint,
              bool twoSided, bool alphaTest, float reflectionWeight, float bumpHeight, bool smallTexture,
              uint8_t reflectionOnly);
    // From a descriptor, loading the named textures; tied to the load record when given. *status
    // (may be null) is E_OUTOFMEMORY when memory did not suffice for a texture, S_OK otherwise.
    Material_(const MaterialDescStruct_TYP& desc, LoadRecord* record, HRESULT* status = nullptr);
    ~Material_() override;

    // Sets the device for drawing one part of an object with this material; answers the number of
    // passes (always 1).
    virtual int Apply(IDirect3DDevice8* device, MaterialValidationCache* cache, IPassInterface** pass,
                      uint8_t mirrored, Object_* object, uint32_t mode, const RenderParamsStruct_TYP* params,
                      Texture_* lightBuffer, uint8_t secondSide, uint8_t finalPass, uint8_t* complete);

    // Rebuilds the material from a descriptor (creation time restarts): E_OUTOFMEMORY when memory
    // did not suffice for a texture it names, S_OK otherwise.
    HRESULT LoadFromDesc(const MaterialDescStruct_TYP& desc);
    // The descriptor of the material (free with FreeMaterialDesc); null when out of memory.
    MaterialDescStruct_TYP* GetDesc() const;
    // A new, unshared copy that keeps the same textures.
    Material_* Clone() const;
    // Kept colour and diffuse; the tint switch decides whether a base texture whitens diffuse.
    void SetColor(const float rgba[4], bool tint);
    // Puts the texture (or nothing) into the material's base slot, the way a stage wing's picture
    // changes, and lets the diffuse colour follow: the kept colour without a texture or when the
    // material is tinted, else white with the alpha it had. A null material is ignored.
    static void ReplaceTexture(Material_* material, Texture_* texture);
    // Whether the material has its first (base) texture.
    bool HasTexture() const { return m_baseTexture != nullptr; }
    // The first (base) or second (reflection) texture with a reference added, or null.
    Texture_* GetTexture() const;
    Texture_* GetSecondTexture() const;

    D3DMATERIAL8 m_d3d;  // Diffuse is the colour drawn
    uint32_t m_flags;
    D3DCOLORVALUE m_keptColor;
    float m_reflectionWeight;
    float m_bumpHeight;
    float m_categoryValue;
    uint8_t m_alphaRef;
    Texture_* m_baseTexture;
    Texture_* m_reflectionTexture;
    Texture_* m_bumpTexture;
    MaterialRulesStruct_TYP* m_rules;
    TextureStageStruct_TYP* m_baseStage;
    TextureStageStruct_TYP* m_bumpStage;
    TextureStageStruct_TYP* m_reflectionStage;
    uint32_t m_creationTime;
    uint8_t m_userByte;
    uint8_t m_reflectionOnly;
    std::vector<std::pair<Material_*, uint32_t>> m_variants;

private:
    void Reset();
    // Lets go of the textures, stages and variants.
    void FreeOwned();
};

// The reflection map's texture matrix: a translation by (0.5, 0.5, 0) and a scaling by (0.5, 0.5, 1).
void SetReflectionMatrix(TextureStageStruct_TYP& stage);
// The effect-table check every stage record passes when it enters a material.
void CheckEffectIndex(TextureStageStruct_TYP& stage);
// Loads a material by name; the internal form can leave out the alternatives.
HRESULT LoadMaterialEx(const char* name, Material_** material, bool withoutAlternatives);
// out = (x f, y f, z f, 1) when a factor is given.
void ScaleToPoint4(float out[4], const float vector[3], const float* factor);

extern "C" {
HRESULT CreateMaterialFromRecord(const D3DMATERIAL8* record, Texture_* base, Material_** material);
HRESULT CreateMaterialFromDesc(const MaterialDescStruct_TYP* desc, Material_** material);
HRESULT MaterialGetDesc(Material_* material, MaterialDescStruct_TYP** desc);
HRESULT MaterialAddRef(Material_* material);
// A new copy of the name (null for none); any loaded part handed over as a material answers.
HRESULT MaterialGetName(Material_* material, char** name);
HRESULT MaterialGetTexture(Material_* material, UINT slot, Texture_** texture);
HRESULT ModelGetPartMaterial(Model_* model, UINT part, Material_** material);
// The part's material becomes a clone of itself with the material merged in (a null material
// empties the slot); nothing another holder shares changes.
HRESULT ModelSetPartMaterial(Model_* model, UINT part, Material_* material);
// The object's own material of the part becomes a clone of its current one (its own, else the
// model's) with the material merged in; the object's impostor is made again.
HRESULT ObjectSetPartMaterial(Object_* object, UINT part, Material_* material);
HRESULT ObjectGetPartMaterials(Object_* object, Material_*** materials, UINT* count);
HRESULT FreeMaterialList(Material_*** materials, UINT count);
HRESULT FreeArray(void* array);
HRESULT LoadMaterial(const char* name, Material_** material);
HRESULT SetMaterialSearchPath(const char* directory, DWORD flags);
void SetMaterialModelDir(const char* directory);
}
