// CAFFileDialog: the framework's open and save dialog over the common dialog functions, explorer
// style with a hook. It takes a '|'-separated filter ("QRB-Objekte|*.qrb||"), keeps a file buffer
// for long names, disables its owner while it runs, remembers the last file of a file category in
// the settings file (section "FileCategory") and starts the next dialog of that category in the
// same folder, and hands the explorer notifications to virtual operations.
//
// The object is attached to the hook's window, the explorer dialog's child dialog; the explorer
// dialog itself is its parent.
#pragma once

#include "comdlg/CommDlg.h"
#include "mfc/CommonDialog.h"

class CAFFileDialog;

// Watches a file dialog (no component of this program sets one).
struct IAFFileDialogListener {
    // Every WM_NOTIFY, before the dialog handles it.
    virtual void OnDialogNotify(CAFFileDialog* dialog, NMHDR* notification, WPARAM wParam, LRESULT* result) = 0;
    // Every WM_SIZE, after the default processing.
    virtual void OnDialogSize(CAFFileDialog* dialog, UINT type, int cx, int cy) = 0;
    // A command; true when the listener handled it.
    virtual bool OnDialogCmdMsg(CAFFileDialog* dialog, UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) = 0;

protected:
    ~IAFFileDialogListener() = default;
};

// Characters of the file buffer, the terminator included.
constexpr DWORD AF_FILE_BUFFER_SIZE = 92160;
// Help ids of the open and the save dialog.
constexpr UINT AF_HELP_OPEN_DIALOG = 28676;
constexpr UINT AF_HELP_SAVE_DIALOG = 28677;
// The settings section of the remembered files, and the option that switches the memory on.
constexpr char AF_FILE_CATEGORY_SECTION[] = "FileCategory";
constexpr UINT AF_OPTION_FOLDER_MEMORY = 25;

class CAFFileDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CAFFileDialog)
public:
    // flags: OFN_* (OFN_EXPLORER, OFN_ENABLEHOOK and OFN_ENABLESIZING are added); filter: pairs
    // of name and patterns separated by '|' and ended by "||", or null.
    CAFFileDialog(BOOL open, LPCSTR defaultExtension = nullptr, LPCSTR initialFileName = nullptr,
                  DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr, CWnd* parent = nullptr);
    ~CAFFileDialog() override;

    // IDOK when the user chose a file, IDCANCEL otherwise.
    INT_PTR DoModal() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    virtual INT_PTR DoModalWithFilters(bool buildFilters);
    // The answer to a sharing violation (0: the dialog's default).
    virtual UINT OnShareViolation(LPCSTR path);
    // 0 accepts the chosen name.
    virtual BOOL OnFileNameOK();
    // Centres the explorer dialog over its owner.
    virtual void OnInitDone();
    virtual void OnSelChange();
    virtual void OnFolderChange();
    virtual void OnTypeChange();
    // The string id that names the dialog's file category (0: no folder memory).
    virtual UINT GetFileCategory();
    // Starts in the folder of the category's last file.
    virtual void BeforeShow();
    // Remembers the chosen file for the category.
    virtual void AfterShow(BOOL result);

    // While the dialog is open the current selection, else the chosen file.
    CString GetPathName() const;
    OPENFILENAMEA& GetOFN() { return m_ofn; }
    const char* GetFileBuffer() const { return m_fileBuffer; }
    // The filter as the common dialog gets it: names and patterns each ended by NUL.
    const CString& GetFilterText() const { return m_filter; }
    void SetCategory(UINT category) { m_category = category; }
    void SetListener(IAFFileDialogListener* listener) { m_listener = listener; }
    BOOL IsOpenDialog() const { return m_open != 0; }

protected:
    // Takes a '|'-separated filter.
    void SetFilter(LPCSTR filter);
    // Takes a filter whose entries are already NUL-separated (`length` characters).
    void SetFilterText(const char* text, int length);
    UINT categoryId();
    CString categoryKey();

    afx_msg void OnSize(UINT type, int cx, int cy);

    int m_open;
    CString m_filter;
    char m_fileTitle[64];
    OPENFILENAMEA m_ofn;
    char* m_fileBuffer;
    int m_reserved = 0;
    UINT m_category = 0;
    CString m_initialFolder;
    IAFFileDialogListener* m_listener = nullptr;
    CString m_defaultExtension;

    DECLARE_MESSAGE_MAP()
};

// The hook of the framework's file dialogs: attaches the waiting CAFFileDialog to the hook's
// window and runs its initialisation.
UINT_PTR AFFileDialogHook(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
