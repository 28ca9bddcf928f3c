// Message maps: the tables through which command targets and windows find the member function
// that handles a message, a command, a notification or a command-UI update.
//
// A class declares DECLARE_MESSAGE_MAP() and lists its entries between BEGIN_MESSAGE_MAP and
// END_MESSAGE_MAP; member functions are named as &CMyClass::OnSomething. Each entry holds the keys
// the dispatcher matches (message, notification code, range of ids) and a small function that
// unpacks the message's parameters and calls the member function with its own signature, so the
// compiler checks every handler against the macro that names it. A class's table is searched
// before its base class's.
#pragma once

#include "mfc/AfxDefs.h"
#include "win32/user/Messages.h"

class CCmdTarget;
class CCmdUI;
class CWnd;
class CDC;
class CMenu;
class CScrollBar;

// Codes of the command routing (OnCmdMsg).
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;
constexpr UINT CN_UPDATE_COMMAND_UI_WORD = 0xFFFF;

// What a handler entry is called with.
struct AFX_MSGCALL {
    UINT message = 0;  // window messages
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    UINT nID = 0;  // commands and notifications
    UINT nCode = 0;
    void* pExtra = nullptr;  // CCmdUI* for updates, AFX_NOTIFY* for notifications
    // A window-message handler may decline (a reflected WM_CTLCOLOR that gives no brush).
    BOOL bHandled = TRUE;
};

// Calls the handler. For window messages it answers the message's result; for commands,
// notifications and updates whether the entry handled them.
typedef LRESULT (*AFX_PMSG)(CCmdTarget* pTarget, AFX_MSGCALL& call);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // window message, WM_COMMAND / WM_NOTIFY (+ WM_REFLECT_BASE), 0xC000 registered
    UINT nCode;     // notification code (16 bits) or 0
    UINT nID;       // first control or command id
    UINT nLastID;   // last id of a range
    const UINT* pRegistered;  // registered messages: the variable that holds the message's id
    AFX_PMSG pfn;             // null ends the table
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Filled by OnCmdMsg when it is asked only whether a handler exists.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
    AFX_PMSG pmf;
};

// The pExtra of a notification routed through OnCmdMsg.
struct AFX_NOTIFY {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// The lParam of a reflected WM_CTLCOLOR.
struct AFX_CTLCOLOR {
    HWND hWnd;
    HDC hDC;
    UINT nCtlType;
};

// Window objects for the handles of a message (temporary objects where none is permanent).
CWnd* AfxWndFromHandle(HWND hWnd);
CDC* AfxDCFromHandle(HDC hDC);
CMenu* AfxMenuFromHandle(HMENU hMenu);

#define DECLARE_MESSAGE_MAP()                        \
protected:                                           \
    static const AFX_MSGMAP* GetThisMessageMap();    \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                           \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }   \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                      \
    {                                                                                    \
        typedef theClass ThisClass [[maybe_unused]];                                     \
        typedef baseClass TheBaseClass;                                                  \
        static const AFX_MSGMAP_ENTRY afxMessageEntries_[] = {

#define BEGIN_TEMPLATE_MESSAGE_MAP(theClass, type_name, baseClass)                                             \
    template <typename type_name>                                                                              \
    const AFX_MSGMAP* theClass<type_name>::GetMessageMap() const { return GetThisMessageMap(); }               \
    template <typename type_name>                                                                              \
    const AFX_MSGMAP* theClass<type_name>::GetThisMessageMap()                                                 \
    {                                                                                                          \
        typedef theClass<type_name> ThisClass [[maybe_unused]];                                                \
        typedef baseClass TheBaseClass;                                                                        \
        static const AFX_MSGMAP_ENTRY afxMessageEntries_[] = {

#define END_MESSAGE_MAP()                                                                             \
    {0, 0, 0, 0, nullptr, nullptr}};                                                                  \
    static const AFX_MSGMAP afxMessageMap_ = {&TheBaseClass::GetThisMessageMap, &afxMessageEntries_[0]}; \
    return &afxMessageMap_;                                                                           \
    }

// The start of a handler function; `t` is the object, `c` the call.
#define AFX_THUNK_ +[](CCmdTarget * afxTarget_, AFX_MSGCALL & c) -> LRESULT
#define AFX_THIS_ (static_cast<ThisClass*>(afxTarget_))

// Commands: void fn(), BOOL fn(UINT id) for the _EX forms (FALSE routes on), void fn(UINT id)
// for ranges.
#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK_{(void)c; (AFX_THIS_->*(memberFxn))(); return TRUE; }},
#define ON_COMMAND_EX(id, memberFxn) \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK_{ return (AFX_THIS_->*(memberFxn))(c.nID) ? TRUE : FALSE; }},
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, AFX_THUNK_{ (AFX_THIS_->*(memberFxn))(c.nID); return TRUE; }},
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn) \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, AFX_THUNK_{ return (AFX_THIS_->*(memberFxn))(c.nID) ? TRUE : FALSE; }},
// Command-UI updates: void fn(CCmdUI*); a handler that calls ContinueRouting passes it on.
#define ON_UPDATE_COMMAND_UI(id, memberFxn) \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI_WORD, static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK_{ CCmdUI* p = static_cast<CCmdUI*>(c.pExtra); (AFX_THIS_->*(memberFxn))(p); return AfxUpdateHandled(p); }},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn) \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI_WORD, static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, AFX_THUNK_{ CCmdUI* p = static_cast<CCmdUI*>(c.pExtra); (AFX_THIS_->*(memberFxn))(p); return AfxUpdateHandled(p); }},
// Control notifications by WM_COMMAND: void fn(), or void fn(UINT id) for ranges.
#define ON_CONTROL(wNotifyCode, id, memberFxn) \
    {WM_COMMAND, static_cast<UINT>(wNotifyCode) & 0xFFFF, static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK_{(void)c; (AFX_THIS_->*(memberFxn))(); return TRUE; }},
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn) \
    {WM_COMMAND, static_cast<UINT>(wNotifyCode) & 0xFFFF, static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, AFX_THUNK_{ (AFX_THIS_->*(memberFxn))(c.nID); return TRUE; }},
