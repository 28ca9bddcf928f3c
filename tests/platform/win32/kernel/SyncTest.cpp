/*
 * Runs real threads against the events, waits, thread calls and critical sections, and checks both
 * their answers and the state the threads leave behind. Helpers start several threads on one
 * routine and join them again; what they share is mostly a struct in the test's own frame, reached
 * through the thread parameter, so a test must wait for such threads before it returns. Some tests
 * also refuse memory allocations to the calling thread while a call runs, and check the answers
 * once memory is back.
 */
#include "support/FailingNew.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Sync.h"
#include "win32/kernel/Threads.h"
#include "win32/kernel/Time.h"
#include "win32/kernel/Wait.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {

// Closes its handle at the end of the scope and converts to HANDLE for the calls. Pass the handle
// on, not a copy of the guard: both copies would close it.
struct EventGuard {
    HANDLE h;
    explicit EventGuard(HANDLE handle) : h(handle) {}
    ~EventGuard() { CloseHandle(h); }
    operator HANDLE() const { return h; }
};

// Shared by the threads running waitOnce. The event is borrowed and must be filled in before they
// start; ack is owned here, and is closed with the struct, so the threads must have ended by then.
struct Waiters {
    HANDLE event;
    HANDLE ack = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> woken{0};
    ~Waiters() { CloseHandle(ack); }
};

DWORD waitOnce(LPVOID p)
{
    auto* w = static_cast<Waiters*>(p);
    if (WaitForSingleObject(w->event, INFINITE) == WAIT_OBJECT_0)
        ++w->woken;
    // Set after the count is raised, so a test that wakes on ack reads a count that includes this
    // thread.
    SetEvent(w->ack);
    return 0;
}

// The threads all get the same parameter, which must stay valid until they are joined. A failed
// creation is reported as a test failure without stopping the loop.
std::vector<HANDLE> startThreads(int n, LPTHREAD_START_ROUTINE routine, LPVOID parameter)
{
    std::vector<HANDLE> threads;
    for (int i = 0; i < n; ++i) {
        threads.push_back(CreateThread(nullptr, 0, routine, parameter, 0, nullptr));
        EXPECT_NE(threads.back(), nullptr);
    }
    return threads;
}

// Once this returns after successful waits, the threads have ended, and a test may read plain
// fields they wrote, such as the counter in Shared, without a lock.
void joinAndClose(const std::vector<HANDLE>& threads)
{
    for (HANDLE t : threads) {
        EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
        CloseHandle(t);
    }
}

}  // namespace

TEST(Events, AutoResetReleasesOneWaitPerSignal)
{
    Waiters w;
    EventGuard event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    w.event = event;
    auto threads = startThreads(4, waitOnce, &w);
    // A thread may not have reached its wait when the event is set; the signal then stays until
    // one takes it.
    for (int i = 0; i < 4; ++i) {
        // Each signal lets exactly one waiter through; the next wait on the event sees it reset.
        EXPECT_TRUE(SetEvent(event));
        // Waiting for ack before the next SetEvent matters: an auto-reset event holds one signal
        // at most, so two sets in a row could merge and leave a waiter blocked for good.
        ASSERT_EQ(WaitForSingleObject(w.ack, INFINITE), WAIT_OBJECT_0);
        EXPECT_EQ(w.woken.load(), i + 1);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    }
    joinAndClose(threads);
    EXPECT_EQ(w.woken.load(), 4);
}

TEST(Events, ManualResetReleasesEveryoneUntilReset)
{
    Waiters w;
    EventGuard event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    w.event = event;
    auto threads = startThreads(4, waitOnce, &w);
    // One signal is enough even for a thread that starts waiting late, as nothing resets the event
    // before the join.
    EXPECT_TRUE(SetEvent(event));
    joinAndClose(threads);
    EXPECT_EQ(w.woken.load(), 4);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // still set
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_TIMEOUT);
}

