/*
 * Wraps an HWND in a C++ object and forwards most operations to the Win32 call of the same name. A
 * handle map links the two sides: a permanent object is registered by Attach or during creation,
 * while FromHandle makes a temporary one for a handle that has none. CreateEx prepares a
 * CREATESTRUCT, lets PreCreateWindow change it, and hooks the creation so that the object is
 * attached while the window is being made; DestroyWindow and the destructor undo this. The larger
 * routines build on the same map: command updating, layout of bars around a leftover pane, message
 * pre-translation and the modal loop. The modal loop runs on flags in m_nFlags, which EndModalLoop
 * clears to stop it.
 */
#include "mfc/Wnd.h"

#include "mfc/CmdUI.h"
#include "mfc/DC.h"
#include "mfc/FrameWnd.h"
#include "mfc/HandleMap.h"
#include "mfc/Menu.h"
#include "mfc/ModuleState.h"
#include "mfc/ThreadState.h"
#include "mfc/WinApp.h"
#include "win32/kernel/LastError.h"
#include "win32/user/Coordinates.h"
#include "win32/user/Dialog.h"
#include "win32/user/DialogManager.h"
#include "win32/user/Focus.h"
#include "win32/user/Input.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Monitors.h"
#include "win32/user/Timers.h"
#include "win32/user/Window.h"
#include "win32/user/WindowTree.h"

#include <cstring>
#include <new>
#include <vector>

// Dynamic creation is what lets a CWnd be made from its runtime class, without naming the type at
// the place of creation.
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const CWnd CWnd::wndTop(HWND_TOP);
// These objects carry the pseudo-handles that SetWindowPos accepts as an insertion position. They
// stand for no real window and are not in the handle map, and isSpecialWnd keeps the destructor
// from treating them as windows.
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

namespace {

// Callback for the handle map. The handle is stored directly rather than through Attach, which
// would register the object as permanent.
CObject* createTemporary(void* handle)
{
    CWnd* wnd = AfxCreateTemporaryWnd(static_cast<HWND>(handle));
    wnd->m_hWnd = static_cast<HWND>(handle);
    return wnd;
}

// Counterpart of createTemporary. Clearing the handle first makes ~CWnd skip its handle branch, so
// dropping the wrapper leaves the window alone.
void deleteTemporary(CObject* object)
{
    static_cast<CWnd*>(object)->m_hWnd = nullptr;
    delete object;
}

// Goes through AfxGetHandleMap with both callbacks. Code that just wants to look something up uses
// AfxLookupHandleMap instead and copes with a null result.
CHandleMap* wndMap() { return AfxGetHandleMap(afxMapHWND, createTemporary, deleteTemporary); }

// Compares addresses, not handles: a copy of the handle value in another CWnd does not count as
// special.
bool isSpecialWnd(const CWnd* wnd)
{
    return wnd == &CWnd::wndTop || wnd == &CWnd::wndBottom || wnd == &CWnd::wndTopMost || wnd == &CWnd::wndNoTopMost;
}

}  // namespace

CWnd::CWnd() : m_hWnd(nullptr), m_nFlags(0), m_pfnSuper(nullptr), m_nModalResult(0), m_hWndOwner(nullptr) {}

// Stores the handle without entering it in the map, so FromHandlePermanent does not find this
// object and its destructor leaves the window alive.
CWnd::CWnd(HWND hWnd) : m_hWnd(hWnd), m_nFlags(0), m_pfnSuper(nullptr), m_nModalResult(0), m_hWndOwner(nullptr) {}

// Destroys the window just when this object is its registered permanent owner; any other wrapper
// merely forgets the handle.
CWnd::~CWnd()
{
    if (m_hWnd && !isSpecialWnd(this)) {
        // The derived class is gone already: only the base's handlers see the destruction.
        if (FromHandlePermanent(m_hWnd) == this) DestroyWindow();
        else m_hWnd = nullptr;
    }
}

// Gives the permanent object if there is one, otherwise a temporary one. Temporary objects can be
// dropped at idle time by DeleteTempMap or the modal loop, so the result must not be kept beyond
// the current message.
CWnd* CWnd::FromHandle(HWND hWnd) { return hWnd ? static_cast<CWnd*>(wndMap()->FromHandle(hWnd)) : nullptr; }

// Does not create a wrapper. Null means that the handle is null, that there is no map, or that no
// permanent object is registered, so callers use it to ask whether a window belongs to the
// framework.
CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    CHandleMap* map = AfxLookupHandleMap(afxMapHWND);
    return map && hWnd ? static_cast<CWnd*>(map->LookupPermanent(hWnd)) : nullptr;
}

void CWnd::DeleteTempMap()
{
    if (CHandleMap* map = AfxLookupHandleMap(afxMapHWND)) map->DeleteTemp();
}

// The map entry comes first and m_hWnd is set after it succeeds, so a failed Attach leaves the
// object as it was. The window procedure is not changed here; SubclassWindow does more.
BOOL CWnd::Attach(HWND hWndNew)
{
    if (!hWndNew || !AfxSetPermanent(wndMap, hWndNew, this)) return FALSE;
    m_hWnd = hWndNew;
    return TRUE;
}

