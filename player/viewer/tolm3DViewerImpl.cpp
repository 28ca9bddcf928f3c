// The viewer window's life, its scenes and the frame cycle with its timers.
#include "player/viewer/tolm3DViewerImpl.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/Light_.h"
#include "engine/core/View_.h"
#include "engine/core/client/VectorUtilities.h"
#include "engine/render/BackG_.h"
#include "engine/render/Fog_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/RenderObjects.h"
#include "framework/core/CAFWinApp.h"
#include "framework/core/RegisteredMessages.h"
#include "gdiplus/GdiplusStartup.h"
#include "mfc/DC.h"
#include "mfc/Exception.h"
#include "mfc/MessageBoxes.h"
#include "player/viewer/PickResult.h"
#include "player/viewer/T3DVMouseEventSink.h"
#include "player/viewer/ViewerClock.h"
#include "player/viewer/ViewerScene.h"
#include "win32/kernel/LastError.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/SystemMetrics.h"
#include "win32/user/Timers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <utility>

namespace {

const UINT wmUpdateData = ::RegisterWindowMessageA(AFMSG_UPDATE_DATA);
const UINT wmIgnoreAccels = ::RegisterWindowMessageA(AFMSG_IGNORE_ACCELS);

// Features of the application that give a viewer without a project background a gradient.
constexpr UINT kFeatureDefaultBackground = 40;
constexpr UINT kFeatureLightBackground = 371;

// The four standard lights: position = offset x the visible box's diagonal, and colour.
struct StandardLight {
    D3DXVECTOR3 offset;
    float colour[4];
};
const StandardLight kStandardLights[4] = {
    {D3DXVECTOR3(0.93217f, -0.79626f, 1.79904f), {1.0f, 1.0f, 1.0f, 1.0f}},
    {D3DXVECTOR3(-0.55692f, -0.27151f, 0.79904f), {0.6f, 0.6f, 0.6f, 1.0f}},
    {D3DXVECTOR3(-0.96593f, 0.8625f, -1.09808f), {0.2f, 0.2f, 0.2f, 1.0f}},
    {D3DXVECTOR3(0.07961f, 0.79676f, -0.69808f), {0.2f, 0.2f, 0.2f, 1.0f}},
};

constexpr UINT kDialogCodes = 0x85;  // DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_WANTCHARS
constexpr LRESULT kIgnoreAccelsAnswer = 123;

D3DCOLORVALUE ColourValue(int r, int g, int b, int a)
{
    return D3DCOLORVALUE{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

void SetColour(D3DCOLORVALUE* target, const float colour[4])
{
    *target = D3DCOLORVALUE{colour[0], colour[1], colour[2], colour[3]};
}

}  // namespace

BEGIN_MESSAGE_MAP(tolm3DViewerImpl, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_MESSAGE(WM_PRINTCLIENT, &tolm3DViewerImpl::OnPrintClient)
ON_WM_SIZE()
ON_WM_WINDOWPOSCHANGED()
ON_WM_TIMER()
ON_WM_GETDLGCODE()
ON_REGISTERED_MESSAGE(wmIgnoreAccels, &tolm3DViewerImpl::OnIgnoreAccels)
ON_REGISTERED_MESSAGE(wmUpdateData, &tolm3DViewerImpl::OnUpdateData)
ON_WM_LBUTTONDOWN()
ON_WM_MBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MBUTTONUP()
ON_WM_RBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEWHEEL()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_SYSKEYDOWN()
ON_WM_SYSKEYUP()
END_MESSAGE_MAP()

tolm3DViewerImpl::tolm3DViewerImpl() : m_shadowJob(std::make_unique<LightBufsJob>())
{
    m_animationClockStart = ViewerClock().GetTickCount();
    m_statsStartTick = m_animationClockStart;
    m_dragThreshold[0] = ::GetSystemMetrics(SM_CXDRAG);
    m_dragThreshold[1] = ::GetSystemMetrics(SM_CYDRAG);
    ::SetRectEmpty(&m_lastWindowRect);
    // Each viewer starts GDI+ for its snapshots and backgrounds itself; a start that memory ran
    // short for is tried again when the window is made.
    StartGdiplus();
}

bool tolm3DViewerImpl::StartGdiplus()
{
    if (m_gdiplusToken)
        return true;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    m_gdiplusToken = token;
    return true;
}

tolm3DViewerImpl::~tolm3DViewerImpl()
{
    // A window still there is destroyed while this object can answer its WM_DESTROY, which stops
    // the engine this viewer started.
    if (m_hWnd)
        DestroyWindow();
    m_shadowJob.reset();
    ReleaseStandardLights();
    while (!m_scenes.empty())
        ReleaseScene(&m_scenes[0]);
    m_currentScene = nullptr;
    if (m_backBufferExists || m_backBuffer) {
        ReleaseBackBuffer(&m_backBuffer);
        m_backBufferExists = 0;
    }
    m_defaultLight.Release();
    if (m_gdiplusToken)
        Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

// ---- Window and engine life ----

int tolm3DViewerImpl::OnCreate(LPCREATESTRUCT)
{
    if (!StartGdiplus())
        return -1;
    OnCreateViewer();
    if (!m_created) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
    return 0;
}

void tolm3DViewerImpl::OnCreateViewer()
{
    if (m_created)
        return;
    LightDescStruct_TYP desc;
    LightDescSetDefaults(&desc);
    desc.light.Type = D3DLIGHT_DIRECTIONAL;
    desc.light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    desc.light.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    desc.diffuseOn = desc.specularOn = desc.ambientOn = 1;
    // The first scene and its place in the list are had before the engine starts: where memory
    // runs short for them there is no viewer, and nothing to stop.
    ViewerScene* scene = nullptr;
    try {
        m_scenes.reserve(m_scenes.size() + 1);
        CreateScene(&scene, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Kept for the owner to tell the user: a viewer whose engine did not start draws nothing.
    m_engineStartResult = TVStart(nullptr);
    RegisterScene(scene);
    SetCurrentScene(scene, true);
    m_defaultLight = tolmvis::tvhLightWrapper(desc);
    m_created = 1;
}

void tolm3DViewerImpl::OnDestroy()
{
    if (m_created) {
        // The shadows' objects are let go while the engine still runs: released after its stop,
        // they and their light buffers would keep the device for good.
        m_shadowJob->Reset();
        m_currentScene = nullptr;
        while (!m_scenes.empty())
            ReleaseScene(&m_scenes[0]);
        ReleaseStandardLights();
        if (m_backBufferExists) {
            ReleaseBackBuffer(&m_backBuffer);
            m_backBufferExists = 0;
        }
        TVStop();
        m_created = 0;
    }
    Default();
}

void tolm3DViewerImpl::DestroyViewer()
{
    RemoveAllObjects();
    if (m_hWnd)
        DestroyWindow();
    delete this;
}

CWnd* tolm3DViewerImpl::GetWindow() { return CWnd::FromHandle(m_hWnd); }

void tolm3DViewerImpl::MoveViewer(const RECT& rect, BOOL repaint)
{
    if (m_hWnd)
        MoveWindow(&rect, repaint);
    CreateBackBufferNow();
    if (!m_currentScene)
        return;
    m_currentScene->viewUpdateNeeded = 1;
    if (m_currentScene->autoFit)
        FitAll();
    else
        RenderNow();
}

void tolm3DViewerImpl::Invalidate(BOOL erase)
{
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, nullptr, erase);
}

void tolm3DViewerImpl::Refresh()
{
    if (m_currentScene)
        m_currentScene->viewUpdateNeeded = 0;
    Invalidate(FALSE);
}

LRESULT tolm3DViewerImpl::OnUpdateData(WPARAM, LPARAM) { return TRUE; }

LRESULT tolm3DViewerImpl::OnIgnoreAccels(WPARAM, LPARAM) { return kIgnoreAccelsAnswer; }

UINT tolm3DViewerImpl::OnGetDlgCode() { return kDialogCodes; }

LRESULT tolm3DViewerImpl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_currentScene && m_currentScene->windowProcHook) {
        LRESULT result = 0;
        if (m_currentScene->windowProcHook->OnWindowMessage(message, wParam, lParam, &result))
            return result;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- Scenes ----

void tolm3DViewerImpl::CreateScene(ViewerScene** out, int key)
{
    if (!out)
        return;
    auto* scene = new ViewerScene();
    ViewerScene* previous = m_currentScene;
    m_currentScene = scene;
    scene->key = key;
    scene->refCount = 1;
    const D3DXVECTOR3 eye(0.0f, -2.0f, 0.0f);
    const D3DXVECTOR3 target(0.0f, -1.0f, 0.0f);
    SetCamera(&eye, &target, nullptr, true);
    SetMoveSpeeds(3.0f, 6.0f);
    SetViewSize(1.0f);
    SetSpin(0.0f, 0.0f, 1);
    SetAnimationSpeed(1.0f);
    SetAnimationPeriod(60.0f);
    SetViewStateFlag(1);
    EnableRendering(1);
    SetAutoFit(1);
    scene->centre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    scene->mouseSink = nullptr;
    scene->viewChanged = nullptr;
    scene->windowProcHook = nullptr;
    scene->orthographic = 0;
    scene->fogEnabled = 0;
    scene->fogStart = 0.0f;
    scene->fogEnd = 10.0f;
    scene->background = nullptr;
    scene->fog = nullptr;
    scene->spinPause = 1;
    scene->renderNowAllowed = 1;
    m_currentScene = previous;
    *out = scene;
}

ViewerScene* tolm3DViewerImpl::AddRefScene(ViewerScene* scene)
{
    if (scene)
        ++scene->refCount;
    return scene;
}

void tolm3DViewerImpl::RegisterScene(ViewerScene* scene) { m_scenes.push_back(scene); }

void tolm3DViewerImpl::ReleaseScene(ViewerScene** holder)
{
    if (!holder || !*holder)
        return;
    ViewerScene* scene = *holder;
    if (--scene->refCount > 0)
        return;
    // The holder may be an entry of the registered list, which changes below.
    const bool holderInList =
        !m_scenes.empty() && holder >= m_scenes.data() && holder < m_scenes.data() + m_scenes.size();

    for (Object_*& object : scene->objects) {
        if (object && IsAnimated(object))
            EndAnimation();
        if (object)
            ReleaseObject(&object);
    }
    for (Light_*& light : scene->lights) {
        if (light)
            ReleaseLight(&light);
    }
    if (scene->backgroundBuilt && scene->background)
        ReleaseBackground(&scene->background);
    scene->objects.clear();
    scene->lights.clear();
    if (scene->viewCreated && scene->view)
        ReleaseView(&scene->view);
    if (scene->fog)
        ReleaseFog(&scene->fog);
    m_scenes.erase(std::remove(m_scenes.begin(), m_scenes.end(), scene), m_scenes.end());
    delete scene;  // frees the records, the environment's handles and the background textures
    if (!holderInList)
        *holder = nullptr;
}

void tolm3DViewerImpl::ActivateSceneByKey(int key)
{
    for (ViewerScene* scene : m_scenes) {
        if (scene->key == key) {
            m_currentScene = scene;
            RenderNow();
            return;
        }
    }
}

void tolm3DViewerImpl::SetCurrentScene(ViewerScene* scene, bool renderNow)
{
    m_currentScene = scene;
    if (renderNow)
        RenderNow();
    else
        Invalidate(FALSE);
}

void tolm3DViewerImpl::UnregisterScene(ViewerScene* scene)
{
    size_t i = 0;
    while (i < m_scenes.size()) {
        if (m_scenes[i] != scene) {
            ++i;
            continue;
        }
        // Released until its last registration goes; the same entry then holds the next scene.
        ReleaseScene(&m_scenes[i]);
    }
}

// ---- Camera and view ----

bool tolm3DViewerImpl::GetView(View_** out)
{
    if (!out)
        return false;
    *out = nullptr;
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return false;
    if (!scene->viewCreated || scene->viewUpdateNeeded)
        SetUpView();
    if (!scene->view)
        return false;
    ViewAddRef(scene->view);
    *out = scene->view;
    return true;
}

void tolm3DViewerImpl::SetCamera(const D3DXVECTOR3* eye, const D3DXVECTOR3* target, const D3DXVECTOR3* up,
                                 bool normalise)
{
    ViewerScene* scene = m_currentScene;
    if (!eye || !scene)
        return;
    ViewerCamera& camera = scene->camera;
    camera.eye = *eye;
    if (target && !normalise) {
        camera.target = *target;
    } else {
        D3DXVECTOR3 towards = target ? *target - *eye : -*eye;
        const float length = D3DXVec3Length(&towards);
        if (length > 0.0f)
            towards /= length;
        camera.target = *eye + towards;
    }
    camera.up = up ? *up : ComputeUpVector(camera.target - camera.eye);
    scene->viewUpdateNeeded = 1;
}

void tolm3DViewerImpl::GetCamera(D3DXVECTOR3* eye, D3DXVECTOR3* target, D3DXVECTOR3* up)
{
    if (!m_currentScene)
        return;
    const ViewerCamera& camera = m_currentScene->camera;
    if (eye)
        *eye = camera.eye;
    if (target)
        *target = camera.target;
    if (up)
        *up = camera.up;
}

void tolm3DViewerImpl::SetViewSize(float size)
{
    if (!m_currentScene)
        return;
    m_currentScene->viewSize = size;
    m_currentScene->viewUpdateNeeded = 1;
}

void tolm3DViewerImpl::GetViewSize(float* size)
{
    if (size && m_currentScene)
        *size = m_currentScene->viewSize;
}

void tolm3DViewerImpl::GetNearFar(float* nearPlane, float* farPlane)
{
    if (!m_currentScene)
        return;
    if (nearPlane)
        *nearPlane = m_currentScene->camera.nearPlane;
    if (farPlane)
        *farPlane = m_currentScene->camera.farPlane;
}

const std::vector<Object_*>& tolm3DViewerImpl::GetVisibleObjects()
{
    static const std::vector<Object_*> none;
    return m_currentScene ? m_currentScene->objects : none;
}

BoundingBox tolm3DViewerImpl::VisibleBox(bool withoutExcluded)
{
    // Empty: the minimum above the maximum in every axis.
    BoundingBox box = {3.402823466e38f, 3.402823466e38f, 3.402823466e38f,
                       1.175494351e-38f, 1.175494351e-38f, 1.175494351e-38f};
    for (Object_* object : GetVisibleObjects()) {
        if (!object || (withoutExcluded && IsExcluded(object)))
            continue;
        D3DXVECTOR3 minimum;
        D3DXVECTOR3 maximum;
        if (ObjectGetBoundingBox(object, &minimum, &maximum) < 0)
            continue;
        const BoundingBox other = {minimum.x, minimum.y, minimum.z, maximum.x, maximum.y, maximum.z};
        BoundingBox::Union(box, other);
    }
    return box;
}

void tolm3DViewerImpl::BuildBackground()
{
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return;
    if (scene->backgroundBuilt) {
        if (scene->background)
            ReleaseBackground(&scene->background);
    } else {
        scene->backgroundBuilt = 1;
    }
    scene->background = nullptr;
    if (scene->useDescription) {
        CreateBackground(&scene->backgroundDesc, &scene->background);
        return;
    }
    CAFWinApp* app = AFGetApp();
    if (!app || !app->IsFeatureEnabled(kFeatureDefaultBackground))
        return;
    BackgroundDescStruct_TYP desc = {};
    desc.type = BACKGROUND_GRADIENT;
    if (app->IsFeatureEnabled(kFeatureLightBackground)) {
        desc.topColor = ColourValue(111, 168, 211, 255);
        desc.upperHorizonColor = ColourValue(172, 202, 226, 255);
        desc.lowerHorizonColor = ColourValue(172, 202, 226, 255);
        desc.bottomColor = ColourValue(243, 243, 243, 255);
    } else {
        desc.topColor = ColourValue(26, 102, 255, 255);
        desc.upperHorizonColor = ColourValue(202, 218, 251, 255);
        desc.lowerHorizonColor = ColourValue(21, 74, 0, 255);
        desc.bottomColor = ColourValue(60, 214, 0, 255);
    }
    CreateBackground(&desc, &scene->background);
}

void tolm3DViewerImpl::SetUpView()
{
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return;
    scene->viewUpdateNeeded = 0;
    if (!scene->backgroundBuilt)
        BuildBackground();
    if (scene->viewCreated) {
        if (scene->view)
            ReleaseView(&scene->view);
    } else {
        scene->viewCreated = 1;
    }

    // The smaller side of the window is 1, the other the aspect ratio.
    float w = 1.0f;
    float h = 1.0f;
    RECT client = {};
    if (m_hWnd && ::GetClientRect(m_hWnd, &client) && client.right > client.left && client.bottom > client.top) {
        const float aspect = float(client.bottom - client.top) / float(client.right - client.left);
        if (h < w * aspect)
            h = w * aspect;
        else
            w = h / aspect;
    }

    ViewerCamera& camera = scene->camera;
    const BoundingBox box = VisibleBox(false);
    if (!BoundingBox::IsValid(box)) {
        camera.nearPlane = 0.01f;
        camera.farPlane = 10.0f;
    } else {
        D3DXVECTOR3 centre;
        BoundingBox::Centre(box, &centre);
        scene->centre = centre;
        D3DXVECTOR3 direction = camera.target - camera.eye;
        const float length = D3DXVec3Length(&direction);
        if (length > 0.0f)
            direction /= length;
        D3DXVECTOR3 corners[8];
        BoundingBox::Corners(box, corners);
        float nearest = 3.402823466e38f;
        float farthest = -3.402823466e38f;
        for (const D3DXVECTOR3& corner : corners) {
            const D3DXVECTOR3 offset = corner - camera.eye;
            const float distance = D3DXVec3Dot(&offset, &direction);
            nearest = std::min(nearest, distance);
            farthest = std::max(farthest, distance);
        }
        float nearPlane = nearest / 1.1f;
        float farPlane = farthest * 1.1f;
        if (nearPlane < 0.1f) {
            farPlane -= nearPlane;
            nearPlane = 0.01f;
        }
        if (nearPlane >= farPlane)
            farPlane = nearPlane + 1.0f;
        camera.nearPlane = nearPlane;
        camera.farPlane = farPlane;
    }
    camera.windowWidth = scene->viewSize * w;
    camera.windowHeight = scene->viewSize * h;
    const HRESULT made = CreateView(&camera.eye, &camera.target, &camera.up, scene->orthographic, camera.windowWidth,
                                    camera.windowHeight, camera.nearPlane, camera.farPlane, &scene->view);
    if (FAILED(made)) {
        // No view, no frame: the next one makes it. One that memory ran short for is drawn again
        // by the frame timer.
        scene->viewUpdateNeeded = 1;
        if (made == E_OUTOFMEMORY)
            CountFailedFrame(E_OUTOFMEMORY);
    }
    if (scene->viewChanged)
        scene->viewChanged->OnViewChanged();
}

// ---- Back buffer and frames ----

bool tolm3DViewerImpl::CreateBackBufferNow()
{
    // Before the engine runs no back buffer can be made; the first frame makes it.
    if (!m_created)
        return false;
    if (m_backBufferExists) {
        ReleaseBackBuffer(&m_backBuffer);
        m_backBufferExists = 0;
    }
    if (!m_hWnd)
        return false;
    int32_t status = BACKBUFFER_FAILED;
    const HRESULT made = CreateBackBuffer(m_hWnd, &m_backBuffer, &status);
    if (status == BACKBUFFER_OK) {
        m_backBufferExists = 1;
        return true;
    }
    if (m_backBuffer)
        ReleaseBackBuffer(&m_backBuffer);
    // A window without client area gets its back buffer when it is given a size, and one that
    // memory ran short for is a frame that showed nothing: the frame timer draws it again and
    // tells the user when it keeps failing. Any other failure stops drawing for the life of the
    // window.
    if (made == E_OUTOFMEMORY)
        CountFailedFrame(E_OUTOFMEMORY);
    else if (status != BACKBUFFER_NO_CLIENT)
        m_backBufferAllowed = 0;
    return false;
}

void tolm3DViewerImpl::RestartAnimationClock() { m_animationClockStart = ViewerClock().GetTickCount(); }

bool tolm3DViewerImpl::PrepareFrame(RenderParamsStruct_TYP* params)
{
    ViewerScene* scene = m_currentScene;
    if (!m_created || !m_renderingEnabled || !scene || !params)
        return false;
    if (!m_hWnd || !m_backBufferAllowed || !::IsWindow(m_hWnd))
        return false;
    if (!m_backBufferExists && !CreateBackBufferNow())
        return false;

    if (!scene->viewCreated || scene->viewUpdateNeeded)
        SetUpView();
    if (scene->fitPending) {
        scene->fitPending = 0;
        FitAll();
        // The fit moved the camera: this frame is drawn from where it put it (a hidden window's
        // fit draws no frame of its own that would have set the view up).
        if (scene->viewUpdateNeeded)
            SetUpView();
    }
    if (!scene->view)
        return false;

    RenderParamsStruct_TYP::Init(params);
    params->backBuffer = m_backBuffer;
    params->view = scene->view;
    params->background = scene->background;
    params->fog = scene->fog;
    params->mode = m_renderFlags;
    params->headlightWhenNoLights = (scene->lights.empty() && !scene->standardLight) ? 1 : 0;
    params->animatedOut = &scene->animatedFeedback;
    params->redrawOut = &scene->redrawFeedback;
    params->categoryLevel = 3;

    const DWORD now = ViewerClock().GetTickCount();
    const DWORD elapsed = now - m_animationClockStart;
    if (elapsed > scene->animationPeriod)
        m_animationClockStart = now;
    const float seconds = scene->animationSpeed * float(elapsed) / 1000.0f;
    for (Object_* object : scene->objects) {
        if (object)
            ObjectSetAnimationTime(object, seconds);
    }

    CustomizeFrame(params);
    // A frame without all of its standard lights would be drawn in other light.
    return BuildStandardLights();
}

void tolm3DViewerImpl::CustomizeFrame(RenderParamsStruct_TYP*) {}

void tolm3DViewerImpl::ReleaseStandardLights()
{
    for (Light_*& light : m_standardLights) {
        if (light)
            ReleaseLight(&light);
    }
    m_standardLights.clear();
}

bool tolm3DViewerImpl::BuildStandardLights()
{
    ReleaseStandardLights();
    try {
        m_standardLights.reserve(std::size(kStandardLights));
    } catch (const std::bad_alloc&) {
        CountFailedFrame(E_OUTOFMEMORY);
        return false;
    }
    const BoundingBox box = VisibleBox(false);
    const float diagonal = BoundingBox::GetDiagonal(box);
    D3DXVECTOR3 centre(0.0f, 0.0f, 0.0f);
    if (BoundingBox::IsValid(box))
        BoundingBox::Centre(box, &centre);
    for (size_t i = 0; i < std::size(kStandardLights); ++i) {
        LightDescStruct_TYP desc;
        std::memset(&desc, 0, sizeof desc);
        desc.light.Type = D3DLIGHT_POINT;
        desc.light.Range = 1000.0f;
        desc.light.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
        desc.diffuseOn = 1;
        desc.specularOn = 1;
        desc.ambientOn = i == 0 ? 1 : 0;
        desc.intensity = 1.0f;
        desc.castsShadows = 1;
        desc.shadowSharpness = 0.2f;
        SetColour(&desc.light.Diffuse, kStandardLights[i].colour);
        SetColour(&desc.light.Specular, kStandardLights[i].colour);
        const D3DXVECTOR3 position = kStandardLights[i].offset * diagonal;
        D3DXVECTOR3 direction = centre - position;
        const float length = D3DXVec3Length(&direction);
        if (length > 0.0f)
            direction /= length;
        desc.light.Position = position;
        desc.light.Direction = direction;
        Light_* light = nullptr;
        const HRESULT made = CreateLight(&desc, &light);
        if (made < 0 || !light) {
            if (made == E_OUTOFMEMORY)
                CountFailedFrame(E_OUTOFMEMORY);
            ReleaseStandardLights();
            return false;
        }
        D3DXMATRIX translation;
        D3DXMatrixTranslation(&translation, position.x, position.y, position.z);
        LightSetTransform(light, &translation);
        m_standardLights.push_back(light);  // room reserved above
    }
    return true;
}

void tolm3DViewerImpl::OrientHeadlight()
{
    Light_* light = m_defaultLight.Get();
    ViewerScene* scene = m_currentScene;
    if (!light || !scene || !scene->view)
        return;
    ViewParamsStruct_TYP params;
    if (ViewGetParams(scene->view, &params) < 0)
        return;
    const D3DXVECTOR3 eye(params.eye);
    const D3DXVECTOR3 lookAt(params.lookAt);
    float length = 0.0f;
    float azimuth = 0.0f;
    float elevation = 0.0f;
    VectorToPolar(lookAt - eye, &length, &azimuth, &elevation);
    azimuth -= 0.1f;
    elevation -= 0.1f;
    const D3DXVECTOR3 direction(std::cos(azimuth) * std::cos(elevation), std::sin(azimuth) * std::cos(elevation),
                                std::sin(elevation));
    if (D3DXVec3LengthSq(&direction) == 0.0f)
        return;
    D3DXMATRIX transform;
    if (direction == D3DXVECTOR3(0.0f, 0.0f, -1.0f)) {
        D3DXMatrixIdentity(&transform);
        LightSetTransform(light, &transform);
        return;
    }
    LightGetTransform(light, &transform);
    const D3DXVECTOR3 current(-transform._31, -transform._32, -transform._33);
    if (current == direction)
        return;
    const D3DXVECTOR3 back = -direction;
    const D3DXVECTOR3 z(0.0f, 0.0f, 1.0f);
    D3DXVECTOR3 right;
    D3DXVec3Cross(&right, &z, &back);
    if (D3DXVec3LengthSq(&right) == 0.0f)
        return;
    D3DXVec3Normalize(&right, &right);
    D3DXVECTOR3 up;
    D3DXVec3Cross(&up, &back, &right);
    D3DXVec3Normalize(&up, &up);
    transform._11 = right.x, transform._12 = right.y, transform._13 = right.z;
    transform._21 = up.x, transform._22 = up.y, transform._23 = up.z;
    transform._31 = back.x, transform._32 = back.y, transform._33 = back.z;
    LightSetTransform(light, &transform);
}

void tolm3DViewerImpl::Draw(CDC*)
{
    const uint32_t failedBefore = m_failedFrames;
    // The computation prepares frames of its own: it runs before this frame is prepared.
    if (m_currentScene && m_currentScene->shadows && m_shadowJob->IsOutdated(this))
        m_shadowJob->Run(this);
    if (PrepareFrame(&m_renderParams)) {
        ViewerScene* scene = m_currentScene;
        std::vector<Light_*>* lights = &m_standardLights;
        if (m_standardLights.empty() || (!scene->standardLight && !scene->lights.empty()))
            lights = &scene->lights;
        const std::vector<Object_*>& visible = GetVisibleObjects();
        // A paint of part of the window in a frame where only the animation moved redraws that part
        // and what the animated parts cover; the engine draws everything when it cannot.
        RECT client = {};
        ::GetClientRect(m_hWnd, &client);
        RECT covered = {};
        const bool partial = !::IsRectEmpty(&m_paintArea) && ::IntersectRect(&covered, &m_paintArea, &client) &&
                             !::EqualRect(&covered, &client) && OnlyAnimationChanged();
        BackBufferLimitNextFrame(m_backBuffer, partial ? &covered : nullptr);
        HRESULT drawn = S_OK;
        if (visible.empty()) {
            OrientHeadlight();
            drawn = RenderObjects(&m_renderParams, 0, nullptr, 0, nullptr);
        } else {
            drawn = RenderObjects(&m_renderParams, static_cast<uint32_t>(visible.size()),
                                  const_cast<Object_**>(visible.data()), static_cast<uint32_t>(lights->size()),
                                  lights->data());
        }
        if (FrameToDrawAgain(drawn)) {
            // Nothing was shown: the frame is drawn again from the frame timer.
            CountFailedFrame(drawn);
            m_drawnFrameInputs.clear();
        } else {
            m_failedFrames = 0;
            m_failedFramesTold = false;
            m_frameRetry.Reset();
            CollectFrameInputs(m_drawnFrameInputs);
        }
    } else {
        m_drawnFrameInputs.clear();
    }
    EndFrame(true);
    if (m_failedFrames > failedBefore && m_failedFramesTold) {
        // The failures last: the next try waits longer, and the view shows no frame.
        m_frameRetry.RanShort();
        ShowClearedView();
    }
    ViewerScene* scene = m_currentScene;
    if (m_hWnd && scene &&
        (scene->animatedFeedback || scene->redrawFeedback || scene->viewUpdateNeeded || scene->slideshow ||
         m_failedFrames != 0))
        SetFrameTimer();
}

void tolm3DViewerImpl::SetFrameTimer()
{
    // Without the timer the window waits for its paint, which comes as soon as the queue is empty:
    // that paint stands in for the timer's tick (OnPaint).
    m_paintForFrameTimer = !SetTimer(VIEWER_FRAME_TIMER, VIEWER_FRAME_INTERVAL, nullptr);
    if (m_paintForFrameTimer)
        Invalidate(FALSE);
}

bool tolm3DViewerImpl::PaintAsFrameTimerTick()
{
    if (!std::exchange(m_paintForFrameTimer, false) || m_failedFrames == 0)
        return true;
    // The tick's interval (valid meanwhile), cut short by input; then the user is told and the
    // frame tried as a tick of the timer does it, else the paint waits for the next such tick.
    ::ValidateRect(m_hWnd, nullptr);
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, VIEWER_FRAME_INTERVAL, QS_ALLINPUT);
    TellFailedFrames();
    if (m_frameRetry.TryNow()) {
        Invalidate(FALSE);
        return true;
    }
    SetFrameTimer();
    return false;
}

void tolm3DViewerImpl::ShowClearedView()
{
    ViewerScene* scene = m_currentScene;
    if (!m_backBufferExists || !m_backBuffer || !scene)
        return;
    RenderParamsStruct_TYP params;
    RenderParamsStruct_TYP::Init(&params);
    params.backBuffer = m_backBuffer;
    params.background = scene->background;
    params.fog = scene->fog;
    PresentClearedBackBuffer(&params);
}

void tolm3DViewerImpl::CountFailedFrame(HRESULT why)
{
    ++m_failedFrames;
    m_lastFailureMemory = why == E_OUTOFMEMORY;
}

void tolm3DViewerImpl::TellFailedFrames()
{
    // About a second of frames in a row: memory that a moment's work of another program held
    // passes unsaid.
    constexpr uint32_t kFramesBeforeTelling = 30;
    if (m_failedFrames < kFramesBeforeTelling || m_failedFramesTold)
        return;
    m_failedFramesTold = true;
    if (m_lastFailureMemory)
        AfxMessageBox("F\xFCr die 3D-Ansicht reicht der Arbeitsspeicher nicht aus. Sie wird gezeichnet, sobald wieder "
                      "genug frei ist: schlie\xDF" "en Sie dazu andere Programme oder Fenster.",
                      MB_ICONWARNING | MB_OK);
    else
        AfxMessageBox("Die 3D-Ansicht kann zurzeit nicht gezeichnet werden: die Grafikausgabe nimmt ihre "
                      "Zeichenfl\xE4" "che nicht an. Das Zeichnen wird weiter versucht; ein kleineres Fenster kann helfen.",
                      MB_ICONWARNING | MB_OK);
}

namespace {

template <typename T>
void AppendBytes(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

void tolm3DViewerImpl::CollectFrameInputs(std::string& inputs)
{
    inputs.clear();
    ViewerScene* scene = m_currentScene;
    AppendBytes(inputs, scene);
    if (!scene)
        return;
    RECT window = {};
    RECT client = {};
    if (m_hWnd) {
        ::GetWindowRect(m_hWnd, &window);
        ::GetClientRect(m_hWnd, &client);
    }
    AppendBytes(inputs, window);
    AppendBytes(inputs, client);
    AppendBytes(inputs, m_backBuffer);
    AppendBytes(inputs, m_renderFlags);
    AppendBytes(inputs, m_contentVersion);
    const ViewerCamera& camera = scene->camera;
    AppendBytes(inputs, camera.eye);
    AppendBytes(inputs, camera.target);
    AppendBytes(inputs, camera.up);
    AppendBytes(inputs, scene->viewSize);
    AppendBytes(inputs, scene->orthographic);
    AppendBytes(inputs, scene->centre);
    AppendBytes(inputs, scene->fitPending);
    AppendBytes(inputs, scene->background);
    AppendBytes(inputs, scene->backgroundBuilt);
    AppendBytes(inputs, scene->fog);
    AppendBytes(inputs, scene->standardLight);
    AppendBytes(inputs, scene->shadows);
    AppendBytes(inputs, scene->reflections);
    AppendBytes(inputs, scene->clipPlane);
    AppendBytes(inputs, scene->clipReversed);
    AppendBytes(inputs, scene->clipHeight);
    AppendBytes(inputs, scene->roofsHidden);
    AppendBytes(inputs, scene->backdropsShown);
    AppendBytes(inputs, scene->floorMode);
    AppendBytes(inputs, scene->currentFloor);
    AppendBytes(inputs, scene->environment.get());

    // What a derived viewer adds to the render parameters (the values behind its pointers too).
    RenderParamsStruct_TYP params;
    RenderParamsStruct_TYP::Init(&params);
    params.mode = m_renderFlags;
    params.categoryLevel = 3;
    CustomizeFrame(&params);
    AppendBytes(inputs, params);
    if (params.lightFactor)
        AppendBytes(inputs, *params.lightFactor);
    if (params.clipPlane0)
        inputs.append(reinterpret_cast<const char*>(params.clipPlane0), 4 * sizeof(float));

    const std::vector<Object_*>& visible = GetVisibleObjects();
    AppendBytes(inputs, visible.size());
    for (Object_* object : visible) {
        AppendBytes(inputs, object);
        D3DXMATRIX placement;
        if (object && ObjectGetTransform(object, &placement) >= 0)
            AppendBytes(inputs, placement);
    }
    AppendBytes(inputs, scene->lights.size());
    for (Light_* light : scene->lights) {
        AppendBytes(inputs, light);
        LightDescStruct_TYP desc;
        D3DXMATRIX transform;
        if (light && LightGetDescription(light, &desc) >= 0)
            AppendBytes(inputs, desc);
        if (light && LightGetTransform(light, &transform) >= 0)
            AppendBytes(inputs, transform);
    }
}

bool tolm3DViewerImpl::FrameNeedsDrawing()
{
    ViewerScene* scene = m_currentScene;
    if (m_drawnFrameInputs.empty() || !scene)
        return true;
    // Animated objects, a spin, the render pass's own wish for another frame and the slideshow
    // change the picture with time.
    if (m_animationNesting != 0 || scene->animatedFeedback || scene->redrawFeedback || scene->slideshow ||
        scene->spin[0] != 0.0f || scene->spin[1] != 0.0f)
        return true;
    CollectFrameInputs(m_frameInputsScratch);
    return m_frameInputsScratch != m_drawnFrameInputs;
}

bool tolm3DViewerImpl::OnlyAnimationChanged()
{
    ViewerScene* scene = m_currentScene;
    if (m_drawnFrameInputs.empty() || !scene || scene->redrawFeedback || scene->slideshow || scene->spin[0] != 0.0f ||
        scene->spin[1] != 0.0f)
        return false;
    CollectFrameInputs(m_frameInputsScratch);
    return m_frameInputsScratch == m_drawnFrameInputs;
}

bool tolm3DViewerImpl::EndFrame(bool markDirty)
{
    ReleaseStandardLights();
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return false;
    // A frame that failed showed nothing: it is not counted as drawn, so that what
    // waits for a picture (the frame statistics' users) waits for the frame that shows one.
    if (m_failedFrames == 0)
        ++m_frameCount;
    if (markDirty)
        scene->viewUpdateNeeded = 1;
    const DWORD now = ViewerClock().GetTickCount();
    if (m_lastStepTick == 0)
        m_lastStepTick = now;
    if (scene->spin[0] != 0.0f || scene->spin[1] != 0.0f) {
        const float dt = float(now - m_lastStepTick);
        scene->camera.Orbit(scene->centre, scene->spin[0] / 200.0f * dt, scene->spin[1] / 200.0f * dt);
        scene->viewUpdateNeeded = 1;
    }
    m_lastStepTick = now;
    return true;
}

// ---- Painting and timers ----

void tolm3DViewerImpl::OnPaint()
{
    if (!PaintAsFrameTimerTick())
        return;
    // A paint whose DC memory ran short for is a frame that showed nothing: the window is validated,
    // as a failed paint is, and the frame timer draws it again.
    std::optional<CPaintDC> dc;
    try {
        dc.emplace(this);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    if (!dc) {
        ::ValidateRect(m_hWnd, nullptr);
        CountFailedFrame(E_OUTOFMEMORY);
        SetFrameTimer();
        return;
    }
    m_paintArea = dc->m_ps.rcPaint;
    PaintToDC(&*dc);
    ::SetRectEmpty(&m_paintArea);
}

LRESULT tolm3DViewerImpl::OnPrintClient(WPARAM wParam, LPARAM)
{
    CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
    PaintToDC(dc);
    return 0;
}

void tolm3DViewerImpl::PaintToDC(CDC* dc)
{
    RECT rect = {};
    if (m_hWnd)
        ::GetWindowRect(m_hWnd, &rect);
    if (!::EqualRect(&rect, &m_lastWindowRect)) {
        m_lastWindowRect = rect;
        CreateBackBufferNow();
        if (m_currentScene)
            m_currentScene->viewUpdateNeeded = 1;
    }
    Draw(dc);
}

void tolm3DViewerImpl::OnSize(UINT, int, int)
{
    ::SetRectEmpty(&m_lastWindowRect);
    CreateBackBufferNow();
    if (m_currentScene)
        m_currentScene->viewUpdateNeeded = 1;
    Invalidate(FALSE);
    RenderNow();
}

void tolm3DViewerImpl::OnWindowPosChanged(WINDOWPOS*)
{
    ::SetRectEmpty(&m_lastWindowRect);
    CreateBackBufferNow();
    if (m_currentScene && m_currentScene->backgroundFromParent)
        SetBackgroundFromParent();
    if (m_currentScene)
        m_currentScene->viewUpdateNeeded = 1;
    Invalidate(FALSE);
    RenderNow();
}

void tolm3DViewerImpl::RenderNow()
{
    if (!m_hWnd || !m_currentScene || !m_currentScene->renderNowAllowed)
        return;
    // A window that is not shown keeps no picture: it is drawn when it shows (its paint).
    if (!::IsWindowVisible(m_hWnd))
        return;
    CDC* dc = GetDC();
    Draw(dc);
    ReleaseDC(dc);
}

void tolm3DViewerImpl::OnTimer(UINT_PTR id)
{
    if (id == VIEWER_FRAME_TIMER) {
        if (m_failedFrames != 0) {
            // The last frame failed and showed nothing: drawn again whatever else changed, at ever
            // fewer ticks once the user was told that the failures last. The timer runs on (the
            // frame sets it again without taking memory).
            TellFailedFrames();
            if (m_frameRetry.TryNow())
                Invalidate(FALSE);
        } else if (m_repaintOnTimer && FrameNeedsDrawing()) {
            // An unchanged frame is not drawn again; the timer runs on for the next change. A frame
            // that is drawn sets it again as far as it needs the next. When only the animation
            // moves, the area its parts covered is what needs painting (at least a pixel, so that
            // the frame comes when they covered none), and the frame adds where they go.
            KillTimer(VIEWER_FRAME_TIMER);
            RECT moved = {};
            if (m_backBufferExists && OnlyAnimationChanged() &&
                SUCCEEDED(BackBufferGetAnimatedArea(m_backBuffer, &moved))) {
                if (::IsRectEmpty(&moved))
                    ::SetRect(&moved, 0, 0, 1, 1);
                InvalidateRect(&moved, FALSE);
            } else {
                Invalidate(FALSE);
            }
        }
    } else if (id == VIEWER_WALK_TIMER) {
        WalkStep();
    }
    Default();
}

void tolm3DViewerImpl::BeginAnimation()
{
    if (m_animationNesting++ != 0 || !m_hWnd)
        return;
    // A timer that memory ran short for is not running: the frames that ask for the next set it.
    if (!m_frameTimerRunning)
        m_frameTimerRunning = SetTimer(VIEWER_FRAME_TIMER, VIEWER_FRAME_INTERVAL, nullptr) != 0 ? 1 : 0;
    if (m_currentScene)
        m_currentScene->viewUpdateNeeded = 1;
    Invalidate(FALSE);
}

void tolm3DViewerImpl::EndAnimation()
{
    if (m_animationNesting != 0)
        --m_animationNesting;
    if (m_animationNesting == 0 && m_hWnd && m_frameTimerRunning) {
        m_frameTimerRunning = 0;
        KillTimer(VIEWER_FRAME_TIMER);
    }
}

void tolm3DViewerImpl::SetRepaintOnTimer(BYTE repaint)
{
    m_repaintOnTimer = repaint;
    if (!m_hWnd)
        return;
    KillTimer(VIEWER_FRAME_TIMER);
    if (repaint) {
        SetTimer(VIEWER_FRAME_TIMER, VIEWER_FRAME_INTERVAL, nullptr);
        Invalidate(FALSE);
    } else {
        SetTimer(VIEWER_FRAME_TIMER, VIEWER_IDLE_FRAME_INTERVAL, nullptr);
    }
}

// ---- Factories ----

tolm3DViewerImpl* CreateViewerWindow(const RECT& rect, CWnd* parent, UINT id, DWORD style)
{
    auto* viewer = new tolm3DViewerImpl();
    if (!viewer->Create(nullptr, nullptr, style, rect, parent, id)) {
        delete viewer;
        return nullptr;
    }
    return viewer;
}

tolm3DViewerImpl* CreateViewer() { return new tolm3DViewerImpl(); }
