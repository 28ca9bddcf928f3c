// Registration of the common-control classes. The program calls InitCommonControls(Ex) before
// it makes its first control, which also keeps every control of this library linked in.
#include "comctl/ControlClasses.h"

#include "comctl/CommCtrl.h"

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    using namespace korvelin::comctl;
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    DWORD icc = init->dwICC;
    bool ok = true;
    if (icc & ICC_LISTVIEW_CLASSES) ok = RegisterListView() && RegisterHeader() && ok;
    if (icc & ICC_TREEVIEW_CLASSES) ok = RegisterTreeView() && RegisterToolTip() && ok;
    if (icc & ICC_BAR_CLASSES) ok = RegisterTrackbar() && RegisterToolTip() && ok;
    if (icc & ICC_TAB_CLASSES) ok = RegisterTabControl() && RegisterToolTip() && ok;
    if (icc & ICC_UPDOWN_CLASS) ok = RegisterUpDown() && ok;
    if (icc & ICC_PROGRESS_CLASS) ok = RegisterProgressBar() && ok;
    return ok ? TRUE : FALSE;
}

void InitCommonControls()
{
    INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&init);
}
