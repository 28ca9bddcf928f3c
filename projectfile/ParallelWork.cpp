#include "projectfile/ParallelWork.h"

#include <system_error>

namespace {

std::atomic<int> g_startsLeft{-1};

// True while the test limit lets one more thread start (taking it).
bool TakeStart()
{
    int left = g_startsLeft.load();
    while (left > 0 && !g_startsLeft.compare_exchange_weak(left, left - 1)) {
    }
    return left != 0;
}

}  // namespace

bool StartWorkThread(std::vector<std::thread>& threads, std::function<void()> body)
{
    try {
        if (!TakeStart())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        threads.emplace_back(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void LimitWorkThreadStarts(int starts)
{
    g_startsLeft = starts < 0 ? -1 : starts;
}
