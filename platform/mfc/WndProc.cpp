// The window procedure of framework windows: attaching objects to new windows, dispatching
// through message maps, command and notification routing, and reflection to child controls.
#include "mfc/Wnd.h"

#include "mfc/CmdUI.h"
#include "mfc/DC.h"
#include "mfc/Exception.h"
#include "mfc/Menu.h"
#include "mfc/ThreadState.h"
#include "mfc/WaitCursor.h"
#include "mfc/WinApp.h"
#include "win32/user/Cursors.h"
#include "win32/user/DefWindowProc.h"
#include "win32/user/Hooks.h"
#include "win32/user/Input.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Window.h"
#include "win32/user/WindowClass.h"
#include "win32/user/WindowTree.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/NeverDestroyed.h"

#include <cstdio>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------------------------
// Attaching objects to new windows
// ---------------------------------------------------------------------------------------------

bool AfxAttachCreatedWindow(CWnd* pWnd, HWND hWnd)
{
    // On a false answer nothing else has been done to the window: its procedure is untouched and
    // m_pfnSuper is not set.
    if (!pWnd->Attach(hWnd)) return false;
    pWnd->PreSubclassWindow();
    // SetWindowLongPtrA returns the procedure it replaces. That one is kept in m_pfnSuper, where
    // CWnd::DefWindowProc sends what the object does not handle. Were AfxWndProc itself stored
    // there, an unhandled message would come back to this object without end.
    WNDPROC old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    // A window of the framework's own classes already has the framework's procedure.
    if (old != AfxWndProc) pWnd->m_pfnSuper = old;
    return true;
}

namespace {

// Sees every message sent on the thread before the window's procedure: the first message of a
// new window (WM_GETMINMAXINFO or WM_NCCREATE) attaches the object waiting for it. Where memory
// runs short for that, the object waits on, and the creating call tries once more after the window
// is made.
LRESULT creationHook(int code, WPARAM wParam, LPARAM lParam)
{
    AFX_THREAD_STATE* state = AfxGetThreadState();
    if (code == HC_ACTION && state->m_pWndInit) {
        const CWPSTRUCT* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
        // A window that already has an object is passed over, so messages to existing windows
        // cannot take the waiting one. The slot is emptied only after a successful attach, which
        // gives the object to one window and leaves later windows of the same creation, such as
        // children, alone.
        if ((cwp->message == WM_GETMINMAXINFO || cwp->message == WM_NCCREATE) && !CWnd::FromHandlePermanent(cwp->hwnd) &&
            AfxAttachCreatedWindow(state->m_pWndInit, cwp->hwnd))
            state->m_pWndInit = nullptr;
    }
    return ::CallNextHookEx(state->m_hHookCreate, code, wParam, lParam);
}

}  // namespace

// Call directly before creating the window: the next window on this thread without an object that
// gets one of the two creation messages takes pWnd. The hook is installed once per thread and
// stays; with an empty m_pWndInit it merely passes messages on.
void AfxHookWindowCreate(CWnd* pWnd)
{
    AFX_THREAD_STATE* state = AfxGetThreadState();
    if (!state->m_hHookCreate) {
        state->m_hHookCreate = ::SetWindowsHookExA(WH_CALLWNDPROC, creationHook, nullptr, ::GetCurrentThreadId());
        // A window layer that numbers its threads apart from the kernel takes 0 for the caller.
        if (!state->m_hHookCreate) state->m_hHookCreate = ::SetWindowsHookExA(WH_CALLWNDPROC, creationHook, nullptr, 0);
    }
    state->m_pWndInit = pWnd;
}

