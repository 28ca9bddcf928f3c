/*
 * Gives a push button its own painting, hover prompt and connector on top of the standard window
 * procedure. Most handlers call Default() to keep the standard behaviour and then add their part.
 * Painting and WM_PRINTCLIENT both end in PaintClient, so a subclass changes the face in one
 * place. The hover flags are shared by the mouse and focus handlers, and the object normally ends
 * its own life in PostNcDestroy.
 */
#include "framework/dialogs/CAFButton.h"

#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/AFControlConnector.h"
#include "framework/dialogs/ButtonFacePainter.h"
#include "framework/dialogs/CAFTBCmdTargetButton.h"
#include "framework/toolbars/StatusPrompt.h"
#include "mfc/DC.h"
#include "win32/gdi/Gdi.h"
#include "win32/user/Input.h"

namespace {

const UINT wmUpdateData = ::RegisterWindowMessageA(AFMSG_UPDATE_DATA);
const UINT wmCreateConnector = ::RegisterWindowMessageA(AFMSG_TB_CREATE_CONNECTOR);
const UINT wmImageButton = ::RegisterWindowMessageA(AFMSG_I_AM_AN_IMAGE_BUTTON);
const UINT wmCmdUI = ::RegisterWindowMessageA(AFMSG_CMD_UI);

}  // namespace

IMPLEMENT_DYNAMIC(CAFButton, CButton)

BEGIN_MESSAGE_MAP(CAFButton, CButton)
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_PRINTCLIENT, &CAFButton::OnPrintClientMessage)
    ON_MESSAGE(WM_UPDATEUISTATE, &CAFButton::OnUpdateUIState)
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_KILLFOCUS()
    {WM_ENABLE, 0, 0, 0, nullptr, AFX_THUNK_{ AFX_THIS_->OnEnableMessage(static_cast<BOOL>(c.wParam)); return 0; }},
    ON_REGISTERED_MESSAGE(wmUpdateData, &CAFButton::OnUpdateDataMessage)
    ON_REGISTERED_MESSAGE(wmCreateConnector, &CAFButton::OnCreateConnector)
END_MESSAGE_MAP()

CAFButton::CAFButton() : m_windowBrush(::CreateSolidBrush(::GetSysColor(COLOR_WINDOW))) {}

CAFButton::~CAFButton()
{
    ::DeleteObject(m_windowBrush);
    delete m_commandTarget;
    // The button holds one reference to its connector. GetConnector hands out the pointer without
    // adding another.
    if (m_connector) m_connector->Release();
}

CAFTBCmdTargetButton* CAFButton::GetCommandTarget()
{
    if (!m_commandTarget) m_commandTarget = new CAFTBCmdTargetButton(this);
    return m_commandTarget;
}

LRESULT CAFButton::UpdateData(WPARAM, LPARAM) { return 1; }

IAFControlConnector* CAFButton::CreateConnector(IAFControlConnectorFactory* factory)
{
    return factory->CreateButtonConnector(this);
}

LRESULT CAFButton::SetConnector(IAFControlConnectorFactory* factory)
{
    // A null factory leaves the present connector in place and answers 0.
    if (!factory) return 0;
    if (m_connector) m_connector->Release();
    m_connector = CreateConnector(factory);
    return reinterpret_cast<LRESULT>(m_connector);
}

HRESULT CAFButton::PaintClient(HDC dc, LPARAM) { return PaintButtonFace(this, dc, m_windowBrush); }

void CAFButton::OnEnable(BOOL)
{
    // Default() forwards the message now being handled, so this method belongs inside the handling
    // of WM_ENABLE.
    Default();
    Invalidate(FALSE);
    if (CWnd* parent = GetParent()) parent->PostMessage(wmCmdUI, reinterpret_cast<WPARAM>(this), 0);
}

HBRUSH CAFButton::CtlColor(CDC* dc, UINT)
{
    dc->SetBkMode(OPAQUE);
    return m_windowBrush;
}

void CAFButton::OnPaint()
{
    // The window asks itself first. The question must come before CPaintDC, whose BeginPaint would
    // validate the region that Default() still has to paint.
    if (SendMessage(wmImageButton, 0, 0) != 0) {
        Default();  // drawn by its owner
        return;
    }
    CPaintDC dc(this);
    PaintClient(dc.m_hDC, PRF_CLIENT);
}

LRESULT CAFButton::OnPrintClientMessage(WPARAM wParam, LPARAM lParam)
{
    return PaintClient(reinterpret_cast<HDC>(wParam), lParam);
}

LRESULT CAFButton::OnUpdateUIState(WPARAM, LPARAM)
{
    // Focus cues change without flicker.
    ::LockWindowUpdate(m_hWnd);
    LRESULT result = Default();
    Invalidate(TRUE);
    ::LockWindowUpdate(nullptr);
    return result;
}

void CAFButton::OnMouseMove(UINT, CPoint)
{
    Default();
    // Moves keep arriving while the mouse is inside. Only the first one starts the tracking and
    // sets the prompt, and a TME_LEAVE request ends once its leave message has been sent.
    if (m_hover[0]) return;
    m_hover[0] = m_hover[1] = 1;
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&track);
    UINT prompt = m_promptId ? m_promptId : static_cast<UINT>(GetDlgCtrlID());
    if (prompt) SetStatusMessageId(this, prompt);
}

void CAFButton::OnMouseLeave()
{
    m_hover[0] = m_hover[1] = 0;
    m_leaveState = 0;
    ClearStatusMessage(this, false);
    Default();
}

void CAFButton::OnKillFocus(CWnd*)
{
    Default();
    // Clearing the flags here lets the next move over the button show the prompt again.
    m_hover[0] = m_hover[1] = 0;
    ClearStatusMessage(this, false);
}

void CAFButton::PostNcDestroy()
{
    // With the flag on, the object must come from new, and nothing may touch it after this call.
    if (m_deleteOnDestroy) delete this;
}

LRESULT CAFButton::OnUpdateDataMessage(WPARAM wParam, LPARAM lParam) { return UpdateData(wParam, lParam); }

LRESULT CAFButton::OnCreateConnector(WPARAM wParam, LPARAM)
{
    return SetConnector(reinterpret_cast<IAFControlConnectorFactory*>(wParam));
}
