/*
 * Ties a check box to mask bits in a caller's field and to two lists of dependent controls.
 * Loading, storing and clicking each translate between the box and the bits through the inverted
 * flag. SwitchDependents is the common end of loading, clicking and enabling: it switches one list
 * off, the other on, and then tells the listener. A connector, when present, may take over the
 * switching or the report of a change.
 */
#include "framework/dialogs/CAFCheckBox.h"

#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/AFControlConnector.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const UINT wmSaveOrLoad = ::RegisterWindowMessageA(AFMSG_SAVE_OR_LOAD);
const UINT wmUpdateDisplay = ::RegisterWindowMessageA(AFMSG_UPDATE_DISPLAY);
const UINT wmCheckBoxStatusChanged = ::RegisterWindowMessageA(AFMSG_CHECK_BOX_STATUS_CHANGED);

}  // namespace

IMPLEMENT_DYNAMIC(CAFCheckBox, CAFButton)

BEGIN_MESSAGE_MAP(CAFCheckBox, CAFButton)
    ON_CONTROL_REFLECT(BN_CLICKED, &CAFCheckBox::OnClickedReflect)
    ON_REGISTERED_MESSAGE(wmSaveOrLoad, &CAFCheckBox::OnSaveOrLoad)
END_MESSAGE_MAP()

CAFCheckBox::CAFCheckBox(void* field, const int* idsWhenUnchecked, const int* idsWhenChecked, bool showHideMode,
                         bool followEnabled, bool inverted)
    : m_idsWhenChecked(idsWhenChecked), m_idsWhenUnchecked(idsWhenUnchecked), m_field(field),
      m_showHideMode(showHideMode ? 1 : 0), m_followEnabled(followEnabled ? 1 : 0), m_inverted(inverted ? 1 : 0)
{
}

IAFControlConnector* CAFCheckBox::CreateConnector(IAFControlConnectorFactory* factory)
{
    return factory->CreateCheckBoxConnector(this);
}

DWORD CAFCheckBox::readField() const
{
    // Without a field, or with another width, the bits read as 0.
    if (!m_field) return 0;
    switch (m_fieldWidth) {
    case 1: return *static_cast<const uint8_t*>(m_field);
    case 2: return *static_cast<const uint16_t*>(m_field);
    case 4: return *static_cast<const uint32_t*>(m_field);
    default: return 0;
    }
}

bool CAFCheckBox::writeField(bool set)
{
    // Without a field there is nothing to store, which counts as success.
    if (!m_field) return true;
    // Only the mask bits change. With mask 4, a byte of 5 becomes 1 when cleared, and 1 becomes 5
    // when set.
    switch (m_fieldWidth) {
    case 1: {
        auto* v = static_cast<uint8_t*>(m_field);
        *v = static_cast<uint8_t>(set ? (*v | m_mask) : (*v & ~m_mask));
        return true;
    }
    case 2: {
        auto* v = static_cast<uint16_t*>(m_field);
        *v = static_cast<uint16_t>(set ? (*v | m_mask) : (*v & ~m_mask));
        return true;
    }
    case 4: {
        auto* v = static_cast<uint32_t*>(m_field);
        *v = set ? (*v | m_mask) : (*v & ~m_mask);
        return true;
    }
    default: return false;
    }
}

LRESULT CAFCheckBox::UpdateData(WPARAM flags, LPARAM)
{
    if (flags & 1) {
        // An inverted box that is checked gives false here, so its bits are cleared.
        bool checked = (GetCheck() != 0) != (m_inverted != 0);
        return writeField(checked) ? 1 : 0;
    }
    // One set bit of the mask is enough. With mask 6, a field of 2 loads as set, and storing that
    // state makes it 6.
    bool checked = (readField() & m_mask) != 0;
    SetCheck((checked != (m_inverted != 0)) ? BST_CHECKED : BST_UNCHECKED);
    // The dependents follow the state of the bits, before the inversion applied to the box.
    SwitchDependents(checked);
    return 1;
}

void CAFCheckBox::switchList(const int* ids, bool on)
{
    if (!ids || !*ids) return;
    // A connector that answers true has done the switching, so the parent's controls are left
    // alone.
    if (m_connector && m_connector->SwitchDependents(on, false, ids)) return;
    CWnd* parent = GetParent();
    if (!parent) return;
    for (const int* id = ids; *id; ++id) {
        CWnd* control = parent->GetDlgItem(*id);
        if (!control) continue;
        if (m_showHideMode) {
            control->ModifyStyle(on ? 0 : WS_VISIBLE, on ? WS_VISIBLE : 0);
            // The style alone leaves the screen as it was.
            RECT r;
            control->GetWindowRect(&r);
            parent->ScreenToClient(&r);
            parent->InvalidateRect(&r, TRUE);
            if (on) control->Invalidate(TRUE);
        } else {
            control->EnableWindow(on);
        }
    }
}

void CAFCheckBox::SwitchDependents(bool checked)
{
    // Off comes before on, so a control named in both lists ends up switched on.
    switchList(checked ? m_idsWhenUnchecked : m_idsWhenChecked, false);
    if (!(m_followEnabled && m_hWnd && !IsWindowEnabled())) switchList(checked ? m_idsWhenChecked : m_idsWhenUnchecked, true);
    if (m_listener) m_listener->OnCheckChanged(this, checked);
}

void CAFCheckBox::OnClicked()
{
    int state = GetCheck();
    SwitchDependents((state != 0) != (m_inverted != 0));
    // A claimed change ends here, and the parent hears nothing of it.
    if (m_connector && m_connector->ClaimChange(true)) return;
    CWnd* parent = GetParent();
    if (!parent) return;
    parent->SendMessage(wmUpdateDisplay, reinterpret_cast<WPARAM>(this), 0);
    // Posted, so it arrives after the click has been handled. It carries the raw check state,
    // without the inversion.
    parent->PostMessage(wmCheckBoxStatusChanged, reinterpret_cast<WPARAM>(this), state);
}

void CAFCheckBox::OnEnable(BOOL enable)
{
    CAFButton::OnEnable(enable);
    // Windows sends WM_ENABLE after the enabled state has changed, so SwitchDependents already
    // sees the new one.
    if (m_followEnabled) SwitchDependents((GetCheck() != 0) != (m_inverted != 0));
}

LRESULT CAFCheckBox::OnSaveOrLoad(WPARAM wParam, LPARAM lParam)
{
    auto* text = reinterpret_cast<CString*>(lParam);
    if (!text) return 0;
    if (wParam & 1) {
        text->Format("%d", GetCheck());
    } else {
        // Text that does not start with a number reads as 0 and unchecks the box.
        int state = std::atoi(*text);
        SetCheck(state);
        SwitchDependents(state != 0);
    }
    return 0;
}
