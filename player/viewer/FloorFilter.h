// Which objects of a project scene are shown: all floors, one floor, or the floor set a viewpoint
// names with the current floor, and roofs shown or hidden. The filtered list is cached and built
// again only after the filter changed. The player control owns one and hands its list to the
// viewer as the visible objects.
#pragma once

#include <functional>
#include <vector>

class Object_;
class tolm3DViewerImpl;
struct R3EViewpoint;
struct ViewerScene;

class FloorFilter {
public:
    // changed is called whenever the filter becomes outdated (the host refreshes its floor box).
    FloorFilter(tolm3DViewerImpl& viewer, std::function<void()> changed = {});

    // The current scene's objects, filtered when the scene has floor tables with object entries.
    const std::vector<Object_*>& GetVisibleObjects();

    // Each of these renders at once when asked.
    void SetFloorMode(int mode, bool render);
    // A negative index selects the last floor, one past the last the first (so stepping wraps);
    // with switchMode the all-floors mode becomes the one-floor mode.
    void SelectFloor(int index, bool switchMode, bool render);
    void SetRoofsHidden(bool hidden, bool render);
    void SetBackdropsShown(bool shown, bool render);
    // Marks the filter outdated and empties the cache.
    void Invalidate(bool render);
    // A viewpoint's roof and floor settings, as far as its flags say it has them; no rendering.
    void ApplyViewpointSettings(const R3EViewpoint& viewpoint);

    bool IsDirty() const { return m_dirty; }

private:
    ViewerScene* Scene() const;

    tolm3DViewerImpl& m_viewer;
    std::function<void()> m_changed;
    bool m_dirty = true;
    // Handles the scene holds; no references of the cache's own.
    std::vector<Object_*> m_cache;
};
