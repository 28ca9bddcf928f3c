#include "gdiplus/GdiplusStartup.h"

#include "win32/kernel/NeverDestroyed.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct StartupState {
    std::mutex mutex;
    std::vector<ULONG_PTR> tokens;
    ULONG_PTR nextToken = 1;
    std::atomic<int> active{0};
};

StartupState& state()
{
    static korvelin::NeverDestroyed<StartupState> s;
    return s.get();
}

// The background thread's work (cache trimming) happens inline here, so the hook has nothing to do.
Gdiplus::Status notificationHook(ULONG_PTR* token)
{
    if (!token)
        return Gdiplus::InvalidParameter;
    *token = 1;
    return Gdiplus::Ok;
}

void notificationUnhook(ULONG_PTR) {}

}  // namespace

namespace Gdiplus {

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output)
{
    if (!token || !input)
        return InvalidParameter;
    if (input->GdiplusVersion != 1)
        return UnsupportedGdiplusVersion;
    if (input->SuppressBackgroundThread) {
        if (!output)
            return InvalidParameter;
        output->NotificationHook = notificationHook;
        output->NotificationUnhook = notificationUnhook;
    }
    StartupState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A start that memory runs short for hands out no token and leaves GDI+ as it was.
    try {
        s.tokens.push_back(s.nextToken);
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    *token = s.nextToken++;
    s.active = static_cast<int>(s.tokens.size());
    return Ok;
}

VOID GdiplusShutdown(ULONG_PTR token)
{
    StartupState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = std::find(s.tokens.begin(), s.tokens.end(), token);
    if (it != s.tokens.end())
        s.tokens.erase(it);
    s.active = static_cast<int>(s.tokens.size());
}

}  // namespace Gdiplus

namespace korvelin::gdiplus {

bool IsStarted() { return state().active.load() > 0; }

Gdiplus::Status StartedStatus() { return IsStarted() ? Gdiplus::Ok : Gdiplus::GdiplusNotInitialized; }

}  // namespace korvelin::gdiplus
