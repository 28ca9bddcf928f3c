/*
 * Builds a background from its description, draws it behind a scene and counts its references for
 * the engine interface. Build copies the description, takes texture references of its own and has
 * one model made, which Draw places around the eye; a plain colour gets no model and is only a
 * fill. Draw and DrawGround swap in their own view parameters and restore the caller's when done.
 * The ground plane is a separate model that exists only while a ground material is set.
 * Descriptions are handed out as copies, so callers do not share the background's texture array.
 */
#include "engine/render/BackG_.h"

#include "engine/core/AlignedMatrix.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBufferPart_.h"
#include "engine/core/Device_.h"
#include "engine/core/View_.h"
#include "engine/import/ModelConstructor_.h"
#include "engine/render/BackgroundModels.h"
#include "engine/render/MaterialArchive.h"
#include "engine/render/FillStencilArea.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "engine/render/Texture_.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace {

// The gradient of a sky-and-ground background: 512 rows of one pixel, the sky above the ground.
Texture_* CreateGradientTexture(const BackgroundDescStruct_TYP& desc)
{
    std::vector<uint32_t> pixels(512);
    // The weight d belongs to the first colour: 1 gives a, 0 gives b. Alpha is fixed at 1.
    auto mix = [](const D3DCOLORVALUE& a, const D3DCOLORVALUE& b, float d) {
        return ColorToD3DColor(
            D3DCOLORVALUE{a.r * d + b.r * (1 - d), a.g * d + b.g * (1 - d), a.b * d + b.b * (1 - d), 1.0f});
    };
    // Both halves are filled in one pass, each running from its first colour to its second. Row 0
    // is topColor, row 255 upperHorizonColor, row 256 lowerHorizonColor and row 511 bottomColor,
    // so the horizon is a hard edge. At i = 51, d is 204 / 255 = 0.8: four fifths of the top
    // colour and one fifth of the horizon's.
    for (int i = 0; i < 256; ++i) {
        const float d = float(255 - i) / 255.0f;
        pixels[size_t(i)] = mix(desc.topColor, desc.upperHorizonColor, d);
        pixels[size_t(256 + i)] = mix(desc.lowerHorizonColor, desc.bottomColor, d);
    }
    Texture_* texture = nullptr;
    // Only a shortage of memory throws. After another failure the pointer is handed back as it
    // stands, and Build goes on without a picture when it is null.
    if (CreateTextureFromPixels(pixels.data(), nullptr, 1, 512, nullptr, &texture) == E_OUTOFMEMORY)
        throw std::bad_alloc();
    return texture;
}

// Keeps a window of no width or height from causing a division by zero.
float NonZero(float value)
{
    return value != 0.0f ? value : 1.0f;
}

// A picture's pixel size; false when it has none.
bool PictureSize(Texture_* texture, float* width, float* height)
{
    // The outputs are written only on success, so the caller's own starting values survive a
    // failure. A side of zero becomes 1 because the callers divide by it.
    UINT w = 0, h = 0;
    if (!texture || FAILED(texture->GetSize(&w, &h)))
        return false;
    *width = float(w ? w : 1);
    *height = float(h ? h : 1);
    return true;
}

}  // namespace

BackG_::BackG_(const BackgroundDescStruct_TYP* desc)
    : m_model(nullptr), m_ground(nullptr), m_refCount(1), m_desc{}, m_color(0), m_modelMatrix(AllocAlignedMatrix()),
      m_groundMaterial(nullptr)
{
    // Every pointer was set to null or to its allocation above, so Free can run wherever Build
    // stops.
    try {
        Build(desc);
    } catch (...) {
        // A constructor that throws runs no destructor: the references taken so far go here.
        Free();
        throw;
    }
}

