/*
 * Turns changes of an edit window's text into delayed commits, and passes the text in and out
 * through registered messages. A change reaches OnChange from EN_CHANGE or WM_SETTEXT and restarts
 * a timer; the timer, a loss of focus or a zero delay then leads to Commit, which offers the
 * change to the connector first and to the parent otherwise. Bits in m_flags tie these steps
 * together: they mark text set by the program, a pending change and a running commit, during which
 * loads are put off. Screen and print painting share one buffered routine.
 */
#include "framework/dialogs/CAFEdit.h"

#include "framework/core/FrameworkUtilities.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/AFControlConnector.h"
#include "framework/dialogs/ParentBackground.h"
#include "framework/toolbars/StatusPrompt.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/DC.h"
#include "win32/gdi/Gdi.h"
#include "win32/kernel/Modules.h"
#include "win32/user/Input.h"

namespace {

const UINT wmUpdateData = ::RegisterWindowMessageA(AFMSG_UPDATE_DATA);
const UINT wmSaveOrLoad = ::RegisterWindowMessageA(AFMSG_SAVE_OR_LOAD);
const UINT wmUpdateDisplay = ::RegisterWindowMessageA(AFMSG_UPDATE_DISPLAY);
const UINT wmSetTimeout = ::RegisterWindowMessageA(AFMSG_SET_TIMEOUT);
const UINT wmCreateConnector = ::RegisterWindowMessageA(AFMSG_TB_CREATE_CONNECTOR);
const UINT wmIgnoreAccels = ::RegisterWindowMessageA(AFMSG_IGNORE_ACCELS);
const UINT wmEditFocusChanged = ::RegisterWindowMessageA(AFMSG_EDIT_FOCUS_CHANGED);
const UINT wmCmdUI = ::RegisterWindowMessageA(AFMSG_CMD_UI);

// The themed edit border, through the theme library when the system has one.
void drawThemedBorder(HWND hwnd, HDC dc)
{
    typedef HANDLE (*OpenThemeDataFn)(HWND, const wchar_t*);
    typedef HRESULT (*DrawThemeBackgroundFn)(HANDLE, HDC, int, int, const RECT*, const RECT*);
    typedef HRESULT (*CloseThemeDataFn)(HANDLE);
    HMODULE theme = ::LoadLibraryA("UxTheme.dll");
    if (!theme) return;
    auto open = reinterpret_cast<OpenThemeDataFn>(reinterpret_cast<void*>(::GetProcAddress(theme, "OpenThemeData")));
    auto draw = reinterpret_cast<DrawThemeBackgroundFn>(reinterpret_cast<void*>(::GetProcAddress(theme, "DrawThemeBackground")));
    auto close = reinterpret_cast<CloseThemeDataFn>(reinterpret_cast<void*>(::GetProcAddress(theme, "CloseThemeData")));
    if (open && draw && close) {
        if (HANDLE data = open(hwnd, L"Edit")) {
            DWORD style = static_cast<DWORD>(::GetWindowLongA(hwnd, GWL_STYLE));
            // Read-only is tested first, so an edit that is both read-only and disabled is drawn
            // in state 6, not 4.
            int state = (style & ES_READONLY) ? 6 : ::IsWindowEnabled(hwnd) ? 1 : 4;
            RECT w;
            ::GetWindowRect(hwnd, &w);
            // The rectangle is moved to the origin because the drawing is relative to the window's
            // own corner. A 100 by 20 window gives a right strip of {98, 0, 100, 20}.
            RECT all{0, 0, w.right - w.left, w.bottom - w.top};
            const RECT strips[4] = {{0, 0, 2, all.bottom},
                                    {0, 0, all.right, 2},
                                    {all.right - 2, 0, all.right, all.bottom},
                                    {0, all.bottom - 2, all.right, all.bottom}};
            // The whole background is drawn four times, each time clipped to one 2-pixel edge, so
            // the text already printed inside stays untouched.
            for (const RECT& clip : strips) draw(data, dc, 1, state, &all, &clip);
            close(data);
        }
    }
    ::FreeLibrary(theme);
}

}  // namespace

// A null text counts as empty, so it does not differ from an empty window.
bool AFWindowTextDiffers(CWnd* window, LPCSTR text)
{
    CString current;
    window->GetWindowText(current);
    return current != (text ? text : "");
}

