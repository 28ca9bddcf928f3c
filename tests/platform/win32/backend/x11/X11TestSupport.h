// A fixture with the X11 backend installed and a second X connection of the test's own, from
// which input is injected (XTest) and windows are inspected; probe windows that log what
// reaches them and paint themselves in one colour.
#pragma once

#include "win32/backend/x11/X11Backend.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

namespace x11test {

struct Logged {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Messages of interest seen by probe windows, in order.
std::vector<Logged>& Log();
std::vector<Logged> LogOf(UINT msg);
void ClearLog();

// A window of the "Probe" class (double clicks on): it fills its client area with `colour`.
HWND MakeProbe(DWORD style, HWND parent, int x, int y, int w, int h, COLORREF colour, const char* title = "",
               DWORD exStyle = 0);

// A connection of the test's own; retried, as a busy server may drop a connection being set up.
Display* OpenDisplay();

// 0x00RRGGBB pixels of a rectangle of an X window, read from the server.
std::vector<uint32_t> ReadPixels(Display* display, Window window, int x, int y, int w, int h);

class X11Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Everything the server sent is handled and every message and paint dispatched; then the
    // server has carried out everything the backend asked for.
    void Settle();
    // Settles until the condition holds (true) or a generous deadline for a loaded machine has
    // passed (false): for what another client (a window manager) does in its own time.
    bool SettleUntil(const std::function<bool()>& condition, int milliseconds = 30000);
    Window XOf(HWND hwnd) { return backend->XWindowOf(hwnd); }
    // The position of an X window on the screen.
    POINT ScreenOf(Window window);

    void MovePointer(int x, int y);
    void Button(unsigned int button, bool down);
    void Click(unsigned int button);
    void Key(KeyCode code, bool down);

    Display* x = nullptr;
    std::shared_ptr<korvelin::x11::X11Backend> backend;
};

}  // namespace x11test
