/*
 * Computes texture matrices that change with time and sets them, with addressing and filtering, on
 * the device's texture stages. ApplyToStageAt turns the clock into a phase, lets the effect's
 * Compute make a matrix from it, combines that with the record's own matrix and sends the result
 * to one or two stages. The effects hold no animation state, so one object of each kind can serve
 * every stage. They live in a table in the engine globals: RegisterTexEffects must run before
 * TexEffectFor can return one, and FreeTexEffects ends their life.
 */
#include "engine/render/TexEffect.h"

#include "engine/core/AllGlobals_.h"
#include "win32/kernel/Time.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr float kPi = 3.1415927f;
// Relaxed order is enough, as the count stands alone and no other data is published through it.
std::atomic<uint64_t> g_runningStagesApplied{0};

// Hands out pointers to the effects' static tables, which stay valid while the program runs and
// are not the caller's to free.
void DescribeTables(UINT count, const float* defaultsTable, const float* minimumsTable, const float* maximumsTable,
                    UINT* outCount, const float** defaults, const float** minimums, const float** maximums,
                    void** extra1, void** extra2)
{
    if (outCount)
        *outCount = count;
    if (defaults)
        *defaults = defaultsTable;
    if (minimums)
        *minimums = minimumsTable;
    if (maximums)
        *maximums = maximumsTable;
    if (extra1)
        *extra1 = nullptr;
    if (extra2)
        *extra2 = nullptr;
}

// Columns and rows of a sprite sheet: whole numbers, at least 1.
int SheetCount(float value)
{
    // 2.9 gives 2, while 0.5, negative values and NaN give 1. The upper limit keeps the conversion
    // to int in range.
    const float whole = std::trunc(value);
    return whole >= 1.0f && whole <= 1e6f ? static_cast<int>(whole) : 1;
}

void SetStageTransform(IDirect3DDevice8* device, DWORD stage, const D3DXMATRIX& matrix)
{
    // The texture transform states are numbered consecutively, so the stage is simply added to the
    // first.
    device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &matrix);
}

}  // namespace

CTexEffect::CTexEffect()
{
    D3DXMatrixIdentity(&m_identity);
}

// At speed 0.5, 2500 ms give t = 1.25, so one whole cycle and phase 0.25; with ping-pong the odd
// cycle runs backwards and gives 0.75. A negative t of -0.25 gives 0.75.
float CTexEffect::Phase(const TextureStageStruct_TYP& stage, uint32_t creationTime, uint32_t now)
{
    // The unsigned difference stays right across the wrap of the millisecond clock.
    const double elapsed = static_cast<uint32_t>(now - creationTime) / 1000.0;
    const double t = stage.speed * elapsed;
    if (!std::isfinite(t))
        return 0.0f;
    const double cycles = std::trunc(t);
    double phase = t - cycles;
    if (phase < 0.0)
        phase += 1.0;  // running backwards
    // The start of an odd cycle gives exactly 1, so Compute must cope with a phase of 1.
    if (stage.pingPong && std::fmod(std::fabs(cycles), 2.0) == 1.0)
        phase = 1.0 - phase;
    return static_cast<float>(phase);
}

uint64_t CTexEffect::RunningStagesApplied() { return g_runningStagesApplied.load(std::memory_order_relaxed); }

void CTexEffect::ApplyToStage(const D3DXMATRIX* inversePlacement, IDirect3DDevice8* device, uint32_t creationTime,
                              const TextureStageStruct_TYP* stage, uint8_t* animating, DWORD a, DWORD b)
{
    ApplyToStageAt(inversePlacement, device, creationTime, stage, animating, a, b, timeGetTime());
}

