// How a window's client area is divided into the pieces one device renders: the piece on the
// primary device's back-buffer rectangle as it is, everything else on the desktop in tiles of
// that rectangle's size, each drawn at an offset.
#pragma once

#include "engine/core/ScreenRegion.h"
#include "win32/kernel/Types.h"

#include <vector>

struct BackBufferPiece {
    // Within the back-buffer rectangle, in screen coordinates.
    RECT area;
    // Moves the area to where it lies on the screen.
    LONG offsetX;
    LONG offsetY;
};

// client: the window's client area in screen coordinates; desktop: the union of the monitors;
// primary: the primary device's back-buffer rectangle.
std::vector<BackBufferPiece> SplitOverPrimary(const RECT& client, const ScreenRegion& desktop, const RECT& primary);

// A window that is not on the screen (an off-screen target) as one piece rendered whole, placed on
// the back-buffer rectangle's top-left corner; false when it is larger than that rectangle.
bool WholeOnPrimary(const RECT& client, const RECT& primary, BackBufferPiece* piece);
