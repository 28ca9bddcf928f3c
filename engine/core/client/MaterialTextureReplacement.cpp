#include "engine/core/client/MaterialTextureReplacement.h"

#include "engine/render/Material_.h"
#include "engine/render/Texture_.h"

void MaterialReplaceTexture(Material_* material, Texture_* texture)
{
    if (!material)
        return;
    // The new reference comes first: the texture may be the one the slot holds, and its last
    // reference must not go in between. A derived texture's release drops its source link.
    if (texture)
        texture->AddRef();
    if (material->m_baseTexture)
        material->m_baseTexture->Release();
    material->m_baseTexture = texture;

    D3DCOLORVALUE& diffuse = material->m_d3d.Diffuse;
    if (!texture || (material->m_flags & MATERIAL_TINT)) {
        diffuse = material->m_keptColor;
    } else {
        diffuse.r = diffuse.g = diffuse.b = 1.0f;
    }
}