TEST(Events, NamedEventsAndBadHandlesFailClearly)
{
    EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "Shared"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // Created signalled, so that a wait still reaching the event after the close would answer
    // WAIT_OBJECT_0 and not WAIT_FAILED.
    HANDLE e = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    EXPECT_TRUE(CloseHandle(e));
    EXPECT_FALSE(CloseHandle(e));  // a closed handle is no longer known
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x1234567), 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Memory refused at each allocation of the call in turn: no event and ERROR_NOT_ENOUGH_MEMORY, never
// an exception through the call; the next call makes one.
TEST(Events, AnEventThatMemoryRunsShortForIsNotMade)
{
    uint64_t refusedRuns = 0;
    // Run n refuses the nth allocation. Once n passes the number the call makes, nothing is
    // refused, the event must exist and the loop ends: with two allocations, runs 1 and 2 fail and
    // run 3 succeeds.
    for (uint64_t n = 1;; ++n) {
        HANDLE event = nullptr;
        bool threw = false;
        bool refused = false;
        {
            // The refusal ends with this block, so the checks below have memory for their
            // messages.
            testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling);
            try {
                event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            refused = fail.Refused() > 0;
        }
        EXPECT_FALSE(threw) << n;
        if (!refused) {
            ASSERT_NE(nullptr, event);
            EXPECT_TRUE(CloseHandle(event));
            break;
        }
        ++refusedRuns;
        EXPECT_EQ(nullptr, event) << n;
        EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError()) << n;
    }
    EXPECT_GE(refusedRuns, 2u) << "the event and its handle";
    EventGuard event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ASSERT_NE(nullptr, static_cast<HANDLE>(event));
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
}

namespace {

// Whether a thread of the process sleeps (in a wait, once it has listed itself as a waiter).
bool Sleeping(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The thread's name stands in parentheses and may itself contain one, so the search starts
    // from the end. The state letter follows after a blank: in "12 (a) b) S" the last parenthesis
    // is found and S is two characters on. An unreadable file gives empty text and the answer
    // false.
    const size_t name = text.rfind(')');
    return name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'S';
}

// The waiter is named by the kernel's thread id, as the folders under /proc/self/task are. The
// event is borrowed from the test.
struct SetWhenWaiting {
    pid_t waiter;
    HANDLE event;
};

}  // namespace

// With every allocation of the waiting thread refused: one thread's wait for an event and for a
// thread's end still waits (it answered WAIT_FAILED at once, memory for listing its waiter refused).
TEST(Events, OneThreadsWaitNeedsNoMemory)
{
    EventGuard event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    SetWhenWaiting setting{static_cast<pid_t>(syscall(SYS_gettid)), event};
    HANDLE setter = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            const auto& s = *static_cast<const SetWhenWaiting*>(p);
            // Setting the event earlier could let the wait succeed at once, without the test
            // thread having to block and be woken.
            while (!Sleeping(s.waiter))
                Sleep(1);
            SetEvent(s.event);
            while (!Sleeping(s.waiter))
                Sleep(1);
            return 0;
        },
        &setting, 0, nullptr);
    ASSERT_NE(nullptr, setter);
    DWORD forEvent = WAIT_FAILED;
    DWORD forThread = WAIT_FAILED;
    uint64_t refused = 0;
    {
        // Only the calling thread is refused memory; the setter still needs some for the file and
        // strings in Sleeping.
        testsupport::FailNthAllocation fail(1, true, testsupport::CountedThreads::Calling);
        // A time limit in place of INFINITE turns a lost wake-up into a failed check instead of a
        // hang.
        forEvent = WaitForSingleObject(event, 30000);
        forThread = WaitForSingleObject(setter, 30000);
        refused = fail.Refused();
    }
    EXPECT_EQ(WAIT_OBJECT_0, forEvent);
    EXPECT_EQ(WAIT_OBJECT_0, forThread);
    EXPECT_EQ(0u, refused);
    // The setter reads `setting` from this frame, so a failed wait is made up for here, with
    // memory available again.
    if (forThread != WAIT_OBJECT_0)
        WaitForSingleObject(setter, 30000);
    CloseHandle(setter);
}

TEST(WaitForMultiple, AnyAnswersTheLowestSignalledIndex)
{
    EventGuard a(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    EventGuard b(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    EventGuard c(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE all[] = {a, b, c};
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_TIMEOUT);
    // c is set before b, yet the answer below is b's index 1: the order in the array decides, not
    // the order of signalling.
    SetEvent(c);
    SetEvent(b);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);  // b was consumed
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);  // c is manual
}

TEST(WaitForMultiple, AllConsumesOnlyWhenEveryObjectIsSignalled)
{
    EventGuard a(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    EventGuard b(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    HANDLE both[] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 5), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);  // the failed wait left a signalled
    // The check above consumed a's signal, so it is given again for the wait on both.
    SetEvent(a);

    // A thread sets b while we wait for both: the wait then takes both signals at once.
    HANDLE setter = CreateThread(nullptr, 0, [](LPVOID e) -> DWORD { return SetEvent(e) ? 0 : 1; }, b.h, 0, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, INFINITE), WAIT_OBJECT_0);
    // Waiting for either would succeed on one leftover signal, so the timeout shows that both were
    // taken.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    WaitForSingleObject(setter, INFINITE);
    CloseHandle(setter);
}