// Ends the wait that AfxHookWindowCreate began; the hook itself stays installed. FALSE means the
// object was still waiting, so no window took it and the caller has to attach it or treat the
// creation as failed. Emptying the slot keeps an unrelated later window from taking the object.
BOOL AfxUnhookWindowCreate()
{
    AFX_THREAD_STATE* state = AfxGetThreadState();
    if (state->m_pWndInit) {
        state->m_pWndInit = nullptr;
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Window classes of the framework
// ---------------------------------------------------------------------------------------------

LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    // Callers keep the returned pointers, so the strings must stay put: map nodes do not move when
    // others are added, and this map is not destroyed.
    static korvelin::NeverDestroyed<std::map<std::string, std::string, std::less<>>> made;
    std::map<std::string, std::string, std::less<>>* names = &made.get();
    char name[128];
    // The name is built from all the parameters, so equal requests share one class and different
    // ones cannot collide. CS_DBLCLKS alone, 0x0008, appears as "8" in the second field.
    std::snprintf(name, sizeof name, "Afx:%p:%x:%p:%p:%p", static_cast<void*>(AfxGetInstanceHandle()), nClassStyle,
                  static_cast<void*>(hCursor), static_cast<void*>(hbrBackground), static_cast<void*>(hIcon));
    auto it = names->find(std::string_view(name));
    if (it != names->end()) return it->second.c_str();
    WNDCLASSA wc{};
    // The class can exist although the map has no entry for it, when an earlier call registered it
    // and then ran out of memory in emplace. Registering it a second time would fail, so only the
    // entry is made.
    if (!::GetClassInfoA(AfxGetInstanceHandle(), name, &wc)) {
        wc.style = nClassStyle;
        wc.lpfnWndProc = AfxWndProc;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hIcon = hIcon;
        wc.hCursor = hCursor;
        wc.hbrBackground = hbrBackground;
        wc.lpszClassName = name;
        if (!::RegisterClassA(&wc)) {
            // Memory shortage keeps its own exception type, because AfxCallWndProc turns
            // std::bad_alloc into a CMemoryException; any other failure is reported as a resource
            // exception.
            if (::GetLastError() == ERROR_NOT_ENOUGH_MEMORY) throw std::bad_alloc();
            AfxThrowResourceException();
        }
    }
    // Entered whole or not at all: a name whose entry memory ran short for is entered by the next call.
    return names->emplace(name, name).first->second.c_str();
}

LPCSTR AfxWndClassName()
{
    // Registered on the first call. If that throws, the static stays uninitialised and the next
    // call tries again. No background brush is given here, unlike in the two functions below.
    static LPCSTR name = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW));
    return name;
}

LPCSTR AfxFrameOrViewClassName()
{
    // The two redraw styles repaint the whole window when its width or height changes. A class
    // background may be a system colour index plus one in place of a brush handle, the one keeping
    // index 0 apart from a null brush.
    static LPCSTR name = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursorA(nullptr, IDC_ARROW),
                                             reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    return name;
}

LPCSTR AfxControlBarClassName()
{
    static LPCSTR name = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                             reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    return name;
}

// ---------------------------------------------------------------------------------------------
// The window procedure
// ---------------------------------------------------------------------------------------------

namespace {

// After WM_INITDIALOG: a top-level dialog that the initialisation neither showed nor moved, and
// whose owner is disabled (a modal dialog) or absent, is centred when CheckAutoCenter says so.
void postInitDialog(CWnd* pWnd, const RECT& rectOld, DWORD styleOld)
{
    // A dialog visible before its initialisation was placed by its creator, and one visible now
    // has been shown by its handler; neither may jump.
    if (styleOld & WS_VISIBLE) return;
    if (pWnd->GetStyle() & (WS_VISIBLE | WS_CHILD)) return;
    RECT rect;
    pWnd->GetWindowRect(&rect);
    // Only the top left corner is compared, so a dialog that was merely resized during
    // initialisation is still centred.
    if (rect.left != rectOld.left || rect.top != rectOld.top) return;
    HWND owner = ::GetWindow(pWnd->m_hWnd, GW_OWNER);
    if (owner && ::IsWindowEnabled(owner)) return;
    if (!pWnd->CheckAutoCenter()) return;
    pWnd->CenterWindow();
}

}  // namespace

