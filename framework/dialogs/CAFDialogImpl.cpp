/*
 * Runs a dialog made of registered child controls: objects are queued with their ids, bound to the
 * template's windows on the first data exchange, and from then on read, written and checked
 * through registered window messages sent to those windows. Removals, hiding and fitting happen in
 * OnInitDialog, ahead of the base class's own initialisation. The registry m_controls is shared by
 * data exchange, validation and the stored contents, and its order is the order in which controls
 * are asked. Mouse input and special keys the dialog does not use itself are passed up to its
 * parent window. The background is a single colour or a cached bitmap built from the parent's
 * background and the dialog's images, and the cache is dropped when the size or the overlay
 * changes.
 */
#include "framework/dialogs/CAFDialogImpl.h"

#include "engine/core/client/ImageUtilities.h"
#include "framework/core/CAFWinApp.h"
#include "framework/core/IABScope.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/AFDialogStrings.h"
#include "framework/dialogs/CAFCheckBox.h"
#include "framework/dialogs/CAFLongEdit.h"
#include "framework/dialogs/CAFStringEdit.h"
#include "framework/dialogs/CAFUFloatEdit.h"
#include "framework/dialogs/CAFStatic.h"
#include "framework/dialogs/FrameworkDialogLinks.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/DC.h"
#include "mfc/DataExchange.h"
#include "mfc/WinApp.h"
#include "win32/controls/Button.h"
#include "win32/kernel/CodePage.h"
#include "win32/user/DialogManager.h"
#include "win32/user/Focus.h"
#include "win32/user/Input.h"
#include "win32/user/WindowClass.h"
#include "win32/user/WindowTree.h"

#include <algorithm>
#include <cstring>

namespace {

// RegisterWindowMessage gives the same number for the same string for the whole Windows session,
// so windows agree on these messages without sharing constants. The numbers are known at run time
// only, so they can't be case labels, and ON_REGISTERED_MESSAGE keeps the address of the variable,
// which therefore has to live as long as the message map.
const UINT wmUpdateData = ::RegisterWindowMessageA(AFMSG_UPDATE_DATA);
const UINT wmSaveOrLoad = ::RegisterWindowMessageA(AFMSG_SAVE_OR_LOAD);
const UINT wmUpdateDisplay = ::RegisterWindowMessageA(AFMSG_UPDATE_DISPLAY);
const UINT wmDlgOkToClose = ::RegisterWindowMessageA(AFMSG_DLG_OK_TO_CLOSE);
const UINT wmParentIsDlgCont = ::RegisterWindowMessageA(AFMSG_PARENT_IS_DLG_CONT);
const UINT wmIsDialogImpl = ::RegisterWindowMessageA(AFMSG_ISDIALOGIMPL);
const UINT wmDrawChildBackground = ::RegisterWindowMessageA(AFMSG_DRAW_CHILD_BACKGROUND);
const UINT wmDialogSpecialKey = ::RegisterWindowMessageA(AFMSG_DIALOGSPECIALKEY);
const UINT wmNoDialogSpecialKey = ::RegisterWindowMessageA(AFMSG_NO_DIALOGSPECIALKEY);
const UINT wmWasSubclassed = ::RegisterWindowMessageA(AFMSG_WAS_SUBCLASSED);
const UINT wmScreenPosChanged = ::RegisterWindowMessageA(AFMSG_SCREENPOS_CHANGED);
const UINT wmFbgRealign = ::RegisterWindowMessageA(AFMSG_FBG_REALIGN);
const UINT wmNoAmbientMaterial = ::RegisterWindowMessageA(AFMSG_NO_AMBIENT_MATERIAL);
const UINT wmUpdateWizard = ::RegisterWindowMessageA(AFMSG_UPDATE_WIZARD);
const UINT wmEditFocusChanged = ::RegisterWindowMessageA(AFMSG_EDIT_FOCUS_CHANGED);
const UINT wmCheckBoxStatusChanged = ::RegisterWindowMessageA(AFMSG_CHECK_BOX_STATUS_CHANGED);
const UINT wmComboBoxChanged = ::RegisterWindowMessageA(AFMSG_COMBO_BOX_CHANGED);
const UINT wmComboBoxFocusChanged = ::RegisterWindowMessageA(AFMSG_COMBO_BOX_FOCUS_CHANGED);
const UINT wmRadioStatusChanged = ::RegisterWindowMessageA(AFMSG_RADIO_STATUS_CHANGED);
const UINT wmCmdUI = ::RegisterWindowMessageA(AFMSG_CMD_UI);
const UINT wmDcIsDialogContainer = ::RegisterWindowMessageA(AFMSG_DC_IS_DIALOG_CONTAINER);
const UINT wmDcBandIsStandard = ::RegisterWindowMessageA(AFMSG_DC_BAND_IS_STANDARD);

// An image id of 1 passed to the constructor or to SetOverlayImage stands for these defaults; 0
// stands for no image.
constexpr UINT kDefaultBackgroundImage = 3248;
constexpr UINT kDefaultOverlayImage = 3249;
constexpr UINT kLoadContentsCommand = 2126;
constexpr UINT kSaveContentsCommand = 2127;
constexpr UINT kContentsCommand = 2134;
constexpr UINT kFocusbarFeature = 135;
constexpr UINT kRelayoutMessage = WM_USER + 282;

// Id 0 gives null, which the painting code takes as "no image". The pointer is borrowed, so the
// dialog must not delete it.
Gdiplus::Bitmap* sharedImage(UINT id) { return id ? AFGetSharedImage(id) : nullptr; }

// The bounding rectangle of all child windows (visible or not) in the dialog's client area.
RECT childrenBounds(HWND dialog)
{
    RECT box{0, 0, 0, 0};
    bool any = false;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        // The first child is copied, the others are joined to it. UnionRect ignores an empty
        // rectangle, so a later child without width or height does not stretch the box. A dialog
        // without children gives 0, 0, 0, 0.
        if (!any) {
            box = r;
            any = true;
        } else {
            ::UnionRect(&box, &box, &r);
        }
    }
    return box;
}

// Shifts the children by dx and dy in client coordinates. SWP_NOZORDER keeps the sibling order,
// which the walk by GW_HWNDNEXT depends on, and SWP_NOREDRAW leaves the repainting to a later
// step.
void moveChildren(HWND dialog, int dx, int dy)
{
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        ::SetWindowPos(child, nullptr, r.left + dx, r.top + dy, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
}

bool classIs(HWND hwnd, const char* name)
{
    // The buffer starts zeroed, so if GetClassName fails the name is empty and matches none of the
    // class names asked for here.
    char cls[64] = {};
    ::GetClassNameA(hwnd, cls, sizeof cls);
    return _stricmp(cls, name) == 0;
}

}  // namespace