TEST(WaitForMultiple, RejectsBadArguments)
{
    EventGuard a(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    // The same handle twice is refused when waiting for all, but accepted when waiting for any
    // one.
    HANDLE twice[] = {a, a};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
    // One handle more than the limit. The handle itself is valid and signalled, so only the count
    // can make the call fail.
    std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, a.h);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(many.size()), many.data(), FALSE, 0), WAIT_FAILED);
    // The first handle is signalled, but the null beside it still fails the whole call.
    HANDLE withBad[] = {a, nullptr};
    EXPECT_EQ(WaitForMultipleObjects(2, withBad, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

namespace {

// seenId is a plain field: the routine writes it before it ends, and the test reads it only after
// waiting for the thread.
struct Started {
    std::atomic<bool> ran{false};
    DWORD seenId = 0;
};

DWORD recordStart(LPVOID p)
{
    auto* s = static_cast<Started*>(p);
    s->seenId = GetCurrentThreadId();
    s->ran = true;
    return 7;
}

}  // namespace

TEST(Threads, SuspendedStartRunsOnlyAfterResume)
{
    Started s;
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, recordStart, &s, CREATE_SUSPENDED, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_LOWEST);
    // 5 lies between THREAD_PRIORITY_HIGHEST (2) and THREAD_PRIORITY_TIME_CRITICAL (15) and names
    // no level, so it is refused.
    EXPECT_FALSE(SetThreadPriority(t, 5));
    EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
    EXPECT_FALSE(s.ran.load());
    // The answer is the suspend count before the call: 1 here, 0 once the thread is no longer
    // suspended, and -1 for the closed handle at the end.
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);  // signalled once it ended
    EXPECT_TRUE(s.ran.load());
    EXPECT_EQ(s.seenId, id);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(ResumeThread(t), 0u);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(CloseHandle(t));
    EXPECT_EQ(ResumeThread(t), static_cast<DWORD>(-1));
}

TEST(Threads, ThreadOutlivesItsClosedHandle)
{
    // The importer closes nothing and waits for nothing; the thread must still run to its end.
    EventGuard done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // Created suspended, so that the close follows directly on the resume. The event, not the
    // thread's handle, then tells that the routine ran.
    HANDLE t = CreateThread(nullptr, 0, [](LPVOID e) -> DWORD { return SetEvent(e) ? 0 : 1; }, done.h,
                            CREATE_SUSPENDED, nullptr);
    ResumeThread(t);
    CloseHandle(t);
    EXPECT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
}

namespace {

// Set by a thread-local object of the thread below as it is destroyed, after the routine returned.
std::atomic<bool> g_cleanedUp{false};

// The sleep widens the gap between the routine's return and the thread's end. A handle signalled
// at the return would let the test read g_cleanedUp while it is still false.
struct SlowCleanUp {
    ~SlowCleanUp()
    {
        Sleep(50);
        g_cleanedUp = true;
    }
};

DWORD withThreadLocal(LPVOID)
{
    // Passing this declaration makes the object for this thread, and its destructor runs as the
    // thread exits, after the return below.
    thread_local SlowCleanUp cleanUp;
    (void)&cleanUp;
    return 0;
}

}  // namespace

TEST(Threads, SignalledOnlyWhenTheThreadHasReallyEnded)
{
    // A waiter that goes on to exit the program must not meet the thread's last steps.
    for (int round = 0; round < 3; ++round) {
        // The flag is global and still true from the round before, so it is cleared before the
        // thread starts.
        g_cleanedUp = false;
        HANDLE t = CreateThread(nullptr, 0, withThreadLocal, nullptr, 0, nullptr);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
        EXPECT_TRUE(g_cleanedUp.load()) << "signalled before the thread's clean-up, round " << round;
        CloseHandle(t);
    }
}

namespace {

// The counter is deliberately not atomic: if the lock let two threads in, lost updates could leave
// it short of 6 * 20000 = 120000. `overlap` stays true once two threads have been inside together.
struct Shared {
    CRITICAL_SECTION lock;
    long counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
};

DWORD hammer(LPVOID p)
{
    auto* s = static_cast<Shared*>(p);
    for (int i = 0; i < 20000; ++i) {
        EnterCriticalSection(&s->lock);
        EnterCriticalSection(&s->lock);  // recursive for the owner
        // With the lock held alone this gives 1; a second thread inside would make it 2.
        if (++s->inside != 1)
            s->overlap = true;
        ++s->counter;
        --s->inside;
        // This undoes only the inner entry. The lock stays owned until the second leave, when
        // another thread may enter.
        LeaveCriticalSection(&s->lock);
        LeaveCriticalSection(&s->lock);
    }
    return 0;
}

}  // namespace

