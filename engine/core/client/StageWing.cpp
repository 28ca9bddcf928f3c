/*
 * Draws pictures as flat quads behind or in front of a scene, making the resources they need at
 * first use. RenderStageWings picks the wings of one layer, sets the device up once for them and
 * restores it afterwards. Each wing's Render has the placement turn the scene's view into one in
 * which the picture fills the square from -1 to 1, then draws the same fixed quad through it.
 * Texture, material and model are cached in the wing, and later changes of picture or colour go
 * into the existing material, so the model need not be rebuilt.
 */
#include "engine/core/client/StageWing.h"

#include "engine/core/BackBufferPart_.h"
#include "engine/core/Device_.h"
#include "engine/core/View_.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Object_.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "engine/render/Texture_.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace tolmVisEx {

namespace {

// Right and bottom lie one past the last pixel: X 10 with Width 640 gives 10 and 650, so right
// minus left is the width the layout needs.
RECT ViewportOf(const BackBufferPart_* part)
{
    const D3DVIEWPORT8& v = part->m_viewport;
    return {static_cast<LONG>(v.X), static_cast<LONG>(v.Y), static_cast<LONG>(v.X + v.Width),
            static_cast<LONG>(v.Y + v.Height)};
}

// A picture without width or height counts as no picture, since the layout could not derive
// proportions from it.
bool PictureSize(Texture_* texture, UINT* width, UINT* height)
{
    return texture && SUCCEEDED(texture->GetSize(width, height)) && *width && *height;
}

// Clearing the pointer makes a second call harmless and lets the lazy loading and creation code
// see the part as not made yet.
template <class Part>
void ReleasePart(Part*& part)
{
    if (part) {
        part->Release();
        part = nullptr;
    }
}

}  // namespace

CtvxStageWing::CtvxStageWing(const StageWingDesc& descriptor, const StageWingPlacement& placement)
    : m_descriptor(descriptor), m_placement(placement)
{
}

CtvxStageWing::~CtvxStageWing()
{
    ReleasePart(m_model);
    ReleasePart(m_material);
    ReleasePart(m_texture);
}

bool CtvxStageWing::SetPlacement(const StageWingPlacement& placement)
{
    if (placement == m_placement)
        return false;
    m_placement = placement;
    return true;
}

// The differences are worked out before the old descriptor is overwritten. Mirroring and horizon
// need no action here, because they are read from the descriptor at each draw or layout.
bool CtvxStageWing::SetDescriptor(const StageWingDesc& descriptor)
{
    if (descriptor == m_descriptor)
        return false;
    const bool newPicture = descriptor.imageName != m_descriptor.imageName;
    bool newColour = descriptor.tint != m_descriptor.tint;
    for (int i = 0; i < 4; ++i)
        newColour = newColour || descriptor.color[i] != m_descriptor.color[i];
    m_descriptor = descriptor;
    if (newPicture) {
        // This also drops a texture given through SetTexture: a new name takes over from it.
        ReleasePart(m_texture);
        // LoadPicture returns early for an empty name, so without this the material would go on
        // showing the old picture.
        if (m_material)
            Material_::ReplaceTexture(m_material, nullptr);
        // The mark left by the old name's load would otherwise stop the new name from being
        // loaded.
        ForgetPictureLoad();
        LoadPicture();
    }
    // Without a material there is nothing to update: GetMaterial takes the colour from the
    // descriptor when it makes one.
    if (newColour && m_material)
        m_material->SetColor(m_descriptor.color, m_descriptor.tint != 0);
    return true;
}

void CtvxStageWing::LoadPicture()
{
    // These checks come before the retry is asked, so uses with nothing to load do not count
    // towards the next try.
    if (m_texture || m_loadAttempted || m_descriptor.imageName.empty())
        return;
    // A picture that memory ran short for is tried again at a later use (a frame uses it), ever
    // more rarely while the shortage lasts: read and decoded at every frame, it would cost each
    // frame. One that is missing or does not decode is not looked for again.
    if (!m_pictureRetry.TryNow())
        return;
    if (LoadTexture(m_descriptor.imageName.c_str(), nullptr, &m_texture) == E_OUTOFMEMORY) {
        m_pictureRetry.RanShort();
    } else {
        // Set after success as well as after a lasting failure; only a memory shortage leaves the
        // load open.
        m_loadAttempted = 1;
        m_pictureRetry.Reset();
    }
    // A material may have been made while the picture was absent, and a late successful load
    // reaches it only through this call.
    if (m_material)
        Material_::ReplaceTexture(m_material, m_texture);
}