void BackG_::Build(const BackgroundDescStruct_TYP* desc)
{
    if (desc)
        m_desc = *desc;
    m_color = ColorToD3DColor(m_desc.topColor);
    if (m_modelMatrix)
        D3DXMatrixIdentity(m_modelMatrix);
    // The plain copy above also copied the caller's array pointer. It is taken out before anything
    // can throw; otherwise Free would release textures and delete an array that belong to the
    // caller.
    Texture_** given = m_desc.textures;
    m_desc.textures = nullptr;
    uint32_t count = given ? m_desc.textureCount : 0;
    // Limits how many pictures are kept by type: one for the flat and spherical pictures, six for
    // the sky box, none for the gradient, which makes its own. A panorama keeps the whole count.
    // The plain colour returns here, leaving m_model null.
    switch (m_desc.type) {
    case BACKGROUND_COLOR: m_desc.textureCount = 0; return;
    case BACKGROUND_GRADIENT: count = 0; break;
    case BACKGROUND_PICTURE:
    case BACKGROUND_SPHERE: count = std::min(count, 1u); break;
    case BACKGROUND_SKYBOX: count = std::min(count, 6u); break;
    default: break;
    }
    m_desc.textureCount = 0;
    if (count) {
        // Without room for the pictures the making fails: a background without them would pass
        // for one that has none.
        m_desc.textures = new Texture_*[count];
        for (uint32_t i = 0; i < count; ++i) {
            m_desc.textures[i] = given[i];
            if (given[i])
                given[i]->AddRef();
        }
        // The count is set only once the array is filled, since Free walks the array by it.
        m_desc.textureCount = count;
    }
    if (m_desc.type == BACKGROUND_GRADIENT) {
        // The background's array holds the only reference of the made texture.
        if (Texture_* gradient = CreateGradientTexture(m_desc)) {
            // Until the texture is in the array, Free does not know of it, so a failed allocation
            // has to release it here.
            try {
                m_desc.textures = new Texture_*[1];
            } catch (...) {
                gradient->Release();
                throw;
            }
            m_desc.textures[0] = gradient;
            m_desc.textureCount = 1;
        }
    }
    float halfHeight = 1.0f;
    m_model = BuildBackgroundModel(m_desc, &halfHeight);
    // The offset is measured in half heights: with heightOffset 0.5 and halfHeight 2 the shape
    // rises by 1. A picture backdrop keeps the identity matrix, so its offset and rotation are not
    // applied here.
    if (m_modelMatrix && m_desc.type != BACKGROUND_PICTURE) {
        D3DXMATRIX shift, turn;
        D3DXMatrixTranslation(&shift, 0, 0, m_desc.heightOffset * halfHeight);
        D3DXMatrixRotationZ(&turn, m_desc.rotation);
        *m_modelMatrix = shift * turn;
    }
}

BackG_::~BackG_()
{
    Free();
}

void BackG_::Free()
{
    // Runs over the description's own references, then resets each member to null or zero so that
    // no freed pointer is left behind.
    for (uint32_t i = 0; i < m_desc.textureCount && m_desc.textures; ++i) {
        if (m_desc.textures[i])
            m_desc.textures[i]->Release();
    }
    delete[] m_desc.textures;
    m_desc.textures = nullptr;
    m_desc.textureCount = 0;
    FreeAligned(m_modelMatrix);
    m_modelMatrix = nullptr;
    if (m_model)
        m_model->Release();
    m_model = nullptr;
    if (m_ground)
        m_ground->Release();
    m_ground = nullptr;
}

bool BackG_::FillsTarget(const RenderParamsStruct_TYP* params) const
{
    // A non-empty list of depth-only objects forces the fill for every background type, even one
    // whose shape is drawn afterwards.
    const bool depthOnly = params && params->depthOnlyObjects && params->depthOnlyObjects->Size() > 0;
    return depthOnly || m_desc.type == BACKGROUND_COLOR || m_desc.type == BACKGROUND_PICTURE;
}

