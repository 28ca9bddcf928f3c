// The window layer where memory runs short: a call answers as Windows does (null or FALSE with
// ERROR_NOT_ENOUGH_MEMORY) instead of letting std::bad_alloc through, leaves nothing half made, and
// the same call with memory works; destroying windows takes no memory at all.
#include "UserTestSupport.h"
#include "support/FailingNew.h"
#include "support/RefusedWindowsCalls.h"

#include "win32/kernel/LastError.h"
#include "win32/user/Backend.h"
#include "win32/user/Cursors.h"
#include "win32/user/UserState.h"

#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

// Windows of a class that counts their WM_DESTROY and WM_NCDESTROY without allocating.
struct Ends {
    int destroy = 0;
    int ncDestroy = 0;
};

// The counts live with the fixture, so that a window a test leaves still counts when the common
// end destroys it after the test.
class WindowMemoryTest : public UserTest {
protected:
    Ends& NewEnds() { return ends_.emplace_back(); }

private:
    std::deque<Ends> ends_;
};

LRESULT CALLBACK countingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (auto* ends = reinterpret_cast<Ends*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA))) {
        ends->destroy += msg == WM_DESTROY;
        ends->ncDestroy += msg == WM_NCDESTROY;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND counted(Ends& ends, DWORD style, HWND parent)
{
    static const ATOM registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = countingProc;
        wc.lpszClassName = "EndCounter";
        return RegisterClassA(&wc);
    }();
    EXPECT_NE(0, registered);
    HWND hwnd = CreateWindowExA(0, "EndCounter", "", style, 0, 0, 50, 40, parent, nullptr, nullptr, nullptr);
    EXPECT_NE(nullptr, hwnd);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&ends));
    return hwnd;
}

int topLevelWindows()
{
    int count = 0;
    EnumWindows([](HWND, LPARAM p) {
        ++*reinterpret_cast<int*>(p);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&count));
    return count;
}

// A shown window with two children, a grandchild and an owned window goes with every allocation
// refused: a destructor or a release path destroys windows whatever memory is left.
TEST_F(WindowMemoryTest, DestroyingAWindowTreeTakesNoMemory)
{
    Ends* ends[5];
    for (Ends*& e : ends)
        e = &NewEnds();
    HWND top = counted(*ends[0], WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
    HWND child = counted(*ends[1], WS_CHILD | WS_VISIBLE, top);
    counted(*ends[2], WS_CHILD | WS_VISIBLE, top);
    counted(*ends[3], WS_CHILD, child);
    HWND owned = counted(*ends[4], WS_POPUP | WS_VISIBLE, top);
    Pump();
    const int before = topLevelWindows();
    BOOL destroyed = FALSE;
    {
        const FailNthAllocation fail(1, true, CountedThreads::Calling);
        try {
            destroyed = DestroyWindow(top);
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "std::bad_alloc thrown through DestroyWindow";
        }
    }
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(owned));
    EXPECT_EQ(before - 2, topLevelWindows());
    for (const Ends* e : ends) {
        EXPECT_EQ(1, e->destroy);
        EXPECT_EQ(1, e->ncDestroy);
    }
    // The thread makes windows as before.
    Ends& again = NewEnds();
    HWND next = counted(again, WS_OVERLAPPEDWINDOW, nullptr);
    EXPECT_TRUE(DestroyWindow(next));
    EXPECT_EQ(1, again.ncDestroy);
}

