/*
 * Decides where a dialog opens, stores that place and reaches controls through an optional host.
 * CheckAutoCenter calls RestorePlacement, which follows m_placementMode and either settles the
 * position and answers FALSE or answers TRUE to have the window centred, so the mode must be set
 * before the dialog opens. SavePlacement writes the sections and keys that restoreStored and
 * restoreWindowPlacement read; both sides have to change together. The helpers that show, enable
 * or message a control use GetControl, which asks the host before the dialog's own items.
 */
#include "framework/dialogs/CAFDialogBase.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/FrameworkUtilities.h"
#include "framework/core/RegisteredMessages.h"
#include "mfc/Exception.h"
#include "mfc/WinApp.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/LStrings.h"
#include "win32/user/Input.h"
#include "win32/user/Monitors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

namespace {

// The system assigns this number at run time, the same one for the same string, so the message map
// refers to the variable and not to a constant.
const UINT wmGetDialogType = ::RegisterWindowMessageA(AFMSG_GET_DIALOG_TYPE);

constexpr char kPlacementSection[] = "dlgPosDflt";
constexpr char kKeyX[] = "dblClkX";
constexpr char kKeyY[] = "dblClkY";
constexpr char kKeyWidth[] = "dblClkWidth";
constexpr char kKeyHeight[] = "dblClkHeight";
constexpr char kKeyPlacement[] = "dblClkWindowPlacement";

// Answers -1 for a missing entry and also without an application object; callers recognise both by
// the sign.
int profileInt(LPCSTR section, LPCSTR key)
{
    CWinApp* app = AfxGetApp();
    return app ? static_cast<int>(app->GetProfileInt(section, key, -1)) : -1;
}

}  // namespace

IMPLEMENT_DYNAMIC(CAFDialogBase, CDialog)

BEGIN_MESSAGE_MAP(CAFDialogBase, CDialog)
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFF, &CAFDialogBase::OnNeedText)
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, &CAFDialogBase::OnNeedText)
    ON_REGISTERED_MESSAGE(wmGetDialogType, &CAFDialogBase::OnGetDialogType)
END_MESSAGE_MAP()

CAFDialogBase::CAFDialogBase(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

CAFDialogBase::~CAFDialogBase() = default;

UINT CAFDialogBase::GetDialogTemplateId() const
{
    // A template given by name has no number and yields 0.
    return IS_INTRESOURCE(m_lpszTemplateName) ? static_cast<UINT>(reinterpret_cast<ULONG_PTR>(m_lpszTemplateName))
                                              : 0;
}

CString CAFDialogBase::GetPlacementSection() const
{
    // Dialogs in the shared mode read and write one common section. In other modes the id keeps
    // them apart: template 120 uses "dlgPosDflt 120".
    if (m_placementMode == AF_PLACE_SHARED_POSITION) return kPlacementSection;
    CString section;
    section.Format("%s %d", kPlacementSection, static_cast<int>(GetDialogTemplateId()));
    return section;
}

INT_PTR CAFDialogBase::DoModal()
{
    // Set before the begin notification and cleared after the end one, so IsRunningModal answers
    // true during both.
    m_runningModal = 1;
    CAFWinApp* app = AFGetApp();
    if (app) app->OnModalDialogBegin(this);
    INT_PTR result = IDCANCEL;
    try {
        result = CDialog::DoModal();
    } catch (CException* e) {
        // MFC exceptions are caught by pointer, and a handler that does not pass one on must
        // delete it. As nothing is rethrown, the end notification below also follows a failed run.
        e->Delete();
        result = IDCANCEL;
        if (m_hWnd) DestroyWindow();
        PostModal();
    } catch (...) {
        // The platform's run was cut short: its window and owner are put right here.
        result = IDCANCEL;
        if (m_hWnd) DestroyWindow();
        PostModal();
    }
    if (app) app->OnModalDialogEnd(this);
    m_runningModal = 0;
    return result;
}

int CAFDialogBase::GetDialogType() { return 0; }

int CAFDialogBase::ApplyInitialPlacement()
{
    // This call may already have moved the window, so 0 means only that it was not centred here.
    if (!CheckAutoCenter()) return 0;
    CenterWindow();
    return 1;
}

void CAFDialogBase::FitToMonitor(RECT& rect)
{
    // The top-left corner alone picks the monitor, even when most of the rectangle lies on another
    // one. If the lookup fails, the rectangle stays as it was.
    HMONITOR monitor = ::MonitorFromPoint(POINT{rect.left, rect.top}, MONITOR_DEFAULTTONEAREST);
    if (!monitor) return;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoA(monitor, &info)) return;
    FitRectInto(rect, info.rcWork);
}

