/*
 * Makes a new framework object for a window handle, choosing its type by the name of the window's
 * class; a name outside the table gives a plain CWnd. The object is returned without the handle,
 * so the caller has to bind the two.
 */
#include "mfc/Button.h"
#include "mfc/ComboBox.h"
#include "mfc/Edit.h"
#include "mfc/ListBox.h"
#include "mfc/ListCtrl.h"
#include "mfc/ProgressCtrl.h"
#include "mfc/ScrollBar.h"
#include "mfc/SliderCtrl.h"
#include "mfc/SpinButtonCtrl.h"
#include "mfc/Static.h"
#include "mfc/TabCtrl.h"
#include "mfc/ToolTipCtrl.h"
#include "mfc/TreeCtrl.h"
#include "win32/kernel/CodePage.h"
#include "win32/user/WindowClass.h"

CWnd* AfxCreateTemporaryWnd(HWND hWnd)
{
    // A control's window gets an object of the control's class: code that takes the window of a
    // dialog item as a CButton or CComboBox then holds one.
    struct Mapping {
        const char* windowClass;
        // Has to be a class derived from CWnd: what CreateObject returns is cast without a check.
        CRuntimeClass* objectClass;
    };
    static const Mapping mappings[] = {
        {"Button", RUNTIME_CLASS(CButton)},       {"Static", RUNTIME_CLASS(CStatic)},
        {"Edit", RUNTIME_CLASS(CEdit)},           {"ComboBox", RUNTIME_CLASS(CComboBox)},
        {"ListBox", RUNTIME_CLASS(CListBox)},     {"ComboLBox", RUNTIME_CLASS(CListBox)},
        {"ScrollBar", RUNTIME_CLASS(CScrollBar)},
        {WC_LISTVIEW, RUNTIME_CLASS(CListCtrl)},  {WC_TREEVIEW, RUNTIME_CLASS(CTreeCtrl)},
        {WC_TABCONTROL, RUNTIME_CLASS(CTabCtrl)}, {TOOLTIPS_CLASS, RUNTIME_CLASS(CToolTipCtrl)},
        {UPDOWN_CLASS, RUNTIME_CLASS(CSpinButtonCtrl)}, {PROGRESS_CLASS, RUNTIME_CLASS(CProgressCtrl)},
        {TRACKBAR_CLASS, RUNTIME_CLASS(CSliderCtrl)},
    };
    // A longer name is cut to 63 characters, which still matches no entry.
    char name[64];
    // A null handle or a failed name query skips the search and ends at the plain CWnd.
    if (hWnd && ::GetClassNameA(hWnd, name, sizeof name) > 0)
        for (const Mapping& m : mappings)
            if (_stricmp(name, m.windowClass) == 0) return static_cast<CWnd*>(m.objectClass->CreateObject());
    return new CWnd;
}
