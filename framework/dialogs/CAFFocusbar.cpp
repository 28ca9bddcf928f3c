/*
 * Keeps toolbar items and the child controls of a dialog in step, pairing them by command id and
 * control id. State flows from dialog to bar through SyncFromDialog, which classifies the controls
 * into m_records and then lets MirrorControlStates copy checks and combo texts, and through the
 * notification handlers, which update a single item. It flows back when a press changes the item
 * and the release hands the result to the control. m_records runs parallel to m_items, and m_sync
 * is 0 between press and release so that mirroring can't overwrite the pressed item.
 */
#include "framework/dialogs/CAFFocusbar.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFCheckBox.h"
#include "framework/dialogs/CAFComboBox.h"
#include "framework/dialogs/CAFEdit.h"
#include "framework/toolbars/ToolbarCmdUI.h"

#include <string>

namespace {
const UINT wmUpdateDisplay = ::RegisterWindowMessageA(AFMSG_UPDATE_DISPLAY);
const UINT wmRadioStatusChanged = ::RegisterWindowMessageA(AFMSG_RADIO_STATUS_CHANGED);
}  // namespace

BEGIN_MESSAGE_MAP(CAFFocusbar, CAFToolbar)
    ON_WM_MOUSEMOVE()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CAFFocusbar::~CAFFocusbar() = default;

// The order of the tests decides the kind: a control that answers the radio message counts as a
// radio button even if its class is also CAFCheckBox. The result is a single mask bit, or 0 for a
// null, windowless or unrecognised control.
int CAFFocusbar::ClassifyControl(CWnd* control)
{
    if (!control || !control->m_hWnd) return AFFB_KIND_NONE;
    if (control->IsKindOf(RUNTIME_CLASS(CAFEdit))) return AFFB_KIND_EDIT;
    // Sent with zero parameters as a question. A window that doesn't know the registered message
    // normally returns 0 from its default procedure.
    if (control->SendMessage(wmRadioStatusChanged, 0, 0) != 0) return AFFB_KIND_RADIO;
    if (control->IsKindOf(RUNTIME_CLASS(CAFCheckBox))) return AFFB_KIND_CHECKBOX;
    if (control->IsKindOf(RUNTIME_CLASS(CAFComboBox))) return AFFB_KIND_COMBOBOX;
    return AFFB_KIND_NONE;
}

bool CAFFocusbar::BindControls()
{
    if (!m_dialog || !m_dialog->m_hWnd) return false;
    // The count is the only sign of a stale table: with 5 items and 5 records nothing is read
    // again, with 6 items all six records are rebuilt.
    if (m_records.size() != static_cast<size_t>(GetItemCount())) {
        m_records.assign(static_cast<size_t>(GetItemCount()), FocusbarControl());
        for (int i = 0; i < GetItemCount(); ++i) {
            CWnd* control = m_dialog->GetDlgItem(static_cast<int>(m_items[i]->commandId));
            // The empty record stays in place, so that record i still belongs to item i.
            if (!control) continue;
            m_records[i] = {control, ClassifyControl(control), control->IsWindowEnabled() ? 1 : 0};
        }
    }
    return true;
}

// Binds first, so a kind can be asked for before any sync. A bad index or an item without a
// control gives 0, which makes HasControlKind false for whatever mask is passed.
int CAFFocusbar::GetControlKind(int index)
{
    BindControls();
    if (index < 0 || static_cast<size_t>(index) >= m_records.size() || !m_records[index].control) return AFFB_KIND_NONE;
    return m_records[index].kind;
}

// Unlike GetControlKind this doesn't bind, so it returns null until records exist. The pointer
// goes stale when m_records is reassigned.
const FocusbarControl* CAFFocusbar::GetControlRecord(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_records.size()) return nullptr;
    return &m_records[index];
}

