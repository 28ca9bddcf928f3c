// A render call: a plain pass, or with reflections a stencil pass that marks the visible mirror
// surfaces, one reflected pass per group of coplanar mirror parts and a final pass that draws the
// scene around the reflections.
#include "engine/render/RenderObjects.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/View_.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/ScreenArea.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Mirror parts whose planes agree this closely share a group (and a reflected pass).
constexpr float kGroupNormalDot = 0.999f;
constexpr float kGroupDistance = 0.01f;
D3DXPLANE PartPlane(const ModelPart& part)
{
    float d;
    std::memcpy(&d, part.settingValue, sizeof d);
    return D3DXPLANE(part.alternativeDirection[0], part.alternativeDirection[1], part.alternativeDirection[2], d);
}

std::vector<MirrorEntry> FindMirrors(const RenderParamsStruct_TYP* params, uint32_t objectCount, Object_** objects)
{
    std::vector<MirrorEntry> entries;
    const D3DXVECTOR3 eye(params->view->m_params.eye);
    for (uint32_t i = 0; i < objectCount && objects; ++i) {
        Object_* object = objects[i];
        if (!object || !object->m_model || !object->IsAllocated())
            continue;
        D3DXVECTOR3 local;
        D3DXVec3TransformCoord(&local, &eye, object->m_inverseWorld);
        D3DXMATRIX planeMatrix;
        D3DXMatrixTranspose(&planeMatrix, object->m_inverseWorld);
        object->ApplyPartOverrides(PARTOVERRIDES_DRAW);
        Model_* model = object->m_model;
        for (uint32_t j = 0; j < model->m_partCount; ++j) {
            model->m_parts[j].stencilReference = 0;
            if (!IsMirrorPart(j, params, object, local))
                continue;
            const D3DXPLANE plane = PartPlane(model->m_parts[j]);
            D3DXPLANE world;
            D3DXPlaneTransform(&world, &plane, &planeMatrix);
            // Scaled placements leave the normal unscaled only after this.
            D3DXPlaneNormalize(&world, &world);
            entries.push_back({i, j, {world.a, world.b, world.c, world.d}, 0, 0});
        }
        object->RestorePartOverrides(PARTOVERRIDES_DRAW);
    }
    return entries;
}

// The window's pixels (client coordinates) that a group's mirror parts cover: the stencil pass marks
// no others for the group, so its reflected pass draws and clears no others either. False when a
// part reaches behind the eye or model variants may draw other shapes.
bool MirrorGroupArea(const RenderParamsStruct_TYP* params, const std::vector<MirrorEntry>& entries, int32_t group,
                     Object_** objects, RECT* area)
{
    if (params->variantKey != 0 || params->variantKeyList)
        return false;
    const RECT& client = params->backBuffer->m_clientRect;
    const D3DVIEWPORT8 window = {0, 0, DWORD(client.right - client.left), DWORD(client.bottom - client.top), 0.0f, 1.0f};
    D3DXMATRIX viewProjection;
    if (FAILED(params->view->GetViewProjection(&viewProjection)))
        return false;
    // The whole-window matrix puts the window's top at clip y = -1; the passes' projections (and
    // the rectangles their scissor takes) run rows downwards from the top, so turn it over.
    D3DXMATRIX rowsDown;
    D3DXMatrixScaling(&rowsDown, 1.0f, -1.0f, 1.0f);
    viewProjection *= rowsDown;
    *area = RECT{};
    for (const MirrorEntry& entry : entries) {
        if (entry.group != group)
            continue;
        const Object_* object = objects[entry.object];
        const D3DXMATRIX toClip = *object->m_world * viewProjection;
        const float* box = object->m_model->PartBoxOf(object, entry.part);
        if (!box || !AddBoxArea(box, toClip, window, area))
            return false;
    }
    return true;
}

}  // namespace

std::vector<D3DXPLANE> GroupMirrors(std::vector<MirrorEntry>& entries)
{
    std::vector<D3DXPLANE> planes;
    for (size_t i = 0; i < entries.size(); ++i) {
        MirrorEntry& first = entries[i];
        if (first.grouped)
            continue;
        first.grouped = 1;
        first.group = kFirstMirrorGroup + int32_t(planes.size());
        planes.emplace_back(first.plane[0], first.plane[1], first.plane[2], first.plane[3]);
        for (size_t k = i + 1; k < entries.size(); ++k) {
            MirrorEntry& other = entries[k];
            if (other.grouped)
                continue;
            const float dot = first.plane[0] * other.plane[0] + first.plane[1] * other.plane[1] +
                              first.plane[2] * other.plane[2];
            if (dot > kGroupNormalDot && std::fabs(first.plane[3] - other.plane[3]) < kGroupDistance) {
                other.grouped = 1;
                other.group = first.group;
            }
        }
    }
    return planes;
}

bool IsMirrorPart(uint32_t part, const RenderParamsStruct_TYP* params, Object_* object, const D3DXVECTOR3& eye)
{
    const ModelPart& record = object->m_model->m_parts[part];
    if (!record.lightBufferFlag)
        return false;
    Material_* material =
        object->m_partMaterials && object->m_partMaterials[part] ? object->m_partMaterials[part] : record.material;
    if (!material ||
        !MaterialMatchesCategoryLevel(material, record.category, params->categoryLevel, params->categoryThreshold))
        return false;
    if (material->m_flags & MATERIAL_TWO_SIDED)
        return true;
    const D3DXPLANE plane = PartPlane(record);
    return plane.a * eye.x + plane.b * eye.y + plane.c * eye.z + plane.d >= 0.0f;
}

