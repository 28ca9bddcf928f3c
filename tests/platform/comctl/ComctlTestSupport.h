// A headless display, a parent window that records what its controls tell it and answers as a
// test asks, and input helpers.
#pragma once

#include "comctl/CommCtrl.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace comctltest {

// One message the parent received from a control.
struct Note {
    UINT msg = 0;       // WM_NOTIFY, WM_HSCROLL, WM_VSCROLL or WM_CONTEXTMENU
    UINT code = 0;      // notification code, or the scroll code
    HWND from = nullptr;
    int position = 0;   // scroll position
    NMLISTVIEW list{};  // list-view notifications with item data
    NMTREEVIEWA tree{};  // tree-view notifications with item data
    std::string text;   // label-edit texts
};

class ComctlTest : public ::testing::Test {
public:
    // A bitmap of solid colour, optionally with a square of another colour in its middle.
    static HBITMAP solidBitmap(int w, int h, COLORREF colour, int hole = 0, COLORREF holeColour = 0);
    // A picture of a window and its pixel colours.
    static std::vector<uint32_t> screenshot(HWND hwnd, int& width, int& height);
    static COLORREF at(const std::vector<uint32_t>& pixels, int width, int x, int y);
    // Where a window's client area starts in its screenshot.
    static POINT clientOrigin(HWND hwnd);

protected:
    void SetUp() override;
    void TearDown() override;

    HWND create(const char* cls, DWORD style, int x, int y, int w, int h, int id = 100, DWORD exStyle = 0);
    void pump();
    // Notification codes the parent received, in order; optionally only those of `wanted`.
    std::vector<UINT> codes(const std::vector<UINT>& wanted = {}) const;
    std::vector<Note> notes(UINT code) const;
    // The WM_HSCROLL, WM_VSCROLL or WM_CONTEXTMENU messages the parent received.
    std::vector<Note> messages(UINT msg) const;
    void clearNotes() { notes_.clear(); }

    // Mouse input at a client point of a window (button 0 left, 1 right).
    void moveTo(HWND hwnd, POINT client);
    void click(HWND hwnd, POINT client, int button = 0);
    void press(HWND hwnd, POINT client, int button = 0);
    void release(int button = 0);
    void key(BYTE vk);


    std::shared_ptr<korvelin::headless::HeadlessBackend> backend;
    HWND parent = nullptr;
    // Answers WM_NOTIFY when set (after the note is recorded).
    std::function<LRESULT(NMHDR*)> answer;

private:
    static LRESULT parentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    std::vector<Note> notes_;
};

}  // namespace comctltest
