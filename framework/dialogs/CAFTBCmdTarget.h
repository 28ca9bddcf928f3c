// CAFTBCmdTarget: a command target that stands for a framework button, so that a focus bar can
// drive the button like a toolbar command.
#pragma once

#include "mfc/CmdTarget.h"

class CAFButton;

class CAFTBCmdTarget : public CCmdTarget {
public:
    explicit CAFTBCmdTarget(CAFButton* button) : m_button(button) {}
    CAFButton* GetButton() const { return m_button; }

protected:
    CAFButton* m_button;
};
