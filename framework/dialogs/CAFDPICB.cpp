/*
 * Wraps a resolution edit bound to the caller's int and offers five fixed resolutions as list
 * text.
 */
#include "framework/dialogs/CAFDPICB.h"

#include "framework/dialogs/CDPIEdit.h"

IMPLEMENT_DYNAMIC(CAFDPICB, CAFWrapperCB)

namespace {

constexpr int kMinimumDpi = 18;

}  // namespace

CAFDPICB::CAFDPICB(int* boundDpi) : CAFWrapperCB(new CDPIEdit(boundDpi, kMinimumDpi)) {}

void CAFDPICB::FillList()
{
    for (const char* dpi : {"72", "150", "300", "600", "750"}) AddString(dpi);
}
