/*
 * Keeps the values of a linear fog and writes them to the device, alone or after filling the
 * background with the fog colour. The free functions treat it as a counted handle: CreateFog gives
 * the first reference, FogAddRef adds one, and ReleaseFog drops one and deletes the fog at zero.
 * They return E_FAIL while no engine is started.
 */
#include "engine/render/Fog_.h"

#include "engine/core/AllGlobals_.h"
#include "engine/render/MaterialArchive.h"
#include "engine/render/FillStencilArea.h"

#include <cstring>
#include <new>

namespace {

DWORD FloatBits(float value)
{
    // SetRenderState takes a DWORD, so the float's bit pattern must be passed, not its converted
    // value: 1.0f goes over as 0x3F800000.
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

Fog_::Fog_(float start, float end, const float* color, uint8_t fill)
    : m_start(start), m_end(end), m_color{0, 0, 0, 0}, m_colorWord(0), m_fill(fill), m_enabled(1), m_refCount(1)
{
    // The float colour and the packed word are set together, so they agree; without a colour both
    // stay 0.
    if (color) {
        std::memcpy(m_color, color, sizeof m_color);
        m_colorWord = ColorToD3DColor(D3DCOLORVALUE{color[0], color[1], color[2], color[3]});
    }
}

void Fog_::Apply(IDirect3DDevice8* device) const
{
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, m_colorWord);
    device->SetRenderState(D3DRS_FOGSTART, FloatBits(m_start));
    device->SetRenderState(D3DRS_FOGEND, FloatBits(m_end));
}

void Fog_::FillBackground(IDirect3DDevice8* device, bool reflected, bool finalPass, const RECT* depthArea) const
{
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    if (reflected)
        FillStencilArea(device, m_colorWord, finalPass, false, depthArea);
    else
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, m_colorWord, 1.0f, 0);
    Apply(device);
}

HRESULT CreateFog(float start, float end, const float* color, uint8_t fill, Fog_** fog)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!fog)
        return E_INVALIDARG;
    *fog = new (std::nothrow) Fog_(start, end, color, fill);
    return *fog ? S_OK : E_OUTOFMEMORY;
}

HRESULT FogAddRef(Fog_* fog)
{
    if (!GetStartedEngine())
        return E_FAIL;
    // A null fog is accepted and still reports success.
    if (fog)
        ++fog->m_refCount;
    return S_OK;
}

HRESULT ReleaseFog(Fog_** fog)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!fog)
        return E_INVALIDARG;
    // The caller's pointer becomes null even when other references keep the fog alive.
    if (Fog_* f = *fog) {
        if (--f->m_refCount == 0)
            delete f;
    }
    *fog = nullptr;
    return S_OK;
}

HRESULT FogGetValues(Fog_* fog, float* start, float* end, float* color, uint8_t* fill, uint8_t* enabled)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!fog)
        return E_INVALIDARG;
    if (start)
        *start = fog->m_start;
    if (end)
        *end = fog->m_end;
    if (color)
        std::memcpy(color, fog->m_color, sizeof fog->m_color);
    if (fill)
        *fill = fog->m_fill;
    if (enabled)
        *enabled = fog->m_enabled;
    return S_OK;
}