// Breaks the link without destroying the window and hands the handle to the caller. The entry is
// removed only if it points to this object, so detaching a temporary wrapper does not unregister
// the permanent one.
HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (h)
        if (CHandleMap* map = AfxLookupHandleMap(afxMapHWND))
            if (map->LookupPermanent(h) == this) map->RemoveHandle(h);
    m_hWnd = nullptr;
    return h;
}

// Empty hook for derived classes.
void CWnd::PreSubclassWindow() {}

// Refuses a null or dead handle and a window that already has a permanent object, since two
// objects cannot both be registered for one handle. The attaching is shared with the late path of
// CreateEx.
BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!hWnd || !::IsWindow(hWnd) || FromHandlePermanent(hWnd)) return FALSE;
    return AfxAttachCreatedWindow(this, hWnd);
}

// A missing control makes GetDlgItem return null, which SubclassWindow turns into FALSE.
BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (!pParent || !pParent->m_hWnd) return FALSE;
    return SubclassWindow(::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID)));
}

// Puts the former procedure back only while AfxWndProc is still the current one. If other code has
// subclassed the window since, restoring would cut that code out of the chain, so the procedure is
// left alone. The handle is needed for this, so Detach comes last.
HWND CWnd::UnsubclassWindow()
{
    if (!m_hWnd) return nullptr;
    if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC)) == AfxWndProc && m_pfnSuper)
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

// Turns the rectangle into position and size: (10, 20, 110, 70) becomes x 10, y 20, width 100,
// height 50. WS_CHILD is added whatever the caller passes, so this cannot make a top-level window.
BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext)
{
    // A child window's id travels in the menu argument.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, AfxGetSafeHwnd(pParentWnd),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), pContext);
}

// nID goes in as the menu argument. Windows reads that as an id just for a child window; for any
// other window it is a menu handle, so a nonzero id fits children alone.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, AfxGetSafeHwnd(pParentWnd),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    // The values are gathered in a structure so that PreCreateWindow can change any of them before
    // the window is made; the call to CreateWindowExA reads them back from here.
    CREATESTRUCT cs{};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    // Where memory runs short for the window's class (registered at its first use) or the
    // thread's state, the window is not made.
    bool prepared = false;
    // The hook is set last, after PreCreateWindow has agreed, so a refusal leaves no hook waiting
    // for some later window.
    try {
        prepared = PreCreateWindow(cs);
        if (prepared) AfxHookWindowCreate(this);
    } catch (const std::bad_alloc&) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        prepared = false;
    }
    if (!prepared) {
        // PostNcDestroy runs on failure too. An override that deletes the object there also covers
        // a window that was never made, so nothing may touch this object afterwards.
        PostNcDestroy();
        return FALSE;
    }
    HWND hWnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                  cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // A true result means the hook was used and the object was attached during creation. Then the
    // result depends on the handle alone, and this function does not call PostNcDestroy even when
    // creation failed later on.
    if (!AfxUnhookWindowCreate()) {
        // The window never reached the framework: either it was not made at all, or its class
        // sent it nothing during creation, or memory ran short for attaching it then.
        if (!hWnd || !AfxAttachCreatedWindow(this, hWnd)) {
            // The caller learns why from the last error, whatever destroying the window leaves.
            const DWORD error = ::GetLastError();
            // The window exists but could not be tied to the object, so it must not be left behind
            // without an owner.
            if (hWnd) ::DestroyWindow(hWnd);
            PostNcDestroy();
            ::SetLastError(error);
            return FALSE;
        }
    }
    return hWnd != nullptr;
}

// An override adjusts cs and returns FALSE to call off the creation. The base supplies the
// framework's window class when the caller gave none, so an override that skips it must set a
// class itself.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass) cs.lpszClass = AfxWndClassName();
    return TRUE;
}

// Grows a client rectangle in place to the outer rectangle this window's styles need. The FALSE
// says there is no menu, so a menu bar's height is not counted.
void CWnd::CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType)
{
    DWORD exStyle = GetExStyle();
    // Under adjustBorder the sunken client edge is left out of the calculation.
    if (nAdjustType == adjustBorder) exStyle &= ~WS_EX_CLIENTEDGE;
    ::AdjustWindowRectEx(lpClientRect, GetStyle(), FALSE, exStyle);
}

// Handle and ownership are read before the call, because the object itself may have been deleted
// when ::DestroyWindow returns. For a permanent object only locals are used after it.
BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd) return FALSE;
    HWND h = m_hWnd;
    BOOL permanent = FromHandlePermanent(h) == this;
    BOOL result = ::DestroyWindow(h);
    // A permanent object was detached by WM_NCDESTROY and may be deleted by now; a temporary one
    // is detached here.
    if (!permanent) Detach();
    return result;
}

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }

DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }

namespace {

// Removal is applied before addition, so a bit named in both ends up set: style 0110 with remove
// 0010 and add 0011 gives 0111. FALSE means that nothing had to change, and then the window is not
// touched.
BOOL modifyStyle(HWND hWnd, int index, DWORD remove, DWORD add, UINT flags)
{
    DWORD style = static_cast<DWORD>(::GetWindowLongA(hWnd, index));
    DWORD updated = (style & ~remove) | add;
    if (style == updated) return FALSE;
    ::SetWindowLongA(hWnd, index, static_cast<LONG>(updated));
    // Windows caches frame data, so a style change that affects the frame shows up only after a
    // SetWindowPos with SWP_FRAMECHANGED. The caller asks for it through flags; the fixed flags
    // keep position, size and order.
    if (flags) ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

}  // namespace

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) { return modifyStyle(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags); }
BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) { return modifyStyle(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags); }
BOOL CWnd::ModifyStyle(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags) { return modifyStyle(hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags); }
BOOL CWnd::ModifyStyleEx(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags) { return modifyStyle(hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags); }

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

