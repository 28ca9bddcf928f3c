// The receiver of a viewer's mouse events: the cursor in screen coordinates and what lies under it.
// Where an operation answers, true consumes the event and the viewer does not navigate with it.
#pragma once

#include "win32/kernel/Types.h"

struct PickResult;

class T3DVMouseEventSink {
public:
    virtual bool OnMouseMove(POINT cursor, PickResult* pick) = 0;
    virtual bool OnMouseHover(POINT cursor, PickResult* pick) = 0;
    virtual bool OnLButtonDown(POINT cursor, PickResult* pick) = 0;
    // dragged points at the viewer's flag: the pointer moved beyond the drag distance.
    virtual bool OnLButtonUp(POINT cursor, PickResult* pick, int* dragged) = 0;
    virtual bool OnRButtonDown(POINT cursor, PickResult* pick) = 0;
    virtual bool OnRButtonUp(POINT cursor, PickResult* pick, int* dragged) = 0;
    virtual bool OnMButtonDown(POINT cursor, PickResult* pick) = 0;
    virtual bool OnMButtonUp(POINT cursor, PickResult* pick) = 0;

protected:
    ~T3DVMouseEventSink() = default;
};

// Told after every view set-up of the scene it is set on.
class T3DVViewChangedCallback {
public:
    virtual void OnViewChanged() = 0;

protected:
    ~T3DVViewChangedCallback() = default;
};

// Sees every message of the viewer's window first; true with *result handles it.
class T3DVWindowProcHook {
public:
    virtual bool OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;

protected:
    ~T3DVWindowProcHook() = default;
};
