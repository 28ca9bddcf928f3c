/*
 * Decides which objects and parts a render can leave out, by testing bounding boxes against
 * planes, asking a filter, or drawing the scene once with a number per part and reading back which
 * numbers show. The constructor sets up the planes and, in the ID mode, runs that whole pass, so
 * the answers stand once it returns. During the pass GetIdMaterial hands out numbers, and ReadIds
 * turns the pixels into the marks that IsObjectHidden and IsPartHidden look up. If the pass stops
 * early, m_idDone stays false and both fall back to the box tests.
 */
#include "engine/render/VisibilityQuery.h"

#include "d3dx8/D3DX8Types.h"
#include "d3dx8/SurfaceLoader.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/Device_.h"
#include "engine/core/View_.h"
#include "engine/render/BackG_.h"
#include "engine/render/CBackBWnd.h"
#include "engine/render/LightBufferRecord.h"
#include "engine/render/LightBufferSettings.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/SSMaterial.h"

#include <algorithm>
#include <cstring>

namespace {

// True when all eight corners have a negative distance. A corner exactly on the plane counts as in
// front, so an all-zero plane never hides a box.
bool BehindPlane(const D3DXPLANE& plane, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax)
{
    // The bits of i pick the maximum or minimum per axis: i = 5 (binary 101) gives max x, min y,
    // max z.
    for (int i = 0; i < 8; ++i) {
        const D3DXVECTOR3 corner(i & 1 ? boxMax.x : boxMin.x, i & 2 ? boxMax.y : boxMin.y, i & 4 ? boxMax.z : boxMin.z);
        if (D3DXPlaneDotCoord(&plane, &corner) >= 0.0f)
            return false;
    }
    return true;
}

// Categories the filter modes never compute.
bool IsFilteredCategory(int32_t category)
{
    // Dropping the low 12 bits makes a whole range match: 0x3012 becomes 0x3000.
    const uint32_t group = uint32_t(category) & 0xFFFFF000u;
    return group == 0x3000 || group == 0x5000 || group == 0x6000 || group == 0x9000;
}

template <class T>
void ReleaseCom(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

}  // namespace

VisibilityQuery::VisibilityQuery(const LightSettingsStruct_TYP& settings, uint32_t objectCount, Object_** objects,
                                 IVisibilityFilter* filter)
    : m_mode(settings.queryMode),
      m_useFrustum((settings.queryFrustum != 0 || settings.queryMode == VISIBILITY_ID_PASS) &&
                   settings.queryView != nullptr),
      m_view(settings.queryView),
      m_filter(filter),
      m_usesFilters(settings.queryMode == VISIBILITY_FILTERS || settings.queryMode == VISIBILITY_FILTERS_AND_PLANES),
      m_eyePlane(0, 0, 0, 0),
      m_eye(0, 0, 0),
      m_idDone(false),
      m_idMaterial(nullptr)
{
    // Zero planes hide nothing, which is what remains when the frustum planes cannot be had.
    for (D3DXPLANE& plane : m_sidePlanes)
        plane = D3DXPLANE(0, 0, 0, 0);
    if (!m_view)
        return;
    m_view->UpdateMatrices();
    const D3DXVECTOR3 eye(m_view->m_params.eye), lookAt(m_view->m_params.lookAt);
    m_eye = eye;
    // With the eye at the origin looking along +z, the plane becomes (0, 0, 1, -0.05): a point at
    // z = 0.04 gives -0.01 and lies behind it.
    D3DXVECTOR3 normal = lookAt - eye;
    D3DXVec3Normalize(&normal, &normal);
    // The plane lies 0.05 in front of the eye.
    m_eyePlane = D3DXPLANE(normal.x, normal.y, normal.z, -D3DXVec3Dot(&normal, &eye) - 0.05f);
    if (m_useFrustum) {
        std::vector<D3DXPLANE> planes;
        // Entries 2 to 5 become the side planes; the size check keeps the copy inside the vector.
        if (SUCCEEDED(m_view->GetFrustumPlanes(planes)) && planes.size() >= 6)
            std::copy(planes.begin() + 2, planes.begin() + 6, m_sidePlanes);
    }
    // Must stay last: the pass hands this query to the renderer, so the eye and planes have to be
    // set by then.
    if (m_mode == VISIBILITY_ID_PASS)
        RunIdPass(objectCount, objects);
}

VisibilityQuery::~VisibilityQuery()
{
    ReleaseIdMaterial();
}

void VisibilityQuery::ReleaseIdMaterial()
{
    if (m_idMaterial)
        m_idMaterial->Release();
    m_idMaterial = nullptr;
}

// Hidden means wholly behind one single plane. A box outside the frustum that no one plane cuts
// off completely still counts as visible.
bool VisibilityQuery::IsBoxHidden(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) const
{
    if (!m_view)
        return false;
    if (BehindPlane(m_eyePlane, boxMin, boxMax))
        return true;
    if (m_useFrustum) {
        for (const D3DXPLANE& plane : m_sidePlanes) {
            if (BehindPlane(plane, boxMin, boxMax))
                return true;
        }
    }
    return false;
}

bool VisibilityQuery::IsObjectHidden(Object_* object, uint32_t index)
{
    // An object with any mark, drawn or seen, passes here; its parts are then judged one by one.
    if (m_mode == VISIBILITY_ID_PASS && m_idDone)
        return m_marks.find(object) == m_marks.end();
    if (m_usesFilters && m_filter && m_filter->SkipObject(object, index))
        return true;
    // Without the frustum this mode leaves the decision to the filter alone, and even the eye
    // plane is not tested.
    if (m_mode == VISIBILITY_FILTERS && !m_useFrustum)
        return false;
    D3DXVECTOR3 boxMin, boxMax;
    object->GetBounds(&boxMin, &boxMax);
    return IsBoxHidden(boxMin, boxMax);
}

bool VisibilityQuery::IsPartHidden(Object_* object, Model_* model, const ModelPart& part, uint32_t index,
                                   const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax)
{
    if (m_mode == VISIBILITY_ID_PASS && m_idDone) {
        const auto found = m_marks.find(object);
        if (found == m_marks.end() || index >= found->second.size())
            return true;
        // A seen part is visible and one with neither mark is hidden. A part marked drawn but not
        // seen goes on to the box test below.
        const PartMark& mark = found->second[index];
        if (mark.seen)
            return false;
        if (!mark.drawn)
            return true;
    }
    if (m_usesFilters) {
        if (IsFilteredCategory(part.category))
            return true;
        if (m_filter && m_filter->SkipPart(object, model, index, part.category, part.reserved))
            return true;
    }
    if (m_mode == VISIBILITY_FILTERS && !m_useFrustum)
        return false;
    return IsBoxHidden(boxMin, boxMax);
}

void VisibilityQuery::MarkPartVisible(bool drawn, Object_* object, uint32_t part)
{
    // The list grows to reach the part, with unmarked entries between: part 4 on a list of 2 makes
    // it 5 long.
    std::vector<PartMark>& marks = m_marks[object];
    if (marks.size() <= part)
        marks.resize(size_t(part) + 1, PartMark{0, 0});
    (drawn ? marks[part].drawn : marks[part].seen) = 1;
}

Material_* VisibilityQuery::GetIdMaterial(Object_* object, uint32_t part, Material_* material)
{
    m_ids.emplace_back(object, part);
    if (!m_idMaterial)
        m_idMaterial = new SSMaterial(this);
    // Numbers start at 1 because 0 stands for no part. The one material is reused, so its number
    // and part material hold just until the next call, and the query keeps the reference.
    m_idMaterial->m_id = uint32_t(m_ids.size());
    m_idMaterial->m_partMaterial = material;
    return m_idMaterial;
}

bool VisibilityQuery::IsEyeBehindView(const LightBufferRecord* record) const
{
    if (!record || !record->view)
        return false;
    const D3DXVECTOR3 e(record->view->m_params.eye), a(record->view->m_params.lookAt);
    const D3DXVECTOR3 d = e - a;
    // True when this query's eye is on or beyond the plane through the record's look-at point, on
    // the side away from its eye. With e = (0, 0, 10) and a at the origin, an eye at z = -3 gives
    // -30 <= 0, true; z = 3 gives 30, false.
    return D3DXVec3Dot(&m_eye, &d) <= D3DXVec3Dot(&a, &d);
}

void VisibilityQuery::ReadIds(const uint8_t* bits, int32_t pitch, uint32_t width, uint32_t height)
{
    m_idDone = true;
    for (uint32_t y = 0; y < height; ++y) {
        // Steps by the pitch, since locked rows may be longer than width * 4 bytes.
        const uint8_t* row = bits + size_t(y) * size_t(pitch);
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, row + size_t(x) * 4, 4);
            // The top byte of X8R8G8B8 carries no colour. Pixel 0xFF000003 gives number 3, which
            // is entry 2 of m_ids.
            const uint32_t id = pixel & 0xFFFFFF;
            if (id == 0 || id > m_ids.size())
                continue;
            std::pair<Object_*, uint32_t>& entry = m_ids[id - 1];
            if (!entry.first)
                continue;
            MarkPartVisible(false, entry.first, entry.second);
            // Clearing the object lets the part's remaining pixels skip the map lookup; the number
            // list therefore serves a single read.
            entry.first = nullptr;
        }
    }
}

