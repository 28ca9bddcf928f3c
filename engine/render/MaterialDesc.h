// The exchange form of a material: the descriptor that importers, the project codec and the
// material archive fill, with its texture-stage records and replacement rules.
#pragma once

#include "d3d8/D3D8Types.h"
#include "win32/kernel/Types.h"

#include <cstdint>

// The texture matrix, addressing, filter and animation of one texture stage (108 bytes).
struct TextureStageStruct_TYP {
    float matrix[4][4];  // row vectors; [0][3] not zero makes the stage projective
    uint32_t addressU;
    uint32_t addressV;
    D3DCOLOR borderColor;
    uint8_t pointFilter;
    uint8_t animated;
    uint32_t effectIndex;
    float effectParams[3];
    int16_t effectExtra;
    uint8_t effectExtraByte;
    float speed;  // effect cycles per second
    uint8_t pingPong;
};
static_assert(sizeof(TextureStageStruct_TYP) == 108, "108-byte record");

// How a material is merged into another, attribute by attribute (72 bytes).
struct MaterialRulesStruct_TYP {
    uint32_t ambientRule;
    uint32_t colorRule;
    uint32_t alphaRule;
    uint32_t specularRule;
    uint32_t emissiveRule;
    uint32_t powerRule;
    uint32_t baseTextureRule;
    uint32_t bumpTextureRule;
    uint32_t reflectionTextureRule;
    uint32_t baseStageRule;
    uint32_t bumpStageRule;
    uint32_t reflectionStageRule;
    uint32_t reflectionWeightRule;
    uint32_t bumpHeightRule;
    uint32_t tintRule;
    uint32_t alphaTestRule;
    uint32_t twoSidedRule;
    uint32_t categoryRule;
};
static_assert(sizeof(MaterialRulesStruct_TYP) == 72, "72-byte record");

// Byte flags are 0 or 1 when the engine writes them; any non-zero byte counts as set.
struct MaterialDescStruct_TYP {
    D3DCOLORVALUE color;  // the kept colour
    D3DCOLORVALUE ambient;
    D3DCOLORVALUE specular;
    D3DCOLORVALUE emissive;
    float power;
    char* auxName;
    char* baseTextureName;
    char* bumpTextureName;
    char* reflectionTextureName;
    float reflectionWeight;
    float bumpHeight;
    uint8_t tint;
    uint8_t alphaTest;
    uint8_t twoSided;
    uint8_t hasRules;
    uint8_t bumpFromBase;
    uint8_t hasBaseStage;
    uint8_t hasBumpStage;
    uint8_t hasReflectionStage;
    uint8_t additiveReflection;
    MaterialRulesStruct_TYP rules;
    TextureStageStruct_TYP baseStage;
    TextureStageStruct_TYP bumpStage;
    TextureStageStruct_TYP reflectionStage;
    uint8_t userByte;
    uint8_t reflectionOnly;
    uint8_t categoryMaterial;
    float categoryValue;
    uint8_t useAlphaRef;
    uint8_t alphaRef;
    char* name;
};

// A stage record with the identity matrix and wrap addressing, everything else zero.
TextureStageStruct_TYP DefaultTextureStage();
// A zeroed descriptor with default stage records (free with FreeMaterialDesc).
MaterialDescStruct_TYP* NewMaterialDesc();
// A new copy of a string for a descriptor (null for null).
char* CopyDescString(const char* text);
// Replaces one of a descriptor's strings by a copy of text.
void SetDescString(char*& field, const char* text);
// Frees the descriptor's five strings (the descriptor itself stays).
void FreeDescStrings(MaterialDescStruct_TYP& desc);
// A deep copy (free with FreeMaterialDesc).
MaterialDescStruct_TYP* CopyMaterialDesc(const MaterialDescStruct_TYP& desc);
// Equal as materials: colours, names (case-insensitive), switches, rules and stage records; the
// material name is not compared.
bool MaterialDescsEqual(const MaterialDescStruct_TYP& a, const MaterialDescStruct_TYP& b);

extern "C" {
HRESULT FreeMaterialDesc(MaterialDescStruct_TYP** desc);
HRESULT MaterialDescCompare(const MaterialDescStruct_TYP* a, const MaterialDescStruct_TYP* b, BYTE* equal);
}