// Returns the previous parent. A null argument makes the desktop the new parent.
CWnd* CWnd::SetParent(CWnd* pWndNewParent) { return FromHandle(::SetParent(m_hWnd, AfxGetSafeHwnd(pWndNewParent))); }

// An explicitly set owner wins; without one, the parent or Win32 owner serves.
CWnd* CWnd::GetOwner() const { return m_hWndOwner ? FromHandle(m_hWndOwner) : GetParent(); }

// Climbs while the window has WS_CHILD and stops at the first one that does not, so it does not go
// on to the owner of a popup or dialog.
CWnd* CWnd::GetTopLevelParent() const
{
    if (!m_hWnd) return nullptr;
    HWND h = m_hWnd;
    for (HWND parent; (::GetWindowLongA(h, GWL_STYLE) & WS_CHILD) && (parent = ::GetParent(h));) h = parent;
    return FromHandle(h);
}

// ::GetParent yields the owner for a popup window, so this climb continues where GetTopLevelParent
// stops. From a button in a dialog owned by a main window, it reaches the main window and the
// other one stops at the dialog.
CWnd* CWnd::GetTopLevelOwner() const
{
    if (!m_hWnd) return nullptr;
    HWND h = m_hWnd;
    for (HWND owner; (owner = ::GetParent(h));) h = owner;
    return FromHandle(h);
}

CWnd* CWnd::GetParentOwner() const
{
    if (!m_hWnd) return nullptr;
    HWND h = m_hWnd;
    for (HWND parent; (::GetWindowLongA(h, GWL_STYLE) & WS_CHILD) && (parent = ::GetParent(h));) h = parent;
    return FromHandle(h);
}

// The search starts at the parent, so a frame asking for its parent frame does not get itself. The
// cast relies on IsFrameWnd returning TRUE for CFrameWnd objects alone.
CFrameWnd* CWnd::GetParentFrame() const
{
    if (!m_hWnd) return nullptr;
    for (CWnd* w = GetParent(); w; w = w->GetParent())
        if (w->IsFrameWnd()) return static_cast<CFrameWnd*>(w);
    return nullptr;
}

// Begins with this window if it is a frame, then goes outwards until a frame has no frame above
// it. Null if no frame is found at the start.
CFrameWnd* CWnd::GetTopLevelFrame() const
{
    if (!m_hWnd) return nullptr;
    CWnd* w = const_cast<CWnd*>(this);
    CFrameWnd* frame = w->IsFrameWnd() ? static_cast<CFrameWnd*>(w) : GetParentFrame();
    while (frame) {
        CFrameWnd* outer = frame->GetParentFrame();
        if (!outer) break;
        frame = outer;
    }
    return frame;
}

// Finds a window fit to own a message box or dialog: the given parent, else the main window, else
// the thread's active window. With pWndTop, the topmost window of the owner chain is disabled as
// well and returned there; the caller must enable it again afterwards.
HWND CWnd::GetSafeOwner_(HWND hParent, HWND* pWndTop)
{
    HWND hWnd = hParent;
    if (!hWnd) {
        CWnd* main = AfxGetMainWnd();
        hWnd = main ? main->m_hWnd : nullptr;
        // Without a main window the active window of the thread owns the box.
        if (!hWnd) hWnd = ::GetActiveWindow();
    }
    // A popup window cannot be owned by a child window.
    while (hWnd && (::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD)) hWnd = ::GetParent(hWnd);
    // Climbs through owners as well as parents, so hWndTop can differ from hWnd when the owner is
    // itself an owned popup.
    HWND hWndTop = hWnd;
    for (HWND up = hWnd; up; up = ::GetParent(up)) hWndTop = up;
    if (pWndTop) {
        // A window that is already disabled is not reported, or the caller would later enable
        // something it did not disable. The direct owner is left out too, and *pWndTop is then
        // null.
        if (hWndTop && ::IsWindowEnabled(hWndTop) && hWndTop != hWnd) {
            *pWndTop = hWndTop;
            ::EnableWindow(hWndTop, FALSE);
        } else {
            *pWndTop = nullptr;
        }
    }
    return hWnd;
}

CWnd* CWnd::GetSafeOwner(CWnd* pParent, HWND* pWndTop) { return FromHandle(GetSafeOwner_(AfxGetSafeHwnd(pParent), pWndTop)); }

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

// Returns the former id, as SetWindowLong does.
int CWnd::SetDlgCtrlID(int nID) { return static_cast<int>(::SetWindowLongA(m_hWnd, GWL_ID, nID)); }

CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }

// Gives the raw handle and so avoids making a temporary object.
void CWnd::GetDlgItem(int nID, HWND* phWnd) const { *phWnd = ::GetDlgItem(m_hWnd, nID); }

