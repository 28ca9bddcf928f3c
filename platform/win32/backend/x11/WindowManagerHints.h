// What a window manager reads from our top-level windows and what it sends back, after the
// ICCCM and EWMH conventions: class, process, owner, window type, close and focus protocols,
// decorations and functions (Motif hints), titles, size hints, initial state, activation
// requests, and the WM_STATE it keeps.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace korvelin::x11 {

class WindowManagerHints {
public:
    explicit WindowManagerHints(Display* display);

    struct Role {
        bool popup = false;      // override-redirect: only type and owner matter
        bool decorated = false;  // caption and frame from the window manager
        bool resizable = false, minimizeBox = false, maximizeBox = false;
        bool toolWindow = false, noActivate = false, topmost = false;
        bool modal = false;  // its owner is disabled while it is up
        Window owner = 0;
    };
    // `mapped`: the window is shown (its initial state can no longer be set).
    void Describe(Window window, const Role& role, bool mapped);
    void SetTitle(Window window, const std::string& ansi);
    // The X window's own position (not its frame's) and size; fixed when not resizable.
    void SetGeometry(Window window, int x, int y, int width, int height, bool resizable);
    void SetInitialState(Window window, bool iconic);

    // Whether a window manager runs; asked again after ManagerMayHaveChanged.
    bool ManagerRunning();
    void ManagerMayHaveChanged() { manager_ = -1; }
    bool IsManagerProperty(const XPropertyEvent& e) const;
    // Asks the window manager to activate (and raise) a window.
    void RequestActivation(Window window, Time time);

    enum class Protocol { Other, Close, TakeFocus };
    Protocol ProtocolOf(const XClientMessageEvent& e) const;
    // NormalState, IconicState or WithdrawnState after a change of WM_STATE; -1 for other events.
    long StateAfter(const XPropertyEvent& e);

private:
    Display* display_;
    Window root_;
    int manager_ = -1;
    Atom protocols_, deleteWindow_, takeFocus_, netWmName_, utf8_, netWmPid_, motifHints_, windowType_, typeNormal_, typeDialog_,
        typeUtility_, typePopupMenu_, netActiveWindow_, supportingWmCheck_, wmState_, netWmState_, stateAbove_,
        stateModal_;
};

}  // namespace korvelin::x11