void BackG_::Draw(View_* view, BackBufferPart_* part, const RenderParamsStruct_TYP* params, PassState* pass)
{
    IDirect3DDevice8* device = part && part->m_device ? part->m_device->m_device : nullptr;
    if (!device)
        return;
    // Kept in a local because the pass's field may be nulled below. Each later return puts it
    // back, and the placement of the shape still needs it.
    const float* mirrorPlane = pass ? pass->mirrorPlane : nullptr;
    const bool inside = pass && pass->insideOnly;
    const bool finalPass = pass && pass->finalPass;
    const RECT* depthArea = finalPass ? pass->depthArea : nullptr;
    const bool depthOnly = params && params->depthOnlyObjects && params->depthOnlyObjects->Size() > 0;

    // 1. Fill or clear.
    if (FillsTarget(params)) {
        // Only an ordinary pass may clear the whole target. An inside-only or final pass must
        // leave the pixels outside its area alone, so it fills through FillStencilArea.
        if (!inside && !finalPass) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, m_color, 1.0f, 0);
        } else {
            // The first reflected pass follows the stencil pass, which cleared the target with this
            // colour and drew no colour since: the pixels outside the mirrors are as the fill
            // would leave them.
            const bool unchanged = !finalPass && mirrorPlane && pass->stencilReference == kFirstMirrorGroup &&
                                   m_desc.type == BACKGROUND_COLOR && !depthOnly;
            FillStencilArea(device, m_color, finalPass, unchanged, depthArea);
        }
        // The shape that follows a fill is drawn with no mirror plane in the pass; the local copy
        // still mirrors its centre.
        if (pass)
            pass->mirrorPlane = nullptr;
    } else {
        ClearDepth(device, depthArea);
    }
    // The shape writes colours only (no depth, no stencil): with colour writes off (the mirrors'
    // stencil pass) it would change no pixel.
    DWORD colourWrites = 0;
    device->GetRenderState(D3DRS_COLORWRITEENABLE, &colourWrites);
    // A plain colour ends here, having no model.
    if (!m_model || !m_modelMatrix || colourWrites == 0) {
        if (pass)
            pass->mirrorPlane = mirrorPlane;
        return;
    }

    // 2. The camera of the background: centred on the eye, near and far around the unit shape.
    D3DXMATRIX world;
    // Without a view the shape is drawn with this identity matrix, and m_modelMatrix is not used.
    D3DXMatrixIdentity(&world);
    ViewParamsStruct_TYP saved = {};
    if (view) {
        view->GetParams(&saved);
        ViewParamsStruct_TYP copy = saved;
        copy.nearPlane = 0.001f;
        copy.farPlane = 100.0f;
        float sx = 1.0f, sy = 1.0f, sz = 1.0f;
        // The backdrop is fixed to the screen: the camera is turned to look along +x with z up,
        // whatever way the caller's view faces.
        if (m_desc.type == BACKGROUND_PICTURE) {
            const D3DXVECTOR3 eye(saved.eye);
            copy.lookAt = D3DXVECTOR3(eye.x + 1.0f, eye.y, eye.z);
            copy.up = D3DXVECTOR3(0, 0, 1);
            const float L2 = saved.secondLeft, R2 = saved.secondRight, T2 = saved.secondTop, B2 = saved.secondBottom;
            // The view window as a part of the second (full) window, in -1..1.
            auto remap = [&] {
                // Example: with a second window from -4 to 4 across, a windowLeft of -2 gives (-2
                // + 4) * 2 / 8 - 1 = -0.5. Vertically the bottom is the origin, so with -3 to 3 a
                // windowTop of 3 gives 1.
                const float across = NonZero(R2 - L2), up = NonZero(T2 - B2);
                copy.windowLeft = (saved.windowLeft - L2) * 2.0f / across - 1.0f;
                copy.windowRight = (saved.windowRight - L2) * 2.0f / across - 1.0f;
                copy.windowTop = (saved.windowTop - B2) * 2.0f / up - 1.0f;
                copy.windowBottom = (saved.windowBottom - B2) * 2.0f / up - 1.0f;
            };
            float w = 1.0f, h = 1.0f;
            const bool sized = PictureSize(m_desc.textureCount ? m_desc.textures[0] : nullptr, &w, &h);
            if (m_desc.useTextureRect) {
                remap();
            } else if (m_desc.horizontalAngle == 0.0f) {
                remap();
                if (!m_desc.stretch && sized) {
                    // Compares the window's proportions with the picture's. A window 8 by 6 and a
                    // square 400 pixel picture give (6 / 400) / (8 / 400) = 0.75: the view spans
                    // three quarters of the backdrop's height and the picture is not squashed.
                    const float ratio = (NonZero(T2 - B2) / h) / (NonZero(R2 - L2) / w);
                    copy.windowTop *= ratio;
                    copy.windowBottom *= ratio;
                }
            } else {
                // With an angle the backdrop has a size in the view instead of filling it, so the
                // window stays as the caller set it and the distance to the look-at point is kept.
                const D3DXVECTOR3 toward = D3DXVECTOR3(saved.lookAt) - eye;
                copy.lookAt = D3DXVECTOR3(eye.x + D3DXVec3Length(&toward), eye.y, eye.z);
                // The tangent of half the angle is the half width at distance 1. An angle of 90
                // degrees gives sy = 1; with no vertical angle, a 400 by 200 picture then gives sz
                // = 0.5.
                sy = std::tan(m_desc.horizontalAngle / 2.0f);
                if (m_desc.verticalAngle != 0.0f)
                    sz = std::tan(m_desc.verticalAngle / 2.0f);
                else
                    sz = sized ? sy * h / w : sy;
            }
        }
        view->SetParams(copy);
        view->Apply(part);
        // In a parallel view nothing grows by being near, so a unit shape would not cover a large
        // window. It is scaled to half the diagonal of a square on the window's longer side: 8 by
        // 6 gives about 5.66, more than the window's own half diagonal of 5.
        if (saved.parallel && m_desc.type != BACKGROUND_PICTURE) {
            const float s = std::max(std::fabs(saved.secondRight - saved.secondLeft),
                                     std::fabs(saved.secondBottom - saved.secondTop)) *
                            std::sqrt(2.0f) * 0.5f;
            sx = s;
            sy *= s;
            sz *= s;
        }
        D3DXVECTOR3 centre(copy.eye);
        // In a mirrored pass the shape is centred on the reflected eye.
        if (mirrorPlane) {
            D3DXMATRIX reflect;
            const D3DXPLANE plane(mirrorPlane[0], mirrorPlane[1], mirrorPlane[2], mirrorPlane[3]);
            D3DXMatrixReflect(&reflect, &plane);
            D3DXVec3TransformCoord(&centre, &centre, &reflect);
        }
        D3DXMATRIX scaling, translation;
        D3DXMatrixScaling(&scaling, sx, sy, sz);
        D3DXMatrixTranslation(&translation, centre.x, centre.y, centre.z);
        // Row vectors apply the matrices from left to right: the shape's own placement first, then
        // the size, and the move to the eye last so that it is not scaled.
        world = *m_modelMatrix * scaling * translation;
    }

    // 3. The shape, behind everything. Its layers have no diffuse colour and show their ambient
    // colour (white under a picture, else the top colour) in full white ambient light.
    DWORD lighting = FALSE, ambient = 0;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    device->GetRenderState(D3DRS_AMBIENT, &ambient);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // Clamping keeps filtering at a picture's edge from blending in the opposite edge, such as the
    // gradient's bottom row into its top row.
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    {
        Object_ shape(m_model, &world, nullptr, 1);
        shape.Draw(part, nullptr, 0, params, nullptr, pass);
    }
    if (view)
        view->SetParams(saved);
    // Addressing and depth test go back to fixed values, wrap and on, not to values read
    // beforehand; only lighting and ambient were saved.
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, lighting);
    device->SetRenderState(D3DRS_AMBIENT, ambient);
    if (pass)
        pass->mirrorPlane = mirrorPlane;
}

