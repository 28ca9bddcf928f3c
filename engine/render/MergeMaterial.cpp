/*
 * Changes one material in place by taking chosen attributes from another. The entry function
 * settles the cases that only swap a counted reference, and Merge does the rest under the source's
 * rule record. Merge works in a fixed order: a texture may first change slots, then come the
 * colours, the base texture, bump and reflection together, and last the values and flags that
 * depend on the textures the target ended up with. Later rules test the target as earlier steps
 * left it, so moving a step changes results. Texture slots hold counted references, while stage
 * records are separate copies whose presence a flag bit mirrors.
 */
#include "engine/render/MergeMaterial.h"

#include "engine/render/Material_.h"
#include "engine/render/Texture_.h"

namespace {

// REPLACE is zero, so a rule field left at zero takes the source's value.
enum Rule : uint32_t { REPLACE = 0, KEEP = 1, IF_ABSENT = 2, IF_PRESENT = 3, IF_BASE = 4, LINKED = 5 };

void SetTexture(Texture_*& slot, Texture_* texture)
{
    // The new reference is taken first: if the slot already holds this texture, releasing first
    // could destroy it.
    if (texture)
        texture->AddRef();
    if (slot)
        slot->Release();
    slot = texture;
}

// Copies the source's stage record into the target (or removes the target's when the source has
// none), with its presence flag.
void CopyStage(TextureStageStruct_TYP*& target, const TextureStageStruct_TYP* source, uint32_t& flags, uint32_t bit)
{
    // The old record is deleted here, so the target needs a copy of its own, not the source's
    // pointer.
    delete target;
    target = source ? new TextureStageStruct_TYP(*source) : nullptr;
    if (target)
        flags |= bit;
    else
        flags &= ~bit;
}

// Whether a texture or stage rule applies: 0 always, 2 when the target lacks it, 3 when it has it,
// 4 when it has a base texture, 5 when the linked decision says so.
bool Applies(uint32_t rule, bool targetHas, bool targetHasBase, bool linked)
{
    switch (rule) {
    case REPLACE: return true;
    case IF_ABSENT: return !targetHas;
    case IF_PRESENT: return targetHas;
    case IF_BASE: return targetHasBase;
    case LINKED: return linked;
    // KEEP ends here, as does a number outside the list, and the target stays as it is.
    default: return false;
    }
}

void SetFlag(uint32_t& flags, uint32_t bit, bool on)
{
    if (on)
        flags |= bit;
    else
        flags &= ~bit;
}

void Merge(Material_& t, Material_& s)
{
    const MaterialRulesStruct_TYP& r = *s.m_rules;

    // The target's texture moves to the slot the source uses it in.
    if ((!t.m_reflectionTexture || t.m_reflectionOnly) && t.m_reflectionOnly != s.m_reflectionOnly) {
        // The pointer moves together with its reference, so only a texture pushed out of the
        // destination slot is released.
        if (t.m_reflectionOnly) {
            if (t.m_baseTexture)
                t.m_baseTexture->Release();
            t.m_baseTexture = t.m_reflectionTexture;
            t.m_reflectionTexture = nullptr;
            t.m_reflectionOnly = 0;
        } else {
            if (t.m_reflectionTexture)
                t.m_reflectionTexture->Release();
            t.m_reflectionTexture = t.m_baseTexture;
            t.m_baseTexture = nullptr;
            t.m_reflectionOnly = 1;
        }
    }

    if (r.ambientRule == REPLACE)
        t.m_d3d.Ambient = s.m_d3d.Ambient;
    if (r.colorRule == REPLACE) {
        // Only the kept colour changes here; Diffuse is derived from it near the end, once the
        // base texture and tint are settled.
        t.m_keptColor.r = s.m_keptColor.r;
        t.m_keptColor.g = s.m_keptColor.g;
        t.m_keptColor.b = s.m_keptColor.b;
    }
    if (r.alphaRule == REPLACE)
        t.m_keptColor.a = s.m_keptColor.a;
    if (r.specularRule == REPLACE)
        t.m_d3d.Specular = s.m_d3d.Specular;
    const D3DCOLORVALUE& e = t.m_d3d.Emissive;
    // Alpha does not count: an emissive colour of (0, 0, 0, 1) is treated as absent.
    const bool emissive = e.r != 0.0f || e.g != 0.0f || e.b != 0.0f;
    if (r.emissiveRule == REPLACE || (r.emissiveRule == IF_ABSENT && !emissive) ||
        (r.emissiveRule == IF_PRESENT && emissive))
        t.m_d3d.Emissive = s.m_d3d.Emissive;
    if (r.powerRule == REPLACE)
        t.m_d3d.Power = s.m_d3d.Power;

    if (r.baseTextureRule == REPLACE || (r.baseTextureRule == IF_ABSENT && !t.m_baseTexture) ||
        (r.baseTextureRule == IF_PRESENT && t.m_baseTexture))
        SetTexture(t.m_baseTexture, s.m_baseTexture);
    if (r.baseStageRule == REPLACE || (r.baseStageRule == IF_ABSENT && !t.m_baseStage) ||
        (r.baseStageRule == IF_PRESENT && t.m_baseStage))
        CopyStage(t.m_baseStage, s.m_baseStage, t.m_flags, MATERIAL_HAS_BASE_STAGE);

    // Decides for bump and reflection before either slot changes, so that a linked rule follows
    // the state before the merge. IF_BASE already sees the merged base texture.
    auto decide = [&](uint32_t rule, bool sourceHas, bool targetHas) {
        switch (rule) {
        case REPLACE: return sourceHas;
        case IF_ABSENT: return !targetHas;
        case IF_PRESENT: return targetHas;
        case IF_BASE: return t.m_baseTexture != nullptr;
        default: return false;
        }
    };
    bool bump = decide(r.bumpTextureRule, s.m_bumpTexture != nullptr, t.m_bumpTexture != nullptr);
    bool reflection =
        decide(r.reflectionTextureRule, s.m_reflectionTexture != nullptr, t.m_reflectionTexture != nullptr);
    // Two rules that point at each other would have no answer, so both count as yes. With only
    // reflection linked it copies bump's decision: bump rule 2 on a target that has a bump map
    // gives no, and the reflection map stays too.
    if (r.bumpTextureRule == LINKED && r.reflectionTextureRule == LINKED) {
        bump = true;
        reflection = true;
    } else if (r.reflectionTextureRule == LINKED) {
        reflection = bump;
    }

    if (Applies(r.bumpTextureRule, t.m_bumpTexture != nullptr, t.m_baseTexture != nullptr, reflection))
        SetTexture(t.m_bumpTexture, s.m_bumpTexture);
    if (Applies(r.bumpStageRule, t.m_bumpStage != nullptr, t.m_baseTexture != nullptr, reflection))
        CopyStage(t.m_bumpStage, s.m_bumpStage, t.m_flags, MATERIAL_HAS_BUMP_STAGE);
    if (Applies(r.reflectionTextureRule, t.m_reflectionTexture != nullptr, t.m_baseTexture != nullptr, bump))
        SetTexture(t.m_reflectionTexture, s.m_reflectionTexture);
    if (Applies(r.reflectionStageRule, t.m_reflectionStage != nullptr, t.m_baseTexture != nullptr, bump))
        CopyStage(t.m_reflectionStage, s.m_reflectionStage, t.m_flags, MATERIAL_HAS_REFLECTION_STAGE);

    // Here and for bump height, tint and alpha test, rule 2 asks that the target has the matching
    // texture, judged after the texture steps above.
    if (r.reflectionWeightRule == REPLACE || (r.reflectionWeightRule == IF_ABSENT && t.m_reflectionTexture))
        t.m_reflectionWeight = s.m_reflectionWeight;
    if (r.bumpHeightRule == REPLACE || (r.bumpHeightRule == IF_ABSENT && t.m_bumpTexture))
        t.m_bumpHeight = s.m_bumpHeight;

    const bool targetCategory = (t.m_flags & MATERIAL_CATEGORY) != 0;
    if (r.categoryRule == REPLACE || (r.categoryRule == IF_ABSENT && !targetCategory) ||
        (r.categoryRule == IF_PRESENT && targetCategory)) {
        t.m_categoryValue = s.m_categoryValue;
        SetFlag(t.m_flags, MATERIAL_CATEGORY, (s.m_flags & MATERIAL_CATEGORY) != 0);
    }

    if (r.tintRule == REPLACE || (r.tintRule == IF_ABSENT && t.m_baseTexture))
        SetFlag(t.m_flags, MATERIAL_TINT, (s.m_flags & MATERIAL_TINT) != 0);
    if (r.alphaTestRule == REPLACE || (r.alphaTestRule == IF_ABSENT && t.m_baseTexture)) {
        SetFlag(t.m_flags, MATERIAL_ALPHA_TEST, (s.m_flags & MATERIAL_ALPHA_TEST) != 0);
        SetFlag(t.m_flags, MATERIAL_ALPHA_REFERENCE, (s.m_flags & MATERIAL_ALPHA_REFERENCE) != 0);
        t.m_alphaRef = s.m_alphaRef;
    }
    if (r.twoSidedRule == REPLACE)
        SetFlag(t.m_flags, MATERIAL_TWO_SIDED, (s.m_flags & MATERIAL_TWO_SIDED) != 0);

    // An untinted base texture is drawn with white: a kept colour of (0.5, 0.2, 0.1, 0.8) gives a
    // Diffuse of (1, 1, 1, 0.8).
    if (!t.m_baseTexture || (t.m_flags & MATERIAL_TINT))
        t.m_d3d.Diffuse = t.m_keptColor;
    else
        t.m_d3d.Diffuse = {1.0f, 1.0f, 1.0f, t.m_keptColor.a};

    SetFlag(t.m_flags, MATERIAL_ADDITIVE_REFLECTION, (s.m_flags & MATERIAL_ADDITIVE_REFLECTION) != 0);
    if (!bump) {
        t.m_flags &= ~MATERIAL_BUMP_FROM_BASE;
    } else if ((s.m_flags & MATERIAL_BUMP_FROM_BASE) && t.m_baseTexture) {
        // The bump slot takes its own reference to the base texture, so both slots can be released
        // independently.
        SetTexture(t.m_bumpTexture, t.m_baseTexture);
        t.m_flags |= MATERIAL_BUMP_FROM_BASE;
    }
    if (s.m_flags & MATERIAL_CATEGORY)
        s.m_d3d.Diffuse.a = 1.0f;
}

}  // namespace

void MergeMaterial(Material_** slot, Material_* source)
{
    if (!slot)
        return;
    // In these cases the slot ends up sharing the source object itself, or empty when the source
    // is null. The source is counted before the old material is let go, as both may be the same
    // object.
    if (!*slot || !source || !source->m_rules) {
        if (source)
            source->AddRef();
        if (*slot)
            (*slot)->Release();
        *slot = source;
        return;
    }
    // This writes into the object the slot points to, so each other holder of that material sees
    // the change; a caller that does not want this must put a clone in the slot first.
    Merge(**slot, *source);
}