namespace {

// Looks through one whole level before going deeper, so a direct child wins over an earlier
// sibling's grandchild with the same id. With bOnlyPerm, windows without a permanent object are
// not returned, but their children are still searched.
HWND findDescendant(HWND parent, int nID, BOOL bOnlyPerm)
{
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::GetDlgCtrlID(child) == nID && (!bOnlyPerm || CWnd::FromHandlePermanent(child))) return child;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::GetWindow(child, GW_CHILD))
            if (HWND found = findDescendant(child, nID, bOnlyPerm)) return found;
    return nullptr;
}

void sendToDescendants(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm)
{
    // The handles are copied first, because a handler may destroy, create or reorder children and
    // so upset a walk with GW_HWNDNEXT.
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) children.push_back(child);
    for (HWND child : children) {
        // An earlier handler may have destroyed this child since the list was made.
        if (!::IsWindow(child)) continue;
        if (bOnlyPerm) {
            // Calls the object's procedure directly instead of sending. Children without a
            // permanent object are passed over, though the recursion below still visits their
            // descendants.
            if (CWnd* wnd = CWnd::FromHandlePermanent(child)) AfxCallWndProc(wnd, child, message, wParam, lParam);
        } else {
            ::SendMessageA(child, message, wParam, lParam);
        }
        if (bDeep && ::IsWindow(child)) sendToDescendants(child, message, wParam, lParam, bDeep, bOnlyPerm);
    }
}

}  // namespace

// Under bOnlyPerm the lookup also uses the permanent map, so no temporary object is made; a null
// handle gives null either way.
CWnd* CWnd::GetDescendantWindow(int nID, BOOL bOnlyPerm) const
{
    HWND found = findDescendant(m_hWnd, nID, bOnlyPerm);
    return bOnlyPerm ? FromHandlePermanent(found) : FromHandle(found);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm)
{
    sendToDescendants(m_hWnd, message, wParam, lParam, bDeep, bOnlyPerm);
}

CWnd* CWnd::GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }

BOOL CWnd::IsChild(const CWnd* pWnd) const { return pWnd && ::IsChild(m_hWnd, pWnd->m_hWnd); }

CWnd* CWnd::ChildWindowFromPoint(POINT point) const { return FromHandle(::ChildWindowFromPoint(m_hWnd, point)); }

CWnd* CWnd::WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }

CWnd* CWnd::GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious) const
{
    return FromHandle(::GetNextDlgTabItem(m_hWnd, AfxGetSafeHwnd(pWndCtl), bPrevious));
}

CWnd* CWnd::GetNextDlgGroupItem(CWnd* pWndCtl, BOOL bPrevious) const
{
    return FromHandle(::GetNextDlgGroupItem(m_hWnd, AfxGetSafeHwnd(pWndCtl), bPrevious));
}

CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd* CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
CWnd* CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }

void CWnd::SetWindowText(LPCSTR lpszString) { ::SetWindowTextA(m_hWnd, lpszString); }

int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const { return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount); }

void CWnd::GetWindowText(CString& rString) const
{
    // The buffer has room for n characters plus the terminator, hence n + 1: for "Save" n is 4 and
    // 5 is passed. The length reported first can exceed what is copied, so ReleaseBuffer takes the
    // second count.
    int n = ::GetWindowTextLengthA(m_hWnd);
    n = ::GetWindowTextA(m_hWnd, rString.GetBufferSetLength(n), n + 1);
    rString.ReleaseBuffer(n);
}

int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }

void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    // A null font selects the system font. The window does not take ownership, so the font must
    // outlive its use there.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->m_hObject : nullptr), bRedraw);
}

CFont* CWnd::GetFont() const
{
    return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) { ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint); }

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}

// pWndInsertAfter may be one of the wndTop family, whose pseudo-handles pass through. A null
// pointer equals HWND_TOP unless SWP_NOZORDER is given.
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    return ::SetWindowPos(m_hWnd, AfxGetSafeHwnd(pWndInsertAfter), x, y, cx, cy, nFlags);
}

void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* lpwndpl) const { return ::GetWindowPlacement(m_hWnd, lpwndpl); }
BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* lpwndpl) { return ::SetWindowPlacement(m_hWnd, lpwndpl); }
void CWnd::ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
// A RECT is laid out as two POINTs, so its corners are converted in one call with a count of 2;
// the null window stands for the screen.
void CWnd::ClientToScreen(LPRECT lpRect) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(lpRect), 2); }
void CWnd::ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
void CWnd::ScreenToClient(LPRECT lpRect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(lpRect), 2); }

void CWnd::MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const
{
    ::MapWindowPoints(m_hWnd, AfxGetSafeHwnd(pwndTo), lpPoint, nCount);
}

void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const
{
    ::MapWindowPoints(m_hWnd, AfxGetSafeHwnd(pwndTo), reinterpret_cast<LPPOINT>(lpRect), 2);
}

