#include "projectfile/ModelBuilds.h"

#include "engine/import/ModelFileEntry.h"
#include "engine/render/ModelInterface.h"
#include "projectfile/ParallelWork.h"

#include <malloc.h>

#include <new>
#include <utility>

namespace {

// Builds waiting per thread before the reader builds one itself.
constexpr size_t kWaitingPerThread = 4;

bool IsOutOfMemory(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

Model_* BuildModel(const CP3DCodec::BlobStorageData& blob)
{
    Model_* model = nullptr;
    const HRESULT hr = CreateModelFromBlob(blob.Data(), blob.Size(), 0, nullptr, &model);
    if (FAILED(hr))
        ReleaseModel(&model);
    // Not a blob that makes no model: the read does not go on without it.
    if (hr == E_OUTOFMEMORY)
        throw std::bad_alloc();
    return model;
}

}  // namespace

ModelBuilds::ModelBuilds(unsigned threads)
    : m_threads(threads ? threads : 1), m_limit(size_t(threads ? threads : 1) * kWaitingPerThread)
{
}

ModelBuilds::~ModelBuilds()
{
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_stopping = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_working == 0; });
    }
    for (Build& build : m_builds)
        if (build.state == State::Done)
            ReleaseModel(&build.model);
}

ModelBuilds::Ticket ModelBuilds::Start(CP3DCodec::BlobStorageData blob)
{
    Build build;
    build.blob = std::move(blob);
    return Add(std::move(build));
}

ModelBuilds::Ticket ModelBuilds::Start(std::function<void()> work)
{
    Build build;
    build.work = std::move(work);
    return Add(std::move(build));
}

bool ModelBuilds::Done(Ticket ticket)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_builds[ticket].state == State::Done;
}

ModelBuilds::Ticket ModelBuilds::Add(Build build)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The workers start with the first build: a file without models costs no threads. When the
    // system gives fewer, the ones there (or the reader itself, in Take) build the rest. They run
    // on kept threads, so that the memory of one load's builds serves the next load's.
    while (m_workers + 1 < m_threads) {
        ++m_working;
        if (RunOnKeptThread([this] { Work(); }, [this](std::exception_ptr error) { WorkerFailed(error); })) {
            ++m_workers;
        } else {
            --m_working;
            m_threads = m_workers + 1;
        }
    }
    const Ticket ticket = m_builds.size();
    m_builds.push_back(std::move(build));
    ++m_waiting;
    while (m_waiting > m_limit) {
        while (m_builds[m_nextWaiting].state != State::Waiting)
            ++m_nextWaiting;
        Run(lock, m_nextWaiting, false);
    }
    lock.unlock();
    m_changed.notify_all();
    return ticket;
}

Model_* ModelBuilds::Take(Ticket ticket)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (std::exception_ptr error = std::exchange(m_failure, nullptr)) {
        lock.unlock();
        std::rethrow_exception(error);
    }
    Build& build = m_builds[ticket];
    if (build.state == State::Waiting)
        Run(lock, ticket, false);
    m_changed.wait(lock, [&build] { return build.state == State::Done; });
    if (build.failure == Failure::RanShortOnWorker) {
        // Memory ran short for it on a worker. On this thread alone the read needs less: the
        // workers end the builds they are making and take no more (their free memory goes back to
        // the system), and this build and the later ones are made here.
        m_oneThread = true;
        m_limit = 0;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_working == 0; });
        malloc_trim(0);
        build.failure = Failure::None;
        build.state = State::Waiting;
        ++m_waiting;
        Run(lock, ticket, false);
    }
    build.state = State::Taken;
    Model_* model = build.model;
    build.model = nullptr;
    switch (build.failure) {
    case Failure::None:
    case Failure::RanShortOnWorker:
        break;
    case Failure::RanShort:
        lock.unlock();
        throw std::bad_alloc();
    case Failure::Failed: {
        const std::exception_ptr error = m_buildError;
        lock.unlock();
        std::rethrow_exception(error);
    }
    }
    return model;
}

void ModelBuilds::Work()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_oneThread || m_waiting > 0; });
        if (m_stopping || m_oneThread) {
            // The last touch of this object: the destructor goes on once the lock is let go.
            --m_working;
            m_changed.notify_all();
            return;
        }
        while (m_builds[m_nextWaiting].state != State::Waiting)
            ++m_nextWaiting;
        Run(lock, m_nextWaiting, true);
    }
}

void ModelBuilds::WorkerFailed(std::exception_ptr error)
{
    // The builds the worker left waiting go to the others or to the reader in Take.
    std::lock_guard<std::mutex> hold(m_lock);
    --m_working;
    if (!m_failure)
        m_failure = error;
    m_changed.notify_all();
}

void ModelBuilds::Run(std::unique_lock<std::mutex>& lock, size_t index, bool onWorker)
{
    Build& build = m_builds[index];  // deque entries stay where they are while others are added
    build.state = State::Building;
    --m_waiting;
    CP3DCodec::BlobStorageData blob = std::move(build.blob);
    std::function<void()> work = std::move(build.work);
    lock.unlock();
    Model_* model = nullptr;
    std::exception_ptr error;
    try {
        if (work)
            work();
        else
            model = BuildModel(blob);
    } catch (...) {
        error = std::current_exception();
    }
    // Only the kind of failure is kept (Failure), and the first exception other than for memory.
    // Where memory ran short on a worker, the build is kept for the calling thread; otherwise the
    // chunk and what the work held are let go before the lock is taken again.
    const Failure failure = !error                 ? Failure::None
                            : !IsOutOfMemory(error) ? Failure::Failed
                            : onWorker              ? Failure::RanShortOnWorker
                                                    : Failure::RanShort;
    if (failure != Failure::Failed)
        error = nullptr;
    if (failure != Failure::RanShortOnWorker) {
        blob = CP3DCodec::BlobStorageData();
        work = nullptr;
    }
    lock.lock();
    if (failure == Failure::RanShortOnWorker) {
        build.blob = std::move(blob);
        build.work = std::move(work);
    }
    if (error && !m_buildError)
        m_buildError = std::move(error);
    build.model = model;
    build.failure = failure;
    build.state = State::Done;
    m_changed.notify_all();
}