LRESULT AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    // Only permanent objects are looked up. A window without one, for example after OnNcDestroy
    // has detached it, gets the system's default handling.
    if (!pWnd || pWnd->m_hWnd != hWnd) return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
    return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    AFX_THREAD_STATE* state = AfxGetThreadState();
    // Handlers send further messages, which come through here again and overwrite m_lastSentMsg.
    // Saving it on entry and restoring it on exit means that after a nested call the outer handler
    // again finds its own message, which ReflectLastMsg depends on.
    MSG saved = state->m_lastSentMsg;
    state->m_lastSentMsg = MSG{hWnd, nMsg, wParam, lParam, 0, {0, 0}};
    ++state->m_nDispatchDepth;
    LRESULT result = 0;
    try {
        RECT rectOld{};
        DWORD styleOld = 0;
        if (nMsg == WM_INITDIALOG) {
            // Position and style have to be taken before the handler runs; postInitDialog compares
            // them with the state afterwards.
            pWnd->GetWindowRect(&rectOld);
            styleOld = pWnd->GetStyle();
        }
        result = pWnd->WindowProc(nMsg, wParam, lParam);
        // The dialog may be gone after its initialisation.
        if (nMsg == WM_INITDIALOG && CWnd::FromHandlePermanent(hWnd) == pWnd) postInitDialog(pWnd, rectOld, styleOld);
    } catch (CException* e) {
        // Nested calls have put m_lastSentMsg back by now, so the exception is reported with the
        // message whose handling threw it. Both handlers then fall through to the code that
        // restores the depth and the saved message.
        result = AfxProcessWndProcException(e, &state->m_lastSentMsg);
        e->Delete();
    } catch (const std::bad_alloc&) {
        // This exception object lives on the stack, so it is not deleted as the caught CException
        // is.
        CMemoryException e(FALSE);
        result = AfxProcessWndProcException(&e, &state->m_lastSentMsg);
    }
    --state->m_nDispatchDepth;
    state->m_lastSentMsg = saved;
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // When OnWndMsg answers FALSE, whatever a handler computed is dropped and the default
    // procedure supplies the result.
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A subclassed window, such as a system control, goes on to its original procedure, without
    // which it would lose its built-in behaviour.
    if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// TRUE means handled, with *pResult as the message's answer; FALSE makes WindowProc call the
// default procedure. Commands and notifications take their own routes through OnCmdMsg and do not
// reach the lookup by message number.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT result = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        if (pResult) *pResult = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // OnNotify reads the header and its hwndFrom without checking them, so both are tested
        // here.
        if (!hdr || !hdr->hwndFrom || !OnNotify(wParam, lParam, &result)) return FALSE;
        if (pResult) *pResult = result;
        return TRUE;
    }
    // While a wait cursor is up, windows do not put their own cursor back.
    if (message == WM_SETCURSOR && AfxGetWaitCursorCount() > 0) {
        AfxDoWaitCursor(0);
        // TRUE as the answer to WM_SETCURSOR stops further processing, so neither a handler nor
        // the default procedure sets another cursor.
        if (pResult) *pResult = TRUE;
        return TRUE;
    }
    // The whole range of control colour messages shares one map key. The call record keeps the
    // original number, from which the kind of control can still be told.
    UINT key = (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ? WM_CTLCOLOR : message;
    const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntry(GetMessageMap(), key, 0, 0);
    if (!entry) return FALSE;
    // The record is a local, so bHandled can still be read when the handler has deleted the
    // object.
    AFX_MSGCALL call;
    call.message = message;
    call.wParam = wParam;
    call.lParam = lParam;
    // The handler may destroy the window and delete this object: nothing below touches it.
    result = entry->pfn(this, call);
    // A handler may run and still decline the message by clearing bHandled; the message then
    // counts as unhandled.
    if (!call.bHandled) return FALSE;
    if (pResult) *pResult = result;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word is the ID and the high word the notification code: a wParam of 0x03000065 is
    // control 101 sending 0x0300, EN_CHANGE.
    UINT nID = LOWORD(wParam);
    HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    if (!hWndCtrl) {
        // A menu or accelerator command: it must not have been disabled meanwhile.
        if (nID == 0) return FALSE;
        // The command's update handlers are run on a probe object to learn its present state. A
        // disabled command returns TRUE, which swallows it: no command handler runs, and no
        // default procedure either.
        CTestCmdUI state;
        state.m_nID = nID;
        OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
        if (!state.m_bEnabled) return TRUE;
        // The high word is 0 for a menu and 1 for an accelerator; replacing it lets both reach the
        // same map entry.
        nCode = CN_COMMAND;
    } else {
        // While this window is locked out, notifications of its controls are swallowed and
        // reported as handled.
        if (AfxGetThreadState()->m_hLockoutNotifyWindow == m_hWnd) return TRUE;
        // The control may handle its own notification.
        if (ReflectLastMsg(hWndCtrl)) return TRUE;
        // Tested only after reflection, so that a control without an ID can still handle its own
        // notifications.
        if (nID == 0) return FALSE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    NMHDR* hdr = reinterpret_cast<NMHDR*>(lParam);
    HWND hWndCtrl = hdr->hwndFrom;
    UINT nID = static_cast<UINT>(::GetDlgCtrlID(hWndCtrl));
    int nCode = static_cast<int>(hdr->code);
    // Handled without an answer: OnWndMsg passes on the 0 its result started with.
    if (AfxGetThreadState()->m_hLockoutNotifyWindow == m_hWnd) return TRUE;
    if (ReflectLastMsg(hWndCtrl, pResult)) return TRUE;
    AFX_NOTIFY notify{pResult, hdr};
    // The code goes into the low word and WM_NOTIFY into the high word, which keeps it apart from
    // plain WM_COMMAND codes. NM_CLICK, -2, becomes 0x004EFFFE. The ID is cut to 16 bits, so -1 is
    // looked up as 0xFFFF.
    return OnCmdMsg(nID & 0xFFFF, static_cast<int>(MAKELONG(nCode, WM_NOTIFY)), &notify, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Reflection
// ---------------------------------------------------------------------------------------------

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Runs on the child's object with the arguments of the message its parent received. TRUE tells
    // the parent that the child has dealt with it.
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_PARENTNOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case 0x002E:  // WM_VKEYTOITEM
    case 0x002F:  // WM_CHARTOITEM
    case 0x0039:  // WM_COMPAREITEM
        // The offset keeps a message reflected from the parent apart from the same message sent to
        // the control itself. The qualified call goes straight to the base lookup, past any
        // override of OnWndMsg.
        return CWnd::OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
    case WM_COMMAND: {
        int nCode = HIWORD(wParam);
        // Reflected entries are looked up with ID 0, since a control's class cannot know which ID
        // its parent gave it. The high word marks the code as reflected.
        if (CCmdTarget::OnCmdMsg(0, static_cast<int>(MAKELONG(nCode, WM_REFLECT_BASE + WM_COMMAND)), nullptr, nullptr)) {
            if (pResult) *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        NMHDR* hdr = reinterpret_cast<NMHDR*>(lParam);
        AFX_NOTIFY notify{pResult, hdr};
        return CCmdTarget::OnCmdMsg(0, static_cast<int>(MAKELONG(static_cast<int>(hdr->code), WM_REFLECT_BASE + WM_NOTIFY)),
                                    &notify, nullptr);
    }
    default:
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
            // The kind of control is the distance from the first message of the range:
            // WM_CTLCOLOREDIT, 0x0133, less 0x0132 gives 1. The record lives only for this call.
            AFX_CTLCOLOR ctl{m_hWnd, reinterpret_cast<HDC>(wParam), message - WM_CTLCOLORMSGBOX};
            LRESULT result = 0;
            BOOL handled = CWnd::OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&ctl), &result);
            if (handled && pResult) *pResult = result;
            // A null brush counts as not handled, which leaves the choice of colour to the parent.
            return handled && result != 0;
        }
        return FALSE;
    }
}

BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult)
{
    // Only a child with a permanent object can take the message; for others the answer is FALSE
    // and the parent goes on itself.
    CWnd* child = FromHandlePermanent(hWndChild);
    return child ? child->SendChildNotifyLastMsg(pResult) : FALSE;
}

BOOL CWnd::SendChildNotifyLastMsg(LRESULT* pResult)
{
    // This is the message AfxCallWndProc is dispatching on this thread, not one passed in, so the
    // call makes sense only while the parent is handling the message to be reflected.
    const MSG& m = AfxGetThreadState()->m_lastSentMsg;
    return OnChildNotify(m.message, m.wParam, m.lParam, pResult);
}

// ---------------------------------------------------------------------------------------------
// Default handlers with more to do than Default()
// ---------------------------------------------------------------------------------------------

void CWnd::OnNcDestroy()
{
    if (CWinThread* thread = AfxGetThread()) {
        if (thread->m_pMainWnd == this) {
            // The main window going ends the thread's message loop.
            ::PostQuitMessage(0);
            thread->m_pMainWnd = nullptr;
        }
        if (thread->m_pActiveWnd == this) thread->m_pActiveWnd = nullptr;
    }
    if (m_nFlags & WF_TOOLTIPS) AfxRemoveToolTips(this);
    HWND h = m_hWnd;
    // Read before and after Default(): the original procedure is put back only if AfxWndProc was
    // in place both times, so a procedure that someone else installed over it is not overwritten.
    WNDPROC proc = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(h, GWLP_WNDPROC));
    Default();
    if (proc == AfxWndProc && m_pfnSuper && reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(h, GWLP_WNDPROC)) == proc)
        ::SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    // The object lets go of the handle first. PostNcDestroy comes last because overrides commonly
    // delete the object there; nothing may touch it afterwards.
    Detach();
    PostNcDestroy();
}

