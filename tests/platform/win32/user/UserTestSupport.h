// A headless display for each test, a window class that records its messages, and pumping.
#pragma once

#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct Logged {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Messages of interest seen by windows of the "Recorder" class, in order.
std::vector<Logged>& Log();
// The names of the logged messages, "name@window-tag" where tags are given by Tag().
std::vector<std::string> LogNames(const std::vector<UINT>& filter = {});
void Tag(HWND hwnd, const std::string& tag);
void ClearLog();
HWND MakeWindow(const char* tag, DWORD style, HWND parent, int x = 10, int y = 10, int w = 200, int h = 100,
                DWORD exStyle = 0, int id = 0);
void Pump();
// A hook for one test: called first for every message of "Recorder" windows.
using Handler = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, bool& handled);
void SetHandler(Handler h);

// Another thread that sends `messages` to `target` in turn (wParam 21) and waits for each answer,
// then posts WM_USER + 1 there; with `ownWindow` it makes a window of its own first, which it
// destroys at its end. What it shares with the test lives as long as either of them, so that a
// sender that a failing test leaves waiting is let go without harm.
class SendingThread {
public:
    SendingThread(HWND target, std::vector<UINT> messages, bool ownWindow = false);
    ~SendingThread();
    SendingThread(const SendingThread&) = delete;
    SendingThread& operator=(const SendingThread&) = delete;
    // The thread's own window (null without), once made.
    HWND Window();
    // The answer to the i-th message, if it came within a generous deadline.
    std::optional<LRESULT> Answer(size_t i);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// Whether a message another thread sent is waiting for the calling thread, within a generous
// deadline.
bool WaitForSentMessage();

class UserTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::shared_ptr<korvelin::headless::HeadlessBackend> backend;
};

}  // namespace testsupport
