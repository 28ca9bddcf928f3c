/*
 * Builds the list of visible objects from the current scene's floor and roof state and keeps it
 * until the next change. The setters write that state into the scene and end in Invalidate, which
 * marks the list outdated, tells the host and renders if asked. One cache and one dirty flag serve
 * whichever scene is current, so a scene switch needs an Invalidate before the next
 * GetVisibleObjects.
 */
#include "player/viewer/FloorFilter.h"

#include "player/viewer/ViewerScene.h"
#include "player/viewer/tolm3DViewerImpl.h"

#include <unordered_set>

FloorFilter::FloorFilter(tolm3DViewerImpl& viewer, std::function<void()> changed)
    : m_viewer(viewer), m_changed(std::move(changed))
{
}

ViewerScene* FloorFilter::Scene() const { return m_viewer.GetCurrentScene(); }

const std::vector<Object_*>& FloorFilter::GetVisibleObjects()
{
    static const std::vector<Object_*> none;
    ViewerScene* scene = Scene();
    if (!scene)
        return none;
    // This path returns the scene's own list and leaves the dirty flag as it was.
    if (!scene->floorTables || scene->floorTables->objectFloors.empty())
        return scene->objects;
    if (!m_dirty)
        return m_cache;
    m_dirty = false;
    m_cache.clear();
    const std::vector<FloorObjectEntry>& entries = scene->floorTables->objectFloors;
    std::unordered_set<uint32_t> set;
    if (scene->floorMode == FLOORS_VIEWPOINT_SET && scene->floorSet)
        set.insert(scene->floorSet->begin(), scene->floorSet->end());
    // Entries number floors from 1, currentFloor from 0: currentFloor 2 matches entry.floor 3.
    // Entry floor 0 passes the floor test in every mode.
    const uint32_t current = static_cast<uint32_t>(scene->currentFloor) + 1;
    for (size_t i = 0; i < scene->objects.size(); ++i) {
        // Entries pair with objects by index; objects beyond the last entry are always shown.
        if (i < entries.size()) {
            const FloorObjectEntry& entry = entries[i];
            if (entry.floor != 0 && entry.floor != current) {
                if (scene->floorMode == FLOORS_ONE)
                    continue;
                // The current floor shows even when the set lacks it.
                if (scene->floorMode == FLOORS_VIEWPOINT_SET && !set.count(entry.floor))
                    continue;
            }
            if (scene->roofsHidden && entry.kind == R3E_FLOOR_KIND_ROOF)
                continue;
        }
        m_cache.push_back(scene->objects[i]);
    }
    return m_cache;
}

void FloorFilter::SetFloorMode(int mode, bool render)
{
    ViewerScene* scene = Scene();
    if (!scene || scene->floorMode == mode)
        return;
    scene->floorMode = mode;
    Invalidate(render);
}

void FloorFilter::SelectFloor(int index, bool switchMode, bool render)
{
    ViewerScene* scene = Scene();
    if (!scene || !scene->floorTables || scene->floorTables->floors.size() < 2)
        return;
    const int count = static_cast<int>(scene->floorTables->floors.size());
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
    // In all-floors mode the same index still goes on, so that switchMode can take effect.
    if (index == scene->currentFloor && scene->floorMode != FLOORS_ALL)
        return;
    scene->currentFloor = index;
    if (switchMode && scene->floorMode == FLOORS_ALL)
        scene->floorMode = FLOORS_ONE;
    Invalidate(render);
}

void FloorFilter::SetRoofsHidden(bool hidden, bool render)
{
    ViewerScene* scene = Scene();
    if (!scene || (scene->roofsHidden != 0) == hidden)
        return;
    scene->roofsHidden = hidden ? 1 : 0;
    Invalidate(render);
}

void FloorFilter::SetBackdropsShown(bool shown, bool render)
{
    ViewerScene* scene = Scene();
    if (!scene || (scene->backdropsShown != 0) == shown)
        return;
    scene->backdropsShown = shown ? 1 : 0;
    Invalidate(render);
}

void FloorFilter::Invalidate(bool render)
{
    m_dirty = true;
    // Lists handed out earlier refer to this vector and become empty too. Clearing comes before
    // the callback, so a query made from there rebuilds.
    m_cache.clear();
    if (m_changed)
        m_changed();
    if (render)
        m_viewer.RenderNow();
}

void FloorFilter::ApplyViewpointSettings(const R3EViewpoint& viewpoint)
{
    ViewerScene* scene = Scene();
    if (!scene)
        return;
    if (viewpoint.extrasFlags & R3E_VIEWPOINT_ROOFS)
        SetRoofsHidden((viewpoint.roofs & 1) != 0, false);
    if (!(viewpoint.extrasFlags & R3E_VIEWPOINT_FLOORS))
        return;
    if (viewpoint.floorMode == FLOORS_VIEWPOINT_SET && !viewpoint.floorSet.empty())
        scene->floorSet = std::make_unique<std::vector<uint32_t>>(viewpoint.floorSet);
    else
        scene->floorSet.reset();
    // An unknown mode falls back to all floors.
    const int mode = viewpoint.floorMode == FLOORS_ONE              ? FLOORS_ONE
                     : viewpoint.floorMode == FLOORS_VIEWPOINT_SET ? FLOORS_VIEWPOINT_SET
                                                                   : FLOORS_ALL;
    SetFloorMode(mode, false);
    // floorIndex counts from 1, so 3 selects index 2; 0 keeps the current floor.
    if (viewpoint.floorIndex != 0)
        SelectFloor(static_cast<int>(viewpoint.floorIndex) - 1, false, false);
    // Needed even if mode and floor stayed the same: the setters then return early, though the
    // floor set may have been replaced.
    Invalidate(false);
}
