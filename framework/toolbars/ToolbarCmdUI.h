// Command-UI objects of toolbars: the update handlers of the command target set item states
// through them.
#pragma once

#include "mfc/CmdUI.h"

class CAFToolbar;

// The items of any toolbar: every change goes through CAFToolbar::SetItemState; the check value
// 0x80000 hides the item.
class CAFToolCmdUI : public CCmdUI {
public:
    explicit CAFToolCmdUI(CAFToolbar* bar) : m_bar(bar) {}
    void Enable(BOOL bOn = TRUE) override;
    void SetCheck(int nCheck = 1) override;
    void SetText(LPCSTR lpszText) override;

private:
    CAFToolbar* m_bar;
};

// The buttons a bar reports through the common toolbar messages: the check always marks the item
// as a check item.
class CTLFToolCmdUI : public CCmdUI {
public:
    explicit CTLFToolCmdUI(CAFToolbar* bar) : m_bar(bar) {}
    void Enable(BOOL bOn = TRUE) override;
    void SetCheck(int nCheck = 1) override;

private:
    CAFToolbar* m_bar;
};

// Records only whether the command was enabled.
class CAFToolRCCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn = TRUE) override
    {
        m_bEnableChanged = TRUE;
        if (bOn) m_enabled = true;
    }
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCSTR) override {}

    bool m_enabled = false;
};
