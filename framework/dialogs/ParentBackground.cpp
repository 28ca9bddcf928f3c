/*
 * Finds out whether a control's parent paints a background for it, and has that background drawn
 * under the control. A dialog container is called directly. Other parents get a registered
 * message, where a zero wParam is the question and a Graphics pointer is the order to draw.
 */
#include "framework/dialogs/ParentBackground.h"

#include "engine/core/client/ImageUtilities.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFDialogImpl.h"
#include "framework/dialogs/FrameworkDialogLinks.h"
#include "mfc/Wnd.h"

namespace {

const UINT wmDrawChildBackground = ::RegisterWindowMessageA(AFMSG_DRAW_CHILD_BACKGROUND);

}  // namespace

bool ParentPaintsBackground(CWnd* control)
{
    HWND parent = control && control->m_hWnd ? ::GetParent(control->m_hWnd) : nullptr;
    if (!parent) return false;
    return IsDialogContainerWindow(parent) || ::SendMessageA(parent, wmDrawChildBackground, 0, 0) != 0;
}

bool PaintParentBackground(CWnd* control, Gdiplus::Graphics& graphics)
{
    HWND parent = control && control->m_hWnd ? ::GetParent(control->m_hWnd) : nullptr;
    if (!parent) return false;
    RECT screen;
    control->GetClientRect(&screen);
    control->ClientToScreen(&screen);
    if (IsDialogContainerWindow(parent)) {
        AFContainerDrawBackground(parent, &graphics, screen);
        return true;
    }
    if (::SendMessageA(parent, wmDrawChildBackground, 0, 0) == 0) return false;
    // Must be in place before the send below, as the parent draws in its own client coordinates.
    Gdiplus::ScopedWindowTransform shift(&graphics, control->m_hWnd, parent);
    ::SendMessageA(parent, wmDrawChildBackground, reinterpret_cast<WPARAM>(&graphics), reinterpret_cast<LPARAM>(&screen));
    return true;
}
