// The cell-and-portal culler: a host divides its scene into cells joined by portals (doorways,
// windows); from the cell the eye is in, only what is seen through chains of portals is visible.
// The host builds and owns the cells; the engine only reads them.
#pragma once

#include "d3dx8/D3DX8Math.h"

#include <cstdint>
#include <vector>

class Light_;
class Object_;
class View_;
struct Cell;

enum : int32_t {
    PORTAL_ONE_WAY = 0,  // seen through only from its set's back cell, or from behind it
    PORTAL_CLOSED = 1,   // never seen through
    PORTAL_OPEN = 2,     // any other value: open both ways
};

// A convex polygon in the plane a x + b y + c z + d = 0, its points wound counter-clockwise seen
// from the side the plane faces (its front).
struct Portal {
    std::vector<D3DXVECTOR3> points;
    int32_t kind = PORTAL_OPEN;
    D3DXPLANE plane;
};

struct PortalSet {
    Cell* front = nullptr;
    Cell* back = nullptr;
    std::vector<Portal*> portals;
};

struct Cell {
    std::vector<Light_*> lights;  // enabled while the cell's objects are drawn
    std::vector<PortalSet*> portalSets;
    std::vector<Object_*> members;
    uint8_t visiting = 0;
};

// Sets the visible byte (the first selection byte) of every object of the list that is seen from
// the start cell through the view, and clears it for the others.
void CullCells(Cell* startCell, View_* view, Object_** objects, uint32_t count);
// One step: marks the objects of the cell seen within the planes (near, far, then side planes,
// each facing inward) and goes on through the cell's portals with the planes narrowed to them.
void TraverseCell(Cell* cell, View_* view, const std::vector<D3DXPLANE>& planes, Object_** objects, uint32_t count);