// A child is centred in its parent's client coordinates and is not clamped; any other window is
// centred in screen coordinates and kept within the monitor's work area.
void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    DWORD style = GetStyle();
    HWND center = pAlternateOwner ? pAlternateOwner->m_hWnd : nullptr;
    RECT area;
    RECT self;
    GetWindowRect(&self);
    if (style & WS_CHILD) {
        HWND parent = ::GetParent(m_hWnd);
        ::GetClientRect(center ? center : parent, &area);
        // A child's position is relative to its parent, so the client area of an alternative
        // window has to be brought into the parent's coordinates first.
        if (center) ::MapWindowPoints(center, parent, reinterpret_cast<LPPOINT>(&area), 2);
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&self), 2);
    } else {
        if (!center) {
            // A window asks its owner where to be centred; the owner may name another window.
            center = ::GetWindow(m_hWnd, GW_OWNER);
            if (center) {
                HWND alternative = reinterpret_cast<HWND>(::SendMessageA(center, WM_QUERYCENTERWND, 0, 0));
                if (alternative) center = alternative;
            }
        }
        // Centring on a hidden or minimized window would put this one at a meaningless place, so
        // the monitor's work area is used instead.
        if (center && (!::IsWindowVisible(center) || ::IsIconic(center))) center = nullptr;
        MONITORINFO mi{sizeof(MONITORINFO), {}, {}, 0};
        HMONITOR monitor = center ? ::MonitorFromWindow(center, MONITOR_DEFAULTTONEAREST)
                                  : ::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST);
        // Stays empty if the monitor query fails, and the clamping below is then skipped.
        RECT work{0, 0, 0, 0};
        if (::GetMonitorInfoA(monitor, &mi)) work = mi.rcWork;
        if (center) ::GetWindowRect(center, &area);
        else area = work;
        int w = self.right - self.left, h = self.bottom - self.top;
        // With an area from 0 to 1000 and a width of 300, x is 500 - 150 = 350.
        int x = (area.left + area.right) / 2 - w / 2;
        int y = (area.top + area.bottom) / 2 - h / 2;
        // Keep the window on its monitor.
        if (work.right > work.left) {
            // The right and bottom edges are checked before the left and top, so a window larger
            // than the work area keeps its caption reachable: with work 0 to 800 and width 1000, x
            // first becomes -200 and then 0.
            if (x + w > work.right) x = work.right - w;
            if (x < work.left) x = work.left;
            if (y + h > work.bottom) y = work.bottom - h;
            if (y < work.top) y = work.top;
        }
        // The -1 sizes are ignored because of SWP_NOSIZE.
        SetWindowPos(nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    int w = self.right - self.left, h = self.bottom - self.top;
    int x = (area.left + area.right) / 2 - w / 2;
    int y = (area.top + area.bottom) / 2 - h / 2;
    SetWindowPos(nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }

// A DC from here or from GetWindowDC must be given back through ReleaseDC on the same window. The
// CDC may be a temporary object and should not be stored.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* pDC) { return pDC ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0; }
// Must be paired with EndPaint on the same structure; BeginPaint also validates the update region,
// which stops further WM_PAINT messages for it.
CDC* CWnd::BeginPaint(LPPAINTSTRUCT lpPaint) { return CDC::FromHandle(::BeginPaint(m_hWnd, lpPaint)); }
void CWnd::EndPaint(LPPAINTSTRUCT lpPaint) { ::EndPaint(m_hWnd, lpPaint); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
void CWnd::SetRedraw(BOOL bRedraw) { SendMessage(WM_SETREDRAW, static_cast<WPARAM>(bRedraw)); }
BOOL CWnd::GetUpdateRect(LPRECT lpRect, BOOL bErase) { return ::GetUpdateRect(m_hWnd, lpRect, bErase); }
// pRgn is required and must already hold a region, which Windows overwrites. In InvalidateRgn and
// ValidateRgn, by contrast, a null region means the whole client area.
int CWnd::GetUpdateRgn(CRgn* pRgn, BOOL bErase) { return ::GetUpdateRgn(m_hWnd, static_cast<HRGN>(pRgn->m_hObject), bErase); }
void CWnd::Invalidate(BOOL bErase) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
void CWnd::InvalidateRgn(CRgn* pRgn, BOOL bErase) { ::InvalidateRgn(m_hWnd, pRgn ? static_cast<HRGN>(pRgn->m_hObject) : nullptr, bErase); }
void CWnd::ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }
void CWnd::ValidateRgn(CRgn* pRgn) { ::ValidateRgn(m_hWnd, pRgn ? static_cast<HRGN>(pRgn->m_hObject) : nullptr); }

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, CRgn* prgnUpdate, UINT flags)
{
    return ::RedrawWindow(m_hWnd, lpRectUpdate, prgnUpdate ? static_cast<HRGN>(prgnUpdate->m_hObject) : nullptr, flags);
}

void CWnd::ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect, LPCRECT lpClipRect)
{
    ::ScrollWindow(m_hWnd, xAmount, yAmount, lpRect, lpClipRect);
}

// A null callback makes the timer arrive as WM_TIMER, which ON_WM_TIMER passes to OnTimer.
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) { return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer); }
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const { return ::SendMessageA(m_hWnd, message, wParam, lParam); }
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const { return ::PostMessageA(m_hWnd, message, wParam, lParam); }
BOOL CWnd::SendNotifyMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendNotifyMessageA(m_hWnd, message, wParam, lParam);
}

