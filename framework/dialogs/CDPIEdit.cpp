/*
 * Supplies the runtime class information of a CAFLongEdit used for resolutions.
 */
#include "framework/dialogs/CDPIEdit.h"

IMPLEMENT_DYNAMIC(CDPIEdit, CAFLongEdit)