void VisibilityQuery::RunIdPass(uint32_t objectCount, Object_** objects)
{
    AllGlobals_* engine = GetStartedEngine();
    if (!objectCount || !objects || !engine || !m_view)
        return;
    AllDevices_& devices = engine->m_devices;
    Device_* primary = devices.m_primary;
    if (!primary || !primary->m_device)
        return;
    IDirect3DDevice8* device = primary->m_device;
    UINT width = 0, height = 0;
    GetPrimaryBackBufferSize(&width, &height);
    // A maximum of 0 means no limit on that side.
    if (devices.m_maxTextureWidth)
        width = std::min(width, devices.m_maxTextureWidth);
    if (devices.m_maxTextureHeight)
        height = std::min(height, devices.m_maxTextureHeight);
    if (!width || !height)
        return;

    OffscreenTarget offscreen(device);
    IDirect3DTexture8* target = nullptr;
    IDirect3DSurface8* targetSurface = nullptr;
    offscreen.MakeSharedDepth(width, height);
    if (!offscreen.MakeTargetTexture(width, height, D3DFMT_X8R8G8B8, &target, &targetSurface))
        return;
    offscreen.Use(targetSurface);
    DWORD ambient = 0;
    device->GetRenderState(D3DRS_AMBIENT, &ambient);

    HRESULT rendered = E_FAIL;
    {
        View_* view = nullptr;
        CreateViewFromParams(&m_view->m_params, &view);
        CBackBWnd window{int(width), int(height)};
        BackBuffer_* backBuffer = nullptr;
        CreateBackBuffer(window.m_hWnd, &backBuffer, nullptr);
        BackG_* background = nullptr;
        CreateBackground(nullptr, &background);
        // If one of the three could not be made, rendered stays E_FAIL and whatever was made is
        // still released below.
        if (view && backBuffer && background) {
            RenderParamsStruct_TYP params;
            std::memset(&params, 0, sizeof params);
            params.backBuffer = backBuffer;
            params.view = view;
            params.background = background;
            params.mode = PASS_MODE_VISIBILITY;
            params.visibilityQuery = this;
            rendered = RenderObjects(&params, objectCount, objects, 0, nullptr);
        }
        // Released before the block ends, because the window it was made on is destroyed there.
        if (backBuffer)
            ReleaseBackBuffer(&backBuffer);
        if (view)
            ReleaseView(&view);
        if (background)
            ReleaseBackground(&background);
    }
    device->SetRenderState(D3DRS_AMBIENT, ambient);
    offscreen.Restore();

    if (SUCCEEDED(rendered)) {
        IDirect3DTexture8* copy = nullptr;
        IDirect3DSurface8* copySurface = nullptr;
        // Direct3D 8 does not let a render target texture be locked, so the picture goes through a
        // managed copy of equal size and format. Filtering must stay off: blending numbers 2 and 4
        // could yield 3, a different part.
        if (SUCCEEDED(device->CreateTexture(width, height, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &copy)) && copy &&
            SUCCEEDED(copy->GetSurfaceLevel(0, &copySurface)) &&
            SUCCEEDED(D3DXLoadSurfaceFromSurface(copySurface, nullptr, nullptr, targetSurface, nullptr, nullptr,
                                                 D3DX_FILTER_NONE, 0))) {
            D3DLOCKED_RECT locked = {};
            if (SUCCEEDED(copy->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)) && locked.pBits) {
                ReadIds(static_cast<const uint8_t*>(locked.pBits), locked.Pitch, width, height);
                copy->UnlockRect(0);
            }
        }
        ReleaseCom(copySurface);
        ReleaseCom(copy);
    }
    ReleaseCom(targetSurface);
    ReleaseCom(target);
    // The marks hold the result from here on, so the material can go.
    ReleaseIdMaterial();
}

// Returns null when no query is wanted; otherwise the caller owns the new query. In the ID mode
// this call already renders the scene.
VisibilityQuery* CreateVisibilityQuery(const LightSettingsStruct_TYP& settings, uint32_t objectCount,
                                       Object_** objects, IVisibilityFilter* filter)
{
    if (settings.queryMode == VISIBILITY_NONE)
        return nullptr;
    return new VisibilityQuery(settings, objectCount, objects, filter);
}
