/*
 * Puts the player's control and engine into a headless test program and builds the boxes, lights,
 * viewpoints and project files the tests work on. WhenModal and MessageBoxCapture only leave
 * something in the one application object, whose overrides act on it later, when a dialog opens or
 * a message box is requested. The fixtures build on each other: each SetUp runs its base first,
 * while on the way down the engine references go before the control, the windows and finally the
 * engine. Box and Light enter each handle in a list for ReleaseHandles, which has to run while the
 * engine is alive.
 */
#include "PlayerTestSupport.h"

#include "comctl/CommCtrl.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/Light_.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "player/app/CInternetControl3D.h"
#include "player/app/InternetControlApp.h"
#include "player/viewer/ViewerScene.h"
#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/ReadR3E.h"
#include "gdiplus/GdiplusStartup.h"
#include "mfc/Afx.h"
#include "win32/controls/Controls.h"
#include "win32/gdi/Gdi.h"
#include "win32/user/Input.h"

#include <cstring>
#include <functional>
#include <fstream>
#include <vector>

namespace playertest {

namespace {

// The player's application for the tests; a message box fails the test instead of showing.
class CTestApp : public InternetControlApp {
public:
    void OnModalDialogBegin(CDialog* dialog) override
    {
        InternetControlApp::OnModalDialogBegin(dialog);
        // The slot is looked at only when a dialog begins, so WhenModal has to be called before
        // the dialog is opened.
        if (!modalAction)
            return;
        modalDialog = dialog;
        // The dialog's window comes with its modal loop, where this timer fires.
        modalTimer = ::SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR, DWORD) {
            // The callback can capture nothing, as it has to convert to a plain function pointer,
            // so it finds its state through the application object.
            CTestApp& app = static_cast<CTestApp&>(*AfxGetApp());
            // Returning here leaves the timer running, so the next tick tries again until the
            // window exists.
            if (!app.modalDialog || !app.modalDialog->m_hWnd || !app.modalAction)
                return;
            ::KillTimer(nullptr, app.modalTimer);
            // The slot is emptied before the action runs, so the action can itself call WhenModal
            // for a following dialog without having that entry erased afterwards.
            auto action = std::move(app.modalAction);
            app.modalAction = nullptr;
            action(app.modalDialog);
        });
    }
    void OnModalDialogEnd(CDialog* dialog) override
    {
        // Cleared so that a late timer tick finds no dialog to act on.
        modalDialog = nullptr;
        InternetControlApp::OnModalDialogEnd(dialog);
    }

    std::function<void(CDialog*)> modalAction;
    CDialog* modalDialog = nullptr;
    UINT_PTR modalTimer = 0;

    // Answers IDOK on both paths. A null prompt becomes an empty string, because a std::string
    // must not be built from null.
    int DoMessageBox(LPCSTR prompt, UINT, UINT) override
    {
        if (capture) {
            capture->texts.push_back(prompt ? prompt : "");
            return IDOK;
        }
        ADD_FAILURE() << "message box: " << (prompt ? prompt : "");
        return IDOK;
    }
    MessageBoxCapture* capture = nullptr;
} theApp;

// GDI+ for the whole program (the player's viewer window starts it; the tests' windows may come
// without one).
struct GdiplusSession {
    // The session object is defined after theApp, so GDI+ starts after the application object is
    // built and shuts down before it is destroyed.
    GdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
    }
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(token); }
    ULONG_PTR token = 0;
} gdiplusSession;

}  // namespace

// There is a single slot, so captures are not meant to overlap: a second one takes over, and its
// end leaves none in place.
MessageBoxCapture::MessageBoxCapture()
{
    theApp.capture = this;
}

MessageBoxCapture::~MessageBoxCapture()
{
    theApp.capture = nullptr;
}

void WhenModal(std::function<void(CDialog*)> action)
{
    theApp.modalAction = std::move(action);
}

void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        // Runs MFC's pretranslation first, as its own message loop does; a message consumed there
        // must not be dispatched again.
        if (AfxPreTranslateMessage(&m))
            continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// Only injects the input and does not pump, so the caller runs Pump to have queued messages
// handled.
void ClickAt(int x, int y)
{
    korvelin::user::InjectMouseMove(x, y);
    korvelin::user::InjectMouseButton(0, true);
    korvelin::user::InjectMouseButton(0, false);
}