bool IsDialogContainerWindow(HWND window)
{
    // A window that does not know the message answers 0 through DefWindowProc and so counts as no
    // container.
    return window && ::SendMessageA(window, wmDcIsDialogContainer, 0, 0) != 0;
}

// Asks the window itself instead of casting its object. The answer is a handle, which is looked up
// in MFC's permanent map; that map belongs to the thread, so a dialog of another thread gives
// null, as does a window that leaves the message unanswered.
CAFDialogImpl* QueryDialogImpl(CWnd* window)
{
    if (!window || !window->m_hWnd) return nullptr;
    HWND answer = reinterpret_cast<HWND>(window->SendMessage(wmIsDialogImpl, 0, 0));
    if (!answer) return nullptr;
    return dynamic_cast<CAFDialogImpl*>(CWnd::FromHandlePermanent(answer));
}

IMPLEMENT_DYNAMIC(CAFDialogImpl, CAFDialogBase)

BEGIN_MESSAGE_MAP(CAFDialogImpl, CAFDialogBase)
    ON_REGISTERED_MESSAGE(wmUpdateDisplay, &CAFDialogImpl::OnUpdateDisplay)
    ON_REGISTERED_MESSAGE(wmDlgOkToClose, &CAFDialogImpl::OnDlgOkToClose)
    ON_REGISTERED_MESSAGE(wmIsDialogImpl, &CAFDialogImpl::OnIsDialogImpl)
    ON_REGISTERED_MESSAGE(wmDrawChildBackground, &CAFDialogImpl::OnDrawChildBackground)
    ON_REGISTERED_MESSAGE(wmDcBandIsStandard, &CAFDialogImpl::OnBandIsStandard)
    ON_REGISTERED_MESSAGE(wmScreenPosChanged, &CAFDialogImpl::OnScreenPosChanged)
    ON_REGISTERED_MESSAGE(wmNoAmbientMaterial, &CAFDialogImpl::OnNoAmbientMaterial)
    ON_REGISTERED_MESSAGE(wmEditFocusChanged, &CAFDialogImpl::OnFocusChangedMessage)
    ON_REGISTERED_MESSAGE(wmCheckBoxStatusChanged, &CAFDialogImpl::OnCheckBoxMessage)
    ON_REGISTERED_MESSAGE(wmComboBoxFocusChanged, &CAFDialogImpl::OnComboFocusMessage)
    ON_REGISTERED_MESSAGE(wmComboBoxChanged, &CAFDialogImpl::OnComboChangedMessage)
    ON_REGISTERED_MESSAGE(wmRadioStatusChanged, &CAFDialogImpl::OnRadioMessage)
    ON_REGISTERED_MESSAGE(wmCmdUI, &CAFDialogImpl::OnCmdUIMessage)
    ON_REGISTERED_MESSAGE(wmDialogSpecialKey, &CAFDialogImpl::OnDialogSpecialKey)
    ON_MESSAGE(WM_PRINTCLIENT, &CAFDialogImpl::OnPrintClientMessage)
    ON_WM_MOUSEMOVE()
    ON_WM_SETCURSOR()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_HELPINFO()
    ON_COMMAND(IDHELP, &CAFDialogImpl::OnHelpCommand)
    ON_COMMAND(kLoadContentsCommand, &CAFDialogImpl::OnLoadContentsCommand)
    ON_COMMAND(kSaveContentsCommand, &CAFDialogImpl::OnSaveContentsCommand)
    ON_COMMAND(kContentsCommand, &CAFDialogImpl::OnContentsCommandMsg)
END_MESSAGE_MAP()

CAFDialogImpl::CAFDialogImpl(UINT templateId, CWnd* parent, IABScope* scope, UINT backgroundImageId, UINT stripImageId,
                             UINT overlayImageId)
    : CAFDialogBase(templateId, parent), m_templateId(templateId)
{
    // The destructor releases m_scope once, whichever branch set it. A scope passed in by the
    // caller therefore gets a reference of its own here, and the caller keeps the one it has.
    if (scope) {
        scope->AddRef();
        m_scope = scope;
    } else if (CAFWinApp* app = AFGetApp()) {
        m_scope = app->GetFormulaScope();
    }
    m_backgroundImage = sharedImage(backgroundImageId == 1 ? kDefaultBackgroundImage : backgroundImageId);
    // There is no default strip, so 0 and 1 both mean none here, unlike the other two images.
    m_stripImage = stripImageId > 1 ? sharedImage(stripImageId) : nullptr;
    // Keeps the id as requested: 1 stays 1 and is not turned into the default image's id.
    // SetOverlayImage compares against it, so asking for 1 again is recognised as no change.
    m_overlayImageId = overlayImageId;
    m_overlayImage = sharedImage(overlayImageId == 1 ? kDefaultOverlayImage : overlayImageId);
}

