/*
 * Draws a static control transparently, in two stages. Erasing paints the parent's background into
 * the control, and painting then lets the platform draw the text over it with a null brush.
 * WM_PAINT and WM_PRINTCLIENT share PaintClient, so both give the same picture. The object also
 * holds one reference to a connector, which a registered message can create through a factory.
 */
#include "framework/dialogs/CAFStatic.h"

#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/AFControlConnector.h"
#include "framework/dialogs/ParentBackground.h"
#include "gdiplus/Graphics.h"
#include "mfc/DC.h"

namespace {

const UINT wmUpdateData = ::RegisterWindowMessageA(AFMSG_UPDATE_DATA);
const UINT wmCreateConnector = ::RegisterWindowMessageA(AFMSG_TB_CREATE_CONNECTOR);

}  // namespace

IMPLEMENT_DYNAMIC(CAFStatic, CStatic)

BEGIN_MESSAGE_MAP(CAFStatic, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_MESSAGE(WM_PRINTCLIENT, &CAFStatic::OnPrintClientMessage)
    ON_MESSAGE(WM_SETTEXT, &CAFStatic::OnSetTextMessage)
    ON_REGISTERED_MESSAGE(wmUpdateData, &CAFStatic::OnUpdateDataMessage)
    ON_REGISTERED_MESSAGE(wmCreateConnector, &CAFStatic::OnCreateConnector)
END_MESSAGE_MAP()

CAFStatic::~CAFStatic()
{
    if (m_connector) m_connector->Release();
}

LRESULT CAFStatic::UpdateData(WPARAM, LPARAM) { return 1; }

LRESULT CAFStatic::SetConnector(IAFControlConnectorFactory* factory)
{
    if (!factory) return 0;
    // The old reference is given up before the factory is asked, so a factory that returns null
    // leaves the control without a connector. A null factory changes nothing.
    if (m_connector) m_connector->Release();
    m_connector = factory->CreateStaticConnector(this);
    return reinterpret_cast<LRESULT>(m_connector);
}

LRESULT CAFStatic::PaintClient(HDC dc, LPARAM)
{
    // DefWindowProc goes straight to the window procedure below this class, so the message does
    // not come back to OnPrintClientMessage and recurse.
    DefWindowProc(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CHECKVISIBLE | PRF_CLIENT);
    return 0;
}

void CAFStatic::PostNcDestroy() { delete this; }

HBRUSH CAFStatic::CtlColor(CDC* dc, UINT)
{
    dc->SetBkMode(TRANSPARENT);
    // A stock object needs no deletion, and a null brush leaves the background painted by
    // OnEraseBkgnd in place.
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

BOOL CAFStatic::OnEraseBkgnd(CDC* dc)
{
    if (dc) {
        Gdiplus::Graphics g(dc->m_hDC);
        PaintParentBackground(this, g);
    }
    // TRUE tells the system that the background is done, so it does not erase again.
    return TRUE;
}

void CAFStatic::OnPaint()
{
    CPaintDC dc(this);
    PaintClient(dc.m_hDC, PRF_CLIENT);
}

LRESULT CAFStatic::OnPrintClientMessage(WPARAM wParam, LPARAM lParam)
{
    return PaintClient(reinterpret_cast<HDC>(wParam), lParam);
}

LRESULT CAFStatic::OnSetTextMessage(WPARAM wParam, LPARAM lParam)
{
    // The new text has to be stored before the repaint is requested.
    LRESULT result = DefWindowProc(WM_SETTEXT, wParam, lParam);
    // Behind a transparent background the old text must not stay.
    Invalidate(TRUE);
    return result;
}

LRESULT CAFStatic::OnUpdateDataMessage(WPARAM wParam, LPARAM lParam) { return UpdateData(wParam, lParam); }

LRESULT CAFStatic::OnCreateConnector(WPARAM wParam, LPARAM)
{
    return SetConnector(reinterpret_cast<IAFControlConnectorFactory*>(wParam));
}
