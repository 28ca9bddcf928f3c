// A command-UI object that only records what an update handler decided, so that a context menu
// can be built from the decisions afterwards.
#pragma once

#include "mfc/CmdUI.h"

// The check value by which an update handler asks for an item to be removed (hidden).
constexpr int AF_CMDUI_REMOVE = 0x80000;

class CCmdUIEx : public CCmdUI {
public:
    explicit CCmdUIEx(UINT id);

    // Touched; the item stays enabled only while every call says so.
    void Enable(BOOL bOn = TRUE) override;
    // Touched; AF_CMDUI_REMOVE disables and removes the item, any other value sets the check.
    void SetCheck(int nCheck = 1) override;
    void SetRadio(BOOL bOn = TRUE) override;

    bool m_enabled = true;
    bool m_checked = false;
    bool m_radio = false;
    bool m_removed = false;
    bool m_touched = false;
};
