#include "win32/user/Backend.h"

#include "win32/gdi/SurfaceDC.h"

#include <mutex>

namespace korvelin::user {

namespace {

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
        m.monitor = RECT{0, 0, 1024, 768};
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
        utf8 = clip_;
        return true;
    }

private:
    std::string clip_;
};

std::mutex& lock()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

std::shared_ptr<Backend>& current()
{
    static auto* b = new std::shared_ptr<Backend>(std::make_shared<NoDisplay>());
    return *b;
}

}  // namespace

void SetBackend(std::shared_ptr<Backend> backend)
{
    if (!backend) backend = std::make_shared<NoDisplay>();
    {
        std::lock_guard<std::mutex> g(lock());
        current() = backend;
    }
    // GetDeviceCaps reports the primary monitor.
    for (const MonitorDesc& m : backend->Monitors())
        if (m.primary) gdi::SetScreenSize(m.monitor.right - m.monitor.left, m.monitor.bottom - m.monitor.top);
}

std::shared_ptr<Backend> GetBackend()
{
    std::lock_guard<std::mutex> g(lock());
    return current();
}

}  // namespace korvelin::user
