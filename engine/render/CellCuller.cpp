/*
 * Marks the objects seen from a cell by walking from cell to cell through portals, narrowing the
 * view planes at each one. CullCells clears the visible bytes and starts the walk; TraverseCell
 * tests one cell's objects and calls itself for the cells beyond. Planes 0 and 1 are near and far
 * and pass through unchanged; those from 2 on are the sides that portals replace. The visible byte
 * is only ever set during the walk, so an object seen along any path stays visible.
 */
#include "engine/render/CellCuller.h"

#include "engine/core/View_.h"
#include "engine/render/Object_.h"

#include <algorithm>

namespace {

float Distance(const D3DXPLANE& plane, const D3DXVECTOR3& point)
{
    return plane.a * point.x + plane.b * point.y + plane.c * point.z + plane.d;
}

// Whether the box lies wholly behind one of the planes.
bool BoxRejected(const float box[6], const std::vector<D3DXPLANE>& planes)
{
    for (const D3DXPLANE& plane : planes) {
        bool allBehind = true;
        for (int corner = 0; corner < 8 && allBehind; ++corner) {
            // Each bit of the corner number picks the low or high end of one axis: corner 5 is
            // high x, low y, high z.
            const D3DXVECTOR3 p(box[corner & 1 ? 3 : 0], box[corner & 2 ? 4 : 1], box[corner & 4 ? 5 : 2]);
            allBehind = Distance(plane, p) < 0.0f;
        }
        if (allBehind)
            return true;
    }
    return false;
}

// Starts at 2 to leave out near and far. An edge wholly outside one side plane cannot narrow the
// view.
bool BothBehindOneSide(const std::vector<D3DXPLANE>& planes, const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    for (size_t i = 2; i < planes.size(); ++i) {
        if (Distance(planes[i], a) < 0.0f && Distance(planes[i], b) < 0.0f)
            return true;
    }
    return false;
}

bool CutsPolygon(const D3DXPLANE& plane, const std::vector<D3DXVECTOR3>& points)
{
    bool before = false, behind = false;
    for (const D3DXVECTOR3& p : points) {
        const float d = Distance(plane, p);
        before = before || d > 0.0f;
        behind = behind || d < 0.0f;
    }
    return before && behind;
}

}  // namespace

void CullCells(Cell* startCell, View_* view, Object_** objects, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        // Cleared before the early returns, so without a start cell or a view nothing is left
        // visible.
        if (objects && objects[i])
            objects[i]->m_selection[0] = 0;
    }
    if (!startCell || !view)
        return;
    std::vector<D3DXPLANE> planes;
    if (FAILED(view->GetFrustumPlanes(planes)))
        return;
    TraverseCell(startCell, view, planes, objects, count);
}

void TraverseCell(Cell* cell, View_* view, const std::vector<D3DXPLANE>& planes, Object_** objects, uint32_t count)
{
    if (!cell || cell->visiting || planes.size() == 2)
        return;
    // Stops the walk from re-entering a cell that is still open further up the chain; portals
    // leading in a circle would otherwise recurse without end.
    cell->visiting = 1;
    // The second selection byte marks this cell's members for a moment, so that the pass over the
    // list finds objects in both without a search.
    for (Object_* member : cell->members) {
        if (member)
            member->m_selection[1] = 1;
    }
    for (uint32_t i = 0; i < count && objects; ++i) {
        Object_* object = objects[i];
        if (!object || object->m_selection[0] || !object->m_selection[1])
            continue;
        if (!object->m_boundsValid)
            object->ComputeBounds();
        if (planes.empty() || !BoxRejected(object->m_worldBox, planes))
            object->m_selection[0] = 1;
    }
    // Must be undone before the recursion, which uses the same byte for the next cell's members.
    for (Object_* member : cell->members) {
        if (member)
            member->m_selection[1] = 0;
    }

    const D3DXVECTOR3 eye(view->m_params.eye);
    for (PortalSet* set : cell->portalSets) {
        if (!set)
            continue;
        for (Portal* portal : set->portals) {
            if (!portal || portal->kind == PORTAL_CLOSED || portal->points.size() < 2)
                continue;
            const bool front = Distance(portal->plane, eye) >= 0.0f;
            if (cell == set->front && portal->kind == PORTAL_ONE_WAY && front)
                continue;
            std::vector<D3DXPLANE> narrowed(planes.begin(), planes.begin() + std::min<size_t>(2, planes.size()));
            const std::vector<D3DXVECTOR3>& points = portal->points;
            const size_t n = points.size();
            bool edgeAdded = false;
            for (size_t k = 0; k < n; ++k) {
                // Taken the other way round from behind, so that the planes still face inward.
                const D3DXVECTOR3& a = front ? points[k] : points[n - 1 - k];
                // For four points seen from behind, k = 0 gives the edge from 3 to 2 and k = 3 the
                // edge from 0 to 3.
                const D3DXVECTOR3& b = front ? points[(k + 1) % n] : points[(2 * n - 2 - k) % n];
                if (BothBehindOneSide(planes, a, b))
                    continue;
                D3DXPLANE plane;
                D3DXPlaneFromPoints(&plane, &eye, &b, &a);
                narrowed.push_back(plane);
                edgeAdded = true;
            }
            // Every edge lay outside some side plane, so the portal is out of view.
            if (!edgeAdded)
                continue;
            // An old side plane is kept only where it crosses the portal; one with the whole
            // portal before it is already implied by the new edges.
            for (size_t i = 2; i < planes.size(); ++i) {
                if (CutsPolygon(planes[i], points))
                    narrowed.push_back(planes[i]);
            }
            TraverseCell(cell == set->front ? set->back : set->front, view, narrowed, objects, count);
        }
    }
    // Reopened so that another portal can lead here again with different planes and show more.
    cell->visiting = 0;
}
