/*
 * Binds two number fields to a width and a height and remembers the last accepted pair for the
 * next call.
 */
#include "framework/dialogs/CdlgPDFExtractSize.h"

#include "framework/dialogs/CAFLongEdit.h"

namespace {

constexpr int kMinimumPixels = 64;
int lastSize[2] = {800, 800};

}  // namespace

IMPLEMENT_DYNAMIC(CdlgPDFExtractSize, CAFDialogImpl)

CdlgPDFExtractSize::CdlgPDFExtractSize(int* size, bool afterFailure, CWnd* parent)
    : CAFDialogImpl(AF_IDD_THUMBNAIL_SIZE, parent)
{
    AddControl(new CAFLongEdit(&size[0], kMinimumPixels), AF_IDC_THUMBNAIL_WIDTH);
    AddControl(new CAFLongEdit(&size[1], kMinimumPixels), AF_IDC_THUMBNAIL_HEIGHT);
    if (!afterFailure) RemoveControlOnInit(AF_IDC_THUMBNAIL_NOTE);
}

bool AskThumbnailSize(CWnd* parent, bool afterFailure, SIZE& size)
{
    // The fields edit this copy, so a cancel leaves both the remembered size and the caller's size
    // as they were.
    int asked[2] = {lastSize[0], lastSize[1]};
    CdlgPDFExtractSize dialog(asked, afterFailure, parent);
    if (dialog.DoModal() != IDOK) return false;
    lastSize[0] = asked[0];
    lastSize[1] = asked[1];
    size = SIZE{asked[0], asked[1]};
    return true;
}
