// CDPIEdit: the resolution field of the resolution combo box (dots per inch).
#pragma once

#include "framework/dialogs/CAFLongEdit.h"

class CDPIEdit : public CAFLongEdit {
    DECLARE_DYNAMIC(CDPIEdit)
public:
    CDPIEdit(int* boundValue, int minimum) : CAFLongEdit(boundValue, minimum) {}

protected:
    int m_reserved = 0;
};
