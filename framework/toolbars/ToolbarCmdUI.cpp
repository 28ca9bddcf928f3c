/*
 * Turns the enable, check and text calls of command update handlers into item flags. The methods
 * read the current flags, change the bits concerned and write the whole set back, so unrelated
 * bits survive.
 */
#include "framework/toolbars/ToolbarCmdUI.h"

#include "framework/toolbars/CAFToolbar.h"

namespace {

constexpr int kRemoveItem = 0x80000;

}  // namespace

void CAFToolCmdUI::Enable(BOOL bOn)
{
    // CCmdUI::DoUpdate looks at this to see whether a handler has already decided the enabled
    // state.
    m_bEnableChanged = TRUE;
    const int index = static_cast<int>(m_nIndex);
    uint32_t flags = m_bar->GetItemState(index);
    if (bOn) {
        flags &= ~AFTBI_DISABLED;
    } else {
        flags |= AFTBI_DISABLED;
        // In other items AFTBI_PRESSED holds the check that SetCheck stored, so disabling must not
        // clear it.
        if (flags & AFTBI_CHECKITEM) flags &= ~AFTBI_PRESSED;
    }
    m_bar->SetItemState(index, flags);
}

void CAFToolCmdUI::SetCheck(int nCheck)
{
    const int index = static_cast<int>(m_nIndex);
    // The item now pressed is left alone, so an update cannot change its look during the press.
    if (index == m_bar->GetPressedItem()) return;
    if (nCheck == kRemoveItem) {
        m_bar->ShowItem(m_nID, FALSE);
        return;
    }
    uint32_t flags = m_bar->GetItemState(index);
    if (flags & AFTBI_CHECKITEM) {
        flags &= ~(AFTBI_CHECKED | AFTBI_INDETERMINATE);
        if (nCheck == 1) flags |= AFTBI_CHECKED;
        else if (nCheck == 2) flags |= AFTBI_INDETERMINATE;
    } else {
        // An item that is no check item has no third state: 1 and 2 both show it pressed.
        flags &= ~(AFTBI_CHECKED | AFTBI_PRESSED);
        if (nCheck) flags |= AFTBI_PRESSED;
    }
    m_bar->SetItemState(index, flags);
}

void CAFToolCmdUI::SetText(LPCSTR lpszText) { m_bar->SetItemText(static_cast<int>(m_nIndex), lpszText); }

void CTLFToolCmdUI::Enable(BOOL bOn)
{
    m_bEnableChanged = TRUE;
    const int index = static_cast<int>(m_nIndex);
    uint32_t flags = m_bar->GetItemState(index);
    if (bOn) flags &= ~AFTBI_DISABLED;
    else flags = (flags | AFTBI_DISABLED) & ~AFTBI_PRESSED;
    m_bar->SetItemState(index, flags);
}

void CTLFToolCmdUI::SetCheck(int nCheck)
{
    const int index = static_cast<int>(m_nIndex);
    uint32_t flags = m_bar->GetItemState(index) & ~(AFTBI_CHECKED | AFTBI_INDETERMINATE);
    if (nCheck == 1) flags |= AFTBI_CHECKED;
    else if (nCheck == 2) flags |= AFTBI_INDETERMINATE;
    m_bar->SetItemState(index, flags | AFTBI_CHECKITEM);
}
