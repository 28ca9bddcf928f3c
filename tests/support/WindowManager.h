// Runs a window manager (openbox) on the test's X display for the lifetime of the object. The
// start waits until the manager has announced itself on the root window and manages windows, with
// a generous deadline for loaded machines; Running() is false when openbox is missing or did not
// come up.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class WindowManager {
public:
    explicit WindowManager(std::chrono::seconds deadline = std::chrono::seconds(30))
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return;
        // What a manager that ended before may have left behind is not taken for the new one.
        XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
        XSync(display, False);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Up once it has announced itself and taken on a window of ours. openbox announces itself
        // before it has finished starting, and a window mapped in between may stay unmanaged; the
        // probe is mapped again until it is taken on.
        const auto end = std::chrono::steady_clock::now() + deadline;
        Window probe = 0;
        auto mapped = std::chrono::steady_clock::now();
        while (m_pid > 0 && !(probe && Managed(display, probe))) {
            int status = 0;
            const auto now = std::chrono::steady_clock::now();
            if (::waitpid(m_pid, &status, WNOHANG) != 0 || now > end) {
                Stop();
                break;
            }
            if (!probe && Announced(display)) {
                probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
                XMapWindow(display, probe);
                XSync(display, False);
                mapped = now;
            } else if (probe && now - mapped > std::chrono::milliseconds(500)) {
                XUnmapWindow(display, probe);
                XMapWindow(display, probe);
                XSync(display, False);
                mapped = now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (probe)
            XDestroyWindow(display, probe);
        XCloseDisplay(display);
    }
    ~WindowManager() { Stop(); }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool Running() const { return m_pid > 0; }

private:
    // The manager's check window on the root, as EWMH has it.
    static bool Announced(Display* display)
    {
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                              &format, &count, &after, &data) == Success &&
                           type == XA_WINDOW && count == 1;
        if (data)
            XFree(data);
        return found;
    }
    // The manager's WM_STATE on a window it manages.
    static bool Managed(Display* display, Window window)
    {
        const Atom state = XInternAtom(display, "WM_STATE", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display, window, state, 0, 2, False, state, &type, &format, &count,
                                              &after, &data) == Success &&
                           type == state && count >= 1;
        if (data)
            XFree(data);
        return found;
    }
    void Stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = 0;
    }

    pid_t m_pid = 0;
};

}  // namespace testsupport