// Top-level and child windows made with each allocation refused in turn: null with
// ERROR_NOT_ENOUGH_MEMORY and no window left behind, or the window; then the same with memory.
TEST_F(WindowMemoryTest, AWindowThatMemoryRunsShortForIsNotMadeAndTheNextIs)
{
    HWND parent = counted(NewEnds(), WS_OVERLAPPEDWINDOW, nullptr);
    for (const DWORD style : {DWORD(WS_OVERLAPPEDWINDOW), DWORD(WS_CHILD | WS_VISIBLE)}) {
        SCOPED_TRACE(style == WS_OVERLAPPEDWINDOW ? "top-level" : "child");
        HWND owner = style & WS_CHILD ? parent : nullptr;
        uint64_t failures = 0;
        const AllocationSweep sweep = SweepAllocationFailures(
            [&](uint64_t n) {
                const int before = topLevelWindows();
                HWND made = nullptr;
                DWORD error = 0;
                bool refused = false;
                {
                    const FailNthAllocation fail(n, false, CountedThreads::Calling);
                    try {
                        made = CreateWindowExA(0, "EndCounter", "w", style, 0, 0, 30, 20, owner, nullptr, nullptr, nullptr);
                        error = GetLastError();
                    } catch (const std::bad_alloc&) {
                        ADD_FAILURE() << "allocation " << n << ": std::bad_alloc thrown through CreateWindowExA";
                    }
                    refused = fail.Refused() > 0;
                }
                if (!made) {
                    ++failures;
                    EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error) << "allocation " << n;
                    EXPECT_EQ(before, topLevelWindows()) << "allocation " << n;
                    EXPECT_EQ(nullptr, GetWindow(parent, GW_CHILD)) << "allocation " << n;
                    made = CreateWindowExA(0, "EndCounter", "w", style, 0, 0, 30, 20, owner, nullptr, nullptr, nullptr);
                    EXPECT_NE(nullptr, made) << "allocation " << n << ": the window with memory";
                }
                EXPECT_TRUE(DestroyWindow(made)) << "allocation " << n;
                return refused;
            },
            1000, 1, 5);
        EXPECT_GT(failures, 0u);
        EXPECT_EQ(failures, sweep.failedRuns);
    }
}

// An area marked for painting where memory runs short: FALSE with ERROR_NOT_ENOUGH_MEMORY and
// nothing marked; with memory the area is marked.
TEST_F(WindowMemoryTest, AnAreaThatMemoryRunsShortForIsNotMarkedForPainting)
{
    HWND window = counted(NewEnds(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
    Pump();
    ValidateRect(window, nullptr);
    const RECT area = {2, 3, 12, 9};
    BOOL marked = TRUE;
    DWORD error = 0;
    {
        const FailNthAllocation fail(1, true, CountedThreads::Calling);
        try {
            marked = InvalidateRect(window, &area, FALSE);
            error = GetLastError();
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "std::bad_alloc thrown through InvalidateRect";
        }
    }
    EXPECT_FALSE(marked);
    EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error);
    RECT update{};
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
    EXPECT_TRUE(InvalidateRect(window, &area, FALSE));
    ASSERT_TRUE(GetUpdateRect(window, &update, FALSE));
    EXPECT_TRUE(EqualRect(&area, &update));
}

// A class registered with each allocation refused in turn: 0 with ERROR_NOT_ENOUGH_MEMORY and no
// class, or the class.
TEST_F(WindowMemoryTest, AClassThatMemoryRunsShortForIsNotRegistered)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.cbClsExtra = 16;
    wc.lpszClassName = "ShortOfMemory";
    uint64_t failures = 0;
    const AllocationSweep sweep = SweepAllocationFailures(
        [&](uint64_t n) {
            ATOM atom = 0;
            DWORD error = 0;
            bool refused = false;
            {
                const FailNthAllocation fail(n, false, CountedThreads::Calling);
                try {
                    atom = RegisterClassA(&wc);
                    error = GetLastError();
                } catch (const std::bad_alloc&) {
                    ADD_FAILURE() << "allocation " << n << ": std::bad_alloc thrown through RegisterClassA";
                }
                refused = fail.Refused() > 0;
            }
            WNDCLASSA found{};
            if (!atom) {
                ++failures;
                EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error) << "allocation " << n;
                EXPECT_FALSE(GetClassInfoA(nullptr, "ShortOfMemory", &found)) << "allocation " << n;
                atom = RegisterClassA(&wc);
                EXPECT_NE(0, atom) << "allocation " << n << ": the class with memory";
            }
            EXPECT_TRUE(GetClassInfoA(nullptr, "ShortOfMemory", &found));
            EXPECT_TRUE(UnregisterClassA("ShortOfMemory", nullptr));
            return refused;
        },
        1000, 1, 5);
    EXPECT_GT(failures, 0u);
    EXPECT_EQ(failures, sweep.failedRuns);
}

