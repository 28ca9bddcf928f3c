/*
 * Resets a render parameter record to its defaults or copies one whole.
 */
#include "engine/render/RenderParamsStruct_TYP.h"

#include <cstring>

void RenderParamsStruct_TYP::Init(RenderParamsStruct_TYP* record)
{
    std::memset(record, 0, sizeof *record);
    record->outlineColour = 0xFF000000;
    record->outlineAmbient = 0xFFFFFFFF;
}

void RenderParamsStruct_TYP::Copy(RenderParamsStruct_TYP* target, const RenderParamsStruct_TYP* source)
{
    // Copies pointers only, so both records share what they point to.
    std::memcpy(target, source, sizeof *target);
}
