// The light window classes: CWindow (a window handle with member functions), and CWindowImpl, a
// window whose messages go to the handlers of a message map declared with BEGIN_MSG_MAP,
// MESSAGE_HANDLER, COMMAND_ID_HANDLER, NOTIFY_HANDLER, CHAIN_MSG_MAP and END_MSG_MAP. Unlike a
// CWnd such a window needs no application object, no thread state and no handle maps; it may be
// made on any thread.
#pragma once

#include "win32/kernel/Types.h"
#include "win32/user/User.h"

// A rectangle argument that may be given as a pointer or a reference (null: the default
// position and size).
class _U_RECT {
public:
    _U_RECT(LPRECT lpRect) : m_lpRect(lpRect) {}
    // Keeps the address, not a copy: the rectangle must live until the call that takes this
    // argument returns.
    _U_RECT(RECT& rc) : m_lpRect(&rc) {}
    // With a null pointer the Create functions pass CW_USEDEFAULT for x, y, width and height.
    _U_RECT(std::nullptr_t) : m_lpRect(nullptr) {}
    LPRECT m_lpRect;
};

// A menu or a child window id.
class _U_MENUorID {
public:
    _U_MENUorID(HMENU hMenu) : m_hMenu(hMenu) {}
    // CreateWindowExA takes a child window's id in its menu parameter, so id 100 travels as a
    // handle of value 100. Default arguments are written 0U to select this constructor; a plain 0
    // would fit the HMENU one equally well and be ambiguous.
    _U_MENUorID(UINT nID) : m_hMenu(reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))) {}
    HMENU m_hMenu;
};

// Holds a window handle and passes it to the user functions of the same names. It does not own the
// window: there is no destructor to destroy it, and copies simply hold the same handle.
class CWindow {
public:
    static RECT rcDefault;

    CWindow(HWND hWnd = nullptr) : m_hWnd(hWnd) {}
    // Only replaces the handle; the window held before stays open.
    CWindow& operator=(HWND hWnd)
    {
        m_hWnd = hWnd;
        return *this;
    }
    // Lets the object stand wherever an HWND is expected. In a condition it tests for a null
    // handle, not whether the window still exists; IsWindow tells that.
    operator HWND() const { return m_hWnd; }

    void Attach(HWND hWndNew) { m_hWnd = hWndNew; }
    // Gives up the handle without destroying the window.
    HWND Detach()
    {
        HWND h = m_hWnd;
        m_hWnd = nullptr;
        return h;
    }

    // Overwrites m_hWnd with the result, which is null when creation fails.
    HWND Create(LPCSTR lpstrWndClass, HWND hWndParent, _U_RECT rect = nullptr, LPCSTR szWindowName = nullptr, DWORD dwStyle = 0,
                DWORD dwExStyle = 0, _U_MENUorID MenuOrID = 0U, LPVOID lpCreateParam = nullptr);
    // Clears m_hWnd only on success, so the handle is kept when the window could not be destroyed.
    BOOL DestroyWindow();

    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    // Returns after the window procedure has answered, unlike PostMessage, which queues the
    // message and returns at once.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessageA(m_hWnd, message, wParam, lParam);
    }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
    BOOL SetWindowText(LPCSTR lpszString) { return ::SetWindowTextA(m_hWnd, lpszString); }
    // nMaxCount includes the terminating zero: for "Hello" GetWindowTextLength answers 5 and the
    // buffer needs 6, while a count of 5 yields "Hell".
    int GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const { return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount); }
    int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
    BOOL GetClientRect(LPRECT lpRect) const { return ::GetClientRect(m_hWnd, lpRect); }
    BOOL GetWindowRect(LPRECT lpRect) const { return ::GetWindowRect(m_hWnd, lpRect); }
    BOOL MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
    }
    BOOL MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE)
    {
        // Turns edges into a size: left 10, top 20, right 110, bottom 70 becomes position (10,
        // 20), width 100, height 50.
        return ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
    }
    BOOL SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
    {
        return ::SetWindowPos(m_hWnd, hWndInsertAfter, x, y, cx, cy, nFlags);
    }
    // The result tells whether the window was visible before, not whether the call succeeded.
    // EnableWindow likewise answers whether it was disabled before.
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    // Marks the whole client area; painting follows with a later WM_PAINT, or at once through
    // UpdateWindow.
    BOOL Invalidate(BOOL bErase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, bErase); }
    BOOL InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) { return ::InvalidateRect(m_hWnd, lpRect, bErase); }
    BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    // Answers the former parent, as SetFocus and SetCapture answer the window that had the focus
    // or the capture before.
    HWND SetParent(HWND hWndNewParent) { return ::SetParent(m_hWnd, hWndNewParent); }
    HWND GetDlgItem(int nID) const { return ::GetDlgItem(m_hWnd, nID); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    // Converts the point in place.
    BOOL ScreenToClient(LPPOINT lpPoint) const { return ::ScreenToClient(m_hWnd, lpPoint); }
    BOOL ClientToScreen(LPPOINT lpPoint) const { return ::ClientToScreen(m_hWnd, lpPoint); }
    // Each context obtained here must be given back through ReleaseDC.
    HDC GetDC() { return ::GetDC(m_hWnd); }
    int ReleaseDC(HDC hDC) { return ::ReleaseDC(m_hWnd, hDC); }
    // Without lpfnTimer the ticks arrive as WM_TIMER with nIDEvent in wParam. Using an id again
    // replaces that timer of the window.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr)
    {
        return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
    }
    BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
    HWND SetCapture() { return ::SetCapture(m_hWnd); }

    // In a CWindowImplRoot, WindowProc sets this at the first message of the window and clears it
    // when the object lets go.
    HWND m_hWnd;
};

