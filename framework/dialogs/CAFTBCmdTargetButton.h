// CAFTBCmdTargetButton: the command target of one framework button (CAFButton::GetCommandTarget).
#pragma once

#include "framework/dialogs/CAFTBCmdTarget.h"

class CAFTBCmdTargetButton : public CAFTBCmdTarget {
public:
    explicit CAFTBCmdTargetButton(CAFButton* button) : CAFTBCmdTarget(button) {}
};
