/*
 * Runs a file dialog whose child template holds a placeholder for a preview window. The filter
 * text is set before the dialog runs, the viewer takes over the placeholder during initialisation,
 * and later selection changes send it a path. Derived classes supply the viewer, its display and
 * the filter entries.
 */
#include "framework/dialogs/CAFViewerFileDialog.h"

#include "framework/core/FrameworkUtilities.h"
#include "mfc/AfxDefs.h"

IMPLEMENT_DYNAMIC(CAFViewerFileDialog, CAFFileDialog)

CAFViewerFileDialog::CAFViewerFileDialog(BOOL open, LPCSTR defaultExtension, LPCSTR initialFileName, DWORD flags,
                                         LPCSTR filter, CWnd* parent, UINT templateId, UINT placeholderId)
    : CAFFileDialog(open, defaultExtension, initialFileName, flags | OFN_EXPLORER | OFN_ENABLETEMPLATE, filter, parent),
      m_placeholderId(placeholderId)
{
    // The dialog reads this template because the constructor adds OFN_ENABLETEMPLATE to the
    // caller's flags.
    m_ofn.lpTemplateName = MAKEINTRESOURCEA(templateId);
}

CAFViewerFileDialog::~CAFViewerFileDialog()
{
    // The preview window went with the dialog; a preview that deletes itself then is gone
    // already, any other one is the dialog's to free.
    delete m_preview;
    m_preview = nullptr;
}

INT_PTR CAFViewerFileDialog::DoModalWithFilters(bool buildFilters)
{
    if (buildFilters) {
        CString filter;
        if (m_open) BuildOpenFilter(filter);
        else BuildSaveFilter(filter);
        if (m_open && WantsAllFilesEntry()) {
            CString all;
            all.LoadString(AFX_IDS_ALLFILTER);
            filter.Append(all);
            filter.AppendChar('\0');
            filter.Append("*.*");
            filter.AppendChar('\0');
            ++m_ofn.nMaxCustFilter;
        }
        // The length goes along because the text holds NULs between its parts, so a plain string
        // length would stop after the first name.
        SetFilterText(filter.GetString(), filter.GetLength());
    }
    return CAFFileDialog::DoModal();
}

void CAFViewerFileDialog::OnInitDone()
{
    CAFFileDialog::OnInitDone();
    if (m_placeholderId) {
        delete m_preview;
        m_preview = CreateViewer();
        if (m_preview)
            if (CWnd* placeholder = GetDlgItem(static_cast<int>(m_placeholderId)))
                if (m_preview->SubclassWindow(placeholder->m_hWnd)) OnViewerAttached();
    }
    // Runs even without a placeholder or after a failed subclassing, so an override must check the
    // preview and its window.
    OnViewerReady();
}

void CAFViewerFileDialog::OnSelChange()
{
    CString path = GetPathName();
    // ShowPreview is still called, with an empty path, so an override can clear the preview of the
    // earlier selection.
    if (!IsExistingFile(path)) path.Empty();
    ShowPreview(path);
}

void CAFViewerFileDialog::OnViewerAttached() {}
void CAFViewerFileDialog::OnViewerReady() {}
bool CAFViewerFileDialog::WantsAllFilesEntry() { return true; }
void CAFViewerFileDialog::BuildOpenFilter(CString&) {}
void CAFViewerFileDialog::BuildSaveFilter(CString&) {}