HRESULT BackG_::DrawGround(View_* view, BackBufferPart_* part, int32_t mode, const RenderParamsStruct_TYP* params,
                           void*, PassState* pass)
{
    IDirect3DDevice8* device = part && part->m_device ? part->m_device->m_device : nullptr;
    if (!m_ground || !device)
        return S_OK;
    // The plane is drawn through an object of its own, made for the draw: without its place in the
    // plane's list or its matrices there is no ground to draw, and the frame is not whole.
    std::optional<Object_> ground;
    // The optional lets the object be constructed inside the try block and still live until the
    // draw below.
    try {
        ground.emplace(m_ground, nullptr, nullptr, 1);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!ground->IsAllocated())
        return E_OUTOFMEMORY;
    // Changed only after the checks above, so that their early returns leave the device state
    // untouched.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    ViewParamsStruct_TYP saved = {};
    if (view) {
        view->GetParams(&saved);
        ViewParamsStruct_TYP copy = saved;
        // The far plane cuts the ground at depth 1000, although its corners lie 5000 units from
        // the origin along each axis.
        copy.nearPlane = 1.0f;
        copy.farPlane = 1000.0f;
        view->SetParams(copy);
        view->Apply(part);
    }
    ground->Draw(part, nullptr, mode, params, nullptr, pass);
    if (view)
        view->SetParams(saved);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    return S_OK;
}

HRESULT BackG_::SetGroundMaterial(Material_* material)
{
    if (material == m_groundMaterial)
        return S_OK;
    if (!material) {
        m_groundMaterial = nullptr;
        if (m_ground)
            m_ground->Release();
        m_ground = nullptr;
        return S_OK;
    }
    // An existing plane keeps its model and only changes material, so a handle from
    // BackgroundGetGroundModel shows the new material too.
    if (m_ground) {
        m_groundMaterial = material;
        m_ground->ApplyPartMaterial(material, 0);
        return S_OK;
    }
    HRESULT made = E_OUTOFMEMORY;
    try {
        ModelConstructor_ constructor;
        constructor.SetMaterial(material);
        // A square of 10000 units a side, centred on the origin at height 0.
        const D3DXVECTOR3 corners[4] = {{-5000, -5000, 0}, {5000, -5000, 0}, {5000, 5000, 0}, {-5000, 5000, 0}};
        constructor.AddPolygon(corners, 4, nullptr);
        made = constructor.CreateModel(&m_ground, false, false);
    } catch (const std::bad_alloc&) {
        made = E_OUTOFMEMORY;
    }
    // Without its plane the material is not taken: setting it again tries again.
    if (m_ground)
        m_groundMaterial = material;
    // Only a shortage of memory is reported. After another failure the result is S_OK, and
    // m_ground tells whether there is a plane.
    return made == E_OUTOFMEMORY ? E_OUTOFMEMORY : S_OK;
}

