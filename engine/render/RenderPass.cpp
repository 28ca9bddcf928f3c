// One pass of the render pass over every part of a back buffer, and the single-object render.
#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBufferPart_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/Device_.h"
#include "engine/core/Light_.h"
#include "engine/core/View_.h"
#include "engine/render/ScreenArea.h"
#include "engine/render/BackG_.h"
#include "engine/render/CellCuller.h"
#include "engine/render/DrawObjectList.h"
#include "engine/render/Fog_.h"
#include "engine/render/Object_.h"
#include "engine/render/ObjectSelection.h"
#include "engine/render/PassLights.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/RenderStageWings.h"
#include "engine/render/TexEffect.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

constexpr DWORD kAllColors =
    D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA;
// The colour of the default background: (58, 110, 165).
constexpr float kDefaultBackground[3] = {58 / 255.0f, 110 / 255.0f, 165 / 255.0f};
// Limits of the automatic near and far planes.
constexpr float kAutoNearMinimum = 0.05f;
constexpr float kAutoFarMaximum = 1000.0f;

class EngineLock {
public:
    explicit EngineLock(AllGlobals_* engine) : m_lock(&engine->m_lock) { EnterCriticalSection(m_lock); }
    ~EngineLock() { LeaveCriticalSection(m_lock); }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};

DWORD DepthFunction(uint32_t passMode)
{
    return passMode == PASS_MODE_LIGHT_BUFFER ? D3DCMP_GREATER : D3DCMP_LESSEQUAL;
}

void SetRenderStateDefaults(IDirect3DDevice8* device, uint32_t passMode)
{
    for (DWORD stage = 0; stage < 5; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    }
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT01, 0);
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, 0);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Colour-keyed texels (alpha 254) are discarded whenever alpha testing is on.
    device->SetRenderState(D3DRS_ALPHAREF, 254);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZFUNC, DepthFunction(passMode));
}

// Devices that must follow their window again are reset to it (after asking other programs to
// give up theirs). True when one of them was reset, or the parts could not be made again: the frame
// is drawn by the next call.
bool ResetDevicesToWindow(AllGlobals_* engine, BackBuffer_* backBuffer)
{
    std::vector<Device_*> noted;
    for (BackBufferPart_* part : backBuffer->m_parts) {
        Device_* device = part->m_device;
        if (device && device->m_needsWindowReset) {
            device->m_needsWindowReset = 0;
            if (std::find(noted.begin(), noted.end(), device) == noted.end())
                noted.push_back(device);
        }
    }
    if (noted.empty())
        return false;
    BroadcastSuspendGraphics();
    for (Device_* device : noted) {
        if (SUCCEEDED(engine->m_devices.m_list.ResetDeviceToWindow(device, backBuffer->m_window)))
            return true;
    }
    // Without memory for the parts the frame has nothing to draw on: it fails like a reset one.
    return !backBuffer->SplitIntoParts();
}

enum class PartState { Ready, Lost, ResetFailed };

// Settles the part's device: a lost device skips the part; a device that needs a reset, or another
// multisample type, is reset through the device thread.
PartState SettleDevice(AllGlobals_* engine, Device_* device, bool wantsNoMultisample, bool wantsRestore)
{
    const HRESULT level = device->m_device->TestCooperativeLevel();
    if (level == D3DERR_DEVICELOST)
        return PartState::Lost;
    if (level != D3DERR_DEVICENOTRESET && !wantsNoMultisample && !wantsRestore)
        return PartState::Ready;
    if (wantsNoMultisample)
        device->m_present.MultiSampleType = D3DMULTISAMPLE_NONE;
    else if (wantsRestore)
        device->m_present.MultiSampleType = device->m_wantedMultisample;
    return SUCCEEDED(engine->m_devices.m_list.ResetDevice(device)) ? PartState::Ready : PartState::ResetFailed;
}

// A frame's answer once it failed once more: memory before any other cause (the caller tells the
// user why), the first other cause before later ones.
HRESULT WithFailure(HRESULT result, HRESULT failure)
{
    if (result == E_OUTOFMEMORY || failure == E_OUTOFMEMORY)
        return E_OUTOFMEMORY;
    return FAILED(result) ? result : failure;
}

