// What an item view shows in an item's tooltip. An item fills it with the marker and the three
// flags set and its title as the first text; the rest stays empty.
#pragma once

#include "mfc/StringT.h"

struct ItemToolTipInfo {
    BYTE marker = 1;
    BYTE flags[3] = {0, 0, 0};
    CString texts[6];
    int value = 0;
    double number = 0.0;
    CString moreTexts[2];
};
