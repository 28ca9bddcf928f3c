/*
 * Makes, copies, compares and frees material descriptors, which are flat records apart from five
 * strings they own. Strings enter a descriptor through CopyDescString and leave through
 * FreeEngineArray, so a pointer from elsewhere must not be stored in one. Creation and copying
 * answer null when the record itself cannot be allocated, and the exported free function clears
 * the caller's pointer. Comparison runs over the fields in memory and never changes either side.
 */
#include "engine/render/MaterialDesc.h"

#include "engine/core/EngineArrays.h"


#include "win32/kernel/CodePage.h"

#include <cstring>
#include <new>

TextureStageStruct_TYP DefaultTextureStage()
{
    TextureStageStruct_TYP stage;
    std::memset(&stage, 0, sizeof stage);
    for (int i = 0; i < 4; ++i)
        stage.matrix[i][i] = 1.0f;
    stage.addressU = 1;
    stage.addressV = 1;
    return stage;
}

MaterialDescStruct_TYP* NewMaterialDesc()
{
    auto* desc = new (std::nothrow) MaterialDescStruct_TYP;
    if (!desc)
        return nullptr;
    std::memset(desc, 0, sizeof *desc);
    desc->baseStage = DefaultTextureStage();
    desc->bumpStage = DefaultTextureStage();
    desc->reflectionStage = DefaultTextureStage();
    return desc;
}

char* CopyDescString(const char* text)
{
    return CopyEngineString(text);
}

void SetDescString(char*& field, const char* text)
{
    // The copy is made before the old string is freed, so text may be the field's own current
    // string or a part of it.
    char* copy = CopyDescString(text);
    FreeEngineArray(field);
    field = copy;
}

void FreeDescStrings(MaterialDescStruct_TYP& desc)
{
    for (char** field : {&desc.auxName, &desc.baseTextureName, &desc.bumpTextureName, &desc.reflectionTextureName,
                         &desc.name}) {
        // The pointer is cleared after the free because the descriptor outlives this call and may
        // be filled or freed again.
        FreeEngineArray(*field);
        *field = nullptr;
    }
}

MaterialDescStruct_TYP* CopyMaterialDesc(const MaterialDescStruct_TYP& desc)
{
    // This copies the string pointers too, so until the assignments below the two descriptors
    // share them. A string field added to the struct needs a line here and one in FreeDescStrings,
    // or both descriptors would free the same memory.
    auto* copy = new (std::nothrow) MaterialDescStruct_TYP(desc);
    if (!copy)
        return nullptr;
    copy->auxName = CopyDescString(desc.auxName);
    copy->baseTextureName = CopyDescString(desc.baseTextureName);
    copy->bumpTextureName = CopyDescString(desc.bumpTextureName);
    copy->reflectionTextureName = CopyDescString(desc.reflectionTextureName);
    copy->name = CopyDescString(desc.name);
    return copy;
}

namespace {

bool SameColor(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

bool SameName(const char* a, const char* b)
{
    if (a == b)
        return true;
    // A null name equals only another null one; null and an empty string differ.
    if (!a || !b)
        return false;
    return _stricmp(a, b) == 0;
}

// Fields are compared one by one because the record has padding, for example after pingPong, whose
// bytes may differ between equal stages.
bool SameStage(const TextureStageStruct_TYP& a, const TextureStageStruct_TYP& b)
{
    // The matrix compares bitwise: -0 and +0 differ.
    return std::memcmp(a.matrix, b.matrix, sizeof a.matrix) == 0 && a.addressU == b.addressU &&
           a.addressV == b.addressV && a.borderColor == b.borderColor && a.effectIndex == b.effectIndex &&
           a.pointFilter == b.pointFilter && a.animated == b.animated && a.effectExtra == b.effectExtra &&
           a.effectExtraByte == b.effectExtraByte && a.pingPong == b.pingPong &&
           a.effectParams[0] == b.effectParams[0] && a.effectParams[1] == b.effectParams[1] &&
           a.effectParams[2] == b.effectParams[2] && a.speed == b.speed;
}

}  // namespace

bool MaterialDescsEqual(const MaterialDescStruct_TYP& a, const MaterialDescStruct_TYP& b)
{
    if (&a == &b)
        return true;
    // Flags compare by value, so 1 and 2 differ although both count as set. Stage records and
    // rules are compared even when their has-flags are clear, so leftovers in an unused stage make
    // two descriptors unequal.
    return SameColor(a.color, b.color) && SameColor(a.ambient, b.ambient) && SameColor(a.specular, b.specular) &&
           SameColor(a.emissive, b.emissive) && a.power == b.power && SameName(a.auxName, b.auxName) &&
           SameName(a.baseTextureName, b.baseTextureName) && SameName(a.bumpTextureName, b.bumpTextureName) &&
           SameName(a.reflectionTextureName, b.reflectionTextureName) && a.reflectionWeight == b.reflectionWeight &&
           a.bumpHeight == b.bumpHeight && a.tint == b.tint && a.alphaTest == b.alphaTest &&
           a.twoSided == b.twoSided && a.hasRules == b.hasRules && a.bumpFromBase == b.bumpFromBase &&
           a.hasBaseStage == b.hasBaseStage && a.hasBumpStage == b.hasBumpStage &&
           a.hasReflectionStage == b.hasReflectionStage && a.additiveReflection == b.additiveReflection &&
           std::memcmp(&a.rules, &b.rules, sizeof a.rules) == 0 && SameStage(a.baseStage, b.baseStage) &&
           SameStage(a.bumpStage, b.bumpStage) && SameStage(a.reflectionStage, b.reflectionStage) &&
           a.userByte == b.userByte && a.reflectionOnly == b.reflectionOnly &&
           a.categoryMaterial == b.categoryMaterial && a.categoryValue == b.categoryValue &&
           a.useAlphaRef == b.useAlphaRef && a.alphaRef == b.alphaRef;
}

HRESULT FreeMaterialDesc(MaterialDescStruct_TYP** desc)
{
    if (!desc)
        return E_INVALIDARG;
    // A null descriptor is accepted and gives S_OK; only a null address is an error.
    if (*desc) {
        FreeDescStrings(**desc);
        delete *desc;
        *desc = nullptr;
    }
    return S_OK;
}

HRESULT MaterialDescCompare(const MaterialDescStruct_TYP* a, const MaterialDescStruct_TYP* b, BYTE* equal)
{
    if (!equal)
        return E_INVALIDARG;
    *equal = 0;
    if (!a || !b)
        return E_INVALIDARG;
    *equal = MaterialDescsEqual(*a, *b) ? 1 : 0;
    return S_OK;
}