// The device's answer: a failure where the picture did not reach the window (E_OUTOFMEMORY where
// memory ran short for showing it, D3DERR_DRIVERINTERNALERROR where the back buffer could not be
// read).
HRESULT Present(BackBufferPart_* part)
{
    return part->m_device->m_device->Present(&part->m_presentSource, &part->m_clientRect, part->m_owner->m_window,
                                             nullptr);
}

// The offset from a part's pixels in the device's back buffer to its window's client coordinates.
POINT PartToClient(const BackBufferPart_* part)
{
    return POINT{part->m_clientRect.left - part->m_presentSource.left, part->m_clientRect.top - part->m_presentSource.top};
}

RECT ViewportRect(const D3DVIEWPORT8& viewport)
{
    return RECT{LONG(viewport.X), LONG(viewport.Y), LONG(viewport.X + viewport.Width), LONG(viewport.Y + viewport.Height)};
}

// What a part of a frame limited to `limit` (client coordinates) redraws, in the part's pixels: the
// limit, where the animated parts were in the frame before and where they are now.
RECT PartRedrawArea(const BackBufferPart_* part, const RECT& limit, const RECT& animatedBefore, const RECT& animatedNow)
{
    const POINT offset = PartToClient(part);
    const RECT bounds = ViewportRect(part->m_viewport);
    RECT redraw = CutArea(MoveArea(limit, -offset.x, -offset.y), bounds);
    UniteArea(&redraw, CutArea(MoveArea(animatedBefore, -offset.x, -offset.y), bounds));
    UniteArea(&redraw, animatedNow);
    return redraw;
}

// Presents the part's pixels in `area` only; answers as Present.
HRESULT PresentArea(BackBufferPart_* part, const RECT& area)
{
    if (IsEmptyArea(area))
        return S_OK;
    const POINT offset = PartToClient(part);
    const RECT client = MoveArea(area, offset.x, offset.y);
    return part->m_device->m_device->Present(&area, &client, part->m_owner->m_window, nullptr);
}

// Shows the part's picture to the read-back hook, and presents it when the hook agrees. A back
// buffer that cannot be read fails the pass with the device's answer (E_OUTOFMEMORY where memory
// ran short for the read): the hook never saw the picture. The hook only reads, so the lock is
// read-only: a written one would copy the whole picture back into the device before it next draws.
HRESULT ReadBackAndPresent(const RenderParamsStruct_TYP& params, BackBufferPart_* part, uint32_t index)
{
    IDirect3DDevice8* device = part->m_device->m_device;
    IDirect3DSurface8* surface = nullptr;
    HRESULT hr = device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface);
    if (FAILED(hr) || !surface)
        return FAILED(hr) ? hr : E_FAIL;
    D3DSURFACE_DESC desc = {};
    D3DLOCKED_RECT locked = {};
    hr = surface->GetDesc(&desc);
    if (SUCCEEDED(hr))
        hr = surface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (SUCCEEDED(hr)) {
        ReadBackInfo info = {};
        info.partIndex = index;
        info.partCount = uint32_t(part->m_owner->m_parts.size());
        info.backBufferRect = part->m_owner->m_clientRect;
        info.partRect = part->m_screenRect;
        info.format = uint32_t(desc.Format);
        info.pitch = locked.Pitch;
        info.bits = locked.pBits;
        const BOOL present = params.readBackHook(params.readBackUser, &info);
        surface->UnlockRect();
        // The picture was handed out: only a present to draw again for fails it.
        if (const HRESULT shown = present ? Present(part) : S_OK; FrameToDrawAgain(shown))
            hr = shown;
    }
    surface->Release();
    return hr;
}