CAFDialogImpl::~CAFDialogImpl()
{
    // A control the dialog never attached has no window that could delete it.
    for (AFControlEntry& entry : m_controls)
        if (!entry.window && entry.control && !entry.control->m_hWnd) delete entry.control;
    m_controls.clear();
    discardComposite();
    if (m_scope) m_scope->Release();
    m_scope = nullptr;
    if (m_grip) AFDeleteFocusbarGrip(m_grip);
    m_grip = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------------------------

CWnd* CAFDialogImpl::AddControl(CWnd* control, int controlId)
{
    if (!control) return nullptr;
    // The entry has no window until attachControls has bound it. Until then the object belongs to
    // the dialog, whose destructor deletes it, so it must come from new. Duplicate ids are not
    // checked.
    m_controls.push_back(AFControlEntry{control, controlId, 0});
    return control;
}

CAFCheckBox* CAFDialogImpl::AddCheckBox(void* field, int controlId, const int* idsWhenUnchecked,
                                        const int* idsWhenChecked, bool showHideMode)
{
    auto* box = new CAFCheckBox(field, idsWhenUnchecked, idsWhenChecked, showHideMode, false, false);
    AddControl(box, controlId);
    return box;
}

CAFStringEdit* CAFDialogImpl::AddStringEdit(CString* string, int controlId, int textLimit)
{
    auto* edit = new CAFStringEdit(string, textLimit);
    AddControl(edit, controlId);
    return edit;
}

CAFLongEdit* CAFDialogImpl::AddLongEdit(int* value, int controlId, int textLimit)
{
    auto* edit = new CAFLongEdit(value);
    edit->SetTextLimit(textLimit);
    AddControl(edit, controlId);
    return edit;
}

CAFUFloatEdit* CAFDialogImpl::AddUnitFloatEdit(int unit, float* value, int controlId, int decimals)
{
    auto* edit = new CAFUFloatEdit(unit, value, decimals);
    AddControl(edit, controlId);
    return edit;
}

// Entries that were not attached yet stay in the registry, since no window will delete their
// objects and the destructor still has to. GetControl looks for the window and not for the entry,
// so erasing first does not hide the control from the call that destroys it.
void CAFDialogImpl::RemoveControlNow(int controlId)
{
    // The control deletes itself with its window: the registry must not keep it.
    m_controls.erase(std::remove_if(m_controls.begin(), m_controls.end(),
                                    [controlId](const AFControlEntry& e) { return e.controlId == controlId && e.window; }),
                     m_controls.end());
    if (CWnd* control = GetControl(static_cast<UINT>(controlId))) control->DestroyWindow();
}

LRESULT CAFDialogImpl::SendUpdateData(int controlId, WPARAM wParam, LPARAM lParam)
{
    // A missing control and a control that answers 0 look the same to the caller.
    CWnd* control = GetControl(static_cast<UINT>(controlId));
    return control ? control->SendMessage(wmUpdateData, wParam, lParam) : 0;
}

void CAFDialogImpl::QueueControlAction(int controlId, int action)
{
    // The action has to wait because the control has no window before the dialog is created.
    // applyQueuedActions carries the queue out in the order it was filled.
    m_queuedActions.push_back(AFControlAction{controlId, action});
}
void CAFDialogImpl::DisableControlOnInit(int controlId) { QueueControlAction(controlId, AF_ACTION_DISABLE); }
void CAFDialogImpl::HideControlOnInit(int controlId) { QueueControlAction(controlId, AF_ACTION_HIDE); }
void CAFDialogImpl::RemoveControlOnInit(int controlId) { QueueControlAction(controlId, AF_ACTION_REMOVE); }
void CAFDialogImpl::OnBeforeAttachControls() {}

IABScope* CAFDialogImpl::GetScope()
{
    // Hands out a counted reference: the caller has to release it. Without a scope the result is
    // null.
    if (m_scope) m_scope->AddRef();
    return m_scope;
}

bool CAFDialogImpl::IsNoAmbientMaterial() { return false; }

HWND CAFDialogImpl::entryWindow(const AFControlEntry& entry) const
{
    // Once an entry is attached, the stored handle alone is trusted to tell whether the control
    // still exists. The object may have deleted itself together with its window, so its pointer is
    // not read in that case.
    if (entry.window) return ::IsWindow(entry.window) ? entry.window : nullptr;
    return entry.control ? entry.control->m_hWnd : nullptr;
}

bool CAFDialogImpl::isRegisteredWindow(HWND hwnd) const
{
    for (const AFControlEntry& entry : m_controls)
        if (entry.window == hwnd || (entry.control && entry.control->m_hWnd == hwnd && !entry.window)) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Attaching and data exchange
// ---------------------------------------------------------------------------------------------

void CAFDialogImpl::attachControls()
{
    // DoDataExchange comes here on each exchange, but the binding may happen only once.
    if (m_controlsAttached) return;
    // This is the last moment for a derived dialog to register controls that get bound. It has to
    // come before the loop, which holds references into m_controls that an insertion would
    // invalidate.
    OnBeforeAttachControls();
    for (AFControlEntry& entry : m_controls) {
        // A control that already has a window, for example one created by hand, is left as it is;
        // entryWindow then finds it through the object.
        if (!entry.control || entry.control->m_hWnd) continue;
        // If the template has no item with this id, the entry keeps a null window. Data exchange,
        // validation and stored contents then skip it, and the destructor deletes the object.
        if (entry.control->SubclassDlgItem(static_cast<UINT>(entry.controlId), this)) {
            entry.window = entry.control->m_hWnd;
            entry.control->SendMessage(wmWasSubclassed, 0, 0);
        }
    }
    for (UINT id : {kLoadContentsCommand, kSaveContentsCommand}) {
        CWnd* item = GetDlgItem(static_cast<int>(id));
        if (!item) continue;
        CString full = AFLoadDialogString(id);
        CString text;
        // Such strings can hold two parts separated by a line break, and the button shows the
        // first: "Load\nLoad stored values" gives "Load". An empty first part falls back to the
        // whole string, and an empty string leaves the template's text in place.
        if (!AfxExtractSubString(text, full, 0, '\n') || text.IsEmpty()) text = full;
        if (!text.IsEmpty()) item->SetWindowText(text);
    }
    m_controlsAttached = 1;
    if (AFIsFeatureEnabled(kFocusbarFeature) && !m_grip && m_templateId != 0) m_grip = AFCreateFocusbarGrip(this);
    // Has to follow the loop above: registered statics are told apart by the handles stored there,
    // and would otherwise be taken over by a CAFStatic.
    makeStaticsTransparent();
}

void CAFDialogImpl::makeStaticsTransparent()
{
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        // Subclassing a window that already has a C++ object would bind two objects to one handle,
        // so those are passed over.
        if (isRegisteredWindow(child) || CWnd::FromHandlePermanent(child)) continue;
        bool isStatic = classIs(child, "Static");
        // An unnamed item: -1, or 0xFFFF where the template keeps 16-bit ids.
        int id = ::GetDlgCtrlID(child);
        // The low 16 bits of the style hold the button styles, and they must equal BS_GROUPBOX (7)
        // exactly. 0x50000007 gives 7 and matches; 0x50000107, with an alignment flag added, gives
        // 0x107 and does not. A group box with an id of its own is left alone too.
        bool isGroup = classIs(child, "Button") && (::GetWindowLongA(child, GWL_STYLE) & 0xFFFF) == BS_GROUPBOX &&
                       (id == -1 || id == 0xFFFF);
        if (!isStatic && !isGroup) continue;
        auto* text = new CAFStatic;
        if (text->SubclassWindow(child)) {
            m_ownedStatics.push_back(text);
        } else {
            delete text;
        }
    }
}

void CAFDialogImpl::DoDataExchange(CDataExchange* pDX)
{
    // Binding comes first, because UpdateData skips entries that have no window. The two-argument
    // UpdateData called next is this class's own, which sends messages; it does not come back to
    // DoDataExchange as CWnd::UpdateData would.
    attachControls();
    UpdateData(pDX->m_bSaveAndValidate, FALSE);
}

BOOL CAFDialogImpl::UpdateData(BOOL save, BOOL silent)
{
    if (!m_hWnd) return TRUE;
    // Bit 0 asks the control to save its value, and without it the control loads; bit 1 asks it to
    // stay silent. A silent save is therefore 3, the value StoreControlValue sends.
    WPARAM flags = (save ? 1 : 0) | (silent ? 2 : 0);
    BOOL result = TRUE;
    // A control may change the registry (a dependent removed): work on a copy.
    std::vector<AFControlEntry> entries = m_controls;
    for (const AFControlEntry& entry : entries) {
        // Looked up again for each entry of the copy, because a control asked earlier may have
        // destroyed this one in the meantime.
        HWND window = entryWindow(entry);
        if (!window) continue;
        // IsWindowVisible also looks at the ancestors, so while the dialog itself is still hidden
        // all its controls take the other branch: they are asked silently and their answers do not
        // count. The result then stays TRUE.
        if (::IsWindowVisible(window)) {
            result &= ::SendMessageA(window, wmUpdateData, flags, reinterpret_cast<LPARAM>(m_scope)) ? TRUE : FALSE;
            // A save that may report errors ends at the first refusal, so the controls after it
            // are not asked. Loads and silent saves go through the whole list and collect the
            // answers.
            if (save && !silent && !result) break;
        } else {
            ::SendMessageA(window, wmUpdateData, flags | 2, reinterpret_cast<LPARAM>(m_scope));
        }
    }
    return result;
}

// Sends flag 1, a save that is not silent, to hidden controls as well, and their refusal counts.
// That is the difference from UpdateData(TRUE, FALSE), which ignores what hidden controls answer.
// Controls ahead of the refusing one have already been told to save.
bool CAFDialogImpl::Validate()
{
    std::vector<AFControlEntry> entries = m_controls;
    for (const AFControlEntry& entry : entries) {
        HWND window = entryWindow(entry);
        if (!window) continue;
        if (!::SendMessageA(window, wmUpdateData, 1, reinterpret_cast<LPARAM>(m_scope))) return false;
    }
    return true;
}

LRESULT CAFDialogImpl::StoreControlValue(CWnd* control, LPARAM)
{
    // 3 is save plus silent. No scope goes along, since lParam is 0.
    return control && control->m_hWnd ? control->SendMessage(wmUpdateData, 3, 0) : 0;
}

void CAFDialogImpl::OnControlChanged(CWnd*, LPARAM) {}

LRESULT CAFDialogImpl::OnUpdateDisplay(WPARAM wParam, LPARAM lParam)
{
    CWnd* control = reinterpret_cast<CWnd*>(wParam);
    // The value is stored before OnControlChanged, so that an override sees the new value in the
    // bound field. The control may be null, which means a general refresh with nothing to store.
    if (control) StoreControlValue(control, 0);
    OnControlChanged(control, lParam);
    return 0;
}

// Both answers differ from 0, because 0 is what a window gives that does not handle the message.
LRESULT CAFDialogImpl::OnDlgOkToClose(WPARAM, LPARAM) { return Validate() ? 1 : 2; }

LRESULT CAFDialogImpl::OnIsDialogImpl(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hWnd); }

