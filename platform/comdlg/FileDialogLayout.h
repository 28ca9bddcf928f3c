// Where the file dialog's standard controls go inside the area they are given.
#pragma once

#include "win32/kernel/Types.h"

namespace korvelin::comdlg {

// Control id of the "up one level" button.
constexpr int kUpButtonId = 0x04A0;

struct StandardLayout {
    RECT lookInLabel, folderCombo, upButton;
    RECT fileList;
    RECT nameLabel, nameEdit, okButton;
    RECT typeLabel, typeCombo, cancelButton;
    RECT readOnlyBox, helpButton;
};

// `baseX` and `baseY` are the dialog's pixels per 4 horizontal and 8 vertical dialog units.
// Without `bottomRow` (neither the read-only box nor the help button shown) the rows above take
// its place.
StandardLayout LayoutStandardControls(const RECT& area, int baseX, int baseY, bool bottomRow);
// The smallest area the standard controls need, in pixels.
SIZE StandardAreaSize(int baseX, int baseY);

}  // namespace korvelin::comdlg
