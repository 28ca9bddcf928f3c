// CAFDPICB: the resolution combo box: an edit for dots per inch (at least 18) with a list of
// common resolutions.
#pragma once

#include "framework/dialogs/CAFWrapperCB.h"

class CAFDPICB : public CAFWrapperCB {
    DECLARE_DYNAMIC(CAFDPICB)
public:
    explicit CAFDPICB(int* boundDpi);

    void FillList() override;
};
