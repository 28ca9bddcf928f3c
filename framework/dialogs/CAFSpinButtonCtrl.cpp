/*
 * Subclasses an up-down window and passes its steps to the buddy window instead of taking them
 * itself. WM_PAINT and WM_PRINTCLIENT both end in PaintClient; since WM_ERASEBKGND is answered
 * without drawing, that painter has to cover the background too. The window brush is created with
 * the object, shared by the painter and CtlColor, and freed in the destructor.
 */
#include "framework/dialogs/CAFSpinButtonCtrl.h"

#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/ButtonFacePainter.h"
#include "mfc/DC.h"
#include "win32/gdi/Gdi.h"

namespace {

const UINT wmSpinUpDown = ::RegisterWindowMessageA(AFMSG_SPIN_BUTTON_CTRL_UP_DOWN);

}  // namespace

IMPLEMENT_DYNAMIC(CAFSpinButtonCtrl, CSpinButtonCtrl)

BEGIN_MESSAGE_MAP(CAFSpinButtonCtrl, CSpinButtonCtrl)
    ON_WM_PAINT()
    ON_MESSAGE(WM_PRINTCLIENT, &CAFSpinButtonCtrl::OnPrintClientMessage)
    ON_WM_ERASEBKGND()
    ON_WM_ENABLE()
    ON_NOTIFY_REFLECT(UDN_DELTAPOS, &CAFSpinButtonCtrl::OnDeltaPos)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CAFSpinButtonCtrl::CAFSpinButtonCtrl() : m_windowBrush(::CreateSolidBrush(::GetSysColor(COLOR_WINDOW))) {}

CAFSpinButtonCtrl::~CAFSpinButtonCtrl() { ::DeleteObject(m_windowBrush); }

BOOL CAFSpinButtonCtrl::Attach(HWND hwnd)
{
    if (!SubclassWindow(hwnd)) return FALSE;
    // Without UDS_SETBUDDYINT the control does not write its own position over the buddy's text.
    ModifyStyle(UDS_SETBUDDYINT, UDS_ARROWKEYS);
    return TRUE;
}

HRESULT CAFSpinButtonCtrl::PaintClient(HDC dc, LPARAM) { return PaintButtonFace(this, dc, m_windowBrush); }

// The object must therefore be created with new and not be used once its window is gone.
void CAFSpinButtonCtrl::PostNcDestroy() { delete this; }

void CAFSpinButtonCtrl::OnPaint()
{
    CPaintDC dc(this);
    PaintClient(dc.m_hDC, PRF_CLIENT);
}

LRESULT CAFSpinButtonCtrl::OnPrintClientMessage(WPARAM wParam, LPARAM lParam)
{
    return PaintClient(reinterpret_cast<HDC>(wParam), lParam);
}

void CAFSpinButtonCtrl::OnEnable(BOOL)
{
    Default();
    Invalidate(TRUE);
}

void CAFSpinButtonCtrl::OnDeltaPos(NMHDR* notification, LRESULT* result)
{
    // Sent rather than posted, because the notification structure is valid only during this call.
    if (HWND buddy = reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY, 0, 0)))
        ::SendMessageA(buddy, wmSpinUpDown, 0, reinterpret_cast<LPARAM>(notification));
    // The buddy stepped its own text: the up-down keeps its position.
    *result = 1;
}

HBRUSH CAFSpinButtonCtrl::CtlColor(CDC* dc, UINT)
{
    dc->SetBkMode(OPAQUE);
    return m_windowBrush;
}