void CAFFocusbar::SyncFromDialog(CCmdTarget* target, BOOL disableIfNoHandler)
{
    // Set here rather than in BindOnFirstUse, so a sync started from elsewhere also counts as the
    // first one.
    m_bound = 1;
    if (m_records.size() != static_cast<size_t>(GetItemCount()))
        m_records.assign(static_cast<size_t>(GetItemCount()), FocusbarControl());
    CAFToolCmdUI state(this);
    for (int i = 0; i < GetItemCount(); ++i) {
        state.m_nID = m_items[i]->commandId;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nIndexMax = static_cast<UINT>(GetItemCount());
        // The bar gets the first say: a reflected update handler, then one for the command id. If
        // either handles the item, its control is not looked at in this pass and the record stays
        // as it is.
        if (CWnd::OnCmdMsg(0, MAKELONG(CN_UPDATE_COMMAND_UI_WORD, WM_COMMAND + WM_REFLECT_BASE), &state, nullptr)) continue;
        if (CWnd::OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state, nullptr)) continue;
        CWnd* control = (m_dialog && m_dialog->m_hWnd) ? m_dialog->GetDlgItem(static_cast<int>(state.m_nID)) : nullptr;
        const int kind = ClassifyControl(control);
        if (kind != AFFB_KIND_NONE) {
            // The control's own enabled state decides for a mirrored item; command routing through
            // the target is left to items without a recognised control.
            const bool enabled = control->IsWindowEnabled() != FALSE;
            state.Enable(enabled);
            m_records[i] = {control, kind, enabled ? 1 : 0};
        } else if (target) {
            state.DoUpdate(target, disableIfNoHandler);
        }
    }
    // Has to follow the loop, because it picks what to copy by the kinds just recorded.
    MirrorControlStates();
}

// The clear mask is applied before the set mask, so a bit in both ends up set. SetItemState is
// called only when the flags really change.
void CAFFocusbar::SetItemBits(int index, uint32_t set, uint32_t clear)
{
    const uint32_t flags = GetItemState(index);
    const uint32_t next = (flags & ~clear) | set;
    if (next != flags) SetItemState(index, next);
}

void CAFFocusbar::SetItemTextFromCombo(int index, HWND combo)
{
    const LRESULT selection = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // Without a selection the item keeps the text it had.
    if (selection == CB_ERR) return;
    const LRESULT length = ::SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(selection), 0);
    if (length == CB_ERR || length < 0) return;
    // One char more than the reported length, since CB_GETLBTEXT also writes the terminating zero.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(selection), reinterpret_cast<LPARAM>(text.data()));
    // Cuts at the first zero, because CB_GETLBTEXTLEN may report more than the text needs. For
    // "Arial" with length 5 the buffer holds 6 chars and shrinks back to 5.
    text.resize(std::char_traits<char>::length(text.c_str()));
    const AFToolbarItem* item = GetItem(index);
    CString current;
    if (item && item->text) current = CString(item->text);
    if (current == text.c_str()) return;
    SetItemText(index, text.c_str());
}

// Walks the dialog's direct children and skips those whose id matches no item. Edit controls are
// left alone: their checked bit means focus and comes from OnControlFocusChanged.
void CAFFocusbar::MirrorControlStates()
{
    if (!m_sync || !m_dialog || !m_dialog->m_hWnd) return;
    for (HWND child = ::GetWindow(m_dialog->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const int index = CommandToIndex(static_cast<UINT>(::GetDlgCtrlID(child)));
        if (index < 0) continue;
        if (HasControlKind(index, AFFB_KIND_CHECKBOX | AFFB_KIND_RADIO)) {
            if (::SendMessageA(child, BM_GETCHECK, 0, 0) == BST_CHECKED) SetItemBits(index, AFTBI_CHECKED, 0);
            else SetItemBits(index, 0, AFTBI_CHECKED);
        } else if (HasControlKind(index, AFFB_KIND_COMBOBOX)) {
            SetItemTextFromCombo(index, child);
        }
    }
}

// The items are synchronised before the dialog updates its own controls, so a control enabled or
// disabled by that second step reaches its item with the next pass.
void CAFFocusbar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    SyncFromDialog(pTarget, bDisableIfNoHndler);
    if (m_dialog && m_dialog->m_hWnd) m_dialog->UpdateDialogControls(pTarget, bDisableIfNoHndler);
}