IMPLEMENT_DYNAMIC(CAFEdit, CEdit)

BEGIN_MESSAGE_MAP(CAFEdit, CEdit)
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_CONTROL_REFLECT_EX(EN_CHANGE, &CAFEdit::OnChangeReflect)
    ON_MESSAGE(EM_SETSEL, &CAFEdit::OnSetSel)
    ON_MESSAGE(WM_SETTEXT, &CAFEdit::OnSetTextMessage)
    ON_WM_TIMER()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    {WM_ENABLE, 0, 0, 0, nullptr, AFX_THUNK_{ AFX_THIS_->OnEnableMessage(static_cast<BOOL>(c.wParam)); return 0; }},
    ON_WM_PAINT()
    ON_MESSAGE(WM_PRINTCLIENT, &CAFEdit::OnPrintClientMessage)
    ON_WM_ERASEBKGND()
    ON_REGISTERED_MESSAGE(wmUpdateData, &CAFEdit::OnUpdateDataRegistered)
    ON_REGISTERED_MESSAGE(wmSaveOrLoad, &CAFEdit::OnSaveOrLoad)
    ON_REGISTERED_MESSAGE(wmSetTimeout, &CAFEdit::OnSetTimeout)
    ON_REGISTERED_MESSAGE(wmCreateConnector, &CAFEdit::OnCreateConnector)
    ON_REGISTERED_MESSAGE(wmIgnoreAccels, &CAFEdit::OnIgnoreAccelsMessage)
END_MESSAGE_MAP()

CAFEdit::CAFEdit(int textLimit) : m_textLimit(textLimit) {}

CAFEdit::~CAFEdit()
{
    if (m_connector) m_connector->Release();
}

// The object goes away with its window, so it must be allocated with new and not be used after the
// window is destroyed.
void CAFEdit::PostNcDestroy() { delete this; }

void CAFEdit::SetTextLimit(int limit)
{
    m_textLimit = limit;
    // A limit of zero or less is stored but not sent, so a window that already has a limit keeps
    // it.
    if (m_hWnd && limit > 0) SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
}

void CAFEdit::PreSubclassWindow()
{
    CEdit::PreSubclassWindow();
    // The limit given to the constructor can be applied only now, when there is a window to
    // receive it.
    if (m_textLimit > 0) SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(m_textLimit), 0);
}

LRESULT CAFEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = CEdit::DefWindowProc(message, wParam, lParam);
    // The default handling has drawn its own border by now; the themed one goes over it.
    if (message == WM_PRINT && (lParam & PRF_NONCLIENT) && AreVisualStylesActive())
        drawThemedBorder(m_hWnd, reinterpret_cast<HDC>(wParam));
    return result;
}

void CAFEdit::SetText(LPCSTR text, bool notify)
{
    // SetWindowText delivers WM_SETTEXT and EN_CHANGE before it returns, so holding the bit just
    // around the call is enough for OnChange and OnSetTextMessage to ignore them.
    if (!notify) m_flags |= AF_EDIT_SETTING_TEXT;
    SetWindowText(text);
    if (!notify) m_flags &= ~AF_EDIT_SETTING_TEXT;
}

BOOL CAFEdit::Attach(HWND hwnd) { return SubclassWindow(hwnd); }

BOOL CAFEdit::UpdateDataEx(BOOL save, BOOL silent) { return UpdateData(save, silent); }

BOOL CAFEdit::UpdateData(BOOL save, BOOL silent)
{
    // A save may run at any time. A load that arrives during a commit, for instance from the
    // parent's handler, would overwrite the text being committed, so it is only counted and
    // answered with TRUE.
    if (save || !(m_flags & AF_EDIT_COMMITTING)) {
        m_flags |= AF_EDIT_EXCHANGING;
        BOOL result = DoUpdateData(save, silent);
        m_flags &= ~AF_EDIT_EXCHANGING;
        return result;
    }
    ++m_deferredLoads;
    return TRUE;
}

// Bit 0 of wParam asks for a save and bit 1 for silence: 3 saves silently, 0 loads with messages
// allowed.
LRESULT CAFEdit::OnUpdateDataMessage(WPARAM wParam, LPARAM) { return UpdateData((wParam & 1) != 0, (wParam & 2) != 0); }

