// A window system for tests: scripted monitors and windows at fixed screen positions.
#pragma once

#include "engine/core/EngineWindows.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace enginetest {

// Puts itself in place as the engine's window system for as long as it lives and hands back the
// previous one when destroyed. Several of them must therefore be destroyed in reverse order of
// creation, or a later destructor would install a dead object.
class FakeEngineWindows : public EngineWindows {
public:
    struct Window {
        RECT outer;   // screen coordinates
        RECT client;  // screen coordinates
        bool hasClient = true;
        bool shown = true;
    };

    FakeEngineWindows() { m_previous = SetEngineWindows(this); }
    ~FakeEngineWindows() override { SetEngineWindows(m_previous); }

    std::vector<RECT> monitors = {{0, 0, 1280, 1024}};
    // Kept apart from monitors: MonitorRect looks only here and MonitorRects only there, so a test
    // that changes a monitor has to fill both.
    std::map<HMONITOR, RECT> monitorOf;
    std::map<HWND, Window> windows;
    // Windows of other programs, their children and what they answer the suspend message.
    std::vector<HWND> foreign;
    std::map<HWND, std::vector<HWND>> children;
    // A window without an entry answers 0, because the lookup in Send adds a zero value for it.
    std::map<HWND, LRESULT> answers;
    std::vector<std::pair<HWND, UINT>> sent;

    // Handles count up from 0x1000 by the size of the map, so they stay distinct only while no
    // window is erased. With border 4, a client area of {100, 100, 300, 200} gets the outer
    // rectangle {96, 76, 304, 204}; the extra 20 at the top is room for a caption.
    HWND AddWindow(const RECT& client, int border = 4)
    {
        HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000 + windows.size()));
        windows[window] = {{client.left - border, client.top - border - 20, client.right + border, client.bottom + border},
                           client,
                           true};
        return window;
    }

    HWND DesktopWindow() override { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0xDE5C)); }
    std::vector<RECT> MonitorRects() override { return monitors; }
    bool MonitorRect(HMONITOR monitor, RECT* rect) override
    {
        auto it = monitorOf.find(monitor);
        if (it == monitorOf.end())
            return false;
        *rect = it->second;
        return true;
    }
    bool WindowRect(HWND window, RECT* rect) override
    {
        auto it = windows.find(window);
        if (it == windows.end())
            return false;
        *rect = it->second.outer;
        return true;
    }
    bool ClientRect(HWND window, RECT* rect) override
    {
        auto it = windows.find(window);
        if (it == windows.end() || !it->second.hasClient)
            return false;
        // Client rectangles start at the origin and carry only the size, as in Win32: {100, 100,
        // 300, 200} on the screen is answered as {0, 0, 200, 100}.
        const RECT& c = it->second.client;
        *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
        return true;
    }
    bool ClientToScreenPoint(HWND window, POINT* point) override
    {
        auto it = windows.find(window);
        if (it == windows.end())
            return false;
        point->x += it->second.client.left;
        point->y += it->second.client.top;
        return true;
    }
    bool ScreenToClientPoint(HWND window, POINT* point) override
    {
        auto it = windows.find(window);
        if (it == windows.end())
            return false;
        point->x -= it->second.client.left;
        point->y -= it->second.client.top;
        return true;
    }
    bool IsShown(HWND window) override
    {
        auto it = windows.find(window);
        // Unknown handles count as shown, unlike in the rectangle and point calls, which fail for
        // them. Foreign windows thus need no entry in windows to be visible.
        return it == windows.end() || it->second.shown;
    }
    std::vector<HWND> ForeignTopLevelWindows() override { return foreign; }
    std::vector<HWND> ChildWindows(HWND window) override { return children[window]; }
    LRESULT Send(HWND window, UINT message, WPARAM, LPARAM) override
    {
        sent.emplace_back(window, message);
        return answers[window];
    }
    UINT RegisterMessageName(const char*) override { return 0xC123; }

private:
    EngineWindows* m_previous;
};

}  // namespace enginetest