void CtvxStageWing::ForgetPictureLoad()
{
    m_loadAttempted = 0;
    m_pictureRetry.Reset();
}

Texture_* CtvxStageWing::GetTexture()
{
    LoadPicture();
    return m_texture;
}

// Null removes the picture and clears the load mark, so the next use loads the descriptor's
// picture by name again.
void CtvxStageWing::SetTexture(Texture_* texture)
{
    // The new reference is taken before the old one is dropped; in the other order, setting the
    // texture already held could destroy it.
    if (texture)
        texture->AddRef();
    ReleasePart(m_texture);
    m_texture = texture;
    ForgetPictureLoad();
    if (m_material)
        Material_::ReplaceTexture(m_material, m_texture);
}

bool CtvxStageWing::GetScreenRect(View_* view, const BackBufferPart_* part, D3DXVECTOR2* min, D3DXVECTOR2* max)
{
    if (!part)
        return false;
    return GetScreenRectInViewport(view, ViewportOf(part), min, max);
}

bool CtvxStageWing::GetScreenRectInViewport(View_* view, const RECT& viewport, D3DXVECTOR2* min, D3DXVECTOR2* max)
{
    UINT width = 0, height = 0;
    if (!view || !min || !max || !PictureSize(GetTexture(), &width, &height))
        return false;
    ViewParamsStruct_TYP record;
    view->GetParams(&record);
    // Locals keep the caller's min and max untouched when the layout fails.
    float low[2], high[2];
    if (!m_placement.Compute(width, height, m_descriptor.horizonFraction, record, viewport, low, high))
        return false;
    *min = D3DXVECTOR2(low[0], low[1]);
    *max = D3DXVECTOR2(high[0], high[1]);
    return true;
}

// The material can be made without a picture, which LoadPicture or SetTexture puts in later. On a
// shortage m_material stays null, so the next call tries again.
Material_* CtvxStageWing::GetMaterial()
{
    if (!m_material) {
        Texture_* texture = GetTexture();
        D3DMATERIAL8 record;
        std::memset(&record, 0, sizeof record);
        record.Diffuse = {m_descriptor.color[0], m_descriptor.color[1], m_descriptor.color[2], m_descriptor.color[3]};
        // The picture is not repeated beyond its edges.
        auto* stage = new (std::nothrow) TextureStageStruct_TYP;
        // The stage is obtained before the material, so a wing never keeps a material that lacks
        // its clamped stage.
        if (!stage)
            return nullptr;
        m_material = new (std::nothrow) Material_(&record, texture, nullptr, nullptr, m_descriptor.tint != 0, false,
                                                  false, 1.0f, 1.0f, false, 0);
        if (!m_material) {
            delete stage;
            return nullptr;
        }
        std::memset(stage, 0, sizeof *stage);
        // The identity matrix leaves the quad's texture coordinates as they are; the cleared one
        // would collapse them all to zero.
        for (int i = 0; i < 4; ++i)
            stage->matrix[i][i] = 1.0f;
        stage->addressU = stage->addressV = D3DTADDRESS_CLAMP;
        // The material's previous stage is deleted before its pointer is overwritten, and the flag
        // then marks the new one as present.
        delete m_material->m_baseStage;
        m_material->m_baseStage = stage;
        m_material->m_flags |= MATERIAL_HAS_BASE_STAGE;
    }
    return m_material;
}

