#include "UserTestSupport.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>

using namespace testsupport;

namespace {

class MessageQueueTest : public UserTest {};

TEST_F(MessageQueueTest, PostedMessagesKeepOrderAndComeBeforePaintAndTimers)
{
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE, nullptr);
    Pump();
    ClearLog();
    InvalidateRect(w, nullptr, FALSE);
    SetTimer(w, 7, 10, nullptr);
    PostMessageA(w, WM_USER + 1, 0, 0);
    PostMessageA(w, WM_USER + 2, 0, 0);
    PostMessageA(w, WM_USER + 3, 0, 0);
    MSG m;
    std::vector<UINT> seen;
    // Wait for the timer with GetMessage: it sleeps until then.
    while (seen.size() < 5 && GetMessageA(&m, nullptr, 0, 0)) {
        seen.push_back(m.message);
        DispatchMessageA(&m);
    }
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_PAINT, WM_TIMER}));
    KillTimer(w, 7);
}

TEST_F(MessageQueueTest, PeekFiltersAndNoRemove)
{
    HWND a = MakeWindow("a", WS_POPUP, nullptr);
    HWND b = MakeWindow("b", WS_POPUP, nullptr);
    PostMessageA(a, WM_USER + 1, 1, 0);
    PostMessageA(b, WM_USER + 2, 2, 0);
    PostThreadMessageA(GetWindowThreadProcessId(a, nullptr), WM_USER + 3, 3, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 2u);
    ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 3u);
    EXPECT_EQ(m.hwnd, nullptr);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(m.hwnd, b);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
    PostQuitMessage(3);
    PostMessageA(a, WM_USER, 0, 0);
    // WM_QUIT comes after the posted messages, whatever the filter.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_FALSE(GetMessageA(&m, nullptr, WM_USER + 5, WM_USER + 5));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(MessageQueueTest, CrossThreadSendIsServedWhileTheOwnerWaits)
{
    HWND w = MakeWindow("w", WS_POPUP, nullptr);
    static DWORD handlerThread = 0;
    SetHandler([](HWND, UINT msg, WPARAM wp, LPARAM, bool& handled) -> LRESULT {
        if (msg != WM_USER) return 0;
        handled = true;
        handlerThread = static_cast<DWORD>(::syscall(SYS_gettid));
        return static_cast<LRESULT>(wp * 2);
    });
    std::atomic<LRESULT> answer{0};
    std::atomic<bool> sent{false};
    std::thread other([&] {
        answer = SendMessageA(w, WM_USER, 21, 0);
        sent = true;
        PostMessageA(w, WM_USER + 1, 0, 0);
    });
    MSG m;
    // The sent message is handled inside GetMessage, which then hands out the posted one.
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_USER + 1u);
    other.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(handlerThread, GetWindowThreadProcessId(w, nullptr));
}

TEST_F(MessageQueueTest, NestedCrossThreadSendCallsBackIntoTheWaitingSender)
{
    HWND mine = MakeWindow("mine", WS_POPUP, nullptr);
    static HWND theirs = nullptr;
    std::atomic<bool> ready{false}, quit{false};
    std::thread other([&] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            // While handling our request the other thread asks the first one back.
            if (msg == WM_USER) return SendMessageA(reinterpret_cast<HWND>(lp), WM_USER + 2, wp, 0) + 1;
            return DefWindowProcA(h, msg, wp, lp);
        };
        wc.lpszClassName = "OtherThread";
        RegisterClassA(&wc);
        theirs = CreateWindowExA(0, "OtherThread", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ready = true;
        MSG m;
        while (!quit && GetMessageA(&m, nullptr, 0, 0)) DispatchMessageA(&m);
        DestroyWindow(theirs);
    });
    while (!ready) std::this_thread::yield();
    SetHandler([](HWND, UINT msg, WPARAM wp, LPARAM, bool& handled) -> LRESULT {
        handled = msg == WM_USER + 2;
        return static_cast<LRESULT>(wp * 10);
    });
    EXPECT_EQ(SendMessageA(theirs, WM_USER, 4, reinterpret_cast<LPARAM>(mine)), 41);
    EXPECT_EQ(LogNames({WM_USER + 2}), (std::vector<std::string>{"USER2@mine"}));
    quit = true;
    PostMessageA(theirs, WM_NULL, 0, 0);
    other.join();
    UnregisterClassA("OtherThread", nullptr);
}

TEST_F(MessageQueueTest, SendToDestroyedWindowFails)
{
    HWND w = MakeWindow("w", WS_POPUP, nullptr);
    DestroyWindow(w);
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
    EXPECT_EQ(RegisterWindowMessageA("AFWmUpdateData"), RegisterWindowMessageA("afwmupdatedata"));
    EXPECT_GE(RegisterWindowMessageA("AFWmUpdateData"), 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

TEST_F(MessageQueueTest, TimersRepeatUntilKilledAndThreadTimersCallTheirProcedure)
{
    HWND w = MakeWindow("w", WS_POPUP, nullptr);
    SetTimer(w, 1, 10, nullptr);
    static int procCalls = 0;
    UINT_PTR threadTimer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++procCalls; });
    EXPECT_NE(threadTimer, 0u);
    int windowTimers = 0;
    MSG m;
    while ((windowTimers < 2 || procCalls < 1) && GetMessageA(&m, nullptr, 0, 0)) {
        if (m.message == WM_TIMER && m.hwnd == w) ++windowTimers;
        DispatchMessageA(&m);
    }
    EXPECT_TRUE(KillTimer(w, 1));
    EXPECT_TRUE(KillTimer(nullptr, threadTimer));
    EXPECT_FALSE(KillTimer(w, 1));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(MessageQueueTest, HooksSeeSentMessages)
{
    HWND w = MakeWindow("w", WS_POPUP, nullptr);
    static std::vector<UINT> hooked;
    static HHOOK hook = nullptr;
    hooked.clear();
    hook = SetWindowsHookExA(WH_CALLWNDPROC, [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        auto* cwp = reinterpret_cast<CWPSTRUCT*>(lp);
        if (cwp->message == WM_SHOWWINDOW || cwp->message == WM_WINDOWPOSCHANGED) hooked.push_back(cwp->message);
        return CallNextHookEx(hook, code, wp, lp);
    }, nullptr, GetWindowThreadProcessId(w, nullptr));
    ASSERT_TRUE(hook);
    ShowWindow(w, SW_SHOWNA);
    EXPECT_EQ(hooked, (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGED}));
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    ShowWindow(w, SW_HIDE);
    EXPECT_EQ(hooked.size(), 2u);
}

// The only test that waits by design: an idle GetMessage must sleep, not spin.
TEST_F(MessageQueueTest, IdleLoopUsesNoCpu)
{
    HWND w = MakeWindow("w", WS_POPUP, nullptr);
    std::thread waker([w] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        PostMessageA(w, WM_USER, 0, 0);
    });
    timespec before{}, after{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    waker.join();
    EXPECT_EQ(m.message, WM_USER);
    double cpu = (after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) / 1e9;
    EXPECT_LT(cpu, 0.05);
}

}  // namespace
