// The texture-effect table of the engine state is filled and freed by the texture-effect code.
#pragma once

class CTexEffect;

// Fills the engine's effect table (count and array); called once at the first start.
// std::bad_alloc, with no effect registered, where memory runs short.
void RegisterTexEffects();
// Deletes every effect of the table and the array; called at the final stop.
void FreeTexEffects();
