// Work spread over the codec's threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Runs work(i) for every i in [0, count) on up to threads threads, the calling one among them,
// and returns when all are done. An exception of a work item stops the items not yet begun and is
// thrown here once the threads have ended.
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
    for (size_t t = 0; t < extra; ++t)
        helpers.emplace_back(loop);
    loop();
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}
