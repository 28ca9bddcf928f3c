// A headless display for each test, a window class that records its messages, and pumping.
#pragma once

#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <string>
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

class UserTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::shared_ptr<korvelin::headless::HeadlessBackend> backend;
};

}  // namespace testsupport