bool CAFDialogImpl::IgnoreCloseCommand(UINT, CWnd* button) { return button == nullptr; }

void CAFDialogImpl::OnOK()
{
    // The dialog manager sends IDOK for Enter even when the dialog has no such button. With the
    // default IgnoreCloseCommand a missing OK button means that Enter does not close the dialog.
    if (IgnoreCloseCommand(IDOK, GetControl(IDOK))) return;
    if (Validate()) CAFDialogBase::OnOK();
}

void CAFDialogImpl::OnCancel()
{
    // Escape arrives as IDCANCEL in the same way, so a dialog without a Cancel button stays open.
    if (!GetControl(IDCANCEL)) return;
    CAFDialogBase::OnCancel();
}

// ---------------------------------------------------------------------------------------------
// Stored contents
// ---------------------------------------------------------------------------------------------

void CAFDialogImpl::GetContentsSection(CString& section) { section.Format("Defaul Dlg Contents %x", m_templateId); }

bool CAFDialogImpl::SaveContents()
{
    CWinApp* app = AfxGetApp();
    if (!app) return true;
    CString section;
    GetContentsSection(section);
    for (const AFControlEntry& entry : m_controls) {
        // The flag keeps a control out of both saving and loading.
        if (entry.flags & AF_CONTROL_NO_CONTENTS) continue;
        HWND window = entryWindow(entry);
        if (!window) continue;
        CString text;
        ::SendMessageA(window, wmSaveOrLoad, 1, reinterpret_cast<LPARAM>(&text));
        // An empty answer is not written, so the key keeps whatever an earlier save put there.
        // LoadContents treats an empty value as absent too.
        if (text.IsEmpty()) continue;
        CString key;
        // Section and key are built from hexadecimal ids: control 1001 of template 420 is stored
        // as CV3e9 in the section ending in 1a4. LoadContents has to use the same formats, and
        // changing either one makes values stored before unreachable.
        key.Format("CV%x", static_cast<UINT>(entry.controlId));
        app->WriteProfileString(section, key, text);
    }
    return true;
}

bool CAFDialogImpl::LoadContents()
{
    CWinApp* app = AfxGetApp();
    CString section;
    GetContentsSection(section);
    std::vector<AFControlEntry> entries = m_controls;
    for (const AFControlEntry& entry : entries) {
        if (!app || (entry.flags & AF_CONTROL_NO_CONTENTS)) continue;
        HWND window = entryWindow(entry);
        if (!window) continue;
        CString key;
        key.Format("CV%x", static_cast<UINT>(entry.controlId));
        CString value = app->GetProfileString(section, key, "");
        if (!value.IsEmpty()) ::SendMessageA(window, wmSaveOrLoad, 0, reinterpret_cast<LPARAM>(&value));
    }
    // One call after the whole set is loaded, so dependent controls are worked out from complete
    // data. The control is null here, which overrides have to accept. It also runs when there is
    // no application object and nothing was loaded.
    OnControlChanged(nullptr, 0);
    return true;
}

bool CAFDialogImpl::OnContentsCommand() { return false; }
void CAFDialogImpl::OnLoadContentsCommand() { LoadContents(); }
void CAFDialogImpl::OnSaveContentsCommand() { SaveContents(); }
void CAFDialogImpl::OnContentsCommandMsg() { OnContentsCommand(); }

// ---------------------------------------------------------------------------------------------
// Control notifications, forwarded to the focus-bar grip
// ---------------------------------------------------------------------------------------------

