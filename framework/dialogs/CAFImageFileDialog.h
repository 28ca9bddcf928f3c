// CAFImageFileDialog: a file dialog for images. Its filters come from the GDI+ codecs, its
// preview is an image viewer (PDF pages too, with page buttons, when a document service exists).
#pragma once

#include "framework/dialogs/CAFViewerFileDialog.h"

class CAFImageViewer;
namespace Gdiplus {
class Bitmap;
}

// Controls of the image dialog's child template beside the preview.
constexpr UINT AF_IDC_PREVIOUS_PAGE = 2042;
constexpr UINT AF_IDC_NEXT_PAGE = 2043;
constexpr UINT AF_IDC_PAGE_TEXT = 2044;

class CAFImageFileDialog : public CAFViewerFileDialog {
    DECLARE_DYNAMIC(CAFImageFileDialog)
public:
    CAFImageFileDialog(BOOL open, LPCSTR defaultExtension, LPCSTR initialFileName, DWORD flags, LPCSTR filter,
                       CWnd* parent, UINT templateId, UINT placeholderId);

    CWnd* CreateViewer() override;
    void OnInitDone() override;
    bool ShowPreview(LPCSTR path) override;
    // One entry with every decoder's patterns, and a PDF entry when PDF is on.
    void BuildOpenFilter(CString& filter) override;
    // One entry per encoder.
    void BuildSaveFilter(CString& filter) override;
    bool WantsAllFilesEntry() override;
    BOOL OnFileNameOK() override;
    UINT GetFileCategory() override;
    // Shows, enables and labels the page buttons for the previewed document.
    virtual void UpdatePageControls();

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    CAFImageViewer* GetViewer() const;
    // The picture the preview shows first (not owned).
    void SetInitialBitmap(Gdiplus::Bitmap* bitmap) { m_initialBitmap = bitmap; }
    void EnablePdf(bool on) { m_pdfEnabled = on ? 1 : 0; }
    bool IsPdfEnabled() const { return m_pdfEnabled != 0; }
    void SetMetafileEntries(bool wmf, bool emf)
    {
        m_listWmf = wmf ? 1 : 0;
        m_listEmf = emf ? 1 : 0;
    }

protected:
    BYTE m_listWmf = 1;
    BYTE m_listEmf = 1;
    BYTE m_pdfEnabled = 0;
    Gdiplus::Bitmap* m_initialBitmap = nullptr;
};
