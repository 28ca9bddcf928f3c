// CDialog: a dialog from a template (a resource or a template in memory), modal with the
// framework's own loop (idle updates through WM_KICKIDLE) or modeless, with data exchange
// between its controls and member variables (DoDataExchange, UpdateData).
#pragma once

#include "mfc/Wnd.h"
#include "win32/user/Dialog.h"

class CDataExchange;

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Modeless dialogs.
    virtual BOOL Create(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    using CWnd::Create;
    virtual BOOL CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd = nullptr, void* lpDialogInit = nullptr);

    // Modal dialogs: the owner is disabled while the dialog runs. Answers the value given to
    // EndDialog, or -1 when the template cannot be found or the dialog cannot be made.
    BOOL InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd = nullptr, void* lpDialogInit = nullptr);
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    // Moves data between controls and variables through DoDataExchange; FALSE when a
    // validation failed (the user has been told, the control has the focus).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void SetDefID(UINT nID);
    DWORD GetDefID() const;
    void MapDialogRect(LPRECT lpRect) const;
    void SetHelpID(UINT nIDR) { m_nIDHelp = nIDR; }

    // Loads the controls (UpdateData(FALSE)); TRUE lets the dialog put the focus on its first
    // control.
    virtual BOOL OnInitDialog();
    virtual void OnSetFont(CFont* pFont);

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

protected:
    // OK stores the controls (UpdateData(TRUE)) and ends with IDOK when that worked; Cancel ends
    // with IDCANCEL.
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    // A dialog whose template centres it (DS_CENTER, DS_CENTERMOUSE) or places it absolutely
    // (DS_ABSALIGN) is left where it is.
    BOOL CheckAutoCenter() override;
    // The owner of a modal dialog (its top-level window is disabled and remembered).
    HWND PreModal();
    void PostModal();
    BOOL CreateDlgIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, HINSTANCE hInst);
    // The template: from m_lpszTemplateName in the resources, else m_lpDialogTemplate.
    LPCDLGTEMPLATE LoadTemplate(HINSTANCE& hInst) const;

    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT HandleSetFont(WPARAM wParam, LPARAM lParam);
    afx_msg void OnHelp();
    // Help for the dialog: lParam is a help context, 0 for the dialog's help id.
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

    LPCSTR m_lpszTemplateName;
    LPCDLGTEMPLATE m_lpDialogTemplate;
    void* m_lpDialogInit;
    CWnd* m_pParentWnd;
    HWND m_hWndTop;
    UINT m_nIDHelp;

    DECLARE_MESSAGE_MAP()
};

// The dialog procedure of framework dialogs: WM_INITDIALOG calls OnInitDialog.
INT_PTR AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Whether the application handles ID_HELP (the dialogs then show their Help button).
BOOL AfxHelpEnabled();
