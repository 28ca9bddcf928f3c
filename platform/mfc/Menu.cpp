/*
 * Ties CMenu objects to menu handles through a handle map that knows permanent and temporary
 * objects. Attach registers an object as the permanent one for its handle and Detach undoes that;
 * FromHandle may instead give a temporary wrapper, which must not destroy the menu. Tracking
 * records the current menu and window in the thread state, and the ID search at the end relies on
 * permanent objects only.
 */
#include "mfc/Menu.h"

#include "mfc/HandleMap.h"
#include "mfc/ModuleState.h"
#include "mfc/ThreadState.h"
#include "mfc/Wnd.h"
#include "win32/kernel/Resources.h"

IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace {

CObject* createTemporary(void* handle)
{
    CMenu* menu = new CMenu;
    menu->m_hMenu = static_cast<HMENU>(handle);
    return menu;
}

// The handle is cleared first because the destructor calls DestroyMenu, which would otherwise
// destroy a menu the wrapper only borrowed.
void deleteTemporary(CObject* object)
{
    static_cast<CMenu*>(object)->m_hMenu = nullptr;
    delete object;
}

CHandleMap* menuMap() { return AfxGetHandleMap(afxMapHMENU, createTemporary, deleteTemporary); }

}  // namespace

CMenu* CMenu::FromHandle(HMENU hMenu) { return static_cast<CMenu*>(menuMap()->FromHandle(hMenu)); }

CMenu* CMenu::FromHandlePermanent(HMENU hMenu)
{
    CHandleMap* map = AfxLookupHandleMap(afxMapHMENU);
    return map && hMenu ? static_cast<CMenu*>(map->LookupPermanent(hMenu)) : nullptr;
}

void CMenu::DeleteTempMap()
{
    if (CHandleMap* map = AfxLookupHandleMap(afxMapHMENU)) map->DeleteTemp();
}

BOOL CMenu::Attach(HMENU hMenu)
{
    // m_hMenu is set only once the registration succeeds; after a failure this object does not own
    // hMenu.
    if (!hMenu || !AfxSetPermanent(menuMap, hMenu, this)) return FALSE;
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    // The map entry is removed only if it names this object, so detaching a temporary wrapper
    // leaves another object's registration alone.
    if (h)
        if (CHandleMap* map = AfxLookupHandleMap(afxMapHMENU))
            if (map->LookupPermanent(h) == this) map->RemoveHandle(h);
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::LoadMenu(LPCSTR lpszResourceName)
{
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC res = ::FindResourceA(module, lpszResourceName, RT_MENU);
    if (!res) return FALSE;
    HGLOBAL data = ::LoadResource(module, res);
    const void* bytes = data ? ::LockResource(data) : nullptr;
    if (!bytes) return FALSE;
    return Attach(korvelin::user::LoadMenuTemplate(bytes, ::SizeofResource(module, res)));
}

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu) return FALSE;
    // Detach runs first, so the map entry is gone before the handle dies and the destructor finds
    // nothing left to destroy.
    return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    // The first call only measures. For "Open" it gives 4, and the second call gets a buffer of 5
    // to fit the terminator.
    int n = ::GetMenuStringA(m_hMenu, nIDItem, nullptr, 0, nFlags);
    if (n <= 0) {
        rString.Empty();
        return 0;
    }
    n = ::GetMenuStringA(m_hMenu, nIDItem, rString.GetBuffer(n + 1), n + 1, nFlags);
    rString.ReleaseBuffer(n);
    return n;
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect)
{
    // The old values are put back afterwards because tracking runs a message loop, in which a
    // handler may track another menu.
    AFX_THREAD_STATE* state = AfxGetThreadState();
    HWND oldWindow = state->m_hTrackingWindow;
    HMENU oldMenu = state->m_hTrackingMenu;
    state->m_hTrackingWindow = AfxGetSafeHwnd(pWnd);
    state->m_hTrackingMenu = m_hMenu;
    BOOL result = ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, AfxGetSafeHwnd(pWnd), lpRect);
    state->m_hTrackingWindow = oldWindow;
    state->m_hTrackingMenu = oldMenu;
    return result;
}

BOOL CMenu::TrackPopupMenuEx(UINT nFlags, int x, int y, CWnd* pWnd, TPMPARAMS* lptpm)
{
    AFX_THREAD_STATE* state = AfxGetThreadState();
    HWND oldWindow = state->m_hTrackingWindow;
    HMENU oldMenu = state->m_hTrackingMenu;
    state->m_hTrackingWindow = AfxGetSafeHwnd(pWnd);
    state->m_hTrackingMenu = m_hMenu;
    BOOL result = ::TrackPopupMenuEx(m_hMenu, nFlags, x, y, AfxGetSafeHwnd(pWnd), lptpm);
    state->m_hTrackingWindow = oldWindow;
    state->m_hTrackingMenu = oldMenu;
    return result;
}

void CMenu::DrawItem(LPDRAWITEMSTRUCT) {}

void CMenu::MeasureItem(LPMEASUREITEMSTRUCT) {}

namespace {

// Depth first: the innermost menu that holds the item, and the innermost permanent object on the
// way to it.
bool findItem(HMENU menu, UINT nID, CMenu* enclosing, CMenu*& found)
{
    CMenu* own = CMenu::FromHandlePermanent(menu);
    if (own) enclosing = own;
    int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // An item that opens a popup is searched through, and its own ID is not compared. The
        // first match in menu order ends the whole search.
        if (HMENU sub = ::GetSubMenu(menu, i)) {
            if (findItem(sub, nID, enclosing, found)) return true;
        } else if (::GetMenuItemID(menu, i) == nID) {
            found = enclosing;
            return true;
        }
    }
    return false;
}

}  // namespace

CMenu* AfxFindPopupMenuFromID(CMenu* pMenu, UINT nID)
{
    if (!pMenu || !pMenu->m_hMenu) return nullptr;
    CMenu* found = nullptr;
    // Starting with no enclosing object means a temporary pMenu is not returned itself: the result
    // is null when no permanent object lies on the path, even if the item exists.
    findItem(pMenu->m_hMenu, nID, nullptr, found);
    return found;
}
