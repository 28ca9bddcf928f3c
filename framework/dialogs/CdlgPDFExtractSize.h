// CdlgPDFExtractSize: asks for the size of a document's thumbnail (at least 64 x 64 pixels). Shown
// again after a failed extraction, it keeps its note about the failure.
#pragma once

#include "framework/dialogs/CAFDialogImpl.h"

constexpr UINT AF_IDD_THUMBNAIL_SIZE = 2245;
constexpr UINT AF_IDC_THUMBNAIL_NOTE = 2246;
constexpr UINT AF_IDC_THUMBNAIL_WIDTH = 2247;
constexpr UINT AF_IDC_THUMBNAIL_HEIGHT = 2248;

class CdlgPDFExtractSize : public CAFDialogImpl {
    DECLARE_DYNAMIC(CdlgPDFExtractSize)
public:
    // size: width and height, two consecutive integers.
    CdlgPDFExtractSize(int* size, bool afterFailure, CWnd* parent = nullptr);
};

// Asks for a thumbnail size, starting from the last size chosen in this process (800 x 800 at
// first), which an IDOK keeps; false when the user cancels.
bool AskThumbnailSize(CWnd* parent, bool afterFailure, SIZE& size);
