// The chores around an off-screen pass on one device: remember the device's render target and
// depth surface, borrow the engine's shared depth surface at the pass's size, make render-target
// textures, draw into them, and give everything back when done.
#pragma once

#include "d3d8/D3D8.h"

class OffscreenTarget {
public:
    // Remembers the device's current render target and depth surface.
    explicit OffscreenTarget(IDirect3DDevice8* device);
    // Restores, when not done yet.
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    bool HasSavedTarget() const { return m_savedTarget != nullptr; }
    // The formats of the remembered surfaces, or the fallbacks when there is none.
    D3DFORMAT TargetFormat(D3DFORMAT fallback = D3DFMT_X8R8G8B8) const;
    D3DFORMAT DepthFormat(D3DFORMAT fallback = D3DFMT_D24S8) const;

    // Replaces the shared depth surface by one of this size in the remembered depth format;
    // false when it cannot be made (the shared surface is then null).
    bool MakeSharedDepth(UINT width, UINT height);
    // A render-target texture in the default pool and its top-level surface; both null and false
    // on failure.
    bool MakeTargetTexture(UINT width, UINT height, D3DFORMAT format, IDirect3DTexture8** texture,
                           IDirect3DSurface8** surface) const;
    // Draws into the surface with the shared depth surface.
    void Use(IDirect3DSurface8* surface) const;

    // Puts the remembered render target and depth surface back and gives the shared depth surface
    // back (the engine keeps it only when its devices want it kept).
    void Restore();

private:
    IDirect3DDevice8* m_device;
    IDirect3DSurface8* m_savedTarget = nullptr;
    IDirect3DSurface8* m_savedDepth = nullptr;
    bool m_restored = false;
};
