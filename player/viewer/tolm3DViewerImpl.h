// The viewer window: scenes, the engine's start and stop, the frame cycle with its timers,
// navigation and picking, scene content and settings, view state and snapshots.
#pragma once

#include "engine/core/BoundingBox.h"
#include "engine/core/ShortageRetry.h"
#include "engine/core/View_.h"
#include "engine/core/client/HandleWrappers.h"
#include "engine/core/client/ITVLightBufsUser.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "player/viewer/Itolm3DViewer.h"
#include "player/viewer/LightBufsJob.h"

#include <cstdint>
#include <string>
#include <memory>
#include <vector>

class BackBuffer_;
class CDC;
struct R3ELightSettings;

// Window timers of the viewer.
constexpr UINT_PTR VIEWER_FRAME_TIMER = 1125;  // one-shot, re-armed after every drawn frame
constexpr UINT VIEWER_FRAME_INTERVAL = 33;
constexpr UINT VIEWER_IDLE_FRAME_INTERVAL = 330;
constexpr UINT_PTR VIEWER_WALK_TIMER = 1126;  // walking while the left button is held
constexpr UINT VIEWER_WALK_INTERVAL = 20;

// What a drag does.
enum ViewerDragState : int {
    DRAG_NONE = 0,
    DRAG_WALK = 1,
    DRAG_ROTATE = 2,
    DRAG_PAN = 4,
};

// Mouse buttons held.
constexpr uint8_t VIEWER_LEFT_BUTTON = 1;
constexpr uint8_t VIEWER_MIDDLE_BUTTON = 2;
constexpr uint8_t VIEWER_RIGHT_BUTTON = 4;

// The viewer is the user of its own shadow job: it names the objects and lights, the render
// parameters and the light settings of the computation. A host that shows progress overrides the
// progress, begin and end operations.
class tolm3DViewerImpl : public Itolm3DViewer, public tolmvis::ITVLightBufsUser {
public:
    tolm3DViewerImpl();
    ~tolm3DViewerImpl() override;