bool CAFEdit::IsTypedChange() { return !(m_flags & AF_EDIT_STEPPED_CHANGE); }

void CAFEdit::NotifyParent(CWnd* parent, LPARAM lParam)
{
    parent->SendMessage(wmUpdateDisplay, reinterpret_cast<WPARAM>(this), lParam);
}

void CAFEdit::Commit(bool force)
{
    m_deferredLoads = 0;
    if (!(m_flags & AF_EDIT_CHANGE_PENDING) && !force) return;
    m_flags |= AF_EDIT_COMMITTING;
    if (m_connector && m_connector->ClaimChange(IsTypedChange())) {
        m_flags &= ~AF_EDIT_CHANGE_PENDING;
    } else if (CWnd* parent = GetParent()) {
        // The pending bit is cleared before the parent is told, so a nested Commit(false), such as
        // one from a focus change in the handler, finds nothing left to do. With neither a
        // claiming connector nor a parent, the change stays pending.
        m_flags &= ~AF_EDIT_CHANGE_PENDING;
        NotifyParent(parent, IsTypedChange() ? 0 : 1);
    }
    m_flags &= ~AF_EDIT_COMMITTING;
}

void CAFEdit::OnChange()
{
    if (m_flags & AF_EDIT_SETTING_TEXT) return;
    // Each change restarts the wait. With a delay of 250 ms, keys at 0 and 100 ms give one commit
    // at about 350 ms.
    KillTimer(AF_EDIT_COMMIT_TIMER);
    m_flags |= AF_EDIT_TEXT_CHANGED | AF_EDIT_CHANGE_PENDING;
    const bool steppedAtOnce =
        (m_flags & AF_EDIT_STEPPED_CHANGE) && (m_flags & AF_EDIT_STEPS_COMMIT_AT_ONCE);
    if (m_commitDelay <= 0 || steppedAtOnce) {
        Commit(false);
    } else {
        SetTimer(AF_EDIT_COMMIT_TIMER, static_cast<UINT>(m_commitDelay));
    }
}

void CAFEdit::OnTimer(UINT_PTR id)
{
    // Other timer ids may belong to the edit control itself and go on to it.
    if (id != AF_EDIT_COMMIT_TIMER) {
        Default();
        return;
    }
    // Windows timers repeat until killed, and one change needs one commit.
    KillTimer(AF_EDIT_COMMIT_TIMER);
    Commit(false);
}

LRESULT CAFEdit::OnSetTextMessage(WPARAM wParam, LPARAM lParam)
{
    // The comparison has to come before Default, which makes the window text equal to the new one.
    const bool changes = AFWindowTextDiffers(this, reinterpret_cast<LPCSTR>(lParam));
    LRESULT result = Default();
    const DWORD quiet = AF_EDIT_EXCHANGING | AF_EDIT_SETTING_TEXT | AF_EDIT_STEPPED_CHANGE | AF_EDIT_CHANGE_PENDING;
    // A pending bit here can mean that EN_CHANGE already ran OnChange during Default; calling it
    // again would only restart the timer.
    if (changes && !(m_flags & quiet)) OnChange();
    (void)wParam;
    return result;
}

LRESULT CAFEdit::OnSetSel(WPARAM, LPARAM)
{
    // The bit works once: it drops a single EM_SETSEL, and the next one is handled normally.
    if (m_flags & AF_EDIT_SWALLOW_SETSEL) {
        m_flags &= ~AF_EDIT_SWALLOW_SETSEL;
        return 0;
    }
    return Default();
}

void CAFEdit::OnSetFocus(CWnd*)
{
    Default();
    // Posted rather than sent, so the parent reacts after the focus change is complete. lParam is
    // 1 for focus gained and 0 for focus lost.
    if (CWnd* parent = GetParent()) parent->PostMessage(wmEditFocusChanged, reinterpret_cast<WPARAM>(this), 1);
}

void CAFEdit::OnKillFocus(CWnd*)
{
    Default();
    ClearStatusMessage(this, false);
    // Leaving the edit commits without waiting for the delay. If the timer still fires later, it
    // finds no pending change.
    Commit(false);
    if (m_hWnd)
        if (CWnd* parent = GetParent()) parent->PostMessage(wmEditFocusChanged, reinterpret_cast<WPARAM>(this), 0);
}