void PressKey(BYTE vk, char ch)
{
    korvelin::user::InjectKey(vk, true, ch);
    korvelin::user::InjectKey(vk, false);
}

DWORD PixelOf(HWND window, int x, int y)
{
    HBITMAP shot = korvelin::headless::Screenshot(window);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    COLORREF c = GetPixel(dc, x, y);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
    // COLORREF keeps red in the lowest byte, so pure red is 0x0000FF there and becomes 0xFF0000
    // here. Outside the bitmap GetPixel returns CLR_INVALID, which would come out as white.
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

PlayerTest::PlayerTest() : config("XDG_CONFIG_HOME", home.host("config")), data("XDG_DATA_HOME", home.host("data")) {}

void PlayerTest::SetUp()
{
    backend = korvelin::headless::Install(1600, 1000);
    korvelin::controls::RegisterStandardControls();
    InitCommonControls();
}

void PlayerTest::TearDown()
{
    std::vector<HWND> tops;
    EnumWindows(
        [](HWND h, LPARAM p) {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tops));
    // Destroying a window takes the windows it owns along, so a handle collected earlier may
    // already be gone.
    for (HWND h : tops)
        if (IsWindow(h))
            DestroyWindow(h);
    ReleaseCapture();
    Pump();
    // When the lock count drops back to zero MFC deletes its temporary window wrappers, so none is
    // carried into the next test.
    AfxLockTempMaps();
    AfxUnlockTempMaps();
}

void EngineTest::SetUp()
{
    PlayerTest::SetUp();
    SetViewerClock(&clock);
}

void EngineTest::ReleaseHandles()
{
    // While the engine runs: its release functions do nothing once it stopped.
    for (Object_*& object : objects)
        ReleaseObject(&object);
    // Emptied so that a second call does nothing: ControlTest::TearDown releases early, and
    // EngineTest::TearDown calls this again.
    objects.clear();
    for (Light_*& light : lights)
        ReleaseLight(&light);
    lights.clear();
}

void EngineTest::TearDown()
{
    ReleaseHandles();
    PlayerTest::TearDown();
    // Repeats until the globals are gone, however many starts are still open.
    while (g_pAllGlobals)
        TVStop();
    // The clock is a member of the fixture, so the viewer must let go of it before the fixture is
    // destroyed.
    SetViewerClock(nullptr);
}

Object_* EngineTest::Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    // The bits of the corner number pick the coordinates: bit 0 for x, bit 1 for y, bit 2 for z.
    // Corner 5 (binary 101) is x1, y0, z1 with texture coordinates 1, 0.
    std::vector<float> vertices;
    for (int i = 0; i < 8; ++i)
        vertices.insert(vertices.end(), {i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0, float(i & 1),
                                         float((i >> 1) & 1)});
    const uint32_t sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<uint32_t> indices;
    // Splits each side into two triangles along its first diagonal: {0, 2, 3, 1} gives 0, 2, 3 and
    // 0, 3, 1. Six sides make the 12 faces stated below.
    for (const auto& side : sides)
        indices.insert(indices.end(), {side[0], side[1], side[2], side[0], side[2], side[3]});
    ModelPart part;
    std::memset(&part, 0, sizeof part);
    part.faceCount = 12;
    part.sourceId[1] = part.sourceId[2] = -1;
    // Starts as a failure, so the check below also catches a constructor that never reports.
    HRESULT status = E_FAIL;
    auto* model = new Model_(false, vertices.data(), nullptr, 8, indices.data(), 12, &part, 1, nullptr, nullptr, &status,
                             false, 0, 0, nullptr, false);
    EXPECT_EQ(S_OK, status);
    Object_* object = nullptr;
    EXPECT_EQ(S_OK, CreateObject(model, &object, nullptr));
    // Gives up the test's own reference, leaving the model to the object.
    model->Release();
    objects.push_back(object);
    return object;
}

Light_* EngineTest::Light()
{
    LightDescStruct_TYP desc;
    LightDescSetDefaults(&desc);
    desc.light.Type = D3DLIGHT_DIRECTIONAL;
    desc.light.Direction = D3DVECTOR{0.0f, 0.0f, -1.0f};
    Light_* light = nullptr;
    EXPECT_EQ(S_OK, CreateLight(&desc, &light));
    lights.push_back(light);
    return light;
}

