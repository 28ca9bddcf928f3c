/*
 * Couples a numeric edit to an up-down control and keeps the two in step. The first data exchange
 * delivers the scope, which finds or creates the up-down, wraps it in a spin object and sets its
 * range. From then on size, position, visibility and enabling of the edit are carried over to the
 * up-down, while its clicks come back as a registered message that ends in Step, left to derived
 * classes.
 */
#include "framework/dialogs/CAFEditWithScope.h"

#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/AFControlConnector.h"
#include "framework/dialogs/CAFSpinButtonCtrl.h"
#include "mfc/ModuleState.h"
#include "win32/user/Focus.h"
#include "win32/user/SystemMetrics.h"
#include "win32/user/WindowClass.h"
#include "win32/kernel/CodePage.h"

namespace {

const UINT wmSpinUpDown = ::RegisterWindowMessageA(AFMSG_SPIN_BUTTON_CTRL_UP_DOWN);

constexpr int kRangeLimit = 32767;

bool isUpDownOf(HWND window, HWND edit)
{
    char cls[32] = {};
    ::GetClassNameA(window, cls, sizeof cls);
    // The class is checked first because UDM_GETBUDDY lies in the WM_USER range and could mean
    // something else to another class. The buddy test keeps the edit from taking a neighbour's
    // up-down.
    return _stricmp(cls, "msctls_updown32") == 0 && reinterpret_cast<HWND>(::SendMessageA(window, UDM_GETBUDDY, 0, 0)) == edit;
}

}  // namespace

IMPLEMENT_DYNAMIC(CAFEditWithScope, CAFEdit)

BEGIN_MESSAGE_MAP(CAFEditWithScope, CAFEdit)
    {WM_SHOWWINDOW, 0, 0, 0, nullptr, AFX_THUNK_{ AFX_THIS_->OnShowWindowMessage(static_cast<BOOL>(c.wParam), static_cast<UINT>(c.lParam)); return 0; }},
    ON_WM_WINDOWPOSCHANGED()
    ON_REGISTERED_MESSAGE(wmSpinUpDown, &CAFEditWithScope::OnSpinMessage)
END_MESSAGE_MAP()

IAFControlConnector* CAFEditWithScope::CreateConnector(IAFControlConnectorFactory* factory)
{
    return factory->CreateNumericEditConnector(this);
}

// A commit made while Step runs counts as not typed, so the parent receives 1 instead of 0 in
// lParam.
bool CAFEditWithScope::IsTypedChange() { return CAFEdit::IsTypedChange() && !m_stepping; }

LRESULT CAFEditWithScope::OnUpdateDataMessage(WPARAM wParam, LPARAM lParam)
{
    // Only the first exchange sets the scope. SetScope marks it as received even when it is null,
    // so later messages do not replace it.
    if (!(m_flags & AF_EDIT_SCOPE_RECEIVED)) SetScope(reinterpret_cast<IABScope*>(lParam));
    return CAFEdit::OnUpdateDataMessage(wParam, lParam);
}

void CAFEditWithScope::SetScope(IABScope* scope)
{
    m_scope = scope;
    m_flags |= AF_EDIT_SCOPE_RECEIVED;
    CreateUpDown();
    // An up-down that already has a permanent CWnd must not be subclassed a second time.
    if (m_upDown && !CWnd::FromHandlePermanent(m_upDown)) {
        auto* spin = new CAFSpinButtonCtrl;
        if (!spin->Attach(m_upDown)) delete spin;
    }
    UpdateUpDownRange();
}