// A system cursor is made at its first load: each allocation of a first load refused in turn (a
// cursor no other test loads for each), null with ERROR_NOT_ENOUGH_MEMORY, and the next load makes
// it and keeps it.
TEST_F(WindowMemoryTest, ASystemCursorThatMemoryRunsShortForIsMadeByTheNextLoad)
{
    const LPCSTR cursors[] = {IDC_HELP, IDC_APPSTARTING, IDC_UPARROW, IDC_NO, IDC_SIZEALL, IDC_HAND, IDC_SIZENS, IDC_SIZEWE};
    uint64_t n = 0;
    bool wholeLoadSeen = false;
    for (const LPCSTR id : cursors) {
        ++n;
        HCURSOR cursor = nullptr;
        DWORD error = 0;
        bool refused = false;
        {
            const FailNthAllocation fail(n, false, CountedThreads::Calling);
            try {
                cursor = LoadCursorA(nullptr, id);
                error = GetLastError();
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "allocation " << n << ": std::bad_alloc thrown through LoadCursorA";
            }
            refused = fail.Refused() > 0;
        }
        if (!cursor) {
            EXPECT_TRUE(refused) << "allocation " << n;
            EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error) << "allocation " << n;
            cursor = LoadCursorA(nullptr, id);
            EXPECT_NE(nullptr, cursor) << "allocation " << n << ": the cursor with memory";
        }
        wholeLoadSeen |= !refused;
        EXPECT_EQ(cursor, LoadCursorA(nullptr, id)) << "allocation " << n << ": the cursor is kept";
        EXPECT_EQ(static_cast<UINT>(reinterpret_cast<uintptr_t>(id)), korvelin::user::CursorSystemId(cursor));
    }
    EXPECT_TRUE(wholeLoadSeen) << "a load made with more allocations than the cursors swept";
}

// Installing a backend that memory runs short for leaves the one before; the built-in backend is
// put back with no memory at all, as a test's or a program's end does.
TEST_F(WindowMemoryTest, ABackendIsInstalledWholeOrNotAndTheBuiltInOneTakesNoMemory)
{
    const std::shared_ptr<korvelin::user::Backend> before = korvelin::user::GetBackend();
    std::shared_ptr<korvelin::headless::HeadlessBackend> installed;
    {
        const FailNthAllocation fail(1, true, CountedThreads::Calling);
        try {
            installed = korvelin::headless::Install(640, 480);
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "std::bad_alloc thrown through installing a backend";
        }
    }
    EXPECT_EQ(nullptr, installed);
    EXPECT_EQ(before, korvelin::user::GetBackend());
    {
        const FailNthAllocation fail(1, true, CountedThreads::Calling);
        try {
            EXPECT_TRUE(korvelin::user::SetBackend(nullptr));
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "std::bad_alloc thrown through putting the built-in backend back";
        }
    }
    EXPECT_NE(before, korvelin::user::GetBackend());
    EXPECT_EQ(1024, GetSystemMetrics(SM_CXSCREEN));
    // With memory again, a backend is installed.
    backend = korvelin::headless::Install(800, 600);
    ASSERT_NE(nullptr, backend);
    EXPECT_EQ(backend, korvelin::user::GetBackend());
    EXPECT_EQ(800, GetSystemMetrics(SM_CXSCREEN));
}

}  // namespace

// Waiting for a message takes no memory, and GetMessageA answers -1 with ERROR_NOT_ENOUGH_MEMORY
// where memory runs short for taking one instead of throwing; the next call takes the message.
TEST_F(WindowMemoryTest, GetMessageThatMemoryRunsShortForAnswersMinusOne)
{
    const UINT_PTR timer = SetTimer(nullptr, 0, 5, nullptr);
    ASSERT_NE(0u, timer);
    SweepAllocationFailures([&](uint64_t n) {
        MSG msg{};
        BOOL got = 0;
        DWORD error = 0;
        // The queue is empty: the call waits for the timer.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        const bool refused = CallRefusingNth(n, error, [&] { got = GetMessageA(&msg, nullptr, 0, 0); });
        if (got == -1) {
            EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error) << "allocation " << n;
            got = GetMessageA(&msg, nullptr, 0, 0);
        }
        EXPECT_EQ(TRUE, got) << "allocation " << n;
        EXPECT_EQ(UINT(WM_TIMER), msg.message) << "allocation " << n;
        return refused;
    });
    KillTimer(nullptr, timer);
}

