// CAFExternalFocusBarDlg: the small floating dialog beside a framework dialog that holds the
// dialog's focus bar. Its grip shows and hides it and keeps it next to the dialog.
#pragma once

#include "framework/dialogs/CAFDialogImpl.h"

class CAFFocusbar;

inline constexpr UINT AF_IDD_EXTERNAL_FOCUSBAR = 2216;

class CAFExternalFocusBarDlg : public CAFDialogImpl {
public:
    // toolbarResourceId: the "AFTOOLBAR" resource of the bar; ownerDialog: the dialog it mirrors.
    CAFExternalFocusBarDlg(UINT templateId, UINT toolbarResourceId, CWnd* ownerDialog);
    ~CAFExternalFocusBarDlg() override;

    CAFFocusbar* GetBar() const { return m_bar; }
    CWnd* GetOwnerDialog() const { return m_ownerDialog; }
    UINT GetToolbarResourceId() const { return m_toolbarResourceId; }

    BOOL OnInitDialog() override;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    // "EFBGetOwner": the owner dialog through the pointer in wParam.
    afx_msg LRESULT OnGetOwner(WPARAM wParam, LPARAM lParam);

    CAFFocusbar* m_bar = nullptr;
    UINT m_toolbarResourceId;
    CWnd* m_ownerDialog;

    DECLARE_MESSAGE_MAP()
};
