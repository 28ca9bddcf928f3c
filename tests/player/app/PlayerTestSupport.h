// The player's tests: a headless display per test (windows left over are destroyed), the
// registry and desktop folders of a temporary home, pumping and input helpers.
#pragma once

#include "platform/win32/kernel/TempFolder.h"
#include "win32/backend/headless/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace playertest {

// Dispatches what is in the thread's queue without waiting.
void Pump();
void ClickAt(int x, int y);
void PressKey(BYTE vk, char ch = 0);
// The colour (0xRRGGBB) of a pixel of a window's screenshot, at window coordinates.
DWORD PixelOf(HWND window, int x, int y);

class PlayerTest : public ::testing::Test {
protected:
    PlayerTest();
    void SetUp() override;
    void TearDown() override;

    TempFolder home;
    ScopedEnv config;
    ScopedEnv data;
    std::shared_ptr<korvelin::headless::HeadlessBackend> backend;
};

}  // namespace playertest
