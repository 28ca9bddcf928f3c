// Models of a project's object records, built on worker threads while the reader goes on through
// the file, beside other decoding work of its records (the pictures of image records). Each build
// is the very one the reader would make on its own thread (the same bytes through
// CreateModelFromBlob), so the models come out the same whichever thread made them; the reader
// takes each one back where it needs it, and everything else it does stays in file order.
#pragma once

#include "projectfile/CP3DCodec.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

class Model_;

class ModelBuilds {
public:
    using Ticket = size_t;

    // threads counts the reader's own thread: threads - 1 workers are started with the first
    // build.
    explicit ModelBuilds(unsigned threads);
    ModelBuilds(const ModelBuilds&) = delete;
    ModelBuilds& operator=(const ModelBuilds&) = delete;
    // Waits for the builds under way and releases every model nobody took.
    ~ModelBuilds();

    // Starts building a model from a model blob (exactly its bytes). When many builds wait, the
    // calling thread first builds the oldest of them itself, so that memory stays bounded.
    Ticket Start(CP3DCodec::BlobStorageData blob);
    // Starts other work the same way; its Take answers null once the work is done.
    Ticket Start(std::function<void()> work);
    // Whether a build or work is done (not yet taken), without waiting.
    bool Done(Ticket ticket);
    // The model of a build, or null where the blob makes none; the caller owns its reference.
    // Waits for the build (or makes it here when no worker has started it). Where memory ran
    // short for a build on a worker, the workers take no more builds: once they have finished the
    // ones under way, this build and all later ones are made on the calling thread. A build made
    // here that ran short of memory throws a fresh std::bad_alloc here; another failure of a build,
    // or one that ended a worker, is thrown here too (the first such exception of these builds:
    // one is kept, not one per build).
    Model_* Take(Ticket ticket);

private:
    enum class State { Waiting, Building, Done, Taken };
    // How a build ended. An exception thrown where memory ran short lives in the run-time's small
    // emergency store: were one kept for each build that ran short, the store would run out and the
    // next throw end the process.
    enum class Failure {
        None,
        RanShortOnWorker,  // made again on the calling thread
        RanShort,          // on the calling thread: Take throws a fresh std::bad_alloc
        Failed,            // otherwise: Take throws m_buildError
    };
    struct Build {
        CP3DCodec::BlobStorageData blob;
        std::function<void()> work;  // other work in place of a model
        State state = State::Waiting;
        Model_* model = nullptr;
        Failure failure = Failure::None;
    };

    Ticket Add(Build build);
    void Work();
    // A worker ended by an exception outside its builds.
    void WorkerFailed(std::exception_ptr error);
    // Builds the waiting build at index (the lock is held on entry and on return); onWorker for a
    // worker's thread.
    void Run(std::unique_lock<std::mutex>& lock, size_t index, bool onWorker);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Build> m_builds;  // by ticket; entries keep their place
    size_t m_nextWaiting = 0;    // lowest ticket that may still be waiting
    size_t m_waiting = 0;
    unsigned m_threads;
    size_t m_limit;
    bool m_stopping = false;
    bool m_oneThread = false;  // memory ran short on a worker: the workers take no more builds
    unsigned m_workers = 0;  // started on kept threads
    unsigned m_working = 0;  // of them, still in Work()
    std::exception_ptr m_failure;     // of a worker, for the next Take
    std::exception_ptr m_buildError;  // the first of a build that failed other than for memory
};
