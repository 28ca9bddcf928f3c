/*
 * Computes pixel rectangles for the dialog's standard controls inside a given area, without
 * touching any window. Sizes are held in dialog units and scaled by the font's base units. Rows
 * are placed from both ends: the folder row hangs from the top, the name, type and help rows stack
 * up from the bottom, and the file list takes what is left between.
 */
#include "comdlg/FileDialogLayout.h"

#include <algorithm>

namespace korvelin::comdlg {

namespace {

// Dialog units.
constexpr int kMargin = 7;
constexpr int kGap = 4;
constexpr int kLabelWidth = 48;
constexpr int kButtonWidth = 50;
constexpr int kRowHeight = 14;
constexpr int kUpWidth = 16;
constexpr int kAreaWidth = 290;
constexpr int kAreaHeight = 190;

}  // namespace

SIZE StandardAreaSize(int baseX, int baseY) { return SIZE{kAreaWidth * baseX / 4, kAreaHeight * baseY / 8}; }

StandardLayout LayoutStandardControls(const RECT& area, int baseX, int baseY, bool bottomRow)
{
    // Adding half the divisor rounds to the nearest pixel: with baseX 6 the margin of 7 units is
    // (42 + 2) / 4 = 11.
    auto dx = [baseX](int v) { return static_cast<LONG>((v * baseX + 2) / 4); };
    auto dy = [baseY](int v) { return static_cast<LONG>((v * baseY + 4) / 8); };
    LONG margin = dx(kMargin), gapX = dx(kGap), gapY = dy(kGap), row = dy(kRowHeight);
    LONG labelW = dx(kLabelWidth), buttonW = dx(kButtonWidth);
    LONG left = area.left + margin, right = area.right - margin;
    LONG top = area.top + dy(kMargin), bottom = area.bottom - dy(kMargin);
    // A label sits a little lower than the field beside it.
    LONG labelDrop = (row - dy(8)) / 2;

    StandardLayout l{};
    LONG fieldLeft = left + labelW + gapX;
    LONG buttonLeft = right - buttonW;
    l.lookInLabel = RECT{left, top + labelDrop, left + labelW, top + labelDrop + dy(8)};
    l.upButton = RECT{right - dx(kUpWidth), top, right, top + row};
    // For a drop-down combo box the height includes the opened list, hence 120 units instead of
    // one row. The max keeps a usable width when the area is narrow.
    l.folderCombo = RECT{fieldLeft, top, std::max(fieldLeft + dx(20), l.upButton.left - gapX), top + dy(120)};

    LONG helpTop = bottom - row;
    // With base units 6 and 13 and bottom at 297, helpTop is 274 and typeTop is 244; without the
    // bottom row typeTop is 274 too. The help button's rectangle then equals Cancel's, so those
    // two controls must not be shown.
    LONG typeTop = bottomRow ? helpTop - gapY - row : helpTop;
    LONG nameTop = typeTop - gapY - row;
    l.readOnlyBox = RECT{fieldLeft, helpTop, std::max(fieldLeft, buttonLeft - gapX), helpTop + row};
    l.helpButton = RECT{buttonLeft, helpTop, right, helpTop + row};
    l.typeLabel = RECT{left, typeTop + labelDrop, left + labelW, typeTop + labelDrop + dy(8)};
    l.typeCombo = RECT{fieldLeft, typeTop, std::max(fieldLeft + dx(20), buttonLeft - gapX), typeTop + dy(80)};
    l.cancelButton = RECT{buttonLeft, typeTop, right, typeTop + row};
    l.nameLabel = RECT{left, nameTop + labelDrop, left + labelW, nameTop + labelDrop + dy(8)};
    l.nameEdit = RECT{fieldLeft, nameTop, std::max(fieldLeft + dx(20), buttonLeft - gapX), nameTop + row};
    l.okButton = RECT{buttonLeft, nameTop, right, nameTop + row};
    // Keeps at least one row of height, even if the list then overlaps the name row in a very low
    // area.
    l.fileList = RECT{left, top + row + gapY, right, std::max(top + row + gapY + row, nameTop - gapY)};
    return l;
}

}  // namespace korvelin::comdlg
