/*
 * Draws the objects already chosen for one pass, step by step, and sets the device state each step
 * needs. DrawObjectList packs its arguments into a ListDraw that the steps share, then sets the
 * clip planes first, because DrawOne later needs their mask to undo an exemption. DrawPairs draws
 * opaque pairs at once and queues transparent ones, which are sorted and drawn only after the
 * planar shadows. The steps also hand flags to one another through the PassState and leave device
 * states behind, so their order matters.
 */
#include "engine/render/DrawObjectList.h"

#include "engine/core/Light_.h"
#include "engine/render/CellCuller.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/Impostors.h"
#include "engine/render/LightFlares.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/ObjectSelection.h"
#include "engine/render/RenderParamsStruct_TYP.h"

#include <algorithm>
#include <vector>

namespace {

constexpr DWORD kAllColors =
    D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA;

// Everything the steps share.
struct ListDraw {
    RenderParamsStruct_TYP* params;
    uint32_t lightCount;
    // Null when the pass has no mirror. Otherwise its negation goes into clip plane slot 1, and
    // the depth-only step leaves depth and stencil uncleared.
    const float* mirrorPlane;
    IDirect3DDevice8* device;
    BackBufferPart_* part;
    const D3DXVECTOR3* eye;
    uint32_t passMode;
    Light_* shadowLight;
    PassState* pass;
    const D3DXMATRIX* reflect;
    bool culled;
    // Starts at 0 and is filled in once SetClipPlanes has run; DrawOne writes it back after an
    // exempt object.
    DWORD clipMask;
};

// Draws the object with the pair's model while it is in scope when that model has no more parts
// than the object's own (the object's part arrays are sized for its own), with the object's draw
// part overrides applied.
class DrawModelScope {
public:
    // m_own is taken before the swap, so the destructor can put it back whether or not a swap took
    // place. A null pair model, or one with more parts, leaves the object's own model in use.
    DrawModelScope(Object_* object, Model_* model) : m_object(object), m_own(object->m_model)
    {
        if (model && m_own && model->m_partCount <= m_own->m_partCount)
            object->m_model = model;
        // The overrides go on with the drawn model already in place, and the destructor takes them
        // off before it puts the own model back, in reverse order.
        object->ApplyPartOverrides(PARTOVERRIDES_DRAW);
    }
    ~DrawModelScope()
    {
        m_object->RestorePartOverrides(PARTOVERRIDES_DRAW);
        m_object->m_model = m_own;
    }
    // A copy would restore the overrides and the model a second time.
    DrawModelScope(const DrawModelScope&) = delete;
    DrawModelScope& operator=(const DrawModelScope&) = delete;

