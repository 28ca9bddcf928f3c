/*
 * Keeps a light's transform and its Direct3D description in step, and offers both through counted
 * handles. SetDescription and SetTransform end in Place, which recomputes position and direction
 * from the transform. The place a description came with is kept apart in m_storedPlace, and
 * StoredDescription puts it back for saving until SetTransform is called. Creation from a blob
 * decodes the description first and then follows the same path as CreateLight.
 */
#include "engine/core/Light_.h"

#include "engine/core/AlignedMatrix.h"
#include "engine/core/LightBlob.h"

#include <cstring>
#include <new>

namespace {

// Attenuation factors of the presets 1 to 6.
constexpr float kPresets[6][3] = {{1, 0, 0}, {1, 0.001f, 0}, {1, 0.01f, 0}, {1, 0.1f, 0}, {1, 0.5f, 0}, {1, 1.0f, 0}};

}  // namespace

Light_::Light_(const LightDescStruct_TYP& desc)
    : m_transform(AllocAlignedMatrix()), m_refCount(1), m_desc{}, m_slot(0), m_storedPlace{}, m_keepsStoredPlace(true)
{
    if (m_transform)
        D3DXMatrixIdentity(m_transform);
    // m_keepsStoredPlace is already true here, so the description's own position and direction are
    // recorded before the identity transform replaces them.
    SetDescription(desc);
}

Light_::~Light_()
{
    FreeAligned(m_transform);
}

void Light_::SetDescription(const LightDescStruct_TYP& desc)
{
    TakeDescription(desc);
    // Must come before Place, which overwrites the position and direction just taken from the
    // description.
    if (m_keepsStoredPlace) {
        m_storedPlace[0] = m_desc.light.Position;
        m_storedPlace[1] = m_desc.light.Direction;
    }
    Place(m_transform);
}

void Light_::TakeDescription(const LightDescStruct_TYP& desc)
{
    m_desc = desc;
    m_desc.light.Diffuse.a = 1.0f;
    m_desc.light.Specular.a = 1.0f;
    m_desc.light.Ambient.a = 1.0f;
    // Presets count from 1 and the table from 0: preset 4 takes row 3 and gives the factors 1, 0.1
    // and 0.
    if (m_desc.attenuationPreset >= 1 && m_desc.attenuationPreset <= 6) {
        const float* factors = kPresets[m_desc.attenuationPreset - 1];
        m_desc.light.Attenuation0 = factors[0];
        m_desc.light.Attenuation1 = factors[1];
        m_desc.light.Attenuation2 = factors[2];
    }
}

void Light_::SetTransform(const D3DXMATRIX* matrix)
{
    // From here on the transform decides what is saved; no method sets this back to true.
    m_keepsStoredPlace = false;
    Place(matrix);
}

void Light_::Place(const D3DXMATRIX* matrix)
{
    D3DXMATRIX transform;
    if (matrix)
        transform = *matrix;
    else
        D3DXMatrixIdentity(&transform);
    if (m_transform)
        *m_transform = transform;
    // Transforms the origin and a point one unit along -z; their difference is the direction, free
    // of the translation. A move by (5, 0, 0) gives position (5, 0, 0), target (5, 0, -1) and
    // direction (0, 0, -1). Normalising removes any scale.
    const D3DXVECTOR3 origin(0, 0, 0), ahead(0, 0, -1);
    D3DXVECTOR3 position, target, direction;
    D3DXVec3TransformCoord(&position, &origin, &transform);
    D3DXVec3TransformCoord(&target, &ahead, &transform);
    D3DXVec3Subtract(&direction, &target, &position);
    D3DXVec3Normalize(&direction, &direction);
    m_desc.light.Position = position;
    m_desc.light.Direction = direction;
}

LightDescStruct_TYP Light_::StoredDescription() const
{
    LightDescStruct_TYP stored = m_desc;
    if (m_keepsStoredPlace) {
        stored.light.Position = m_storedPlace[0];
        stored.light.Direction = m_storedPlace[1];
    }
    return stored;
}

void Light_::SetPosition(const D3DXVECTOR3& point)
{
    // Place is not used here because the direction comes from the point itself: (3, 0, 4) shines
    // along (0.6, 0, 0.8). m_keepsStoredPlace stays as it is, so a light that was never given a
    // transform still saves its original place.
    if (m_transform)
        D3DXMatrixIdentity(m_transform);
    D3DXVECTOR3 direction;
    D3DXVec3Normalize(&direction, &point);
    m_desc.light.Position = point;
    m_desc.light.Direction = direction;
}