    // Itolm3DViewer
    void DestroyViewer() override;
    bool AddObjectList(ItolmVector<Object_*>* list, const float* matrix) override;
    bool AddObjects(Object_** objects, uint32_t count, const float* matrix) override;
    bool RemoveAllObjects() override;
    bool RemoveObjects(Object_** objects, uint32_t count) override;
    bool AddLights(Light_** lights, uint32_t count) override;
    bool ClearLights() override;
    bool RemoveLights(Light_** lights, uint32_t count) override;
    bool LoadFile(const char* path, const float* matrix) override;
    void SetSearchPaths(const char* modelPath, const char* materialPath, const char* texturePath,
                        DWORD flags) override;
    void SetAnimationSpeed(float speed) override;
    void SetAnimationPeriod(float seconds) override;
    float GetAnimationSpeed() override;
    float GetAnimationPeriod() override;
    void SetViewStateFlag(BYTE flag) override;
    void SetMouseEventSink(T3DVMouseEventSink* sink) override;
    void SetWindowProcHook(T3DVWindowProcHook* hook) override;
    void SetViewChangedCallback(T3DVViewChangedCallback* callback) override;
    void SetDetailFactor(float factor) override;
    void CountTriangles(int* count) override;
    void ApplyMaterial(Material_** material) override;
    Object_* GetObject(uint32_t index) override;
    bool EnumObjects(ItolmVector<Object_*>* receiver) override;
    void AddAcceptedIds(const GUID* const* ids) override;
    bool HasAcceptedIds() override;
    bool Pick(POINT point, PickResult* result) override;
    void CreateScene(ViewerScene** scene, int key) override;
    ViewerScene* AddRefScene(ViewerScene* scene) override;
    void RegisterScene(ViewerScene* scene) override;
    void ReleaseScene(ViewerScene** holder) override;
    void ActivateSceneByKey(int key) override;
    void SetCurrentScene(ViewerScene* scene, bool renderNow) override;
    void UnregisterScene(ViewerScene* scene) override;
    bool SaveObjects(ViewerScene* scene, const char* path) override;
    bool RenderToImageFile(ViewerScene* scene, const char* path, int width, int height, const char* mimeType,
                           short factor, T3DVProgressCallback progress) override;
    void SetCamera(const D3DXVECTOR3* eye, const D3DXVECTOR3* target, const D3DXVECTOR3* up,
                   bool normalise) override;
    void GetCamera(D3DXVECTOR3* eye, D3DXVECTOR3* target, D3DXVECTOR3* up) override;
    void SetMoveSpeeds(float first, float second) override;
    void GetMoveSpeeds(float* first, float* second) override;
    void RenderNow() override;
    void BeginAnimation() override;
    void EndAnimation() override;
    void SetRepaintOnTimer(BYTE repaint) override;
    void SetRenderFlags(uint32_t flags) override;
    void GetRenderFlags(uint32_t* flags) override;
    void SetMotionMode(int mode, int options) override;
    void GetMotionMode(int* mode, int* options) override;
    void SetViewSize(float size) override;
    void GetViewSize(float* size) override;
    void SetSpin(float x, float y, BYTE pause) override;
    void GetSpin(float* x, float* y, BYTE* pause) override;
    void EnableRendering(BYTE enable) override;
    void GoToStartPosition() override;
    void NextViewpoint() override;
    void GoToViewpoint(int index) override;
    void FitAll() override;
    void SetExcludedObjects(const std::vector<Object_*>& objects) override;
    void SetAutoFit(BYTE autoFit) override;
    void SetShadows(BYTE shadows) override;
    void SetBackground(int useDescription, const BackgroundDescStruct_TYP* desc) override;
    void SetBackgroundFromParent() override;
    bool GetView(View_** view) override;
    void SetFog(Fog_* fog) override;
    void GetFog(Fog_** fog) override;
    void GetFrameStats(uint32_t* frames, uint32_t* milliseconds) override;
    void Refresh() override;
    void GetNearFar(float* nearPlane, float* farPlane) override;
    CWnd* GetWindow() override;
    void MoveViewer(const RECT& rect, BOOL repaint) override;
    void Invalidate(BOOL erase) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnCreateViewer() override;
    LRESULT OnUpdateData(WPARAM wParam, LPARAM lParam) override;

    // What the engine's start said when the viewer was created: S_OK, or why it draws nothing
    // (E_OUTOFMEMORY where its device thread could not start, -1 or -2 without a usable graphics
    // device). S_OK before the creation.
    HRESULT GetEngineStartResult() const { return m_engineStartResult; }

    // The frame: prepared (view, render parameters, animation clock, standard lights), drawn and
    // ended (spin step). A frame cannot be prepared without a created window, a back buffer or
    // with rendering switched off.
    virtual bool PrepareFrame(RenderParamsStruct_TYP* params);
    virtual bool EndFrame(bool markDirty);
    // Lets a derived viewer add to the render parameters of every frame.
    virtual void CustomizeFrame(RenderParamsStruct_TYP* params);
    // What is drawn, picked and fitted: the current scene's objects.
    virtual const std::vector<Object_*>& GetVisibleObjects();

