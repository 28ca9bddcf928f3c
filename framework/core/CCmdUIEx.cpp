/*
 * The setters never call the base class, so decisions stay in flags.
 */
#include "framework/core/CCmdUIEx.h"

CCmdUIEx::CCmdUIEx(UINT id) { m_nID = id; }

void CCmdUIEx::Enable(BOOL bOn)
{
    m_touched = true;
    // Enable(FALSE) followed by Enable(TRUE) leaves the item disabled.
    m_enabled = m_enabled && bOn;
    m_bEnableChanged = TRUE;
}

void CCmdUIEx::SetCheck(int nCheck)
{
    m_touched = true;
    if (nCheck == AF_CMDUI_REMOVE) {
        m_enabled = false;
        m_removed = true;
    } else {
        m_checked = nCheck != 0;
    }
}

void CCmdUIEx::SetRadio(BOOL bOn)
{
    m_touched = true;
    m_radio = bOn != FALSE;
}
