/*
 * Names the module to its base class and passes folder requests on to ShowFolderPropsDialog, whose
 * arguments come in another order.
 */
#include "framework/dialogs/CtolmDBUIDLL.h"

#include "framework/dialogs/CDBNewFolderPropsDlg.h"

CtolmDBUIDLL::CtolmDBUIDLL() : CDllHandleOrLib("tolmDBUI.dll", false) {}

INT_PTR CtolmDBUIDLL::EditFolderProperties(CWnd* owner, int kind, CString& name, Gdiplus::Bitmap*& image)
{
    return ShowFolderPropsDialog(kind, owner, image, name);
}
