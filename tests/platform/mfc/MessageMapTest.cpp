/*
 * Checks how message maps find handlers, first on plain command targets and then on real windows.
 * The targets and windows append a line to a log in each handler of interest, so a test compares
 * both which handlers ran and in what order. The window tests send messages synchronously and read
 * results, logs and recorded message boxes straight afterwards. They also cover notifications
 * reflected from a parent to its child, and the permanent, temporary and subclassed ties between
 * handles and objects.
 */
#include "MfcTestSupport.h"

using namespace mfctest;

namespace {

constexpr UINT ID_OPEN = 0x8001;
constexpr UINT ID_EX = 0x8002;
constexpr UINT ID_BASE_ONLY = 0x8003;
constexpr UINT ID_ROUTED = 0x8004;
// Both ends belong to the range, so it holds 17 commands with offsets 0 to 16.
constexpr UINT ID_RANGE_FIRST = 0x8100;
constexpr UINT ID_RANGE_LAST = 0x8110;

// Records what an update handler decided.
class RecordingCmdUI : public CCmdUI {
public:
    // Setting m_bEnableChanged tells DoUpdate that the handler has decided. Without it DoUpdate
    // would go on to choose the state by whether a command handler exists, and overwrite this one.
    void Enable(BOOL bOn) override
    {
        enabled = bOn;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int nCheck) override { check = nCheck; }
    void SetText(LPCSTR text) override { this->text = text; }
    // -1 stands for "not called", which differs from both FALSE and TRUE.
    int enabled = -1;
    int check = -1;
    std::string text;
};

// Holds the log for the derived class as well, so an entry shows which of the two classes
// answered.
class CBaseTarget : public CCmdTarget {
public:
    std::vector<std::string> log;
    void OnBaseOnly() { log.push_back("base-only"); }
    void OnOpen() { log.push_back("base-open"); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseTarget, CCmdTarget)
    ON_COMMAND(ID_BASE_ONLY, &CBaseTarget::OnBaseOnly)
    ON_COMMAND(ID_OPEN, &CBaseTarget::OnOpen)
END_MESSAGE_MAP()

class CTarget : public CBaseTarget {
public:
    // TRUE makes OnEx answer FALSE, which means not handled.
    BOOL passEx = FALSE;
    BOOL routeUpdate = FALSE;
    void OnOpen() { log.push_back("open"); }
    // The return value decides the routing: TRUE ends it, FALSE lets the search go on. ID_EX logs
    // "ex 0".
    BOOL OnEx(UINT id)
    {
        log.push_back("ex " + std::to_string(id - ID_EX));
        return !passEx;
    }
    void OnRange(UINT id) { log.push_back("range " + std::to_string(id - ID_RANGE_FIRST)); }
    // Never calls Enable, so the state is left for DoUpdate to settle.
    void OnUpdateOpen(CCmdUI* pCmdUI)
    {
        if (routeUpdate) pCmdUI->ContinueRouting();
        else pCmdUI->SetText("Öffnen");
    }
    // Even offsets are enabled and only offset 4 is checked: 4 gives enabled and checked, 5 gives
    // neither.
    void OnUpdateRange(CCmdUI* pCmdUI)
    {
        UINT n = pCmdUI->m_nID - ID_RANGE_FIRST;
        pCmdUI->Enable(n % 2 == 0);
        pCmdUI->SetCheck(n == 4);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTarget, CBaseTarget)
    ON_COMMAND(ID_OPEN, &CTarget::OnOpen)
    ON_COMMAND_EX(ID_EX, &CTarget::OnEx)
    ON_COMMAND_EX(ID_ROUTED, &CTarget::OnEx)
    ON_COMMAND_RANGE(ID_RANGE_FIRST, ID_RANGE_LAST, &CTarget::OnRange)
    ON_UPDATE_COMMAND_UI(ID_OPEN, &CTarget::OnUpdateOpen)
    ON_UPDATE_COMMAND_UI_RANGE(ID_RANGE_FIRST, ID_RANGE_LAST, &CTarget::OnUpdateRange)
END_MESSAGE_MAP()

TEST(MessageMapTest, CommandsFindTheirEntryInTheClassOrItsBase)
{
    CTarget target;
    struct Case {
        UINT id;
        BOOL handled;
        const char* logged;
    } cases[] = {
        {ID_OPEN, TRUE, "open"},            // the derived entry hides the base's
        {ID_BASE_ONLY, TRUE, "base-only"},  // found in the base map
        {ID_EX, TRUE, "ex 0"},
        {ID_RANGE_FIRST + 3, TRUE, "range 3"},
        {ID_RANGE_LAST, TRUE, "range 16"},
        {ID_RANGE_LAST + 1, FALSE, nullptr},
    };
    // The last two cases mark the edge of the range: 0x8110 is offset 16 and handled, 0x8111 finds
    // no entry in either map.
    for (const Case& c : cases) {
        target.log.clear();
        EXPECT_EQ(c.handled, target.OnCmdMsg(c.id, CN_COMMAND, nullptr, nullptr)) << std::hex << c.id;
        if (c.logged) EXPECT_EQ(std::vector<std::string>{c.logged}, target.log);
        else EXPECT_TRUE(target.log.empty());
    }
    // An _EX handler that answers FALSE lets the command go on.
    target.passEx = TRUE;
    // The handler does run, but its FALSE becomes the result because no other entry takes ID_EX.
    EXPECT_FALSE(target.OnCmdMsg(ID_EX, CN_COMMAND, nullptr, nullptr));
    // Asking for a handler does not run it.
    AFX_CMDHANDLERINFO info{nullptr, nullptr};
    target.log.clear();
    // With a handler info passed, OnCmdMsg fills in the target and returns TRUE instead of calling
    // the handler, so the log stays empty.
    EXPECT_TRUE(target.OnCmdMsg(ID_RANGE_FIRST, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(&target, info.pTarget);
    EXPECT_TRUE(target.log.empty());
}

TEST(MessageMapTest, UpdateHandlersAndDisablingWithoutHandler)
{
    CTarget target;
    for (UINT id = ID_RANGE_FIRST; id <= ID_RANGE_FIRST + 5; ++id) {
        RecordingCmdUI ui;
        ui.m_nID = id;
        // The last argument asks DoUpdate to disable items without a handler. It does not matter
        // here, since OnUpdateRange always calls Enable.
        EXPECT_TRUE(ui.DoUpdate(&target, TRUE));
        EXPECT_EQ((id - ID_RANGE_FIRST) % 2 == 0, ui.enabled) << id;
        EXPECT_EQ(id - ID_RANGE_FIRST == 4 ? 1 : 0, ui.check);
    }
    // A command handler without an update handler keeps the item enabled; no handler at all
    // disables it; a handler that routes on counts as none.
    struct Case {
        UINT id;
        BOOL route;
        int enabled;
        const char* text;
    } cases[] = {
        {ID_BASE_ONLY, FALSE, TRUE, ""},
        {0x8FFF, FALSE, FALSE, ""},
        {ID_OPEN, FALSE, TRUE, "Öffnen"},  // the text only: enabled for its command handler
        {ID_OPEN, TRUE, TRUE, ""},
    };
    // In the last case OnUpdateOpen routes on and sets no text, yet the item is enabled because
    // ID_OPEN still has a command handler. 0x8FFF has neither kind of handler and is disabled.
    for (const Case& c : cases) {
        target.routeUpdate = c.route;
        RecordingCmdUI ui;
        ui.m_nID = c.id;
        ui.DoUpdate(&target, TRUE);
        EXPECT_EQ(c.enabled, ui.enabled) << std::hex << c.id;
        EXPECT_EQ(c.text, ui.text);
    }
}

// A window with handlers of window messages, a registered message and commands.
UINT g_registered = RegisterWindowMessageA("MfcTest.Registered");

class CProbeWnd : public CWnd {
public:
    std::vector<std::string> log;
    BOOL throwOnCreate = FALSE;
    BOOL disableCommand = FALSE;
    // Logs before it may throw, so the attempt is recorded even when the creation fails.
    int OnCreate(LPCREATESTRUCT lpcs)
    {
        log.push_back(std::string("create ") + lpcs->lpszName);
        if (throwOnCreate) AfxThrowResourceException();
        return CWnd::OnCreate(lpcs);
    }
    void OnSize(UINT, int cx, int cy) { log.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy)); }
    // The sum shows that both parameters arrive and that the return value gets back to the sender:
    // 3 and 4 give 7.
    LRESULT OnPrivate(WPARAM wParam, LPARAM lParam) { return static_cast<LRESULT>(wParam + lParam); }
    LRESULT OnRegistered(WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam * 2); }
    void OnOpen() { log.push_back("open"); }
    void OnFail() { AfxThrowNotSupportedException(); }
    // Also consulted when the command itself arrives, not only when a menu is shown.
    void OnUpdateOpen(CCmdUI* pCmdUI) { pCmdUI->Enable(!disableCommand); }
    // The last call the object gets for its window. It must not delete the object, because the
    // tests keep theirs on the stack.
    void PostNcDestroy() override { log.push_back("post-nc-destroy"); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_MESSAGE(WM_USER + 5, &CProbeWnd::OnPrivate)
    ON_REGISTERED_MESSAGE(g_registered, &CProbeWnd::OnRegistered)
    ON_COMMAND(ID_OPEN, &CProbeWnd::OnOpen)
    ON_COMMAND(ID_EX, &CProbeWnd::OnFail)
    ON_UPDATE_COMMAND_UI(ID_OPEN, &CProbeWnd::OnUpdateOpen)
END_MESSAGE_MAP()

class MessageMapWindowTest : public FrameworkTest {};

TEST_F(MessageMapWindowTest, WindowMessagesReachTheirHandlers)
{
    CProbeWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "probe", WS_OVERLAPPED | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr));
    EXPECT_EQ(&wnd, CWnd::FromHandlePermanent(wnd.m_hWnd));
    ASSERT_FALSE(wnd.log.empty());
    EXPECT_EQ("create probe", wnd.log.front());
    // Creation may log sizes of its own after "create probe"; they are dropped so that the next
    // check sees the resize alone.
    wnd.log.clear();
    wnd.SetWindowPos(nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    wnd.GetClientRect(&client);
    // WM_SIZE carries the client size, which the window frame makes smaller than 300 by 150, so
    // the expected text is built from the actual client rectangle.
    EXPECT_EQ((std::vector<std::string>{"size " + std::to_string(client.right) + "x" + std::to_string(client.bottom)}), wnd.log);
    EXPECT_EQ(7, wnd.SendMessage(WM_USER + 5, 3, 4));
    EXPECT_EQ(42, wnd.SendMessage(g_registered, 21, 0));

    // A menu command is checked against its update handler first.
    wnd.log.clear();
    wnd.SendMessage(WM_COMMAND, ID_OPEN);
    wnd.disableCommand = TRUE;
    wnd.SendMessage(WM_COMMAND, ID_OPEN);
    // A single "open" for two commands: the second was dropped because the update handler disabled
    // it.
    EXPECT_EQ(std::vector<std::string>{"open"}, wnd.log);

    // An exception in a handler is reported and the message is done.
    wnd.SendMessage(WM_COMMAND, ID_EX);
    ASSERT_EQ(1u, App().boxes.size());
    EXPECT_EQ("An unsupported operation was attempted.", App().boxes[0].text);

    // Cleared so that the log shows only what the destruction adds.
    wnd.log.clear();
    wnd.DestroyWindow();
    EXPECT_EQ(std::vector<std::string>{"post-nc-destroy"}, wnd.log);
    EXPECT_EQ(nullptr, wnd.m_hWnd);
}

// The exception leaves OnCreate, but CreateEx turns it into a FALSE result. PostNcDestroy still
// runs, which matters to a class that frees itself there.
TEST_F(MessageMapWindowTest, ExceptionDuringCreationFailsTheCreation)
{
    CProbeWnd wnd;
    wnd.throwOnCreate = TRUE;
    EXPECT_FALSE(wnd.CreateEx(0, nullptr, "broken", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr));
    EXPECT_EQ(nullptr, wnd.m_hWnd);
    EXPECT_EQ("post-nc-destroy", wnd.log.back());
}

// A control that handles some of its own notifications.
class CChildCtrl : public CWnd {
public:
    // Not owned: it points to the parent's log, so that the order of child and parent entries can
    // be compared. It must be set before the first notification.
    std::vector<std::string>* log = nullptr;
    // Belongs to the control, so the handle returned by CtlColor is valid only as long as the
    // control object lives.
    CBrush brush{RGB(1, 2, 3)};
    BOOL OnNotifyFirst(NMHDR*, LRESULT* pResult)
    {
        log->push_back("child first");
        *pResult = 5;
        // The 5 set above does not last, because the parent's handler then writes 9.
        return FALSE;  // the parent sees it too
    }
    // The plain reflect entry has no return value and counts as handled, so the parent's handler
    // is not called and 6 remains.
    void OnNotifySecond(NMHDR*, LRESULT* pResult)
    {
        log->push_back("child second");
        *pResult = 6;
    }
    void OnClicked() { log->push_back("child clicked"); }
    // A null brush means the control has no wish, and the parent falls back to its default
    // colours.
    HBRUSH CtlColor(CDC*, UINT nCtlColor) { return nCtlColor == CTLCOLOR_STATIC ? static_cast<HBRUSH>(brush.m_hObject) : nullptr; }