TEST(CriticalSection, ExcludesUnderContentionAndIsRecursive)
{
    Shared s;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&s.lock, 4000));
    auto threads = startThreads(6, hammer, &s);
    joinAndClose(threads);
    EXPECT_EQ(s.counter, 6 * 20000);
    EXPECT_FALSE(s.overlap.load());
    DeleteCriticalSection(&s.lock);
}

TEST(CriticalSection, TryEnterFailsForOthersWhileOwned)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
    HANDLE t = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
        auto* c = static_cast<CRITICAL_SECTION*>(p);
        LeaveCriticalSection(c);  // not the owner: ignored
        return TryEnterCriticalSection(c) ? 1 : 0;
    }, &cs, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    // Had the other thread's leave or its try taken effect, the owner recorded here would no
    // longer be this thread.
    EXPECT_EQ(cs.OwningThread, GetCurrentThreadId());
    LeaveCriticalSection(&cs);
    EXPECT_EQ(cs.OwningThread, 0u);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

namespace {

// A worker serving requests one at a time, handed over through two auto-reset events under a
// critical section, as the device thread is driven.
struct Server {
    // Held for a whole exchange, so that pending, answer and the signal on done belong to one
    // caller at a time. The test initialises and deletes it, and closes the two events.
    CRITICAL_SECTION submit;
    HANDLE request = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // A negative value asks the worker to end. The plain ints need no lock of the worker's, as the
    // events order its reads and writes against the caller's.
    int pending = 0;
    int answer = 0;
};

DWORD serve(LPVOID p)
{
    auto* s = static_cast<Server*>(p);
    SetEvent(s->done);  // running
    for (;;) {
        WaitForSingleObject(s->request, INFINITE);
        if (s->pending < 0) {
            // The ending request is acknowledged too; without this its caller would wait on done
            // for good.
            SetEvent(s->done);
            return 0;
        }
        s->answer = s->pending * 2;
        SetEvent(s->done);
    }
}

// Hands one value to the worker and waits for its answer: for 3 the worker stores 6, which is
// returned. The answer is copied before the section is left, since the next caller's request
// overwrites it.
int call(Server& s, int value)
{
    EnterCriticalSection(&s.submit);
    s.pending = value;
    SetEvent(s.request);
    WaitForSingleObject(s.done, INFINITE);
    int result = s.answer;
    LeaveCriticalSection(&s.submit);
    return result;
}

// Stops at the first wrong answer and returns 1, which the test adds to its count of failures.
DWORD client(LPVOID p)
{
    auto* s = static_cast<Server*>(p);
    for (int i = 0; i < 500; ++i)
        if (call(*s, i) != i * 2)
            return 1;
    return 0;
}

}  // namespace

TEST(Threads, RequestAndDoneEventsServeManyCallers)
{
    Server s;
    InitializeCriticalSectionAndSpinCount(&s.submit, 4000);
    HANDLE worker = CreateThread(nullptr, 0, serve, &s, 0, nullptr);
    // Takes the worker's start signal. Left set, it would let the first call return before its
    // answer was written.
    ASSERT_EQ(WaitForSingleObject(s.done, INFINITE), WAIT_OBJECT_0);
    std::atomic<int> failures{0};
    // A thread routine takes a single pointer, so the server and the failure count travel
    // together.
    struct Ctx {
        Server* s;
        std::atomic<int>* failures;
    } ctx{&s, &failures};
    auto clients = startThreads(3, [](LPVOID p) -> DWORD {
        auto* c = static_cast<Ctx*>(p);
        *c->failures += static_cast<int>(client(c->s));
        return 0;
    }, &ctx);
    joinAndClose(clients);
    EXPECT_EQ(failures.load(), 0);
    // Sent only after the clients are joined: the worker ends on it, and a later call would find
    // nobody to answer.
    call(s, -1);
    EXPECT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    CloseHandle(worker);
    // The worker waits on these events, so they are closed only after it has ended.
    CloseHandle(s.request);
    CloseHandle(s.done);
    DeleteCriticalSection(&s.submit);
}
