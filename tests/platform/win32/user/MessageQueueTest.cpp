#include "UserTestSupport.h"
#include "support/FailingNew.h"

#include "win32/kernel/LastError.h"
#include "win32/kernel/Sync.h"
#include "win32/kernel/Threads.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <sys/eventfd.h>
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
        handlerThread = GetCurrentThreadId();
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

// A window procedure that throws while it serves another thread's send: the exception is the
// program's, never the queue's lack of memory, and leaves the call that served the message on the
// window's thread; the sender has its answer (0) and does not wait on; both threads' queues serve
// the next send as before. Served by GetMessageA, PeekMessageA and the window thread's own wait for
// a send of its own.
TEST_F(MessageQueueTest, AProcedureThatThrowsServingAnotherThreadsSendLetsTheExceptionOnAndTheSenderGo)
{
    constexpr UINT kThrows = WM_USER + 7;
    HWND w = MakeWindow("w", WS_POPUP, nullptr);
    SetHandler([](HWND, UINT msg, WPARAM wp, LPARAM, bool& handled) -> LRESULT {
        if (msg == kThrows) throw std::bad_alloc();
        handled = msg == WM_USER;
        return static_cast<LRESULT>(wp * 2);
    });
    const struct Case {
        const char* name;
        std::function<void(HWND senderWindow)> serve;
    } cases[] = {
        {"GetMessageA", [](HWND) {
             MSG m;
             GetMessageA(&m, nullptr, 0, 0);
         }},
        {"PeekMessageA", [](HWND) {
             MSG m;
             PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
         }},
        {"SendMessageA", [](HWND senderWindow) { SendMessageA(senderWindow, WM_NULL, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendingThread sender(w, {kThrows, WM_USER}, true);
        const HWND senderWindow = sender.Window();
        ASSERT_NE(nullptr, senderWindow);
        ASSERT_TRUE(WaitForSentMessage());
        bool threw = false;
        try {
            c.serve(senderWindow);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        EXPECT_TRUE(threw) << "the procedure's exception taken for the queue's";
        const std::optional<LRESULT> first = sender.Answer(0);
        EXPECT_EQ(std::optional<LRESULT>(0), first) << "the sender left waiting";
        if (!first) ReplyMessage(0);
        EXPECT_FALSE(InSendMessage());
        // The next send is served, and then the message the sender posts is taken.
        MSG m;
        ASSERT_EQ(TRUE, GetMessageA(&m, nullptr, 0, 0));
        EXPECT_EQ(UINT(WM_USER + 1), m.message);
        EXPECT_EQ(std::optional<LRESULT>(42), sender.Answer(1));
    }
}

// A WH_GETMESSAGE hook that throws: the exception leaves GetMessageA (it is not the queue's lack of
// memory), and the hook runs again for the next message.
TEST_F(MessageQueueTest, AGetMessageHookThatThrowsLetsTheExceptionOnAndRunsAgain)
{
    HWND w = MakeWindow("w", WS_POPUP, nullptr);
    static int calls = 0;
    calls = 0;
    HHOOK hook = SetWindowsHookExA(
        WH_GETMESSAGE,
        [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
            if (++calls == 1) throw std::bad_alloc();
            return CallNextHookEx(nullptr, code, wp, lp);
        },
        nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    PostMessageA(w, WM_USER + 1, 0, 0);
    MSG m;
    EXPECT_THROW(GetMessageA(&m, nullptr, 0, 0), std::bad_alloc);
    PostMessageA(w, WM_USER + 2, 0, 0);
    ASSERT_EQ(TRUE, GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(UINT(WM_USER + 2), m.message);
    EXPECT_EQ(2, calls);
    UnhookWindowsHookEx(hook);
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

TEST_F(MessageQueueTest, AHookPassesTheCallOnWithOrWithoutItsHandle)
{
    // Each hook records its letter and passes the call on: the last one with its handle, the
    // first one (installed last, so it runs first) without.
    HWND w = MakeWindow("w", WS_POPUP, nullptr);
    static std::string order;
    static HHOOK named = nullptr;
    order.clear();
    named = SetWindowsHookExA(WH_CALLWNDPROC, [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        if (reinterpret_cast<CWPSTRUCT*>(lp)->message == WM_USER + 7) order += 'b';
        return CallNextHookEx(named, code, wp, lp);
    }, nullptr, GetCurrentThreadId());
    HHOOK unnamed = SetWindowsHookExA(WH_CALLWNDPROC, [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        if (reinterpret_cast<CWPSTRUCT*>(lp)->message == WM_USER + 7) order += 'a';
        return CallNextHookEx(nullptr, code, wp, lp);
    }, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(named && unnamed);
    SendMessageA(w, WM_USER + 7, 0, 0);
    EXPECT_EQ(order, "ab");
    EXPECT_EQ(CallNextHookEx(nullptr, HC_ACTION, 0, 0), 0) << "outside a hook there is nothing to pass on to";
    EXPECT_TRUE(UnhookWindowsHookEx(unnamed));
    EXPECT_TRUE(UnhookWindowsHookEx(named));
}

TEST_F(MessageQueueTest, MsgWaitAnswersForObjectsAndWantedMessages)
{
    HWND w = MakeWindow("w", WS_POPUP, nullptr);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // A message already waiting counts, though the thread may have seen it before.
    PostMessageA(w, WM_USER, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    // Kinds outside the mask do not end the wait; a signalled object does, before the queue.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_KEY), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(event);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    Pump();
    // Another thread signals the object, then posts: each ends a wait that sleeps.
    std::thread other([&] {
        SetEvent(event);
        std::this_thread::yield();
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_POSTMESSAGE), WAIT_OBJECT_0);
    other.join();
    std::thread poster([&] { PostMessageA(w, WM_USER + 1, 0, 0); });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
    poster.join();
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    // A timer falling due ends a wait for timers; without handles the queue is index 0.
    SetTimer(w, 5, 10, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_TIMER), WAIT_OBJECT_0);
    KillTimer(w, 5);
    // Bad handles fail.
    HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7777770));
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &bogus, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    CloseHandle(event);
}

// A display whose events arrive on a descriptor: a wait must wake for them and let the backend
// turn them into input.
class DescriptorBackend : public korvelin::headless::HeadlessBackend {
public:
    DescriptorBackend() : fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~DescriptorBackend() override { close(fd); }
    int EventDescriptor() override { return fd; }
    void DispatchEvents() override
    {
        uint64_t n;
        if (read(fd, &n, sizeof n) == sizeof n) korvelin::user::InjectKey('A', true, 'a');
    }
    void Raise()
    {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
    }
    int fd;
};

TEST_F(MessageQueueTest, MsgWaitWakesForDisplayEvents)
{
    auto display = std::make_shared<DescriptorBackend>();
    korvelin::user::SetBackend(display);
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE, nullptr);
    SetFocus(w);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread raiser([&] { display->Raise(); });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_KEY), WAIT_OBJECT_0 + 1);
    raiser.join();
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.hwnd, w);
    CloseHandle(event);
    DestroyWindow(w);
    korvelin::user::SetBackend(backend);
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

// A hook set on a thread without a queue yet, each allocation of that refused in turn: the call
// fails with ERROR_NOT_ENOUGH_MEMORY (no std::bad_alloc through it), and with memory the thread's
// queue is there for other threads' messages and the hook is set.
TEST(MessageQueueMemory, AHookThatMemoryRunsShortForFailsAndTheNextIsSet)
{
    const HOOKPROC proc = [](int code, WPARAM wp, LPARAM lp) -> LRESULT { return CallNextHookEx(nullptr, code, wp, lp); };
    uint64_t failures = 0;
    const testsupport::AllocationSweep sweep = testsupport::SweepAllocationFailures(
        [&](uint64_t n) {
            bool refused = false;
            std::thread thread([&] {
                HHOOK hook = nullptr;
                DWORD error = 0;
                {
                    const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling);
                    try {
                        hook = SetWindowsHookExA(WH_CALLWNDPROC, proc, nullptr, GetCurrentThreadId());
                        error = GetLastError();
                    } catch (const std::bad_alloc&) {
                        ADD_FAILURE() << "allocation " << n << ": std::bad_alloc thrown through SetWindowsHookExA";
                    }
                    refused = fail.Refused() > 0;
                }
                if (!hook) {
                    ++failures;
                    EXPECT_TRUE(refused) << "allocation " << n;
                    EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error) << "allocation " << n;
                    hook = SetWindowsHookExA(WH_CALLWNDPROC, proc, nullptr, GetCurrentThreadId());
                    EXPECT_NE(nullptr, hook) << "allocation " << n << ": the next hook with memory";
                }
                // The queue is known to the other threads: a message posted to it arrives.
                const DWORD self = GetCurrentThreadId();
                std::thread([self] { EXPECT_TRUE(PostThreadMessageA(self, WM_USER + 9, 0, 0)); }).join();
                MSG msg{};
                EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 9, WM_USER + 9, PM_REMOVE)) << "allocation " << n;
                if (hook) {
                    EXPECT_TRUE(UnhookWindowsHookEx(hook));
                }
            });
            thread.join();
            return refused;
        },
        1000, 1, 5);
    EXPECT_GT(failures, 0u);
    EXPECT_EQ(failures, sweep.failedRuns);
}