// A message another thread sent, served by a thread whose room for the messages it serves memory
// runs short for: the call answers the lack of memory (-1 or FALSE with ERROR_NOT_ENOUGH_MEMORY)
// and leaves the message queued, and the next call with memory serves it; the sender has its answer.
TEST_F(WindowMemoryTest, ASentMessageThatMemoryRunsShortForServingStaysQueuedForTheNextCall)
{
    static const ATOM registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            return msg == WM_USER ? static_cast<LRESULT>(wp * 2) : DefWindowProcA(h, msg, wp, lp);
        };
        wc.lpszClassName = "Doubling";
        return RegisterClassA(&wc);
    }();
    ASSERT_NE(0, registered);
    const struct Case {
        const char* name;
        BOOL failure;
        BOOL (*serve)(MSG&);
    } cases[] = {
        {"GetMessageA", -1, [](MSG& m) { return GetMessageA(&m, nullptr, 0, 0); }},
        {"PeekMessageA", FALSE, [](MSG& m) { return PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A thread whose queue has served no sent message yet, so that serving one takes memory.
        HWND window = nullptr;
        BOOL answer = TRUE;
        DWORD error = 0;
        bool queued = false, threw = false, refused = false;
        std::string stack;
        std::unique_ptr<SendingThread> sender;
        std::thread receiver([&] {
            window = CreateWindowExA(0, "Doubling", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
            sender = std::make_unique<SendingThread>(window, std::vector<UINT>{WM_USER});
            if (!WaitForSentMessage())
                return;
            MSG m{};
            {
                const FailNthAllocation fail(1, true, CountedThreads::Calling);
                try {
                    answer = c.serve(m);
                    error = GetLastError();
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
                refused = fail.Refused() > 0;
                if (refused)
                    stack = fail.RefusedStack();
            }
            queued = (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0;
            PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
            sender->Answer(0);
            DestroyWindow(window);
        });
        receiver.join();
        EXPECT_TRUE(refused);
        if (FailNthAllocation::PathFilterWorks()) {
            EXPECT_TRUE(PathPassesThrough(stack, {"serveIncoming"})) << "refused elsewhere:\n" << stack;
        }
        EXPECT_FALSE(threw) << "std::bad_alloc thrown through the call";
        EXPECT_EQ(c.failure, answer);
        EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), error);
        EXPECT_TRUE(queued) << "the message lost";
        ASSERT_NE(nullptr, sender);
        EXPECT_EQ(std::optional<LRESULT>(42), sender->Answer(0));
    }
}

// A timer that memory runs short for is not set: SetTimer answers 0 with ERROR_NOT_ENOUGH_MEMORY
// and the timers stay as they were, for a window's timer as for the thread's; with memory it is
// set and fires. The list of timers is full before each call, so that the call makes it grow.
TEST_F(WindowMemoryTest, ATimerThatMemoryRunsShortForIsNotSet)
{
    HWND hwnd = counted(NewEnds(), WS_OVERLAPPED, nullptr);
    std::vector<UINT_PTR> fillers;
    // The timers set, less the fillers.
    const auto timers = [] {
        korvelin::user::State& s = korvelin::user::GetState();
        std::lock_guard<std::mutex> g(s.lock);
        std::vector<std::pair<HWND, UINT>> set;
        for (const korvelin::user::Timer& t : s.timers)
            if (t.elapse != USER_TIMER_MAXIMUM)
                set.emplace_back(t.hwnd, t.elapse);
        return set;
    };
    const auto fill = [&] {
        for (;;) {
            korvelin::user::State& s = korvelin::user::GetState();
            {
                std::lock_guard<std::mutex> g(s.lock);
                if (s.timers.size() == s.timers.capacity())
                    return;
            }
            fillers.push_back(SetTimer(nullptr, 0, USER_TIMER_MAXIMUM, nullptr));
        }
    };
    UINT_PTR threadTimer = 0;
    const struct Case {
        const char* name;
        std::function<void()> unset;
        std::function<int()> set;
    } cases[] = {
        {"window", [&] { KillTimer(hwnd, 7); }, [&] { return int(SetTimer(hwnd, 7, 5, nullptr)); }},
        {"thread",
         [&] {
             if (threadTimer)
                 KillTimer(nullptr, threadTimer);
             threadTimer = 0;
         },
         [&] {
             threadTimer = SetTimer(nullptr, 0, 5, nullptr);
             return int(threadTimer != 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t failures = SweepRefusedCall(
            [&] {
                c.unset();
                fill();
            },
            c.set, timers, [] {});
        EXPECT_GE(failures, 1u) << "the list's room";
        MSG msg{};
        ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
        EXPECT_EQ(UINT(WM_TIMER), msg.message);
        c.unset();
    }
    for (UINT_PTR filler : fillers)
        KillTimer(nullptr, filler);
    DestroyWindow(hwnd);
    // The list gives its room back: each run grows it fourfold, and filling it takes time in the
    // square of its room.
    korvelin::user::State& s = korvelin::user::GetState();
    std::lock_guard<std::mutex> g(s.lock);
    s.timers.shrink_to_fit();
}