    DECLARE_MESSAGE_MAP()
};

// Notification codes are negative numbers kept as unsigned. 0u - 1000u wraps round, and
// subtracting the code from 0u again gives the 1000 seen in the log.
constexpr UINT NM_FIRST_CODE = 0u - 1000u;
constexpr UINT NM_SECOND_CODE = 0u - 1001u;
constexpr UINT NM_THIRD_CODE = 0u - 1002u;
constexpr UINT kChildId = 77;

BEGIN_MESSAGE_MAP(CChildCtrl, CWnd)
    ON_NOTIFY_REFLECT_EX(NM_FIRST_CODE, &CChildCtrl::OnNotifyFirst)
    ON_NOTIFY_REFLECT(NM_SECOND_CODE, &CChildCtrl::OnNotifySecond)
    ON_CONTROL_REFLECT(BN_CLICKED, &CChildCtrl::OnClicked)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class CParentWnd : public CWnd {
public:
    std::vector<std::string> log;
    // The range entries cover a single id each; that form is used because its handler receives the
    // id, which goes into the log.
    void OnNotifyAny(UINT id, NMHDR* pNMHDR, LRESULT* pResult)
    {
        log.push_back("parent " + std::to_string(id) + " " + std::to_string(0u - pNMHDR->code));
        *pResult = 9;
    }
    // Mapped, but not expected to run: the control takes its own BN_CLICKED first, so "parent
    // clicked" in a log would mean that reflection failed.
    void OnClicked() { log.push_back("parent clicked"); }
    void OnOther() { log.push_back("parent other"); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CParentWnd, CWnd)
    ON_NOTIFY_RANGE(NM_FIRST_CODE, kChildId, kChildId, &CParentWnd::OnNotifyAny)
    ON_NOTIFY_RANGE(NM_SECOND_CODE, kChildId, kChildId, &CParentWnd::OnNotifyAny)
    ON_NOTIFY_RANGE(NM_THIRD_CODE, kChildId, kChildId, &CParentWnd::OnNotifyAny)
    ON_CONTROL(BN_CLICKED, kChildId, &CParentWnd::OnClicked)
    ON_CONTROL(1, kChildId, &CParentWnd::OnOther)
END_MESSAGE_MAP()

TEST_F(MessageMapWindowTest, NotificationsAreReflectedToTheControl)
{
    // Declared before the child, so that the log outlives the control pointing to it.
    CParentWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr));
    CChildCtrl child;
    child.log = &parent.log;
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 20), &parent, kChildId));

    struct Case {
        UINT code;
        LRESULT result;
        std::vector<std::string> log;
    } cases[] = {
        {NM_FIRST_CODE, 9, {"child first", "parent 77 1000"}},
        {NM_SECOND_CODE, 6, {"child second"}},
        {NM_THIRD_CODE, 9, {"parent 77 1002"}},
    };
    // The parent gets the message, as from a real control, and offers it to the child named in the
    // header first. The first code passes through both (5, then 9), the second stops at the child
    // (6), and the third has no child entry and goes to the parent (9).
    for (const Case& c : cases) {
        parent.log.clear();
        NMHDR hdr{child.m_hWnd, kChildId, c.code};
        EXPECT_EQ(c.result, parent.SendMessage(WM_NOTIFY, kChildId, reinterpret_cast<LPARAM>(&hdr)));
        EXPECT_EQ(c.log, parent.log);
    }

    parent.log.clear();
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(kChildId, BN_CLICKED), reinterpret_cast<LPARAM>(child.m_hWnd));
    // Code 1 has no reflect entry in the child, so the parent's own handler takes it.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(kChildId, 1), reinterpret_cast<LPARAM>(child.m_hWnd));
    EXPECT_EQ((std::vector<std::string>{"child clicked", "parent other"}), parent.log);

    // While the parent exchanges data, its controls' notifications are held back.
    parent.log.clear();
    // Must be reset after the send, or the parent would go on dropping its controls'
    // notifications.
    AfxGetThreadState()->m_hLockoutNotifyWindow = parent.m_hWnd;
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(kChildId, 1), reinterpret_cast<LPARAM>(child.m_hWnd));
    AfxGetThreadState()->m_hLockoutNotifyWindow = nullptr;
    EXPECT_TRUE(parent.log.empty());

    // Control colours: the control's brush, or the default when it gives none.
    HDC dc = GetDC(parent.m_hWnd);
    EXPECT_EQ(reinterpret_cast<LRESULT>(child.brush.m_hObject),
              parent.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(child.m_hWnd)));
    // The child answers null for an edit control's colours, so the result is some other brush than
    // its own.
    EXPECT_NE(reinterpret_cast<LRESULT>(child.brush.m_hObject),
              parent.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(child.m_hWnd)));
    ReleaseDC(parent.m_hWnd, dc);
    child.DestroyWindow();
    parent.DestroyWindow();
}