// Styles a window class gives its windows when Create is asked for none (0).
template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0>
class CWinTraits {
public:
    // Styles are replaced, not merged: 0 yields the whole default, and any other value is used
    // exactly as given. An explicit style of 0 can therefore only be had from traits whose default
    // is 0, such as CNullTraits.
    static DWORD GetWndStyle(DWORD dwStyle) { return dwStyle == 0 ? t_dwStyle : dwStyle; }
    static DWORD GetWndExStyle(DWORD dwExStyle) { return dwExStyle == 0 ? t_dwExStyle : dwExStyle; }
};
// For child windows, which need a parent: with WS_CHILD and a null parent, creation fails.
typedef CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0> CControlWinTraits;
// For top-level frames, with a caption, a sizing border and a taskbar button.
typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE> CFrameWinTraits;
typedef CWinTraits<0, 0> CNullTraits;

// The window class of a CWindowImpl: registered on first use, under its name or, without one,
// under a name made from the record's address ("ATL:" and the address).
struct CWndClassInfo {
    // The template for registration. Register works on a copy, in which it sets the size,
    // procedure and instance, and supplies a name and a cursor where they are missing.
    WNDCLASSEXA m_wc;
    // Used only when m_wc has no cursor of its own.
    LPCSTR m_lpszCursorID;
    // TRUE loads the cursor from the system, FALSE from the program's own module.
    BOOL m_bSystemCursor;
    // 0 until registration succeeds. A failure leaves it 0, so the next Register tries again.
    ATOM m_atom;
    // "ATL:" with a 64-bit address written as 0x and 16 digits takes 23 of the 32 bytes, the
    // terminating zero included.
    char m_szAutoName[32];

    // Runs under a lock shared by all the records, so threads making their first windows together
    // register the class once. Once the atom is set, it is returned and pProc is no longer looked
    // at.
    ATOM Register(WNDPROC pProc);
};

// Dispatches a window's messages: TRUE when a handler took the message (lResult is its answer).
class CMessageMap {
public:
    virtual ~CMessageMap() = default;
    // After FALSE the caller goes on to the default handling and lResult carries no answer.
    // dwMsgMapID selects one of several maps in the class; WindowProc asks for map 0.
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD dwMsgMapID) = 0;
};

// Ties a window to its C++ object. CreateImpl notes the object for the current thread, and the
// first message to reach WindowProc enters the handle in a shared map and sets m_hWnd. Later
// messages find the object by handle and go to ProcessWindowMessage, then to DefWindowProc if it
// answers FALSE. After WM_NCDESTROY, when the outermost message returns, the map entry is removed,
// m_hWnd cleared and OnFinalMessage called. The map holds plain pointers, so the object must keep
// its address while the window lives.
class CWindowImplRoot : public CWindow, public CMessageMap {
public:
    // The message being handled.
    const MSG* GetCurrentMessage() const { return m_pCurrentMsg; }

    // The window is gone (after WM_NCDESTROY): a heap object may delete itself here.
    virtual void OnFinalMessage(HWND) {}

    // The default handling of the message being handled.
    LRESULT DefWindowProc() { return m_pCurrentMsg ? DefWindowProc(m_pCurrentMsg->message, m_pCurrentMsg->wParam, m_pCurrentMsg->lParam) : 0; }
    // Goes through m_pfnSuperWindowProc, so a derived class that stores another procedure there
    // changes the default handling.
    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) { return ::CallWindowProcA(m_pfnSuperWindowProc, m_hWnd, uMsg, wParam, lParam); }