// Clears, background or fog, and the stage wings behind the scene; E_OUTOFMEMORY where the plain
// background that stands in for none or a wing could not be made, so that the frame is not taken
// as whole.
HRESULT DrawBackground(RenderParamsStruct_TYP* params, IDirect3DDevice8* device, BackBufferPart_* part,
                       uint32_t passMode, uint32_t lightCount, PassState& pass)
{
    HRESULT result = S_OK;
    View_* view = params->view;
    auto* fog = static_cast<Fog_*>(params->fog);
    if (passMode == 0x102 || passMode == 0x103)
        device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
    bool clearsOnly = false;
    if (passMode == PASS_MODE_STENCIL) {
        // The fill or clear below sets the depth to 1.0 in every case, and the stencil to 0 with
        // the target when it fills (a filling fog, a plain colour or picture, depth-only objects,
        // the default colour). A background that does not fill would only clear the depth here
        // (its shape writes no depth, and no colour in this pass): one clear of depth and stencil
        // does both.
        auto* background = static_cast<BackG_*>(params->background);
        const bool fills = (fog && fog->m_fill && fog->m_enabled) || !background || background->FillsTarget(params);
        clearsOnly = !fills;
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    } else {
        device->SetRenderState(D3DRS_COLORWRITEENABLE, kAllColors);
        if (fog && fog->m_fill && fog->m_enabled) {
            fog->FillBackground(device, pass.insideOnly != 0, pass.finalPass != 0,
                                pass.finalPass ? pass.depthArea : nullptr);
            device->SetRenderState(D3DRS_ZFUNC, DepthFunction(passMode));
            return S_OK;
        }
    }
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    if (passMode == PASS_MODE_STENCIL && fog && fog->m_fill && fog->m_enabled) {
        // What the stencil pass leaves in the target shows in the mirrors wherever they reflect
        // nothing; with a filling fog the rest of the picture shows the fog there, not the
        // background.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, fog->m_colorWord, 1.0f, 0);
    } else if (clearsOnly) {
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    } else if (auto* background = static_cast<BackG_*>(params->background)) {
        background->Draw(view, part, params, &pass);
    } else if (passMode == PASS_MODE_LIGHT_BUFFER) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 0.0f, 0);
    } else {
        BackgroundDescStruct_TYP plain = {};
        plain.type = BACKGROUND_COLOR;
        plain.topColor = {kDefaultBackground[0], kDefaultBackground[1], kDefaultBackground[2], 1.0f};
        BackG_* temporary = nullptr;
        const HRESULT made = CreateBackground(&plain, &temporary);
        if (made == E_OUTOFMEMORY)
            result = E_OUTOFMEMORY;
        else if (SUCCEEDED(made)) {
            temporary->Draw(view, part, params, &pass);
            ReleaseBackground(&temporary);
        }
    }
    if (params->stageWingHook &&
        RenderStageWings(static_cast<StageWingList*>(params->stageWingHook), 1, view, lightCount, part, params,
                         &pass) == E_OUTOFMEMORY)
        result = E_OUTOFMEMORY;
    if (fog && fog->m_enabled)
        fog->Apply(device);
    return result;
}

// The objects, once or once per sub-pass of the record's pass filter.
void DrawObjects(RenderParamsStruct_TYP* params, uint32_t objectCount, Object_** objects, uint32_t lightCount,
                 Light_** lights, const float* mirrorPlane, BackBufferPart_* part, const D3DXVECTOR3& eye,
                 uint32_t passMode, Light_* shadowLight, PassState& pass, const D3DXMATRIX* reflect, PassLists& lists,
                 bool culled, bool objectLightsOn)
{
    IDirect3DDevice8* device = part->m_device->m_device;
    auto* filter = static_cast<PassFilter*>(params->passFilter);
    if (!filter) {
        DrawObjectList(params, objectCount, objects, lightCount, lights, mirrorPlane, device, part, &eye, passMode,
                       shadowLight, &pass, reflect, lists, culled, objectLightsOn, false);
        return;
    }
    const uint32_t count = filter->GetSubPassCount();
    for (uint32_t index = 0; index < count; ++index) {
        RenderParamsStruct_TYP copy = *params;
        RenderParamsStruct_TYP scratch = {};
        if (filter->PrepareSubPass(index, &scratch, &copy))
            DrawObjectList(&copy, objectCount, objects, lightCount, lights, mirrorPlane, device, part, &eye,
                           passMode, shadowLight, &pass, reflect, lists, culled, objectLightsOn, index + 1 < count);
    }
}

// The eye of a pass: a parallel view's is pushed far back along its viewing line.
D3DXVECTOR3 PassEye(const View_* view)
{
    const D3DXVECTOR3 eye(view->m_params.eye), at(view->m_params.lookAt);
    return view->m_params.parallel ? at + (eye - at) * 1e8f : eye;
}

}  // namespace