    // Input; the cursor is read in screen coordinates.
    virtual void OnMouseHover(UINT flags, CPoint point);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnMButtonDown(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnMButtonUp(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual void OnSysKeyDown(UINT key, UINT repeatCount, UINT flags);
    virtual void OnSysKeyUp(UINT key, UINT repeatCount, UINT flags);
    virtual void OnKeyDown(UINT key, UINT repeatCount, UINT flags);
    virtual void OnKeyUp(UINT key, UINT repeatCount, UINT flags);

    virtual void PaintToDC(CDC* dc);
    virtual void OnSize(UINT type, int width, int height);
    virtual void OnWindowPosChanged(WINDOWPOS* position);
    virtual void Draw(CDC* dc);

    // View state: a blob of the scene's navigation settings and camera (null scene: the current one).
    bool GetViewState(ViewerScene* scene, BYTE** buffer, UINT* size);
    bool SetViewState(ViewerScene* scene, const BYTE* buffer, UINT size);
    bool FreeViewState(ViewerScene* scene, BYTE** buffer);
    // Replaces the current scene's view by one made from the view record.
    void SetViewFromParams(const ViewParamsStruct_TYP* params);
    // A new array (delete[]) of the current scene's objects, each with a reference for the caller.
    void GetObjects(Object_*** objects, uint32_t* count);
    // Removes the first entry of the handle from the current scene and gives its reference back.
    bool RemoveObject(Object_* object);
    void ReleaseBackBufferIfAny();

    ViewerScene* GetCurrentScene() const { return m_currentScene; }
    // The job that computes and removes the shadows of the visible objects.
    LightBufsJob& GetShadowJob() { return *m_shadowJob; }

    // tolmvis::ITVLightBufsUser: the scene's side of the shadow computation.
    bool WantsLightBuffers() override;
    void GetObjects(std::vector<tolmvis::tvhObjectWrapper>& objects) override;
    void GetLights(const RenderParamsStruct_TYP& params, std::vector<tolmvis::tvhLightWrapper>& lights) override;
    void GetRenderParams(RenderParamsStruct_TYP* params) override;
    void GetLightSettings(LightSettingsStruct_TYP* settings) override;
    void ReleaseLightSettings(LightSettingsStruct_TYP* settings) override;
    void OnComputeFailed() override;
    bool OnProgress(float fraction) override;
    void OnBegin() override;
    void OnEnd() override;
    IVisibilityFilter* GetComputeContext() override;
    const std::vector<ViewerScene*>& GetRegisteredScenes() const { return m_scenes; }
    // The animation clock starts again (after a project was loaded).
    void RestartAnimationClock();
    // The render parameters of the last prepared frame.
    const RenderParamsStruct_TYP& GetRenderParams() const { return m_renderParams; }
    // The box of the visible objects, without the excluded ones when asked; empty (not valid)
    // without objects.
    BoundingBox VisibleBox(bool withoutExcluded);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnDestroy();

    // GDI+ for the viewer's snapshots and pictures, started again where memory ran short for its
    // start with the viewer; false with ERROR_NOT_ENOUGH_MEMORY where it still cannot start (the
    // window is then not made).
    bool StartGdiplus();
    afx_msg void OnPaint();
    afx_msg LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg UINT OnGetDlgCode();
    afx_msg LRESULT OnIgnoreAccels(WPARAM wParam, LPARAM lParam);

    // The back buffer for the window's present size; false when none could be made.
    bool CreateBackBufferNow();
    // The view of the current scene from its camera and the window's proportions.
    void SetUpView();
    void BuildBackground();
    // The four standard lights of a frame; false, with none, where memory or the engine ran short.
    bool BuildStandardLights();
    void ReleaseStandardLights();
    // Turns the default light to shine along the viewing direction.
    void OrientHeadlight();
    // Everything the picture of a frame depends on (scene, camera, window, settings, the objects
    // with their placements, the lights), as bytes. A frame-timer tick that finds them as they were
    // when the last frame was drawn, with nothing animating, draws nothing: the window keeps its
    // picture. Exposure and explicit requests (WM_PAINT, RenderNow) always draw.
    void CollectFrameInputs(std::string& inputs);
    bool FrameNeedsDrawing();
    // Frames that failed (memory ran short for them, or the engine could not draw on or show their
    // back buffer) are drawn again from the frame timer; when they keep failing the user is told
    // why, once until a frame succeeds. From then on they are tried ever more rarely
    // (m_frameRetry), and the view shows its background (ShowClearedView).
    void CountFailedFrame(HRESULT why);
    void TellFailedFrames();
    // The frame timer for the next frame; where memory runs short for the timer the window is
    // invalidated instead, so that its paint draws the frame and sets the timer.
    void SetFrameTimer();
    // Whether a paint draws. One that stands in for the frame timer's tick after a failed frame
    // waits the timer's interval (or until input comes) and tells and tries as the tick would:
    // where the tick would pass over, the paint draws nothing and waits for the next.
    bool PaintAsFrameTimerTick();
    // The window shows the background's plain colour, where the failed frame would have shown: no
    // picture is kept of the last frame, and what other windows left on the view (the message that
    // told the failures) would stay there.
    void ShowClearedView();
    // A frame that differs from the one drawn before only in the animation time: it redraws just what
    // the animated parts covered and cover now.
    bool OnlyAnimationChanged();
    // One step of walking with the mouse (the walk timer).
    void WalkStep();
    // A rotate or middle drag released quickly leaves the model spinning.
    void Flick();
    // The pick offered to the mouse sink.
    void PickForSink(POINT cursor, PickResult* pick);
    // The step of walking and of the up and down moves: the visible box's diagonal times the
    // scene's second move speed divided by 1000, divided by 10.
    float WalkUnit();
    bool IsExcluded(Object_* object) const;
    // Room for `count` more objects in the scene's list, so that adding them cannot fail halfway;
    // false where memory runs short.
    bool ReserveObjects(size_t count);
    // Appends the object with a reference; an animated object keeps the frame timer running.
    void AddObjectToScene(Object_* object);
    // Takes the scene's entry i away without giving its reference back.
    void DetachObjectEntry(size_t index);
    bool IsAnimated(Object_* object) const;

    ViewerScene* m_currentScene = nullptr;
    std::vector<ViewerScene*> m_scenes;
    uint8_t m_frameTimerRunning = 0;
    int m_dragState = DRAG_NONE;
    uint8_t m_backBufferExists = 0;
    DWORD m_walkStartTick = 0;
    DWORD m_animationClockStart = 0;
    uint8_t m_renderingEnabled = 0;
    int m_dragThreshold[2] = {};
    int m_dragged = 0;
    int m_dragMovement[2] = {};
    DWORD m_dragStartTick = 0;
    BackBuffer_* m_backBuffer = nullptr;
    DWORD m_statsStartTick = 0;
    uint32_t m_frameCount = 0;
    uint32_t m_failedFrames = 0;  // in a row, up to the last frame drawn
    bool m_lastFailureMemory = false;  // the last of them failed for want of memory
    bool m_failedFramesTold = false;
    ShortageRetry m_frameRetry;  // the frame-timer ticks that try again once the failures were told
    bool m_paintForFrameTimer = false;  // the window was invalidated for want of the frame timer
    DWORD m_lastStepTick = 0;
    uint32_t m_animationNesting = 0;
    uint8_t m_backBufferAllowed = 1;
    tolmvis::tvhLightWrapper m_defaultLight;
    POINT m_cursor = {};
    POINT m_dragAnchor = {};
    RECT m_lastWindowRect = {};
    uint8_t m_created = 0;
    HRESULT m_engineStartResult = S_OK;
    uint32_t m_renderFlags = 0x20000;
    int m_motionMode = MOTION_ROTATE;
    int m_motionOptions = 0;
    ULONG_PTR m_gdiplusToken = 0;
    uint8_t m_repaintOnTimer = 1;
    std::vector<GUID> m_acceptedIds;
    uint8_t m_walking = 0;
    std::vector<Light_*> m_standardLights;
    uint8_t m_buttonsHeld = 0;
    RenderParamsStruct_TYP m_renderParams = {};
    std::vector<Object_*> m_excludedObjects;
    // What WM_PAINT asks to be painted (client coordinates) while it paints; empty otherwise.
    RECT m_paintArea = {};
    // The inputs of the last drawn frame; empty when none was drawn.
    std::string m_drawnFrameInputs;
    std::string m_frameInputsScratch;
    // Counts changes of the objects' content that their handles and placements do not show
    // (materials applied, detail factor).
    uint32_t m_contentVersion = 0;
    std::unique_ptr<LightBufsJob> m_shadowJob;

    DECLARE_MESSAGE_MAP()
};

// A viewer with its window (no class name, no title), or null when the window could not be made.
tolm3DViewerImpl* CreateViewerWindow(const RECT& rect, CWnd* parent, UINT id, DWORD style);
// A viewer without a window.
tolm3DViewerImpl* CreateViewer();

// The light settings of the shadow computation from a project's settings record.
void LightSettingsFromProject(const R3ELightSettings& project, LightSettingsStruct_TYP* settings);