HRESULT RenderObjects(RenderParamsStruct_TYP* params, uint32_t objectCount, Object_** objects, uint32_t lightCount,
                      Light_** lights)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!params || !params->backBuffer || !params->view)
        return E_INVALIDARG;
    if (params->mirrorGroupCountOut)
        *params->mirrorGroupCountOut = 0;
    // A limit asked for this frame: a plain pass redraws it and what animated; with reflections the
    // final pass also redraws the mirrors' area, where what moved may show reflected.
    BackBuffer_* backBuffer = params->backBuffer;
    const RECT limit = backBuffer->m_nextFrameLimit;
    const bool limited = backBuffer->m_nextFrameLimited;
    backBuffer->m_nextFrameLimited = false;
    const uint32_t mode = params->mode;
    auto plainPass = [&] {
        params->mode = mode & ~RENDER_REFLECTIONS;
        const HRESULT hr = RenderObjectsPass(params, objectCount, objects, lightCount, lights, nullptr, 0,
                                             limited ? &limit : nullptr);
        params->mode = mode;
        return hr;
    };
    if ((mode & RENDER_PASS_MODE_MASK) > RENDER_OUTLINE || !(mode & RENDER_REFLECTIONS))
        return plainPass();

    ObjectList* depthOnly = params->depthOnlyObjects;
    std::vector<MirrorEntry> entries = FindMirrors(params, objectCount, objects);
    const std::vector<D3DXPLANE> groups = GroupMirrors(entries);
    if (params->mirrorGroupCountOut) {
        *params->mirrorGroupCountOut = int32_t(groups.size());
        params->depthOnlyObjects = depthOnly;
        params->mode = mode;
        return S_OK;
    }
    if (entries.empty())
        return plainPass();

    for (const MirrorEntry& entry : entries)
        objects[entry.object]->m_model->m_parts[entry.part].stencilReference = entry.group;
    // Each group's passes draw only where its mirrors are, when that can be told.
    std::vector<RECT> areas(groups.size());
    std::vector<bool> bounded(groups.size());
    RECT mirrors = {};
    bool allBounded = true;
    for (size_t g = 0; g < groups.size(); ++g) {
        bounded[g] = MirrorGroupArea(params, entries, kFirstMirrorGroup + int32_t(g), objects, &areas[g]);
        allBounded = allBounded && bounded[g];
        UniteArea(&mirrors, areas[g]);
    }
    // The stencil pass and the reflected passes present nothing: when they draw without a fault, the
    // window keeps the picture of the frame before until the final pass.
    AllGlobals_* engine = GetStartedEngine();
    const uint64_t shownSerial = backBuffer->m_pictureSerial;
    bool pictureIntact = shownSerial != 0 && shownSerial == engine->m_drawSerial;
    params->mode = PASS_MODE_STENCIL;
    HRESULT passes = RenderObjectsPass(params, objectCount, objects, lightCount, lights, nullptr, 0,
                                       allBounded ? &mirrors : nullptr);
    pictureIntact = SUCCEEDED(passes) && pictureIntact;

    params->mode = mode & ~RENDER_REFLECTIONS;
    View_* view = params->view;
    const BYTE autoNearFar = view->m_params.autoNearFar;
    view->m_params.autoNearFar = 1;
    params->depthOnlyObjects = nullptr;
    for (size_t g = 0; g < groups.size() && !FrameToDrawAgain(passes); ++g) {
        const float plane[4] = {groups[g].a, groups[g].b, groups[g].c, groups[g].d};
        const HRESULT reflected = RenderObjectsPass(params, objectCount, objects, lightCount, lights, plane,
                                                    kFirstMirrorGroup + int32_t(g), bounded[g] ? &areas[g] : nullptr);
        pictureIntact = SUCCEEDED(reflected) && pictureIntact;
        if (FrameToDrawAgain(reflected))
            passes = reflected;
    }
    view->m_params.autoNearFar = autoNearFar;
    params->depthOnlyObjects = depthOnly;
    if (FrameToDrawAgain(passes)) {
        // A stencil or reflected pass that memory ran short for, or whose target failed, leaves no
        // picture to finish: the final pass would show or hand out the scene without its mirrors.
        // The caller draws the frame again.
        params->mode = mode;
        return passes;
    }
    if (pictureIntact && backBuffer->m_pictureSerial == shownSerial)
        backBuffer->m_pictureSerial = engine->m_drawSerial;
    RECT finalLimit = limit;
    UniteArea(&finalLimit, mirrors);

    // The stencil pass and the reflected passes drew only within the mirrors' area (stage wings
    // behind the scene are drawn by the stencil pass before it keeps to the area).
    params->mode = (mode & ~RENDER_REFLECTIONS) | RENDER_FINAL_PASS;
    const bool kept = allBounded && !params->stageWingHook;
    const HRESULT result = RenderObjectsPass(params, objectCount, objects, lightCount, lights, nullptr, 0,
                                             limited && allBounded ? &finalLimit : nullptr, kept ? &mirrors : nullptr);
    params->mode = mode;
    return result;
}
