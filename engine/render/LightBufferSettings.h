// The settings of the light-buffer (shadow) computation a host hands in, and the test which parts
// of a scene get a light buffer.
#pragma once

#include <cstddef>
#include <cstdint>

class View_;

// The settings of one group of special part categories (20 bytes).
struct LightCategoryBlock {
    uint8_t enabled;
    int32_t sizeCode;  // -1: the default size code; -2 to -5: a fixed texture of 1, 2, 4 or 8 texels
    uint8_t noBleed;   // no ambient bleeding for this category
    uint8_t tryAxes;   // rate the six axis directions when a part faces several ways
    float unusedValue;
    uint8_t unusedByte;
};
static_assert(sizeof(LightCategoryBlock) == 20, "20-byte block");

// The light settings record (180 bytes in the 32-bit layout; the project's light settings are laid
// out alike).
struct LightSettingsStruct_TYP {
    int32_t level;  // 1 to 3: which ordinary categories get light buffers
    int32_t defaultSizeCode;
    float factor;  // the transparency factor of the shadow renders
    uint8_t ambientOcclusion;
    float occlusionShare;
    float bleedShare;
    uint8_t occlusionClip;
    float occlusionClipDistance;
    uint8_t categoryBlocksOn;
    LightCategoryBlock blocks[6];
    uint32_t queryMode;  // 0 none, 1 to 4: the visibility query's modes
    uint32_t queryFrustum;
    float eye[3];
    View_* queryView;  // held by the host, or null
};
static_assert(offsetof(LightSettingsStruct_TYP, blocks) == 36, "blocks at 36");
static_assert(offsetof(LightSettingsStruct_TYP, queryMode) == 156, "query mode at 156");
static_assert(offsetof(LightSettingsStruct_TYP, eye) == 164, "eye at 164");

// The settings a host uses when its scene has none (no query, no view).
void LightSettingsSetDefaults(LightSettingsStruct_TYP* settings);

// The block of a part category (0 to 5).
int LightCategoryBlockIndex(int32_t category);
// The categories steered by their blocks rather than by the level.
bool IsSpecialLightCategory(int32_t category);
// Whether a part gets a light buffer. The first form lets the blocks decide for special
// categories; the second form never accepts them (it picks the parts whose stored directions are
// used).
bool LightBufferCategoryTest(const LightSettingsStruct_TYP& settings, int32_t category, uint8_t lightBufferFlag,
                             bool firstForm);
