/*
 * Drives the drag manager over real popup windows and checks the exact order of calls it makes on
 * drop targets and on the drag's client. The windows answer two registered messages, through which
 * the manager learns whether a window has a target and gets its interface. Targets and clients
 * append to one shared event log, which each test compares as a whole. A drag has to be started
 * with BeginDrag before DragTo finds anything, and the target entered last stays current until the
 * drag moves off it or ends.
 */
#include "FrameworkTestSupport.h"

#include "framework/core/DragManager.h"
#include "framework/core/RegisteredMessages.h"
#include "win32/kernel/Sync.h"
#include "win32/kernel/Wait.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Window.h"
#include "win32/user/WindowClass.h"

#include <string>
#include <thread>
#include <vector>

using namespace fwtest;

namespace {

// Registered messages get their number at run time. Asking by the same name yields the number that
// any other user of that name gets.
const UINT wmTargetOk = ::RegisterWindowMessageA(AFMSG_DRAG_N_DROP_TARGET_OK);
const UINT wmGetTarget = ::RegisterWindowMessageA(AFMSG_DRAG_N_DROP_GET_DRAGTARGETINTERFACE);

// Shared by all targets and clients so that the order between them shows; the fixture empties it
// before each test.
std::vector<std::string> events;

// Its button answers, 1 and 2, differ from the client's 3 and 4, so a returned number tells who
// was asked.
struct Target : IAFDragTarget {
    explicit Target(std::string n) : name(std::move(n)) {}
    bool Enter(IDragClient*) override
    {
        events.push_back(name + " enter");
        return true;
    }
    void Leave() override { events.push_back(name + " leave"); }
    void Abandon() override { events.push_back(name + " abandon"); }
    bool DragOver(UINT, POINT p) override
    {
        events.push_back(name + " over " + std::to_string(p.x) + "," + std::to_string(p.y));
        return true;
    }
    bool Drop(UINT, POINT) override
    {
        events.push_back(name + " drop");
        return true;
    }
    bool SetDropCursor() override { return true; }
    int RightButtonDown(UINT, POINT) override { return 1; }
    int RightButtonUp(UINT, POINT) override { return 2; }
    std::string name;
};

// Claims only the window in `own`. Left at null it claims none of the test windows, so they are
// handled as ordinary targets.
struct Client : IDragClient {
    bool AcceptsWindow(HWND window, POINT) override { return window == own; }
    bool DragOverWindow(HWND, POINT) override
    {
        events.push_back("client over");
        return true;
    }
    bool DropOnWindow(HWND, POINT) override
    {
        events.push_back("client drop");
        return true;
    }
    bool SetDropCursor(HWND, POINT) override { return false; }
    int RightButtonDown(UINT, POINT) override { return 3; }
    int RightButtonUp(UINT, POINT) override { return 4; }
    HWND own = nullptr;
};

// A window that offers the target stored with it.
LRESULT CALLBACK targetWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The user data is zero until targetWindow stores a pointer, so messages during creation and
    // windows without a target both answer "no target".
    auto* target = reinterpret_cast<IAFDragTarget*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == wmTargetOk) return target != nullptr;
    if (message == wmGetTarget) return reinterpret_cast<LRESULT>(target);
    return ::DefWindowProcA(window, message, wParam, lParam);
}

HWND targetWindow(int x, IAFDragTarget* target)
{
    // A window class can be registered under a name only once per process, so the static
    // initializer does it on the first call.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = targetWindowProc;
        wc.lpszClassName = "DragTargetTest";
        return ::RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    // Each window is 100 pixels wide at the top of the screen, so x alone picks it: a window made
    // at 100 covers 100 to 199.
    HWND window = ::CreateWindowExA(0, "DragTargetTest", "", WS_POPUP | WS_VISIBLE, x, 0, 100, 100, nullptr, nullptr,
                                    nullptr, nullptr);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(target));
    return window;
}

class DragManagerTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        events.clear();
    }
};

}  // namespace