Model_* CtvxStageWing::GetModel(HRESULT* status)
{
    if (status)
        *status = S_OK;
    if (!m_model) {
        Material_* material = GetMaterial();
        if (!material) {
            if (status)
                *status = E_OUTOFMEMORY;
            return nullptr;
        }
        // One quad facing the eye at (0, -1, 0): x to the right, z upwards, the picture's top row
        // at the top.
        static const float vertices[4 * 5] = {-1, 0, -1, 0, 1, 1, 0, -1, 1, 1, 1, 0, 1, 1, 0, -1, 0, 1, 0, 0};
        // Each vertex above is x, y, z, u, v. The normals point along -y, straight against the
        // light direction (0, 1, 0) set in RenderStageWings, so the diffuse colour is lit at full
        // strength.
        static const float normals[4 * 3] = {0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0};
        static const uint32_t indices[6] = {0, 1, 2, 3, 0, 2};
        ModelPart part;
        std::memset(&part, 0, sizeof part);
        part.faceCount = 2;
        part.material = material;
        part.sourceId[0] = part.sourceId[1] = part.sourceId[2] = -1;
        HRESULT made = E_FAIL;
        Model_* model = nullptr;
        try {
            model = new Model_(true, vertices, normals, 4, indices, 2, &part, 1, nullptr, nullptr, &made, false, 0,
                               0, nullptr, true);
        } catch (const std::bad_alloc&) {
            made = E_OUTOFMEMORY;
        }
        // The constructor reports failure through `made`. Releasing also nulls `model`, so m_model
        // stays null and a later call builds it afresh.
        if (model && FAILED(made))
            ReleasePart(model);
        if (status)
            *status = made;
        m_model = model;
    }
    return m_model;
}

HRESULT CtvxStageWing::Render(View_* view, BackBufferPart_* part, const RenderParamsStruct_TYP* params,
                              const PassState* pass)
{
    UINT width = 0, height = 0;
    if (!view || !part || !PictureSize(GetTexture(), &width, &height))
        return S_OK;
    ViewParamsStruct_TYP record;
    view->GetParams(&record);
    // On success the record no longer holds the scene's view but the wing's own. A wing wholly
    // outside the window ends here, before any model is made.
    if (!m_placement.ComputeView(width, height, m_descriptor.horizonFraction, record, ViewportOf(part)))
        return S_OK;
    HRESULT result = S_OK;
    Model_* model = GetModel(&result);
    if (!model)
        return result == E_OUTOFMEMORY ? E_OUTOFMEMORY : S_OK;

    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    // The quad is centred on the origin, so a negated axis flips the picture within its own
    // rectangle: the left edge at x -1 lands at 1.
    if (m_descriptor.mirrorHorizontal)
        world._11 = -1.0f;
    if (m_descriptor.mirrorVertical)
        world._33 = -1.0f;

    View_* wingView = nullptr;
    Object_* object = nullptr;
    result = CreateViewFromParams(&record, &wingView);
    if (SUCCEEDED(result))
        result = wingView->Apply(part);
    if (SUCCEEDED(result))
        result = CreateObject(model, &object, &world);
    if (SUCCEEDED(result)) {
        RenderParamsStruct_TYP wingParams;
        std::memset(&wingParams, 0, sizeof wingParams);
        // The caller's view must not be passed on, since the quad only lines up in the wing's
        // view. Of the caller's parameters just the four below are copied; the rest stay zero.
        wingParams.view = wingView;
        if (params) {
            wingParams.backBuffer = params->backBuffer;
            wingParams.lightFactor = params->lightFactor;
            wingParams.animatedOut = params->animatedOut;
            wingParams.redrawOut = params->redrawOut;
        }
        // This is the eye ComputeView wrote, (0, -1, 0), not the scene's.
        const D3DXVECTOR3 eye(record.eye);
        result = object->Draw(part, &eye, 0, &wingParams, nullptr, pass);
    }
    ReleaseObject(&object);
    ReleaseView(&wingView);
    // Other failures are answered with S_OK: the wing is missing from the frame, but the pass goes
    // on.
    return result == E_OUTOFMEMORY ? E_OUTOFMEMORY : S_OK;
}

}  // namespace tolmVisEx

// Null when the wing cannot be allocated. No picture is loaded until the wing is first asked for
// it.
tolmVisEx::ItvxStageWing* CreateStageWing(const StageWingDesc& descriptor, const StageWingPlacement& placement)
{
    return new (std::nothrow) tolmVisEx::CtvxStageWing(descriptor, placement);
}

