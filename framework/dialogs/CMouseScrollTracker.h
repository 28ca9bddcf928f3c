// Mouse-capture trackers of a dialog container: the sizing of a band by its lower border.
#pragma once

#include "win32/kernel/Types.h"

class CAFDialogContainer;

class CMouseScrollTracker {
public:
    virtual ~CMouseScrollTracker() = default;
    virtual void OnRelease(int x, int y) = 0;
    virtual void OnMove(int x, int y) = 0;
};

class CMouseScrollTrackerSizeBand : public CMouseScrollTracker {
public:
    // Captures the mouse for the container; y is the press in client coordinates.
    CMouseScrollTrackerSizeBand(CAFDialogContainer* container, int band, int y);
    ~CMouseScrollTrackerSizeBand() override;
    void OnRelease(int x, int y) override { OnMove(x, y); }
    void OnMove(int x, int y) override;
    int Band() const { return m_band; }

private:
    CAFDialogContainer* m_container;
    int m_band;
    int m_grabOffset;
};
