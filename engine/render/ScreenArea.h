// Rectangles of the picture that parts of models cover: the parts placed by their model's animation
// (what a frame in which only the animation time changed must redraw, where they were and where they
// are now) and a mirror group's parts (all that its reflected pass draws).
#pragma once

#include "d3d8/D3D8Types.h"
#include "d3dx8/D3DX8Math.h"
#include "win32/kernel/Types.h"

struct PassLists;

// Adds to `area` (pixels of the viewport's render target) the rectangle that every animated part of
// the objects the lists draw covers at the objects' present animation times, seen through the
// view-projection matrix. False when one cannot be bounded: a part reaching to or behind the eye's
// plane, or an animated object drawn as an impostor.
bool AddAnimatedArea(const PassLists& lists, const D3DXMATRIX& viewProjection, const D3DVIEWPORT8& viewport,
                     RECT* area);

// Adds to `area` the pixels the box (min x, y, z, max x, y, z) covers under the matrix to clip space
// (cut to the viewport); false when a corner lies at or behind the eye's plane.
bool AddBoxArea(const float box[6], const D3DXMATRIX& toClip, const D3DVIEWPORT8& viewport, RECT* area);

// Rectangles as left, top, right, bottom with the right and bottom edges outside; an empty one has
// no pixel.
bool IsEmptyArea(const RECT& rect);
// Grows `into` to hold `other` too; an empty rectangle adds nothing.
void UniteArea(RECT* into, const RECT& other);
// Cuts `rect` to `bounds`; the result may be empty.
RECT CutArea(const RECT& rect, const RECT& bounds);
// Moves the rectangle by (dx, dy).
RECT MoveArea(const RECT& rect, LONG dx, LONG dy);