// Draws the wings of one layer in list order and puts back the lights and render states it
// changed. A shortage in one wing does not stop the following ones, but is still the result.
HRESULT RenderStageWings(StageWingList* wings, uint8_t layer, View_* view, uint32_t lightCount,
                         BackBufferPart_* part, const RenderParamsStruct_TYP* params, PassState* pass)
{
    IDirect3DDevice8* device = part && part->m_device ? part->m_device->m_device : nullptr;
    if (!wings || !device)
        return S_OK;
    HRESULT result = S_OK;
    // Wings are not reflected.
    const float* mirrorPlane = nullptr;
    if (pass) {
        mirrorPlane = pass->mirrorPlane;
        // Render hands the pass on to the object's drawing, so the plane is taken out here and put
        // back before returning.
        pass->mirrorPlane = nullptr;
    }

    struct SavedLight {
        BOOL enabled;
        bool known;
        D3DLIGHT8 light;
    };
    static const D3DRENDERSTATETYPE kStates[4] = {D3DRS_ZENABLE, D3DRS_LIGHTING, D3DRS_FOGENABLE,
                                                   D3DRS_CLIPPLANEENABLE};
    // With depth testing off, list order decides which wing covers which. Fog and clip planes
    // would act on the wing's own small space rather than the scene's.
    static const DWORD kWingStates[4] = {FALSE, TRUE, FALSE, 0};
    DWORD savedStates[4] = {};
    std::vector<SavedLight> savedLights;
    bool drawing = false;

    for (size_t i = 0; i < wings->Size(); ++i) {
        auto* wing = dynamic_cast<tolmVisEx::CtvxStageWing*>(*wings->Element(i));
        // GetTexture may load the picture here. A wing without one is skipped before any device
        // state is touched.
        if (!wing || wing->GetPlacement()->layer != layer || !wing->GetTexture())
            continue;
        // Done at the first wing that has a picture, so a layer with none leaves the device alone.
        if (!drawing) {
            drawing = true;
            for (int s = 0; s < 4; ++s) {
                device->GetRenderState(kStates[s], &savedStates[s]);
                device->SetRenderState(kStates[s], kWingStates[s]);
            }
            device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
            device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
            // Light 0 is the wings' own: it is put back afterwards even when the scene has no lights.
            const uint32_t saved = lightCount > 0 ? lightCount : 1;
            try {
                savedLights.resize(saved);
            } catch (const std::bad_alloc&) {
                // Nothing is changed yet but the states above, put back below.
                result = E_OUTOFMEMORY;
                break;
            }
            for (uint32_t l = 0; l < saved; ++l) {
                SavedLight& s = savedLights[l];
                if (FAILED(device->GetLightEnable(l, &s.enabled)))
                    s.enabled = FALSE;
                // The description and the enabled flag are saved apart, because either query can
                // fail by itself.
                s.known = SUCCEEDED(device->GetLight(l, &s.light));
                device->LightEnable(l, FALSE);
            }
            D3DLIGHT8 front;
            std::memset(&front, 0, sizeof front);
            front.Type = D3DLIGHT_DIRECTIONAL;
            front.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
            front.Direction = {0.0f, 1.0f, 0.0f};
            device->SetLight(0, &front);
            device->LightEnable(0, TRUE);
        }
        if (wing->Render(view, part, params, pass) == E_OUTOFMEMORY)
            result = E_OUTOFMEMORY;
    }

    if (drawing) {
        // Addressing is not saved beforehand; it is set to wrap outright.
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        for (int s = 0; s < 4; ++s)
            device->SetRenderState(kStates[s], savedStates[s]);
        // Empty if the resize above failed, so no light is touched then. A light whose description
        // could not be read gets just its enabled flag back.
        for (uint32_t l = 0; l < savedLights.size(); ++l) {
            if (savedLights[l].known)
                device->SetLight(l, &savedLights[l].light);
            device->LightEnable(l, savedLights[l].enabled);
        }
    }
    if (pass)
        pass->mirrorPlane = mirrorPlane;
    return result;
}