RECT CAFDialogBase::FitRectInto(RECT& rect, const RECT& bounds)
{
    // The lower bound is checked last and therefore wins when the span is too large. Within 0 to
    // 1200, a span of 900 to 1300 becomes 800 to 1200; one of 0 to 1500 becomes -300 to 1200 and
    // then 0 to 1500 again, running over the far edge.
    auto fit = [](LONG& low, LONG& high, LONG boundLow, LONG boundHigh) {
        if (high > boundHigh) {
            low -= high - boundHigh;
            high = boundHigh;
        }
        if (low < boundLow) {
            high += boundLow - low;
            low = boundLow;
        }
    };
    fit(rect.left, rect.right, bounds.left, bounds.right);
    fit(rect.top, rect.bottom, bounds.top, bounds.bottom);
    return rect;
}

void CAFDialogBase::MoveDialogTo(int x, int y, bool fitToMonitor)
{
    // A child's position is relative to its parent, while the work area is in screen coordinates,
    // so a child is not fitted.
    if (fitToMonitor && !(GetStyle() & WS_CHILD)) {
        RECT r;
        GetWindowRect(&r);
        ::OffsetRect(&r, x - r.left, y - r.top);
        FitToMonitor(r);
        x = r.left;
        y = r.top;
    }
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CAFDialogBase::StorePlacement(LPARAM arg)
{
    // The hook runs after the writing, and also when the mode stores nothing.
    SavePlacement(arg);
    return OnPlacementSaved(arg);
}

BOOL CAFDialogBase::RestorePlacement()
{
    CWnd* main = AfxGetMainWnd();
    switch (m_placementMode) {
    case AF_PLACE_CENTER: return TRUE;
    case AF_PLACE_TEMPLATE: return FALSE;
    case AF_PLACE_AT_CURSOR: {
        POINT p{};
        ::GetCursorPos(&p);
        MoveDialogTo(p.x, p.y, true);
        return FALSE;
    }
    case AF_PLACE_CENTER_ON_CURSOR: {
        POINT p{};
        ::GetCursorPos(&p);
        RECT r;
        GetWindowRect(&r);
        // With the cursor at (500, 400), a 300 by 200 dialog gets its corner at (350, 300) before
        // fitting.
        MoveDialogTo(p.x - (r.right - r.left) / 2, p.y - (r.bottom - r.top) / 2, true);
        return FALSE;
    }
    case AF_PLACE_MAIN_TOP_LEFT:
    case AF_PLACE_MAIN_TOP_RIGHT: {
        // Without a main window there is nothing to stand beside: centre instead.
        if (!main || !main->m_hWnd) return TRUE;
        RECT m, r;
        main->GetWindowRect(&m);
        GetWindowRect(&r);
        // The second case aligns the right edges: a main window ending at 1200 and a dialog 300
        // wide give x = 900.
        int x = m_placementMode == AF_PLACE_MAIN_TOP_LEFT ? m.left : m.right - (r.right - r.left);
        MoveDialogTo(x, m.top, true);
        return FALSE;
    }
    case AF_PLACE_SHARED_POSITION:
    case AF_PLACE_STORED_SIZE:
    case AF_PLACE_STORED_RECT: return restoreStored();
    case AF_PLACE_MONITOR_ORIGIN: {
        HMONITOR monitor = ::MonitorFromWindow(main ? main->m_hWnd : nullptr, MONITOR_DEFAULTTONEAREST);
        if (!monitor) return TRUE;
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (!::GetMonitorInfoA(monitor, &info)) return TRUE;
        SetWindowPos(nullptr, info.rcMonitor.left, info.rcMonitor.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return FALSE;
    }
    case AF_PLACE_STORED_PLACEMENT:
        if (restoreWindowPlacement()) return FALSE;
        // The base class must be named here: a plain CheckAutoCenter would enter the override,
        // which calls RestorePlacement again without end.
        return CDialog::CheckAutoCenter();
    default: return CDialog::CheckAutoCenter();
    }
}

BOOL CAFDialogBase::restoreStored()
{
    CString section = GetPlacementSection();
    // Finding either the position or the size is enough to turn centring off; only when neither is
    // found does the caller centre the dialog.
    bool restored = false;
    if (m_placementMode != AF_PLACE_STORED_SIZE) {
        int x = profileInt(section, kKeyX);
        int y = profileInt(section, kKeyY);
        if (x >= 0 && y >= 0) {
            MoveDialogTo(x, y, true);
            restored = true;
        }
    }
    // The shared section serves dialogs of different sizes, so only its position is used.
    if (m_placementMode != AF_PLACE_SHARED_POSITION) {
        int width = profileInt(section, kKeyWidth);
        int height = profileInt(section, kKeyHeight);
        if (width > 0 && height > 0) {
            SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            restored = true;
        }
    }
    return restored ? FALSE : TRUE;
}

bool ParseWindowPlacement(LPCSTR text, WINDOWPLACEMENT& placement)
{
    // Reset before any check, and filled only after all ten numbers are read, so a failure never
    // leaves a half-read placement.
    placement = WINDOWPLACEMENT{};
    placement.length = sizeof(WINDOWPLACEMENT);
    if (!text || !*text) return false;
    UINT values[10];
    const char* p = text;
    for (int i = 0; i < 10; ++i) {
        char* end = nullptr;
        // strtoul skips leading blanks, which is why the "; " written by SavePlacement is
        // accepted. Negative coordinates are stored unsigned: -8 is written as 4294967288, and the
        // cast to LONG below makes it -8 again.
        values[i] = static_cast<UINT>(std::strtoul(p, &end, 10));
        // The tenth number needs no separator, and what follows it is not examined.
        if (i < 9) {
            if (*end != ';') return false;
            p = end + 1;
        }
    }
    placement.flags = values[0];
    placement.showCmd = values[1];
    placement.ptMinPosition = POINT{static_cast<LONG>(values[2]), static_cast<LONG>(values[3])};
    placement.ptMaxPosition = POINT{static_cast<LONG>(values[4]), static_cast<LONG>(values[5])};
    placement.rcNormalPosition = RECT{static_cast<LONG>(values[6]), static_cast<LONG>(values[7]),
                                      static_cast<LONG>(values[8]), static_cast<LONG>(values[9])};
    return true;
}

BOOL CAFDialogBase::restoreWindowPlacement()
{
    CWinApp* app = AfxGetApp();
    if (!app) return FALSE;
    CString text = app->GetProfileString(GetPlacementSection(), kKeyPlacement, "");
    WINDOWPLACEMENT placement;
    if (!ParseWindowPlacement(text, placement)) return FALSE;
    UINT storedShow = placement.showCmd;
    // The normal rectangle is applied first and the window maximized afterwards, so restoring it
    // down returns to the stored rectangle. A placement stored as minimized opens in the normal
    // state.
    placement.showCmd = SW_SHOWNORMAL;
    SetWindowPlacement(&placement);
    if (storedShow == SW_MAXIMIZE) ShowWindow(SW_MAXIMIZE);
    return TRUE;
}

void CAFDialogBase::SavePlacement(LPARAM)
{
    CWinApp* app = AfxGetApp();
    // The window must still exist when this is called; otherwise nothing is written.
    if (!app || !m_hWnd) return;
    CString section = GetPlacementSection();
    switch (m_placementMode) {
    case AF_PLACE_SHARED_POSITION:
    case AF_PLACE_STORED_SIZE:
    case AF_PLACE_STORED_RECT: {
        RECT r;
        GetWindowRect(&r);
        // These modes write all four numbers alike; restoreStored picks the ones its mode needs.
        app->WriteProfileInt(section, kKeyX, r.left);
        app->WriteProfileInt(section, kKeyY, r.top);
        app->WriteProfileInt(section, kKeyWidth, r.right - r.left);
        app->WriteProfileInt(section, kKeyHeight, r.bottom - r.top);
        break;
    }
    case AF_PLACE_STORED_PLACEMENT: {
        WINDOWPLACEMENT p{};
        p.length = sizeof p;
        if (!GetWindowPlacement(&p)) break;
        CString text;
        // The order must match ParseWindowPlacement, which reads the fields by position.
        text.Format("%u; %u; %u; %u; %u; %u; %u; %u; %u; %u", p.flags, p.showCmd, static_cast<UINT>(p.ptMinPosition.x),
                    static_cast<UINT>(p.ptMinPosition.y), static_cast<UINT>(p.ptMaxPosition.x),
                    static_cast<UINT>(p.ptMaxPosition.y), static_cast<UINT>(p.rcNormalPosition.left),
                    static_cast<UINT>(p.rcNormalPosition.top), static_cast<UINT>(p.rcNormalPosition.right),
                    static_cast<UINT>(p.rcNormalPosition.bottom));
        app->WriteProfileString(section, kKeyPlacement, text);
        break;
    }
    default: break;
    }
}

BOOL CAFDialogBase::OnPlacementSaved(LPARAM) { return FALSE; }

void CAFDialogBase::OnPlacementRestored() {}

// The host is only referenced, so it must outlive its use here; null returns the dialog to
// handling its own controls.
void CAFDialogBase::SetHost(IAFDialogHost* host) { m_host = host; }

BOOL CAFDialogBase::CheckAutoCenter()
{
    BOOL centre = RestorePlacement();
    OnPlacementRestored();
    return centre;
}

BOOL CAFDialogBase::OnToolTipText(NMHDR* notification, LRESULT* result)
{
    const bool ansi = notification->code == TTN_NEEDTEXTA;
    const bool wide = notification->code == TTN_NEEDTEXTW;
    UINT flags = ansi ? reinterpret_cast<NMTTDISPINFOA*>(notification)->uFlags
                      : wide ? reinterpret_cast<NMTTDISPINFOW*>(notification)->uFlags : 0;
    // With TTF_IDISHWND, idFrom holds a window handle and not an id. Other requests get no text
    // but still count as handled.
    if ((ansi || wide) && (flags & TTF_IDISHWND)) {
        int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(notification->idFrom));
        // Lower ids, IDOK and IDCANCEL among them, get no tip.
        if (id >= 20) {
            const CString& text = LoadStaticTipString(static_cast<UINT>(id));
            if (!text.IsEmpty()) {
                if (ansi) {
                    auto* info = reinterpret_cast<NMTTDISPINFOA*>(notification);
                    ::lstrcpynA(info->szText, text, static_cast<int>(sizeof info->szText));
                    // The text sits in the notification's own buffer, so it stays valid after this
                    // handler returns; lstrcpynA has cut it to fit.
                    info->lpszText = info->szText;
                } else {
                    auto* info = reinterpret_cast<NMTTDISPINFOW*>(notification);
                    // The whole text is converted first: a buffer too small for it would get none.
                    constexpr int kChars = static_cast<int>(sizeof info->szText / sizeof info->szText[0]);
                    // A source length of -1 counts the terminator too: ten single-byte characters
                    // need 11.
                    const int needed = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
                    std::wstring wide(needed > 0 ? static_cast<size_t>(needed) : 1, L'\0');
                    if (needed > 0) ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), needed);
                    const size_t n = std::min(std::wcslen(wide.c_str()), static_cast<size_t>(kChars - 1));
                    std::wmemcpy(info->szText, wide.c_str(), n);
                    info->szText[n] = 0;
                    info->lpszText = info->szText;
                }
            }
        }
    }
    *result = 0;
    // TRUE ends the routing, so no further handler sees the request.
    return TRUE;
}

