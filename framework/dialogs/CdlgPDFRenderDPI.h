// CdlgPDFRenderDPI: asks for the resolution at which a document page is rendered, showing the
// page's size in pixels; the three fields follow each other.
#pragma once

#include "framework/dialogs/CAFDialogImpl.h"

constexpr UINT AF_IDD_RENDER_RESOLUTION = 2250;
constexpr UINT AF_IDC_RESOLUTION = 2251;
constexpr UINT AF_IDC_PIXEL_WIDTH = 2252;
constexpr UINT AF_IDC_PIXEL_HEIGHT = 2253;

class CdlgPDFRenderDPI : public CAFDialogImpl {
    DECLARE_DYNAMIC(CdlgPDFRenderDPI)
public:
    // pageSize: width and height of the page in metres.
    CdlgPDFRenderDPI(int* dotsPerInch, const double* pageSize, CWnd* parent = nullptr);

    // Keeps resolution, width and height consistent after one of them changed.
    void OnControlChanged(CWnd* control, LPARAM lParam) override;

    int GetPixelWidth() const { return m_pixelWidth; }
    int GetPixelHeight() const { return m_pixelHeight; }

protected:
    void widthFromResolution();
    void heightFromResolution();
    void show(UINT controlId);

    int* m_dotsPerInch;
    const double* m_pageSize;
    int m_pixelWidth;
    int m_pixelHeight;
};

// Asks for the resolution of a page of the given size, starting from the last one chosen in this
// process (180 at first); the answer, which is kept when the user cancels.
int AskDocumentResolution(CWnd* parent, double pageWidth, double pageHeight);
