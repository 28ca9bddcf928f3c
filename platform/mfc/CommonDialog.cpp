/*
 * Default hands OK and Cancel to the dialog's own procedure.
 */
#include "mfc/CommonDialog.h"

IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)

void CCommonDialog::OnOK()
{
    if (!UpdateData(TRUE)) return;
    Default();
}

void CCommonDialog::OnCancel() { Default(); }