int CWnd::GetScrollPos(int nBar) const { return ::GetScrollPos(m_hWnd, nBar); }
int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw) { return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw); }
void CWnd::GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const { ::GetScrollRange(m_hWnd, nBar, lpMinPos, lpMaxPos); }
void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) { ::SetScrollRange(m_hWnd, nBar, nMinPos, nMaxPos, bRedraw); }
void CWnd::ShowScrollBar(UINT nBar, BOOL bShow) { ::ShowScrollBar(m_hWnd, static_cast<int>(nBar), bShow); }
BOOL CWnd::EnableScrollBar(int nSBFlags, UINT nArrowFlags) { return ::EnableScrollBar(m_hWnd, static_cast<UINT>(nSBFlags), nArrowFlags); }

// Fills in cbSize, while fMask remains the caller's job. The result is TRUE whatever the Win32
// call returns, since that gives the thumb position and not success.
BOOL CWnd::SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw)
{
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    ::SetScrollInfo(m_hWnd, nBar, lpScrollInfo, bRedraw);
    return TRUE;
}

BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask)
{
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
}

// Gives the highest position the thumb can reach. With a page, the last page starts nPage - 1
// before the maximum: range 0 to 100 and page 10 give 91. Page 20 on range 0 to 5 gives -14,
// raised to the minimum 0.
int CWnd::GetScrollLimit(int nBar)
{
    SCROLLINFO info{};
    if (!GetScrollInfo(nBar, &info, SIF_RANGE | SIF_PAGE)) return 0;
    int limit = info.nMax - (info.nPage > 1 ? static_cast<int>(info.nPage) - 1 : 0);
    return limit < info.nMin ? info.nMin : limit;
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
}
UINT CWnd::IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
int CWnd::GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const { return static_cast<int>(::GetDlgItemTextA(m_hWnd, nID, lpStr, nMaxCount)); }

// The string is emptied first, so a missing control gives 0 and an empty string rather than the
// old contents.
int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    rString.Empty();
    HWND item = ::GetDlgItem(m_hWnd, nID);
    if (!item) return 0;
    FromHandle(item)->GetWindowText(rString);
    return rString.GetLength();
}

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString) { ::SetDlgItemTextA(m_hWnd, nID, lpszString); }
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const { return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned); }
void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) { ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned); }
LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendDlgItemMessageA(m_hWnd, nID, message, wParam, lParam);
}

CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
BOOL CWnd::SetMenu(CMenu* pMenu) { return ::SetMenu(m_hWnd, pMenu ? pMenu->m_hMenu : nullptr); }
void CWnd::DrawMenuBar() { ::DrawMenuBar(m_hWnd); }

// Returns the icon set before. The window does not take over the new one, so the caller remains
// responsible for both.
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

HICON CWnd::GetIcon(BOOL bBigIcon) const { return reinterpret_cast<HICON>(SendMessage(WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL)); }

// Offers each direct child's command state to its handlers in turn: first the control's own
// reflected handler, then this window's message map, and finally pTarget through DoUpdate. The
// first that answers ends the matter for that child.
void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    CCmdUI state;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        CWnd* control = FromHandle(child);
        state.m_pOther = control;
        state.m_nID = static_cast<UINT>(::GetDlgCtrlID(child));
        state.m_nIndex = 0;
        state.m_pMenu = nullptr;
        state.m_pSubMenu = nullptr;
        // A control that answers the update itself (a reflected handler) is done.
        if (CWnd* own = FromHandlePermanent(child))
            if (own->CCmdTarget::OnCmdMsg(0, static_cast<int>(MAKELONG(CN_UPDATE_COMMAND_UI_WORD, WM_COMMAND + WM_REFLECT_BASE)), &state, nullptr))
                continue;
        // The qualified call searches this window's own message map without going through an
        // override of OnCmdMsg, which could route the command on to other targets.
        if (CCmdTarget::OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state, nullptr)) continue;
        // Only push buttons are disabled for want of a handler: check boxes, radio buttons and
        // group boxes work without one.
        BOOL disable = bDisableIfNoHndler;
        if (disable) {
            // A control that does not report DLGC_BUTTON, such as an edit or list box, is not
            // disabled for lack of a handler.
            if (!(::SendMessageA(child, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)) {
                disable = FALSE;
            } else {
                // The low four bits of a button's style hold its kind; the rest are independent
                // flags.
                UINT kind = static_cast<UINT>(::GetWindowLongA(child, GWL_STYLE) & 0x0F);
                if (kind == 3 /*BS_AUTOCHECKBOX*/ || kind == 6 /*BS_AUTO3STATE*/ || kind == 7 /*BS_GROUPBOX*/ ||
                    kind == 9 /*BS_AUTORADIOBUTTON*/)
                    disable = FALSE;
            }
        }
        state.DoUpdate(pTarget, disable);
    }
}