    // Reads the model through the object, so callers get the one the constructor settled on, which
    // may differ from the pair's.
    Model_* Drawn() const { return m_object->m_model; }

private:
    Object_* m_object;
    Model_* m_own;
};

void EnableCellLights(const ListDraw& d, Object_* object)
{
    for (Cell* cell : object->m_cells) {
        if (!cell)
            continue;
        for (Light_* light : cell->lights) {
            // A refused light clears the caller's flag, where one was given. Nothing here sets it
            // back to 1, so a single failure holds for the whole list.
            if (light && FAILED(d.device->LightEnable(light->m_slot, TRUE)) && d.params->lightsCompleteOut)
                *d.params->lightsCompleteOut = 0;
        }
    }
}

void DisableLights(const ListDraw& d)
{
    // Switches off every slot below lightCount instead of tracking which ones an object enabled. A
    // light whose slot lies at or above lightCount would stay on.
    for (uint32_t i = 0; i < d.lightCount; ++i)
        d.device->LightEnable(i, FALSE);
}

// Whether a part of the model is a mirror surface for the object.
bool HasMirrorSurface(const ListDraw& d, Object_* object, Model_* model)
{
    for (uint32_t k = 0; k < model->m_partCount; ++k) {
        const ModelPart& part = model->m_parts[k];
        if (!part.lightBufferFlag)
            continue;
        // A material of the object's own takes the place of the model's for that part. The index k
        // stays inside the object's array because DrawModelScope refuses models with more parts
        // than the object's own.
        Material_* material = object->m_partMaterials && object->m_partMaterials[k] ? object->m_partMaterials[k]
                                                                                      : part.material;
        if (material && MaterialMatchesCategoryLevel(material, part.category, d.params->categoryLevel,
                                                     d.params->categoryThreshold))
            return true;
    }
    return false;
}

// The steps around one object's draw: its cells' lights, its exemption from the user clip planes,
// the outline lists of the outline modes.
void DrawOne(const ListDraw& d, Object_* object, Model_* model)
{
    // In a culled list each object is lit only by the lights of the cells it lies in. Otherwise
    // the lights stay as they were before the call.
    if (d.culled)
        EnableCellLights(d, object);
    const bool exempt = d.params->clipPlane0 && (object->m_clipOverride || model->m_clipOverride);
    // The exempt object keeps only the mirror plane, bit 1, and loses the planes in slots 2 to 4
    // along with slot 0. With clipPlane0, a mirror plane and clipPlane2 the full mask is 1 + 2 + 4
    // = 7: the object is drawn with 2, then 7 is set again.
    if (exempt)
        d.device->SetRenderState(D3DRS_CLIPPLANEENABLE, d.mirrorPlane ? 2 : 0);
    const bool edges = d.passMode == 0x100 || d.passMode == 0x101;
    const bool segments = d.passMode == 0x102 || d.passMode == 0x103;
    if (edges || segments) {
        // The outline lists belong to the model but depend on the object and the view, so the
        // model is told which object it stands for before they are built, and they are freed right
        // after the draw.
        model->m_currentObject = object;
        model->PrepareInstance(object);
        if (edges)
            model->BuildSilhouetteEdges(d.params->view, true);
        else
            model->BuildSilhouetteSegments(d.params->view, true);
    }
    object->Draw(d.part, d.eye, int32_t(d.passMode), d.params, d.shadowLight, d.pass);
    if (edges)
        model->FreeSilhouetteEdges();
    else if (segments)
        model->FreeSilhouetteSegments();
    if (exempt)
        d.device->SetRenderState(D3DRS_CLIPPLANEENABLE, d.clipMask);
    if (d.culled)
        DisableLights(d);
}

// A user clip plane as the pass sets it: in a reflected pass the geometry lies mirrored behind the
// mirror, and so must the plane that cuts it, so that the mirror shows what the plane leaves of the
// scene. A reflection is its own inverse; a plane goes with the inverse's transpose.
void SetUserClipPlane(const ListDraw& d, DWORD index, const float* plane)
{
    if (!d.reflect) {
        d.device->SetClipPlane(index, plane);
        return;
    }
    D3DXMATRIX transposed;
    D3DXMatrixTranspose(&transposed, d.reflect);
    const D3DXPLANE given(plane[0], plane[1], plane[2], plane[3]);
    D3DXPLANE mirrored;
    // For a reflection in z = 0, the plane (0, 0, 1, -2), which keeps z >= 2, becomes (0, 0, -1,
    // -2), which keeps z <= -2.
    D3DXPlaneTransform(&mirrored, &given, &transposed);
    d.device->SetClipPlane(index, mirrored);
}

DWORD SetClipPlanes(const ListDraw& d)
{
    // Bit n of the mask enables slot n, and each plane has a fixed slot: clipPlane3 is others[1],
    // so it goes to slot 3 with bit 4 << 1 = 8.
    DWORD mask = 0;
    const RenderParamsStruct_TYP& params = *d.params;
    if (params.clipPlane0) {
        SetUserClipPlane(d, 0, params.clipPlane0);
        mask |= 1;
    }
    if (d.mirrorPlane) {
        // Direct3D keeps points where ax + by + cz + d >= 0. Negating all four numbers leaves the
        // plane where it is but keeps its other side, behind the mirror, where the reflected
        // geometry lies.
        const float negated[4] = {-d.mirrorPlane[0], -d.mirrorPlane[1], -d.mirrorPlane[2], -d.mirrorPlane[3]};
        d.device->SetClipPlane(1, negated);
        mask |= 2;
    }
    const float* const others[3] = {params.clipPlane2, params.clipPlane3, params.clipPlane4};
    for (DWORD i = 0; i < 3; ++i) {
        if (others[i]) {
            SetUserClipPlane(d, i + 2, others[i]);
            mask |= 4u << i;
        }
    }
    // Written even when the mask is 0, so that planes left on by an earlier pass are switched off.
    d.device->SetRenderState(D3DRS_CLIPPLANEENABLE, mask);
    return mask;
}

void DrawMirrorSurfaces(const ListDraw& d, PassLists& lists)
{
    // These flags restrict the draws in this step. On return skipOthers is cleared and skipMirrors
    // stays set for the later steps, while DrawObjectList sets insideOnly anew.
    d.pass->insideOnly = 1;
    d.pass->skipOthers = 1;
    for (const auto& pair : lists.pairs) {
        DrawModelScope scope(pair.first, pair.second);
        if (!HasMirrorSurface(d, pair.first, scope.Drawn()))
            continue;
        // This draw bypasses DrawOne, so clip exemptions and outline lists play no part and the
        // cell lights must be handled here.
        if (d.culled)
            EnableCellLights(d, pair.first);
        pair.first->Draw(d.part, d.eye, int32_t(d.passMode), d.params, d.shadowLight, d.pass);
        if (d.culled)
            DisableLights(d);
    }
    d.pass->skipOthers = 0;
    d.pass->skipMirrors = 1;
}

void DrawDepthOnly(const ListDraw& d)
{
    ObjectList* list = d.params->depthOnlyObjects;
    if (!d.mirrorPlane)
        d.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    d.device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    // Object_::Draw receives the same params, so it must find no depth-only list there while this
    // step runs; the local pointer keeps the list for the loop and for putting it back.
    d.params->depthOnlyObjects = nullptr;
    // With the test always passing and colour writes off, these objects leave their depth whatever
    // was there before, and later objects are tested against it.
    d.device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    for (size_t i = 0; i < list->Size(); ++i) {
        Object_* object = *list->Element(i);
        if (!object)
            continue;
        // The override is forced for this draw alone, since the object may be drawn again by the
        // later steps.
        const uint8_t saved = object->m_transparentOverride;
        object->m_transparentOverride = 1;
        object->Draw(d.part, d.eye, 7, d.params, d.shadowLight, nullptr);
        object->m_transparentOverride = saved;
    }
    // Sets the comparison that the following steps need, not the one found on entry: pass mode 3
    // keeps the farther depth, the other modes the nearer or equal one.
    d.device->SetRenderState(D3DRS_ZFUNC, d.passMode == 3 ? D3DCMP_GREATER : D3DCMP_LESSEQUAL);
    d.params->depthOnlyObjects = list;
    d.device->SetRenderState(D3DRS_COLORWRITEENABLE, kAllColors);
}

void DrawImpostors(const ListDraw& d, const PassLists& lists)
{
    IDirect3DVertexBuffer8* buffer = nullptr;
    // One vertex buffer serves the whole list. The setup creates it and RestoreDefaultRenderStates
    // releases it, so the two calls must stay paired.
    SetupImpostorStates(d.device, &buffer);
    for (Object_* object : lists.impostors)
        DrawImpostor(object, d.device, d.params->view);
    RestoreDefaultRenderStates(d.device, &buffer);
}

struct TransparentEntry {
    // The negated squared distance to the eye, so that ascending order runs from far to near:
    // distances 10 and 3 give -100 and -9, and -100 comes first.
    float key;
    Object_* object;
    // The pair's model as listed, not the one drawn, because the scope ends before the sort and a
    // new one makes the choice again.
    Model_* model;
};

void DrawPairs(const ListDraw& d, const PassLists& lists, std::vector<TransparentEntry>& transparent)
{
    for (const auto& pair : lists.pairs) {
        Object_* object = pair.first;
        DrawModelScope scope(object, pair.second);
        Model_* model = scope.Drawn();
        // Asked with the draw overrides in place, as it will be drawn.
        if (object->IsTransparent()) {
            // The middle of the model's box, whose corners are elements 0 to 2 and 3 to 5: x from
            // -1 to 3 gives 1. It is then taken to world space and through the reflection, so the
            // distance is measured where the object appears.
            D3DXVECTOR3 centre((model->m_ownBox[0] + model->m_ownBox[3]) / 2, (model->m_ownBox[1] + model->m_ownBox[4]) / 2,
                               (model->m_ownBox[2] + model->m_ownBox[5]) / 2);
            D3DXVec3TransformCoord(&centre, &centre, object->m_world);
            if (d.reflect)
                D3DXVec3TransformCoord(&centre, &centre, d.reflect);
            const D3DXVECTOR3 toward = centre - (d.eye ? *d.eye : D3DXVECTOR3(0, 0, 0));
            transparent.push_back({-D3DXVec3LengthSq(&toward), object, pair.second});
            continue;
        }
        DrawOne(d, object, model);
    }
}

void DrawPlanarShadows(const ListDraw& d, Object_** objects, uint32_t count)
{
    // Walks the full object array, not the selected pairs. Each light is combined with each plane,
    // so two lights and three planes give six draws of the flattened model.
    for (uint32_t i = 0; i < count && objects; ++i) {
        Object_* object = objects[i];
        if (!object || !object->m_model || object->m_shadowLights.empty() || object->m_shadowPlanes.empty())
            continue;
        for (Light_* light : object->m_shadowLights) {
            if (!light)
                continue;
            for (const D3DXPLANE& plane : object->m_shadowPlanes) {
                const D3DLIGHT8& source = light->m_desc.light;
                D3DXVECTOR3 point;
                // A directional light has no position, so a point 200 lengths of its direction
                // back from shadowLightOrigin stands in: origin (0, 0, 0) and direction (0, 0, -1)
                // give (0, 0, 200).
                if (source.Type == D3DLIGHT_DIRECTIONAL) {
                    const float* origin = d.params->shadowLightOrigin;
                    point = D3DXVECTOR3(origin[0], origin[1], origin[2]) - 200.0f * D3DXVECTOR3(source.Direction);
                } else {
                    point = D3DXVECTOR3(source.Position);
                }
                D3DXMATRIX placement;
                object->GetPlacement(&placement);
                // Light point and placement go through the same reflection, so they keep their
                // position relative to each other.
                if (d.reflect) {
                    D3DXVec3TransformCoord(&point, &point, d.reflect);
                    placement = placement * *d.reflect;
                }
                // With w = 1 the shadow matrix projects from a point; 0 would make it treat the
                // vector as a direction.
                const D3DXVECTOR4 lightPoint(point.x, point.y, point.z, 1.0f);
                D3DXMATRIX shadow;
                D3DXMatrixShadow(&shadow, &lightPoint, &plane);
                const D3DXMATRIX world = placement * shadow;
                // The shadow takes the complement of the light's diffuse colour: a white light
                // gives black, a red one (1, 0, 0) gives (0, 1, 1).
                auto* material = new Material_(1.0f - source.Diffuse.r, 1.0f - source.Diffuse.g,
                                               1.0f - source.Diffuse.b, 0.5f, false);
                auto* temporary = new Object_(object->m_model, &world, material, 0);
                temporary->Draw(d.part, d.eye, int32_t(d.passMode), d.params, d.shadowLight, d.pass);
                // The temporary object was built with this material, so it is deleted before the
                // creating reference is dropped.
                delete temporary;
                material->Release();
            }
        }
    }
}

void DrawFlares(const ListDraw& d, uint32_t objectCount, Object_** objects, uint32_t lightCount, Light_** lights,
                bool objectLightsOn)
{
    // Only the listed lights depend on the pass mode; lights carried by models get their flares in
    // any mode when objectLightsOn is set.
    if (d.passMode == 0 || d.passMode == 2) {
        for (uint32_t i = 0; i < lightCount && lights; ++i) {
            DrawLightFlareRings(lights[i], d.device, d.params, d.pass);
            DrawLightFlareSpots(lights[i], d.device, d.params, d.pass);
        }
    }
    if (!objectLightsOn)
        return;
    for (uint32_t i = 0; i < objectCount && objects; ++i) {
        Object_* object = objects[i];
        if (!object || !object->m_modelLightsOn || !object->m_model || !object->m_modelLights)
            continue;
        for (uint32_t k = 0; k < object->m_model->m_lightCount; ++k) {
            if (Light_* light = object->m_modelLights[k]) {
                DrawLightFlareRings(light, d.device, d.params, d.pass);
                DrawLightFlareSpots(light, d.device, d.params, d.pass);
            }
        }
    }
}

}  // namespace

