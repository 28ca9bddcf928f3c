// CtolmDBUIDLL: the database user interface as a module object. The node views reach the folder
// properties dialog through it.
#pragma once

#include "framework/core/CDllHandleOrLib.h"
#include "mfc/StringT.h"

class CWnd;
namespace Gdiplus {
class Bitmap;
}

class CtolmDBUIDLL : public CDllHandleOrLib {
public:
    CtolmDBUIDLL();

    // Asks for a folder's name and picture (ShowFolderPropsDialog with these arguments): the
    // dialog's result, or 0 for a kind that shows none. Name and picture come back; the caller
    // owns the picture.
    INT_PTR EditFolderProperties(CWnd* owner, int kind, CString& name, Gdiplus::Bitmap*& image);
};
