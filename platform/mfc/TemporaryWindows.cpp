#include "mfc/Wnd.h"

CWnd* AfxCreateTemporaryWnd(HWND) { return new CWnd; }
