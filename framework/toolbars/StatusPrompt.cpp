/*
 * Sends prompt texts to the main frame of a window and keeps, per frame handle, the window that
 * set the last one. Both setters overwrite that record, and ClearStatusMessage checks it before it
 * restores the idle text.
 */
#include "framework/toolbars/StatusPrompt.h"

#include "framework/toolbars/MainFrameLookup.h"
#include "mfc/AfxDefs.h"
#include "mfc/Wnd.h"

#include <map>

namespace {

// Which window last set each frame's prompt.
std::map<HWND, HWND>& PromptOwners()
{
    static std::map<HWND, HWND> owners;
    return owners;
}

// A frame whose window does not exist is treated as no frame, so callers need one null check.
CWnd* FrameOf(CWnd* window)
{
    CWnd* frame = AFFindMainFrame(window);
    return frame && frame->GetSafeHwnd() ? frame : nullptr;
}

}  // namespace

void SetStatusMessage(CWnd* window, LPCSTR text)
{
    CWnd* frame = FrameOf(window);
    if (!frame) return;
    PromptOwners()[frame->m_hWnd] = window->GetSafeHwnd();
    frame->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text));
}

void SetStatusMessageId(CWnd* window, UINT stringId)
{
    CWnd* frame = FrameOf(window);
    if (!frame) return;
    PromptOwners()[frame->m_hWnd] = window->GetSafeHwnd();
    frame->SendMessage(WM_SETMESSAGESTRING, stringId, 0);
}

// If A sets a prompt and then B does, an unforced clear from A does nothing and one from B works.
// A forced clear sends the message even with no record.
void ClearStatusMessage(CWnd* window, bool force)
{
    CWnd* frame = FrameOf(window);
    if (!frame) return;
    auto& owners = PromptOwners();
    auto it = owners.find(frame->m_hWnd);
    const bool own = it != owners.end() && it->second == window->GetSafeHwnd();
    if (!force && !own) return;
    if (it != owners.end()) owners.erase(it);
    frame->SendMessage(WM_POPMESSAGESTRING, AFX_IDS_IDLEMESSAGE, 0);
}
