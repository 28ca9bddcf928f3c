// The shadow job of a viewer: decides when the light buffers (shadow textures) of the visible
// objects are outdated, computes them with the viewer as the computation's user, and throws them
// away again. One computation runs at a time, on the caller's (UI) thread.
#pragma once

#include "engine/core/client/HandleWrappers.h"
#include "engine/core/client/ITVLightBufsUser.h"

#include <cstdint>
#include <vector>

class LightBufsJob {
public:
    LightBufsJob() = default;
    LightBufsJob(const LightBufsJob&) = delete;
    LightBufsJob& operator=(const LightBufsJob&) = delete;
    ~LightBufsJob();

    // True when a user is given, no computation runs, the buffers are not done and the user
    // wants them.
    bool IsOutdated(tolmvis::ITVLightBufsUser* user) const;
    // Brings the buffers to the user's wish: computes them when wanted and not done, removes them
    // when done and no longer wanted. A failed or stopped computation removes what it made and
    // tells the user (OnComputeFailed).
    void Run(tolmvis::ITVLightBufsUser* user);
    // Removes the computed buffers from the objects and forgets them.
    void Reset();

    // Handed to the engine: asks the running job's user whether to go on. What the user throws
    // ends the process (it would cross the engine's frames).
    static bool ProgressCallback(int32_t value, float fraction, void* user) noexcept;

    bool IsDone() const { return m_done != 0; }
    bool IsBusy() const { return m_busy != 0; }
    // The last computation failed because memory ran short for it.
    bool RanShortOfMemory() const { return m_shortOfMemory; }
    size_t GetObjectCount() const { return m_objects.size(); }

private:
    uint8_t m_done = 0;
    uint8_t m_busy = 0;
    std::vector<tolmvis::tvhObjectWrapper> m_objects;
    tolmvis::ITVLightBufsUser* m_user = nullptr;
    // The user answered a progress call with false.
    bool m_stopped = false;
    bool m_shortOfMemory = false;
};