LRESULT CAFDialogImpl::OnEditFocusChanged(WPARAM control, LPARAM gotFocus)
{
    // Without a grip the notification ends here with 0. The five handlers below work the same way
    // and differ in the code they pass.
    return m_grip ? AFFocusbarGripNotify(m_grip, AF_GRIP_EDIT_FOCUS, control, gotFocus) : 0;
}
LRESULT CAFDialogImpl::OnCheckBoxStatusChanged(WPARAM control, LPARAM state)
{
    return m_grip ? AFFocusbarGripNotify(m_grip, AF_GRIP_CHECK_BOX, control, state) : 0;
}
LRESULT CAFDialogImpl::OnComboBoxFocusChanged(WPARAM control, LPARAM gotFocus)
{
    return m_grip ? AFFocusbarGripNotify(m_grip, AF_GRIP_COMBO_FOCUS, control, gotFocus) : 0;
}
LRESULT CAFDialogImpl::OnComboBoxChanged(WPARAM control, LPARAM flag)
{
    return m_grip ? AFFocusbarGripNotify(m_grip, AF_GRIP_COMBO_CHANGED, control, flag) : 0;
}
LRESULT CAFDialogImpl::OnRadioStatusChanged(WPARAM control, LPARAM state)
{
    return m_grip ? AFFocusbarGripNotify(m_grip, AF_GRIP_RADIO, control, state) : 0;
}
LRESULT CAFDialogImpl::OnControlCmdUI(WPARAM control, LPARAM flag)
{
    return m_grip ? AFFocusbarGripNotify(m_grip, AF_GRIP_CMD_UI, control, flag) : 0;
}
LRESULT CAFDialogImpl::OnFocusChangedMessage(WPARAM wParam, LPARAM lParam) { return OnEditFocusChanged(wParam, lParam); }
LRESULT CAFDialogImpl::OnCheckBoxMessage(WPARAM wParam, LPARAM lParam) { return OnCheckBoxStatusChanged(wParam, lParam); }
LRESULT CAFDialogImpl::OnComboFocusMessage(WPARAM wParam, LPARAM lParam) { return OnComboBoxFocusChanged(wParam, lParam); }
LRESULT CAFDialogImpl::OnComboChangedMessage(WPARAM wParam, LPARAM lParam) { return OnComboBoxChanged(wParam, lParam); }
LRESULT CAFDialogImpl::OnRadioMessage(WPARAM wParam, LPARAM lParam) { return OnRadioStatusChanged(wParam, lParam); }
LRESULT CAFDialogImpl::OnCmdUIMessage(WPARAM wParam, LPARAM lParam) { return OnControlCmdUI(wParam, lParam); }

LRESULT CAFDialogImpl::OnScreenPosChanged(WPARAM, LPARAM)
{
    if (m_grip)
        if (HWND grip = AFFocusbarGripWindow(m_grip)) ::SendMessageA(grip, wmFbgRealign, 0, 0);
    return 0;
}

LRESULT CAFDialogImpl::OnNoAmbientMaterial(WPARAM, LPARAM)
{
    // A yes is the message's own number instead of 1, and a no is the 0 that any window unaware of
    // the message gives.
    return IsNoAmbientMaterial() ? static_cast<LRESULT>(wmNoAmbientMaterial) : 0;
}

// ---------------------------------------------------------------------------------------------
// Defaults for derived dialogs
// ---------------------------------------------------------------------------------------------

void CAFDialogImpl::RelayoutChild(CWnd* child)
{
    if (child && child->m_hWnd) child->SendMessage(kRelayoutMessage, 0, 0);
}

bool CAFDialogImpl::QueryCommandState(UINT commandId, BYTE& enabled, BYTE& handled)
{
    switch (commandId) {
    case 2402:
    case 12323:
    case 12324: enabled = 1; break;
    // The command is enabled if all visible controls accept a silent save. The query thus sends a
    // save request through the whole registry each time it is asked, which matters if it is called
    // often.
    case 12325: enabled = UpdateData(TRUE, TRUE) ? 1 : 0; break;
    // An unknown command leaves enabled and handled untouched.
    default: return false;
    }
    handled = 1;
    return true;
}

void CAFDialogImpl::NotifyWizard(BOOL flag)
{
    HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (!parent) return;
    ::PostMessageA(parent, wmUpdateWizard, flag ? 1 : 0, 0);
    // The parent's own parent is told as well. Posting lets the current message finish before
    // either window reacts, so this can be called from within a control's handler.
    if (HWND grand = ::GetParent(parent)) ::PostMessageA(grand, wmUpdateWizard, flag ? 1 : 0, 0);
}

UINT CAFDialogImpl::GetTemplateId() { return m_templateId; }
DWORD CAFDialogImpl::GetDialogFlags() { return 0; }
bool CAFDialogImpl::IsResizable() { return m_hWnd && (GetStyle() & WS_THICKFRAME); }
HICON CAFDialogImpl::GetIcon() { return AFGetMainIcon(); }

// ---------------------------------------------------------------------------------------------
// Initialisation
// ---------------------------------------------------------------------------------------------