void DrawObjectList(RenderParamsStruct_TYP* params, uint32_t objectCount, Object_** objects, uint32_t lightCount,
                    Light_** lights, const float* mirrorPlane, IDirect3DDevice8* device, BackBufferPart_* part,
                    const D3DXVECTOR3* eye, uint32_t passMode, Light_* shadowLight, PassState* pass,
                    const D3DXMATRIX* reflect, PassLists& lists, bool culled, bool objectLightsOn, bool moreSubPasses)
{
    if (!params || !device || !pass)
        return;
    ListDraw d{params, lightCount, mirrorPlane, device, part, eye, passMode, shadowLight, pass, reflect, culled, 0};
    d.clipMask = SetClipPlanes(d);
    if (pass->finalPass)
        DrawMirrorSurfaces(d, lists);
    // DrawMirrorSurfaces may have left this at 1, so it is set afresh for the rest of the pass.
    pass->insideOnly = mirrorPlane ? 1 : 0;
    if (params->depthOnlyObjects && params->depthOnlyObjects->Size() > 0)
        DrawDepthOnly(d);
    if (!lists.impostors.empty())
        DrawImpostors(d, lists);

    std::vector<TransparentEntry> transparent;
    DrawPairs(d, lists, transparent);
    if (params->drawPlanarShadows)
        DrawPlanarShadows(d, objects, objectCount);
    // A stable sort keeps objects at equal distance in list order, so their blending order does
    // not change arbitrarily.
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const TransparentEntry& a, const TransparentEntry& b) { return a.key < b.key; });
    for (const TransparentEntry& entry : transparent) {
        DrawModelScope scope(entry.object, entry.model);
        DrawOne(d, entry.object, scope.Drawn());
    }

    DisableLights(d);
    DrawFlares(d, objectCount, objects, lightCount, lights, objectLightsOn);
    // The lights have just been switched off for the flares; a following sub-pass needs them on
    // again.
    if (moreSubPasses) {
        for (uint32_t i = 0; i < lightCount; ++i)
            device->LightEnable(i, TRUE);
    }
}