// Lets the child bars with ids from nIDFirst to nIDLast claim space in turn from one shared layout
// record, then gives what is left to the pane nIDLeftOver. With reposQuery nothing is moved here
// and only the measurement is returned.
void CWnd::RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, UINT nFlags, LPRECT lpRectParam,
                          LPCRECT lpRectClient, BOOL bStretch)
{
    AFX_SIZEPARENTPARAMS layout{};
    HWND leftOver = nullptr;
    layout.bStretch = bStretch;
    layout.sizeTotal = SIZE{0, 0};
    if (lpRectClient) layout.rect = *lpRectClient;
    else GetClientRect(&layout.rect);
    // Moves are collected and applied together at the end, which avoids repainting between steps.
    // The 8 is a starting size that Windows enlarges as needed. In a query the handle stays null.
    if (nFlags != reposQuery) layout.hDWP = ::BeginDeferWindowPos(8);
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        UINT id = static_cast<UINT>(::GetDlgCtrlID(child));
        // Only children with a permanent object are asked, since an ordinary control would not
        // understand WM_SIZEPARENT.
        CWnd* wnd = FromHandlePermanent(child);
        // Tested first, so the leftover pane is not treated as a bar even if its id lies within
        // the range. Its position waits until the loop has finished, because each bar can still
        // shrink layout.rect.
        if (id == nIDLeftOver) leftOver = child;
        else if (id >= nIDFirst && id <= nIDLast && wnd)
            ::SendMessageA(child, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
    }
    if (nFlags == reposQuery) {
        // A stretched query returns the remaining rectangle, an unstretched one a rectangle at the
        // origin with the total size.
        if (lpRectParam) {
            if (bStretch) ::CopyRect(lpRectParam, &layout.rect);
            else ::SetRect(lpRectParam, 0, 0, layout.sizeTotal.cx, layout.sizeTotal.cy);
        }
        return;
    }
    if (nIDLeftOver && leftOver) {
        RECT r = layout.rect;
        // Here lpRectParam holds margins, not a position: margins of 2 on each side turn (0, 0,
        // 400, 300) into (2, 2, 398, 298).
        if (nFlags == reposExtra && lpRectParam) {
            r.left += lpRectParam->left;
            r.top += lpRectParam->top;
            r.right -= lpRectParam->right;
            r.bottom -= lpRectParam->bottom;
        }
        if (!(nFlags & reposNoPosLeftOver)) {
            CWnd* pane = FromHandle(leftOver);
            // The remaining space is meant for the pane's client area, so the pane may enlarge it
            // by its own borders. CalcWindowRect is virtual in effect here: a pane's class decides
            // how.
            pane->CalcWindowRect(&r);
            // The handle must be replaced by the returned one, as Windows may reallocate the list.
            layout.hDWP = ::DeferWindowPos(layout.hDWP, leftOver, nullptr, r.left, r.top, r.right - r.left,
                                           r.bottom - r.top, SWP_NOACTIVATE | SWP_NOZORDER);
        }
    }
    // By default the caller gets back the space left after the bars, before the pane's margins or
    // borders.
    if (lpRectParam && nFlags == reposDefault) *lpRectParam = layout.rect;
    if (layout.hDWP) ::EndDeferWindowPos(layout.hDWP);
}

// Pumps messages until EndModalLoop clears WF_CONTINUEMODAL, and returns the result stored there.
// It returns -1 when WM_QUIT arrives, so a caller that uses -1 as its own result cannot tell the
// two apart.
int CWnd::RunModalLoop(DWORD dwFlags)
{
    AFX_THREAD_STATE* state = AfxGetThreadState();
    // A loop that no window procedure runs beneath may drop temporary objects when idle: nothing
    // on the stack can hold one.
    bool outermost = state->m_nDispatchDepth == 0;
    BOOL idle = TRUE;
    LONG idleCount = 0;
    // A window that is already visible needs no delayed showing, whatever the flag says.
    BOOL showIdle = (dwFlags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
    HWND hWndParent = ::GetParent(m_hWnd);
    // Kept apart from m_hWnd, which can be cleared if the window is destroyed while the loop runs.
    HWND self = m_hWnd;
    m_nFlags |= (WF_MODALLOOP | WF_CONTINUEMODAL);
    CWinThread* thread = AfxGetThread();
    // AfxPumpMessage takes no argument, so the loop looks at the message through the record shared
    // with the thread object, or with the thread state if there is none.
    MSG* msg = thread ? &thread->m_msgCur : &state->m_msgCur;
    for (;;) {
        // Idle work runs only while the queue is empty, and PM_NOREMOVE leaves any message found
        // there for the pump.
        while (idle && !::PeekMessageA(msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (showIdle) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                showIdle = FALSE;
            }
            // The parent hears of idleness once per idle period, since idleCount returns to 0 only
            // after a message that counts as activity.
            if (!(dwFlags & MLF_NOIDLEMSG) && hWndParent && idleCount == 0)
                ::SendMessageA(hWndParent, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(self));
            LONG count = idleCount++;
            // Idle passes repeat while the WM_KICKIDLE handler returns nonzero; the count tells it
            // how many came before. Zero, MLF_NOKICKIDLE or a destroyed window ends them until the
            // next activity.
            if ((dwFlags & MLF_NOKICKIDLE) || !::IsWindow(self) || !SendMessage(WM_KICKIDLE, MSGF_DIALOGBOX, count)) {
                idle = FALSE;
                if (outermost) {
                    AfxLockTempMaps();
                    AfxUnlockTempMaps();
                }
            }
        }
        do {
            // Checked before pumping, because a handler called during idle work may have ended the
            // loop, and the pump would then wait for a message nobody needs.
            if (!ContinueModal()) goto exitModal;
            if (!AfxPumpMessage()) {
                // WM_QUIT ends this loop; the quit goes on to the outer loop.
                ::PostQuitMessage(static_cast<int>(msg->wParam));
                // Both flags are cleared on this path too, so the object can run another modal
                // loop later.
                m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
                return -1;
            }
            if (showIdle && (msg->message == 0x118 || msg->message == WM_SYSKEYDOWN)) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                showIdle = FALSE;
            }
            // The message just dispatched may have called EndModalLoop; leaving now keeps later
            // messages for the outer loop.
            if (!ContinueModal()) goto exitModal;
            // Messages that do not count as activity leave idle alone, so they do not set off a
            // new round of idle work.
            if (AfxIsIdleMessage(msg)) {
                idle = TRUE;
                idleCount = 0;
            }
        } while (::PeekMessageA(msg, nullptr, 0, 0, PM_NOREMOVE));
    }
exitModal:
    m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
    return m_nModalResult;
}