// WM_NOTIFY: void fn(NMHDR*, LRESULT*); the _EX forms BOOL fn(UINT id, NMHDR*, LRESULT*); ranges
// void fn(UINT id, NMHDR*, LRESULT*).
#define ON_NOTIFY(wNotifyCode, id, memberFxn) \
    {WM_NOTIFY, static_cast<UINT>(wNotifyCode) & 0xFFFF, static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK_{ AFX_NOTIFY* n = static_cast<AFX_NOTIFY*>(c.pExtra); (AFX_THIS_->*(memberFxn))(n->pNMHDR, n->pResult); return TRUE; }},
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn) \
    {WM_NOTIFY, static_cast<UINT>(wNotifyCode) & 0xFFFF, static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, AFX_THUNK_{ AFX_NOTIFY* n = static_cast<AFX_NOTIFY*>(c.pExtra); (AFX_THIS_->*(memberFxn))(c.nID, n->pNMHDR, n->pResult); return TRUE; }},
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn) \
    {WM_NOTIFY, static_cast<UINT>(wNotifyCode) & 0xFFFF, static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK_{ AFX_NOTIFY* n = static_cast<AFX_NOTIFY*>(c.pExtra); return (AFX_THIS_->*(memberFxn))(c.nID, n->pNMHDR, n->pResult) ? TRUE : FALSE; }},
#define ON_NOTIFY_EX_RANGE(wNotifyCode, id, idLast, memberFxn) \
    {WM_NOTIFY, static_cast<UINT>(wNotifyCode) & 0xFFFF, static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, AFX_THUNK_{ AFX_NOTIFY* n = static_cast<AFX_NOTIFY*>(c.pExtra); return (AFX_THIS_->*(memberFxn))(c.nID, n->pNMHDR, n->pResult) ? TRUE : FALSE; }},

// Reflected notifications, handled by the control itself: void fn() (BOOL fn() for _EX, where
// FALSE lets the parent handle it too), void fn(NMHDR*, LRESULT*) (BOOL for _EX),
// void fn(CCmdUI*) for the update of a command a control bar asks its own window about.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn) \
    {WM_COMMAND + WM_REFLECT_BASE, static_cast<UINT>(wNotifyCode) & 0xFFFF, 0, 0, nullptr, AFX_THUNK_{(void)c; (AFX_THIS_->*(memberFxn))(); return TRUE; }},
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn) \
    {WM_COMMAND + WM_REFLECT_BASE, static_cast<UINT>(wNotifyCode) & 0xFFFF, 0, 0, nullptr, AFX_THUNK_{(void)c; return (AFX_THIS_->*(memberFxn))() ? TRUE : FALSE; }},
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn) \
    {WM_NOTIFY + WM_REFLECT_BASE, static_cast<UINT>(wNotifyCode) & 0xFFFF, 0, 0, nullptr, AFX_THUNK_{ AFX_NOTIFY* n = static_cast<AFX_NOTIFY*>(c.pExtra); (AFX_THIS_->*(memberFxn))(n->pNMHDR, n->pResult); return TRUE; }},
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn) \
    {WM_NOTIFY + WM_REFLECT_BASE, static_cast<UINT>(wNotifyCode) & 0xFFFF, 0, 0, nullptr, AFX_THUNK_{ AFX_NOTIFY* n = static_cast<AFX_NOTIFY*>(c.pExtra); return (AFX_THIS_->*(memberFxn))(n->pNMHDR, n->pResult) ? TRUE : FALSE; }},
#define ON_UPDATE_COMMAND_UI_REFLECT(memberFxn) \
    {WM_COMMAND + WM_REFLECT_BASE, CN_UPDATE_COMMAND_UI_WORD, 0, 0, nullptr, AFX_THUNK_{ CCmdUI* p = static_cast<CCmdUI*>(c.pExtra); (AFX_THIS_->*(memberFxn))(p); return AfxUpdateHandled(p); }},

// Window messages by number or by a registered message's variable: LRESULT fn(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) \
    {static_cast<UINT>(message), 0, 0, 0, nullptr, AFX_THUNK_{ return (AFX_THIS_->*(memberFxn))(c.wParam, c.lParam); }},
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
    {0xC000, 0, 0, 0, &(nMessageVariable), AFX_THUNK_{ return (AFX_THIS_->*(memberFxn))(c.wParam, c.lParam); }},
// Messages posted to a thread (CWinThread): void fn(WPARAM, LPARAM).
#define ON_THREAD_MESSAGE(message, memberFxn) \
    {static_cast<UINT>(message), 0, 0, 0, nullptr, AFX_THUNK_{ (AFX_THIS_->*(memberFxn))(c.wParam, c.lParam); return 0; }},
#define ON_REGISTERED_THREAD_MESSAGE(nMessageVariable, memberFxn) \
    {0xC000, 0, 0, 0, &(nMessageVariable), AFX_THUNK_{ (AFX_THIS_->*(memberFxn))(c.wParam, c.lParam); return 0; }},

// Common control notifications by WM_COMMAND.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)

// After an update handler ran: whether it handled the update (it did unless it called
// ContinueRouting, which is reset for the next target).
LRESULT AfxUpdateHandled(CCmdUI* pCmdUI);
