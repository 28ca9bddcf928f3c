/*
 * Holds the one display backend the window layer talks to, beginning with a built-in one that has
 * no pixels. SetBackend reads the new backend's monitors, swaps the pointer under a mutex and then
 * passes the primary monitor's size to GDI. GetBackend copies the shared_ptr under the same mutex,
 * so a backend in use outlives its replacement by another thread.
 */
#include "win32/user/Backend.h"

#include "win32/gdi/SurfaceDC.h"
#include "win32/kernel/NeverDestroyed.h"

#include <mutex>
#include <new>
#include <optional>

namespace korvelin::user {

namespace {

constexpr LONG kNoDisplayWidth = 1024, kNoDisplayHeight = 768;

// Without a display: windows have no pixels, one monitor, a private clipboard.
class NoDisplay : public Backend {
public:
    void WindowCreated(HWND) override {}
    void WindowChanged(HWND, UINT) override {}
    void WindowDestroyed(HWND) override {}
    SurfaceInfo GetSurface(HWND) override { return {}; }
    void Present(HWND, const RECT&) override {}
    std::vector<MonitorDesc> Monitors() override
    {
        MonitorDesc m;
        m.monitor = RECT{0, 0, kNoDisplayWidth, kNoDisplayHeight};
        m.work = m.monitor;
        m.primary = true;
        m.name = "\\\\.\\DISPLAY1";
        return {m};
    }
    void SetCursorShape(HCURSOR, UINT) override {}
    bool SetClipboardText(const std::string& utf8) override
    {
        clip_ = utf8;
        return true;
    }
    bool GetClipboardText(std::string& utf8) override
    {
        // Succeeds even before any text was set, and the text is then empty.
        utf8 = clip_;
        return true;
    }

private:
    std::string clip_;
};

std::mutex& lock()
{
    static NeverDestroyed<std::mutex> m;
    return m.get();
}

// The built-in backend as a pointer without a count, which takes no allocation: restoring it
// cannot fail.
std::shared_ptr<Backend> noDisplay()
{
    static NeverDestroyed<NoDisplay> backend;
    // With an empty owner the pointer has no deleter, so dropping the last copy leaves the static
    // object alone.
    return std::shared_ptr<Backend>(std::shared_ptr<Backend>(), &backend.get());
}

std::shared_ptr<Backend>& current()
{
    static NeverDestroyed<std::shared_ptr<Backend>> b(noDisplay());
    return b.get();
}

}  // namespace

bool SetBackend(std::shared_ptr<Backend> backend)
{
    // GetDeviceCaps reports the primary monitor.
    std::optional<SIZE> screen;
    if (backend) {
        // The monitors are read before the swap and without the mutex, so running out of memory
        // here leaves the old backend in place.
        try {
            // A primary monitor from x 1920 to 3840 gives a width of 1920. If none is marked
            // primary, screen stays empty and GDI keeps its earlier size.
            for (const MonitorDesc& m : backend->Monitors())
                if (m.primary) screen = SIZE{m.monitor.right - m.monitor.left, m.monitor.bottom - m.monitor.top};
        } catch (const std::bad_alloc&) {
            return false;
        }
    } else {
        backend = noDisplay();
        screen = SIZE{kNoDisplayWidth, kNoDisplayHeight};
    }
    {
        std::lock_guard<std::mutex> g(lock());
        current() = backend;
    }
    if (screen) gdi::SetScreenSize(screen->cx, screen->cy);
    return true;
}

std::shared_ptr<Backend> GetBackend()
{
    std::lock_guard<std::mutex> g(lock());
    return current();
}

}  // namespace korvelin::user