HRESULT RenderObjectsPass(RenderParamsStruct_TYP* params, uint32_t objectCount, Object_** objects,
                          uint32_t lightCount, Light_** lights, const float* mirrorPlane, int32_t stencilReference,
                          const RECT* limit, const RECT* depthArea)
{
    AllGlobals_* engine = GetStartedEngine();
    if (!engine)
        return E_FAIL;
    if (!params || !params->backBuffer || !params->view)
        return E_INVALIDARG;
    EngineLock lock(engine);
    View_* view = params->view;
    BackBuffer_* backBuffer = params->backBuffer;

    std::vector<D3DXPLANE> frustum;
    if (view->GetFrustumPlanes(frustum) == E_OUTOFMEMORY)
        return E_OUTOFMEMORY;
    float keptNear = 0.01f, keptFar = 1000.0f;
    bool nearFarChanged = false;
    if (params->animatedOut)
        *params->animatedOut = 0;
    if (params->redrawOut)
        *params->redrawOut = 0;
    const D3DXVECTOR3 eye = PassEye(view);
    D3DXMATRIX reflection;
    const D3DXMATRIX* reflect = nullptr;
    if (mirrorPlane) {
        const D3DXPLANE plane(mirrorPlane[0], mirrorPlane[1], mirrorPlane[2], mirrorPlane[3]);
        D3DXMatrixReflect(&reflection, &plane);
        reflect = &reflection;
    }

    uint32_t mode = params->mode;
    if (mode & RENDER_OUTLINE)
        mode &= RENDER_PASS_MODE_MASK;
    Light_* shadowLight = nullptr;
    if ((mode & RENDER_PASS_MODE_MASK) == PASS_MODE_LIGHT_BUFFER && lights && lightCount) {
        shadowLight = lights[0];
        lights = nullptr;
        lightCount = 0;
    }

    // A pass that presents remembers what the window then shows. A limited one redraws and presents
    // only the limit and what animated, and only over the whole picture the frame before left there.
    const bool presents = (mode & RENDER_PASS_MODE_MASK) != PASS_MODE_STENCIL && !mirrorPlane;
    const bool pictureIntact = backBuffer->m_pictureSerial != 0 && backBuffer->m_pictureSerial == engine->m_drawSerial;
    ++engine->m_drawSerial;
    const bool limited = limit && presents && pictureIntact && backBuffer->m_animatedAreaKnown &&
                         !params->readBackHook && !params->drawPlanarShadows;
    const uint64_t runningStages = CTexEffect::RunningStagesApplied();
    RECT animatedArea = {};
    bool animatedAreaKnown = true;
    bool presentedWhole = true;

    if (ResetDevicesToWindow(engine, backBuffer))
        return E_FAIL;

    HRESULT result = S_OK;
    const bool culled = params->cellCuller != nullptr;
    for (size_t index = 0; index < backBuffer->m_parts.size(); ++index) {
        BackBufferPart_* part = backBuffer->m_parts[index];
        Device_* device = part->m_device;
        if (part->m_busy || !device || !device->m_device)
            continue;
        part->m_busy = 1;
        const bool hook = params->readBackHook != nullptr;
        const D3DMULTISAMPLE_TYPE inUse = device->m_present.MultiSampleType;
        const bool wantsNoMultisample = hook && inUse != D3DMULTISAMPLE_NONE;
        const bool wantsRestore = inUse != device->m_wantedMultisample && !(hook && inUse == D3DMULTISAMPLE_NONE);
        const PartState state = SettleDevice(engine, device, wantsNoMultisample, wantsRestore);
        if (state != PartState::Ready) {
            if (state == PartState::ResetFailed)
                result = E_FAIL;
            part->m_busy = 0;
            presentedWhole = false;
            continue;
        }
        IDirect3DDevice8* d3d = device->m_device;

        // Selection.
        if (culled)
            CullCells(static_cast<Cell*>(params->cellCuller), view, objects, objectCount);
        uint32_t passMode = mode;
        PassLists lists;
        const RECT& client = backBuffer->m_clientRect;
        SelectionContext context{params,
                                 view,
                                 &frustum,
                                 reflect,
                                 passMode & RENDER_PASS_MODE_MASK,
                                 float(client.right - client.left),
                                 float(client.bottom - client.top),
                                 view->m_params.autoNearFar != 0};
        DepthRange range;
        try {
            SelectObjects(context, objects, objectCount, culled, lists, &range);
        } catch (const std::bad_alloc&) {
            // Without room for the lists the part is not drawn, and the frame fails.
            part->m_busy = 0;
            result = E_OUTOFMEMORY;
            presentedWhole = false;
            break;
        }
        if (context.autoNearFar && range.found && !frustum.empty()) {
            const D3DXVECTOR3 viewEye(view->m_params.eye);
            const D3DXPLANE& nearPlane = frustum[0];
            const float d = nearPlane.a * viewEye.x + nearPlane.b * viewEye.y + nearPlane.c * viewEye.z + nearPlane.d;
            float nearest = std::max(range.nearest - d, kAutoNearMinimum);
            float farthest = std::min(range.farthest - d, kAutoFarMaximum);
            if (farthest < nearest)
                farthest = nearest + 1.0f;
            if (!nearFarChanged) {
                view->GetNearFar(&keptNear, &keptFar);
                nearFarChanged = true;
            }
            view->SetNearFar(nearest, farthest);
        }

        RECT partAnimated = {};
        bool partAnimatedKnown = false;
        if (presents) {
            D3DXMATRIX viewProjection;
            partAnimatedKnown = SUCCEEDED(view->SetupPartProjection(part)) &&
                                SUCCEEDED(view->GetPartViewProjection(&viewProjection)) &&
                                AddAnimatedArea(lists, viewProjection, part->m_viewport, &partAnimated);
            if (partAnimatedKnown) {
                const POINT offset = PartToClient(part);
                UniteArea(&animatedArea, MoveArea(partAnimated, offset.x, offset.y));
            } else {
                animatedAreaKnown = false;
            }
        }

        d3d->SetViewport(&part->m_viewport);
        RECT redraw = {};
        bool scissored = false;
        if (limit && mirrorPlane) {
            // A reflected pass draws only within its mirrors' area.
            const POINT offset = PartToClient(part);
            redraw = CutArea(MoveArea(*limit, -offset.x, -offset.y), ViewportRect(part->m_viewport));
            scissored = SUCCEEDED(d3d->SetScissorRect(&redraw));
        } else if (limited && partAnimatedKnown) {
            redraw = PartRedrawArea(part, *limit, backBuffer->m_animatedArea, partAnimated);
            const RECT whole = ViewportRect(part->m_viewport);
            const bool everything = redraw.left <= whole.left && redraw.top <= whole.top &&
                                    redraw.right >= whole.right && redraw.bottom >= whole.bottom;
            scissored = !everything && SUCCEEDED(d3d->SetScissorRect(&redraw));
        }
        if (params->lightsCompleteOut)
            *params->lightsCompleteOut = 1;
        d3d->BeginScene();

        PassState pass = {};
        pass.mirrorPlane = mirrorPlane;
        pass.stencilReference = stencilReference;
        pass.insideOnly = mirrorPlane ? 1 : 0;
        RECT partDepthArea = {};
        if (passMode & RENDER_FINAL_PASS) {
            passMode &= ~RENDER_FINAL_PASS;
            pass.insideOnly = 1;
            pass.finalPass = 1;
            // The passes before kept to the area only where the device limits drawing to a
            // rectangle (lifting none here tells whether it does).
            if (depthArea && SUCCEEDED(d3d->SetScissorRect(nullptr))) {
                const POINT offset = PartToClient(part);
                partDepthArea = CutArea(MoveArea(*depthArea, -offset.x, -offset.y), ViewportRect(part->m_viewport));
                pass.depthArea = &partDepthArea;
                // A limited final pass keeps to what it redraws.
                if (scissored)
                    d3d->SetScissorRect(&redraw);
            }
        }
        const uint32_t low = passMode & RENDER_PASS_MODE_MASK;
        const bool objectLightsOn = low <= 5;

        PassLightSetup setup{d3d,
                             params,
                             view,
                             low,
                             reflect,
                             culled,
                             objectLightsOn,
                             engine->m_devices.m_primaryLightLimit};
        SetPassLights(setup, lightCount, lights, objectCount, objects);
        SetRenderStateDefaults(d3d, low);
        const bool backgroundShort = DrawBackground(params, d3d, part, low, lightCount, pass) == E_OUTOFMEMORY;
        if (limit && low == PASS_MODE_STENCIL) {
            // The stencil pass clears everything (no mark of an earlier frame may stay) and then
            // draws only within the mirrors' area: elsewhere it would leave depth that the passes
            // after it clear again.
            const POINT offset = PartToClient(part);
            redraw = CutArea(MoveArea(*limit, -offset.x, -offset.y), ViewportRect(part->m_viewport));
            scissored = SUCCEEDED(d3d->SetScissorRect(&redraw));
        }

        d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
        auto* background = static_cast<BackG_*>(params->background);
        bool groundShort = false;
        if ((low < 0x100 || low > 0x103) && background)
            groundShort = background->DrawGround(view, part, int32_t(low), params, params->cellCuller, &pass) ==
                          E_OUTOFMEMORY;
        if (passMode & RENDER_WIREFRAME) {
            d3d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
            passMode &= ~RENDER_WIREFRAME;
        }
        view->Apply(part);
        DrawObjects(params, objectCount, objects, lightCount, lights, mirrorPlane, part, eye, low, shadowLight, pass,
                    reflect, lists, culled, objectLightsOn);
        bool wingsShort = false;
        if (params->stageWingHook)
            wingsShort = RenderStageWings(static_cast<StageWingList*>(params->stageWingHook), 0, view, lightCount,
                                          part, params, &pass) == E_OUTOFMEMORY;
        // A frame that memory ran short for (a call of it, the background, the ground's or a wing's
        // object, or the device's own memory), or whose target the device could not draw on, is no
        // picture: it is neither presented nor read back, and the caller draws it again.
        const HRESULT ended = d3d->EndScene();
        if (scissored)
            d3d->SetScissorRect(nullptr);

        if (FrameToDrawAgain(ended) || backgroundShort || groundShort || wingsShort) {
            result = WithFailure(result, backgroundShort || groundShort || wingsShort ? E_OUTOFMEMORY : ended);
            presentedWhole = false;
        } else if (presents) {
            // A picture that could not be shown fails the frame as one that could not be drawn:
            // the caller draws it again.
            HRESULT shown = S_OK;
            if (hook)
                shown = ReadBackAndPresent(*params, part, uint32_t(index));
            else if (scissored)
                shown = PresentArea(part, redraw);
            else
                shown = Present(part);
            // Without a read-back hook, a window the device cannot show on (not known to it) is
            // not the frame's fault: the frame counts as drawn, as it always did.
            if (FAILED(shown)) {
                presentedWhole = false;
                if (hook || FrameToDrawAgain(shown))
                    result = WithFailure(result, shown);
            }
        }
        part->m_busy = 0;
        lists.Empty();
    }
    if (nearFarChanged)
        view->SetNearFar(keptNear, keptFar);
    if (presents) {
        // Texture effects that run with the clock change the picture wherever their materials show.
        backBuffer->m_animatedArea = animatedArea;
        backBuffer->m_animatedAreaKnown = animatedAreaKnown && CTexEffect::RunningStagesApplied() == runningStages;
        backBuffer->m_pictureSerial = presentedWhole && !params->readBackHook ? engine->m_drawSerial : 0;
    }
    return result;
}