void CAFEditWithScope::CreateUpDown()
{
    if (m_upDown && ::IsWindow(m_upDown)) return;
    m_upDown = nullptr;
    if (!m_hWnd) return;
    // Only siblings after the edit in the window order are searched. One found there is used even
    // when creating one is not allowed.
    for (HWND next = ::GetWindow(m_hWnd, GW_HWNDNEXT); next; next = ::GetWindow(next, GW_HWNDNEXT))
        if (isUpDownOf(next, m_hWnd)) {
            m_upDown = next;
            return;
        }
    if (!m_allowUpDown) return;
    CWnd* parent = GetParent();
    if (!parent) return;
    RECT r;
    GetWindowRect(&r);
    parent->ScreenToClient(&r);
    DWORD style = WS_CHILD | UDS_HOTTRACK | UDS_ARROWKEYS | UDS_ALIGNRIGHT;
    if (GetStyle() & WS_VISIBLE) style |= WS_VISIBLE;
    // The new control starts at the edit's right edge, as wide as a scroll bar and as high as the
    // edit.
    m_upDown = ::CreateUpDownControl(style, r.right, r.top, ::GetSystemMetrics(SM_CXVSCROLL), r.bottom - r.top,
                                     parent->m_hWnd, 0, AfxGetInstanceHandle(), m_hWnd, kRangeLimit, -kRangeLimit, 0);
}

// Leaving both values alone keeps the defaults that UpdateUpDownRange fills in before the call.
void CAFEditWithScope::GetRange(int&, int&) {}

void CAFEditWithScope::UpdateUpDownRange()
{
    if (!m_upDown || !::IsWindow(m_upDown)) return;
    int minimum = -kRangeLimit, maximum = kRangeLimit;
    GetRange(minimum, maximum);
    ::SendMessageA(m_upDown, UDM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
    ::InvalidateRect(m_upDown, nullptr, TRUE);
}

void CAFEditWithScope::OnEnable(BOOL) { UpdateUpDownRange(); }

void CAFEditWithScope::OnEnableChange(BOOL enable)
{
    CAFEdit::OnEnableChange(enable);
    OnEnable(enable);
}

void CAFEditWithScope::OnShowWindow(BOOL show, UINT)
{
    Default();
    if (m_upDown && ::IsWindow(m_upDown)) ::ShowWindow(m_upDown, show ? SW_SHOW : SW_HIDE);
}

void CAFEditWithScope::OnWindowPosChanged(WINDOWPOS* position)
{
    Default();
    RECT r;
    GetWindowRect(&r);
    const bool moved = !::EqualRect(&r, &m_lastRect);
    // The rectangle is stored in screen coordinates, before the conversion below, so that the next
    // comparison uses the same system.
    m_lastRect = r;
    if (!m_upDown || !::IsWindow(m_upDown)) return;
    if (moved) {
        CWnd* parent = GetParent();
        RECT u;
        ::GetWindowRect(m_upDown, &u);
        // A child window is placed in its parent's client coordinates. An edit spanning x 10 to
        // 110 puts the up-down at x 110, with its width kept and its height taken from the edit.
        if (parent) parent->ScreenToClient(&r);
        ::SetWindowPos(m_upDown, nullptr, r.right, r.top, u.right - u.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const bool visible = (GetStyle() & WS_VISIBLE) != 0;
    // ShowWindow is called only when the two differ, and SW_SHOWNA shows the up-down without
    // activating it.
    if ((::GetWindowLongA(m_upDown, GWL_STYLE) & WS_VISIBLE) != (visible ? WS_VISIBLE : 0u))
        ::ShowWindow(m_upDown, visible ? SW_SHOWNA : SW_HIDE);
    (void)position;
}

void CAFEditWithScope::OnSpin(WPARAM, int delta)
{
    if (GetStyle() & ES_READONLY) return;
    HWND focus = ::GetFocus();
    m_stepping = 1;
    Step(delta);
    m_stepping = 0;
    // Step may move the focus, so it goes back to the window that had it, if that window still
    // exists.
    if (focus && ::IsWindow(focus) && ::GetFocus() != focus) ::SetFocus(focus);
}

LRESULT CAFEditWithScope::OnSpinMessage(WPARAM wParam, LPARAM lParam)
{
    auto* updown = reinterpret_cast<NMUPDOWN*>(lParam);
    if (updown) OnSpin(wParam, updown->iDelta);
    return 0;
}

void CAFEditWithScope::placeCaret(int caret)
{
    SendMessage(EM_SETSEL, static_cast<WPARAM>(caret), caret);
    // Set after the message, since OnSetSel would otherwise drop this very call. The next
    // EM_SETSEL is then swallowed and the caret stays where it was put.
    m_flags |= AF_EDIT_SWALLOW_SETSEL;
}
