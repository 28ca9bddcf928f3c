// Texture effects animate the texture matrix of a material's texture stage over time: the texture
// floats across the surface, steps through the frames of a sprite sheet, or turns and zooms about
// its centre. The engine keeps one effect of each kind in a table chosen by the stage record's
// effect index; time runs from the material's creation time.
#pragma once

#include "d3d8/D3D8.h"
#include "d3dx8/D3DX8Math.h"
#include "engine/core/CTexEffect.h"
#include "engine/render/MaterialDesc.h"

#include <cstdint>

class CTexEffect {
public:
    CTexEffect();
    CTexEffect(const CTexEffect&) = delete;
    CTexEffect& operator=(const CTexEffect&) = delete;

    // The matrix for the phase t in [0, 1), from the stage's parameters and its extra block.
    virtual void Compute(float t, const float* params, const void* extra, D3DXMATRIX* out) = 0;
    // Number of parameters and the tables of their defaults, minimums and maximums; the two
    // further outputs are set to null. Each output may be null.
    virtual void Describe(UINT* count, const float** defaults, const float** minimums, const float** maximums,
                          void** extra1, void** extra2) = 0;
    virtual ~CTexEffect() = default;

    // Sets addressing, filter, transform flags and texture matrix of stage a (and of stage b when
    // it differs) for the stage record, or the defaults without a record. An animated record with
    // a speed sets *animating so that the viewer keeps rendering.
    void ApplyToStage(const D3DXMATRIX* inversePlacement, IDirect3DDevice8* device, uint32_t creationTime,
                      const TextureStageStruct_TYP* stage, uint8_t* animating, DWORD a, DWORD b);
    // The same at a given time of the millisecond clock.
    void ApplyToStageAt(const D3DXMATRIX* inversePlacement, IDirect3DDevice8* device, uint32_t creationTime,
                        const TextureStageStruct_TYP* stage, uint8_t* animating, DWORD a, DWORD b, uint32_t now);

    // How many times a stage was set up that moves with the clock (animated, with a speed): a
    // picture that drew one changes with time wherever the material shows.
    static uint64_t RunningStagesApplied();

    // The animation phase of a stage at `now`: cycles since creation at the stage's speed, every
    // second cycle backwards with ping-pong.
    static float Phase(const TextureStageStruct_TYP& stage, uint32_t creationTime, uint32_t now);

    // The texture matrix of a stage without a record.
    D3DXMATRIX m_identity;
};

// Floats the texture by (U speed, V speed) texture widths per cycle.
class CFloatingTexEffect : public CTexEffect {
public:
    void Compute(float t, const float* params, const void* extra, D3DXMATRIX* out) override;
    void Describe(UINT* count, const float** defaults, const float** minimums, const float** maximums,
                  void** extra1, void** extra2) override;
};

// Steps through the frames of a sprite sheet of (columns, rows), left to right, then top to bottom.
class CSubPicAnimTexEffect : public CTexEffect {
public:
    void Compute(float t, const float* params, const void* extra, D3DXMATRIX* out) override;
    void Describe(UINT* count, const float** defaults, const float** minimums, const float** maximums,
                  void** extra1, void** extra2) override;
};

// Turns the texture about its centre (turns per cycle) while its scale runs from start to end.
class CSpiralEffect : public CTexEffect {
public:
    void Compute(float t, const float* params, const void* extra, D3DXMATRIX* out) override;
    void Describe(UINT* count, const float** defaults, const float** minimums, const float** maximums,
                  void** extra1, void** extra2) override;
};

// The engine's effect for a stage record's index (entry 0 for an index out of range or without an
// engine table); null when the table is empty.
CTexEffect* TexEffectFor(uint32_t index);
