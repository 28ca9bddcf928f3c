/*
 * Runs a small image button that opens a floating window holding a focus bar for its dialog.
 * AFCreateFocusbarGrip builds the grip and gives it up if Create fails; the dialog then reports
 * control changes through AFFocusbarGripNotify, and Notify passes them to the bar. A click flips
 * m_open and sends the realign message, whose handler OnRealign shows or hides the floating window
 * and places both windows. The grip owns the floating window and destroys it with its own window
 * or, at the latest, in its destructor.
 */
#include "framework/dialogs/CAFFocusbarGrip.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFDialogImpl.h"
#include "framework/dialogs/CAFExternalFocusBarDlg.h"
#include "framework/dialogs/CAFFocusbar.h"
#include "framework/toolbars/AFToolbarDefinition.h"
#include "gdiplus/Gdiplus.h"

namespace {

const UINT wmRealign = ::RegisterWindowMessageA(AFMSG_FBG_REALIGN);

constexpr UINT_PTR kSyncTimer = 1;
// In milliseconds. Setting the timer again under the same id restarts the wait, so the refresh
// comes after the last update of a burst.
constexpr UINT kSyncDelay = 100;
constexpr int kGap = 3;

// A 32-bit ARGB copy of an image, mirrored horizontally when asked.
Gdiplus::Bitmap* copyImage(Gdiplus::Bitmap* source, bool mirrored)
{
    if (!source) return nullptr;
    const int w = static_cast<int>(source->GetWidth()), h = static_cast<int>(source->GetHeight());
    // With a null result refreshImage keeps the picture already set.
    if (w <= 0 || h <= 0) return nullptr;
    auto* copy = new Gdiplus::Bitmap(w, h, PixelFormat32bppARGB);
    Gdiplus::Graphics g(copy);
    g.Clear(Gdiplus::Color(0, 0, 0, 0));
    if (mirrored) {
        // GDI+ applies the later call first, so x becomes w - x: for a width of 20, 0 goes to 20
        // and 20 to 0. In the other order the picture would land left of the bitmap.
        g.TranslateTransform(static_cast<float>(w), 0.0f);
        g.ScaleTransform(-1.0f, 1.0f);
    }
    g.DrawImage(source, 0, 0, w, h);
    return copy;
}

}  // namespace

BEGIN_MESSAGE_MAP(CAFFocusbarGrip, CAFImageButton)
    ON_WM_DESTROY()
    ON_WM_LBUTTONUP()
    ON_WM_TIMER()
    ON_REGISTERED_MESSAGE(wmRealign, &CAFFocusbarGrip::OnRealign)
END_MESSAGE_MAP()

CAFFocusbarGrip::CAFFocusbarGrip(CAFDialogImpl* dialog) : m_dialog(dialog)
{
    // The object is deleted by AFDeleteFocusbarGrip or after a failed Create, so it has to outlive
    // its window.
    SetDeleteOnDestroy(false);
    SetTransparent(true);
    SetDrawFocus(false);
    AFAddFocusBarGrip(this);
}

// DestroyWindow can bring OnDestroy back into destroyFloatingDialog; by then m_floating is null
// and the second call does nothing.
CAFFocusbarGrip::~CAFFocusbarGrip()
{
    AFRemoveFocusBarGrip(this);
    destroyFloatingDialog();
    if (m_hWnd) DestroyWindow();
}

void CAFFocusbarGrip::destroyFloatingDialog()
{
    CAFExternalFocusBarDlg* floating = m_floating;
    // Cleared before the window goes, so that GetBar and a nested call find null instead of a
    // half-destroyed dialog.
    m_floating = nullptr;
    if (!floating) return;
    if (floating->m_hWnd) floating->DestroyWindow();
    delete floating;
}

void CAFFocusbarGrip::OnDestroy()
{
    // The floating bar is a window of its own beside the dialog (owned by the dialog's top-level
    // window, which may stay): it goes with the grip, that is with the dialog's child windows.
    destroyFloatingDialog();
    CAFImageButton::OnDestroy();
}

HWND CAFFocusbarGrip::GetGripDialog() { return m_dialog ? m_dialog->m_hWnd : nullptr; }

CAFFocusbar* CAFFocusbarGrip::GetBar() const { return m_floating ? m_floating->GetBar() : nullptr; }

void CAFFocusbarGrip::refreshImage(bool mirrored)
{
    m_mirrored = mirrored ? 1 : 0;
    // SetImages takes ownership and frees the previous pictures, so it gets a private copy and the
    // shared source stays untouched.
    if (Gdiplus::Bitmap* image = copyImage(m_source, mirrored)) SetImages(image);
}

bool CAFFocusbarGrip::Create()
{
    if (!m_dialog || !m_dialog->m_hWnd) return false;
    m_source = AFGetSharedImage(AF_IMAGE_FOCUSBAR_GRIP);
    m_width = m_source ? static_cast<int>(m_source->GetWidth()) : 0;
    m_height = m_source ? static_cast<int>(m_source->GetHeight()) : 0;
    if (!CAFImageButton::Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, m_width, m_height), m_dialog,
                                AF_IDC_FOCUSBAR_GRIP))
        return false;
    refreshImage(false);
    m_floating = new CAFExternalFocusBarDlg(AF_IDD_EXTERNAL_FOCUSBAR, m_dialog->GetTemplateId(), m_dialog);
    // A failure here leaves the button and the floating object in place; the caller deletes the
    // grip, and the destructor removes both.
    if (!m_floating->Create(AF_IDD_EXTERNAL_FOCUSBAR, this) || !m_floating->GetBar()) return false;
    m_floating->ShowWindow(SW_HIDE);
    m_floating->GetBar()->SyncFromDialog(AfxGetMainWnd(), TRUE);
    return true;
}

