// Texts of the dialogs and controls that the program's string table may leave out: the string
// resource when the program has it, else the framework's own (German) text.
#pragma once

#include "mfc/StringT.h"

// Framework string ids.
constexpr UINT AF_IDS_LOAD_CONTENTS = 2126;      // button: load the stored contents
constexpr UINT AF_IDS_SAVE_CONTENTS = 2127;      // button: store the contents
constexpr UINT AF_IDS_IMAGE_FILTER = 2135;       // file filter: all images
constexpr UINT AF_IDS_PDF_FILTER = 2136;         // file filter: PDF documents
constexpr UINT AF_IDS_NO_SELECTION = 2191;       // a combo box without a selection
constexpr UINT AF_IDS_IMAGE_CATEGORY = 2420;     // settings key of the image dialogs' folder
constexpr UINT AF_IDS_TEXTURE_CATEGORY = 2421;   // settings key of the texture dialogs' folder
constexpr UINT AF_IDS_VALUE_TOO_SMALL = 52001;   // %1: the minimum
constexpr UINT AF_IDS_VALUE_TOO_LARGE = 52002;   // %1: the maximum
constexpr UINT AF_IDS_VALUE_OUT_OF_RANGE = 52003;  // %1, %2: minimum and maximum

CString AFLoadDialogString(UINT id);