int CAFFocusbar::ItemOfControl(CWnd* control) const
{
    if (!control || !control->m_hWnd) return -1;
    return CommandToIndex(static_cast<UINT>(control->GetDlgCtrlID()));
}

// For edits and combo boxes the checked bit stands for keyboard focus, not for a value.
void CAFFocusbar::OnControlFocusChanged(CWnd* control, bool gained)
{
    const int index = ItemOfControl(control);
    if (index < 0 || !HasControlKind(index, AFFB_KIND_EDIT | AFFB_KIND_COMBOBOX)) return;
    if (gained) SetItemBits(index, AFTBI_CHECKED, 0);
    else SetItemBits(index, 0, AFTBI_CHECKED);
}

void CAFFocusbar::OnCheckBoxStatusChanged(CWnd* control, LPARAM value)
{
    const int index = ItemOfControl(control);
    if (index < 0 || !HasControlKind(index, AFFB_KIND_CHECKBOX | AFFB_KIND_RADIO)) return;
    // 1 gives checked, 2 gives indeterminate and other values clear both. Going from 1 to 2 drops
    // the checked bit in the same call, so the two are not left set together.
    const uint32_t set = value == 1 ? AFTBI_CHECKED : value == 2 ? AFTBI_INDETERMINATE : 0;
    SetItemBits(index, set, AFTBI_CHECKED | AFTBI_INDETERMINATE);
}

// Only sets the bit. Other radio items lose theirs when MirrorControlStates reads their
// BM_GETCHECK state.
void CAFFocusbar::OnRadioStatusChanged(CWnd* control)
{
    const int index = ItemOfControl(control);
    if (index >= 0) SetItemBits(index, AFTBI_CHECKED, 0);
}

// The text parameter serves only as a non-zero flag; the text shown is read again from the combo
// box's selected list entry.
void CAFFocusbar::OnComboBoxChanged(CWnd* control, LPARAM text)
{
    const int index = ItemOfControl(control);
    if (index < 0 || text == 0 || !HasControlKind(index, AFFB_KIND_EDIT | AFFB_KIND_COMBOBOX)) return;
    SetItemTextFromCombo(index, control->m_hWnd);
    InvalidateBackground();
}

void CAFFocusbar::BindOnFirstUse()
{
    if (m_bound) return;
    if (!m_dialog) m_dialog = GetParent();
    SyncFromDialog(AfxGetMainWnd(), TRUE);
}

void CAFFocusbar::OnItemButtonDown(UINT, CPoint point)
{
    // Must come before m_sync is cleared, since the first sync would otherwise skip
    // MirrorControlStates.
    BindOnFirstUse();
    m_sync = 0;
    // Item positions don't include scrolling, so the offset is added: a click at x 10 with the bar
    // scrolled by 40 tests x 50.
    const int index = HitTestItem(point + CPoint(m_scrollX, m_scrollY));
    m_pressedItem = index;
    if (index < 0 || index >= GetItemCount()) {
        m_pressedItem = -1;
        m_sync = 1;
        return;
    }
    AFToolbarItem& item = *m_items[index];
    if ((item.flags & AFTBI_HIDDEN) || ((item.flags & AFTBI_DISABLED) && !m_pictureMode) || !BindControls()) {
        // A press the bar ignores must not leave a pending release that would run the command.
        m_pressedItem = -1;
        m_sync = 1;
        return;
    }
    uint32_t flags = item.flags;
    switch (GetControlKind(index)) {
    case AFFB_KIND_EDIT:
    case AFFB_KIND_COMBOBOX:
        flags |= AFTBI_CHECKED;
        break;
    case AFFB_KIND_CHECKBOX:
        // Toggled already on the press; OnItemButtonUp reads the bit and passes it to the control.
        flags ^= AFTBI_CHECKED;
        break;
    default:
        flags |= AFTBI_PRESSED;
        break;
    }
    SetItemState(index, flags);
    // Brings the release to the bar even when the pointer has left it.
    SetCapture();
    // Items without a normal image run at once. The release runs a command only for items that
    // have one, so a click doesn't run it twice.
    if (!item.HasImage(AFTBST_NORMAL)) ExecuteItem(item);
}

