/*
 * Joins a combo box to a separate edit object that subclasses the combo's own edit field.
 * Attachment waits for the first call that needs the edit, since the field exists only once the
 * combo has a window; the list is filled at the first data exchange. Exchanges go down to the
 * edit, while display updates it sends come back here and go on to the parent with the combo as
 * their source.
 */
#include "framework/dialogs/CAFWrapperCB.h"

#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/AFControlConnector.h"
#include "framework/dialogs/CAFEdit.h"
#include "framework/dialogs/CAFEditWithScope.h"

namespace {

const UINT wmUpdateData = ::RegisterWindowMessageA(AFMSG_UPDATE_DATA);
const UINT wmUpdateDisplay = ::RegisterWindowMessageA(AFMSG_UPDATE_DISPLAY);
const UINT wmCreateConnector = ::RegisterWindowMessageA(AFMSG_TB_CREATE_CONNECTOR);
const UINT wmMoveWithBuddy = ::RegisterWindowMessageA(AFMSG_MOVE_WITH_BUDDY);
const UINT wmFormatFloat = ::RegisterWindowMessageA(AFMSG_FORMAT_FLOAT);

}  // namespace

IMPLEMENT_DYNAMIC(CAFWrapperCB, CComboBox)

BEGIN_MESSAGE_MAP(CAFWrapperCB, CComboBox)
    ON_CONTROL_REFLECT(CBN_DROPDOWN, &CAFWrapperCB::OnDropDownReflect)
    ON_CONTROL_REFLECT(CBN_CLOSEUP, &CAFWrapperCB::OnCloseUpReflect)
    ON_CONTROL_REFLECT(CBN_SELENDOK, &CAFWrapperCB::OnSelEndOkReflect)
    ON_CONTROL_REFLECT(CBN_SELENDCANCEL, &CAFWrapperCB::OnSelEndCancelReflect)
    ON_CONTROL_REFLECT(CBN_SELCHANGE, &CAFWrapperCB::OnSelChangeReflect)
    ON_REGISTERED_MESSAGE(wmUpdateData, &CAFWrapperCB::OnUpdateDataMessage)
    ON_REGISTERED_MESSAGE(wmCreateConnector, &CAFWrapperCB::OnCreateConnector)
    ON_REGISTERED_MESSAGE(wmMoveWithBuddy, &CAFWrapperCB::OnMoveWithBuddyMessage)
    ON_REGISTERED_MESSAGE(wmUpdateDisplay, &CAFWrapperCB::OnUpdateDisplay)
END_MESSAGE_MAP()

CAFWrapperCB::CAFWrapperCB(CAFEdit* edit) : m_edit(edit) {}

CAFWrapperCB::~CAFWrapperCB()
{
    // An edit that was never attached has no window to delete it.
    if (m_edit && !m_attached) delete m_edit;
    // The combo holds one reference to its connector, given up here or when SetConnector replaces
    // it.
    if (m_connector) m_connector->Release();
}

// The combo ends with its window, so it must be created with new and not be deleted by its owner
// afterwards.
void CAFWrapperCB::PostNcDestroy() { delete this; }

bool CAFWrapperCB::AttachEdit()
{
    // Once attached, the flag answers at once; without an edit or a window the result is false and
    // a later call can try again.
    if (m_attached || !m_edit || !m_hWnd) return m_attached != 0;
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    // A combo of the drop-down list style has no edit field and reports itself as the item, so
    // there is nothing to attach to.
    if (!::GetComboBoxInfo(m_hWnd, &info) || !info.hwndItem || info.hwndItem == m_hWnd) return false;
    // The field has no room for an up-down of its own.
    if (auto* numeric = dynamic_cast<CAFEditWithScope*>(m_edit)) numeric->AllowUpDown(false);
    if (!m_edit->Attach(info.hwndItem)) return false;
    m_edit->SetFont(GetFont(), FALSE);
    m_attached = 1;
    return true;
}

void CAFWrapperCB::Fill(bool force)
{
    // Later exchanges keep the list as it is; only force rebuilds it.
    if (m_filled && !force) return;
    SetRedraw(FALSE);
    SendMessage(CB_RESETCONTENT);
    FillList();
    SetRedraw(TRUE);
    m_filled = 1;
}

LRESULT CAFWrapperCB::UpdateData(WPARAM wParam, LPARAM lParam)
{
    // The edit must be attached before the list is filled, because a FillList that uses AddValue
    // needs it for the formatting.
    if (!AttachEdit()) return 0;
    Fill(false);
    return m_edit->SendMessage(wmUpdateData, wParam, lParam);
}

void CAFWrapperCB::AddValue(float value)
{
    if (!AttachEdit()) return;
    CString text;
    // The message carries addresses of local variables, so it must be sent and not posted. An
    // answer of zero adds no item.
    if (m_edit->SendMessage(wmFormatFloat, reinterpret_cast<WPARAM>(&value), reinterpret_cast<LPARAM>(&text)))
        AddString(text);
}

LRESULT CAFWrapperCB::SetConnector(IAFControlConnectorFactory* factory)
{
    if (!factory) return 0;
    if (m_connector) m_connector->Release();
    m_connector = factory->CreateWrapperComboConnector(this);
    if (AttachEdit()) {
        // The edit field gets a connector of its own from the same factory, besides the combo's.
        auto* editConnector = reinterpret_cast<IAFControlConnector*>(
            m_edit->SendMessage(wmCreateConnector, reinterpret_cast<WPARAM>(factory), 0));
        if (editConnector) editConnector->OnAttached(0);
    }
    return reinterpret_cast<LRESULT>(m_connector);
}

LRESULT CAFWrapperCB::MoveWithBuddy(const RECT* rect, BOOL repaint)
{
    if (!rect) return 0;
    RECT window;
    GetWindowRect(&window);
    // Position and width follow the rectangle, but the combo keeps its height: 10, 20, 110, 60
    // with a combo 24 high gives 100 by 24 at 10, 20.
    MoveWindow(rect->left, rect->top, rect->right - rect->left, window.bottom - window.top, repaint);
    return static_cast<LRESULT>(wmMoveWithBuddy);
}

LRESULT CAFWrapperCB::OnCreateConnector(WPARAM wParam, LPARAM)
{
    return SetConnector(reinterpret_cast<IAFControlConnectorFactory*>(wParam));
}

LRESULT CAFWrapperCB::OnMoveWithBuddyMessage(WPARAM wParam, LPARAM lParam)
{
    return MoveWithBuddy(reinterpret_cast<const RECT*>(wParam), static_cast<BOOL>(lParam));
}

LRESULT CAFWrapperCB::OnDropDown()
{
    Default();
    return 0;
}
LRESULT CAFWrapperCB::OnCloseUp()
{
    Default();
    return 0;
}
LRESULT CAFWrapperCB::OnSelEndOk()
{
    Default();
    return 0;
}
LRESULT CAFWrapperCB::OnSelEndCancel()
{
    Default();
    return 0;
}
LRESULT CAFWrapperCB::OnSelChange()
{
    Default();
    return 0;
}

LRESULT CAFWrapperCB::NotifyParent(WPARAM, LPARAM lParam)
{
    CWnd* parent = GetParent();
    // The edit's own wParam is replaced by this combo; lParam passes unchanged.
    return parent ? parent->SendMessage(wmUpdateDisplay, reinterpret_cast<WPARAM>(this), lParam) : 0;
}
