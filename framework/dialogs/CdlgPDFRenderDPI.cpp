/*
 * Keeps a resolution and a page's pixel width and height in step while the user edits any of the
 * three. A change in one field recalculates the other two values from the page size, which is in
 * metres, and refreshes their fields. The accepted resolution is kept for the next call.
 */
#include "framework/dialogs/CdlgPDFRenderDPI.h"

#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFDPICB.h"
#include "framework/dialogs/CAFLongEdit.h"

namespace {

const UINT wmUpdateData = ::RegisterWindowMessageA(AFMSG_UPDATE_DATA);

constexpr double kInch = 0.0254;
constexpr int kMinimumPixels = 32;

int lastResolution = 180;

}  // namespace

IMPLEMENT_DYNAMIC(CdlgPDFRenderDPI, CAFDialogImpl)

CdlgPDFRenderDPI::CdlgPDFRenderDPI(int* dotsPerInch, const double* pageSize, CWnd* parent)
    : CAFDialogImpl(AF_IDD_RENDER_RESOLUTION, parent), m_dotsPerInch(dotsPerInch), m_pageSize(pageSize)
{
    // Both sizes are worked out before the fields are bound to them, so the fields have real
    // values to start from.
    widthFromResolution();
    heightFromResolution();
    AddControl(new CAFDPICB(dotsPerInch), AF_IDC_RESOLUTION);
    AddControl(new CAFLongEdit(&m_pixelWidth, kMinimumPixels), AF_IDC_PIXEL_WIDTH);
    AddControl(new CAFLongEdit(&m_pixelHeight, kMinimumPixels), AF_IDC_PIXEL_HEIGHT);
}

void CdlgPDFRenderDPI::widthFromResolution()
{
    // The fraction is cut off: 180 dots per inch on a page 0.21 wide give 1488.19, so 1488.
    m_pixelWidth = static_cast<int>(*m_dotsPerInch * m_pageSize[0] / kInch);
}

void CdlgPDFRenderDPI::heightFromResolution()
{
    m_pixelHeight = static_cast<int>(*m_dotsPerInch * m_pageSize[1] / kInch);
}

void CdlgPDFRenderDPI::show(UINT controlId) { SendToControl(controlId, wmUpdateData, 0, reinterpret_cast<LPARAM>(m_scope)); }

void CdlgPDFRenderDPI::OnControlChanged(CWnd* control, LPARAM)
{
    if (!control || !control->m_hWnd) return;
    switch (static_cast<UINT>(control->GetDlgCtrlID())) {
    case AF_IDC_RESOLUTION:
        widthFromResolution();
        show(AF_IDC_PIXEL_WIDTH);
        heightFromResolution();
        show(AF_IDC_PIXEL_HEIGHT);
        break;
    case AF_IDC_PIXEL_WIDTH:
        // A page without width would mean a division by zero. Adding 0.99 makes up for the cut
        // fraction: 1488 pixels on a width of 0.21 give 179.98, then 180.97, so 180 again.
        if (m_pageSize[0] <= 0.0) break;
        *m_dotsPerInch = static_cast<int>(m_pixelWidth * kInch / m_pageSize[0] + 0.99);
        show(AF_IDC_RESOLUTION);
        // The width being edited is left alone, though it may not match the whole resolution: 1001
        // pixels give 122, which by itself would mean 1008.
        heightFromResolution();
        show(AF_IDC_PIXEL_HEIGHT);
        break;
    case AF_IDC_PIXEL_HEIGHT:
        if (m_pageSize[1] <= 0.0) break;
        *m_dotsPerInch = static_cast<int>(m_pixelHeight * kInch / m_pageSize[1] + 0.99);
        show(AF_IDC_RESOLUTION);
        widthFromResolution();
        show(AF_IDC_PIXEL_WIDTH);
        break;
    default: break;
    }
}

int AskDocumentResolution(CWnd* parent, double pageWidth, double pageHeight)
{
    int dpi = lastResolution;
    const double size[2] = {pageWidth, pageHeight};
    CdlgPDFRenderDPI dialog(&dpi, size, parent);
    // A cancel returns the earlier resolution, so the caller cannot tell it from an OK without a
    // change.
    if (dialog.DoModal() == IDOK) lastResolution = dpi;
    return lastResolution;
}