void CAFFocusbar::OnItemButtonUp(UINT, CPoint point)
{
    BindOnFirstUse();
    // The release acts on the item pressed, not on the one under the pointer. After an ignored
    // press this is -1 and only the cleanup below runs.
    const int index = m_pressedItem;
    if (index >= 0 && index < GetItemCount()) {
        AFToolbarItem& item = *m_items[index];
        // Copied before the control is touched, because messages sent below may change the item.
        // For a check box it holds the wanted state: an empty box was toggled on by the press, so
        // BST_CHECKED is sent.
        const uint32_t flags = item.flags;
        const bool checkItem = (flags & AFTBI_CHECKITEM) != 0;
        const int kind = GetControlKind(index);
        CWnd* control = m_records[index].control;
        switch (kind) {
        case AFFB_KIND_EDIT:
            control->SetFocus();
            control->SendMessage(EM_SETSEL, 0, -1);
            if (!checkItem) SetItemBits(index, 0, AFTBI_CHECKED);
            break;
        case AFFB_KIND_CHECKBOX:
        case AFFB_KIND_RADIO:
            if (flags & AFTBI_CHECKED) {
                control->SendMessage(BM_SETCHECK, BST_CHECKED, 0);
            } else {
                SetItemBits(index, 0, AFTBI_CHECKED);
                control->SendMessage(BM_SETCHECK, BST_UNCHECKED, 0);
            }
            m_dialog->SendMessage(wmUpdateDisplay, reinterpret_cast<WPARAM>(this), 0);
            break;
        case AFFB_KIND_COMBOBOX:
            control->SetFocus();
            if (!checkItem) SetItemBits(index, 0, AFTBI_CHECKED);
            break;
        default: {
            if (!checkItem) SetItemBits(index, 0, AFTBI_CHECKED | AFTBI_PRESSED);
            const CPoint at = MapPointToLayout(point + CPoint(m_scrollX, m_scrollY));
            // Dragging off the item before letting go cancels the command.
            if (GetItemRect(index).PtInRect(at) && index != m_pendingRadioItem && item.HasImage(AFTBST_NORMAL))
                ExecuteItem(item);
            break;
        }
        }
    }
    m_pressedItem = -1;
    m_hotCommand = 0;
    ReleaseCapture();
    m_sync = 1;
}

void CAFFocusbar::OnMouseMove(UINT nFlags, CPoint point)
{
    BindOnFirstUse();
    const int index = HitTestItem(point + CPoint(m_scrollX, m_scrollY));
    const FocusbarControl* record = GetControlRecord(index);
    // Kept for OnSetCursor. The enabled flag is the one from the last binding or sync, not the
    // control's state at this moment.
    m_overControl = (record && record->control && record->enabled) ? 1 : 0;
    CAFToolbar::OnMouseMove(nFlags, point);
}

BOOL CAFFocusbar::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // Loaded on the first call and shared by all bars from then on.
    static const HCURSOR cursor = AFLoadCursor(AFFB_CURSOR);
    // Without the cursor resource the default cursor stays rather than none at all.
    if (m_overControl && cursor) {
        ::SetCursor(cursor);
        return TRUE;
    }
    return CAFToolbar::OnSetCursor(pWnd, nHitTest, message);
}
