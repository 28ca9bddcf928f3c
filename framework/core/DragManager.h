// In-process drag and drop between framework windows of the UI thread, without OLE. The window
// that starts a drag hands the manager a drag client; while the mouse moves, the manager asks the
// window under the cursor by registered messages whether it offers a drop target and then talks
// to that target, or lets the client handle windows that it knows itself.
#pragma once

#include "win32/kernel/Types.h"

// The dragged thing; implemented by the item views.
struct IDragClient {
    // Whether the client handles the window itself (then no drop target is asked).
    virtual bool AcceptsWindow(HWND window, POINT point) = 0;
    virtual bool DragOverWindow(HWND window, POINT point) = 0;
    virtual bool DropOnWindow(HWND window, POINT point) = 0;
    virtual bool SetDropCursor(HWND window, POINT point) = 0;
    virtual int RightButtonDown(UINT flags, POINT point) = 0;
    virtual int RightButtonUp(UINT flags, POINT point) = 0;

protected:
    ~IDragClient() = default;
};

// What a window answers to "QXV::WM_DRAG_N_DROP_GET_DRAGTARGETINTERFACE"; owned by the window.
struct IAFDragTarget {
    virtual bool Enter(IDragClient* client) = 0;
    virtual void Leave() = 0;
    virtual void Abandon() = 0;
    virtual bool DragOver(UINT keyState, POINT point) = 0;
    virtual bool Drop(UINT keyState, POINT point) = 0;
    virtual bool SetDropCursor() = 0;
    virtual int RightButtonDown(UINT flags, POINT point) = 0;
    virtual int RightButtonUp(UINT flags, POINT point) = 0;

protected:
    ~IAFDragTarget() = default;
};

struct IDragManager {
    // Starts a drag (ending one that runs).
    virtual void BeginDrag(IDragClient* client) = 0;
    // Follows the cursor (screen coordinates); whether the window under it takes the drag.
    virtual bool DragTo(POINT screenPoint) = 0;
    // Abandons the current target and makes none current.
    virtual void LeaveTarget() = 0;
    virtual void EndDrag() = 0;
    virtual bool Drop(POINT screenPoint) = 0;
    virtual bool SetDragCursor() = 0;
    virtual int RightButtonDown(UINT flags, POINT point) = 0;
    virtual int RightButtonUp(UINT flags, POINT point) = 0;
    virtual bool Reserved1() = 0;
    virtual bool Reserved2() = 0;
    virtual bool Reserved3() = 0;
    virtual bool Reserved4() = 0;
    virtual bool Reserved5() = 0;
    virtual bool Reserved6() = 0;
    virtual ~IDragManager() = default;
    virtual void EnterTarget() = 0;
    virtual void ExitTarget() = 0;
};

class CAFDragManager : public IDragManager {
public:
    CAFDragManager() = default;
    ~CAFDragManager() override;

    void BeginDrag(IDragClient* client) override;
    bool DragTo(POINT screenPoint) override;
    void LeaveTarget() override;
    void EndDrag() override;
    bool Drop(POINT screenPoint) override;
    bool SetDragCursor() override;
    int RightButtonDown(UINT flags, POINT point) override;
    int RightButtonUp(UINT flags, POINT point) override;
    bool Reserved1() override;
    bool Reserved2() override;
    bool Reserved3() override;
    bool Reserved4() override;
    bool Reserved5() override;
    bool Reserved6() override;
    void EnterTarget() override;
    void ExitTarget() override;

    IDragClient* GetClient() const { return m_client; }
    IAFDragTarget* GetTarget() const { return m_target; }

private:
    // Makes a target current: the old one is exited, the new one entered.
    void SetTarget(IAFDragTarget* target);

    IDragClient* m_client = nullptr;
    IAFDragTarget* m_target = nullptr;
    POINT m_point = {0, 0};
    HWND m_window = nullptr;
    bool m_entered = false;
};
