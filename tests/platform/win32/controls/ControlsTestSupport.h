// A headless display with the standard controls registered, a parent window that records what
// its controls tell it, and helpers for input and screenshots.
#pragma once

#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/controls/Controls.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace controlstest {

struct Note {
    HWND from;
    UINT msg;   // WM_COMMAND, WM_HSCROLL, WM_VSCROLL
    int id;     // control id
    int code;   // notification or scroll code
};

// What the parent window ("Host") heard from its controls, in order.
std::vector<Note>& Notes();
// The notification codes of one control (WM_COMMAND only).
std::vector<int> Codes(int id);
void ClearNotes();

// Optional handling of the host's messages for one test.
using HostHandler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;
void SetHostHandler(HostHandler handler);

HWND MakeHost(int x = 100, int y = 100, int w = 400, int h = 300);
HWND MakeControl(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, HWND parent, int id);

void Pump();
// Pumps through IsDialogMessage of the dialog.
void PumpDialog(HWND dialog);
void Key(BYTE vk, bool shift = false, bool ctrl = false);
void Type(const std::string& text);
// A click at a client point of a window.
void Click(HWND hwnd, int x, int y, bool shift = false, bool ctrl = false);
void MouseDown(HWND hwnd, int x, int y);
void MouseMoveTo(HWND hwnd, int x, int y);
void MouseUp();

// A screenshot of the screen and its pixels.
class Shot {
public:
    Shot();
    ~Shot();
    COLORREF At(int x, int y) const;
    // A pixel at a client point of a window.
    COLORREF At(HWND hwnd, int x, int y) const;

private:
    HBITMAP bitmap_;
    HDC dc_;
    HGDIOBJ old_;
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::shared_ptr<korvelin::headless::HeadlessBackend> backend;
};

}  // namespace controlstest
