#include "mfc/WindowImpl.h"

#include "win32/kernel/LastError.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/NeverDestroyed.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <unordered_map>

RECT CWindow::rcDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

namespace {

// The tables live on while static destructors run and take no memory from the heap to make.
std::mutex& implLock()
{
    static korvelin::NeverDestroyed<std::mutex> lock;
    return lock.get();
}

using ImplWindows = std::unordered_map<HWND, CWindowImplRoot*>;

// The object of each window made by CWindowImplRoot (any thread may make them).
ImplWindows& implWindows()
{
    static korvelin::NeverDestroyed<ImplWindows> windows;
    return windows.get();
}

// The object whose window this thread is creating: its first message binds the two, with the
// entry made for it beforehand (a window procedure cannot answer memory that runs short). Where
// the entry cannot go into the map after all, the creation fails.
thread_local CWindowImplRoot* creating = nullptr;
thread_local ImplWindows::node_type* creatingEntry = nullptr;
thread_local bool creatingUnbound = false;

void getRect(_U_RECT rect, int& x, int& y, int& cx, int& cy)
{
    if (!rect.m_lpRect) {
        x = y = cx = cy = CW_USEDEFAULT;
        return;
    }
    x = rect.m_lpRect->left;
    y = rect.m_lpRect->top;
    cx = rect.m_lpRect->right - rect.m_lpRect->left;
    cy = rect.m_lpRect->bottom - rect.m_lpRect->top;
}

}  // namespace

HWND CWindow::Create(LPCSTR lpstrWndClass, HWND hWndParent, _U_RECT rect, LPCSTR szWindowName, DWORD dwStyle, DWORD dwExStyle,
                     _U_MENUorID MenuOrID, LPVOID lpCreateParam)
{
    int x, y, cx, cy;
    getRect(rect, x, y, cx, cy);
    m_hWnd = ::CreateWindowExA(dwExStyle, lpstrWndClass, szWindowName, dwStyle, x, y, cx, cy, hWndParent, MenuOrID.m_hMenu,
                               ::GetModuleHandleA(nullptr), lpCreateParam);
    return m_hWnd;
}

BOOL CWindow::DestroyWindow()
{
    if (!::DestroyWindow(m_hWnd)) return FALSE;
    m_hWnd = nullptr;
    return TRUE;
}

ATOM CWndClassInfo::Register(WNDPROC pProc)
{
    std::lock_guard<std::mutex> guard(implLock());
    if (m_atom) return m_atom;
    WNDCLASSEXA wc = m_wc;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = pProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    if (!wc.lpszClassName) {
        std::snprintf(m_szAutoName, sizeof m_szAutoName, "ATL:%p", static_cast<void*>(&m_wc));
        wc.lpszClassName = m_szAutoName;
    }
    if (!wc.hCursor && m_lpszCursorID) wc.hCursor = ::LoadCursorA(m_bSystemCursor ? nullptr : wc.hInstance, m_lpszCursorID);
    m_atom = ::RegisterClassExA(&wc);
    return m_atom;
}

CWindowImplRoot::~CWindowImplRoot()
{
    if (!m_hWnd) return;
    HWND h = m_hWnd;
    {
        std::lock_guard<std::mutex> guard(implLock());
        implWindows().erase(h);
    }
    m_hWnd = nullptr;
    if (::IsWindow(h)) ::DestroyWindow(h);
}

HWND CWindowImplRoot::CreateImpl(ATOM atom, HWND hWndParent, _U_RECT rect, LPCSTR szWindowName, DWORD dwStyle, DWORD dwExStyle,
                                 _U_MENUorID MenuOrID, LPVOID lpCreateParam)
{
    if (m_hWnd) return nullptr;
    int x, y, cx, cy;
    getRect(rect, x, y, cx, cy);
    // The window's entry and the map's room for it, made before the window: null with
    // ERROR_NOT_ENOUGH_MEMORY where memory runs short for them.
    ImplWindows::node_type entry;
    try {
        ImplWindows made;
        made.emplace(nullptr, this);
        entry = made.extract(made.begin());
        std::lock_guard<std::mutex> guard(implLock());
        implWindows().reserve(implWindows().size() + 1);
    } catch (const std::bad_alloc&) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    m_bDestroyed = FALSE;
    CWindowImplRoot* outer = creating;
    ImplWindows::node_type* outerEntry = creatingEntry;
    const bool outerUnbound = creatingUnbound;
    creating = this;
    creatingEntry = &entry;
    creatingUnbound = false;
    HWND h = ::CreateWindowExA(dwExStyle, MAKEINTATOM(atom), szWindowName, dwStyle, x, y, cx, cy, hWndParent, MenuOrID.m_hMenu,
                               ::GetModuleHandleA(nullptr), lpCreateParam);
    const bool unbound = creatingUnbound;
    creating = outer;
    creatingEntry = outerEntry;
    creatingUnbound = outerUnbound;
    if (unbound) {
        // The window never reached its object: it is not this object's window.
        if (h) ::DestroyWindow(h);
        m_hWnd = nullptr;
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A window that failed during creation has already left the object.
    if (!h) m_hWnd = nullptr;
    return h;
}

LRESULT CALLBACK CWindowImplRoot::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CWindowImplRoot* self = nullptr;
    {
        std::lock_guard<std::mutex> guard(implLock());
        auto it = implWindows().find(hWnd);
        if (it != implWindows().end()) {
            self = it->second;
        } else if (creating && !creating->m_hWnd && creatingEntry && !creatingEntry->empty() && !creatingUnbound) {
            creatingEntry->key() = hWnd;
            try {
                // Room was made for the entry; another thread's window may have taken it.
                implWindows().insert(std::move(*creatingEntry));
                self = creating;
                self->m_hWnd = hWnd;
            } catch (const std::bad_alloc&) {
                creatingUnbound = true;
            }
        }
    }
    // A window whose object has gone gets the default handling.
    if (!self) return ::DefWindowProcA(hWnd, uMsg, wParam, lParam);

    MSG msg{};
    msg.hwnd = hWnd;
    msg.message = uMsg;
    msg.wParam = wParam;
    msg.lParam = lParam;
    const MSG* outer = self->m_pCurrentMsg;
    self->m_pCurrentMsg = &msg;
    LRESULT result = 0;
    BOOL handled = self->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, result, 0);
    self->m_pCurrentMsg = outer;
    if (!handled) result = self->DefWindowProc(uMsg, wParam, lParam);
    if (uMsg == WM_NCDESTROY) self->m_bDestroyed = TRUE;
    // Once the outermost message of a destroyed window returns, the object lets go of it.
    if (self->m_bDestroyed && !outer) {
        {
            std::lock_guard<std::mutex> guard(implLock());
            implWindows().erase(hWnd);
        }
        self->m_hWnd = nullptr;
        self->m_bDestroyed = FALSE;
        self->OnFinalMessage(hWnd);
    }
    return result;
}