BOOL CWnd::ContinueModal() { return (m_nFlags & WF_CONTINUEMODAL) != 0; }

// The result is stored before the flag is cleared, as the loop returns it on leaving. Only the
// first call posts WM_NULL, which wakes a loop waiting for a message so that it sees the flag. The
// window is not destroyed here.
void CWnd::EndModalLoop(int nResult)
{
    m_nModalResult = nResult;
    if (m_nFlags & WF_CONTINUEMODAL) {
        m_nFlags &= ~WF_CONTINUEMODAL;
        PostMessage(WM_NULL);
    }
}

void CWnd::WinHelp(DWORD_PTR dwData, UINT nCmd)
{
    if (CWinApp* app = AfxGetApp()) app->WinHelp(dwData, nCmd);
}

// Ends menus, drags and other modes before help takes over, first in this window, then in its
// descendants, including those without a CWnd object.
void CWnd::PrepareForHelp()
{
    if (!m_hWnd) return;
    ::SendMessageA(m_hWnd, WM_CANCELMODE, 0, 0);
    SendMessageToDescendants(WM_CANCELMODE, 0, 0, TRUE, FALSE);
    // The capture may be held outside the window (a popup of another window).
    if (HWND capture = ::GetCapture()) ::SendMessageA(capture, WM_CANCELMODE, 0, 0);
}

// FALSE lets the message go on to normal dispatch; an override returns TRUE when it has consumed
// it.
BOOL CWnd::PreTranslateMessage(MSG* pMsg)
{
    // Tooltips see the mouse and keyboard messages of windows that enabled them.
    if (m_nFlags & WF_TOOLTIPS) FilterToolTipMessage(pMsg);
    return FALSE;
}

BOOL CWnd::IsDialogMessage(LPMSG lpMsg) { return ::IsDialogMessageA(m_hWnd, lpMsg); }

// Passes just keyboard and mouse messages to the dialog handling. The rest return FALSE at once
// and are dispatched normally.
BOOL CWnd::PreTranslateInput(LPMSG lpMsg)
{
    if ((lpMsg->message < WM_KEYFIRST || lpMsg->message > WM_KEYLAST) && (lpMsg->message < WM_MOUSEFIRST || lpMsg->message > WM_MOUSELAST))
        return FALSE;
    return IsDialogMessage(lpMsg);
}

BOOL CWnd::IsFrameWnd() const { return FALSE; }

BOOL CWnd::CheckAutoCenter() { return TRUE; }

// Empty by default, so an object on the stack or inside another one is not deleted. An override
// that deletes the object should expect calls from a failed CreateEx as well.
void CWnd::PostNcDestroy() {}

// Offers the message to each window with a permanent object, from the target upwards, until one
// consumes it. hWndStop is compared after its own turn, so it takes part too. A thread message
// with a null window returns FALSE at once.
BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    for (HWND hWnd = pMsg->hwnd; hWnd; hWnd = ::GetParent(hWnd)) {
        if (CWnd* wnd = FromHandlePermanent(hWnd))
            if (wnd->PreTranslateMessage(pMsg)) return TRUE;
        if (hWnd == hWndStop) break;
    }
    return FALSE;
}

// Points into the thread state rather than to a copy, so a caller that needs the values later
// should copy them.
const MSG* CWnd::GetCurrentMessage() { return &AfxGetThreadState()->m_lastSentMsg; }

// Repeats the current message with its original parameters. Values a handler changed in its own
// arguments have no effect here, and the call makes sense only while a message is being handled.
LRESULT CWnd::Default()
{
    const MSG& m = AfxGetThreadState()->m_lastSentMsg;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

// Sets the text only if it differs, which spares the control a needless repaint and change
// notification. A null text counts as empty.
void AfxSetWindowText(HWND hWndCtrl, LPCSTR lpszNew)
{
    if (!lpszNew) lpszNew = "";
    int n = static_cast<int>(std::strlen(lpszNew));
    // Longer than any text worth comparing: just set it.
    if (n < 256) {
        // Below the limit n is at most 255, so the old text and its terminator fit. The length is
        // compared first, which avoids fetching a text that cannot match.
        char old[256 + 1];
        if (::GetWindowTextLengthA(hWndCtrl) == n && ::GetWindowTextA(hWndCtrl, old, static_cast<int>(sizeof old)) == n &&
            std::memcmp(old, lpszNew, static_cast<size_t>(n)) == 0)
            return;
    }
    ::SetWindowTextA(hWndCtrl, lpszNew);
}
