#include "framework/dialogs/CdlgPDFExtractSize.h"

#include "framework/dialogs/CAFLongEdit.h"

namespace {

constexpr int kMinimumPixels = 64;

}  // namespace

IMPLEMENT_DYNAMIC(CdlgPDFExtractSize, CAFDialogImpl)

CdlgPDFExtractSize::CdlgPDFExtractSize(int* size, bool afterFailure, CWnd* parent)
    : CAFDialogImpl(AF_IDD_THUMBNAIL_SIZE, parent)
{
    AddControl(new CAFLongEdit(&size[0], kMinimumPixels), AF_IDC_THUMBNAIL_WIDTH);
    AddControl(new CAFLongEdit(&size[1], kMinimumPixels), AF_IDC_THUMBNAIL_HEIGHT);
    if (!afterFailure) RemoveControlOnInit(AF_IDC_THUMBNAIL_NOTE);
}
