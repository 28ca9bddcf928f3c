// Work spread over the codec's threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Starts a thread running body and appends it to threads; false when the system gives no thread
// (std::system_error), so that the caller goes on with the threads it has. A list that has to grow
// may throw std::bad_alloc: reserve its room before the first start where that would leave
// running threads behind.
bool StartWorkThread(std::vector<std::thread>& threads, std::function<void()> body);
// Runs body on a thread that the codec keeps for later work: an idle one when there is one, else a
// new one. Kept threads keep their allocator's memory: what the models of one load let go serves
// the builds of the next load on the same threads, where threads started afresh for every load
// take over arenas at random and leave the memory of the others unused. False when no thread can
// be had; a thread handed over counts as a start for LimitWorkThreadStarts.
bool RunOnKeptThread(std::function<void()> body);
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
    std::vector<std::thread> helpers;
    const size_t extra = std::min<size_t>(std::max(threads, 1u), std::max<size_t>(count, 1)) - 1;
    helpers.reserve(extra);
    for (size_t t = 0; t < extra && StartWorkThread(helpers, loop); ++t) {
    }
    loop();
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Work items run on up to `threads` threads of their own, begun in the order they are added and
// as soon as a thread is free, while the adding thread goes on. Finish() waits for all of them and
// runs on the calling thread those that no thread was there to take (when the system gives none);
// it throws the first exception an item threw, after which the items not yet begun are dropped.
// Destruction drops the items not begun and waits for the running ones.
class WorkQueue {
public:
    explicit WorkQueue(unsigned threads) : m_wanted(std::max(threads, 1u)) { m_threads.reserve(m_wanted); }
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void Add(std::function<void()> item);
    void Finish();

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