void CWnd::OnParentNotify(UINT message, LPARAM lParam)
{
    // lParam is a window handle only for creation and destruction; for mouse events it holds
    // coordinates and must not be looked up as a window.
    if ((LOWORD(message) == WM_CREATE || LOWORD(message) == WM_DESTROY) && ReflectLastMsg(reinterpret_cast<HWND>(lParam))) return;
    Default();
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar* pScrollBar)
{
    // A null pScrollBar means the window's own scroll bar, which has no child to reflect to. The
    // cast treats both pointer types as the same address.
    if (pScrollBar && reinterpret_cast<CWnd*>(pScrollBar)->SendChildNotifyLastMsg()) return;
    Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* pScrollBar)
{
    if (pScrollBar && reinterpret_cast<CWnd*>(pScrollBar)->SendChildNotifyLastMsg()) return;
    Default();
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    // For menu items hwndItem holds the menu handle, not a window.
    if (lpDrawItemStruct->CtlType == ODT_MENU) {
        if (CMenu* menu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(lpDrawItemStruct->hwndItem))) {
            menu->DrawItem(lpDrawItemStruct);
            return;
        }
        // A popup of a permanent menu that has no object of its own.
        AFX_THREAD_STATE* state = AfxGetThreadState();
        // While this window tracks a popup, the item is searched in the tracked menu, otherwise in
        // the window's menu bar.
        CMenu* root = state->m_hTrackingWindow == m_hWnd ? CMenu::FromHandle(state->m_hTrackingMenu) : GetMenu();
        if (CMenu* menu = AfxFindPopupMenuFromID(root, lpDrawItemStruct->itemID)) {
            menu->DrawItem(lpDrawItemStruct);
            return;
        }
    } else if (ReflectLastMsg(lpDrawItemStruct->hwndItem)) {
        return;
    }
    Default();
}

void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (lpMeasureItemStruct->CtlType == ODT_MENU) {
        AFX_THREAD_STATE* state = AfxGetThreadState();
        CMenu* root = state->m_hTrackingWindow == m_hWnd ? CMenu::FromHandle(state->m_hTrackingMenu) : GetMenu();
        if (CMenu* menu = AfxFindPopupMenuFromID(root, lpMeasureItemStruct->itemID)) {
            menu->MeasureItem(lpMeasureItemStruct);
            return;
        }
    } else if (CWnd* child = GetDescendantWindow(static_cast<int>(lpMeasureItemStruct->CtlID), TRUE)) {
        if (child->SendChildNotifyLastMsg()) return;
    }
    Default();
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT)
{
    LRESULT result = 0;
    // ReflectChildNotify reports a colour message as handled only with a non-null brush; otherwise
    // the default procedure picks one.
    if (pWnd && pWnd->SendChildNotifyLastMsg(&result)) return reinterpret_cast<HBRUSH>(result);
    return reinterpret_cast<HBRUSH>(Default());
}

BOOL CWnd::OnHelpInfo(HELPINFO*)
{
    // A top-level window asks the main window for help on F1 without modifier keys.
    if (!(GetStyle() & WS_CHILD)) {
        CWnd* main = AfxGetMainWnd();
        // GetKeyState is negative while a key is down, so all three tests require the key to be
        // up.
        if (main && main->m_hWnd && ::GetKeyState(VK_SHIFT) >= 0 && ::GetKeyState(VK_CONTROL) >= 0 && ::GetKeyState(VK_MENU) >= 0) {
            // With lParam 0 this arrives as a menu command, so OnCommand drops it if help is
            // disabled.
            main->SendMessage(WM_COMMAND, ID_HELP);
            return TRUE;
        }
    }
    return static_cast<BOOL>(Default());
}

// ---------------------------------------------------------------------------------------------
// The base message map of windows
// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_DRAWITEM()
    ON_WM_MEASUREITEM()
    ON_WM_CTLCOLOR()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_PARENTNOTIFY()
    ON_WM_NCDESTROY()
    ON_WM_HELPINFO()
END_MESSAGE_MAP()

CWnd* AfxWndFromHandle(HWND hWnd) { return CWnd::FromHandle(hWnd); }
// A null handle gives a null object without a lookup.
CDC* AfxDCFromHandle(HDC hDC) { return hDC ? CDC::FromHandle(hDC) : nullptr; }
CMenu* AfxMenuFromHandle(HMENU hMenu) { return hMenu ? CMenu::FromHandle(hMenu) : nullptr; }