// Overwrites the whole record without releasing anything, so a description that holds references
// must be freed first. Members not set below stay zero; the vertical angle is 60 degrees in
// radians, and the picture rectangle covers 0 to 1 both ways.
HRESULT BackgroundDescSetDefaults(BackgroundDescStruct_TYP* desc)
{
    if (!desc)
        return E_INVALIDARG;
    *desc = BackgroundDescStruct_TYP{};
    desc->type = BACKGROUND_GRADIENT;
    desc->topColor = {26 / 255.0f, 102 / 255.0f, 255 / 255.0f, 1.0f};
    desc->upperHorizonColor = {202 / 255.0f, 218 / 255.0f, 251 / 255.0f, 1.0f};
    desc->lowerHorizonColor = {21 / 255.0f, 74 / 255.0f, 0.0f, 1.0f};
    desc->bottomColor = {60 / 255.0f, 214 / 255.0f, 0.0f, 1.0f};
    desc->verticalAngle = 1.0471976f;
    desc->stretch = 1;
    desc->rectRight = 1.0f;
    desc->rectBottom = 1.0f;
    return S_OK;
}

HRESULT CreateBackground(const BackgroundDescStruct_TYP* desc, BackG_** background)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!background)
        return E_INVALIDARG;
    try {
        *background = new BackG_(desc);
    } catch (const std::bad_alloc&) {
        *background = nullptr;
        return E_OUTOFMEMORY;
    }
    // A missing matrix does not make the constructor throw, so it is checked here. Deleting
    // directly is right because nobody else has the new handle yet.
    if (!(*background)->m_modelMatrix) {
        delete *background;
        *background = nullptr;
    }
    return *background ? S_OK : E_OUTOFMEMORY;
}

HRESULT BackgroundAddRef(BackG_* background)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (background)
        ++background->m_refCount;
    return S_OK;
}

HRESULT ReleaseBackground(BackG_** background)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!background)
        return E_INVALIDARG;
    // A holder that is already null is accepted. The caller's pointer is nulled even when other
    // references keep the background alive.
    if (BackG_* b = *background) {
        if (--b->m_refCount == 0)
            delete b;
    }
    *background = nullptr;
    return S_OK;
}

HRESULT BackgroundGetDesc(BackG_* background, BackgroundDescStruct_TYP** desc)
{
    if (!background || !desc)
        return E_INVALIDARG;
    *desc = nullptr;
    auto* copy = new (std::nothrow) BackgroundDescStruct_TYP(background->m_desc);
    if (!copy)
        return E_OUTOFMEMORY;
    // The copied pointer still names the background's own array, so it is dropped before a new
    // array is made. If that fails, no reference has been added yet and deleting the record is
    // enough.
    copy->textures = nullptr;
    if (copy->textureCount) {
        copy->textures = new (std::nothrow) Texture_*[copy->textureCount];
        if (!copy->textures) {
            delete copy;
            return E_OUTOFMEMORY;
        }
        for (uint32_t i = 0; i < copy->textureCount; ++i) {
            copy->textures[i] = background->m_desc.textures[i];
            if (copy->textures[i])
                copy->textures[i]->AddRef();
        }
    }
    *desc = copy;
    return S_OK;
}

// Uses delete on the record and its array, so it fits records from BackgroundGetDesc and not one
// on the stack. Nulling the holder makes a second call harmless.
HRESULT FreeBackgroundDesc(BackgroundDescStruct_TYP** desc)
{
    if (!desc || !*desc)
        return S_OK;
    BackgroundDescStruct_TYP* record = *desc;
    for (uint32_t i = 0; i < record->textureCount && record->textures; ++i) {
        if (record->textures[i])
            record->textures[i]->Release();
    }
    delete[] record->textures;
    delete record;
    *desc = nullptr;
    return S_OK;
}

HRESULT BackgroundGetGroundModel(BackG_* background, Model_** model)
{
    if (!background || !model)
        return E_INVALIDARG;
    *model = background->m_ground;
    // The added reference keeps the model alive if the background later drops its ground.
    if (*model)
        (*model)->AddRef();
    return S_OK;
}

HRESULT BackgroundSetGroundMaterial(BackG_* background, Material_* material)
{
    if (!background)
        return E_INVALIDARG;
    return background->SetGroundMaterial(material);
}
