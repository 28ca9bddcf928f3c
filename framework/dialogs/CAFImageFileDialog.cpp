/*
 * Adds image filters, a preview and page buttons to a file dialog with a viewer. The filter
 * methods take their entries from the image codecs, ShowPreview loads a file into the viewer, and
 * OnCmdMsg turns the page buttons into page changes. UpdatePageControls is called after the
 * initial setup, a load or a page change, so that the buttons and the label match what the viewer
 * holds.
 */
#include "framework/dialogs/CAFImageFileDialog.h"

#include "engine/core/client/CtlImageCodecs.h"
#include "framework/core/CAFWinApp.h"
#include "framework/dialogs/AFDialogStrings.h"
#include "framework/dialogs/AFDocumentService.h"
#include "framework/dialogs/CAFImageViewer.h"

#include <string>

namespace {

// Names of the metafile entries of the codec lists.
constexpr char kWmfName[] = "Windows-Metadatei";
constexpr char kEmfName[] = "Erweiterte Windows-Metadatei";

}  // namespace

IMPLEMENT_DYNAMIC(CAFImageFileDialog, CAFViewerFileDialog)

CAFImageFileDialog::CAFImageFileDialog(BOOL open, LPCSTR defaultExtension, LPCSTR initialFileName, DWORD flags,
                                       LPCSTR filter, CWnd* parent, UINT templateId, UINT placeholderId)
    : CAFViewerFileDialog(open, defaultExtension, initialFileName, flags, filter, parent, templateId, placeholderId)
{
}

// Null when there is no preview or it is another kind of window, so callers have to check.
CAFImageViewer* CAFImageFileDialog::GetViewer() const { return dynamic_cast<CAFImageViewer*>(m_preview); }

CWnd* CAFImageFileDialog::CreateViewer() { return new CAFImageViewer(1, 0); }

void CAFImageFileDialog::OnInitDone()
{
    CAFViewerFileDialog::OnInitDone();
    if (CAFImageViewer* viewer = GetViewer()) {
        if (m_initialBitmap) viewer->SetBitmap(m_initialBitmap, false);
        viewer->SetDocumentMode(m_pdfEnabled);
    }
    UpdatePageControls();
}

bool CAFImageFileDialog::ShowPreview(LPCSTR path)
{
    CAFImageViewer* viewer = GetViewer();
    if (!viewer) return false;
    bool shown = viewer->LoadFile(path);
    // Runs after a failed load too, as the viewer may then hold a different page count or no
    // image.
    UpdatePageControls();
    return shown;
}

void CAFImageFileDialog::BuildOpenFilter(CString& filter)
{
    Gdiplus::CtlImageDecoders decoders(m_listWmf ? kWmfName : nullptr, m_listEmf ? kEmfName : nullptr, 1, 0);
    std::string entry;
    decoders.GetAllExtensions(static_cast<LPCSTR>(AFLoadDialogString(AF_IDS_IMAGE_FILTER)), entry);
    // Appended with an explicit length, because filter strings contain zeros that would end a
    // plain string append early.
    filter.Append(entry.data(), static_cast<int>(entry.size()));
    if (!m_pdfEnabled) return;
    // The shell of this system names no file types; the entry needs the document service.
    if (AFGetPdfService(AF_DOCUMENT_SERVICE_PDF)) {
        filter.Append(AFLoadDialogString(AF_IDS_PDF_FILTER));
        // A filter entry is a description and a pattern, each closed by a zero.
        filter.AppendChar('\0');
        filter.Append("*.pdf");
        filter.AppendChar('\0');
    } else {
        // Switched off for the dialog as a whole, so IsPdfEnabled and a later OnInitDone see that
        // no document service was found.
        m_pdfEnabled = 0;
    }
}

void CAFImageFileDialog::BuildSaveFilter(CString& filter)
{
    Gdiplus::CtlImageEncoders encoders(m_listWmf ? kWmfName : nullptr, m_listEmf ? kEmfName : nullptr, 1, 0);
    std::string entries;
    encoders.GetFilterString(entries);
    filter.Append(entries.data(), static_cast<int>(entries.size()));
}

bool CAFImageFileDialog::WantsAllFilesEntry() { return false; }
// For MFC file dialogs, 0 means that the name is accepted.
BOOL CAFImageFileDialog::OnFileNameOK() { return 0; }
UINT CAFImageFileDialog::GetFileCategory() { return AF_IDS_IMAGE_CATEGORY; }

void CAFImageFileDialog::UpdatePageControls()
{
    if (!m_hWnd) return;
    CAFImageViewer* viewer = GetViewer();
    // No viewer or no image counts as 0 pages, which hides all three controls at the end.
    int pages = viewer && viewer->HasImage() ? viewer->GetPageCount() : 0;
    if (pages) {
        int current = viewer->GetPage();
        if (CWnd* previous = GetDlgItem(AF_IDC_PREVIOUS_PAGE)) previous->EnableWindow(current != 0);
        // Pages count from 0 inside and from 1 in the label. On the last of 3 pages current is 2:
        // 3 < 3 fails, so the next button is disabled and the label reads 3/3.
        if (CWnd* next = GetDlgItem(AF_IDC_NEXT_PAGE)) next->EnableWindow(current + 1 < pages);
        CString text;
        text.Format("%d/%d", current + 1, pages);
        if (CWnd* label = GetDlgItem(AF_IDC_PAGE_TEXT)) label->SetWindowText(text);
    }
    for (UINT id : {AF_IDC_PREVIOUS_PAGE, AF_IDC_NEXT_PAGE, AF_IDC_PAGE_TEXT})
        if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->ShowWindow(pages ? SW_SHOWNA : SW_HIDE);
}

BOOL CAFImageFileDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // With handler info passed, the framework is only asking who would handle the command, so that
    // case goes to the base class and no page is turned.
    if (nCode == CN_COMMAND && !pHandlerInfo && (nID == AF_IDC_PREVIOUS_PAGE || nID == AF_IDC_NEXT_PAGE)) {
        CAFImageViewer* viewer = GetViewer();
        if (viewer && viewer->GetPageCount() != 0) {
            viewer->SetPage(viewer->GetPage() + (nID == AF_IDC_NEXT_PAGE ? 1 : -1));
            UpdatePageControls();
        }
        // Reported as handled even when there is no page to turn, so the base class doesn't see
        // these two commands.
        return TRUE;
    }
    return CAFViewerFileDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
