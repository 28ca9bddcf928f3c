/*
 * Builds a fresh viewer window for each test, feeds it input and removes it again afterwards. The
 * input helpers inject an event and then pump the message queue, so the viewer's handlers have run
 * by the time a helper returns. Boxes are made as a model wrapped in an object, and the fixture
 * holds one reference to each object until teardown.
 */
#include "ViewerFixture.h"

#include "engine/core/AllGlobals_.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "win32/user/Input.h"
#include "win32/user/MessageQueue.h"
#include "win32/kernel/Time.h"
#include "win32/user/User.h"

#include <cstring>

namespace viewertest {

void Pump()
{
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
}

// Dispatches before comparing, so the timer's handler has already run when this returns true. The
// limit is measured in system time, since the test clock stands still.
bool WaitForTimer(HWND window, UINT_PTR id, DWORD limit)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG message;
        while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
            if (message.message == WM_TIMER && message.hwnd == window && message.wParam == id)
                return true;
        }
        // Unsigned subtraction stays right when the tick count wraps, and the check below keeps
        // limit - waited from going under zero.
        const DWORD waited = ::GetTickCount() - start;
        if (waited >= limit)
            return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, limit - waited, QS_ALLINPUT);
    }
}

void ViewerTest::SetUp()
{
    backend = korvelin::headless::Install(1600, 1000);
    // Set before the viewer exists, so that its creation cannot read another clock.
    SetViewerClock(&clock);
    ASSERT_TRUE(parent.CreateEx(0, AfxWndClassName(), "parent", WS_POPUP | WS_VISIBLE, 100, 100, 600, 500, nullptr,
                                nullptr));
    viewer = new TestViewer();
    ASSERT_TRUE(viewer->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(50, 40, 50 + kWidth, 40 + kHeight),
                               &parent, 1));
    Pump();
}

void ViewerTest::TearDown()
{
    for (Object_*& object : objects)
        ReleaseObject(&object);
    objects.clear();
    ::ReleaseCapture();
    // Null when SetUp stopped at the parent window's assertion.
    if (viewer) {
        viewer->DestroyWindow();
        delete viewer;
    }
    if (parent.GetSafeHwnd())
        parent.DestroyWindow();
    Pump();
    while (g_pAllGlobals)
        TVStop();
    // The clock is a member of the fixture, so the pointer must not outlive this test.
    SetViewerClock(nullptr);
    // Key state belongs to the window layer; a key left down by a failed test would reach the
    // next.
    for (BYTE key : {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_PRIOR, VK_NEXT, VK_SHIFT})
        korvelin::user::InjectKey(key, false);
    Pump();
}

Model_* ViewerTest::BoxModel(const D3DXVECTOR3& lo, const D3DXVECTOR3& hi)
{
    std::vector<float> vertices;
    // The bits of i pick the corner: 5 is binary 101, so high x, low y, high z.
    for (int i = 0; i < 8; ++i)
        vertices.insert(vertices.end(),
                        {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z, float(i & 1), float((i >> 1) & 1)});
    // Corners run counter-clockwise seen from outside, so each face normal points outwards.
    const uint32_t sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<uint32_t> indices;
    // {0, 2, 3, 1} becomes triangles 0-2-3 and 0-3-1; six sides give the 12 faces.
    for (const auto& s : sides)
        indices.insert(indices.end(), {s[0], s[1], s[2], s[0], s[2], s[3]});
    ModelPart part;
    std::memset(&part, 0, sizeof part);
    part.faceCount = 12;
    part.sourceId[1] = part.sourceId[2] = -1;
    HRESULT status = E_FAIL;
    auto* model = new Model_(false, vertices.data(), nullptr, 8, indices.data(), 12, &part, 1, nullptr, nullptr, &status,
                             false, 0, 0, nullptr, false);
    EXPECT_EQ(S_OK, status);
    return model;
}

Object_* ViewerTest::Box(const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum)
{
    Model_* model = BoxModel(minimum, maximum);
    Object_* object = nullptr;
    EXPECT_EQ(S_OK, CreateObject(model, &object, nullptr));
    // Drops the creation reference, leaving the model to the object.
    model->Release();
    objects.push_back(object);
    return object;
}

Object_* ViewerTest::AddCube()
{
    Object_* object = Box(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
    viewer->AddObjects(&object, 1, nullptr);
    return object;
}

D3DXVECTOR3 ViewerTest::Eye()
{
    D3DXVECTOR3 eye;
    viewer->GetCamera(&eye, nullptr, nullptr);
    return eye;
}

D3DXVECTOR3 ViewerTest::Target()
{
    D3DXVECTOR3 target;
    viewer->GetCamera(nullptr, &target, nullptr);
    return target;
}

POINT ViewerTest::ScreenPoint(int x, int y)
{
    POINT point = {x, y};
    ::ClientToScreen(viewer->GetSafeHwnd(), &point);
    return point;
}

void ViewerTest::MoveTo(POINT point)
{
    korvelin::user::InjectMouseMove(point.x, point.y);
    Pump();
}

// Acts at the pointer's last position, so call MoveTo first; 0 is left, 1 right.
void ViewerTest::Button(int button, bool down)
{
    korvelin::user::InjectMouseButton(button, down);
    Pump();
}

void ViewerTest::Key(BYTE key, bool down)
{
    korvelin::user::InjectKey(key, down);
    Pump();
}

}  // namespace viewertest