// Takes one of three ways to the matrix: the effect's for an animated record, one through the
// camera for a still projective record, or the record's own. The stage states are then set from
// the record in the same way for all three.
void CTexEffect::ApplyToStageAt(const D3DXMATRIX* inversePlacement, IDirect3DDevice8* device, uint32_t creationTime,
                                const TextureStageStruct_TYP* stage, uint8_t* animating, DWORD a, DWORD b,
                                uint32_t now)
{
    if (!device)
        return;
    const DWORD stages[2] = {a, b};
    // Equal stage numbers mean a single stage, which is then set only once.
    const int count = a == b ? 1 : 2;
    if (!stage) {
        for (int i = 0; i < count; ++i) {
            device->SetTextureStageState(stages[i], D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
            SetStageTransform(device, stages[i], m_identity);
            device->SetTextureStageState(stages[i], D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
            device->SetTextureStageState(stages[i], D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
            device->SetTextureStageState(stages[i], D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        }
        return;
    }

    const bool projective = stage->matrix[0][3] != 0.0f;
    D3DXMATRIX record;
    std::memcpy(record.m, stage->matrix, sizeof record.m);
    D3DXMATRIX matrix = record;
    if (stage->animated) {
        if (stage->speed != 0.0f) {
            g_runningStagesApplied.fetch_add(1, std::memory_order_relaxed);
            // The flag is only ever set here, never cleared, so one flag can collect the answer
            // over many stages; the caller must clear it beforehand.
            if (animating)
                *animating = 1;
        }
        D3DXMATRIX effect;
        Compute(Phase(*stage, creationTime, now), stage->effectParams, &stage->effectExtra, &effect);
        // Vectors are rows here, so the record's matrix acts first and the effect second.
        D3DXMatrixMultiply(&matrix, &record, &effect);
        // Two-component texture coordinates enter the transform as (u, v, 1), so the shift has to
        // sit in the third row. A shift of 0.25 in _41 would have no effect until it is copied to
        // _31.
        matrix._31 = matrix._41;
        matrix._32 = matrix._42;
    } else if (projective) {
        // The matrix leads from view space back to world space, through inversePlacement, and then
        // through the record. It therefore expects view-space positions as texture coordinates.
        D3DXMATRIX view, inverseView, placed;
        // Reading a transform back can fail, for instance on a pure device, and a singular view
        // has no inverse; the identity stands in for both.
        if (FAILED(device->GetTransform(D3DTS_VIEW, &view)))
            D3DXMatrixIdentity(&view);
        if (!D3DXMatrixInverse(&inverseView, nullptr, &view))
            D3DXMatrixIdentity(&inverseView);
        D3DXMATRIX placement;
        if (inversePlacement)
            placement = *inversePlacement;
        else
            D3DXMatrixIdentity(&placement);
        D3DXMatrixMultiply(&placed, &inverseView, &placement);
        D3DXMatrixMultiply(&matrix, &placed, &record);
        // The projective divisor comes from the fourth column.
        for (int i = 0; i < 4; ++i)
            matrix.m[i][2] = matrix.m[i][3];
    } else {
        matrix._31 = matrix._41;
        matrix._32 = matrix._42;
    }
    for (int i = 0; i < count; ++i) {
        // With the projected flag the device divides the first two coordinates by the third, which
        // is why three are asked for.
        device->SetTextureStageState(stages[i], D3DTSS_TEXTURETRANSFORMFLAGS,
                                     projective ? (D3DTTFF_COUNT3 | D3DTTFF_PROJECTED) : D3DTTFF_COUNT2);
        device->SetTextureStageState(stages[i], D3DTSS_ADDRESSU, stage->addressU);
        device->SetTextureStageState(stages[i], D3DTSS_ADDRESSV, stage->addressV);
        device->SetTextureStageState(stages[i], D3DTSS_BORDERCOLOR, stage->borderColor);
        device->SetTextureStageState(stages[i], D3DTSS_MAGFILTER, stage->pointFilter ? D3DTEXF_POINT : D3DTEXF_LINEAR);
        SetStageTransform(device, stages[i], matrix);
    }
}

// With params[0] = 2, phase 0.25 shifts u by 0.5. Whole-number speeds close the cycle without a
// jump under wrap addressing, because the shift at its end is a whole number of textures.
void CFloatingTexEffect::Compute(float t, const float* params, const void*, D3DXMATRIX* out)
{
    D3DXMatrixIdentity(out);
    out->_41 = params[0] * t;
    out->_42 = params[1] * t;
}

void CFloatingTexEffect::Describe(UINT* count, const float** defaults, const float** minimums,
                                  const float** maximums, void** extra1, void** extra2)
{
    static const float kDefaults[2] = {1.0f, 1.0f};
    static const float kMinimums[2] = {0.0f, 0.0f};
    static const float kMaximums[2] = {1000.0f, 1000.0f};
    DescribeTables(2, kDefaults, kMinimums, kMaximums, count, defaults, minimums, maximums, extra1, extra2);
}

// For 4 columns, 2 rows and t = 0.7, 5.6 is cut to frame 5, which is column 1, row 1: the matrix
// scales by (0.25, 0.5) and shifts by (0.25, 0.5).
void CSubPicAnimTexEffect::Compute(float t, const float* params, const void*, D3DXMATRIX* out)
{
    const int columns = SheetCount(params[0]);
    const int rows = SheetCount(params[1]);
    const double frames = static_cast<double>(t) * columns * rows;
    // The cap keeps phase 1 on the last frame; on a sheet of 8 it would otherwise give frame 8, a
    // row below the sheet.
    const uint32_t frame = frames > 0.0 ? static_cast<uint32_t>(std::fmin(frames, double(columns) * rows - 1)) : 0;
    const uint32_t column = frame % columns;
    const uint32_t row = frame / columns;
    D3DXMatrixScaling(out, 1.0f / columns, 1.0f / rows, 1.0f);
    out->_41 = static_cast<float>(column) / columns;
    out->_42 = static_cast<float>(row) / rows;
}

void CSubPicAnimTexEffect::Describe(UINT* count, const float** defaults, const float** minimums,
                                    const float** maximums, void** extra1, void** extra2)
{
    static const float kDefaults[2] = {1.0f, 1.0f};
    static const float kMinimums[2] = {1.0f, 1.0f};
    static const float kMaximums[2] = {10.0f, 10.0f};
    DescribeTables(2, kDefaults, kMinimums, kMaximums, count, defaults, minimums, maximums, extra1, extra2);
}

void CSpiralEffect::Compute(float t, const float* params, const void*, D3DXMATRIX* out)
{
    // Parameters (1, 1, 3) at t = 0.25 give scale 1.5 and a quarter turn.
    float scale = params[1] + (params[2] - params[1]) * t;
    // A start of -1 and an end of 1 meet zero at t = 0.5. That would flatten the matrix and divide
    // by zero below, so 1 is used instead.
    if (scale == 0.0f)
        scale = 1.0f;
    D3DXMATRIX toCentre, turn, scaling, back, m1, m2;
    D3DXMatrixTranslation(&toCentre, -0.5f, -0.5f, 0.0f);
    D3DXMatrixRotationZ(&turn, 2.0f * kPi * params[0] * t);
    D3DXMatrixScaling(&scaling, scale, scale, scale);
    D3DXMatrixTranslation(&back, 0.5f / scale, 0.5f / scale, 0.0f);
    D3DXMatrixMultiply(&m1, &toCentre, &turn);
    D3DXMatrixMultiply(&m2, &m1, &scaling);
    D3DXMatrixMultiply(out, &m2, &back);
}

void CSpiralEffect::Describe(UINT* count, const float** defaults, const float** minimums, const float** maximums,
                             void** extra1, void** extra2)
{
    static const float kDefaults[3] = {1.0f, 1.0f, 1.0f};
    // These limits are only reported; Compute does not clamp to them and guards against a zero
    // scale itself.
    static const float kMinimums[3] = {0.0f, 0.01f, 0.01f};
    static const float kMaximums[3] = {100.0f, 100.0f, 100.0f};
    DescribeTables(3, kDefaults, kMinimums, kMaximums, count, defaults, minimums, maximums, extra1, extra2);
}

// The table keeps ownership, so the pointer must not be used after FreeTexEffects.
CTexEffect* TexEffectFor(uint32_t index)
{
    if (!g_pAllGlobals || !g_pAllGlobals->m_texEffects || g_pAllGlobals->m_texEffectCount == 0)
        return nullptr;
    return g_pAllGlobals->m_texEffects[index < g_pAllGlobals->m_texEffectCount ? index : 0];
}

// The order of the entries is the meaning of a record's effect index: 0 floats, 1 steps through a
// sheet, 2 turns and zooms. Call FreeTexEffects before registering again, since the table pointer
// is overwritten without being freed.
void RegisterTexEffects()
{
    if (!g_pAllGlobals)
        return;
    // All three or none: std::bad_alloc leaves the engine without effects, not with a list of
    // three that holds what was never made.
    std::unique_ptr<CTexEffect*[]> effects(new CTexEffect*[3]());
    try {
        effects[0] = new CFloatingTexEffect;
        effects[1] = new CSubPicAnimTexEffect;
        effects[2] = new CSpiralEffect;
    } catch (const std::bad_alloc&) {
        // The array starts out as nulls, so deleting an entry that was never made does nothing.
        for (int i = 0; i < 3; ++i)
            delete effects[i];
        throw;
    }
    // The globals change only once all three effects exist.
    g_pAllGlobals->m_texEffects = effects.release();
    g_pAllGlobals->m_texEffectCount = 3;
}

void FreeTexEffects()
{
    if (!g_pAllGlobals)
        return;
    for (uint32_t i = 0; i < g_pAllGlobals->m_texEffectCount && g_pAllGlobals->m_texEffects; ++i)
        delete g_pAllGlobals->m_texEffects[i];
    delete[] g_pAllGlobals->m_texEffects;
    // Clearing the pointer and the count makes a second call harmless and lets TexEffectFor answer
    // null.
    g_pAllGlobals->m_texEffects = nullptr;
    g_pAllGlobals->m_texEffectCount = 0;
}