HRESULT RenderObject(BackBuffer_* backBuffer, View_* view, uint32_t mode, D3DCOLOR clearColour, Object_* object)
{
    AllGlobals_* engine = GetStartedEngine();
    if (!engine)
        return E_FAIL;
    if (!backBuffer || !view)
        return E_INVALIDARG;
    if ((mode & ~(RENDER_WIREFRAME | RENDER_REFLECTIONS)) > 5)
        return E_FAIL;
    EngineLock lock(engine);
    const D3DXVECTOR3 eye = PassEye(view);
    ++engine->m_drawSerial;
    if (ResetDevicesToWindow(engine, backBuffer))
        return E_FAIL;
    const uint32_t passMode = mode & RENDER_PASS_MODE_MASK;
    HRESULT result = S_OK;
    for (BackBufferPart_* part : backBuffer->m_parts) {
        Device_* device = part->m_device;
        if (part->m_busy || !device || !device->m_device)
            continue;
        part->m_busy = 1;
        const D3DMULTISAMPLE_TYPE inUse = device->m_present.MultiSampleType;
        const PartState state = SettleDevice(engine, device, false,
                                             inUse != D3DMULTISAMPLE_NONE && inUse != device->m_wantedMultisample);
        if (state != PartState::Ready) {
            if (state == PartState::ResetFailed)
                result = E_FAIL;
            part->m_busy = 0;
            continue;
        }
        IDirect3DDevice8* d3d = device->m_device;
        d3d->SetViewport(&part->m_viewport);
        d3d->BeginScene();
        D3DLIGHT8 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = light.Specular = light.Ambient = {1, 1, 1, 1};
        D3DXVECTOR3 direction = -eye;
        D3DXVec3Normalize(&direction, &direction);
        light.Direction = direction;
        d3d->SetLight(0, &light);
        d3d->LightEnable(0, TRUE);
        SetRenderStateDefaults(d3d, passMode);
        d3d->SetRenderState(D3DRS_FOGENABLE, FALSE);
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColour, 1.0f, 0);
        d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
        if (mode & RENDER_WIREFRAME)
            d3d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        view->Apply(part);
        if (object) {
            // Only the object itself, not the batch it may lead.
            std::vector<Object_*> batch;
            batch.swap(object->m_instances);
            const PassState pass = {};
            object->Draw(part, &eye, int32_t(passMode), nullptr, nullptr, &pass);
            batch.swap(object->m_instances);
        }
        d3d->LightEnable(0, FALSE);
        // No picture to show, or one that could not be shown: drawn again by the caller.
        HRESULT drawn = d3d->EndScene();
        if (!FrameToDrawAgain(drawn))
            drawn = Present(part);
        if (FrameToDrawAgain(drawn))
            result = WithFailure(result, drawn);
        part->m_busy = 0;
    }
    return result;
}