protected:
    CWindowImplRoot() = default;
    // A window still open when its object goes is destroyed without reaching the object.
    ~CWindowImplRoot() override;

    // Creates the window of a class whose procedure is WindowProc, for this object.
    HWND CreateImpl(ATOM atom, HWND hWndParent, _U_RECT rect, LPCSTR szWindowName, DWORD dwStyle, DWORD dwExStyle,
                    _U_MENUorID MenuOrID, LPVOID lpCreateParam);
    // Static, as the system calls it without an object; it finds the object from hWnd, or from the
    // creation in progress on this thread.
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // Points at a MSG on WindowProc's stack, so it must not be kept after the handler. A message
    // sent from within a handler replaces it and the earlier value is put back afterwards; a null
    // earlier value marks the outermost message.
    const MSG* m_pCurrentMsg = nullptr;
    WNDPROC m_pfnSuperWindowProc = ::DefWindowProcA;
    // Set by WM_NCDESTROY and acted on later: if a WM_COMMAND handler destroys the window, the
    // object is released only when that WM_COMMAND returns, so the handler can finish using it.
    BOOL m_bDestroyed = FALSE;
};

// Supplies the default styles from TWinTraits. Create calls these functions through the derived
// class, so a class that declares its own static versions takes precedence.
template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public CWindowImplRoot {
public:
    static DWORD GetWndStyle(DWORD dwStyle) { return TWinTraits::GetWndStyle(dwStyle); }
    static DWORD GetWndExStyle(DWORD dwExStyle) { return TWinTraits::GetWndExStyle(dwExStyle); }
};

// Defines a function with a static record, so the objects of a class share one registration. The
// background is a system colour index plus 1, the form in which a window class takes a colour as a
// brush; a bkgnd of -1 gives a null brush, and the background is not erased. The window procedure
// and instance stay null until Register fills them in.
#define DECLARE_WND_CLASS_EX(WndClassName, style, bkgnd)                                                                 \
    static CWndClassInfo& GetWndClassInfo()                                                                              \
    {                                                                                                                    \
        static CWndClassInfo wc = {{sizeof(WNDCLASSEXA), static_cast<UINT>(style), nullptr, 0, 0, nullptr, nullptr,      \
                                    nullptr, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>((bkgnd) + 1)), nullptr,       \
                                    WndClassName, nullptr},                                                              \
                                   IDC_ARROW, TRUE, 0, ""};                                                              \
        return wc;                                                                                                       \
    }
// CS_DBLCLKS is needed for double-click messages to arrive; the two redraw styles repaint the
// whole window when its width or height changes.
#define DECLARE_WND_CLASS(WndClassName) DECLARE_WND_CLASS_EX(WndClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

// T is the class being derived, as in class CView : public CWindowImpl<CView>. Create reaches T's
// static functions at compile time, so T can replace the class record or the styles by declaring
// its own. T also needs a message map, since ProcessWindowMessage is still pure here.
template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
public:
    // No name is given, so each T gets a record of its own and a name made from that record's
    // address. A declaration in T hides this one.
    DECLARE_WND_CLASS(nullptr)

    HWND Create(HWND hWndParent, _U_RECT rect = nullptr, LPCSTR szWindowName = nullptr, DWORD dwStyle = 0, DWORD dwExStyle = 0,
                _U_MENUorID MenuOrID = 0U, LPVOID lpCreateParam = nullptr)
    {
        ATOM atom = T::GetWndClassInfo().Register(CWindowImplRoot::WindowProc);
        // Fails before any window is made, leaving m_hWnd as it was.
        if (!atom) return nullptr;
        // Asked through T and not the base, so that T's own version is found first.
        dwStyle = T::GetWndStyle(dwStyle);
        dwExStyle = T::GetWndExStyle(dwExStyle);
        // CreateImpl belongs to a base that depends on template parameters, so its name is found
        // only through this->.
        return this->CreateImpl(atom, hWndParent, rect, szWindowName, dwStyle, dwExStyle, MenuOrID, lpCreateParam);
    }
};

