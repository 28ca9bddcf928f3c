/*
 * Redirects a Direct3D 8 device to another surface for a pass and puts its earlier surfaces back
 * afterwards. The constructor takes counted references to the current render target and depth
 * surface, whose formats then guide what the pass creates. MakeSharedDepth comes before Use where
 * the pass needs depth, because Use binds whatever the shared global holds, null included. Restore
 * takes effect once, called directly or from the destructor.
 */
#include "engine/render/OffscreenTarget.h"

#include "engine/core/BackBuffer_.h"

namespace {

D3DFORMAT FormatOf(IDirect3DSurface8* surface, D3DFORMAT fallback)
{
    D3DSURFACE_DESC desc = {};
    return surface && SUCCEEDED(surface->GetDesc(&desc)) ? desc.Format : fallback;
}

template <class T>
void ReleaseAndNull(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

}  // namespace

OffscreenTarget::OffscreenTarget(IDirect3DDevice8* device) : m_device(device)
{
    if (!device)
        return;
    device->GetRenderTarget(&m_savedTarget);
    device->GetDepthStencilSurface(&m_savedDepth);
}

OffscreenTarget::~OffscreenTarget()
{
    Restore();
}

D3DFORMAT OffscreenTarget::TargetFormat(D3DFORMAT fallback) const
{
    return FormatOf(m_savedTarget, fallback);
}

D3DFORMAT OffscreenTarget::DepthFormat(D3DFORMAT fallback) const
{
    return FormatOf(m_savedDepth, fallback);
}

bool OffscreenTarget::MakeSharedDepth(UINT width, UINT height)
{
    ReleaseSharedDepthSurface(1);
    if (!m_device || FAILED(m_device->CreateDepthStencilSurface(width, height, DepthFormat(), D3DMULTISAMPLE_NONE,
                                                                &g_pSharedDepthSurface)))
        g_pSharedDepthSurface = nullptr;
    return g_pSharedDepthSurface != nullptr;
}

bool OffscreenTarget::MakeTargetTexture(UINT width, UINT height, D3DFORMAT format, IDirect3DTexture8** texture,
                                        IDirect3DSurface8** surface) const
{
    *texture = nullptr;
    *surface = nullptr;
    if (m_device &&
        SUCCEEDED(m_device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, texture)) &&
        *texture && SUCCEEDED((*texture)->GetSurfaceLevel(0, surface)) && *surface)
        return true;
    // A failure can come after the texture was made, so both are released; the surface goes first,
    // being a level of that texture.
    ReleaseAndNull(*surface);
    ReleaseAndNull(*texture);
    return false;
}

void OffscreenTarget::Use(IDirect3DSurface8* surface) const
{
    if (m_device)
        m_device->SetRenderTarget(surface, g_pSharedDepthSurface);
}

void OffscreenTarget::Restore()
{
    if (m_restored)
        return;
    m_restored = true;
    // Rebinding comes before the releases, so the device has left the pass's surfaces when the
    // shared depth surface is given back.
    if (m_device && m_savedTarget)
        m_device->SetRenderTarget(m_savedTarget, m_savedDepth);
    ReleaseAndNull(m_savedTarget);
    ReleaseAndNull(m_savedDepth);
    ReleaseSharedDepthSurface(0);
}
