// The clip-plane dialog: the height (metres) and the direction of the horizontal clip plane, with
// a live preview in the player control while the user types.
#pragma once

#include "framework/dialogs/CAFDialogImpl.h"

#include <cstdint>

class CInternetControl3D;

class CdlgEditHClipPlane : public CAFDialogImpl {
    DECLARE_DYNAMIC(CdlgEditHClipPlane)
public:
    // Takes height and direction from the control's current scene.
    explicit CdlgEditHClipPlane(CInternetControl3D* control);
    ~CdlgEditHClipPlane() override;

    float GetHeight() const { return m_height; }
    bool IsReversed() const { return (m_reversed & 1) != 0; }

protected:
    // Opens at the main window's top-left corner, not centred.
    BOOL RestorePlacement() override;
    BOOL OnInitDialog() override;
    // Every change goes to the scene at once and is drawn.
    void OnControlChanged(CWnd* control, LPARAM lParam) override;

    CInternetControl3D* m_control;
    uint32_t m_reversed = 0;
    float m_height = 0.0f;
};