HRESULT PresentClearedBackBuffer(const RenderParamsStruct_TYP* params)
{
    AllGlobals_* engine = GetStartedEngine();
    if (!engine)
        return E_FAIL;
    if (!params || !params->backBuffer)
        return E_INVALIDARG;
    EngineLock lock(engine);
    BackBuffer_* backBuffer = params->backBuffer;
    ++engine->m_drawSerial;
    if (ResetDevicesToWindow(engine, backBuffer))
        return E_FAIL;
    const auto* fog = static_cast<const Fog_*>(params->fog);
    const auto* background = static_cast<const BackG_*>(params->background);
    D3DCOLOR colour = D3DCOLOR_COLORVALUE(kDefaultBackground[0], kDefaultBackground[1], kDefaultBackground[2], 1.0f);
    if (fog && fog->m_fill && fog->m_enabled)
        colour = fog->m_colorWord;
    else if (background)
        colour = background->m_color;
    HRESULT result = S_OK;
    for (BackBufferPart_* part : backBuffer->m_parts) {
        Device_* device = part->m_device;
        if (part->m_busy || !device || !device->m_device)
            continue;
        if (SettleDevice(engine, device, false, false) != PartState::Ready)
            continue;
        // Outside a scene: EndScene would ask OpenGL, whose answer belongs to the frames.
        IDirect3DDevice8* d3d = device->m_device;
        d3d->SetViewport(&part->m_viewport);
        d3d->SetScissorRect(nullptr);
        d3d->SetRenderState(D3DRS_COLORWRITEENABLE, kAllColors);
        HRESULT shown = d3d->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
        if (SUCCEEDED(shown))
            shown = Present(part);
        if (FAILED(shown))
            result = WithFailure(result, shown);
    }
    // The window shows no frame that a partial one could build on.
    backBuffer->m_pictureSerial = 0;
    return result;
}

bool FrameToDrawAgain(HRESULT result)
{
    return result == E_OUTOFMEMORY || result == D3DERR_DRIVERINTERNALERROR;
}
