/*
 * Runs one drag at a time between a client and the window under the mouse. DragTo chooses the
 * receiver afresh for each point: the client itself when it accepts the window, otherwise a target
 * object that the window hands over in answer to registered messages. While m_target is set, it
 * handles the drop, cursor and right button; when it is null, the client does.
 */
#include "framework/core/DragManager.h"

#include "framework/core/FrameworkUtilities.h"
#include "framework/core/RegisteredMessages.h"
#include "win32/kernel/Threads.h"
#include "win32/user/Coordinates.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Window.h"

namespace {

const UINT wmTargetOk = ::RegisterWindowMessageA(AFMSG_DRAG_N_DROP_TARGET_OK);
const UINT wmGetTarget = ::RegisterWindowMessageA(AFMSG_DRAG_N_DROP_GET_DRAGTARGETINTERFACE);

}  // namespace

CAFDragManager::~CAFDragManager() { EndDrag(); }

void CAFDragManager::BeginDrag(IDragClient* client)
{
    // A null client therefore ends a running drag without starting another.
    if (m_client) EndDrag();
    if (client) m_client = client;
}

bool CAFDragManager::DragTo(POINT screenPoint)
{
    if (!m_client) return false;
    HWND window = ::WindowFromPoint(screenPoint);
    // Windows of other threads count as no window, so the messages below stay within this thread.
    if (window && ::GetWindowThreadProcessId(window, nullptr) != ::GetCurrentThreadId()) window = nullptr;
    m_window = window;
    if (!window) {
        LeaveTarget();
        return false;
    }
    m_point = screenPoint;
    ::ScreenToClient(window, &m_point);
    if (m_client->AcceptsWindow(window, m_point)) {
        LeaveTarget();
        return m_client->DragOverWindow(window, m_point);
    }
    // Each coordinate keeps its low 16 bits: (-1, 5) travels as 0x0005FFFF, so a receiver must
    // sign-extend.
    LPARAM where = MAKELPARAM(m_point.x, m_point.y);
    if (::SendMessageA(window, wmTargetOk, 0, where) != 0) {
        auto* target = reinterpret_cast<IAFDragTarget*>(::SendMessageA(window, wmGetTarget, 0, where));
        if (target) {
            SetTarget(target);
            return target->DragOver(GetMouseKeyState(), m_point);
        }
    }
    LeaveTarget();
    return false;
}

void CAFDragManager::LeaveTarget()
{
    if (!m_client) return;
    if (m_target) m_target->Abandon();
    SetTarget(nullptr);
}

void CAFDragManager::EndDrag()
{
    if (!m_client) return;
    // With the client cleared first, SetTarget can only leave the old target; unlike LeaveTarget,
    // no Abandon is sent.
    m_client = nullptr;
    SetTarget(nullptr);
    m_target = nullptr;
}

bool CAFDragManager::Drop(POINT screenPoint)
{
    if (!DragTo(screenPoint)) return false;
    // DragTo has just updated m_target, clearing it if the client took the window.
    if (m_target) return m_target->Drop(GetMouseKeyState(), m_point);
    return m_client->DropOnWindow(m_window, m_point);
}

bool CAFDragManager::SetDragCursor()
{
    if (!m_client) return true;
    if (m_target) return m_target->SetDropCursor();
    return m_client->SetDropCursor(m_window, m_point);
}

int CAFDragManager::RightButtonDown(UINT flags, POINT point)
{
    if (!m_client) return 0;
    return m_target ? m_target->RightButtonDown(flags, point) : m_client->RightButtonDown(flags, point);
}

int CAFDragManager::RightButtonUp(UINT flags, POINT point)
{
    if (!m_client) return 0;
    return m_target ? m_target->RightButtonUp(flags, point) : m_client->RightButtonUp(flags, point);
}

bool CAFDragManager::Reserved1() { return false; }
bool CAFDragManager::Reserved2() { return false; }
bool CAFDragManager::Reserved3() { return false; }
bool CAFDragManager::Reserved4() { return false; }
bool CAFDragManager::Reserved5() { return false; }
bool CAFDragManager::Reserved6() { return false; }

void CAFDragManager::EnterTarget()
{
    if (!m_entered && m_client && m_target) m_entered = m_target->Enter(m_client);
}

void CAFDragManager::ExitTarget()
{
    if (!m_entered) return;
    // Cleared before the call so that a nested exit cannot send Leave twice.
    m_entered = false;
    m_target->Leave();
}

void CAFDragManager::SetTarget(IAFDragTarget* target)
{
    // Moving within one target causes no repeated Leave and Enter.
    if (target == m_target) return;
    // Must precede the assignment, because ExitTarget calls Leave through m_target.
    if (m_target) ExitTarget();
    m_target = target;
    if (m_target) EnterTarget();
}
