// CAFViewerFileDialog: a file dialog with a preview window in its child template, in place of the
// template's placeholder control. The preview follows the selection.
#pragma once

#include "framework/dialogs/CAFFileDialog.h"

class CAFViewerFileDialog : public CAFFileDialog {
    DECLARE_DYNAMIC(CAFViewerFileDialog)
public:
    // templateId: the child template in the resource module; placeholderId: its control that the
    // preview replaces (0: no preview).
    CAFViewerFileDialog(BOOL open, LPCSTR defaultExtension, LPCSTR initialFileName, DWORD flags, LPCSTR filter,
                        CWnd* parent, UINT templateId, UINT placeholderId);
    ~CAFViewerFileDialog() override;

    // Fills the filter with BuildOpenFilter or BuildSaveFilter first when asked; an open dialog
    // then also offers all files.
    INT_PTR DoModalWithFilters(bool buildFilters) override;
    // Makes the preview in place of the placeholder.
    void OnInitDone() override;
    // Previews the selected file (nothing for a name that is not an existing file).
    void OnSelChange() override;

    virtual void OnViewerAttached();
    virtual void OnViewerReady();
    virtual bool WantsAllFilesEntry();
    // Append entries: a name, NUL, the patterns, NUL.
    virtual void BuildOpenFilter(CString& filter);
    virtual void BuildSaveFilter(CString& filter);
    virtual CWnd* CreateViewer() = 0;
    virtual bool ShowPreview(LPCSTR path) = 0;

    CWnd* GetPreview() const { return m_preview; }

protected:
    UINT m_placeholderId;
    CWnd* m_preview = nullptr;
};
