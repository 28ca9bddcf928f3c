#include "projectfile/ParallelWork.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

std::atomic<int> g_startsLeft{-1};

}  // namespace

bool TakeWorkThreadStart()
{
    int left = g_startsLeft.load();
    while (left > 0 && !g_startsLeft.compare_exchange_weak(left, left - 1)) {
    }
    return left != 0;
}

namespace {

// Threads that wait for work between loads. When the process exits, the ones that wait end and
// are joined before the exit goes on (to the sanitizers' leak check, which reads every live
// thread); one that still runs work (waiting, perhaps, for a load the ending program left behind)
// is not waited for and ends once its work returns. The object itself is never destroyed.
class KeptThreads {
public:
    bool Run(std::function<void()> body, std::function<void(std::exception_ptr)> failed)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_ending)
            return false;
        m_threads.reserve(m_threads.size() + 1);
        m_ended.reserve(m_threads.size() + 1);
        m_jobs.push_back({std::move(body), std::move(failed)});
        if (m_idle > 0 && TakeWorkThreadStart()) {
            --m_idle;
        } else if (m_idle > 0 || !StartWorkThread(m_threads, [this] { Loop(); })) {
            m_jobs.pop_back();
            return false;
        }
        m_wake.notify_one();
        return true;
    }

    size_t Idle()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_idle;
    }

    // At exit: ends the waiting threads and joins them; no thread is handed out afterwards.
    void End()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_ending = true;
        m_wake.notify_all();
        m_wake.wait(lock, [this] { return m_idle == 0; });
        for (std::thread& thread : m_threads) {
            if (std::find(m_ended.begin(), m_ended.end(), thread.get_id()) != m_ended.end())
                thread.join();
            else if (thread.joinable())
                thread.detach();
        }
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_jobs.empty() || m_ending; });
            if (m_jobs.empty()) {
                --m_idle;
                m_ended.push_back(std::this_thread::get_id());
                m_wake.notify_all();
                return;
            }
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            try {
                job.body();
            } catch (...) {
                job.failed(std::current_exception());
            }
            job = {};  // what the work held goes before the thread counts as idle
            lock.lock();
            ++m_idle;
        }
    }

    struct Job {
        std::function<void()> body;
        std::function<void(std::exception_ptr)> failed;
    };

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;  // one thread is set aside for each
    size_t m_idle = 0;
    bool m_ending = false;
    std::vector<std::thread> m_threads;    // every thread started
    std::vector<std::thread::id> m_ended;  // of them, those that left at exit (room for all)
};

KeptThreads* g_keptThreads = nullptr;
std::once_flag g_keptThreadsMade;

KeptThreads& Kept()
{
    std::call_once(g_keptThreadsMade, [] {
        g_keptThreads = new KeptThreads;
        // A child process has none of the parent's threads: it starts its own.
        pthread_atfork(nullptr, nullptr, [] { g_keptThreads = new KeptThreads; });
        std::atexit([] { g_keptThreads->End(); });
    });
    return *g_keptThreads;
}

}  // namespace

bool RunOnKeptThread(std::function<void()> body, std::function<void(std::exception_ptr)> failed)
{
    // Without a handler, what the work throws would end the kept thread's loop and the program.
    if (!failed)
        throw std::invalid_argument("work on a kept thread needs a failure handler");
    try {
        return Kept().Run(std::move(body), std::move(failed));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

size_t IdleKeptThreads()
{
    return Kept().Idle();
}

void LimitWorkThreadStarts(int starts)
{
    g_startsLeft = starts < 0 ? -1 : starts;
}

WorkQueue::~WorkQueue()
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_items.clear();
        m_closing = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void WorkQueue::Add(std::function<void()> item)
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_closing || m_failure)
            return;
        m_items.push_back(std::move(item));
        if (m_idle > 0 || m_threads.size() >= m_wanted) {
            m_wake.notify_one();
            return;
        }
    }
    // No thread is free: one more starts, as long as there may be more. When none starts, the
    // item waits for a running thread or for Finish().
    StartWorkThread(m_threads, [this] { Loop(); });
}

void WorkQueue::RunItems(std::unique_lock<std::mutex>& hold)
{
    while (!m_items.empty() && !m_failure) {
        std::function<void()> item = std::move(m_items.front());
        m_items.pop_front();
        hold.unlock();
        try {
            item();
            hold.lock();
        } catch (...) {
            hold.lock();
            if (!m_failure)
                m_failure = std::current_exception();
            m_items.clear();
        }
    }
}

void WorkQueue::Loop()
{
    std::unique_lock<std::mutex> hold(m_mutex);
    for (;;) {
        RunItems(hold);
        if (m_closing)
            return;
        ++m_idle;
        m_wake.wait(hold, [this] { return m_closing || !m_items.empty(); });
        --m_idle;
    }
}

void WorkQueue::Finish()
{
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_closing = true;
        // The queue's threads run what is left; taking items from them here would begin items
        // behind one that is still running and may yet fail.
        if (m_threads.empty())
            RunItems(hold);
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}
