/*
 * Decides which parts of a scene get a light buffer and fills in a host's default settings. A
 * part's category is cut down to its group, and the group picks one of two routes: special groups
 * ask the enabled flag of their block, while the others need the part's own flag and a high enough
 * level. The functions keep no state of their own.
 */
#include "engine/render/LightBufferSettings.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

uint32_t Group(int32_t category)
{
    // Clears the low 12 bits, so 0x5123 is tested as 0x5000.
    return uint32_t(category) & 0xFFFFF000u;
}

bool OneOf(uint32_t value, std::initializer_list<uint32_t> set)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}

bool LevelTest(int32_t level, int32_t category)
{
    const uint32_t group = Group(category);
    if (level < 1 || level > 3)
        return false;
    if (OneOf(group, {0x80000000u, 0x5000, 0x11000, 0x13000}))
        return true;
    // Levels add up: group 0x2000 passes at 2 and 3, group 0x8000 only at 3.
    if (level >= 2 && OneOf(group, {0x2000, 0x3000, 0x6000}))
        return true;
    return level >= 3 && OneOf(group, {0x8000, 0x9000, 0xA000, 0xB000});
}

}  // namespace

void LightSettingsSetDefaults(LightSettingsStruct_TYP* settings)
{
    std::memset(settings, 0, sizeof *settings);
    settings->level = 3;
    settings->defaultSizeCode = 2;
    settings->factor = 1.0f;
    settings->occlusionShare = 0.2f;
    settings->bleedShare = 0.2f;
    settings->occlusionClipDistance = 1.0f;
}

int LightCategoryBlockIndex(int32_t category)
{
    const uint32_t group = Group(category);
    if (OneOf(group, {0x1002000, 0x1003000, 0x1004000}))
        return 3;
    if (OneOf(group, {0xC000, 0xD000, 0x1006000, 0x1007000, 0x1008000, 0x1009000, 0x100A000}))
        return 4;
    if (group == 0x10000)
        return 1;
    if (group == 0x1000000)
        return 2;
    if (group == 0)
        return 5;
    // Special groups without a block of their own, such as 0xE000, 0xF000 and 0x1001000, share
    // block 0.
    return 0;
}

bool IsSpecialLightCategory(int32_t category)
{
    return OneOf(Group(category), {0x0, 0xC000, 0xD000, 0xE000, 0xF000, 0x10000, 0x1000000, 0x1001000, 0x1002000,
                                   0x1003000, 0x1004000, 0x1006000, 0x1007000, 0x1008000, 0x1009000, 0x100A000});
}

bool LightBufferCategoryTest(const LightSettingsStruct_TYP& settings, int32_t category, uint8_t lightBufferFlag,
                             bool firstForm)
{
    if (IsSpecialLightCategory(category)) {
        if (!firstForm)
            return false;
        return settings.categoryBlocksOn && settings.blocks[LightCategoryBlockIndex(category)].enabled;
    }
    return lightBufferFlag && LevelTest(settings.level, category);
}