// The message map. Handlers:
//   MESSAGE_HANDLER(msg, f), MESSAGE_RANGE_HANDLER(first, last, f):
//       LRESULT f(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
//   COMMAND_HANDLER(id, code, f), COMMAND_ID_HANDLER(id, f), COMMAND_CODE_HANDLER(code, f):
//       LRESULT f(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled)
//   NOTIFY_HANDLER(id, code, f), NOTIFY_ID_HANDLER(id, f), NOTIFY_CODE_HANDLER(code, f):
//       LRESULT f(int idCtrl, LPNMHDR pnmh, BOOL& bHandled)
// bHandled is TRUE on entry; a handler that clears it lets the search go on.
#define BEGIN_MSG_MAP(theClass)                                                                                  \
public:                                                                                                          \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,               \
                              DWORD dwMsgMapID = 0) override                                                     \
    {                                                                                                            \
        BOOL bHandled = TRUE;                                                                                    \
        (void)hWnd;                                                                                              \
        (void)uMsg;                                                                                              \
        (void)wParam;                                                                                            \
        (void)lParam;                                                                                            \
        (void)lResult;                                                                                           \
        (void)bHandled;                                                                                          \
        switch (dwMsgMapID) {                                                                                    \
        case 0:

// Starts another map in the same function. The break keeps messages of the map above from running
// into this one. The id must be a constant different from 0 and from the other maps' ids, as each
// becomes a case label.
#define ALT_MSG_MAP(msgMapID) \
    break;                    \
    case msgMapID:

// Entries are tried in the order written, so a specific entry must stand before a general one that
// would take its message. bHandled is set again for each entry because an earlier handler may have
// cleared it.
#define MESSAGE_HANDLER(msg, func)                          \
    if (uMsg == (msg)) {                                    \
        bHandled = TRUE;                                    \
        lResult = func(uMsg, wParam, lParam, bHandled);     \
        if (bHandled) return TRUE;                          \
    }

// Both ends belong to the range.
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)      \
    if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {          \
        bHandled = TRUE;                                    \
        lResult = func(uMsg, wParam, lParam, bHandled);     \
        if (bHandled) return TRUE;                          \
    }

// The low word of wParam is the id and the high word the code: 0x00010064 is id 100 with code 1.
// The casts to WORD let a negative id match, -1 becoming 0xFFFF. For menus and accelerators lParam
// is 0, so the handler's window is null.
#define COMMAND_HANDLER(id, code, func)                                                                            \
    if (uMsg == WM_COMMAND && static_cast<WORD>(id) == LOWORD(wParam) && static_cast<WORD>(code) == HIWORD(wParam)) {                                \
        bHandled = TRUE;                                                                                           \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);                  \
        if (bHandled) return TRUE;                                                                                 \
    }

// Takes a command whatever its source: a menu item sends code 0, an accelerator code 1 and a
// control its own notification code.
#define COMMAND_ID_HANDLER(id, func)                                                                               \
    if (uMsg == WM_COMMAND && static_cast<WORD>(id) == LOWORD(wParam)) {                                                            \
        bHandled = TRUE;                                                                                           \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);                  \
        if (bHandled) return TRUE;                                                                                 \
    }

// Matches on the code alone, so an entry for code 0 takes menu commands as well as button clicks.
#define COMMAND_CODE_HANDLER(code, func)                                                                           \
    if (uMsg == WM_COMMAND && static_cast<WORD>(code) == HIWORD(wParam)) {                                                          \
        bHandled = TRUE;                                                                                           \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);                  \
        if (bHandled) return TRUE;                                                                                 \
    }

// lParam is read as a pointer only after the message is known to be WM_NOTIFY; in other messages
// it need not be one. Notification codes are often negative constants, so the cast to UINT makes
// -2 match 0xFFFFFFFE. The id is compared with idFrom in the header, while the handler receives
// wParam.
#define NOTIFY_HANDLER(id, cd, func)                                                                               \
    if (uMsg == WM_NOTIFY && static_cast<UINT_PTR>(id) == reinterpret_cast<LPNMHDR>(lParam)->idFrom &&                                  \
        static_cast<UINT>(cd) == reinterpret_cast<LPNMHDR>(lParam)->code) {                                                         \
        bHandled = TRUE;                                                                                           \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);                     \
        if (bHandled) return TRUE;                                                                                 \
    }

// Takes each notification code of the one control, so entries for single codes belong before it.
#define NOTIFY_ID_HANDLER(id, func)                                                                                \
    if (uMsg == WM_NOTIFY && static_cast<UINT_PTR>(id) == reinterpret_cast<LPNMHDR>(lParam)->idFrom) {                                  \
        bHandled = TRUE;                                                                                           \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);                     \
        if (bHandled) return TRUE;                                                                                 \
    }

// Takes the code from whichever control sent it; the handler tells them apart by idCtrl or the
// header.
#define NOTIFY_CODE_HANDLER(cd, func)                                                                              \
    if (uMsg == WM_NOTIFY && static_cast<UINT>(cd) == reinterpret_cast<LPNMHDR>(lParam)->code) {                                    \
        bHandled = TRUE;                                                                                           \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);                     \
        if (bHandled) return TRUE;                                                                                 \
    }

// Hands the message to the map of a base class (or another class this one derives from).
#define CHAIN_MSG_MAP(theChainClass)                                                                    \
    {                                                                                                   \
        if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;      \
    }

// Closes the switch and function that BEGIN_MSG_MAP opened, so the two must be used as a pair. An
// unclaimed message, or a map id with no case, ends in FALSE. Members declared after it are
// public, since BEGIN_MSG_MAP switched the access.
#define END_MSG_MAP() \
    break;            \
    default: break;   \
    }                 \
    return FALSE;     \
    }
