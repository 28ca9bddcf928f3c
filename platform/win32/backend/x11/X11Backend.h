// The X11 backend: every window of the window layer, top-level or child, is an X window.
//
// - Pixels: each top-level window draws on a cairo image surface of its own (children on their
//   top-level window's, as the core computes their clipping); Present puts the finished
//   rectangle on the X windows, through the children, and Expose events are answered from the
//   surface. A window whose native handle was given to another layer (an EGL surface) is drawn
//   by that layer: surface pixels never cover it and its Expose events become WM_PAINT.
// - Top-level windows with a caption are decorated by the window manager: their X window is the
//   window rectangle without the caption and frame the core would draw. Captionless popups
//   (menus, drop-down lists, splash windows) are override-redirect windows.
// - Input, focus, activation and closing come from X events. Events may be read by any thread
//   that pumps messages; what must run on a window's own thread (moves and sizes made by the
//   window manager, activation, minimising) waits for that thread's next look at its queue.
#pragma once

#include "win32/user/Backend.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct _XDisplay;
struct _XGC;
union _XEvent;

namespace korvelin::x11 {

class ClipboardSelection;
class CursorShapes;
class PixelUpload;
class WindowManagerHints;

class X11Backend : public user::Backend {
public:
    // Opens the display (null: $DISPLAY); null when it cannot be opened.
    static std::shared_ptr<X11Backend> Open(const char* displayName = nullptr);
    ~X11Backend() override;
    X11Backend(const X11Backend&) = delete;
    X11Backend& operator=(const X11Backend&) = delete;

    void WindowCreated(HWND window) override;
    void WindowChanged(HWND window, UINT changes) override;
    void WindowDestroyed(HWND window) override;
    user::SurfaceInfo GetSurface(HWND window) override;
    void Present(HWND base, const RECT& rect) override;
    std::vector<user::MonitorDesc> Monitors() override;
    void SetCursorShape(HCURSOR cursor, UINT systemId) override;
    bool WarpPointer(POINT screen) override;
    bool SetClipboardText(const std::string& utf8) override;
    bool GetClipboardText(std::string& utf8) override;
    int EventDescriptor() override;
    void DispatchEvents() override;
    // Hands the window over to the caller's drawing (see above).
    uintptr_t NativeHandle(HWND window) override;
    // A connection of its own for the layer that draws on native handles, so that its traffic
    // never holds back this backend's events; it stays open for the life of the process.
    void* NativeDisplay() override;
    void Beep() override;

    // The backend's own connection and a window's X window (0 if none), for tests and tools.
    _XDisplay* XDisplay() const { return display_; }
    unsigned long XWindowOf(HWND window);
    // A round trip: every event the server sent before is read and will be dispatched.
    void Sync();

private:
    struct Win;
    struct Facts;
    struct Pending;
    struct Box;
    struct Action;

    X11Backend(_XDisplay* display, std::string displayName);
    Facts factsOf(HWND hwnd, bool withText);
    Win* find(HWND hwnd);
    void createLocked(const Facts& f);
    void applyLocked(Win& w, const Facts& f, UINT changes);
    Box boxLocked(const Win& w, const Facts& f);
    POINT xOriginLocked(HWND hwnd);
    void placeChildrenLocked(const Win& parent);
    void restackChildrenLocked(HWND parent);
    void setTopLevelPropertiesLocked(Win& w, const Facts& f);
    void setTitleLocked(Win& w, const std::string& ansi);
    void setSizeHintsLocked(Win& w, const Facts& f);
    void focusLocked(Win& w);
    void putLocked(Win& target, Win& top, const RECT& xrect, bool throughChildren);
    void finishLocked();
    // A shown popup menu grabs the pointer, so that a click over another program's window ends it.
    void menuGrabLocked(HWND hwnd, const Win* w);

    void handleLocked(_XEvent& e, std::vector<Action>& actions);
    void checkFocusLocked();
    void perform(const std::vector<Action>& actions);
    void runPending();

    _XDisplay* display_;
    std::string displayName_;
    mutable std::mutex lock_;
    std::unique_ptr<WindowManagerHints> hints_;
    std::unique_ptr<PixelUpload> upload_;
    std::unique_ptr<CursorShapes> cursors_;
    std::unique_ptr<ClipboardSelection> clipboard_;
    std::unordered_map<HWND, std::unique_ptr<Win>> windows_;
    std::unordered_map<unsigned long, HWND> byX_;
    std::unordered_map<HWND, Pending> pending_;
    unsigned long root_ = 0;
    unsigned long helper_ = 0;  // owns the selection; never mapped
    _XGC* drawGc_ = nullptr;     // clipped by children
    _XGC* throughGc_ = nullptr;  // draws through children
    unsigned long cursor_ = 0;
    unsigned long lastTime_ = 0;
    HWND menuGrab_ = nullptr;  // the popup menu that holds the pointer grab
    unsigned long focusSerial_ = 0;  // request number of our last focus change
    bool focusCheck_ = false;
    int randrEvent_ = -1;
    int epoll_ = -1;
    int wake_ = -1;
};

// Opens the display and installs the backend; null (and the previous backend stays) when the
// display cannot be opened or memory runs short.
std::shared_ptr<X11Backend> Install(const char* displayName = nullptr);

}  // namespace korvelin::x11
