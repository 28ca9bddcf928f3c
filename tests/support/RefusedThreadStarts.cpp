/*
 * Keeps one process-wide count of thread starts still to refuse: the guard object sets it and
 * clears it again, and the wrapped pthread_create takes one off for an EAGAIN or passes the call
 * on.
 */
#include "support/RefusedThreadStarts.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> g_refusedStarts{0};

}  // namespace

extern "C" int __real_pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                                     void* argument);
extern "C" int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                                     void* argument)
{
    int left = g_refusedStarts.load();
    // A failed exchange reloads left, so starts racing here neither share a refusal nor take the
    // count below 0.
    while (left > 0 && !g_refusedStarts.compare_exchange_weak(left, left - 1)) {
    }
    if (left > 0)
        return EAGAIN;
    return __real_pthread_create(thread, attributes, start, argument);
}

namespace testsupport {

RefusedThreadStarts::RefusedThreadStarts(int starts)
{
    g_refusedStarts = starts;
}

RefusedThreadStarts::~RefusedThreadStarts()
{
    g_refusedStarts = 0;
}

int RefusedThreadStarts::Left() const
{
    return g_refusedStarts;
}

}  // namespace testsupport