HRESULT LightDescSetDefaults(LightDescStruct_TYP* desc)
{
    if (!desc)
        return E_INVALIDARG;
    std::memset(desc, 0, sizeof *desc);
    D3DLIGHT8& light = desc->light;
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1, 1, 1, 1};
    light.Specular = {0.6f, 0.6f, 0.6f, 1};
    light.Ambient = {0.2f, 0.2f, 0.2f, 1};
    light.Position = {0, 0, 0};
    light.Direction = {0, 0, -1};
    light.Range = 50;
    light.Falloff = 1;
    light.Attenuation0 = 0;
    light.Attenuation1 = 1;
    light.Attenuation2 = 0;
    light.Theta = 0.62831855f;
    light.Phi = 1.5707964f;
    desc->diffuseOn = 1;
    desc->specularOn = 1;
    desc->ambientOn = 1;
    desc->spotCone = 0;
    // A light made from these defaults gets the preset's factors 1, 0.1 and 0 in place of the 0, 1
    // and 0 set above.
    desc->attenuationPreset = 4;
    desc->glowStyle = 1;
    desc->flareStyle = 1;
    desc->glowSize = 1.0f;
    desc->flareSize = 30.0f;
    desc->intensity = 1.0f;
    desc->flareIntensity = 0.5f;
    desc->glowOpacity = 0.5f;
    desc->castsShadows = 1;
    desc->shadowSharpness = 1.0f;
    return S_OK;
}

HRESULT CreateLight(const LightDescStruct_TYP* desc, Light_** light)
{
    if (light)
        *light = nullptr;
    if (!desc || !light)
        return E_INVALIDARG;
    auto* made = new (std::nothrow) Light_(*desc);
    // The constructor cannot report a failed matrix allocation, so it is checked here; deleting
    // null is harmless.
    if (!made || !made->IsAllocated()) {
        delete made;
        return E_OUTOFMEMORY;
    }
    *light = made;
    return S_OK;
}

HRESULT CreateLightFromBlob(const void* blob, Light_** light, uint32_t* consumed, uint32_t size)
{
    if (!light)
        return E_INVALIDARG;
    *light = nullptr;
    if (!blob)
        return E_INVALIDARG;
    if (consumed)
        *consumed = 0;
    LightDescStruct_TYP desc;
    uint32_t stated = 0;
    if (!LightDescFromBlob(blob, size, &desc, &stated))
        return E_FAIL;
    const HRESULT hr = CreateLight(&desc, light);
    // The size the blob states, which may differ from 153; it stays 0 when no light was made.
    if (SUCCEEDED(hr) && consumed)
        *consumed = stated;
    return hr;
}

HRESULT LightAddRef(Light_* light)
{
    if (light)
        ++light->m_refCount;
    return S_OK;
}

HRESULT ReleaseLight(Light_** light)
{
    if (!light)
        return E_INVALIDARG;
    // The caller's pointer is cleared even when other holders keep the light alive, so one handle
    // cannot be released twice.
    if (*light && --(*light)->m_refCount == 0)
        delete *light;
    *light = nullptr;
    return S_OK;
}

HRESULT LightGetDescription(Light_* light, LightDescStruct_TYP* desc)
{
    if (!light || !desc)
        return E_INVALIDARG;
    *desc = light->m_desc;
    return S_OK;
}

HRESULT LightGetTransform(Light_* light, D3DXMATRIX* matrix)
{
    if (!light || !matrix)
        return E_INVALIDARG;
    if (light->m_transform)
        *matrix = *light->m_transform;
    else
        D3DXMatrixIdentity(matrix);
    return S_OK;
}

HRESULT LightSetDescription(Light_* light, const LightDescStruct_TYP* desc)
{
    if (!light || !desc)
        return E_INVALIDARG;
    light->SetDescription(*desc);
    return S_OK;
}

HRESULT LightSetTransform(Light_* light, const D3DXMATRIX* matrix)
{
    // Null places the light at the origin: the identity transform.
    if (!light)
        return E_INVALIDARG;
    light->SetTransform(matrix);
    return S_OK;
}

HRESULT LightSaveToBlob(Light_* light, uint8_t** blob, uint32_t* size)
{
    if (!light || !blob)
        return E_INVALIDARG;
    *blob = nullptr;
    if (!size)
        return E_INVALIDARG;
    *size = 0;
    // Both pointers were checked above, so a false answer can only mean that the memory ran out.
    return LightDescToBlob(light->StoredDescription(), blob, size) ? S_OK : E_OUTOFMEMORY;
}