TEST_F(DragManagerTest, TargetsAreEnteredLeftAndAbandoned)
{
    Target first("first");
    Target second("second");
    HWND a = targetWindow(0, &first);
    HWND b = targetWindow(100, &second);
    HWND plain = targetWindow(200, nullptr);
    CAFDragManager manager;
    EXPECT_FALSE(manager.DragTo(POINT{10, 10})) << "no drag runs";
    Client client;
    manager.BeginDrag(&client);
    EXPECT_TRUE(manager.DragTo(POINT{10, 20}));
    // Going straight to another target only leaves the first. The screen point 110,20 arrives as
    // 10,20, relative to the second window.
    EXPECT_TRUE(manager.DragTo(POINT{110, 20}));
    EXPECT_EQ(2, manager.RightButtonUp(0, POINT{0, 0}));
    // Moving to a window without a target is different: the current target is abandoned first and
    // then left.
    EXPECT_FALSE(manager.DragTo(POINT{250, 20}));
    EXPECT_EQ(3, manager.RightButtonDown(0, POINT{0, 0})) << "without a target the client answers";
    EXPECT_EQ((std::vector<std::string>{"first enter", "first over 10,20", "first leave", "second enter", "second over 10,20",
                                        "second abandon", "second leave"}),
              events);
    events.clear();
    // With no current target, a drop first enters the target and drags over it. The target stays
    // entered until EndDrag, which is why the leave comes only then.
    EXPECT_TRUE(manager.Drop(POINT{20, 30}));
    EXPECT_EQ((std::vector<std::string>{"first enter", "first over 20,30", "first drop"}), events);
    events.clear();
    manager.EndDrag();
    EXPECT_EQ((std::vector<std::string>{"first leave"}), events);
    EXPECT_EQ(nullptr, manager.GetClient());
    EXPECT_TRUE(manager.SetDragCursor()) << "no drag runs";
    ::DestroyWindow(a);
    ::DestroyWindow(b);
    ::DestroyWindow(plain);
}

TEST_F(DragManagerTest, TheClientsOwnWindowsGoToTheClient)
{
    Target first("first");
    HWND a = targetWindow(0, &first);
    // This window offers a target too, which proves that the client's claim comes first: `first`
    // gets no enter or drop for it.
    HWND own = targetWindow(100, &first);
    Client client;
    client.own = own;
    CAFDragManager manager;
    manager.BeginDrag(&client);
    EXPECT_TRUE(manager.DragTo(POINT{10, 10}));
    events.clear();
    EXPECT_TRUE(manager.Drop(POINT{150, 10}));
    // The old target is let go before the client hears anything, and the client gets a drag-over
    // before the drop.
    EXPECT_EQ((std::vector<std::string>{"first abandon", "first leave", "client over", "client drop"}), events);
    EXPECT_FALSE(manager.SetDragCursor()) << "the client answers";
    // A new drag ends the running one.
    Client other;
    manager.BeginDrag(&other);
    EXPECT_EQ(&other, manager.GetClient());
    ::DestroyWindow(a);
    ::DestroyWindow(own);
}

TEST_F(DragManagerTest, WindowsOfOtherThreadsAreNotAsked)
{
    Target first("first");
    Target foreign("foreign");
    HWND a = targetWindow(0, &first);
    HANDLE created = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE ended = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HWND other = nullptr;
    std::thread thread([&] {
        // This window has a working target, so only its thread can be the reason for not asking
        // it. The handle is written before the event is set, so the test thread may read it after
        // the wait.
        other = targetWindow(300, &foreign);
        ::SetEvent(created);
        // The thread serves its messages until WM_QUIT and then destroys the window itself, since
        // a window can be destroyed only by the thread that created it.
        MSG msg;
        while (::GetMessageA(&msg, nullptr, 0, 0) > 0) ::DispatchMessageA(&msg);
        ::DestroyWindow(other);
        ::SetEvent(ended);
    });
    // The other thread's window activates itself, which this thread hears of: wait pumping.
    auto waitFor = [](HANDLE event) {
        while (::MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) Pump();
    };
    waitFor(created);
    CAFDragManager manager;
    Client client;
    manager.BeginDrag(&client);
    EXPECT_TRUE(manager.DragTo(POINT{10, 10}));
    // The point lies in the foreign window. The drag counts as being over no target, so `first` is
    // abandoned and left while `foreign` logs nothing.
    EXPECT_FALSE(manager.DragTo(POINT{310, 10}));
    EXPECT_EQ((std::vector<std::string>{"first enter", "first over 10,10", "first abandon", "first leave"}), events);
    ::PostThreadMessageA(::GetWindowThreadProcessId(other, nullptr), WM_QUIT, 0, 0);
    // Waits with pumping before join, because join handles no messages and the other thread's
    // window may still need this thread while it goes.
    waitFor(ended);
    thread.join();
    ::CloseHandle(created);
    ::CloseHandle(ended);
    ::DestroyWindow(a);
}
