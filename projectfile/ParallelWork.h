// Work spread over the codec's threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// For StartWorkThread: whether the test limit (LimitWorkThreadStarts) lets one more thread start,
// taking the start.
bool TakeWorkThreadStart();

// Starts a thread running body (moved or copied into the thread) and appends it to threads; false
// when the system gives no thread (std::system_error) or memory runs short for its state or for
// the list (std::bad_alloc), so that the caller goes on with the threads it has. Either way no
// thread was started and the list is as it was: a caller never leaves with threads running
// because a later start failed.
template <typename Body>
bool StartWorkThread(std::vector<std::thread>& threads, Body&& body)
{
    try {
        if (!TakeWorkThreadStart())
            return false;
        threads.emplace_back(std::forward<Body>(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
// Runs body on a thread that the codec keeps for later work: an idle one when there is one, else a
// new one. Kept threads keep their allocator's memory: what the models of one load let go serves
// the builds of the next load on the same threads, where threads started afresh for every load
// take over arenas at random and leave the memory of the others unused. False when no thread can
// be had; a thread handed over counts as a start for LimitWorkThreadStarts. An exception of body
// goes to failed (on the kept thread, which must not throw) and the thread stays for later work;
// an empty failed is refused with std::invalid_argument, on the calling thread.
bool RunOnKeptThread(std::function<void()> body, std::function<void(std::exception_ptr)> failed);
// For tests: how many kept threads wait for work now (a thread whose work has returned counts once
// it is back waiting).
size_t IdleKeptThreads();
// For tests: the next `starts` thread starts succeed and every later one fails as a start the
// system refuses; a negative value lifts the limit (the default).
void LimitWorkThreadStarts(int starts);

// Runs work(i) for every i in [0, count) on up to threads threads, the calling one among them,
// and returns when all are done; when fewer threads start, the ones there do all the work. An
// exception of a work item stops the items not yet begun and is thrown here once the threads
// have ended.
template <typename Work>
void RunParallel(size_t count, unsigned threads, Work work)
{
    std::atomic<size_t> next{0};
    std::mutex failing;
    std::exception_ptr failure;
    auto loop = [&] {
        for (size_t i; (i = next++) < count;) {
            try {
                work(i);
            } catch (...) {
                std::lock_guard<std::mutex> hold(failing);
                if (!failure)
                    failure = std::current_exception();
                next = count;
            }
        }
    };
    // A helper holds the loop by reference; a start that fails leaves the work to the threads
    // there, the calling one at least.
    std::vector<std::thread> helpers;
    const size_t extra = std::min<size_t>(std::max(threads, 1u), std::max<size_t>(count, 1)) - 1;
    for (size_t t = 0; t < extra && StartWorkThread(helpers, [&loop] { loop(); }); ++t) {
    }
    loop();
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Work items run on up to `threads` threads of their own, begun in the order they are added and
// as soon as a thread is free, while the adding thread goes on. Finish() waits until the queue's
// threads have run every item; only when the system gave the queue no thread does it run them on
// the calling thread. It throws the first exception an item threw; the items not yet begun when
// an item throws are dropped, so on a queue of one thread no item behind a failing one runs.
// Destruction drops the items not begun and waits for the running ones.
class WorkQueue {
public:
    explicit WorkQueue(unsigned threads) : m_wanted(std::max(threads, 1u)) { m_threads.reserve(m_wanted); }
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void Add(std::function<void()> item);
    void Finish();
    // Whether a thread was started for the items (for the adding thread): without one, items run
    // only in Finish().
    bool HasThreads() const { return !m_threads.empty(); }

private:
    void Loop();
    // Runs items until none is left or one has thrown (kept as the failure); called locked.
    void RunItems(std::unique_lock<std::mutex>& hold);

    const unsigned m_wanted;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_items;
    unsigned m_idle = 0;
    bool m_closing = false;
    std::exception_ptr m_failure;
    std::vector<std::thread> m_threads;
};

// Results made on the threads of a work queue and taken on the calling thread in the order their
// work was added, as the pieces of a stream cut in order are put together again in order. The
// caller bounds how far the work runs ahead by how many pieces it adds before it takes one.
// Destruction drops the work not begun and waits for the running work.
template <typename Result>
class OrderedWork {
public:
    explicit OrderedWork(unsigned threads) : m_queue(threads) {}
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    void Add(std::function<Result()> make)
    {
        auto slot = std::make_shared<Slot>();
        slot->make = std::move(make);
        m_queue.Add([this, slot] { Run(*slot); });
        m_pending.push_back(std::move(slot));
    }
    // Whether a thread took up the work; without one, Take makes every result on the calling thread.
    bool HasThreads() const { return m_queue.HasThreads(); }
    // Added and not yet taken.
    size_t Pending() const { return m_pending.size(); }
    // The oldest result not yet taken (one must be pending): waits for it, or makes it here when
    // no thread is there to. An exception of its making is thrown here.
    Result Take()
    {
        const std::shared_ptr<Slot> slot = std::move(m_pending.front());
        m_pending.pop_front();
        if (!HasThreads())
            Run(*slot);
        std::unique_lock<std::mutex> hold(m_lock);
        m_done.wait(hold, [&slot] { return slot->state == State::Done; });
        if (slot->error)
            std::rethrow_exception(slot->error);
        return std::move(*slot->result);
    }

private:
    enum class State { Waiting, Running, Done };
    struct Slot {
        std::function<Result()> make;
        State state = State::Waiting;
        std::optional<Result> result;
        std::exception_ptr error;
    };

    // Makes the slot's result unless it was begun already.
    void Run(Slot& slot)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (slot.state != State::Waiting)
                return;
            slot.state = State::Running;
        }
        std::optional<Result> result;
        std::exception_ptr error;
        try {
            result.emplace(slot.make());
        } catch (...) {
            error = std::current_exception();
        }
        slot.make = nullptr;  // what the work held goes before its result is taken
        {
            std::lock_guard<std::mutex> hold(m_lock);
            slot.result = std::move(result);
            slot.error = error;
            slot.state = State::Done;
        }
        m_done.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_done;
    std::deque<std::shared_ptr<Slot>> m_pending;  // the calling thread's alone
    WorkQueue m_queue;                            // ends first: its threads use the members above
};
