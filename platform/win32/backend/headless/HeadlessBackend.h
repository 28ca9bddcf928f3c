// The headless backend: every top-level window draws on a memory surface of its own, child
// windows on their top-level window's; input comes from the injection functions; a screenshot
// of one window or of the whole screen is a bitmap or a PNG file.
#pragma once

#include "win32/user/Backend.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace korvelin::headless {

class HeadlessBackend : public user::Backend {
public:
    // One monitor of this size, or the monitors given (the first primary one is primary).
    explicit HeadlessBackend(int width = 1600, int height = 1000);
    explicit HeadlessBackend(std::vector<user::MonitorDesc> monitors);
    ~HeadlessBackend() override;

    void WindowCreated(HWND window) override;
    void WindowChanged(HWND window, UINT changes) override;
    void WindowDestroyed(HWND window) override;
    user::SurfaceInfo GetSurface(HWND window) override;
    void Present(HWND base, const RECT& rect) override;
    std::vector<user::MonitorDesc> Monitors() override;
    void SetCursorShape(HCURSOR cursor, UINT systemId) override;
    bool SetClipboardText(const std::string& utf8) override;
    bool GetClipboardText(std::string& utf8) override;
    void Beep() override;

    // What tests look at.
    UINT cursorShape() const;
    int beeps() const;
    int presents() const;

private:
    struct Surface;
    mutable std::mutex lock_;
    std::vector<user::MonitorDesc> monitors_;
    std::unordered_map<HWND, cairo_surface_t*> surfaces_;  // top-level windows only
    std::string clipboard_;
    UINT cursor_ = 0;
    int beeps_ = 0;
    int presents_ = 0;
};

// Installs a fresh headless backend and answers it; null, with the backend as it was, where
// memory runs short.
std::shared_ptr<HeadlessBackend> Install(int width = 1600, int height = 1000);

// The pixels of a window (its window rectangle) or, with a null window, of the screen with
// every visible top-level window composed in z-order over the desktop colour. The caller
// deletes the bitmap.
HBITMAP Screenshot(HWND window);
bool SavePng(HBITMAP bitmap, const std::string& path);

}  // namespace korvelin::headless