void CAFEdit::OnEnableChange(BOOL)
{
    Default();
    if (CWnd* parent = GetParent()) parent->PostMessage(wmCmdUI, reinterpret_cast<WPARAM>(this), 0);
}

void CAFEdit::OnMouseMove(UINT, CPoint)
{
    Default();
    if (m_flags & AF_EDIT_HOVER) return;
    m_flags |= AF_EDIT_HOVER;
    // Leave tracking ends once WM_MOUSELEAVE is sent, so it is requested again on the first move
    // after each leave; the hover bit skips the moves between.
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&track);
    // Without a prompt id of its own the edit uses its control id, and an id of 0 shows nothing.
    UINT prompt = m_promptId ? m_promptId : static_cast<UINT>(GetDlgCtrlID());
    if (prompt) SetStatusMessageId(this, prompt);
}

void CAFEdit::OnMouseLeave()
{
    m_flags &= ~AF_EDIT_HOVER;
    ClearStatusMessage(this, false);
    Default();
}

void CAFEdit::OnPaint()
{
    CPaintDC dc(this);
    SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.m_hDC), PRF_CLIENT);
}

LRESULT CAFEdit::OnPrintClientMessage(WPARAM wParam, LPARAM) { return PaintClient(reinterpret_cast<HDC>(wParam)); }

LRESULT CAFEdit::PrintClientDefault(HDC dc, LPARAM flags)
{
    return CEdit::DefWindowProc(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), flags);
}

LRESULT CAFEdit::PaintClient(HDC dc)
{
    RECT client;
    GetClientRect(&client);
    // An empty client area has nothing to paint and cannot give a usable bitmap.
    if (client.right <= 0 || client.bottom <= 0) return 0;
    Gdiplus::Bitmap buffer(client.right, client.bottom, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics g(&buffer);
        PaintParentBackground(this, g);
        HDC bufferDC = g.GetHDC();
        // This calls the base window procedure directly; sending WM_PRINTCLIENT to the window
        // would come back to PaintClient without end.
        PrintClientDefault(bufferDC, PRF_CHECKVISIBLE | PRF_CLIENT);
        // The device context must be released before the Graphics is used again or destroyed, and
        // the block ends the Graphics before the buffer is copied to the target.
        g.ReleaseHDC(bufferDC);
    }
    Gdiplus::Graphics target(dc);
    target.DrawImage(&buffer, 0, 0, client.right, client.bottom);
    return 0;
}

LRESULT CAFEdit::OnSaveOrLoad(WPARAM wParam, LPARAM lParam)
{
    auto* text = reinterpret_cast<CString*>(lParam);
    if (!text) return 1;
    // Bit 0 of wParam reads the text into the caller's string; otherwise the string is loaded with
    // notify on, so a differing text counts as a change and can lead to a commit.
    if (wParam & 1) GetWindowText(*text);
    else SetText(*text, true);
    return 1;
}

LRESULT CAFEdit::OnSetTimeout(WPARAM wParam, LPARAM lParam)
{
    // The delay is in milliseconds; zero or less makes OnChange commit at once.
    m_commitDelay = static_cast<int>(wParam);
    if (lParam) m_flags |= AF_EDIT_STEPS_COMMIT_AT_ONCE;
    else m_flags &= ~AF_EDIT_STEPS_COMMIT_AT_ONCE;
    return 1;
}

IAFControlConnector* CAFEdit::CreateConnector(IAFControlConnectorFactory* factory)
{
    return factory->CreateEditConnector(this);
}

LRESULT CAFEdit::SetConnector(IAFControlConnectorFactory* factory)
{
    // Without a factory the present connector stays in place. Otherwise the old one is released
    // first, and the edit holds the new one until it is replaced or the edit is destroyed.
    if (!factory) return 0;
    if (m_connector) m_connector->Release();
    m_connector = CreateConnector(factory);
    return reinterpret_cast<LRESULT>(m_connector);
}

LRESULT CAFEdit::OnCreateConnector(WPARAM wParam, LPARAM)
{
    return SetConnector(reinterpret_cast<IAFControlConnectorFactory*>(wParam));
}

LRESULT CAFEdit::OnIgnoreAccels() { return 123; }