void ControlTest::SetUp()
{
    EngineTest::SetUp();
    ASSERT_TRUE(parent.CreateEx(0, AfxWndClassName(), "parent", WS_POPUP | WS_VISIBLE, 100, 100, 600, 500, nullptr,
                                nullptr));
    control = new CInternetControl3D(nullptr);
    ASSERT_TRUE(control->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 500), &parent, 0));
    Pump();
}

void ControlTest::TearDown()
{
    ReleaseHandles();
    // A failed assertion in SetUp can leave the control null or without a window, hence both
    // checks.
    if (control) {
        if (control->m_hWnd)
            control->DestroyWindow();
        delete control;
        control = nullptr;
    }
    if (parent.GetSafeHwnd())
        parent.DestroyWindow();
    EngineTest::TearDown();
}

ViewerScene& ControlTest::Scene()
{
    return *control->GetCurrentScene();
}

bool WriteProject(const std::string& hostPath, const ProjectContent& content, const GUID* producer)
{
    t3dR3EParams params = {};
    params.startView = content.startView;
    params.viewpoints = content.viewpoints.empty() ? nullptr : content.viewpoints.data();
    params.viewpointCount = static_cast<uint32_t>(content.viewpoints.size());
    params.lightSettings = content.lightSettings.categoryLevel ? &content.lightSettings : nullptr;
    params.floorTables = content.floorTables.floors.empty() ? nullptr : &content.floorTables;
    // Declared outside the if because params keeps its address until WriteR3E has run.
    RenderParamsStruct_TYP scene = {};
    if (content.environment)
        params.scene = &scene;
    // A part is announced only if it has content: viewpoints alone give just
    // R3E_PARAMS_VIEWPOINTS. Light settings count from a nonzero categoryLevel, floor tables from
    // at least one named floor.
    params.flags = (content.startView.present ? R3E_PARAMS_START_VIEW : 0) |
                   (params.viewpoints ? R3E_PARAMS_VIEWPOINTS : 0) | (params.lightSettings ? R3E_PARAMS_LIGHT_SETTINGS : 0) |
                   (params.scene ? R3E_PARAMS_SCENE : 0) | (params.floorTables ? R3E_PARAMS_FLOOR_TABLES : 0);
    const GUID* const* accepted = AfxGetApp() ? static_cast<InternetControlApp*>(AfxGetApp())->GetAcceptedProducerIds()
                                              : nullptr;
    // Without an application there is no accepted list, so the caller must then pass a producer.
    const GUID& id = producer ? *producer : *accepted[0];
    uint8_t* block = nullptr;
    uint32_t size = 0;
    if (WriteR3E(content.objects.data(), static_cast<uint32_t>(content.objects.size()), content.lights.data(),
                 static_cast<uint32_t>(content.lights.size()), &params, &block, &size, nullptr, id, nullptr) != S_OK)
        return false;
    std::ofstream(hostPath, std::ios::binary).write(reinterpret_cast<const char*>(block), size);
    FreeR3EBuffer(&block);
    return true;
}

R3EViewpoint Viewpoint(const char* name, float eyeX, float eyeY, float eyeZ)
{
    // The target is the origin and up is z, so an eye on the z axis would look along the up vector
    // and leave the view without a defined orientation.
    R3EViewpoint viewpoint;
    viewpoint.name = name;
    viewpoint.camera.eye = D3DVECTOR{eyeX, eyeY, eyeZ};
    viewpoint.camera.lookAt = D3DVECTOR{0.0f, 0.0f, 0.0f};
    viewpoint.camera.up = D3DVECTOR{0.0f, 0.0f, 1.0f};
    viewpoint.camera.windowLeft = viewpoint.camera.secondLeft = -1.0f;
    viewpoint.camera.windowRight = viewpoint.camera.secondRight = 1.0f;
    viewpoint.camera.windowTop = viewpoint.camera.secondTop = 1.0f;
    viewpoint.camera.windowBottom = viewpoint.camera.secondBottom = -1.0f;
    viewpoint.camera.nearPlane = 0.1f;
    viewpoint.camera.farPlane = 1000.0f;
    return viewpoint;
}

}  // namespace playertest