// The control parameter carries a CWnd pointer. The value depends on the kind: non-zero for focus
// gained, the check state for a check box, a text for a combo box. Without a bar the report is
// dropped.
LRESULT CAFFocusbarGrip::Notify(AFGripNotification kind, WPARAM control, LPARAM value)
{
    CAFFocusbar* bar = GetBar();
    if (!bar) return 0;
    CWnd* window = reinterpret_cast<CWnd*>(control);
    switch (kind) {
    case AF_GRIP_EDIT_FOCUS:
    case AF_GRIP_COMBO_FOCUS: bar->OnControlFocusChanged(window, value != 0); break;
    case AF_GRIP_CHECK_BOX: bar->OnCheckBoxStatusChanged(window, value); break;
    case AF_GRIP_RADIO: bar->OnRadioStatusChanged(window); break;
    case AF_GRIP_COMBO_CHANGED: bar->OnComboBoxChanged(window, value); break;
    case AF_GRIP_CMD_UI:
        // A burst of control updates makes one refresh.
        if (m_hWnd) SetTimer(kSyncTimer, kSyncDelay, nullptr);
        break;
    }
    return 0;
}

void CAFFocusbarGrip::OnLButtonUp(UINT nFlags, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(point)) {
        // Flipped before the message is sent, because OnRealign runs inside SendMessage and reads
        // it. A release outside the button changes nothing.
        m_open = m_open ? 0 : 1;
        SendMessage(wmRealign, 0, 0);
    }
    CAFImageButton::OnLButtonUp(nFlags, point);
}

void CAFFocusbarGrip::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kSyncTimer) {
        CAFImageButton::OnTimer(nIDEvent);
        return;
    }
    // Window timers repeat, so this one is stopped to give a single refresh.
    KillTimer(kSyncTimer);
    if (CAFFocusbar* bar = GetBar()) {
        bar->SyncFromDialog(AfxGetMainWnd(), TRUE);
        m_floating->Invalidate();
    }
}

LRESULT CAFFocusbarGrip::OnRealign(WPARAM, LPARAM)
{
    if (!m_floating || !m_floating->m_hWnd || !m_dialog || !m_dialog->m_hWnd) return E_FAIL;
    CRect grip;
    GetWindowRect(&grip);
    // Scrolled partly out of the dialog's parent, the grip counts as hidden.
    bool gripVisible = true;
    // The style is tested too, because GetParent returns the owner for a popup, and an owner
    // doesn't clip the dialog.
    if (CWnd* parent = m_dialog->GetParent(); parent && (m_dialog->GetStyle() & WS_CHILD)) {
        CRect area;
        parent->GetWindowRect(&area);
        // Only the vertical position counts: in an area from 100 to 500, a grip from 90 to 110 is
        // hidden and the bar with it.
        gripVisible = grip.top >= area.top && grip.bottom <= area.bottom;
    }
    CAFFocusbar* bar = m_floating->GetBar();
    if (m_open && m_dialog->IsDialogVisible() && gripVisible) {
        if (bar) {
            // MirrorControlStates does nothing while sync is off, so it is turned on first.
            bar->SetSync(true);
            bar->MirrorControlStates();
        }
        // Shown without activation, so the dialog keeps the keyboard focus.
        m_floating->ShowWindow(SW_SHOWNOACTIVATE);
    } else {
        m_floating->ShowWindow(SW_HIDE);
    }
    CRect dialog;
    m_dialog->GetWindowRect(&dialog);
    CRect floating;
    m_floating->GetWindowRect(&floating);
    const int barWidth = bar ? bar->CalcFixedLayout(FALSE, TRUE).cx : floating.Width();
    // Screen coordinates: a bar 60 wide doesn't fit beside a dialog starting at x 40, so it goes
    // to the right.
    const bool noRoomLeft = dialog.left < barWidth;
    CRect client;
    m_dialog->GetClientRect(&client);
    if (noRoomLeft) {
        SetWindowPos(nullptr, client.Width() - m_width, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Read again because the grip has just moved, and the bar is placed relative to it. On the
        // left side, a grip at 300 and a window 60 wide give 300 - 3 - 60 = 237.
        GetWindowRect(&grip);
        floating.MoveToXY(grip.right + kGap, grip.top);
    } else {
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetWindowRect(&grip);
        floating.MoveToXY(grip.left - kGap - floating.Width(), grip.top);
    }
    refreshImage(noRoomLeft);
    Invalidate();
    m_floating->SetWindowPos(nullptr, floating.left, floating.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

// The links of the dialogs to their grips.

CAFFocusbarGrip* AFCreateFocusbarGrip(CAFDialogImpl* dialog)
{
    if (!dialog || dialog->GetTemplateId() == 0) return nullptr;
    AFToolbarDefinition definition;
    // Loaded only as a test: a dialog whose template id has no toolbar resource gets no grip.
    if (!AFLoadToolbarResource(dialog->GetTemplateId(), 0, definition)) return nullptr;
    auto* grip = new CAFFocusbarGrip(dialog);
    if (!grip->Create()) {
        delete grip;
        return nullptr;
    }
    return grip;
}

void AFDeleteFocusbarGrip(CAFFocusbarGrip* grip) { delete grip; }

HWND AFFocusbarGripWindow(CAFFocusbarGrip* grip) { return grip ? grip->m_hWnd : nullptr; }

LRESULT AFFocusbarGripNotify(CAFFocusbarGrip* grip, AFGripNotification kind, WPARAM control, LPARAM value)
{
    // A dialog without a grip can report its controls without checking first.
    return grip ? grip->Notify(kind, control, value) : 0;
}
