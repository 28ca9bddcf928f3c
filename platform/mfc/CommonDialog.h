// CCommonDialog: the base of dialogs that a system dialog function runs (the file dialogs). The
// object is attached to the dialog's window by the dialog's hook; OK and Cancel store the data
// and leave the closing to the dialog's own procedure.
#pragma once

#include "mfc/Dialog.h"

class CCommonDialog : public CDialog {
    DECLARE_DYNAMIC(CCommonDialog)
public:
    explicit CCommonDialog(CWnd* pParentWnd) : CDialog(static_cast<UINT>(0), pParentWnd) {}

protected:
    // OK: UpdateData(TRUE), then the dialog's own handling when that worked.
    void OnOK() override;
    // Cancel: the dialog's own handling.
    void OnCancel() override;
};
