// The player control: the viewer window specialised for project files. It carries the player's
// commands with their check and enable rules, the right-button context menu and the keyboard
// accelerators, adds the project's render settings, the horizontal clip plane and the reflections
// to every frame, filters the drawn objects by floors and roofs, flies to viewpoints, runs the
// slideshow and the shadow computation with its progress dialog, and opens model and project
// files.
#pragma once

#include "player/viewer/FloorFilter.h"
#include "player/viewer/T3DVMouseEventSink.h"
#include "player/viewer/tolm3DViewerImpl.h"
#include "projectfile/PlayerRecords.h"

#include <cstdint>
#include <vector>

class CAFProgressDialog;
struct ModelLoadFailure;
class CCmdUI;
class CMainWnd;

class CInternetControl3D : public tolm3DViewerImpl, public T3DVMouseEventSink {
public:
    // owner: the main window whose floor box and toolbar follow the control (may be null).
    explicit CInternetControl3D(CMainWnd* owner);
    ~CInternetControl3D() override;

    // The viewer's operations the player changes.
    void GoToStartPosition() override;
    // The eased three-second flight.
    void GoToViewpoint(int index) override;
    bool PrepareFrame(RenderParamsStruct_TYP* params) override;
    bool EndFrame(bool markDirty) override;
    void CustomizeFrame(RenderParamsStruct_TYP* params) override;
    const std::vector<Object_*>& GetVisibleObjects() override;
    // The control's accelerators first, then the viewer's keys.
    void OnKeyDown(UINT key, UINT repeatCount, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeatCount, UINT flags) override;
    // Offers the character to the accelerators, for the table's character entries.
    void OnChar(UINT character, UINT repeatCount, UINT flags);

    // Commands 500 to 1500 and their states (the main window forwards them here).
    void ExecuteCommand(UINT id);
    void UpdateCommand(CCmdUI* cmdUI);

    // Opening a model or project file. A file that cannot be opened keeps the old scene and is
    // reported in a message box; so is a project that loads only in part, once it shows.
    void LoadProject(const char* path);
    void ResetScene();
    void ApplyProjectData(std::vector<Object_*>& objects, std::vector<Light_*>& lights, const R3EStartView& startView,
                          const std::vector<R3EViewpoint>& viewpoints, const R3ELightSettings& lightSettings,
                          R3EEnvironment& environment, const R3EFloorTables& floorTables);

    // Floors, roofs and backdrops.
    void SetFloorMode(int mode, bool render);
    void SelectFloor(int index, bool switchMode, bool render);
    void SetRoofsHidden(bool hidden, bool render);
    void SetBackdropsShown(bool shown, bool render);
    void InvalidateFloorFilter(bool render);
    void ApplyViewpointSettings(const R3EViewpoint& viewpoint);

    void SetSlideshow(bool on);
    // Stores the state and renders when it changed; switched on by the command, the dialog for
    // the height follows.
    void SetClipPlane(bool on, bool byCommand);
    void SetReflections(bool on, bool render);
    void ToggleStandardLight();
    // Raises (or lowers) eye and target by a step that follows the size of the visible objects.
    void MoveUpDown(bool up);
    void EditClipPlane();
    void ShowAbout();
    // The context menu at a point in screen coordinates.
    void ShowContextMenu(POINT screen);
    // The context menu as it would be shown (the caller destroys it).
    HMENU BuildContextMenu();

    // The plane of the last frame (a, b, c, d).
    const float* GetClipPlane() const { return m_clipPlane; }
    CAFProgressDialog* GetProgressDialog() const { return m_progressDialog; }

    // T3DVMouseEventSink: only the right button is the control's (its release opens the menu).
    bool OnMouseMove(POINT cursor, PickResult* pick) override;
    bool OnMouseHover(POINT cursor, PickResult* pick) override;
    bool OnLButtonDown(POINT cursor, PickResult* pick) override;
    bool OnLButtonUp(POINT cursor, PickResult* pick, int* dragged) override;
    bool OnRButtonDown(POINT cursor, PickResult* pick) override;
    bool OnRButtonUp(POINT cursor, PickResult* pick, int* dragged) override;
    bool OnMButtonDown(POINT cursor, PickResult* pick) override;
    bool OnMButtonUp(POINT cursor, PickResult* pick) override;
    // Beside them, the viewer's own handlers of the window's mouse messages.
    using tolm3DViewerImpl::OnMouseMove;
    using tolm3DViewerImpl::OnMouseHover;
    using tolm3DViewerImpl::OnLButtonDown;
    using tolm3DViewerImpl::OnLButtonUp;
    using tolm3DViewerImpl::OnRButtonDown;
    using tolm3DViewerImpl::OnRButtonUp;
    using tolm3DViewerImpl::OnMButtonDown;
    using tolm3DViewerImpl::OnMButtonUp;

    // The shadow job's progress: the progress dialog with its cancel button over the main window.
    bool OnProgress(float fraction) override;
    void OnBegin() override;
    void OnEnd() override;
    // A failed computation switches the shadows off: the toolbar shows it at once, and one that
    // memory ran short for is told.
    void OnComputeFailed() override;

    using tolm3DViewerImpl::GetObjects;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnPlayerCommand(UINT id);
    afx_msg void OnUpdatePlayerCommand(CCmdUI* cmdUI);
    afx_msg void OnRotateMode();
    afx_msg void OnPanMode();
    afx_msg void OnWalkMode();

    // The window whose state the shadow computation disables and repaints.
    CWnd* MainWindow();
    void ReportUnreadableFile(const char* path, const ModelLoadFailure* modelFailure, HRESULT projectResult);
    size_t ViewpointCount() const;
    size_t FloorCount() const;

    CMainWnd* m_owner;
    CAFProgressDialog* m_progressDialog = nullptr;
    DWORD m_lastProgressRepaint = 0;
    float m_clipPlane[4] = {0.0f, 0.0f, -1.0f, 0.0f};
    FloorFilter m_floorFilter;
    HACCEL m_accelerators = nullptr;
    // The sizes of the file the scene shows and of the one it replaced (whose parts the engine may
    // keep until the next part is released): what a load lets go of, for handing memory back.
    uint64_t m_sceneFileBytes = 0;
    uint64_t m_replacedFileBytes = 0;

    DECLARE_MESSAGE_MAP()
};

// The text of a command string for menus: the part after "\n" when there is one.
CString MenuTextOf(UINT id);