void CAFDialogImpl::applyQueuedActions()
{
    // Without queued actions the bounds need not be measured and the window keeps its size.
    if (m_queuedActions.empty()) return;
    RECT before = childrenBounds(m_hWnd);
    bool removed = false;
    while (!m_queuedActions.empty()) {
        AFControlAction action = m_queuedActions.front();
        // Taken off the queue before it is carried out, so an action queued by a handler in the
        // meantime is handled by this same loop and disturbs no reference.
        m_queuedActions.erase(m_queuedActions.begin());
        CWnd* control = GetControl(static_cast<UINT>(action.controlId));
        // The focus has to leave the control first: once it is disabled, hidden or destroyed,
        // keyboard input would be stuck with it or lost.
        if (control && ::GetFocus() == control->m_hWnd) {
            HWND parent = ::GetParent(control->m_hWnd);
            if (HWND next = ::GetNextDlgTabItem(parent, control->m_hWnd, FALSE)) ::SetFocus(next);
        }
        switch (action.action) {
        case AF_ACTION_DISABLE: EnableControl(static_cast<UINT>(action.controlId), FALSE); break;
        case AF_ACTION_HIDE: ShowControl(static_cast<UINT>(action.controlId), SW_HIDE); break;
        case AF_ACTION_REMOVE:
            if (control) {
                control->DestroyWindow();
                removed = true;
            }
            break;
        default: break;
        }
    }
    // Disabling and hiding don't shrink the dialog, because childrenBounds counts hidden children
    // too.
    if (!removed) return;
    RECT after = childrenBounds(m_hWnd);
    if (::EqualRect(&before, &after)) return;
    // Each value is how far the box drew in on one side. If the bounds were 10, 10, 300, 200 and
    // become 40, 10, 300, 150, then lostLeft is 30 and lostBottom 50, and the other two are 0.
    int lostRight = before.right - after.right;
    int lostBottom = before.bottom - after.bottom;
    int lostLeft = after.left - before.left;
    int lostTop = after.top - before.top;
    RECT window;
    GetWindowRect(&window);
    window.left += lostLeft;
    window.top += lostTop;
    window.right -= lostRight;
    window.bottom -= lostBottom;
    // The window's left edge moves right by lostLeft while the children move left by the same
    // amount, so the remaining controls keep their place on the screen. The same holds for the
    // top.
    if (lostLeft || lostTop) moveChildren(m_hWnd, -lostLeft, -lostTop);
    // SetWindowPos takes parent coordinates for a child window and screen coordinates for a
    // top-level one, and the rectangle is in screen coordinates so far.
    if (HWND parent = (GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : nullptr)
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&window), 2);
    SetWindowPos(nullptr, window.left, window.top, window.right - window.left, window.bottom - window.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void CAFDialogImpl::fitToChildren()
{
    RECT box = childrenBounds(m_hWnd);
    RECT window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // The client rectangle starts at 0, 0, so the difference is what borders and title take up. It
    // is added back below because SetWindowPos sets the outer size.
    int frameWidth = (window.right - window.left) - client.right;
    int frameHeight = (window.bottom - window.top) - client.bottom;
    // Brings the box's top-left corner to the margin. With margin 7, a box of 20, 15, 220, 115
    // moves by -13, -8, and the client area becomes 214 by 114. The SetWindowPos below also puts
    // the window at 0, 0, since it does not pass SWP_NOMOVE.
    if (box.left != m_fitMargin || box.top != m_fitMargin) moveChildren(m_hWnd, m_fitMargin - box.left, m_fitMargin - box.top);
    SetWindowPos(nullptr, 0, 0, box.right - box.left + 2 * m_fitMargin + frameWidth,
                 box.bottom - box.top + 2 * m_fitMargin + frameHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CAFDialogImpl::OnInitDialog()
{
    // Removal comes before fitting, so the fit measures what is left. If the controls are not
    // attached yet, a removed one finds no window in attachControls and its object stays with the
    // dialog.
    applyQueuedActions();
    if (m_fitToChildren) fitToChildren();
    return CAFDialogBase::OnInitDialog();
}

// ---------------------------------------------------------------------------------------------
// Special keys
// ---------------------------------------------------------------------------------------------

BOOL CAFDialogImpl::PreTranslateMessage(MSG* pMsg)
{
    // Caught here, before the base class hands the message to the dialog manager, which would use
    // these keys for moving the focus and closing.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_TAB || pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE))
        if (HandleSpecialKey(pMsg)) return TRUE;
    return CAFDialogBase::PreTranslateMessage(pMsg);
}

bool CAFDialogImpl::HandleSpecialKey(MSG* message)
{
    if (message->hwnd) {
        // The window that received the key is asked first. Since answer starts at 1, a control
        // that returns AF_SPECIALKEY_DECIDED without writing to it consumes the key. If it writes
        // 0, the key goes on to normal dialog handling. Either way the parents are not asked.
        int answer = 1;
        LRESULT r = ::SendMessageA(message->hwnd, wmNoDialogSpecialKey, message->wParam, reinterpret_cast<LPARAM>(&answer));
        if (r == AF_SPECIALKEY_DECIDED) return answer != 0;
    }
    // A modal dialog is where the search ends: its keys must not reach the windows behind it.
    if (m_nFlags & WF_MODALLOOP) return false;
    return SendSpecialKey(message->wParam, 0) == AF_SPECIALKEY_DECIDED;
}

LRESULT CAFDialogImpl::SendSpecialKey(WPARAM key, LPARAM lParam)
{
    if (m_nFlags & WF_MODALLOOP) return 0;
    HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    return parent ? ::SendMessageA(parent, wmDialogSpecialKey, key, lParam) : 0;
}

// Passes the question on, so a key climbs through nested dialogs until a parent decides, a modal
// dialog is reached or there is no parent left. The last two cases give 0.
LRESULT CAFDialogImpl::OnDialogSpecialKey(WPARAM wParam, LPARAM lParam) { return SendSpecialKey(wParam, lParam); }

// ---------------------------------------------------------------------------------------------
// Mouse forwarding and help
// ---------------------------------------------------------------------------------------------

void CAFDialogImpl::forwardMouse(UINT message, UINT flags, CPoint point)
{
    HWND parent = ::GetParent(m_hWnd);
    if (!parent) return;
    POINT screen = point;
    // The parent has a different client origin, so the position travels in screen coordinates. The
    // record lives on the stack and is valid only during the SendMessage call, so the receiver has
    // to copy what it wants to keep.
    ClientToScreen(&screen);
    AFParentMouseRecord record{screen.x, screen.y, flags};
    ::SendMessageA(parent, wmParentIsDlgCont, message, reinterpret_cast<LPARAM>(&record));
}

void CAFDialogImpl::OnMouseMove(UINT flags, CPoint point) { forwardMouse(WM_MOUSEMOVE, flags, point); }

void CAFDialogImpl::OnLButtonDown(UINT flags, CPoint point)
{
    // ChildWindowFromPoint returns the dialog itself over bare background, and it finds hidden and
    // disabled children as well. A press over one of those still goes to the parent; a press over
    // a visible, enabled child does not, even if that child let the mouse through as plain statics
    // do.
    HWND child = ::ChildWindowFromPoint(m_hWnd, point);
    if (child && child != m_hWnd && ::IsWindowVisible(child) && ::IsWindowEnabled(child)) return;
    forwardMouse(WM_LBUTTONDOWN, flags, point);
}

void CAFDialogImpl::OnLButtonUp(UINT flags, CPoint point)
{
    HWND child = ::ChildWindowFromPoint(m_hWnd, point);
    if (child && child != m_hWnd) return;
    forwardMouse(WM_LBUTTONUP, flags, point);
}

BOOL CAFDialogImpl::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    // Concerns the dialog's own surface, not its controls, and only when it is embedded as a
    // child. The record is zeroed because no position is sent. A nonzero answer means that the
    // parent has dealt with the cursor, and TRUE keeps the base class from setting another one.
    if (hitTest == HTCLIENT && wnd && wnd->m_hWnd == m_hWnd && (GetStyle() & WS_CHILD)) {
        AFParentMouseRecord record{0, 0, 0};
        if (HWND parent = ::GetParent(m_hWnd))
            if (::SendMessageA(parent, wmParentIsDlgCont, WM_SETCURSOR, reinterpret_cast<LPARAM>(&record))) return TRUE;
    }
    return CAFDialogBase::OnSetCursor(wnd, hitTest, message);
}

BOOL CAFDialogImpl::OnHelpInfo(HELPINFO* info)
{
    // An item without a help id goes to the base class, as does a request for which no popup could
    // be shown.
    if (info && info->iContextType == HELPINFO_WINDOW && info->dwContextId != 0)
        if (CAFWinAppImpl* app = AFGetAppImpl())
            if (app->ShowHelpPopup(CWnd::FromHandle(static_cast<HWND>(info->hItemHandle)),
                                   static_cast<UINT>(info->dwContextId), info->MousePos.x, info->MousePos.y))
                return TRUE;
    return CAFDialogBase::OnHelpInfo(info);
}

void CAFDialogImpl::OnHelpCommand()
{
    if (CWinApp* app = AfxGetApp()) app->WinHelp(m_templateId, HELP_CONTEXT);
}

// ---------------------------------------------------------------------------------------------
// Background
// ---------------------------------------------------------------------------------------------

void CAFDialogImpl::discardComposite()
{
    delete m_composite;
    // Null tells PaintBackground to build the bitmap again when it next needs it, so dropping it
    // is cheap until then.
    m_composite = nullptr;
}

void CAFDialogImpl::SetOverlayImage(UINT kind)
{
    if (kind == m_overlayImageId) return;
    m_overlayImageId = kind;
    // The images belong to the shared cache.
    m_overlayImage = kind == 1 ? sharedImage(kDefaultOverlayImage) : sharedImage(kind);
    // The old overlay is already blended into the cached bitmap.
    discardComposite();
}

LRESULT CAFDialogImpl::OnBandIsStandard(WPARAM wParam, LPARAM)
{
    // Any value other than 1 removes the overlay.
    SetOverlayImage(wParam == 1 ? 1 : 0);
    return 0;
}

int CAFDialogImpl::ContentHeight()
{
    RECT client;
    GetClientRect(&client);
    // The content height of each container child is added to the client height: a client of 300
    // holding containers of 200 and 150 gives 650. The cached background gets this height, so it
    // can be taller than the window.
    int height = client.bottom;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (IsDialogContainerWindow(child)) height += AFContainerContentHeight(child);
    return height;
}

// Tells whether the background can be painted with one brush. m_uniformState is 0 while undecided,
// 1 for one colour and 2 for none, and once decided it is kept. The colour argument is written
// only when the result is true.
bool CAFDialogImpl::GetUniformColour(Gdiplus::ARGB& colour)
{
    if (m_uniformState == 0) {
        bool uniform = false;
        Gdiplus::ARGB value = 0;
        bool decided = false;
        // Either image is drawn over the base, so the answer is no without looking at the parents.
        if (m_stripImage || m_overlayImage) {
            decided = true;
        } else {
            // Climbs past windows of other kinds to the nearest container or dialog and takes over
            // its answer. A parent dialog may climb further in the same way.
            for (CWnd* parent = GetParent(); parent && parent->m_hWnd && !decided; parent = parent->GetParent()) {
                if (IsDialogContainerWindow(parent->m_hWnd)) {
                    uniform = AFContainerUniformColour(parent->m_hWnd, value);
                    decided = true;
                } else if (auto* dialog = dynamic_cast<CAFDialogImpl*>(CWnd::FromHandlePermanent(parent->m_hWnd))) {
                    uniform = dialog->GetUniformColour(value);
                    decided = true;
                }
            }
            if (!decided) {
                // No parent has decided, so the dialog's own base counts: the system face colour
                // or the tile.
                if (!m_backgroundImage) {
                    uniform = true;
                    value = Gdiplus::SysColorToArgb(COLOR_BTNFACE);
                } else {
                    // One colour exactly when every pixel of the tile has the same value.
                    Gdiplus::BitmapData data{};
                    Gdiplus::Rect all(0, 0, static_cast<INT>(m_backgroundImage->GetWidth()),
                                      static_cast<INT>(m_backgroundImage->GetHeight()));
                    // If the tile is empty or can't be locked, uniform stays false and the slower
                    // path through the cached bitmap is used.
                    if (all.Width > 0 && all.Height > 0 &&
                        m_backgroundImage->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) ==
                            Gdiplus::Ok) {
                        const auto* row0 = static_cast<const Gdiplus::ARGB*>(data.Scan0);
                        value = row0[0];
                        uniform = true;
                        for (UINT y = 0; y < data.Height && uniform; ++y) {
                            // Stride counts bytes, not pixels, and GDI+ allows it to be negative
                            // for bottom-up bitmaps. Hence the byte pointer and the signed offset;
                            // an unsigned product would wrap.
                            const auto* row = reinterpret_cast<const Gdiplus::ARGB*>(static_cast<const BYTE*>(data.Scan0) +
                                                                                     static_cast<ptrdiff_t>(y) * data.Stride);
                            for (UINT x = 0; x < data.Width; ++x)
                                if (row[x] != value) {
                                    uniform = false;
                                    break;
                                }
                        }
                        m_backgroundImage->UnlockBits(&data);
                    }
                }
            }
        }
        m_uniformState = uniform ? 1 : 2;
        m_uniformColour = value;
    }
    if (m_uniformState == 1) colour = m_uniformColour;
    return m_uniformState == 1;
}

void CAFDialogImpl::buildComposite(int width, int height)
{
    m_composite = new Gdiplus::Bitmap(width, height, PixelFormat32bppARGB);
    Gdiplus::Graphics g(m_composite);
    CWnd* parent = GetParent();
    bool fromParent = false;
    if (parent && parent->m_hWnd && m_templateId != 0) {
        RECT under;
        GetWindowRect(&under);
        // The size comes from the bitmap to be built and not from the window, since ContentHeight
        // may exceed the window's height.
        under.bottom = under.top + height;
        under.right = under.left + width;
        if (IsDialogContainerWindow(parent->m_hWnd)) {
            // The container paints relative to the rectangle's corner, so the bitmap needs no
            // shift here. A dialog paints in its own client coordinates, which is why the branch
            // below sets a transform first.
            AFContainerDrawBackground(parent->m_hWnd, &g, under);
            fromParent = true;
        } else if (GetStyle() & WS_CHILD) {
            // For a popup GetParent gives the owner, whose background does not lie beneath it; the
            // WS_CHILD test keeps such windows out. The transform ends with this block, before the
            // dialog's own images are drawn at 0, 0.
            if (CAFDialogImpl* dialog = QueryDialogImpl(parent)) {
                Gdiplus::ScopedWindowTransform shift(&g, m_hWnd, parent->m_hWnd);
                dialog->PaintBackground(&g, under);
                fromParent = true;
            }
        }
    }
    if (!fromParent) {
        // The face colour goes under the tile, so transparent pixels of the tile do not stay
        // transparent in the bitmap.
        Gdiplus::SolidBrush face(Gdiplus::Color(Gdiplus::SysColorToArgb(COLOR_BTNFACE)));
        g.FillRectangle(&face, 0, 0, width, height);
        if (m_backgroundImage) {
            // The size is checked before tiling because a step of 0 would never end the loops.
            // With a tile 64 wide and a width of 150, tiles start at 0, 64 and 128, and the last
            // one is clipped.
            int tw = static_cast<int>(m_backgroundImage->GetWidth());
            int th = static_cast<int>(m_backgroundImage->GetHeight());
            if (tw > 0 && th > 0)
                for (int y = 0; y < height; y += th)
                    for (int x = 0; x < width; x += tw) g.DrawImage(m_backgroundImage, x, y, tw, th);
        }
    }
    // Repeated downwards along the left edge, over whichever base was painted.
    if (m_stripImage) {
        int sw = static_cast<int>(m_stripImage->GetWidth());
        int sh = static_cast<int>(m_stripImage->GetHeight());
        if (sw > 0 && sh > 0)
            for (int y = 0; y < height; y += sh) g.DrawImage(m_stripImage, 0, y, sw, sh);
    }
    // Drawn last and stretched to the full size, so that its transparency blends with everything
    // beneath.
    if (m_overlayImage) g.DrawImage(m_overlayImage, 0, 0, width, height);
}

void CAFDialogImpl::PaintBackground(Gdiplus::Graphics* graphics, const RECT& screenRect)
{
    if (m_noBackground || !graphics || !m_hWnd) return;
    RECT r = screenRect;
    ScreenToClient(&r);
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    Gdiplus::ARGB colour;
    // A single colour needs no bitmap, which saves memory and the work of rebuilding it.
    if (GetUniformColour(colour)) {
        Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
        graphics->FillRectangle(&brush, r.left, r.top, w, h);
        return;
    }
    RECT client;
    GetClientRect(&client);
    int width = client.right, height = ContentHeight();
    if (width <= 0 || height <= 0) return;
    // OnSize drops the bitmap when the client area changes, but the height also includes the
    // contents of containers, which can change while the client size stays the same.
    if (m_composite && (static_cast<int>(m_composite->GetWidth()) != width ||
                        static_cast<int>(m_composite->GetHeight()) != height))
        discardComposite();
    if (!m_composite) buildComposite(width, height);
    // Source and target use the same client coordinates. The graphics must therefore have its
    // origin at the dialog's client corner, or carry a transform that makes up for the difference
    // as in buildComposite.
    graphics->DrawImage(m_composite, r.left, r.top, r.left, r.top, w, h, Gdiplus::UnitPixel);
}

LRESULT CAFDialogImpl::OnDrawChildBackground(WPARAM wParam, LPARAM lParam)
{
    // Both parameters are plain pointers, so the sender has to be in the same process. The answer
    // is 1 even when one of them is null and nothing is painted.
    if (wParam && lParam) PaintBackground(reinterpret_cast<Gdiplus::Graphics*>(wParam), *reinterpret_cast<const RECT*>(lParam));
    return 1;
}

// Nothing is erased, since OnPaint covers the whole client area with one bitmap; erasing first
// would show as flicker.
BOOL CAFDialogImpl::OnEraseBkgnd(CDC*) { return TRUE; }

void CAFDialogImpl::OnPaint()
{
    RECT update;
    // Has to be asked before CPaintDC is created, because BeginPaint clears the update region.
    if (!GetUpdateRect(&update) || ::IsRectEmpty(&update)) {
        ValidateRect(nullptr);
        return;
    }
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    if (client.right <= 0 || client.bottom <= 0) return;
    Gdiplus::Bitmap buffer(client.right, client.bottom, PixelFormat32bppARGB);
    {
        // The inner block ends this Graphics before the finished buffer is copied to the screen.
        Gdiplus::Graphics g(&buffer);
        // GDI+ allows no drawing through a Graphics while its HDC is handed out. The HDC is
        // therefore released before PaintBackground and fetched again for the children.
        HDC hdc = g.GetHDC();
        DefWindowProc(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(hdc), PRF_CLIENT);
        g.ReleaseHDC(hdc);
        RECT screen = client;
        ClientToScreen(&screen);
        PaintBackground(&g, screen);
        // The children are printed after the background, which would otherwise cover them.
        hdc = g.GetHDC();
        DefWindowProc(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(hdc), PRF_CHILDREN | PRF_OWNED);
        g.ReleaseHDC(hdc);
    }
    Gdiplus::Graphics target(dc.m_hDC);
    target.DrawImage(&buffer, 0, 0, client.right, client.bottom);
}

LRESULT CAFDialogImpl::OnPrintClient(HDC dc, LPARAM flags)
{
    LRESULT result = DefWindowProc(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), flags | PRF_CLIENT | PRF_OWNED);
    // PaintBackground expects screen coordinates and maps them back, so the client rectangle is
    // converted first.
    RECT client;
    GetClientRect(&client);
    ClientToScreen(&client);
    Gdiplus::Graphics g(dc);
    PaintBackground(&g, client);
    return result;
}

LRESULT CAFDialogImpl::OnPrintClientMessage(WPARAM wParam, LPARAM lParam)
{
    return OnPrintClient(reinterpret_cast<HDC>(wParam), lParam);
}

void CAFDialogImpl::OnSize(UINT type, int cx, int cy)
{
    // Repeated WM_SIZE messages with an unchanged size keep the cached bitmap and don't disturb
    // the children; the base class still receives them.
    if (cx != m_lastSize.cx || cy != m_lastSize.cy) {
        // Recorded before the children are told, so a WM_SIZE with the same size arriving during
        // their relayout does not start another round.
        m_lastSize = SIZE{cx, cy};
        discardComposite();
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            RelayoutChild(CWnd::FromHandle(child));
    }
    CAFDialogBase::OnSize(type, cx, cy);
}