TEST_F(MessageMapWindowTest, PermanentTemporaryAndSubclassedWindows)
{
    // Created through the system directly, so no framework object belongs to it yet.
    HWND raw = CreateWindowExA(0, "Button", "raw", WS_OVERLAPPED | BS_AUTOCHECKBOX, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, raw);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(raw));
    CWnd* temp = CWnd::FromHandle(raw);
    ASSERT_NE(nullptr, temp);
    // A second lookup finds the same temporary object instead of making another.
    EXPECT_EQ(temp, CWnd::FromHandle(raw));
    // A temporary object has the wrapper class of the window's class.
    EXPECT_TRUE(temp->IsKindOf(RUNTIME_CLASS(CButton)));
    EXPECT_EQ(BST_UNCHECKED, static_cast<CButton*>(temp)->GetCheck());
    // Temporary objects go when the thread is idle.
    AfxLockTempMaps();
    AfxUnlockTempMaps();
    EXPECT_EQ(nullptr, AfxLookupHandleMap(afxMapHWND)->LookupTemporary(raw));

    // Subclassing routes the window's messages through the object; its own procedure stays the
    // default one.
    CProbeWnd probe;
    ASSERT_TRUE(probe.SubclassWindow(raw));
    EXPECT_EQ(7, SendMessageA(raw, WM_USER + 5, 3, 4));
    // The probe has no entry for the button messages; they fall through to the button's procedure,
    // which keeps the check state.
    SendMessageA(raw, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(BST_CHECKED, SendMessageA(raw, BM_GETCHECK, 0, 0));
    EXPECT_EQ(raw, probe.UnsubclassWindow());
    // The button itself does not know the private message, so 0 shows that the probe is out of the
    // path.
    EXPECT_EQ(0, SendMessageA(raw, WM_USER + 5, 3, 4));
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(raw));

    CWnd attached;
    // Attach only ties the handle to the object in the permanent map, where FromHandle looks
    // before it makes a temporary one.
    ASSERT_TRUE(attached.Attach(raw));
    EXPECT_EQ(&attached, CWnd::FromHandle(raw));
    // Detached before the window is destroyed by its handle, so the object no longer refers to it
    // when its destructor runs.
    EXPECT_EQ(raw, attached.Detach());
    DestroyWindow(raw);
}

}  // namespace