BOOL CAFDialogBase::OnNeedText(UINT, NMHDR* notification, LRESULT* result) { return OnToolTipText(notification, result); }

LRESULT CAFDialogBase::OnGetDialogType(WPARAM, LPARAM) { return GetDialogType(); }

CWnd* CAFDialogBase::GetControl(UINT controlId)
{
    // Passing true lets the provider make the window now, so a mere lookup can create a control.
    // Without a provider or window, the dialog's own item is used.
    if (m_host)
        if (IAFDialogControlProvider* provider = m_host->FindControl(controlId))
            if (CWnd* wnd = provider->GetWindow(true)) return wnd;
    // GetDlgItem may hand out a temporary object: use the pointer at once and do not keep it.
    return m_hWnd ? GetDlgItem(static_cast<int>(controlId)) : nullptr;
}

BOOL CAFDialogBase::ShowControl(UINT controlId, int show)
{
    // If the host does not take the request, the answer is ShowWindow's: whether the control was
    // visible before, not whether the call worked.
    if (m_host && m_host->ShowControl(controlId, show)) return TRUE;
    CWnd* control = GetControl(controlId);
    return control ? control->ShowWindow(show) : FALSE;
}

void CAFDialogBase::EnableControl(UINT controlId, BOOL enable)
{
    if (CWnd* control = GetControl(controlId)) control->EnableWindow(enable);
}

bool CAFDialogBase::IsDialogVisible()
{
    // The host's answer replaces the window's own state entirely.
    if (m_host) return m_host->IsDialogVisible(this);
    return m_hWnd && IsWindowVisible();
}

LRESULT CAFDialogBase::SendToControl(UINT controlId, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* control = GetControl(controlId);
    // A caller cannot tell a missing control from one that answered 0.
    return control ? control->SendMessage(message, wParam, lParam) : 0;
}
